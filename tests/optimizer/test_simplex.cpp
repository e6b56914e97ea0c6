// The revised simplex against hand-worked programmes and against glpsol.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/text_numbers.h"
#include "glpk_judge.h"
#include "optimizer/simplex.h"

namespace zeva::lp {
namespace {

using test::glpsol_solve;

Problem make(std::vector<double> cost, std::vector<std::tuple<RowSense, double, std::vector<double>>> rows) {
  Problem p;
  p.cost = std::move(cost);
  int i = 0;
  for (auto& [s, b, a] : rows) p.add_dense_row("r" + std::to_string(++i), s, b, a);
  return p;
}

constexpr RowSense EQ = RowSense::Equal, GE = RowSense::Greater, LE = RowSense::Less;

// The in-loop rounding is MROUND to 14 (products) and 6 (reduced costs) decimals.
TEST(SimplexRounding, AgreesWithMroundIncludingNegativesAndHalves) {
  for (double v : {0.123456, -0.123456, -0.0000016, -0.0000004, 0.0000005, -0.0000005, 1.0000005, 123.456789123,
                   -2.5e-7, 1e-20, 44.99999999999999, 1e6 + 0.4999999})
    EXPECT_EQ(r6(v), MROUND(v, 6)) << v;
  for (double v : {1.0 / 3.0, -2.0 / 3.0, 5e-15, -5e-15, 0.5e-14, 12.345678901234567, 1e-16})
    EXPECT_EQ(r14(v), MROUND(v, 14)) << v;
}

TEST(SimplexRounding, FastPathMatchesTheFullRuleOverManyMagnitudes) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(-1, 1);
  for (int i = 0; i < 200000; ++i) {
    double v = mant(rng) * std::pow(10.0, double(int(rng() % 40)) - 24);
    ASSERT_EQ(r14(v), round_scaled(v, 1e14)) << v;
    ASSERT_EQ(r6(v), round_scaled(v, 1e6)) << v;
  }
  // Exact halves, both signs.
  for (double v : {2.5e-14, -2.5e-14, 1.5e-6, -1.5e-6, 0.0000025, -0.0000025, 12.5e-14})
    EXPECT_EQ(r14(v), round_scaled(v, 1e14)) << v;
}

// A feed problem small enough to do by hand: corn (2/kg, 8 % protein), soybean
// meal (5/kg, 44 %), the mix weighs 1 and holds at least 20 % protein.
// Optimum: soy = (20-8)/(44-8) = 1/3, corn = 2/3, cost 3.
TEST(SimplexSolve, FeedExampleWithDualsAndReducedCosts) {
  Problem p = make({2, 5, 4}, {{EQ, 1, {1, 1, 1}}, {GE, 20, {8, 44, 30}}, {LE, 0.5, {0, 1, 0}}});
  Solution s = solve(p);
  ASSERT_EQ(s.status, Status::Optimal);
  // The third ingredient (4/kg, 30 %) loses: corn + x3 would cost 68/22 > 3.
  EXPECT_NEAR(s.objective, 3.0, 1e-9);
  EXPECT_NEAR(s.x[1], 1.0 / 3.0, 1e-12);
  EXPECT_EQ(s.basic[2], 0);
  // Duals from 2 = y1 + 8 y2 and 5 = y1 + 44 y2: y2 = 1/12, y1 = 4/3; pi = -y.
  EXPECT_NEAR(s.dual[1], -1.0 / 12.0, 1e-6);
  EXPECT_NEAR(s.dual[0], -4.0 / 3.0, 1e-6);
  EXPECT_NEAR(s.dual[2], 0.0, 1e-12);
  // x3's reduced cost: 4 - (4/3 + 30/12) = 1/6, so it would enter below 4 - 1/6.
  EXPECT_NEAR(s.reduced_cost[2], 1.0 / 6.0, 1e-6);
  auto g = glpsol_solve(p);
  ASSERT_TRUE(g.ran) << g.output;
  EXPECT_EQ(g.status, "OPTIMAL");
  EXPECT_NEAR(g.objective, s.objective, 1e-6);
  for (int i = 0; i < p.row_count(); ++i) EXPECT_NEAR(-g.marginal[i], s.dual[i], 1e-5) << i;
}

TEST(SimplexSolve, OnlyMaximumRowsNeedNoPhaseOnePivot) {
  Problem p = make({-1, -2}, {{LE, 4, {1, 1}}, {LE, 3, {0, 1}}});
  Solution s = solve(p);
  ASSERT_EQ(s.status, Status::Optimal);
  EXPECT_NEAR(s.objective, -7, 1e-12);
  EXPECT_TRUE(s.reached_phase2);
  EXPECT_EQ(s.iterations, 2);
}

// Ties in the ratio test go to the basic variable of the smallest column.
TEST(SimplexSolve, RatioTieGoesToSmallestBasicColumn) {
  // Both rows bind at x1 = 2; slack columns are 2 (row 1) and 3 (row 2): row 1 leaves.
  Problem p = make({-1, 0}, {{LE, 2, {1, 0}}, {LE, 4, {2, 1}}});
  Solution s = solve(p);
  ASSERT_EQ(s.status, Status::Optimal);
  EXPECT_NEAR(s.x[0], 2, 1e-12);
  EXPECT_NEAR(s.dual[0], 1, 1e-12);  // the row whose slack left carries the price
  EXPECT_NEAR(s.dual[1], 0, 1e-12);
}

TEST(SimplexSolve, NegativeRightHandSideIsTurnedAround) {
  // -x1 - x2 <= -3  is  x1 + x2 >= 3.
  Problem p = make({1, 2}, {{LE, -3, {-1, -1}}, {LE, 5, {1, 0}}});
  Solution s = solve(p);
  ASSERT_EQ(s.status, Status::Optimal);
  EXPECT_NEAR(s.objective, 3, 1e-12);
  EXPECT_NEAR(s.dual[0], 1, 1e-9);  // relaxing -3 to -4 ... lowering rhs by 1 raises cost by 1
  auto g = glpsol_solve(p);
  EXPECT_NEAR(-g.marginal[0], s.dual[0], 1e-9);
}

// An artificial variable basic at zero after phase 1 must not take a value later.
TEST(SimplexSolve, RedundantEqualityKeepsArtificialAtZero) {
  // Rows 1 and 2 are the same equality; phase 1 ends with one artificial basic at 0.
  Problem p = make({1, 3, 2}, {{EQ, 1, {1, 1, 1}}, {EQ, 1, {1, 1, 1}}, {GE, 0.2, {0, 1, 0}}, {LE, 0.5, {1, 0, 0}}});
  Solution s = solve(p);
  ASSERT_EQ(s.status, Status::Optimal);
  EXPECT_NEAR(s.objective, 0.5 + 0.6 + 0.6, 1e-9);
  for (double a : s.activity) (void)a;
  EXPECT_EQ(std::count(s.row_violated.begin(), s.row_violated.end(), 1), 0);
}

// Beale's example cycles under the most-negative rule with poor tie breaking;
// the solve must end at the optimum -0.05.
TEST(SimplexSolve, BealeCyclingExampleEnds) {
  Problem p = make({-0.75, 150, -0.02, 6}, {{LE, 0, {0.25, -60, -0.04, 9}}, {LE, 0, {0.5, -90, -0.02, 3}}, {LE, 1, {0, 0, 1, 0}}});
  Solution s = solve(p);
  ASSERT_EQ(s.status, Status::Optimal);
  EXPECT_NEAR(s.objective, -0.05, 1e-9);
}

TEST(SimplexSolve, IterationLimitEndsTheSolve) {
  Problem p = make({2, 5, 4}, {{EQ, 1, {1, 1, 1}}, {GE, 20, {8, 44, 30}}});
  Options o;
  o.iteration_limit = 1;
  EXPECT_EQ(solve(p, nullptr, o).status, Status::IterationLimit);
}

TEST(SimplexSolve, StopRequestEndsBeforeTheFirstIteration) {
  struct Stop : SolveProgress {
    int steps = 0;
    void step(int, int) override { ++steps; }
    bool stop_requested() override { return steps >= 1; }
  } stop;
  Problem p = make({2, 5, 4}, {{EQ, 1, {1, 1, 1}}, {GE, 20, {8, 44, 30}}});
  Solution s = solve(p, &stop);
  EXPECT_EQ(s.status, Status::Stopped);
  EXPECT_EQ(stop.steps, 1);
}

// Outcome and cost agree with glpsol over a table of small programmes.
TEST(SimplexCrossCheck, TableAgainstGlpsol) {
  struct Case {
    const char* what;
    Problem p;
  };
  std::vector<Case> cases = {
      {"conflicting limits", make({1, 1}, {{GE, 2, {1, 0}}, {LE, 1, {1, 0}}, {EQ, 1, {1, 1}}})},
      {"minima over 100 %", make({1, 1, 1}, {{EQ, 1, {1, 1, 1}}, {GE, 0.6, {1, 0, 0}}, {GE, 0.6, {0, 1, 0}}})},
      {"unbounded", make({-1, 0}, {{GE, 1, {1, -1}}})},
      {"unbounded after phase 1", make({1, -2}, {{EQ, 1, {1, 0}}, {GE, 0, {0, 1}}})},
      {"fixed rows", make({3, 1, 2}, {{EQ, 1, {1, 1, 1}}, {EQ, 0.25, {0, 1, 0}}, {GE, 14, {10, 20, 15}}})},
      {"both limits", make({3, 1, 2}, {{EQ, 1, {1, 1, 1}}, {GE, 12, {10, 20, 15}}, {LE, 16, {10, 20, 15}}})},
      {"degenerate start", make({-1, -1, 0}, {{LE, 0, {1, -1, 0}}, {LE, 0, {-1, 1, 0}}, {LE, 1, {1, 1, 1}}})},
      {"free ingredient", make({0, 2, 3}, {{EQ, 1, {1, 1, 1}}, {GE, 5, {0, 10, 12}}, {LE, 0.3, {1, 0, 0}}})},
      {"zero right-hand sides", make({1, 2}, {{GE, 0, {1, -2}}, {EQ, 3, {1, 1}}})},
      {"empty row", make({1, 2}, {{GE, 0, {0, 0}}, {EQ, 1, {1, 1}}})},
      {"infeasible empty row", make({1, 2}, {{GE, 1, {0, 0}}, {EQ, 1, {1, 1}}})},
  };
  for (const Case& c : cases) {
    Solution s = solve(c.p);
    auto g = glpsol_solve(c.p);
    ASSERT_TRUE(g.ran) << c.what << g.output;
    EXPECT_EQ(test::glpk_word(s.status), g.status) << c.what;
    if (s.status == Status::Optimal) {
      EXPECT_NEAR(s.objective, g.objective, 1e-6 * std::max(1.0, std::fabs(g.objective))) << c.what;
      for (int i = 0; i < c.p.row_count(); ++i) EXPECT_EQ(s.row_violated[i], 0) << c.what << " row " << i;
    }
  }
}

// Feed-like programmes: a weight row, nutrient minima and maxima, inclusion limits.
Problem random_feed(std::mt19937& rng, int n, int nutrients) {
  std::uniform_real_distribution<double> price(0.5, 30), content(0, 50), frac(0, 1);
  Problem p;
  for (int j = 0; j < n; ++j) p.cost.push_back(std::round(price(rng) * 100) / 100);
  p.add_dense_row("AGIRLIK", EQ, 1, std::vector<double>(size_t(n), 1.0));
  for (int k = 0; k < nutrients; ++k) {
    std::vector<double> a(static_cast<size_t>(n), 0.0);
    for (auto& v : a) v = frac(rng) < 0.3 ? 0.0 : std::round(content(rng) * 1000) / 1000;
    double mean = 0;
    for (double v : a) mean += v / n;
    double r = frac(rng);
    if (r < 0.45) p.add_dense_row("min", GE, std::round(mean * (0.6 + frac(rng)) * 100) / 100, a);
    else if (r < 0.8) p.add_dense_row("max", LE, std::round(mean * (0.9 + frac(rng)) * 100) / 100, a);
    else {
      p.add_dense_row("lo", GE, std::round(mean * 0.7 * 100) / 100, a);
      p.add_dense_row("hi", LE, std::round(mean * 1.4 * 100) / 100, a);
    }
  }
  for (int j = 0; j < n; ++j) {
    double r = frac(rng);
    std::vector<double> e(size_t(n), 0.0);
    e[size_t(j)] = 1;
    if (r < 0.15) p.add_dense_row("ymax", LE, std::round(frac(rng) * 40) / 100, e);
    else if (r < 0.22) p.add_dense_row("ymin", GE, std::round(frac(rng) * 8) / 100, e);
  }
  return p;
}

TEST(SimplexCrossCheck, RandomFeedProgrammesAgainstGlpsol) {
  std::mt19937 rng(20261212);
  int optimal = 0, other = 0;
  for (int t = 0; t < 40; ++t) {
    int n = 5 + int(rng() % 25), k = 3 + int(rng() % 12);
    Problem p = random_feed(rng, n, k);
    Solution s = solve(p);
    auto g = glpsol_solve(p);
    ASSERT_TRUE(g.ran) << g.output;
    ASSERT_EQ(test::glpk_word(s.status), g.status) << "case " << t;
    if (s.status == Status::Optimal) {
      ++optimal;
      EXPECT_NEAR(s.objective, g.objective, 1e-6 * std::max(1.0, std::fabs(g.objective))) << "case " << t;
    } else {
      ++other;
    }
  }
  // The generator must exercise both ends, or the batch proves little.
  EXPECT_GT(optimal, 10);
  EXPECT_GT(other, 0);
}

} // namespace
} // namespace zeva::lp
