#include "optimizer/ending_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zeva::lp::detail {

namespace {

// A value (reduced cost) this fraction of the largest value of the basis (largest
// cost) is zero whatever its own rows say.
constexpr long double kFloor = 1e-15L;
// The method rounds every product to 14 decimals: a value it reports may be off by
// up to this much per pivot it made, whatever the data's size.
constexpr long double kMethodRounding = 1e-13L;
// A reported value off the fresh one by this fraction of the largest structural
// value is off by nothing that shows (a basic value at zero that the method's
// rounding left at 1e-11 in a set of amounts in tons).
constexpr long double kAgreementFloor = 1e-10L;
// A structural value below this fraction of the largest one is judged against that
// (in a set, an amount of 0.2 t beside amounts of 50 t).
constexpr long double kSmallShare = 1e-2L;
// The cost of the reported values must be the fresh one's within this fraction of
// the sizes of its terms.
constexpr long double kCostAgreement = 1e-9L;

// An entry of B^-1 A this fraction of the sizes of its terms or less may be the
// cancellation of its rounding: no step is taken on it.
constexpr long double kNoise = 1e-9L;
// Rounds of iterative refinement at most, and the share of a solve's largest
// result below which a correction counts as none.
constexpr int kRefineRounds = 4;
constexpr long double kRefined = 0x1p-63L;

void say(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

std::string col(int j) { return "column " + std::to_string(j + 1); }

std::string num(long double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3Lg", v);
  return buf;
}

// Whether values v (by position) of the basic columns are at or above zero, an
// artificial one at zero, each within `tol` of its natural size at the row sizes
// `rowsize`, plus the rounding it may carry (verr; none when null).
bool within_bounds(const Form& f, const int* basis, const std::vector<long double>& v,
                   const std::vector<long double>* verr, const std::vector<long double>& rowsize, double tol,
                   bool phase1, const char* what, std::string* why, std::vector<long double>* lims) {
  long double vmax = 0.0L;
  for (int i = 0; i < f.m; ++i) vmax = std::max(vmax, std::fabs(v[std::size_t(i)]));
  const long double floor = kFloor * vmax;
  bool ok = true;
  if (lims) lims->assign(std::size_t(f.m), 0.0L);
  for (int i = 0; i < f.m; ++i) {
    const long double x = v[std::size_t(i)];
    const int j = basis[i];
    const bool held = !phase1 && f.is_art[std::size_t(j)];  // an artificial value held at zero
    if (x >= 0.0L && !held && !lims) continue;
    const long double lim = (long double)tol * natural_size(f, j, rowsize) + floor;
    if (lims) (*lims)[std::size_t(i)] = lim;
    // The error the value may still carry counts against it, never for it.
    const long double off = (held ? std::fabs(x) : -x) + (verr ? (*verr)[std::size_t(i)] : 0.0L);
    if (!(off > lim)) continue;
    if (ok)
      say(why, std::string(what) + " of " + col(j) + (held ? " (artificial) off zero: " : " below zero: ") + num(x) +
                   " (tolerance " + num(lim) + ")");
    ok = false;
    if (!lims) break;
  }
  return ok;
}

// B x = v and the rounding bound of each result (by position).
void solve_with_bound(CheckWork& w, const std::vector<long double>& v, std::vector<long double>& x,
                      std::vector<long double>& err) {
  const std::size_t m = v.size();
  x.resize(m);
  err.resize(m);
  w.fresh.solve(v.data(), x.data());
  w.fresh.solve_bound(v.data(), err.data());
  for (std::size_t i = 0; i < m; ++i) err[i] *= kSolveRounding;
}

// Whether the values the method reports (e.values) are those of its basis (w.x):
// each share within report_tol of itself (of a hundredth of the largest when
// smaller), each slack or surplus value within report_tol of its natural size, both
// within the method's rounding and 1e-10 of the largest share (and their rounding
// bound, with_err); their cost within 1e-9 of its terms.
bool reported_values_agree(const Form& f, const Ending& e, const Options& opt, CheckWork& w, bool with_err,
                           std::string* why) {
  const std::size_t m = std::size_t(f.m);
  if (with_err) refine_values(f, e.basis, w);
  long double smax = 0.0L;  // the largest structural value
  for (std::size_t i = 0; i < m; ++i)
    if (!f.added(e.basis[i])) smax = std::max(smax, std::fabs(w.x[i]));
  const long double rounding = kMethodRounding * (long double)(1 + e.pivots);
  long double dcost = 0.0L, cterms = 0.0L, callow = 0.0L;
  for (std::size_t i = 0; i < m; ++i) {
    const int j = e.basis[i];
    const long double c = f.cost2[std::size_t(j)];
    const long double diff = (long double)e.values[i] - w.x[i], allow = (with_err ? w.xerr[i] : 0.0L) + rounding;
    dcost += c * diff;
    cterms += std::fabs(c * w.x[i]);
    callow += std::fabs(c) * allow;
    const long double size =
        f.added(j) ? natural_size(f, j, w.rowsize) : std::max(std::fabs(w.x[i]), kSmallShare * smax);
    const long double lim = (long double)opt.report_tol * size + allow + kAgreementFloor * smax;
    if (std::fabs(diff) > lim) {
      say(why, "reported value of " + col(j) + " is off the fresh one " + num(w.x[i]) + " by " + num(std::fabs(diff)));
      return false;
    }
  }
  if (std::fabs(dcost) > kCostAgreement * cterms + callow) {
    say(why, "the reported cost is off the fresh one by " + num(std::fabs(dcost)) + " (terms " + num(cterms) + ")");
    return false;
  }
  return true;
}

// Whether the values of an optimum that lie off their bounds (below zero, or an
// artificial one off zero) within what within_bounds allows them are off by nothing
// the cost feels. A value within the rounding the refined values may carry from
// their residuals (the residual of each row summed in long double, kSolveRounding
// of its size, carried through the basis by a solve over the sizes) is at its
// bound. For any other, the dual simplex step of its row of B^-1 A (the column
// whose reduced cost, at the multipliers w.y, is least per unit of the move) raises
// the cost by its distance times that least cost, and the optimum lies at least
// that far above: no such step may raise it by more than report_tol of the cost's
// terms, the most the reported cost may be off the optimum's, as each reported
// value may be off its own. A value within its rows' tolerance may still be a step
// the cost feels: a share at -8e-6 on entries of 1e-6 (its rows moved by 1e-9 of
// their size) stood for an optimum 3.6e-4 below the true one, and where the entries
// span many orders of magnitude, shares of 1e-15 of the largest did the same. When
// it is refused, w.repair_position and w.repair_column give the step that raises
// the cost most.
bool off_values_harmless(const Form& f, const int* basis, const std::vector<double>& cost, const Options& opt,
                         CheckWork& w, std::string* why) {
  const std::size_t m = std::size_t(f.m);
  auto off = [&](std::size_t i) {  // the change that brings value i to its bound
    const int j = basis[i];
    return f.is_art[std::size_t(j)] ? -w.x[i] : std::max(-w.x[i], 0.0L);
  };
  bool any = false;
  for (std::size_t i = 0; i < m && !any; ++i) any = off(i) != 0.0L;
  if (!any) return true;
  refine_values(f, basis, w);
  std::vector<long double> rho(m), rounding(m), row(m), e(m, 0.0L);
  for (std::size_t k = 0; k < m; ++k) rho[k] = kSolveRounding * w.rowsize[k];
  w.fresh.solve_bound(rho.data(), rounding.data());
  long double cterms = 0.0L, worst = -1.0L;
  for (std::size_t i = 0; i < m; ++i) cterms += std::fabs(cost[std::size_t(basis[i])] * w.x[i]);
  std::size_t worst_at = 0;
  int worst_column = -1;
  for (std::size_t i = 0; i < m; ++i) {
    const long double delta = off(i);
    if (!(std::fabs(delta) > w.xerr[i] + rounding[i])) continue;
    e[i] = 1.0L;
    w.fresh.solve_transpose(e.data(), row.data());
    e[i] = 0.0L;
    // Raising column j by t moves value i by -alpha_ij t: the columns that move it
    // toward its bound (an entry beyond the cancellation of its terms), each at its
    // reduced cost per unit of the move.
    long double best = -1.0L;
    int best_column = -1;
    for (const int j : w.priced_cols) {
      long double alpha = 0.0L, size = 0.0L;
      for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t) {
        const long double term = row[std::size_t(f.ridx[std::size_t(t)])] * f.cval[std::size_t(t)];
        alpha += term;
        size += std::fabs(term);
      }
      if (!(-alpha * delta > 0.0L) || !(std::fabs(alpha) > kNoise * size)) continue;
      const ReducedCost r = reduced_cost(f, j, cost[std::size_t(j)], w.y, w.yerr);
      const long double per = std::max(r.d, 0.0L) / std::fabs(alpha);
      if (best < 0.0L || per < best) {
        best = per;
        best_column = j;
      }
    }
    if (best < 0.0L) {
      say(why, "value of " + col(basis[i]) + " off its bound by " + num(std::fabs(delta)) +
                   " and no column brings it back");
      return false;
    }
    if (std::fabs(delta) * best > worst) {
      worst = std::fabs(delta) * best;
      worst_at = i;
      worst_column = best_column;
    }
  }
  if (!(worst > (long double)opt.report_tol * cterms)) return true;
  w.repair_position = int(worst_at);
  w.repair_column = worst_column;
  say(why, "value of " + col(basis[worst_at]) + " off its bound by " + num(std::fabs(off(worst_at))) +
               ": bringing it back raises the cost by " + num(worst) + " (terms " + num(cterms) + ")");
  return false;
}

} // namespace

