// Times our revised simplex against GLPK's primal simplex (glp_simplex, presolve
// off) and CLP's dual simplex (ClpSimplex::dual)
// in one run on the same programmes: realistic formulas and multi-mix sets of 5,
// 20, 50, 100 and 200 formulas generated from the starter reference database,
// synthetic formulas and a synthetic 20-formula set, a 50-step price sweep over
// 10 formulas, and the generated families of hard sets (scarce, linked, production
// amounts over five orders, rows scaled over eight). Prints the threads our solver
// used, the times, the pivot counts, the ratios ours / GLPK and ours / CLP, how the
// sets' times grow with their rows, and the resident memory of one solve of the
// sets of 100 and 200.
//
//   bench_optimizer            the table
//   bench_optimizer --check    the solver against its frozen copy on every programme
//   bench_optimizer --search FIRST COUNT
//                              realistic formulas and sets of the generator seeds
//                              FIRST .. FIRST+COUNT-1 solved by our solver, its frozen
//                              copy and GLPK: the programmes where a solver's outcome
//                              or cost differs from GLPK's, and the totals
//   bench_optimizer --linked|--scarce|--spread|--scaled FIRST COUNT
//                              one programme of the family per generator seed, ours
//                              against GLPK: pivots, time, false optima
//   bench_optimizer --memory COUNT
//                              a realistic set of COUNT formulas built and solved once
//                              in a process of its own: time and peak resident memory
//   bench_optimizer --profile TEXT [COUNT]
//                              only our solves of the programmes named TEXT (for
//                              perf and callgrind)
//   ZEVA_BENCH_ONLY=<text>     only the rows whose name holds <text>
//   ZEVA_BENCH_REPEAT=<n>      every timed work runs n times (instruction counts)
//   ZEVA_BENCH_HANDOVER=off    the method runs on without the hand-over by work (its
//                              drift watch only), for before/after measurements
//   ZEVA_BENCH_WRITE=<folder>  --search writes the programmes a solver got wrong there
//                              (CPLEX LP)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "baseline_simplex.h"
#include "formula/data_file.h"
#include "support/formula_builder.h"
#include "linked_sets.h"
#include "lp_programmes.h"
#include "set_families.h"
#include "editors/set_sweep.h"
#include "optimizer/lp_format.h"
#include "optimizer/price_sweep.h"
#include "optimizer/set_table.h"
#include "mixes/multi_mix.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "optimizer/simplex.h"
#include "optimizer/work_pool.h"
#include "platform/message_service.h"
#include "platform/session.h"
#include "realistic_feed.h"
#include "solve_files.h"

#ifdef ZEVA_HAVE_GLPK
#include <glpk.h>
#endif
#ifdef ZEVA_HAVE_CLP
#include <coin/ClpSimplex.hpp>
#endif

using namespace zeva;
using lp::RowSense;

namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// One solve's outcome, for the agreement check between the two solvers.
struct Outcome {
  bool optimal = false;
  double objective = 0;
  long pivots = 0;  // ours: the method's, also when the safeguard decided
  // Ours: whether the safeguarded re-solve decided the ending, its pivots and its share
  // of the solve's time.
  bool safeguarded = false;
  long safe_pivots = 0;
  double safe_share = 0;
};

// ZEVA_BENCH_STORAGE=dense|sparse holds the inverse one way for every programme.
lp::Options our_options() {
  lp::Options o;
  if (const char* s = std::getenv("ZEVA_BENCH_STORAGE"))
    o.storage = std::strcmp(s, "dense") == 0 ? lp::Options::Storage::Dense : lp::Options::Storage::Sparse;
  if (const char* t = std::getenv("ZEVA_BENCH_THREADS")) o.threads = std::atoi(t);
  if (const char* h = std::getenv("ZEVA_BENCH_HANDOVER"); h && std::strcmp(h, "off") == 0) {
    o.handover_size = o.handover_work = 0;
    o.handover_run = 0;
  }
  return o;
}

// How many of the benchmark's solves (one per programme of a row, and every step of
// the sweeps) the safeguarded re-solve decided.
struct SafeguardShare {
  long solves = 0, safeguarded = 0;
  void add(const lp::Solution& s) {
    ++solves;
    safeguarded += s.safeguarded;
  }
};
SafeguardShare& safeguard_share() {
  static SafeguardShare share;
  return share;
}

Outcome ours(const lp::Problem& p) {
  const auto t0 = std::chrono::steady_clock::now();
  lp::Solution s = lp::solve(p, nullptr, our_options());
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  safeguard_share().add(s);
  if (!s.safeguarded) return {s.optimal(), s.objective, s.iterations};
  return {s.optimal(), s.objective, s.method_iterations, true, s.iterations, t > 0 ? s.safeguard_seconds / t : 0.0};
}

// The threads our solver uses on p.
int our_threads(const lp::Problem& p) { return lp::solve(p, nullptr, our_options()).threads; }

#ifdef ZEVA_HAVE_CLP
// CLP's dual simplex (ClpSimplex::dual, no presolve), the problem loaded each time.
Outcome clp(const lp::Problem& p) {
  const int n = p.columns(), m = p.row_count();
  std::vector<int> start(std::size_t(n) + 1, 0);
  for (const lp::Row& r : p.rows)
    for (auto& [j, v] : r.coef) ++start[std::size_t(j) + 1];
  for (int j = 0; j < n; ++j) start[std::size_t(j) + 1] += start[std::size_t(j)];
  const std::size_t nnz = std::size_t(start[std::size_t(n)]), rows = std::size_t(m);
  std::vector<int> index(nnz), fill(start.begin(), start.end() - 1);
  std::vector<double> value(nnz), row_lo(rows), row_up(rows);
  for (int i = 0; i < m; ++i) {
    const lp::Row& r = p.rows[std::size_t(i)];
    for (auto& [j, v] : r.coef) {
      const int at = fill[std::size_t(j)]++;
      index[std::size_t(at)] = i;
      value[std::size_t(at)] = v;
    }
    row_lo[std::size_t(i)] = r.sense == RowSense::Less ? -COIN_DBL_MAX : r.rhs;
    row_up[std::size_t(i)] = r.sense == RowSense::Greater ? COIN_DBL_MAX : r.rhs;
  }
  std::vector<double> col_lo(std::size_t(n), 0.0), col_up(std::size_t(n), COIN_DBL_MAX);
  ClpSimplex model;
  model.setLogLevel(0);
  model.loadProblem(n, m, start.data(), index.data(), value.data(), col_lo.data(), col_up.data(), p.cost.data(),
                    row_lo.data(), row_up.data());
  model.dual();
  return {model.isProvenOptimal(), model.objectiveValue(), long(model.numberIterations())};
}
#endif

