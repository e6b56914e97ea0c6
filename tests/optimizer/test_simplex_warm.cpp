// Re-solving from the last optimal basis: the price sweep over realistic sets
// gives the costs and shares of cold solves on every step, in parallel as in
// sequence; a solve that cannot start warm, or whose optimum may not be the one a
// cold solve reports, is a cold solve.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "baseline_simplex.h"
#include "common/text_numbers.h"
#include "support/formula_builder.h"
#include "optimizer/price_sweep.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "realistic_feed.h"
#include "support/test_env.h"
#include "lp_test_names.h"

namespace zeva::lp {
namespace {

Problem make_problem(std::vector<double> cost, std::vector<std::tuple<RowSense, double, std::vector<double>>> rows) {
  Problem p;
  p.cost = std::move(cost);
  for (auto& [s, b, a] : rows) p.add_dense_row("r", s, b, a);
  return p;
}


// The figures the program shows of a solve: each share to 3 decimals, the cost to 3.
std::vector<double> shown(const Solution& s) {
  std::vector<double> v{MROUND(s.objective, 3)};
  for (double x : s.x) v.push_back(MROUND(100.0 * x, 3));
  return v;
}

// The sweep's programmes: every formula of a few realistic sets, as the single-mix
// optimizer builds them, with the column of the swept ingredient.
std::vector<SweepItem> sweep_items(const std::string& ingredient) {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(test::source_dir() / "data" / "starter");
  EXPECT_TRUE(feeds.ok()) << feeds.error();
  std::vector<SweepItem> items;
  std::mt19937 rng(116);
  for (int set = 0; set < 3; ++set)
    for (const formula::Formula& f : feeds.set(rng, 5).formulas) {
      test::open_formula(f);
      mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::BuildOnly);
      EXPECT_EQ(opt.RESULT(), 0);
      EXPECT_FALSE(opt.outcome().ran);
      SweepItem item{opt.problem(), -1};
      for (std::size_t j = 0; j < opt.columns().size(); ++j)
        if (opt.columns()[j].name == ingredient) item.column = int(j);
      items.push_back(std::move(item));
    }
  return items;
}

TEST(WarmStart, PriceSweepGivesTheColdCostsAndSharesOnEveryStep) {
  for (const char* ingredient : {"Soya Küs. %48", "Mısır", "Buğday Kepeği"}) {
    const std::vector<SweepItem> items = sweep_items(ingredient);
    std::vector<double> prices;
    for (int s = 0; s < 12; ++s) prices.push_back(4.0 + 2.5 * s);
    const auto sequential = sweep_prices(items, prices, 1);
    const auto parallel = sweep_prices(items, prices, 4);
    int warm = 0, optimal = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
      for (std::size_t s = 0; s < prices.size(); ++s) {
        const Solution& w = sequential[i][s];
        ASSERT_EQ(baseline::first_difference(parallel[i][s], w), "") << ingredient << " " << i << " step " << s;
        Problem p = items[i].programme;
        if (items[i].column >= 0) p.cost[size_t(items[i].column)] = prices[s];
        const Solution cold = solve(p);
        ASSERT_EQ(w.status, cold.status) << ingredient << " formula " << i << " step " << s;
        if (!w.warm) {
          ASSERT_EQ(baseline::first_difference(w, cold), "") << ingredient << " formula " << i << " step " << s;
          continue;
        }
        ++warm;
        optimal += cold.optimal();
        EXPECT_EQ(shown(w), shown(cold)) << ingredient << " formula " << i << " step " << s;
      }
    // Most steps must start warm, or the sweep proves little.
    EXPECT_GT(warm, int(items.size() * prices.size()) / 2) << ingredient;
    EXPECT_EQ(optimal, warm) << ingredient;
  }
}

// Solves `first`, then `second` from its optimum.
Solution resolved(const Problem& first, const Problem& second, const Options& o = {}) {
  Solver solver;
  EXPECT_TRUE(solver.solve(first).optimal());
  EXPECT_TRUE(solver.has_basis());
  return solver.resolve(second, nullptr, o);
}

TEST(WarmStart, ResolveIsAColdSolveWhenItCannotStartWarm) {
  const Problem base = make_problem({2, 5, 4}, {{EQ, 1, {1, 1, 1}}, {GE, 20, {8, 44, 30}}, {LE, 0.5, {0, 1, 0}}});
  struct Case {
    const char* what;
    std::function<void(Problem&, Options&)> change;
  };
  const std::vector<Case> cases = {
      {"other right-hand side", [](Problem& p, Options&) { p.rows[1].rhs = 21; }},
      {"other coefficient", [](Problem& p, Options&) { p.rows[1].coef[2].second = 31; }},
      {"other sense", [](Problem& p, Options&) { p.rows[2].sense = GE; }},
      {"one row more", [](Problem& p, Options&) { p.add_dense_row("x", LE, 0.9, {1, 0, 0}); }},
      // The same programme, its rows written otherwise: compared as given, it is a new one.
      {"an explicit zero", [](Problem& p, Options&) { p.rows[2].coef.insert(p.rows[2].coef.begin(), {0, 0.0}); }},
      {"other options", [](Problem&, Options& o) { o.pivot_tol = 1e-8; }},
  };
  for (const Case& c : cases) {
    Problem p = base;
    Options o;
    c.change(p, o);
    const Solution s = resolved(base, p, o);
    EXPECT_FALSE(s.warm) << c.what;
    EXPECT_EQ(baseline::first_difference(s, solve(p, nullptr, o)), "") << c.what;
  }
  // Input a cold solve refuses is refused by a re-solve too, also where the rows
  // hold the same entries as the last programme's in another order.
  const std::vector<Case> refused = {
      {"cost not finite", [](Problem& p, Options&) { p.cost[0] = std::nan(""); }},
      {"more names than columns", [](Problem& p, Options&) { p.col_names.assign(4, "x"); }},
      {"columns not ascending", [](Problem& p, Options&) { std::swap(p.rows[1].coef[0], p.rows[1].coef[2]); }},
      {"column out of range", [](Problem& p, Options&) { p.rows[0].coef.push_back({3, 1.0}); }},
      {"right-hand side not finite", [](Problem& p, Options&) { p.rows[2].rhs = INFINITY; }},
      {"negative threads", [](Problem&, Options& o) { o.threads = -1; }},
  };
  for (const Case& c : refused) {
    Problem p = base;
    Options o;
    c.change(p, o);
    const Solution s = resolved(base, p, o);
    EXPECT_EQ(s.status, Status::InvalidInput) << c.what;
    EXPECT_EQ(s.input_error, input_error(p, o)) << c.what;
    EXPECT_NE(s.input_error, "") << c.what;
  }
  // Columns 1 and 3 alike: at equal costs the one out of the basis has a zero
  // reduced cost, another optimum exists, and the cold solve decides.
  {
    const Problem twins = make_problem({2, 5, 2.5}, {{EQ, 1, {1, 1, 1}}, {GE, 20, {8, 44, 8}}, {LE, 0.5, {0, 1, 0}}});
    Problem equal = twins;
    equal.cost[2] = 2;
    const Solution s = resolved(twins, equal);
    EXPECT_FALSE(s.warm);
    EXPECT_EQ(baseline::first_difference(s, solve(equal)), "");
  }
  // Only the costs differ: warm, and the optimum a cold solve finds.
  Problem cheaper = base;
  cheaper.cost[2] = 3.5;
  const Solution s = resolved(base, cheaper);
  EXPECT_TRUE(s.warm);
  EXPECT_EQ(shown(s), shown(solve(cheaper)));
  EXPECT_LT(s.iterations, solve(cheaper).iterations);
  // A solve without optimum leaves no basis to start from.
  Solver solver;
  Problem infeasible = base;
  infeasible.rows[1].rhs = 50;
  EXPECT_EQ(solver.solve(infeasible).status, Status::Infeasible);
  EXPECT_FALSE(solver.has_basis());
  EXPECT_FALSE(solver.resolve(base).warm);
}

} // namespace
} // namespace zeva::lp