// Iterative refinement on the fresh factorisation of B x = v (transpose: y B = v,
// v by position): the residual summed in long double from the programme's own
// columns, solved and added, until the correction no longer shrinks; err gets the
// size of the last correction, the error the result may still carry. A basis whose
// corrections do not shrink keeps a large err, which counts against the result.
void refine(const Form& f, const int* basis, CheckWork& w, bool transpose, const std::vector<long double>& v,
            std::vector<long double>& x, std::vector<long double>& err) {
  const std::size_t m = std::size_t(f.m);
  std::vector<long double>& r = w.res;
  std::vector<long double>& dx = w.corr;
  r.resize(m);
  dx.resize(m);
  err.assign(m, 0.0L);
  long double last = -1.0L;
  for (int round = 0; round < kRefineRounds; ++round) {
    if (transpose) {
      for (std::size_t i = 0; i < m; ++i) {
        const int j = basis[i];
        long double s = v[i];
        for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t)
          s -= x[std::size_t(f.ridx[std::size_t(t)])] * f.cval[std::size_t(t)];
        r[i] = s;
      }
      w.fresh.solve_transpose(r.data(), dx.data());
    } else {
      r.assign(v.begin(), v.end());
      for (std::size_t i = 0; i < m; ++i) {
        const long double xi = x[i];
        if (xi == 0.0L) continue;
        const int j = basis[i];
        for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t)
          r[std::size_t(f.ridx[std::size_t(t)])] -= f.cval[std::size_t(t)] * xi;
      }
      w.fresh.solve(r.data(), dx.data());
    }
    long double size = 0.0L, xmax = 0.0L;
    for (std::size_t i = 0; i < m; ++i) {
      x[i] += dx[i];
      err[i] = std::fabs(dx[i]);
      size = std::max(size, err[i]);
      xmax = std::max(xmax, std::fabs(x[i]));
    }
    if (size <= kRefined * xmax || (last >= 0.0L && size > 0.5L * last)) break;
    last = size;
  }
}