#ifdef ZEVA_HAVE_GLPK
// A programme loaded into GLPK once; glp_simplex (presolve off) starts from the
// basis of its last solve, so solving again after a cost change is GLPK's warm
// re-solve.
class GlpkModel {
public:
  explicit GlpkModel(const lp::Problem& p) : g_(glp_create_prob()) {
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0};
    for (int i = 0; i < p.row_count(); ++i)
      for (auto& [j, v] : p.rows[size_t(i)].coef) {
        ia.push_back(i + 1);
        ja.push_back(j + 1);
        ar.push_back(v);
      }
    glp_set_obj_dir(g_, GLP_MIN);
    glp_add_rows(g_, p.row_count());
    for (int i = 0; i < p.row_count(); ++i) {
      const lp::Row& row = p.rows[size_t(i)];
      int type = row.sense == RowSense::Equal ? GLP_FX : row.sense == RowSense::Greater ? GLP_LO : GLP_UP;
      glp_set_row_bnds(g_, i + 1, type, row.rhs, row.rhs);
    }
    glp_add_cols(g_, p.columns());
    for (int j = 0; j < p.columns(); ++j) {
      glp_set_col_bnds(g_, j + 1, GLP_LO, 0, 0);
      glp_set_obj_coef(g_, j + 1, p.cost[size_t(j)]);
    }
    glp_load_matrix(g_, int(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  }
  ~GlpkModel() { glp_delete_prob(g_); }
  GlpkModel(const GlpkModel&) = delete;
  GlpkModel& operator=(const GlpkModel&) = delete;
  void set_cost(int j, double c) { glp_set_obj_coef(g_, j + 1, c); }
  Outcome solve() {
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    parm.presolve = GLP_OFF;
    const int before = glp_get_it_cnt(g_);
    glp_simplex(g_, &parm);
    return {glp_get_status(g_) == GLP_OPT, glp_get_obj_val(g_), long(glp_get_it_cnt(g_) - before)};
  }

private:
  glp_prob* g_;
};

Outcome glpk(const lp::Problem& p) {
  GlpkModel m(p);
  return m.solve();
}
#endif

using Work = std::function<void(std::size_t)>;

// Time per item of each work over `items` items. Rounds take the works in turn, so
// that a change of the machine's load falls on all of them alike; in a round each
// work repeats the whole list until it has run for about `budget_us`. The best
// round of each work counts.
std::vector<double> times_per_item(const std::vector<Work>& works, std::size_t items, double budget_us = 100000) {
  std::vector<double> best(works.size(), 1e300);
  // A fixed count of runs instead, for instruction counts (callgrind) that two
  // builds can be compared by.
  if (const char* n = std::getenv("ZEVA_BENCH_REPEAT")) {
    for (std::size_t w = 0; w < works.size(); ++w) {
      auto t0 = Clock::now();
      for (int r = 0; r < std::atoi(n); ++r)
        for (std::size_t i = 0; i < items; ++i) works[w](i);
      best[w] = us_since(t0) / double(std::max(1, std::atoi(n)) * items);
    }
    return best;
  }
  for (int round = 0; round < 5; ++round)
    for (std::size_t w = 0; w < works.size(); ++w) {
      auto t0 = Clock::now();
      std::size_t done = 0;
      do {
        for (std::size_t i = 0; i < items; ++i) works[w](i);
        done += items;
      } while (us_since(t0) < budget_us);
      best[w] = std::min(best[w], us_since(t0) / double(done));
    }
  return best;
}

struct Times {
  double ours = 0, glpk = 0, clp = 0;  // per item; 0 for a judge that is missing
};

// Ours, GLPK's and CLP's time per item, measured in turn.
Times ours_and_judges(const Work& ours_work, const std::vector<lp::Problem>& ps, std::size_t items,
                      double budget_us = 100000) {
  std::vector<Work> works{ours_work};
#ifdef ZEVA_HAVE_GLPK
  works.push_back([&](std::size_t i) { glpk(ps[i % ps.size()]); });
#endif
#ifdef ZEVA_HAVE_CLP
  works.push_back([&](std::size_t i) { clp(ps[i % ps.size()]); });
#endif
  const std::vector<double> t = times_per_item(works, items, budget_us);
  Times out{t[0]};
  std::size_t w = 1;
#ifdef ZEVA_HAVE_GLPK
  out.glpk = t[w++] * double(ps.size()) / double(items);
#endif
#ifdef ZEVA_HAVE_CLP
  out.clp = t[w++] * double(ps.size()) / double(items);
#endif
  (void)w;
  return out;
}

std::string figure(double us) {
  char buf[32];
  if (us < 1000) std::snprintf(buf, sizeof buf, "%.1f µs", us);
  else std::snprintf(buf, sizeof buf, "%.2f ms", us / 1000);
  return buf;
}

bool wanted(const std::string& what) {
  const char* only = std::getenv("ZEVA_BENCH_ONLY");
  return !only || what.find(only) != std::string::npos;
}

// Whether some row of the realistic set of `count` formulas is wanted (its rows'
// names start with "realistic set of <count>").
bool wanted_set(int count) {
  const std::string name = "realistic set of " + std::to_string(count);
  const char* only = std::getenv("ZEVA_BENCH_ONLY");
  return !only || name.find(only) != std::string::npos || std::string(only).rfind(name, 0) == 0;
}

void header() {
  std::printf("%-44s %11s | %3s | %10s %8s | %10s %8s | %6s | %10s %8s | %6s\n", "programme", "rows x cols", "thr",
              "ours", "pivots", "GLPK", "pivots", "ratio", "CLP dual", "pivots", "ratio");
}

bool agree(const Outcome& a, const Outcome& b) {
  return a.optimal == b.optimal &&
         (!b.optimal || std::fabs(a.objective - b.objective) <= 1e-6 * std::max(1.0, std::fabs(b.objective)));
}

// One line: the solver alone on every programme of `ps`, per solve; its times.
Times solver_row(const std::string& what, const std::vector<lp::Problem>& ps) {
  if (!wanted(what)) return {};
  double rows = 0, cols = 0, piv_ours = 0;
  int threads = 1;
  std::vector<Outcome> a;
  for (const lp::Problem& p : ps) {
    rows += p.row_count();
    cols += p.columns();
    a.push_back(ours(p));
    piv_ours += double(a.back().pivots);
    threads = std::max(threads, our_threads(p));
  }
  const double n = double(ps.size());
  char dims[32];
  std::snprintf(dims, sizeof dims, "%.0f x %.0f", rows / n, cols / n);
  const lp::Options o = our_options();
  const Times t = ours_and_judges([&](std::size_t i) { lp::solve(ps[i], nullptr, o); }, ps, ps.size());
  const double t_ours = t.ours, t_glpk = t.glpk;
  std::printf("%-44s %11s | %3d | %10s %8.0f |", what.c_str(), dims, threads, figure(t_ours).c_str(), piv_ours / n);
  if (std::getenv("ZEVA_BENCH_FROZEN")) {
    const double t_frozen = times_per_item({[&](std::size_t i) { lp::baseline::solve(ps[i]); }}, ps.size())[0];
    std::printf(" frozen %10s (%.2fx) |", figure(t_frozen).c_str(), t_frozen / t_ours);
  }
  bool same = true;
  // A judge's mean pivots over ps; `same` turns false where its outcome differs from ours.
  [[maybe_unused]] auto pivots_of = [&](Outcome (*judge)(const lp::Problem&)) {
    double piv = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const Outcome b = judge(ps[i]);
      piv += double(b.pivots);
      same = same && agree(a[i], b);
    }
    return piv / n;
  };
#ifdef ZEVA_HAVE_GLPK
  std::printf(" %10s %8.0f | %6.2f |", figure(t_glpk).c_str(), pivots_of(glpk), t_ours / t_glpk);
#else
  (void)t_glpk;
  std::printf(" %10s %8s | %6s |", "", "", "");
#endif
#ifdef ZEVA_HAVE_CLP
  std::printf(" %10s %8.0f | %6.2f", figure(t.clp).c_str(), pivots_of(clp), t_ours / t.clp);
#endif
  // The method's pivots are in the row; where the safeguarded re-solve decided: how
  // often, its pivots and its share of the time.
  long decided = 0;
  double safe_pivots = 0, safe_share = 0;
  for (const Outcome& o : a)
    if (o.safeguarded) {
      ++decided;
      safe_pivots += double(o.safe_pivots);
      safe_share += o.safe_share;
    }
  if (decided > 0)
    std::printf(" | safeguard %ld of %zu, %.0f pivots, %.0f %% of the time", decided, a.size(),
                safe_pivots / double(decided), 100.0 * safe_share / double(decided));
  std::printf("%s\n", same ? "" : "  OUTCOMES DIFFER");
  Times out = t;
  out.ours = t_ours;
  return out;
}

