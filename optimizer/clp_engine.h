#pragma once
// COIN-OR CLP as the engine of the safeguarded re-solve: a sparse LU with updates,
// its own scaling and a stable dual simplex, as fast as the best open solvers.
// It starts from the basis the method stopped at. Its ending counts only when it
// holds up in our own check (ending_check.h): two independent methods, one checker.
#include <vector>

#include "optimizer/simplex_form.h"

namespace zeva::lp::detail {

struct ClpOutcome {
  bool optimal = false;    // CLP's optimum, in its own tolerances
  bool stopped = false;    // the progress callback asked to stop
  std::vector<int> basis;  // its final basis in the form's columns (one per position), or none
  long pivots = 0;
};

// Solves the form's programme (structural columns, rows as turned around, phase-2
// costs) by CLP's dual simplex from `start` (the form's column at each of the m
// positions; nullptr or one CLP cannot take: its slack basis). Progress callbacks
// number the turns on from `shown_before`. With a `dual_tolerance` (> 0) it is a
// clean-up instead: CLP's primal simplex from `start` with reduced costs held to
// that tolerance, for an optimum of CLP's own tolerance (1e-7) that our check
// refused for a reduced cost just below zero.
ClpOutcome clp_solve(const Form& f, const int* start, SolveProgress* progress, long shown_before, long iteration_limit,
                     double dual_tolerance = 0.0);

} // namespace zeva::lp::detail