void refine_values(const Form& f, const int* basis, CheckWork& w) {
  if (w.have_xerr) return;
  const std::size_t m = std::size_t(f.m);
  w.v.resize(m);
  for (std::size_t k = 0; k < m; ++k) w.v[k] = f.rhs[k];
  refine(f, basis, w, false, w.v, w.x, w.xerr);
  w.have_xerr = true;
}

void row_sizes(const Form& f, const int* basis, const std::vector<long double>& v, std::vector<long double>& out,
               bool with_rhs) {
  out.assign(std::size_t(f.m), 0.0L);
  if (with_rhs)
    for (int k = 0; k < f.m; ++k) out[std::size_t(k)] = std::fabs((long double)f.rhs[std::size_t(k)]);
  for (int i = 0; i < f.m; ++i) {
    const long double x = std::fabs(v[std::size_t(i)]);
    if (x == 0.0L) continue;
    const int j = basis[i];
    for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t)
      out[std::size_t(f.ridx[std::size_t(t)])] += x * std::fabs((long double)f.cval[std::size_t(t)]);
  }
}

bool basis_drifted(const Form& f, const int* basis, const double* x, int column, long pivots, const Options& opt,
                   std::vector<long double>& res, std::vector<long double>& size, std::vector<long double>& allow,
                   std::string* why) {
  const std::size_t m = std::size_t(f.m);
  // Each value's rounding and the floor the check allows every value (1e-10 of the
  // largest share); an entry of B^-1 a_q within pivot_tol of zero is zero to the
  // method's ratio test.
  long double smax = 0.0L;
  for (std::size_t i = 0; i < m; ++i)
    if (!f.added(basis[i])) smax = std::max(smax, std::fabs((long double)x[i]));
  const long double rounding = kMethodRounding * (long double)(1 + pivots) + kAgreementFloor * smax +
                               (column < 0 ? 0.0L : (long double)opt.pivot_tol);
  if (column < 0) {
    res.assign(f.rhs.begin(), f.rhs.end());
  } else {
    res.assign(m, 0.0L);
    for (int t = f.cstart[std::size_t(column)]; t < f.cstart[std::size_t(column) + 1]; ++t)
      res[std::size_t(f.ridx[std::size_t(t)])] = f.cval[std::size_t(t)];
  }
  // size: the row's terms, allow: what their rounding may leave.
  size.resize(m);
  for (std::size_t k = 0; k < m; ++k) size[k] = std::fabs(res[k]);
  for (std::size_t i = 0; i < m; ++i) {
    const int j = basis[i];
    for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t) {
      const long double a = f.cval[std::size_t(t)];
      const std::size_t k = std::size_t(f.ridx[std::size_t(t)]);
      res[k] -= a * x[i];
      size[k] += std::fabs(a * x[i]);
    }
  }
  // B^-1 a_q is judged as a whole (against its largest row): an entry far below
  // the others may be off by itself without moving any figure the check sees.
  long double widest = 0.0L;
  if (column >= 0)
    for (std::size_t k = 0; k < m; ++k) widest = std::max(widest, size[k]);
  // The allowance is never negative: a row within report_tol of its size holds
  // whatever it is, so it is summed only when some row is not.
  auto tolerance = [&](std::size_t k) { return (long double)opt.report_tol * std::max(size[k], widest); };
  bool beyond = false;
  for (std::size_t k = 0; k < m && !beyond; ++k) beyond = std::fabs(res[k]) > tolerance(k);
  if (!beyond) return false;
  allow.assign(m, 0.0L);
  for (std::size_t i = 0; i < m; ++i) {
    const int j = basis[i];
    for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t)
      allow[std::size_t(f.ridx[std::size_t(t)])] += std::fabs((long double)f.cval[std::size_t(t)]) * rounding;
  }
  for (std::size_t k = 0; k < m; ++k)
    if (std::fabs(res[k]) > tolerance(k) + allow[k]) {
      say(why, std::string(column < 0 ? "the values" : "the inverse") + " drifted off the basis at pivot " +
                   std::to_string(pivots) + ": row " + std::to_string(k + 1) + " is off by " + num(std::fabs(res[k])) +
                   " (size " + num(size[k]) + ")");
      return true;
    }
  return false;
}