// Time grows as rows^e between two sizes: e = log(t2 / t1) / log(rows2 / rows1).
void growth_line(const std::string& what, const std::vector<std::pair<double, Times>>& sizes) {
  auto exponent = [](double r1, double t1, double r2, double t2) {
    return t1 > 0 && t2 > 0 ? std::log(t2 / t1) / std::log(r2 / r1) : 0.0;
  };
  std::printf("%s, growth exponent (time ~ rows^e):", what.c_str());
  for (std::size_t s = 1; s < sizes.size(); ++s) {
    const auto& [r1, a] = sizes[s - 1];
    const auto& [r2, b] = sizes[s];
    std::printf("  %.0f -> %.0f rows: ours %.2f", r1, r2, exponent(r1, a.ours, r2, b.ours));
    if (a.glpk > 0) std::printf(", GLPK %.2f", exponent(r1, a.glpk, r2, b.glpk));
    if (a.clp > 0) std::printf(", CLP %.2f", exponent(r1, a.clp, r2, b.clp));
  }
  std::printf("\n");
}

// The price sweep: `steps` prices of one ingredient, every formula solved at each
// step; ours cold (every solve from the start), warm (each step from the last
// optimal basis) in sequence and on parallel threads; GLPK cold and warm.
void sweep_row(const std::string& what, const std::vector<lp::SweepItem>& set, int steps) {
  if (!wanted(what)) return;
  std::vector<double> prices;
  for (int s = 0; s < steps; ++s) prices.push_back(2.0 + 0.5 * s);
  std::vector<lp::Problem> all;
  for (double price : prices)
    for (const lp::SweepItem& item : set) {
      all.push_back(item.programme);
      if (item.column >= 0) all.back().cost[std::size_t(item.column)] = price;
    }
  long piv_cold = 0, piv_warm = 0;
  for (const lp::Problem& p : all) piv_cold += ours(p).pivots;
  for (const auto& runs : lp::sweep_prices(set, prices, 1))
    for (const lp::Solution& s : runs) {
      piv_warm += s.iterations;
      safeguard_share().add(s);
    }
  std::vector<Work> works = {[&](std::size_t) {
                                for (const lp::Problem& p : all) lp::solve(p);
                              },
                              [&](std::size_t) { lp::sweep_prices(set, prices, 1); },
                              [&](std::size_t) { lp::sweep_prices(set, prices, 0); }};
#ifdef ZEVA_HAVE_GLPK
  // GLPK warm: each programme loaded once, every step after the first from the
  // basis of the step before, as our warm sweep.
  auto glpk_warm = [&](long* pivots) {
    for (const lp::SweepItem& item : set) {
      GlpkModel m(item.programme);
      for (double price : prices) {
        if (item.column >= 0) m.set_cost(item.column, price);
        const Outcome o = m.solve();
        if (pivots) *pivots += o.pivots;
      }
    }
  };
  works.push_back([&](std::size_t) {
    for (const lp::Problem& p : all) glpk(p);
  });
  works.push_back([&](std::size_t) { glpk_warm(nullptr); });
#endif
  const std::vector<double> t = times_per_item(works, 1, 1);
  const double t_cold = t[0], t_warm = t[1], t_par = t[2];
  // The ratio to GLPK's warm sweep, and to its cold solves.
  auto line = [&](const char* how, int threads, double t, long piv, double t_glpk_warm, double t_glpk_cold) {
    std::printf("%-44s %11s | %3d | %10s %8ld |", (what + ", " + how).c_str(), "", threads, figure(t).c_str(), piv);
    if (t_glpk_warm > 0) std::printf(" %10s %8s | %6.2f | (cold %.2f)", "", "", t / t_glpk_warm, t / t_glpk_cold);
    std::printf("\n");
  };
#ifdef ZEVA_HAVE_GLPK
  long piv_glpk = 0, piv_glpk_warm = 0;
  for (const lp::Problem& p : all) piv_glpk += glpk(p).pivots;
  glpk_warm(&piv_glpk_warm);
  const double t_glpk = t[3], t_glpk_warm = t[4];
  std::printf("%-44s %11s | %3d | %10s %8s | %10s %8ld |\n", (what + ", GLPK cold").c_str(), "", 1, "", "",
              figure(t_glpk).c_str(), piv_glpk);
  std::printf("%-44s %11s | %3d | %10s %8s | %10s %8ld |\n", (what + ", GLPK warm").c_str(), "", 1, "", "",
              figure(t_glpk_warm).c_str(), piv_glpk_warm);
#else
  const double t_glpk = 0, t_glpk_warm = 0;
#endif
  const int sweep_threads = int(std::min<std::size_t>(std::size_t(lp::detail::WorkPool::processors()), set.size()));
  line("ours cold", our_threads(all.front()), t_cold, piv_cold, t_glpk_warm, t_glpk);
  line("ours warm", 1, t_warm, piv_warm, t_glpk_warm, t_glpk);
  line("ours warm, threaded", sweep_threads, t_par, piv_warm, t_glpk_warm, t_glpk);
}

