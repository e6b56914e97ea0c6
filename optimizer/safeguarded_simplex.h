#pragma once
// The safeguarded re-solve of a solve whose ending does not hold up when checked
// afresh (ending_check.h):
// - first CLP (clp_engine.h) from the basis the method stopped at; its optimum is
//   reported when it holds up in our own check; one refused is cleaned up by CLP's
//   primal simplex from there under a tight dual tolerance and checked again;
// - else a revised simplex of our own, from the slack basis, that does not depend
//   on absolute rounding:
//   - the data scaled by powers of two (rows and columns to a geometric mean of 1,
//     costs to a largest of 1), which changes no figure, only the sizes the
//     tolerances meet;
//   - the basis held as a fresh long double factorisation (fresh_basis.h) and the
//     pivots since then as eta columns, factorised afresh every few dozen pivots
//     and at every ending; no product is rounded;
//   - a two-pass ratio test (Harris) that takes the largest pivot among the rows
//     whose ratio is within a small tolerance of the smallest, so that no value
//     goes below zero by more than that tolerance;
//   - the same two phases, column order and added columns as the method; the most
//     negative reduced cost enters, and after a run of steps that do not lower the
//     objective, the first negative one (Bland's rule) until it moves again.
// Either ending is checked the same way as the method's; the figures are those of
// the final basis computed afresh.
#include <vector>

#include "optimizer/ending_check.h"

namespace zeva::lp::detail {

struct SafeguardedResult {
  Solution solution;        // counts of this run; figures from the final basis afresh
  std::vector<int> basis;   // the final basis (column per position)
  bool holds = false;       // its ending holds up (ending_holds)
  std::string why;          // when it does not: the reason
  bool by_clp = false;      // CLP's ending held up (else our own simplex decided)
  long clp_pivots = 0;      // pivots CLP made (also when its ending did not hold up)
};

// `form` is p's equality form; `start` the basis CLP starts from (the form's column
// at each of the m positions), or nullptr: the slack basis. Progress callbacks
// number the turns on from `shown_before`. A stop ends with Status::Stopped.
SafeguardedResult safeguarded_solve(const Problem& p, const Form& form, SolveProgress* progress, const Options& opt,
                                    long shown_before, CheckWork& work, const int* start = nullptr);

} // namespace zeva::lp::detail