long double natural_size(const Form& f, int j, const std::vector<long double>& rowsize) {
  long double best = -1.0L;
  for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t) {
    const long double s = rowsize[std::size_t(f.ridx[std::size_t(t)])] / std::fabs((long double)f.cval[std::size_t(t)]);
    if (best < 0.0L || s < best) best = s;
  }
  return best < 0.0L ? 0.0L : best;
}

bool factor_basis(const Form& f, const int* basis, CheckWork& w) {
  const std::size_t m = std::size_t(f.m);
  if (w.form == &f && w.factored.size() == m && std::equal(basis, basis + m, w.factored.begin())) return true;
  w.forget();
  if (!w.fresh.factor(f, basis)) return false;
  fresh_values(f, basis, w);
  w.factored.assign(basis, basis + m);
  w.basic.assign(std::size_t(f.N), 0);
  for (std::size_t i = 0; i < m; ++i) w.basic[std::size_t(basis[i])] = 1;
  w.priced_cols.clear();
  for (int j = 0; j < f.N; ++j)
    if (!f.is_art[std::size_t(j)] && !w.basic[std::size_t(j)]) w.priced_cols.push_back(j);
  w.form = &f;
  return true;
}

void fresh_values(const Form& f, const int* basis, CheckWork& w) {
  const std::size_t m = std::size_t(f.m);
  w.v.resize(m);
  for (std::size_t k = 0; k < m; ++k) w.v[k] = f.rhs[k];
  w.x.resize(m);
  w.fresh.solve(w.v.data(), w.x.data());
  w.have_xerr = false;
  row_sizes(f, basis, w.x, w.rowsize);
}