void path_line(const std::string& what, const std::string& dims, int threads, double t, double t_glpk) {
  std::printf("%-44s %11s | %3d | %10s %8s |", what.c_str(), dims.c_str(), threads, figure(t).c_str(), "");
  if (t_glpk > 0) std::printf(" %10s %8s | %6.2f |", figure(t_glpk).c_str(), "solver", t / t_glpk);
  std::printf("\n");
}

struct Programmes {
  std::vector<lp::Problem> realistic_single;  // 4 formulas of each animal type
  std::vector<formula::Formula> realistic_formulas;  // the same as the formula model holds them
  std::vector<std::pair<int, lp::Problem>> realistic_sets;
  std::vector<test::RealisticSet> realistic_set_models;
  std::vector<std::pair<std::string, lp::Problem>> synthetic;
  std::vector<lp::SweepItem> sweep_set;            // synthetic formulas, column 3 swept
  std::vector<lp::SweepItem> realistic_sweep_set;  // a realistic set's formulas, soybean meal swept
  test::RealisticSet realistic_sweep_model;        // that set as the program holds it
};

// `largest`: with the sets of 100 and 200 formulas (their builds solve them once).
Programmes build_programmes(bool largest) {
  Programmes out;
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(std::string(ZEVA_SOURCE_DIR) + "/data/starter");
  if (!feeds.ok()) {
    std::fprintf(stderr, "starter database: %s\n", feeds.error().c_str());
    std::exit(1);
  }
  std::mt19937 rr(19);
  for (int round = 0; round < 4; ++round)
    for (int kind = 1; kind <= feeds.kinds(); ++kind) {
      out.realistic_formulas.push_back(feeds.formula(rr, kind, "R"));
      test::open_formula(out.realistic_formulas.back());
      mixes::SB_ROPTIMIZER opt(nullptr);
      out.realistic_single.push_back(opt.problem());
    }
  for (int count : {5, 20, 50}) {
    out.realistic_set_models.push_back(feeds.set(rr, count));
    test::open_realistic_set(out.realistic_set_models.back());
    mixes::MB_ROPTIMIZER opt(nullptr);
    out.realistic_sets.push_back({count, opt.problem()});
  }
  std::mt19937 rng(4711);
  out.synthetic.push_back({"synthetic 30 x 21", test::synthetic_formula(rng, 30, 21)});
  out.synthetic.push_back({"synthetic 100 x 61", test::synthetic_formula(rng, 100, 61)});
  out.synthetic.push_back({"synthetic 200 x 101", test::synthetic_formula(rng, 200, 101)});
  out.synthetic.push_back({"synthetic multi-mix 20 formulas", test::synthetic_set(rng, 20, 100, 30, 80)});
  for (int f = 0; f < 10; ++f) out.sweep_set.push_back({test::synthetic_formula(rng, 60, 41), 3});
  out.realistic_sweep_model = feeds.set(rr, 10);
  for (const formula::Formula& f : out.realistic_sweep_model.formulas) {
    test::open_formula(f);
    mixes::SB_ROPTIMIZER opt(nullptr);
    lp::SweepItem item{opt.problem(), -1};
    for (std::size_t j = 0; j < opt.columns().size(); ++j)
      if (opt.columns()[j].name == "Soya Küs. %48") item.column = int(j);
    out.realistic_sweep_set.push_back(std::move(item));
  }
  // The largest set last, so that the programmes above stay those of earlier runs.
  if (!largest) return out;
  for (int count : {100, 200}) {
    out.realistic_set_models.push_back(feeds.set(rr, count));
    test::open_realistic_set(out.realistic_set_models.back());
    mixes::MB_ROPTIMIZER opt(nullptr);
    out.realistic_sets.push_back({count, opt.problem()});
  }
  return out;
}

// A number of kB from a line of /proc/self/status ("VmHWM:   1234 kB"), or -1.
long status_kb(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const std::size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
  std::fclose(f);
  return kb;
}

// --memory COUNT: in a process of its own, a realistic set of COUNT formulas built
// and solved once as the program does it (MB_ROPTIMIZER); one line with the solve's
// time and the process's peak resident memory (VmHWM), and what it held before the
// set's programme was built and solved.
int memory(int count) {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(std::string(ZEVA_SOURCE_DIR) + "/data/starter");
  if (!feeds.ok()) return 1;
  std::mt19937 rr(19);
  const test::RealisticSet set = feeds.set(rr, count);
  test::open_realistic_set(set);
  const long before = status_kb("VmRSS");
  const auto t0 = Clock::now();
  mixes::MB_ROPTIMIZER opt(nullptr);
  const double t = us_since(t0);
  const long peak = status_kb("VmHWM");
  const lp::Solution& s = opt.solution();
  std::printf("%-44s %4d x %-4d: %s%s, built and solved in %s, peak resident memory %.0f MB (%.0f MB before)\n",
              ("realistic set of " + std::to_string(count) + ", memory").c_str(), opt.problem().row_count(),
              opt.problem().columns(), lp::status_name(s.status), s.safeguarded ? " (safeguarded)" : "",
              figure(t).c_str(), double(peak) / 1024.0, double(before) / 1024.0);
  return 0;
}

