// Times our revised simplex against GLPK's primal simplex (presolve off, one
// thread) on the same feed-like programmes: single-mix formulas of three sizes, a
// 20-formula multi-mix set and a 50-step price sweep over a 10-formula set.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "baseline_simplex.h"
#include "lp_programmes.h"
#include "optimizer/simplex.h"

#ifdef ZEVA_HAVE_GLPK
#include <glpk.h>
#endif

using namespace zeva;
using lp::RowSense;

namespace {

using test::synthetic_formula;
using test::synthetic_set;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Outcome {
  double ms = 0, objective = 0;
  long pivots = 0;
  bool optimal = false;
};

Outcome ours(const lp::Problem& p, int reps) {
  Outcome o;
  o.ms = 1e300;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    lp::Solution s = lp::solve(p);
    o.ms = std::min(o.ms, ms_since(t0));
    o.objective = s.objective;
    o.optimal = s.optimal();
    o.pivots = s.iterations;
  }
  return o;
}

#ifdef ZEVA_HAVE_GLPK
Outcome glpk(const lp::Problem& p, int reps) {
  Outcome o;
  std::vector<int> ia{0}, ja{0};
  std::vector<double> ar{0};
  for (int i = 0; i < p.row_count(); ++i)
    for (auto& [j, v] : p.rows[size_t(i)].coef) {
      ia.push_back(i + 1);
      ja.push_back(j + 1);
      ar.push_back(v);
    }
  o.ms = 1e300;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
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
    o.optimal = glp_get_status(g) == GLP_OPT;
    o.pivots = glp_get_it_cnt(g);
    o.objective = glp_get_obj_val(g);
    glp_delete_prob(g);
    o.ms = std::min(o.ms, ms_since(t0));
  }
  return o;
}
#endif

void report(const char* what, const lp::Problem& p, int reps) {
  if (const char* only = std::getenv("ZEVA_BENCH_ONLY"); only && !std::strstr(what, only)) return;
  Outcome a = ours(p, reps);
  std::printf("%-24s %5d x %-5d ours %9.3f ms (%5ld pivots)", what, p.row_count(), p.columns(), a.ms, a.pivots);
#ifdef ZEVA_HAVE_GLPK
  Outcome b = glpk(p, reps);
  std::printf("  glpk %9.3f ms (%5ld pivots)  ratio %5.2f  %s", b.ms, b.pivots, a.ms / b.ms,
              (a.optimal == b.optimal && (!a.optimal || std::fabs(a.objective - b.objective) <= 1e-6 * std::max(1.0, std::fabs(b.objective))))
                  ? "agree"
                  : "DISAGREE");
#endif
  std::printf("\n");
}

// --check: the solver against its frozen copy on every programme of the benchmark.
bool check(const char* what, const lp::Problem& p) {
  std::string d = lp::baseline::first_difference(lp::solve(p), lp::baseline::solve(p));
  if (!d.empty()) std::printf("%s: DIFFERS: %s\n", what, d.c_str());
  return d.empty();
}

} // namespace

int main(int argc, char** argv) {
  const bool checking = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  std::mt19937 rng(4711);
  std::vector<std::pair<const char*, lp::Problem>> programmes;
  programmes.push_back({"single-mix 30 x 21", synthetic_formula(rng, 30, 21)});
  programmes.push_back({"single-mix 100 x 61", synthetic_formula(rng, 100, 61)});
  programmes.push_back({"single-mix 200 x 101", synthetic_formula(rng, 200, 101)});
  programmes.push_back({"multi-mix 20 formulas", synthetic_set(rng, 20, 100, 30, 80)});
  // Price sweep: 50 steps of one ingredient's price, every formula of a 10-formula
  // set solved at each step (one single-mix solve per formula and step).
  std::vector<lp::Problem> set;
  for (int f = 0; f < 10; ++f) set.push_back(synthetic_formula(rng, 60, 41));
  if (checking) {
    bool same = true;
    for (auto& [what, p] : programmes) same = check(what, p) && same;
    for (int step = 0; step < 50; ++step)
      for (lp::Problem p : set) {
        p.cost[3] = 2.0 + 0.5 * step;
        same = check("price sweep", p) && same;
      }
    std::printf("%s\n", same ? "identical to the frozen solver" : "DIFFERENT from the frozen solver");
    return same ? 0 : 1;
  }

  std::printf("rows x columns of each programme; best time of several solves\n");
  const int reps[] = {400, 60, 20, 3};
  for (std::size_t i = 0; i < programmes.size(); ++i) report(programmes[i].first, programmes[i].second, reps[i]);
  if (const char* only = std::getenv("ZEVA_BENCH_ONLY"); only && !std::strstr("price sweep", only)) return 0;
  auto sweep = [&](const std::function<Outcome(const lp::Problem&, int)>& solver) {
    auto t0 = std::chrono::steady_clock::now();
    for (int step = 0; step < 50; ++step)
      for (lp::Problem p : set) {
        p.cost[3] = 2.0 + 0.5 * step;
        solver(p, 1);
      }
    return ms_since(t0);
  };
  double a = std::min(sweep(ours), sweep(ours));
  std::printf("%-38s ours %9.3f ms", "price sweep 50 x 10 formulas", a);
#ifdef ZEVA_HAVE_GLPK
  double b = std::min(sweep(glpk), sweep(glpk));
  std::printf("                  glpk %9.3f ms                  ratio %5.2f", b, a / b);
#endif
  std::printf("\n");
  return 0;
}
