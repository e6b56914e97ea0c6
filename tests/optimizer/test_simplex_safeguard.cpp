// Solves the method ends without an optimum although one exists are run again
// safeguarded: realistic formulas and sets that the plain method ended unbounded,
// infeasible or inaccurate end at glpsol's optimum, in cold solves, warm re-solves
// and price sweeps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "baseline_simplex.h"
#include "glpk_judge.h"
#include "linked_sets.h"
#include "optimizer/lp_format.h"
#include "optimizer/price_sweep.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "optimizer/safeguarded_simplex.h"
#include "optimizer/simplex_form.h"
#include "platform/message_service.h"
#include "realistic_feed.h"
#include "support/formula_builder.h"
#include "support/test_env.h"
#include "lp_test_names.h"

namespace zeva::lp {
namespace {


// A broiler grower formula as the single-mix optimizer builds it (generated from
// the starter database): the weight row, energy, protein, calcium between two
// limits, available phosphorus, sodium, lysine, methionine + cystine, a cereal
// group, animal protein, the premix fixed, and ingredient maxima. At the twelfth
// pivot a ratio tie judged within the tolerance (1e-9 x 3053, the energy minimum)
// takes a row whose ratio is 2.6e-6 above the smallest; the weight row's
// artificial, with a pivot entry of 135, goes to -3.6e-4 and is never admitted
// again, and phase 1 ends "unbounded".
Problem broiler_grower() {
  Problem p;
  p.col_names = {"Mısır",        "Buğday",     "Soya Küs. %48",     "Tam Yağlı Soya",      "Ayç. Küs. %36",
                 "Et-Kemik Unu", "Soya Yağı",  "Kireç Taşı",        "Dikalsiyum Fosfat",   "Monokalsiyum Fosfat",
                 "Tuz",          "DL-Metiyonin", "L-Lizin HCl",     "Kanatlı Vit-Min Premiks"};
  p.cost = {11.5, 10.8, 22.5, 24, 12.5, 18, 52, 1.2, 30, 34, 3, 140, 55, 95};
  const std::vector<double> ca = {0.02, 0.05, 0.27, 0.25, 0.38, 10, 0, 38, 22, 16, 0.1, 0, 0, 10};
  auto only = [](int j, double v = 1) {
    std::vector<double> row(14, 0.0);
    row[size_t(j)] = v;
    return row;
  };
  p.add_dense_row("Ağırlık", EQ, 1, std::vector<double>(14, 1.0));
  p.add_dense_row("ME", GE, 3053, {3350, 3150, 2440, 3300, 2000, 2450, 8800, 0, 0, 0, 0, 5020, 4600, 0});
  p.add_dense_row("HP", GE, 20.11, {8.5, 12.5, 48, 37, 36, 50, 0, 0, 0, 0, 0, 58, 95, 0});
  p.add_dense_row("Ca", GE, 0.852, ca);
  p.add_dense_row("KP", GE, 0.434, {0.08, 0.13, 0.22, 0.2, 0.35, 5, 0, 0.02, 18, 21.5, 0, 0, 0, 0});
  p.add_dense_row("Na", GE, 0.158, {0.02, 0.01, 0.02, 0.03, 0.03, 0.7, 0, 0.06, 0.08, 0.05, 39, 0, 0, 0});
  p.add_dense_row("Lys", GE, 1.182, {0.26, 0.34, 2.96, 2.22, 1.3, 2.6, 0, 0, 0, 0, 0, 0, 78, 0});
  p.add_dense_row("M+S", GE, 0.894, {0.36, 0.47, 1.39, 1.08, 1.45, 1.3, 0, 0, 0, 0, 0, 99, 0, 0});
  p.add_dense_row("Tahıl_Grp", LE, 0.7, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  p.add_dense_row("Hayvansal_Grp", LE, 0.08, only(5));
  p.add_dense_row("Ca", LE, 0.954, ca);
  p.add_dense_row("Premiks", EQ, 0.0025, only(13));
  p.add_dense_row("Buğday", LE, 0.3, only(1));
  p.add_dense_row("Tam Yağlı Soya", LE, 0.15, only(3));
  p.add_dense_row("Ayç. Küs. %36", LE, 0.1, only(4));
  p.add_dense_row("Et-Kemik Unu", LE, 0.05, only(5));
  return p;
}

bool same_cost(double ours, double theirs) {
  return std::fabs(ours - theirs) <= 1e-6 * std::max(1.0, std::fabs(theirs));
}

// Outcome and cost as glpsol finds them.
test::GlpkVerdict expect_glpsol_agrees(const Problem& p, const Solution& s, const std::string& what) {
  const test::GlpkVerdict g = test::glpsol_solve(p);
  EXPECT_TRUE(g.ran) << g.output;
  EXPECT_EQ(test::glpk_word(s.status), g.status) << what;
  if (g.status == "OPTIMAL") {
    EXPECT_TRUE(same_cost(s.objective, g.objective)) << what << ": " << s.objective << " against " << g.objective;
  }
  return g;
}

TEST(Safeguard, BroilerGrowerEndsAtTheOptimumWhereTheMethodEndedUnbounded) {
  const Problem p = broiler_grower();
  ASSERT_EQ(baseline::solve(p).status, Status::Unbounded);
  Options dense, sparse;
  dense.storage = Options::Storage::Dense;
  sparse.storage = Options::Storage::Sparse;
  const Solution s = solve(p, nullptr, dense);
  ASSERT_EQ(s.status, Status::Optimal);
  EXPECT_TRUE(s.safeguarded);
  EXPECT_NEAR(s.objective, 14.515861, 5e-7);
  expect_glpsol_agrees(p, s, "broiler grower");
  for (int i = 0; i < p.row_count(); ++i) EXPECT_EQ(s.row_violated[size_t(i)], 0) << p.rows[size_t(i)].name;
  double weight = 0;
  for (int j = 0; j < p.columns(); ++j) {
    EXPECT_GE(s.x[size_t(j)], 0.0) << p.col_names[size_t(j)];
    weight += s.x[size_t(j)];
  }
  EXPECT_NEAR(weight, 1.0, 1e-12);
  // The same figures however the inverse is held.
  EXPECT_EQ(baseline::first_difference(solve(p, nullptr, sparse), s), "");
  EXPECT_EQ(baseline::first_difference(solve(p), s), "");
}

// Formulas and sets from the starter database, from generator seeds where the
// plain method ended a formula unbounded and sets of 5 and 20 formulas unbounded,
// infeasible or inaccurate: every ending is glpsol's.
TEST(Safeguard, RealisticFormulasAndSetsAgreeWithGlpsol) {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(test::source_dir() / "data" / "starter");
  ASSERT_TRUE(feeds.ok()) << feeds.error();
  int safeguarded = 0;
  auto judge = [&](const Problem& p, const std::string& what) {
    const Solution s = solve(p);
    safeguarded += s.safeguarded;
    expect_glpsol_agrees(p, s, what);
  };
  for (unsigned seed : {19u, 27u, 37u, 38u, 59u}) {
    std::mt19937 rng(seed);
    const bool formulas = seed == 19 || seed == 27;
    const std::string at = "seed " + std::to_string(seed) + " ";
    for (int round = 0; round < 4; ++round)
      for (int kind = 1; kind <= feeds.kinds(); ++kind) {
        const formula::Formula f = feeds.formula(rng, kind, "R");
        if (!formulas) continue;
        test::open_formula(f);
        mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::BuildOnly);
        judge(opt.problem(), at + feeds.kind_name(kind));
      }
    for (int count : {5, 5, 20}) {
      const test::RealisticSet set = feeds.set(rng, count);
      if (formulas) continue;
      test::open_realistic_set(set);
      mixes::MB_ROPTIMIZER opt(nullptr);
      judge(opt.problem(), at + "set of " + std::to_string(count));
    }
  }
  // The seeds were chosen for programmes the plain method got wrong.
  EXPECT_GE(safeguarded, 5);
}

// Generated programmes of the hard kinds (near-duplicate rows; entries, costs or
// whole rows spread over 1e-6 .. 1e6) on which the method's own ending was wrong,
// one of each way it went wrong. The method's ending does not hold up when checked
// afresh, and the safeguarded solve ends as the rational simplex does (glpsol
// --exact, and an exact simplex over the same binary numbers).
TEST(Safeguard, HardProgrammesEndAsTheExactSolveDoes) {
  struct Case {
    const char* file;
    const char* method;  // what the method alone ended with
    Status exact;
    double cost;  // of the exact optimum
    bool may_refuse = false;  // "inaccurate" (not certified) is an answer too
  };
  const Case cases[] = {
      {"neardup-0054", "unbounded, although no cost is negative", Status::Infeasible, 0},
      {"wide-0175", "unbounded in phase 1", Status::Optimal, 1.0325247946360152},
      {"wide-0010", "infeasible", Status::Optimal, 206.7515003241039},
      {"wide-0031", "optimal at 0.0241951 (a negative reduced cost rounded to 0)", Status::Optimal,
       0.02270940773845691},
      {"widerows-0114", "optimal at 18.0462022 (values drifted)", Status::Optimal, 18.046192987345204},
      {"widerows-0134", "optimal at 10.8071339", Status::Optimal, 10.807100259839862},
      {"wide-0039", "optimal at 29.9581685, below the optimum (a row broken)", Status::Optimal, 29.95817608450408},
      {"wide-0163", "optimal at 8.0823012 (a surplus of a row of size 2e8 with a reduced cost of -8e-11)",
       Status::Optimal, 8.07153083731741},
      {"wide-0165", "inaccurate", Status::Optimal, 303057.8463553409},
      {"neardup-0112", "inaccurate", Status::Infeasible, 0},
      {"neardup-0070", "optimal at 16.2535936 (infeasible by a near-duplicate row)", Status::Infeasible, 0},
      // Values 3e-6 off at the right basis until they were refined (lp-stress seed 31337).
      {"wide-0190", "optimal at 2717720.145", Status::Optimal, 2717720.109675597},
      // The safeguard's basis is infeasible by a hair (lp-stress seed 4242): it may say it
      // could not certify the optimum, never claim another one.
      {"wide-0172", "inaccurate", Status::Optimal, 32176288.52834344, true},
      // CLP's optimum was let through below the exact one (lp-stress seed 424242): a share
      // at -4.6e-16, a share at -3.2e-12 and an artificial at 9.5e-12, each within 1e-15 of
      // the largest value but far off what its rows allow, with entries over twelve orders.
      {"wide-0113", "optimal with a share below zero; CLP's optimum 1.2e-5 low", Status::Optimal,
       995855.3865799101},
      {"wide-0179", "optimal with a share below zero; CLP's optimum 5.8e-4 low", Status::Optimal,
       55933085.19155492},
      {"wide-0186", "optimal with a share below zero; CLP's optimum 2.6e-5 low", Status::Optimal,
       52722.123382158934},
  };
  for (const Case& c : cases) {
    std::ifstream in(test::fixtures_dir() / "lp_hard" / (std::string(c.file) + ".txt"));
    Problem p;
    std::string error;
    ASSERT_TRUE(lp::read_text_lp(in, &p, &error)) << c.file << ": " << error;
    const Solution s = solve(p);
    EXPECT_TRUE(s.safeguarded) << c.file << " (" << c.method << ")";
    EXPECT_FALSE(s.rejected.empty()) << c.file;
    if (c.may_refuse && s.status == Status::Inaccurate) continue;
    ASSERT_EQ(s.status, c.exact) << c.file << " (" << c.method << "): " << s.rejected;
    if (c.exact == Status::Optimal) {
      EXPECT_NEAR(s.objective, c.cost, 1e-9 * std::fabs(c.cost)) << c.file;
    }
  }
}

// Sets of about a hundred formulas at 1-300 t whose set-wide stock maxima bind
// (tests/optimizer/linked_sets.h; bench_optimizer --linked): the method's explicit
// inverse drifts on them, and an ending the check once let through stood up to 6 %
// above the optimum. Each ends at glpsol's optimum.
TEST(Safeguard, LinkedSetsEndAtGlpsolsOptimum) {
  const struct {
    const char* file;
    double glpsol;
  } cases[] = {{"linked-2", 197897.8256}, {"linked-8", 210561.6592}};
  for (const auto& c : cases) {
    Problem p;
    std::string error;
    ASSERT_TRUE(test::read_lpz((test::fixtures_dir() / "lp_linked" / (std::string(c.file) + ".lpz")).string(), &p,
                               &error))
        << error;
    ASSERT_GE(p.row_count(), 1900) << c.file;
    const Solution s = solve(p);
    ASSERT_EQ(s.status, Status::Optimal) << c.file << ": " << s.rejected;
    EXPECT_NEAR(s.objective, c.glpsol, 1e-6 * c.glpsol) << c.file;
  }
}

Problem read_fixture(const std::string& folder, const std::string& name) {
  Problem p;
  std::string error;
  EXPECT_TRUE(test::read_lpz((test::fixtures_dir() / folder / (name + ".lpz")).string(), &p, &error)) << error;
  return p;
}

// Programmes of the generated families (set_families.h) on which the method's own
// ending does not hold (a scarce set of 10 formulas whose values drift, a set at
// production amounts of 0.01-2000 t that phase 1 ends "unbounded", realistic
// formulas with rows scaled by 1e-4 .. 1e4): each ends at the optimum of glpsol's
// rational simplex.
TEST(Safeguard, GeneratedFamiliesEndAtTheExactOptimum) {
  const struct {
    const char* file;
    double exact;
  } cases[] = {{"scarce10-1", 5029.81273986651}, {"spread-1", 27933.571991463}, {"scaled-1", 14.430289960964},
               {"scaled-3", 13.2221406956225},   {"scaled-5", 15.6191539848136}};
  for (const auto& c : cases) {
    const Problem p = read_fixture("lp_families", c.file);
    const Solution s = solve(p);
    EXPECT_TRUE(s.safeguarded) << c.file;
    ASSERT_EQ(s.status, Status::Optimal) << c.file << ": " << s.rejected;
    EXPECT_NEAR(s.objective, c.exact, 1e-9 * c.exact) << c.file;
  }
}

// CLP ends where no reduced cost is below its own tolerance (1e-7); our check
// refuses a reduced cost of -1e-9 at that basis, and CLP's clean-up from there
// takes the step, where our own simplex would start over from the slack basis
// (on a set of 285 formulas: 19,800 pivots and 40 s instead of 6 pivots).
TEST(Safeguard, AnOptimumOfClpsToleranceIsCleanedUpByClp) {
  Problem p;
  p.cost = {1.0, 1.0 - 1e-9, 2.0};
  p.add_dense_row("need", GE, 1, {1, 1, 1});
  p.add_dense_row("cap", LE, 3, {1, 1, 0});
  detail::Form f;
  f.build(p);
  // Column 0 basic on "need", the slack of "cap" basic.
  std::vector<int> start = {0, -1};
  for (int j = f.N - f.m; j < f.N; ++j)
    if (f.unit_row(j) == 1) start[1] = j;
  ASSERT_GE(start[1], f.n);
  detail::CheckWork work;
  const detail::SafeguardedResult r = detail::safeguarded_solve(p, f, nullptr, Options{}, 0, work, start.data());
  ASSERT_TRUE(r.holds) << r.why;
  EXPECT_TRUE(r.by_clp);
  EXPECT_EQ(r.solution.status, Status::Optimal);
  EXPECT_EQ(r.solution.reinversions, 0) << "our own simplex ran";
  EXPECT_LE(r.clp_pivots, 2);
  EXPECT_DOUBLE_EQ(r.solution.objective, 1.0 - 1e-9);
  ASSERT_EQ(r.solution.x.size(), 3u);
  EXPECT_DOUBLE_EQ(r.solution.x[1], 1.0);
}

// A chain of rows held at zero: x1 + ... + x13 = 1 and x_i - x_(i+1) = 0. Phase 1
// pivots its columns in one by one on the rows at zero, lowering the sum of the
// artificial values by nothing until the last.
Problem zero_chain() {
  Problem p;
  const int n = 13;
  p.cost.assign(n, 1.0);
  p.add_dense_row("sum", EQ, 1, std::vector<double>(n, 1.0));
  for (int i = 0; i + 1 < n; ++i) {
    std::vector<double> a(n, 0.0);
    a[size_t(i)] = 1;
    a[size_t(i) + 1] = -1;
    p.add_dense_row("link", EQ, 0, a);
  }
  return p;
}

// The hand-over by work: a run past its bound of pivots or of work on its inverse,
// one that leaves a value below zero for the given run of pivots, and a phase 1
// that lowers its sum by nothing for as long go to the safeguard from the basis
// they reached, which ends at the optimum. With the rules as they stand, a set whose values dip below zero
// for 97 pivots and come back is the method's own, to the bit.
TEST(Safeguard, HandOverByWork) {
  const Problem linked = read_fixture("lp_linked", "linked20-7");
  const Problem chain = zero_chain();
  auto options = [](double size, double work, long run) {
    Options o;
    o.handover_size = size;
    o.handover_work = work;
    o.handover_run = run;
    return o;
  };
  const struct {
    const char* what;
    const Problem& p;
    Options opt;
    const char* why;
    long method_pivots;
    double optimum;
  } cases[] = {
      {"linked set past its bound of pivots", linked, options(0.25, 1e9, 200),
       "the method made 165 pivots, its bound for 380 rows and 280 columns", 165, 46285.0817482672},
      {"linked set past its bound of work", linked, options(4, 1e6, 200),
       "the work on the inverse passed its bound at pivot 436 (1e+06 products)", 436, 46285.0817482672},
      {"linked set below zero", linked, options(4, 1e9, 50), "a value stayed below zero from pivot 282 to 332", 332,
       46285.0817482672},
      {"chain held at zero", chain, options(4, 1e9, 5), "phase 1 lowered its sum by nothing from pivot 0 to 5", 5,
       1.0},
  };
  for (const auto& c : cases) {
    const Solution s = solve(c.p, nullptr, c.opt);
    ASSERT_TRUE(s.safeguarded) << c.what;
    EXPECT_EQ(s.rejected, c.why) << c.what;
    EXPECT_EQ(s.method_iterations, c.method_pivots) << c.what;
    ASSERT_EQ(s.status, Status::Optimal) << c.what << ": " << s.rejected;
    EXPECT_NEAR(s.objective, c.optimum, 1e-9 * c.optimum) << c.what;
  }
  const Solution own = solve(linked);
  EXPECT_FALSE(own.safeguarded) << own.rejected;
  EXPECT_EQ(baseline::first_difference(own, baseline::solve(linked)), "");
  EXPECT_FALSE(solve(chain).safeguarded);
}

// The method watches the drift of its values and inverse while it runs and hands a
// set that drifts off its basis over to the safeguard from there, hundreds of
// pivots before it would reach its ending alone (its frozen copy: "inaccurate"
// after 3061 pivots); the safeguard then ends at glpsol's optimum. (The watch alone:
// with the hand-over by work the value it leaves below zero hands it over sooner.)
TEST(Safeguard, DriftingSetIsHandedOverEarly) {
  Problem p;
  std::string error;
  ASSERT_TRUE(test::read_lpz((test::fixtures_dir() / "lp_linked" / "linked-1.lpz").string(), &p, &error)) << error;
  Options watch_only;
  watch_only.handover_run = 0;
  const Solution s = solve(p, nullptr, watch_only);
  ASSERT_TRUE(s.safeguarded);
  EXPECT_NE(s.rejected.find(" drifted off the basis at pivot "), std::string::npos) << s.rejected;
  EXPECT_LT(s.method_iterations, 3061 - 300);
  ASSERT_EQ(s.status, Status::Optimal) << s.rejected;
  EXPECT_NEAR(s.objective, 210321.4893, 1e-6 * 210321.4893);
}

// The solve's outcome tells when the safeguarded re-solve decided it; on realistic
// formulas from the starter database that is nearly never (two of 1200 here, the
// generator seeds 19 and 27 above), and its ending is glpsol's.
TEST(Safeguard, RealisticFormulasNearlyNeverNeedIt) {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(test::source_dir() / "data" / "starter");
  ASSERT_TRUE(feeds.ok()) << feeds.error();
  int solved = 0, safeguarded = 0;
  for (unsigned seed = 0; seed < 30; ++seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 4; ++round)
      for (int kind = 1; kind <= feeds.kinds(); ++kind) {
        test::open_formula(feeds.formula(rng, kind, "R"));
        mixes::SB_ROPTIMIZER opt(nullptr);
        ASSERT_TRUE(opt.outcome().ran);
        ++solved;
        if (!opt.outcome().safeguarded) continue;
        ++safeguarded;
        expect_glpsol_agrees(opt.problem(), opt.solution(), "seed " + std::to_string(seed));
      }
  }
  EXPECT_EQ(solved, 1200);
  EXPECT_EQ(safeguarded, 2);
}

// A warm re-solve that cannot end at an optimum falls back to a cold solve, which
// is safeguarded; so does every step of a price sweep, in sequence and in parallel.
TEST(Safeguard, WarmResolvesAndPriceSweepsKeepTheSafeguard) {
  const Problem p = broiler_grower();
  Solver solver;
  const Solution first = solver.solve(p);
  ASSERT_TRUE(first.optimal());
  ASSERT_TRUE(first.safeguarded);
  ASSERT_TRUE(solver.has_basis());
  std::vector<double> prices;
  for (int s = 0; s < 8; ++s) prices.push_back(15.0 + 3.0 * s);  // wheat
  int warm = 0;  // re-solves that started from the safeguarded basis or a later one
  for (double price : prices) {
    Problem q = p;
    q.cost[1] = price;
    const Solution w = solver.resolve(q);
    warm += w.warm;
    const Solution cold = solve(q);
    ASSERT_EQ(w.status, Status::Optimal) << price;
    EXPECT_TRUE(same_cost(w.objective, cold.objective)) << price;
    expect_glpsol_agrees(q, w, "wheat at " + std::to_string(price));
  }
  EXPECT_GT(warm, 0);
  const std::vector<SweepItem> items = {{p, 1}, {p, 0}};
  const auto sequential = sweep_prices(items, prices, 1);
  const auto parallel = sweep_prices(items, prices, 2);
  for (std::size_t i = 0; i < items.size(); ++i)
    for (std::size_t s = 0; s < prices.size(); ++s) {
      Problem q = p;
      q.cost[size_t(items[i].column)] = prices[s];
      const Solution cold = solve(q);
      ASSERT_EQ(sequential[i][s].status, Status::Optimal) << i << " step " << s;
      EXPECT_TRUE(same_cost(sequential[i][s].objective, cold.objective)) << i << " step " << s;
      EXPECT_EQ(baseline::first_difference(parallel[i][s], sequential[i][s]), "") << i << " step " << s;
    }
}

} // namespace
} // namespace zeva::lp