// The memory line of a set of `count` formulas, from a process of its own (--memory).
void memory_line(int count) {
  if (!wanted("realistic set of " + std::to_string(count) + ", memory")) return;
  std::fflush(stdout);
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --memory " + std::to_string(count);
  if (std::system(command.c_str()) != 0) std::printf("realistic set of %d, memory: failed\n", count);
}

// Realistic formulas, each timed on its own (ours and GLPK in turn): the solver
// alone, the program's own path (the single-mix optimizer's silent solve of the
// open formula: build, solve, result texts), and that path after reading the
// formula's data file; all against GLPK's solve alone.
void realistic_formula_rows(const Programmes& all, const std::filesystem::path& folder) {
  const std::string what = "realistic formula";
  if (!wanted(what)) return;
  ScopedScriptedMessages msgs;
  const std::size_t n = all.realistic_formulas.size();
  double solver = 0, path = 0, read_path = 0, t_glpk = 0, rows = 0, cols = 0, piv_ours = 0, piv_glpk = 0;
  int differ = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const lp::Problem& p = all.realistic_single[i];
    rows += p.row_count();
    cols += p.columns();
    const Outcome a = ours(p);
    piv_ours += double(a.pivots);
    const std::filesystem::path file = folder / ("R" + std::to_string(i) + ".QXD");
    test::write_formula_file(all.realistic_formulas[i], file);
    test::open_formula(all.realistic_formulas[i]);
    std::vector<Work> works = {[&](std::size_t) { lp::solve(p); },
                               // The formula stays open: reading it again below opens the same.
                               [](std::size_t) { mixes::SB_ROPTIMIZER opt(nullptr); },
                               [&](std::size_t) {
                                 DbfTable t;
                                 formula::ReadResult rr;
                                 if (!t.open(file, OpenOptions{true, true}) ||
                                     !formula::read_formula(t, formula::ReadOptions{}, &rr))
                                   return;
                                 formula::GETSFORMULAARRS(formula::sb(), formula::reader(), rr.formula);
                                 mixes::SB_ROPTIMIZER opt(nullptr);
                               }};
#ifdef ZEVA_HAVE_GLPK
    const Outcome b = glpk(p);
    piv_glpk += double(b.pivots);
    differ += a.optimal != b.optimal ||
              (b.optimal && std::fabs(a.objective - b.objective) > 1e-6 * std::max(1.0, std::fabs(b.objective)));
    works.push_back([&](std::size_t) { glpk(p); });
#endif
    const std::vector<double> t = times_per_item(works, 1, 10000);
    solver += t[0];
    path += t[1];
    read_path += t[2];
    if (t.size() > 3) t_glpk += t[3];
  }
  const double k = double(n);
  char dims[32];
  std::snprintf(dims, sizeof dims, "%.0f x %.0f", rows / k, cols / k);
  std::printf("%-44s %11s | %3d | %10s %8.0f |", (what + ", solver alone").c_str(), dims, 1, figure(solver / k).c_str(),
              piv_ours / k);
  if (t_glpk > 0)
    std::printf(" %10s %8.0f | %6.2f", figure(t_glpk / k).c_str(), piv_glpk / k, solver / t_glpk);
  if (differ) std::printf("  OUTCOMES DIFFER in %d of %zu", differ, n);
  std::printf("\n");
  path_line(what + ", program path", "", 1, path / k, t_glpk / k);
  path_line(what + ", read + program path", "", 1, read_path / k, t_glpk / k);
}

// The same for the realistic sets: the multi-mix optimizer on the open set, and the
// set opened from its files as the window opens it (rows, data files, merge, the
// set-wide rows) first.
void program_set_rows(const Programmes& all, const std::filesystem::path& folder) {
  ScopedScriptedMessages msgs;
  tools::use_console_hooks();
  for (std::size_t s = 0; s < all.realistic_sets.size(); ++s) {
    const std::string what = "realistic set of " + std::to_string(all.realistic_sets[s].first);
    if (!wanted(what + ", program")) continue;
    const std::filesystem::path dir = folder / ("set" + std::to_string(s));
    std::filesystem::create_directories(dir);
    test::write_set_files(all.realistic_set_models[s], dir, "KARMA");
    test::open_realistic_set(all.realistic_set_models[s]);
    // The set-wide amounts are kept in no file: entered again after the set is read.
    std::vector<Work> works = {[](std::size_t) { mixes::MB_ROPTIMIZER opt(nullptr); },
                               [&](std::size_t) {
                                 std::string error;
                                 // The set opened last is closed first, as Open does.
                                 if (mixes::multi_mix().loaded()) mixes::multi_mix().MB_MI_DISABLE();
                                 if (!tools::open_set_file(dir / "KARMA.QEN", dir, &error)) return;
                                 test::open_realistic_set_rows(all.realistic_set_models[s]);
                                 mixes::MB_ROPTIMIZER opt(nullptr);
                               }};
#ifdef ZEVA_HAVE_GLPK
    works.push_back([&](std::size_t) { glpk(all.realistic_sets[s].second); });
#endif
    const std::vector<double> t = times_per_item(works, 1);
    const int threads = lp::solve(all.realistic_sets[s].second).threads;
    path_line(what + ", program path", "", threads, t[0], t.size() > 2 ? t[2] : 0.0);
    path_line(what + ", read + program path", "", threads, t[1], t.size() > 2 ? t[2] : 0.0);
  }
}

// The realistic sweep as the all-ingredient window runs it (editors/set_sweep.h): the
// set open in the program, each formula's programme built from it with the swept
// price, the steps solved (on one thread, then on parallel threads), the step totals
// paired with the set-wide rows and left for the result window.
void program_sweep_row(const Programmes& all, int steps) {
  const std::string what = "sweep 50 x 10 realistic, program";
  if (!wanted(what)) return;
  ScopedScriptedMessages msgs;
  test::open_realistic_set(all.realistic_sweep_model);
  // Every ingredient of the set has its set-wide row, as when the program opens a set.
  formula::clear_set_table(formula::mbset());
  formula::build_set_table(formula::mbset(), formula::set_cost_units(formula::mbset().merged));
  std::size_t row = 0;
  const auto& table = formula::mbset().set_rows;
  while (row < table.size() && formula::trim(table[row].cells[formula::YMNAME]) != "Soya Küs. %48") ++row;
  if (row == table.size()) {
    std::printf("%-44s: the set has no soybean meal\n", what.c_str());
    return;
  }
  std::vector<double> prices;
  for (int s = 0; s < steps; ++s) prices.push_back(2.0 + 0.5 * s);
  editors::SweepResult result;
  optimizer::SolveOutcome refusal;
  auto run = [&](unsigned threads) {
    return [&, threads](std::size_t) {
      if (!editors::run_sweep(formula::mbset(), optimizer::state(), row, prices, &result, &refusal, threads)) std::printf("refused: %s\n", refusal.refusal_text.c_str());
    };
  };
  const std::vector<double> t = times_per_item({run(1), run(0)}, 1, 1);
  const int threads = lp::detail::WorkPool::processors();
  std::printf("%-44s %11s | %3d | %10s %8s |\n", (what + ", 1 thread").c_str(), "", 1, figure(t[0]).c_str(), "");
  std::printf("%-44s %11s | %3d | %10s %8s |\n", (what + ", threaded").c_str(), "", threads, figure(t[1]).c_str(), "");
}