bool values_feasible(const Form& f, const int* basis, bool phase1, const Options& opt, CheckWork& w,
                     std::string* why, bool with_limits) {
  // Values clear of their bounds need no rounding bound.
  if (!with_limits && within_bounds(f, basis, w.x, nullptr, w.rowsize, opt.primal_tol, phase1, "value", nullptr, nullptr))
    return true;
  refine_values(f, basis, w);
  return within_bounds(f, basis, w.x, &w.xerr, w.rowsize, opt.primal_tol, phase1, "value", why,
                       with_limits ? &w.lim : nullptr);
}

bool phase1_sum_clear(const Form& f, const int* basis, CheckWork& w, std::string* why) {
  // A claim of infeasibility takes the bound of the rounding over the sizes of every
  // number: only a sum above all its values may carry counts.
  refine_values(f, basis, w);
  const std::size_t m = std::size_t(f.m);
  w.v.resize(m);
  for (std::size_t k = 0; k < m; ++k) w.v[k] = f.rhs[k];
  w.corr.resize(m);
  w.fresh.solve_bound(w.v.data(), w.corr.data());
  long double sum = 0.0L, allowed = 0.0L;
  for (int i = 0; i < f.m; ++i) {
    const int j = basis[i];
    if (!f.is_art[std::size_t(j)]) continue;
    sum += f.cost1[std::size_t(j)] * w.x[std::size_t(i)];
    allowed += f.cost1[std::size_t(j)] * (w.xerr[std::size_t(i)] + kSolveRounding * w.corr[std::size_t(i)]);
  }
  if (sum > allowed) return true;
  say(why, "the artificial values are zero within their rounding: " + num(sum) + " (rounding " + num(allowed) + ")");
  return false;
}

