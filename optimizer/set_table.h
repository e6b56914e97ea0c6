#pragma once
// The results of a multi-mix solve in the set-wide ingredient rows of the set
// (formula/set_document.h, which builds the rows and keeps their totals).
#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"

namespace zeva::optimizer {

// Puts the results of a multi-mix solve (`results.MBRESULTS3`, each naming its
// row) into the set-wide rows of `set`: current tons, shadow price, previous
// tons and the differences, costs; and the current totals (NMBCOZTON,
// NMBCOFARKI, NMBKCFARKI, NMBMALIYETI). Run after the solve was
// recorded (record_set_solve). A solve without optimum (`optimal` false) leaves
// only the amounts with their marks: shadow prices, differences and costs are
// blank, the cost totals 0. The previous amounts (and NMBOCOZTON) are the last
// optimum's: the solution a solve replaces becomes the previous one only when it
// was an optimum, and without one they and their differences are blank.
void add_set_solution(formula::SetDocument& set, const OptimizerState& results, const formula::CostUnits& units,
                      bool optimal = true);

} // namespace zeva::optimizer
