// Times our revised simplex against GLPK's primal simplex (glp_simplex, presolve
// off) in one run on the same programmes: realistic formulas and multi-mix sets
// generated from the starter reference database, synthetic formulas and a
// synthetic 20-formula set, and a 50-step price sweep over 10 formulas. Prints
// both times, both pivot counts and the ratio ours / GLPK.
//
//   bench_optimizer            the table
//   bench_optimizer --check    the solver against its frozen copy on every programme
//   ZEVA_BENCH_ONLY=<text>     only the rows whose name holds <text>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "baseline_simplex.h"
#include "formula_fixture.h"
#include "lp_programmes.h"
#include "optimizer/lp_format.h"
#include "optimizer/roptimizer.h"
#include "optimizer/simplex.h"
#include "platform/message_service.h"
#include "realistic_feed.h"

#ifdef ZEVA_HAVE_GLPK
#include <glpk.h>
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
  long pivots = 0;
};

Outcome ours(const lp::Problem& p) {
  lp::Solution s = lp::solve(p);
  return {s.optimal(), s.objective, s.iterations};
}

#ifdef ZEVA_HAVE_GLPK
Outcome glpk(const lp::Problem& p) {
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0};
  for (int i = 0; i < p.row_count(); ++i)
    for (auto& [j, v] : p.rows[size_t(i)].coef) {
      ia.push_back(i + 1);
      ja.push_back(j + 1);
      ar.push_back(v);
    }
  glp_prob* g = glp_create_prob();
  glp_set_obj_dir(g, GLP_MIN);
  glp_add_rows(g, p.row_count());
  for (int i = 0; i < p.row_count(); ++i) {
    const lp::Row& row = p.rows[size_t(i)];
    int type = row.sense == RowSense::Equal ? GLP_FX : row.sense == RowSense::Greater ? GLP_LO : GLP_UP;
    glp_set_row_bnds(g, i + 1, type, row.rhs, row.rhs);
  }
  glp_add_cols(g, p.columns());
  for (int j = 0; j < p.columns(); ++j) {
    glp_set_col_bnds(g, j + 1, GLP_LO, 0, 0);
    glp_set_obj_coef(g, j + 1, p.cost[size_t(j)]);
  }
  glp_load_matrix(g, int(ia.size()) - 1, ia.data(), ja.data(), ar.data());
  glp_smcp parm;
  glp_init_smcp(&parm);
  parm.msg_lev = GLP_MSG_OFF;
  parm.presolve = GLP_OFF;
  glp_simplex(g, &parm);
  Outcome o{glp_get_status(g) == GLP_OPT, glp_get_obj_val(g), long(glp_get_it_cnt(g))};
  glp_delete_prob(g);
  return o;
}
#endif

// Time per item of `work` over `items` items: the best of several rounds, each
// round repeating the whole list until it has run for about `budget_us`.
double time_per_item(const std::function<void(std::size_t)>& work, std::size_t items, double budget_us = 150000) {
  double best = 1e300;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    std::size_t done = 0;
    do {
      for (std::size_t i = 0; i < items; ++i) work(i);
      done += items;
    } while (us_since(t0) < budget_us);
    best = std::min(best, us_since(t0) / double(done));
  }
  return best;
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

void header() {
  std::printf("%-44s %11s | %10s %8s | %10s %8s | %6s\n", "programme", "rows x cols", "ours", "pivots", "GLPK",
              "pivots", "ratio");
}

// One line: the solver alone on every programme of `ps`, per solve.
void solver_row(const std::string& what, const std::vector<lp::Problem>& ps) {
  if (!wanted(what)) return;
  double rows = 0, cols = 0, piv_ours = 0;
  std::vector<Outcome> a;
  for (const lp::Problem& p : ps) {
    rows += p.row_count();
    cols += p.columns();
    a.push_back(ours(p));
    piv_ours += double(a.back().pivots);
  }
  const double n = double(ps.size());
  char dims[32];
  std::snprintf(dims, sizeof dims, "%.0f x %.0f", rows / n, cols / n);
  const double t_ours = time_per_item([&](std::size_t i) { lp::solve(ps[i]); }, ps.size());
  std::printf("%-44s %11s | %10s %8.0f |", what.c_str(), dims, figure(t_ours).c_str(), piv_ours / n);
  if (std::getenv("ZEVA_BENCH_FROZEN")) {
    const double t_frozen = time_per_item([&](std::size_t i) { lp::baseline::solve(ps[i]); }, ps.size());
    std::printf(" frozen %10s (%.2fx) |", figure(t_frozen).c_str(), t_frozen / t_ours);
  }
#ifdef ZEVA_HAVE_GLPK
  double piv_glpk = 0;
  bool agree = true;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    Outcome b = glpk(ps[i]);
    piv_glpk += double(b.pivots);
    agree = agree && a[i].optimal == b.optimal &&
            (!b.optimal || std::fabs(a[i].objective - b.objective) <= 1e-6 * std::max(1.0, std::fabs(b.objective)));
  }
  const double t_glpk = time_per_item([&](std::size_t i) { glpk(ps[i]); }, ps.size());
  std::printf(" %10s %8.0f | %6.2f%s", figure(t_glpk).c_str(), piv_glpk / n, t_ours / t_glpk,
              agree ? "" : "  OUTCOMES DIFFER");
