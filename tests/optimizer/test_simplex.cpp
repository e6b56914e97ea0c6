// The revised simplex against hand-worked programmes and against glpsol.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "common/text_numbers.h"
#include "glpk_judge.h"
#include "lp_programmes.h"
#include "optimizer/simplex.h"
#include "lp_test_names.h"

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
  // Scaled fractions stepping through the band just below one half (where it holds
  // doubles) and through one half, both signs, and sizes next to 2^52; signed zeros
  // compared too.
  for (double scale : {1e14, 1e6})
    for (double w : {0.0, 1.0, 7.0, 12345.0, 1048575.0, 1048576.0, 2251799813685247.0, 4503599627370495.0})
      for (double frac : {0.5 - 1e-10, 0.5, 0.0, 1.0}) {
        double v = (w + frac) / scale;
        for (int k = 0; k < 40; ++k) v = std::nextafter(v, 0.0);
        for (int k = 0; k < 80; ++k, v = std::nextafter(v, 1.0))
          for (double s : {v, -v}) {
            const double a = scale == 1e14 ? r14(s) : r6(s), b = round_scaled(s, scale);
            ASSERT_TRUE(a == b && std::signbit(a) == std::signbit(b)) << s << " at scale " << scale;
          }
      }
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
  // Rows 1 and 2 are the same equality: no column can drive the artificial of one
  // of them out at the phase switch, so it stays basic through phase 2.
  Problem p = make({1, 3, 2}, {{EQ, 1, {1, 1, 1}}, {EQ, 1, {1, 1, 1}}, {GE, 0.2, {0, 1, 0}}, {LE, 0.5, {1, 0, 0}}});
  Solution s = solve(p);
  ASSERT_EQ(s.status, Status::Optimal);
  EXPECT_NEAR(s.objective, 0.5 + 0.6 + 0.6, 1e-9);
  ASSERT_EQ(s.basic_artificial_rows.size(), 1u);
  const int row = s.basic_artificial_rows[0];
  EXPECT_TRUE(row == 0 || row == 1) << row;
  // The artificial's value is what its row lacks: rhs - activity.
  EXPECT_NEAR(p.rows[size_t(row)].rhs - s.activity[size_t(row)], 0.0, 1e-12);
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
    bool stop_requested() override { return true; }
  } stop;
  Problem p = make({2, 5, 4}, {{EQ, 1, {1, 1, 1}}, {GE, 20, {8, 44, 30}}});
  Solution s = solve(p, &stop);
  EXPECT_EQ(s.status, Status::Stopped);
  EXPECT_EQ(stop.steps, 0);
  EXPECT_EQ(s.pricings, 0);
  EXPECT_EQ(s.iterations, 0);
  EXPECT_EQ(s.x, std::vector<double>(3, 0.0));
}

// Input the solver cannot take is refused with its reason, never solved.
TEST(SimplexSolve, InvalidInputIsRefusedWithItsReason) {
  const double nan = std::nan(""), inf = INFINITY;
  auto base = [] { return make({2, 5, 4}, {{EQ, 1, {1, 1, 1}}, {GE, 20, {8, 44, 30}}}); };
  struct Case {
    const char* what;
    std::function<void(Problem&, Options&)> spoil;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"column past the end", [](Problem& p, Options&) { p.rows[1].coef.push_back({3, 1.0}); }, "row 2: column index 3"},
      {"negative column", [](Problem& p, Options&) { p.rows[0].coef[0].first = -1; }, "row 1: column index -1"},
      {"columns out of order", [](Problem& p, Options&) { std::swap(p.rows[1].coef[0], p.rows[1].coef[2]); }, "not ascending"},
      {"column twice", [](Problem& p, Options&) { p.rows[0].coef[1].first = 0; }, "not ascending"},
      {"coefficient NaN", [&](Problem& p, Options&) { p.rows[1].coef[2].second = nan; }, "row 2: coefficient of column 3"},
      {"infinite right-hand side", [&](Problem& p, Options&) { p.rows[0].rhs = inf; }, "row 1: right-hand side"},
      {"infinite cost", [&](Problem& p, Options&) { p.cost[1] = -inf; }, "cost of column 2"},
      {"more names than columns", [](Problem& p, Options&) { p.col_names.assign(4, "x"); }, "4 column names"},
      {"negative tolerance", [](Problem&, Options& o) { o.pivot_tol = -1e-9; }, "pivot_tol"},
      {"tolerance NaN", [&](Problem&, Options& o) { o.inverse_zero = nan; }, "inverse_zero"},
      {"negative iteration limit", [](Problem&, Options& o) { o.iteration_limit = -5; }, "iteration_limit"},
      {"negative check tolerance", [](Problem&, Options& o) { o.certificate_tol = -1e-12; }, "certificate_tol"},
      {"hand-over bound NaN", [&](Problem&, Options& o) { o.handover_work = nan; }, "handover_work"},
      {"negative hand-over run", [](Problem&, Options& o) { o.handover_run = -1; }, "handover_run"},
  };
  for (const Case& c : cases) {
    Problem p = base();
    Options o;
    c.spoil(p, o);
    Solution s = solve(p, nullptr, o);
    EXPECT_EQ(s.status, Status::InvalidInput) << c.what;
    EXPECT_NE(s.input_error.find(c.reason), std::string::npos) << c.what << ": " << s.input_error;
    EXPECT_EQ(s.iterations, 0) << c.what;
    // Sized for the programme, so a caller reading the figures stays in bounds.
    EXPECT_EQ(s.x.size(), 3u) << c.what;
    EXPECT_EQ(s.dual.size(), 2u) << c.what;
  }
  EXPECT_EQ(input_error(base()), "");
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

TEST(SimplexCrossCheck, RandomFeedProgrammesAgainstGlpsol) {
  std::mt19937 rng(20261212);
  int optimal = 0, other = 0;
  for (int t = 0; t < 40; ++t) {
    int n = 5 + int(rng() % 25), k = 3 + int(rng() % 12);
    Problem p = test::random_feed(rng, n, k);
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