bool costs_optimal(const Form& f, const int* basis, const std::vector<double>& cost, double tol, CheckWork& w,
                   std::string* why, int* failing) {
  if (failing) *failing = -1;
  const std::size_t m = std::size_t(f.m);
  double cmaxd = 0.0;  // exact in double
  for (int j = 0; j < f.N; ++j) cmaxd = std::max(cmaxd, std::fabs(cost[std::size_t(j)]));
  const long double cmax = cmaxd;
  long double objsize = 0.0L;
  for (std::size_t i = 0; i < m; ++i) objsize += std::fabs(cost[std::size_t(basis[i])] * w.x[i]);
  const long double floor = kFloor * cmax;
  // A reduced cost below the floor is zero only when a move of the column's natural
  // size along it changes the cost by no more than kFloor of the cost's own size: a
  // slack of a row of size 1e8 whose reduced cost is -1e-10 lowers the cost by 1e-2.
  auto floor_of = [&](int j) {
    const long double size = natural_size(f, j, w.rowsize);
    return size > 0.0L ? std::min(floor, kFloor * objsize / size) : floor;
  };
  // The basis held with these basic costs and no smaller tolerance: its multipliers
  // stand, and only the columns whose cost changed are priced again.
  bool again = w.dual_known && tol >= w.priced_tol && floor >= w.priced_floor && objsize >= w.priced_objsize &&
               w.priced.size() == cost.size();
  for (std::size_t i = 0; i < m && again; ++i)
    again = cost[std::size_t(basis[i])] == w.priced[std::size_t(basis[i])];
  w.dual_known = false;
  auto basic_costs = [&] {
    w.v.resize(m);
    for (std::size_t i = 0; i < m; ++i) w.v[i] = cost[std::size_t(basis[i])];
  };
  if (!again) {
    basic_costs();
    w.y.resize(m);
    w.fresh.solve_transpose(w.v.data(), w.y.data());
    // Each reduced cost is first summed in double, with a bound of that sum's
    // rounding (every product and sum off by at most 2^-52 of the sizes it adds);
    // only one that may lie beyond its tolerance is summed again in long double,
    // with the rounding bound of its multipliers.
    // Refined on the fresh factorisation, with the error the multipliers may still
    // carry, which counts against every reduced cost.
    refine(f, basis, w, true, w.v, w.y, w.yerr);
    w.yd.resize(m);
    w.yderr.resize(m);
    for (std::size_t k = 0; k < m; ++k) {
      w.yd[k] = double(w.y[k]);
      w.yderr[k] = double(w.yerr[k]) + 1.2e-16 * std::fabs(w.yd[k]);
    }
  }
  const std::vector<double>& yd = w.yd;
  const std::vector<double>& yde = w.yderr;
  bool ok = true;
  for (std::size_t at = 0; at < w.priced_cols.size() && ok; ++at) {
    const int j = w.priced_cols[at];
    const double c = cost[std::size_t(j)];
    if (again && c == w.priced[std::size_t(j)]) continue;
    const int t0 = f.cstart[std::size_t(j)], t1 = f.cstart[std::size_t(j) + 1];
    double d = c, terms = std::fabs(c), e = 0.0;
    for (int t = t0; t < t1; ++t) {
      const std::size_t k = std::size_t(f.ridx[std::size_t(t)]);
      const double a = f.cval[std::size_t(t)], p = yd[k] * a;
      d -= p;
      terms += std::fabs(p);
      e += yde[k] * std::fabs(a);
    }
    const double slack = double(t1 - t0 + 3) * 4.5e-16 * terms + 1.01 * e;
    if (d - slack >= -tol * terms) continue;
    const long double fl = floor_of(j);
    if (d - slack >= -(tol * terms + double(fl))) continue;
    // In long double: the reduced cost less the error its multipliers may carry must
    // stay within the tolerance of its terms.
    const ReducedCost r = reduced_cost(f, j, c, w.y, w.yerr);
    const long double dl = r.d - r.err;
    const long double lim = reduced_cost_tolerance(r.terms, tol, fl);
    if (-dl > lim) {
      say(why, "reduced cost of " + col(j) + " below zero: " + num(dl) + " (tolerance " + num(lim) + ")");
      if (failing) *failing = j;
      ok = false;
    }
  }
  if (ok) {
    w.dual_known = true;
    w.priced = cost;
    w.priced_tol = tol;
    w.priced_floor = floor;
    w.priced_objsize = objsize;
  }
  return ok;
}

