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
#include "mixes/open_formula_solves.h"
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
      mixes::SB_ROPTIMIZER opt(nullptr);
      out.push_back({"realistic " + feeds.kind_name(kind), opt.problem()});
    }
  for (int count : {3, 6, 9}) {
    test::open_realistic_set(feeds.set(rng, count));
    mixes::MB_ROPTIMIZER opt(nullptr);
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

// Whether a solve ends as glpsol does (outcome, and the cost of an optimum to 1e-6),
// by its floating-point simplex or, where the numbers span too many orders of
// magnitude for that one, by its rational simplex.
class Glpsol {
public:
  explicit Glpsol(const Problem& p) : p_(p) {}
  bool agrees(const Solution& s) { return agrees(s, false) || agrees(s, true); }

private:
  bool agrees(const Solution& s, bool exact) {
    if (!verdict_[exact]) verdict_[exact] = test::glpsol_solve(p_, exact);
    const test::GlpkVerdict& g = *verdict_[exact];
    EXPECT_TRUE(g.ran) << g.output;
    if (g.status != test::glpk_word(s.status)) return false;
    return !s.optimal() || std::fabs(s.objective - g.objective) <= 1e-6 * std::max(1.0, std::fabs(g.objective));
  }
  const Problem& p_;
  std::optional<test::GlpkVerdict> verdict_[2];
};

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
    if (!a.safeguarded) continue;
    // The frozen ending did not hold up when checked afresh: the ending reported
    // instead is glpsol's, the same in every storage. Realistic formulas and sets
    // never need it.
    EXPECT_EQ(c.what.rfind("realistic", 0), std::string::npos) << c.what << ": " << a.rejected;
    Glpsol g(c.p);
    EXPECT_TRUE(g.agrees(a)) << c.what << ": " << status_name(a.status) << " " << a.objective << " (" << a.rejected
                             << ")";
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
