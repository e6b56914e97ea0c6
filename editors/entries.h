#pragma once
// The number cells of the editors: what a typed value is stored as, the
// pictures beside limits that a solution meets and the cost boxes of the solve
// panel.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "editors/sheet.h"
#include "formula/formula_model.h"

namespace zeva::editors {

// The number a cell holds, a violation mark ("*") left out; blank gives 0.
double cell_number(const std::string& cell);

// The number of a typed value (plain_typed_number's rules; a minus sign only
// when `signed_value`). Nothing when it holds no digit or is refused.
std::optional<double> typed_value(std::string_view typed, bool signed_value);

// A typed value as its cell stores it: read by plain_typed_number (a minus
// sign only when `signed_value`), its fraction cut to `decimals` digits
// (12.3456 with 2 gives 12.34; with 0 decimals 12.5 gives 12, never 125), rounded
// to `shown` when that is fewer, and written with `shown` decimals right-aligned
// in 11 characters; a value without digits is 11 blanks (no value).
// Nothing, with the reason in *error, when the entry is refused: a minus where
// the cell holds none, two decimal marks, other characters, or a value that
// does not fit 11 characters.
std::optional<std::string> typed_number(std::string_view typed, int decimals, int shown, bool signed_value,
                                        std::string* error = nullptr);

// The solution as the status picture shows it.
enum class SolveStatus { NotSolved, Optimal, NoSolution };

// The arrow beside a row's limit after an optimal solve: the maximum is tested
// before the minimum, a fixed value before both. An ingredient left out of the
// mix (blank solution) shows the down arrow when its entering price is above 0.
// None unless the solution columns hold an optimum that is not out of date, and
// for a blank constraint-row solution.
struct LimitCells {
  std::string fix, min, max, solution;
  std::optional<std::string> entering_price;  // ingredient rows only
};
LimitPicture limit_picture(const LimitCells& cells, SolveStatus status);

// The cost boxes of the solve panel: current, previous, current - previous,
// saved, current - saved, 11 characters with 3 decimals; "" for a box with
// nothing to show. The current cost is shown after every solve, 0 included (a
// solve without optimum keeps no cost); the previous from the second solve on;
// the saved one while the formula has a saved cost; each difference only when
// both of its costs are shown and not 0.
std::array<std::string, 5> cost_boxes(const formula::OpenFormula& f);

// NotSolved before the first solve and once an edit has made the solution
// columns out of date; else as the last solve ended (CSBOPTI "E" or "H").
SolveStatus solve_status(const formula::OpenFormula& f);
// Marks the solution out of date: the status picture shows "not solved" until
// the next solve, in every editor window; the set's solution in `results` goes
// out of date too (the formula may be a set's).
void outdate_solution(formula::OpenFormula& f, optimizer::OptimizerState& results);

} // namespace zeva::editors