// The generated families of hard sets (set_families.h, linked_sets.h), each row's
// programmes made only when the row is wanted: scarce sets and linked block sets
// of 100, 200 and 300 formulas, sets of 20 formulas at production amounts of
// 0.01-2000 t, and realistic formulas whose rows are scaled by 1e-4 .. 1e4.
void family_rows() {
  const bool any = wanted("scarce set of") || wanted("linked set of") || wanted("amounts 0.01-2000 t") ||
                   wanted("rows scaled 1e-4..1e4");
  if (!any) return;
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(std::string(ZEVA_SOURCE_DIR) + "/data/starter");
  if (!feeds.ok()) return;
  std::function<bool(const lp::Problem&)> feasible;
#ifdef ZEVA_HAVE_GLPK
  feasible = [](const lp::Problem& q) { return glpk(q).optimal; };
#endif
  for (int n : {100, 200, 300}) {
    const std::string what = "scarce set of " + std::to_string(n) + " formulas";
    if (!wanted(what)) continue;
    std::mt19937 rng{unsigned(n)};
    const int scarce = 5 + int(rng() % 6);
    solver_row(what, {test::set_programme(test::scarce_set(feeds, rng, n, scarce, feasible))});
  }
  for (int n : {100, 200, 300}) {
    const std::string what = "linked set of " + std::to_string(n) + " formulas";
    if (!wanted(what)) continue;
    std::mt19937 rng{unsigned(n)};
    solver_row(what, {test::linked_block_programme(feeds, rng, n, feasible)});
  }
  if (wanted("amounts 0.01-2000 t")) {
    std::vector<lp::Problem> ps;
    std::mt19937 rng(2000);
    for (int k = 0; k < 8; ++k) ps.push_back(test::set_programme(test::spread_amount_set(feeds, rng, 20)));
    solver_row("8 sets of 20, amounts 0.01-2000 t", ps);
  }
  if (wanted("rows scaled 1e-4..1e4")) {
    std::vector<lp::Problem> ps;
    std::mt19937 rng(10000);
    for (int round = 0; round < 4; ++round)
      for (int kind = 1; kind <= feeds.kinds(); ++kind) {
        test::open_formula(feeds.formula(rng, kind, "R"));
        mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::BuildOnly);
        ps.push_back(opt.problem());
        test::scale_rows(ps.back(), rng);
      }
    solver_row("40 formulas, rows scaled 1e-4..1e4", ps);
  }
}

// --check: the solver against its frozen copy on every programme of the benchmark.
// Where the frozen solver ended without an optimum and the safeguarded run found
// one, that optimum is compared with GLPK's instead.
bool same_as_frozen(const std::string& what, const lp::Problem& p) {
  const lp::Solution before = lp::baseline::solve(p);
  bool same = true;
  for (auto storage : {lp::Options::Storage::Auto, lp::Options::Storage::Dense, lp::Options::Storage::Sparse})
  for (int threads : {0, 1, 2, 8}) {
    lp::Options o;
    o.storage = storage;
    o.threads = threads;
    if (threads > 0 && storage == lp::Options::Storage::Sparse) continue;  // the sparse inverse runs on one
    const lp::Solution now = lp::solve(p, nullptr, o);
    std::string d = lp::baseline::difference_from_frozen(now, before);
#ifdef ZEVA_HAVE_GLPK
    if (d.empty() && now.safeguarded) {
      const Outcome g = glpk(p);
      if (!g.optimal || std::fabs(now.objective - g.objective) > 1e-6 * std::max(1.0, std::fabs(g.objective)))
        d = "safeguarded optimum " + std::to_string(now.objective) + " is not GLPK's";
    }
#endif
    if (!d.empty())
      std::printf("%s (%s, %d threads): DIFFERS: %s\n", what.c_str(),
                  storage == lp::Options::Storage::Dense    ? "dense"
                  : storage == lp::Options::Storage::Sparse ? "sparse"
                                                            : "auto",
                  now.threads, d.c_str());
    else if (now.safeguarded && storage == lp::Options::Storage::Auto && threads == 0)
      std::printf("%s: frozen solver %s, safeguarded optimum %.6f\n", what.c_str(), lp::status_name(before.status),
                  now.objective);
    same = same && d.empty();
  }
  return same;
}

// --profile <text> [COUNT]: only our solves of the programmes whose row name holds
// <text>, COUNT times each (default 1), inside profile_solves (the sweeps inside
// profile_sweep): for perf and for valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*profile_solves*' --toggle-collect='*profile_sweep*'.
__attribute__((noinline)) void profile_solves(const std::vector<const lp::Problem*>& ps, int count) {
  const lp::Options o = our_options();
  std::vector<double> best(ps.size(), 1e300);
  std::vector<lp::Solution> first(ps.size());
  for (int c = 0; c < count; ++c)
    for (std::size_t i = 0; i < ps.size(); ++i) {
      const auto t0 = Clock::now();
      lp::Solution s = lp::solve(*ps[i], nullptr, o);
      best[i] = std::min(best[i], us_since(t0));
      if (c == 0) first[i] = std::move(s);
    }
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const lp::Solution& s = first[i];
    std::printf("%d x %d: %s, %ld pivots, %ld pricings%s, %d threads, %s (best of %d)\n", ps[i]->row_count(),
                ps[i]->columns(), lp::status_name(s.status), s.iterations, s.pricings,
                s.safeguarded ? ", safeguarded" : "", s.threads, figure(best[i]).c_str(), count);
  }
}

