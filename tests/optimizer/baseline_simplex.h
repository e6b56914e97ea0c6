#pragma once
// A frozen copy of the solver as it was before its pricing and inner loops were
// reworked: the reworked solver must give the same pivots and the same figures,
// bit for bit, on every programme. Shared by the tests and bench/bench_optimizer.
#include <string>

#include "optimizer/simplex.h"

namespace zeva::lp::baseline {

Solution solve(const Problem& p, SolveProgress* progress = nullptr, const Options& opt = {});

// The first difference between two solutions of the same programme (every figure
// and count, signs of zero included; not `exact_pricings`), or "" when there is none.
std::string first_difference(const Solution& a, const Solution& b);

// The same for a solve against the frozen solver's solve of its programme: a solve
// whose ending did not hold up (Solution::safeguarded) differs by design and is
// left to the caller to judge (the frozen solver has no such check).
std::string difference_from_frozen(const Solution& now, const Solution& frozen);

} // namespace zeva::lp::baseline
