#pragma once
// Generators of linear programmes for the solver tests and bench/bench_optimizer.
// Each is deterministic for a given generator state.
#include <random>

#include "optimizer/simplex.h"

namespace zeva::test {

// A feed-like formula of n ingredients and `rows` rows: a weight row, nutrient
// minima and maxima around a feasible mix, and n / 10 inclusion maxima.
lp::Problem synthetic_formula(std::mt19937& rng, int n, int rows);

// `formulas` such formulas of n ingredients with `nutrient_rows` nutrient rows each,
// sharing their prices, amounts from 5 to 50 and set-wide stock maxima on the
// first `shared` ingredients (a multi-mix programme).
lp::Problem synthetic_set(std::mt19937& rng, int formulas, int n, int nutrient_rows, int shared);

// Dense random feed rows: a weight row, `nutrients` nutrient rows (some with both
// limits), inclusion limits on some ingredients. Many are infeasible.
lp::Problem random_feed(std::mt19937& rng, int n, int nutrients);

// Small dense programmes of every row sense; `t` picks negative costs (t % 17 == 0)
// and negated right-hand sides (t % 11 == 3).
lp::Problem random_small(std::mt19937& rng, int t);

// Coefficients, costs and right-hand sides spread over 1e-8 .. 1e8.
lp::Problem wide_range(std::mt19937& rng);

// Degenerate programmes: zero right-hand sides, repeated and redundant rows, equal
// costs and ratio ties.
lp::Problem degenerate(std::mt19937& rng);

} // namespace zeva::test