// The sweeps' solves, for --profile: every programme at 50 prices, warm from step to
// step, on the calling thread.
__attribute__((noinline)) void profile_sweep(const std::string& what, const std::vector<lp::SweepItem>& set,
                                             int count) {
  std::vector<double> prices;
  for (int s = 0; s < 50; ++s) prices.push_back(2.0 + 0.5 * s);
  long pivots = 0, safeguarded = 0;
  for (int c = 0; c < count; ++c)
    for (const auto& runs : lp::sweep_prices(set, prices, 1, our_options()))
      for (const lp::Solution& s : runs)
        if (c == 0) {
          pivots += s.iterations;
          safeguarded += s.safeguarded;
        }
  std::printf("%s: %ld pivots, %ld safeguarded\n", what.c_str(), pivots, safeguarded);
}

int profile(const Programmes& all, const std::string& text, int count) {
  std::vector<const lp::Problem*> ps;
  if (std::string("realistic formula").find(text) != std::string::npos)
    for (const lp::Problem& p : all.realistic_single) ps.push_back(&p);
  for (const auto& [n, p] : all.realistic_sets)
    if (("realistic set of " + std::to_string(n)).find(text) != std::string::npos) ps.push_back(&p);
  for (const auto& [what, p] : all.synthetic)
    if (what.find(text) != std::string::npos) ps.push_back(&p);
  bool sweeps = false;
  const std::pair<std::string, const std::vector<lp::SweepItem>*> sweep_rows[] = {
      {"sweep 50 x 10 synthetic", &all.sweep_set}, {"sweep 50 x 10 realistic", &all.realistic_sweep_set}};
  for (const auto& [what, set] : sweep_rows)
    if (what.find(text) != std::string::npos) {
      profile_sweep(what, *set, count);
      sweeps = true;
    }
  if (ps.empty() && !sweeps) {
    std::fprintf(stderr, "no programme named %s\n", text.c_str());
    return 2;
  }
  if (!ps.empty()) profile_solves(ps, count);
  return 0;
}

int check(const Programmes& all) {
  bool same = true;
  for (const lp::Problem& p : all.realistic_single) same = same_as_frozen("realistic formula", p) && same;
  for (const auto& [count, p] : all.realistic_sets)
    same = same_as_frozen("realistic set of " + std::to_string(count), p) && same;
  for (const auto& [what, p] : all.synthetic) same = same_as_frozen(what, p) && same;
  for (int step = 0; step < 50; ++step)
    for (const lp::SweepItem& item : all.sweep_set) {
      lp::Problem p = item.programme;
      p.cost[3] = 2.0 + 0.5 * step;
      same = same_as_frozen("price sweep", p) && same;
    }
  std::printf("%s\n", same ? "identical to the frozen solver but for safeguarded optima, each GLPK's"
                            : "DIFFERENT from the frozen solver");
  return same ? 0 : 1;
}

#ifdef ZEVA_HAVE_GLPK
// --search: per seed, 4 formulas of every animal type, two sets of 5 and one of 20
// (ZEVA_BENCH_SET=<n>: sets of n instead).
int search(unsigned first, unsigned count) {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(std::string(ZEVA_SOURCE_DIR) + "/data/starter");
  if (!feeds.ok()) return 1;
  std::vector<int> sets = {5, 5, 20};
  if (const char* n = std::getenv("ZEVA_BENCH_SET")) sets = {std::atoi(n)};
  long tried = 0, wrong_frozen = 0, wrong_ours = 0, safeguarded = 0;
  auto wrong = [](const lp::Solution& s, const Outcome& g) {
    return s.optimal() != g.optimal ||
           (g.optimal && std::fabs(s.objective - g.objective) > 1e-6 * std::max(1.0, std::fabs(g.objective)));
  };
  auto judge = [&](unsigned seed, const std::string& what, const lp::Problem& p) {
    const lp::Solution before = lp::baseline::solve(p), now = lp::solve(p);
    const Outcome g = glpk(p);
    ++tried;
    const bool wb = wrong(before, g), wn = wrong(now, g);
    wrong_frozen += wb;
    wrong_ours += wn;
    safeguarded += now.safeguarded;
    if ((wb || wn) && std::getenv("ZEVA_BENCH_WRITE"))
      lp::write_cplex_lp_file(p, std::string(std::getenv("ZEVA_BENCH_WRITE")) + "/seed" + std::to_string(seed) + "-" +
                                     std::to_string(tried) + ".lp");
    if (wb || wn || now.safeguarded)
      std::printf("seed %u %-34s %4d x %-4d frozen %-10s %.6f | ours %-10s %.6f%s | GLPK %s %.6f%s%s\n", seed,
                  what.c_str(), p.row_count(), p.columns(), lp::status_name(before.status), before.objective,
                  lp::status_name(now.status), now.objective, now.safeguarded ? " (safeguarded)" : "",
                  g.optimal ? "optimal" : "no optimum", g.objective, now.safeguarded ? " | " : "",
                  now.rejected.c_str());
  };
  for (unsigned seed = first; seed < first + count; ++seed) {
    std::mt19937 rng(seed);
    for (int round = 0; round < 4; ++round)
      for (int kind = 1; kind <= feeds.kinds(); ++kind) {
        test::open_formula(feeds.formula(rng, kind, "R"));
        mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::BuildOnly);
        judge(seed, "round " + std::to_string(round) + " " + feeds.kind_name(kind), opt.problem());
      }
    for (int n : sets) {
      test::open_realistic_set(feeds.set(rng, n));
      mixes::MB_ROPTIMIZER opt(nullptr);
      judge(seed, "set of " + std::to_string(n), opt.problem());
    }
    std::fflush(stdout);
  }
  std::printf("%ld programmes: %ld ended wrongly with the frozen solver, %ld with ours (%ld safeguarded)\n", tried,
              wrong_frozen, wrong_ours, safeguarded);
  return 0;
}