bool ending_holds(const Form& f, const Ending& e, const Options& opt, CheckWork& w, std::string* why) {
  const std::size_t m = std::size_t(f.m);
  w.repair_position = w.repair_column = -1;
  if (e.status != Status::Optimal && e.status != Status::Infeasible && e.status != Status::Unbounded) {
    say(why, std::string("the solve ended ") + status_name(e.status));
    return false;
  }
  if (e.status == Status::Unbounded) {
    // Phase 1 minimises a sum of values that are never negative; in phase 2 a ray
    // can lower the cost only through a negative cost.
    if (e.phase1) {
      say(why, "phase 1 cannot be unbounded");
      return false;
    }
    bool negative = false;
    for (int j = 0; j < f.n && !negative; ++j) negative = f.cost2[std::size_t(j)] < 0.0;
    if (!negative) {
      say(why, "no cost is negative");
      return false;
    }
  }
  if (e.status == Status::Infeasible && !e.phase1) {
    say(why, "infeasible outside phase 1");
    return false;
  }
  if (e.status == Status::Optimal && e.phase1) {
    say(why, "an optimum in phase 1");
    return false;
  }
  if (!factor_basis(f, e.basis, w)) {
    say(why, "the basis is singular");
    return false;
  }

  if (e.status == Status::Infeasible) {
    // Phase 1 at its optimum: its values feasible, and the multipliers a certificate
    // (Farkas: y A <= 0 over every column but the artificial ones), with the phase-1
    // sum y b above what the artificial values' tolerances allow.
    return values_feasible(f, e.basis, true, opt, w, why) &&
           costs_optimal(f, e.basis, f.cost1, opt.certificate_tol, w, why) &&
           phase1_sum_clear(f, e.basis, w, why);
  }

  if (!w.primal_known) {
    if (!values_feasible(f, e.basis, false, opt, w, why)) return false;
    w.primal_known = true;
    w.agreed.clear();
  }

  if (e.status == Status::Optimal) {
    if (!costs_optimal(f, e.basis, f.cost2, opt.dual_tol, w, why)) return false;
    if (!off_values_harmless(f, e.basis, f.cost2, opt, w, why)) return false;
    if (!e.values || (w.agreed.size() == m && std::equal(w.agreed.begin(), w.agreed.end(), e.values))) return true;
    // The values' own rounding bounds only when some value needs them.
    if (!reported_values_agree(f, e, opt, w, false, nullptr) && !reported_values_agree(f, e, opt, w, true, why))
      return false;
    w.agreed.assign(e.values, e.values + m);
    return true;
  }

  // Unbounded: the ray of the entering column q: x_q = t, x_B = x_B - t alpha.
  const int q = e.entering;
  if (q < 0 || q >= f.N || f.is_art[std::size_t(q)]) {
    say(why, "no entering column");
    return false;
  }
  w.v.assign(m, 0.0L);
  for (int t = f.cstart[std::size_t(q)]; t < f.cstart[std::size_t(q) + 1]; ++t)
    w.v[std::size_t(f.ridx[std::size_t(t)])] = f.cval[std::size_t(t)];
  std::vector<long double> alpha, aerr, ray(m), raysize;
  solve_with_bound(w, w.v, alpha, aerr);
  long double dc = f.cost2[std::size_t(q)], terms = std::fabs(dc), err = 0.0L;
  for (std::size_t i = 0; i < m; ++i) {
    ray[i] = -alpha[i];
    const long double c = f.cost2[std::size_t(e.basis[i])];
    dc -= c * alpha[i];
    terms += std::fabs(c * alpha[i]);
    err += std::fabs(c) * aerr[i];
  }
  if (!(dc < -((long double)opt.dual_tol * terms + err))) {
    say(why, "the ray does not lower the cost: " + num(dc) + " (terms " + num(terms) + ")");
    return false;
  }
  // The ray's row sizes: |a_kq| plus the sizes of the basic columns' terms.
  row_sizes(f, e.basis, ray, raysize, false);
  for (int t = f.cstart[std::size_t(q)]; t < f.cstart[std::size_t(q) + 1]; ++t)
    raysize[std::size_t(f.ridx[std::size_t(t)])] += std::fabs((long double)f.cval[std::size_t(t)]);
  return within_bounds(f, e.basis, ray, &aerr, raysize, opt.primal_tol, false, "ray", why, nullptr);
}

} // namespace zeva::lp::detail
