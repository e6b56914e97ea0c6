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

#include "optimizer/simplex.h"

#ifdef ZEVA_HAVE_GLPK
#include <glpk.h>
#endif

using namespace zeva;
using lp::RowSense;

namespace {

struct FormulaShape {
  int ingredients, nutrients;
};

// One formula over columns [col0, col0 + n): a weight row, `nutrient_rows` nutrient
// minima and maxima around a feasible mix, and n / 10 inclusion maxima, so the
// formula has exactly 1 + nutrient_rows + n / 10 rows. `amount` scales the
// right-hand sides (multi-mix).
void add_formula(lp::Problem& p, std::mt19937& rng, int col0, int n, int nutrient_rows, double amount) {
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> mix(static_cast<size_t>(n), 0.0);
  double s = 0;
  for (auto& v : mix) s += (v = u(rng) < 0.3 ? u(rng) : 0.0);
  if (s == 0) mix[0] = s = 1;
  for (auto& v : mix) v /= s;
  auto row = [&](RowSense sense, double rhs, const std::vector<std::pair<int, double>>& c) {
    lp::Row r;
    r.name = "r";
    r.sense = sense;
    r.rhs = rhs;
    r.coef = c;
    p.rows.push_back(std::move(r));
  };
  std::vector<std::pair<int, double>> w;
  for (int j = 0; j < n; ++j) w.emplace_back(col0 + j, 1.0);
  row(RowSense::Equal, amount, w);
  for (int k = 0; k < nutrient_rows;) {
    std::vector<std::pair<int, double>> c;
    double val = 0;
    for (int j = 0; j < n; ++j)
      if (u(rng) < 0.7) {
        double a = std::round(u(rng) * 5000) / 100;
        c.emplace_back(col0 + j, a);
        val += a * mix[size_t(j)];
      }
    double r = u(rng);
    if (r < 0.5) {
      row(RowSense::Greater, std::round(val * 0.95 * 100) / 100 * amount, c);
      ++k;
    } else if (r < 0.85 || k + 2 > nutrient_rows) {
      row(RowSense::Less, std::round(val * 1.05 * 100 + 1) / 100 * amount, c);
      ++k;
    } else {
      row(RowSense::Greater, std::round(val * 0.9 * 100) / 100 * amount, c);
      row(RowSense::Less, std::round(val * 1.1 * 100 + 1) / 100 * amount, c);
      k += 2;
    }
  }
  for (int t = 0; t < n / 10; ++t) {
    int j = int(rng() % unsigned(n));
    row(RowSense::Less, (std::round(mix[size_t(j)] * 100) / 100 + 0.1) * amount, {{col0 + j, 1.0}});
  }
}

// A single-mix formula of n ingredients and `rows` rows.
lp::Problem single(std::mt19937& rng, int n, int rows) {
  lp::Problem p;
  std::uniform_real_distribution<double> price(1, 40);
  for (int j = 0; j < n; ++j) p.cost.push_back(std::round(price(rng) * 100) / 100);
  add_formula(p, rng, 0, n, rows - 1 - n / 10, 1.0);
  return p;
}

// A set of formulas sharing ingredient prices, with set-wide stock limits on the
// first `shared` ingredients.
lp::Problem multi(std::mt19937& rng, int formulas, int n, int nutrient_rows, int shared) {
  lp::Problem p;
  std::uniform_real_distribution<double> price(1, 40), amount(5, 50);
  std::vector<double> prices(static_cast<size_t>(n), 0.0);
  for (auto& v : prices) v = std::round(price(rng) * 100) / 100;
  for (int f = 0; f < formulas; ++f)
    for (int j = 0; j < n; ++j) p.cost.push_back(prices[size_t(j)]);
  double total = 0;
  for (int f = 0; f < formulas; ++f) {
    double a = std::round(amount(rng));
    total += a;
    add_formula(p, rng, f * n, n, nutrient_rows, a);
  }
  for (int j = 0; j < shared; ++j) {
    lp::Row r;
    r.name = "ult";
    r.sense = RowSense::Less;
    r.rhs = std::round(total * 0.08);
    for (int f = 0; f < formulas; ++f) r.coef.emplace_back(f * n + j, 1.0);
    p.rows.push_back(std::move(r));
  }
  return p;
}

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

} // namespace

int main() {
  std::mt19937 rng(4711);
  std::printf("rows x columns of each programme; best time of several solves\n");
  report("single-mix 30 x 21", single(rng, 30, 21), 400);
  report("single-mix 100 x 61", single(rng, 100, 61), 60);
  report("single-mix 200 x 101", single(rng, 200, 101), 20);
  lp::Problem big = multi(rng, 20, 100, 30, 80);
  report("multi-mix 20 formulas", big, 3);

  // Price sweep: 50 steps of one ingredient's price, every formula of a 10-formula
  // set solved at each step (one single-mix solve per formula and step).
  std::vector<lp::Problem> set;
  for (int f = 0; f < 10; ++f) set.push_back(single(rng, 60, 41));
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
