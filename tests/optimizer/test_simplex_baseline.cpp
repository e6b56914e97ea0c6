// The solver against a frozen copy of itself from before its pricing and inner
// loops were reworked: every pivot, count and figure must stay the same to the
// bit (signs of zero included) over programmes of every kind the optimizer meets,
// whichever way the inverse is held and on however many threads.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "baseline_simplex.h"
#include "glpk_judge.h"
#include "support/formula_builder.h"
#include "lp_programmes.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "realistic_feed.h"
#include "support/test_env.h"

namespace zeva::lp {
namespace {

struct Case {
  std::string what;
  Problem p;
};

// The programmes the optimizer builds from realistic formulas and sets.
std::vector<Case> realistic_programmes() {
  std::vector<Case> out;
  test::RealisticFeeds feeds(test::source_dir() / "data" / "starter");
  EXPECT_TRUE(feeds.ok()) << feeds.error();
  if (!feeds.ok()) return out;
  ScopedScriptedMessages msgs;
  std::mt19937 rng(1919);
  for (int round = 0; round < 3; ++round)
    for (int kind = 1; kind <= feeds.kinds(); ++kind) {
      test::open_formula(feeds.formula(rng, kind, "R"));
      optimizer::SB_ROPTIMIZER opt(nullptr);
      out.push_back({"realistic " + feeds.kind_name(kind), opt.problem()});
    }
  for (int count : {3, 6, 9}) {
    test::open_realistic_set(feeds.set(rng, count));
    optimizer::MB_ROPTIMIZER opt(nullptr);
    out.push_back({"realistic set of " + std::to_string(count), opt.problem()});
  }
  return out;
}

std::vector<Case> programmes() {
  std::vector<Case> out = realistic_programmes();
  std::mt19937 rng(2026);
  for (int t = 0; t < 150; ++t) out.push_back({"small " + std::to_string(t), test::random_small(rng, t)});
  for (int t = 0; t < 80; ++t)
    out.push_back({"feed " + std::to_string(t), test::random_feed(rng, 5 + int(rng() % 30), 3 + int(rng() % 14))});
  for (int t = 0; t < 120; ++t) out.push_back({"wide range " + std::to_string(t), test::wide_range(rng)});
  for (int t = 0; t < 120; ++t) out.push_back({"degenerate " + std::to_string(t), test::degenerate(rng)});
  for (int n : {20, 40, 60}) out.push_back({"synthetic " + std::to_string(n), test::synthetic_formula(rng, n, n / 2 + 5)});
  out.push_back({"synthetic set", test::synthetic_set(rng, 4, 25, 10, 8)});
  return out;
}

TEST(SimplexBaseline, SameFiguresAsTheFrozenSolverOnEveryProgramme) {
  std::map<Status, int> outcomes;
  int rescued = 0;
  Options dense, sparse;
  dense.storage = Options::Storage::Dense;
  sparse.storage = Options::Storage::Sparse;
  for (const Case& c : programmes()) {
    const Solution before = baseline::solve(c.p);
    // Both ways of holding the inverse whatever the size, and the automatic choice
    // (sparse columns turning dense as they fill in, on the larger sets).
    const Solution a = solve(c.p, nullptr, dense);
    ASSERT_EQ(baseline::difference_from_frozen(a, before), "") << c.what << " (dense)";
    ASSERT_EQ(baseline::difference_from_frozen(solve(c.p, nullptr, sparse), before), "") << c.what << " (sparse)";
    ASSERT_EQ(baseline::difference_from_frozen(solve(c.p), before), "") << c.what;
    // The same with the inverse's work on 1, 2 and 8 threads, in every storage (a
    // count that is asked for spreads even small loops).
    for (int threads : {1, 2, 8})
      for (Options o : {dense, sparse, Options{}}) {
        o.threads = threads;
        ASSERT_EQ(baseline::difference_from_frozen(solve(c.p, nullptr, o), before), "")
            << c.what << " (" << threads << " threads)";
      }
    ++outcomes[before.status];
    if (before.status != Status::Unbounded && before.status != Status::Infeasible &&
        before.status != Status::Inaccurate)
      continue;
    // Where the frozen solver ended without an optimum: an optimum of the safeguarded
    // run, with or without fresh inverses, is the one glpsol finds with its
    // floating-point simplex or, where the numbers span too many orders of
    // magnitude for that one, with its rational simplex; the same in every storage.
    std::optional<test::GlpkVerdict> verdict[2];
    auto agrees = [&](const Solution& s, bool exact) {
      if (!verdict[exact]) verdict[exact] = test::glpsol_solve(c.p, exact);
      const test::GlpkVerdict& g = *verdict[exact];
      EXPECT_TRUE(g.ran) << g.output;
      return g.status == "OPTIMAL" && std::fabs(s.objective - g.objective) <= 1e-6 * std::max(1.0, std::fabs(g.objective));
    };
    Options bare;
    bare.reinversion_limit = 0;
    for (const Solution& s : {a, solve(c.p, nullptr, bare)}) {
      if (s.optimal()) {
        EXPECT_TRUE(agrees(s, false) || agrees(s, true)) << c.what << ": " << s.objective;
      }
    }
    if (!a.safeguarded) continue;
    ASSERT_EQ(baseline::first_difference(solve(c.p, nullptr, sparse), a), "") << c.what;
    ++rescued;
  }
  // The programmes must reach every way a solve ends, or the comparison proves little.
  EXPECT_GT(outcomes[Status::Optimal], 100);
  EXPECT_GT(outcomes[Status::Infeasible], 20);
  EXPECT_GT(outcomes[Status::Unbounded], 0);
  EXPECT_GT(rescued, 0);
}

} // namespace
} // namespace zeva::lp