#endif
  std::printf("\n");
}

// The price sweep: `steps` prices of one ingredient, every formula solved at each.
void sweep_row(const std::string& what, const std::vector<lp::Problem>& set, int column, int steps) {
  if (!wanted(what)) return;
  auto priced = [&](std::size_t i) {
    lp::Problem p = set[i % set.size()];
    p.cost[std::size_t(column)] = 2.0 + 0.5 * double(i / set.size());
    return p;
  };
  std::vector<lp::Problem> all;
  for (std::size_t i = 0; i < set.size() * std::size_t(steps); ++i) all.push_back(priced(i));
  long piv_ours = 0;
  for (const lp::Problem& p : all) piv_ours += ours(p).pivots;
  const double t_ours = time_per_item([&](std::size_t i) { lp::solve(all[i]); }, all.size(), 1) * double(all.size());
  std::printf("%-44s %11s | %10s %8ld |", what.c_str(), "", figure(t_ours).c_str(), piv_ours);
#ifdef ZEVA_HAVE_GLPK
  long piv_glpk = 0;
  for (const lp::Problem& p : all) piv_glpk += glpk(p).pivots;
  const double t_glpk = time_per_item([&](std::size_t i) { glpk(all[i]); }, all.size(), 1) * double(all.size());
  std::printf(" %10s %8ld | %6.2f", figure(t_glpk).c_str(), piv_glpk, t_ours / t_glpk);
#endif
  std::printf("\n");
}

struct Programmes {
  std::vector<lp::Problem> realistic_single;  // 4 formulas of each animal type
  std::vector<std::pair<int, lp::Problem>> realistic_sets;
  std::vector<std::pair<std::string, lp::Problem>> synthetic;
  std::vector<lp::Problem> sweep_set;
};

Programmes build_programmes() {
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
      test::open_formula(feeds.formula(rr, kind, "R"));
      optimizer::SB_ROPTIMIZER opt(nullptr);
      out.realistic_single.push_back(opt.problem());
      if (getenv("DUMP")) { lp::Solution s = lp::solve(opt.problem()); Outcome g = glpk(opt.problem()); printf("single %d/%d: %s %.9g glpk %d %.9g\n", round, kind, lp::status_name(s.status), s.objective, g.optimal, g.objective); }
    }
  for (int count : {5, 20, 50}) {
    test::open_realistic_set(feeds.set(rr, count));
    optimizer::MB_ROPTIMIZER opt(nullptr);
    out.realistic_sets.push_back({count, opt.problem()});
    if (getenv("DUMP")) { lp::write_cplex_lp_file(opt.problem(), "/tmp/x/set" + std::to_string(count) + ".lp"); lp::Solution s = lp::solve(opt.problem()); printf("set %d: %s %.9g\n", count, lp::status_name(s.status), s.objective); }
  }
  std::mt19937 rng(4711);
  out.synthetic.push_back({"synthetic 30 x 21", test::synthetic_formula(rng, 30, 21)});
  out.synthetic.push_back({"synthetic 100 x 61", test::synthetic_formula(rng, 100, 61)});
  out.synthetic.push_back({"synthetic 200 x 101", test::synthetic_formula(rng, 200, 101)});
  out.synthetic.push_back({"synthetic multi-mix 20 formulas", test::synthetic_set(rng, 20, 100, 30, 80)});
  for (int f = 0; f < 10; ++f) out.sweep_set.push_back(test::synthetic_formula(rng, 60, 41));
  return out;
}

// --check: the solver against its frozen copy on every programme of the benchmark.
bool same_as_frozen(const std::string& what, const lp::Problem& p) {
  std::string d = lp::baseline::first_difference(lp::solve(p), lp::baseline::solve(p));
  if (!d.empty()) std::printf("%s: DIFFERS: %s\n", what.c_str(), d.c_str());
  return d.empty();
}

int check(const Programmes& all) {
  bool same = true;
  for (const lp::Problem& p : all.realistic_single) same = same_as_frozen("realistic formula", p) && same;
  for (const auto& [count, p] : all.realistic_sets)
    same = same_as_frozen("realistic set of " + std::to_string(count), p) && same;
  for (const auto& [what, p] : all.synthetic) same = same_as_frozen(what, p) && same;
  for (int step = 0; step < 50; ++step)
    for (lp::Problem p : all.sweep_set) {
      p.cost[3] = 2.0 + 0.5 * step;
      same = same_as_frozen("price sweep", p) && same;
    }
  std::printf("%s\n", same ? "identical to the frozen solver" : "DIFFERENT from the frozen solver");
  return same ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  const Programmes all = build_programmes();
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return check(all);
  if (argc > 1) {
    std::fprintf(stderr, "usage: bench_optimizer [--check]\n");
    return 2;
  }
  std::printf("Times per solve (best of 3 rounds); GLPK: glp_simplex, presolve off, problem built each time.\n");
  header();
  solver_row("realistic formula, solver alone", all.realistic_single);
  for (const auto& [count, p] : all.realistic_sets)
    solver_row("realistic set of " + std::to_string(count) + ", solver alone", {p});
  for (const auto& [what, p] : all.synthetic) solver_row(what, {p});
  sweep_row("price sweep 50 x 10 synthetic formulas", all.sweep_set, 3, 50);
  return 0;
}