// --linked, --scarce, --spread, --scaled FIRST COUNT: per seed one programme of the
// family, solved by ours and GLPK; a wrong optimum is a false one. Each line gives
// the method's pivots (and those of its phase 1) and, where the safeguard decided,
// its pivots and why. The families (ZEVA_BENCH_SET=<n> sets of n formulas):
//   linked  a linked block set of 100-115 formulas by seed (linked_sets.h)
//   scarce  a set of 100-300 formulas (by seed) sharing 5-10 scarce ingredients
//   spread  a set of 20 formulas at production amounts of 0.01-2000 t
//   scaled  a realistic formula whose rows are scaled by 1e-4 .. 1e4
// ZEVA_BENCH_WRITE=<folder> writes every programme as <folder>/<family>-<seed>.lpz.
int family(const std::string& kind, unsigned first, unsigned count) {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds(std::string(ZEVA_SOURCE_DIR) + "/data/starter");
  if (!feeds.ok()) return 1;
  const auto feasible = [](const lp::Problem& q) { return glpk(q).optimal; };
  long tried = 0, false_optima = 0, uncertified = 0, safeguarded = 0;
  for (unsigned seed = first; seed < first + count; ++seed) {
    std::mt19937 rng(seed);
    const char* size = std::getenv("ZEVA_BENCH_SET");
    lp::Problem p;
    int n = 1;
    if (kind == "linked") {
      n = size ? std::atoi(size) : 100 + int(seed % 16);
      p = test::linked_block_programme(feeds, rng, n, feasible);
    } else if (kind == "scarce") {
      n = size ? std::atoi(size) : 100 + int(seed * 37 % 201);
      p = test::set_programme(test::scarce_set(feeds, rng, n, 5 + int(seed % 6), feasible));
    } else if (kind == "spread") {
      n = size ? std::atoi(size) : 20;
      p = test::set_programme(test::spread_amount_set(feeds, rng, n));
    } else if (kind == "scaled") {
      test::open_formula(feeds.formula(rng, 1 + int(seed % unsigned(feeds.kinds())), "R"));
      mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::BuildOnly);
      p = opt.problem();
      test::scale_rows(p, rng);
    }
    const auto t0 = std::chrono::steady_clock::now();
    const lp::Solution s = lp::solve(p, nullptr, our_options());
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto t1 = std::chrono::steady_clock::now();
    const Outcome g = glpk(p);
    const double tg = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
    ++tried;
    safeguarded += s.safeguarded;
    const bool wrong = s.optimal() && (!g.optimal || std::fabs(s.objective - g.objective) >
                                                         1e-6 * std::max(1.0, std::fabs(g.objective)));
    false_optima += wrong;
    uncertified += !s.optimal() && g.optimal;
    if (const char* dir = std::getenv("ZEVA_BENCH_WRITE"))
      test::write_lpz(p, std::string(dir) + "/" + kind + "-" + std::to_string(seed) + ".lpz");
    const long method = s.safeguarded ? s.method_iterations : s.iterations;
    std::printf("seed %u %3d formulas %4d x %-4d ours %-10s %.6f %s %.2f s, method %ld pivots (%.2f per row, "
                "%ld in phase 1)",
                seed, n, p.row_count(), p.columns(), lp::status_name(s.status), s.objective,
                s.safeguarded ? "(safeguarded)" : "", t, method, double(method) / double(std::max(1, p.row_count())),
                s.safeguarded ? -1L : s.phase1_pivots);
    if (s.safeguarded) std::printf(", safeguard %ld+%ld pivots", s.iterations, s.reinversions);
    std::printf(" | GLPK %s %.6f %.2f s %ld pivots (ours / GLPK %.1f)%s%s\n", g.optimal ? "optimal" : "no optimum",
                g.objective, tg, g.pivots, tg > 0 ? t / tg : 0.0, wrong ? " FALSE OPTIMUM | " : " | ", s.rejected.c_str());
    std::fflush(stdout);
  }
  std::printf("%ld programmes: %ld false optima, %ld not certified, %ld safeguarded\n", tried, false_optima,
              uncertified, safeguarded);
  return false_optima ? 1 : 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
  Session session;
#ifdef ZEVA_HAVE_GLPK
  if (argc == 4 && std::strcmp(argv[1], "--search") == 0)
    return search(unsigned(std::atoi(argv[2])), unsigned(std::atoi(argv[3])));
  for (const char* kind : {"linked", "scarce", "spread", "scaled"})
    if (argc == 4 && std::string(argv[1]) == std::string("--") + kind)
      return family(kind, unsigned(std::atoi(argv[2])), unsigned(std::atoi(argv[3])));
#endif
  if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return memory(std::atoi(argv[2]));
  const bool profiling = argc >= 3 && std::strcmp(argv[1], "--profile") == 0;
  const Programmes all =
      build_programmes(profiling ? std::string("realistic set of 100").find(argv[2]) != std::string::npos ||
                                       std::string("realistic set of 200").find(argv[2]) != std::string::npos
                                 : wanted_set(100) || wanted_set(200));
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return check(all);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--profile") == 0)
    return profile(all, argv[2], argc == 4 ? std::atoi(argv[3]) : 1);
  if (argc > 1) {
    std::fprintf(stderr, "usage: bench_optimizer [--check | --search FIRST COUNT | --linked|--scarce|--spread|--scaled FIRST COUNT | "
                 "--memory COUNT | "
                 "--profile TEXT [COUNT]]\n");
    return 2;
  }
  std::printf("Times per solve (best of 5 rounds, ours, GLPK and CLP in turn); GLPK: glp_simplex, presolve off;\n"
              "CLP: ClpSimplex::dual; problem built each time. thr: threads of our solve. Program path: the\n"
              "optimizer's silent solve of the open formula or set (build, solve, result texts), against GLPK's\n"
              "solve alone.\n");
  header();
  char tmpl[] = "/tmp/bench-optimizer-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::filesystem::path folder = tmpl;
  realistic_formula_rows(all, folder);
  std::vector<std::pair<double, Times>> sizes;
  for (const auto& [count, p] : all.realistic_sets) {
    const Times t = solver_row("realistic set of " + std::to_string(count) + ", solver alone", {p});
    if (t.ours > 0) sizes.push_back({double(p.row_count()), t});
  }
  if (sizes.size() > 1) growth_line("realistic sets", sizes);
  for (int count : {100, 200}) memory_line(count);
  program_set_rows(all, folder);
  std::filesystem::remove_all(folder);
  for (const auto& [what, p] : all.synthetic) solver_row(what, {p});
  sweep_row("sweep 50 x 10 synthetic", all.sweep_set, 50);
  sweep_row("sweep 50 x 10 realistic", all.realistic_sweep_set, 50);
  program_sweep_row(all, 50);
  family_rows();
  const SafeguardShare& share = safeguard_share();
  std::printf("Safeguard: %ld of %ld solves (one per programme of each row, each step of the sweeps) "
              "re-solved (%.2f %%)\n",
              share.safeguarded, share.solves, share.solves ? 100.0 * double(share.safeguarded) / double(share.solves) : 0.0);
  return 0;
}
