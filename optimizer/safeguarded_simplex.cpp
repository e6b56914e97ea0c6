#include "optimizer/safeguarded_simplex.h"

#include <algorithm>
#include <cmath>

#include "optimizer/clp_engine.h"

namespace zeva::lp::detail {

namespace {

// Pivots between two fresh factorisations.
constexpr int kRefactorEvery = 40;
// Steps in a row that do not lower the objective before Bland's rule.
constexpr int kDegenerateRun = 50;
// Harris ratio test: a value may go below zero by this much (relative to 1 and to
// itself, on the scaled data).
constexpr long double kHarris = 1e-11L;
// A pivot entry should be this fraction of the pivot column's largest, and must be
// kTinyPivot of it.
constexpr long double kPivot = 1e-9L, kTinyPivot = 1e-14L;
// Fresh factorisations at the endings that found the ending overturned, at most.
constexpr int kEndingRefactors = 50;
// Dual simplex steps at most from an optimum refused for values off their bounds
// by more than the cost allows (polish).
constexpr int kPolishSteps = 50;
// CLP's dual tolerance when it cleans up an optimum of its own that our check
// refused (CLP's default is 1e-7: reduced costs of -1e-8 pass it, not our check).
constexpr double kCleanUpDualTolerance = 1e-12;

// Whether the optimum at `basis` holds up, after as many steps of the dual simplex
// as the check asks for: an optimum refused only for values that lie off their
// bounds by more than the cost allows (within the floor of the largest value, so
// no step of the method or of CLP sees them) takes the step that brings the
// costliest back (CheckWork::repair_position), and is checked again. `steps`
// counts them.
bool polish(const Form& f, std::vector<int>& basis, const Options& opt, CheckWork& w, std::string* why, long* steps) {
  for (int step = 0;; ++step) {
    const Ending e{Status::Optimal, false, basis.data(), -1, nullptr};
    if (ending_holds(f, e, opt, w, why)) return true;
    if (step == kPolishSteps || w.repair_position < 0) return false;
    basis[std::size_t(w.repair_position)] = w.repair_column;
    ++*steps;
  }
}

long double pow2_near(long double v) {
  if (!(v > 0.0L) || !std::isfinite(v)) return 1.0L;
  int e = 0;
  std::frexp(double(v), &e);
  return std::ldexp(1.0L, e - 1);
}

// Row and column scale factors (powers of two) that bring the structural entries
// toward 1: a few passes of geometric means of each row's and column's extremes.
void scale_factors(const Problem& p, std::vector<double>& rs, std::vector<double>& cs) {
  const int m = p.row_count(), n = p.columns();
  rs.assign(std::size_t(m), 1.0);
  cs.assign(std::size_t(n), 1.0);
  std::vector<double> lo(static_cast<std::size_t>(n)), hi(static_cast<std::size_t>(n));
  for (int pass = 0; pass < 6; ++pass) {
    for (int i = 0; i < m; ++i) {
      double a = 0.0, b = 0.0;
      for (auto& [j, v] : p.rows[std::size_t(i)].coef) {
        const double x = std::fabs(v) * cs[std::size_t(j)];
        if (x == 0.0) continue;
        a = a == 0.0 ? x : std::min(a, x);
        b = std::max(b, x);
      }
      if (b > 0.0) rs[std::size_t(i)] = 1.0 / std::sqrt(a * b);
    }
    std::fill(lo.begin(), lo.end(), 0.0);
    std::fill(hi.begin(), hi.end(), 0.0);
    for (int i = 0; i < m; ++i)
      for (auto& [j, v] : p.rows[std::size_t(i)].coef) {
        const double x = std::fabs(v) * rs[std::size_t(i)];
        if (x == 0.0) continue;
        lo[std::size_t(j)] = lo[std::size_t(j)] == 0.0 ? x : std::min(lo[std::size_t(j)], x);
        hi[std::size_t(j)] = std::max(hi[std::size_t(j)], x);
      }
    for (int j = 0; j < n; ++j)
      if (hi[std::size_t(j)] > 0.0) cs[std::size_t(j)] = 1.0 / std::sqrt(lo[std::size_t(j)] * hi[std::size_t(j)]);
  }
  for (double& r : rs) r = double(pow2_near(r));
  for (double& c : cs) c = double(pow2_near(c));
}

class SafeRun {
public:
  SafeRun(const Problem& p, const Form& f, SolveProgress* progress, const Options& opt, long shown_before,
          CheckWork& work)
      : p_(p), f_(f), progress_(progress), opt_(opt), shown_before_(shown_before), w_(work) {}

  SafeguardedResult run();

private:
  void build_scaled();
  bool refactor();
  void ftran(int q);
  void btran(std::vector<long double>& w, std::vector<long double>& out, bool bound = false);
  int price();
  int ratio_test(int q);
  int out_of_bounds(int i) const;
  void repair_costs();
  void pivot(int r, int q, long double theta);
  bool drive_out_artificials();
  long double objective() const;
  SafeguardedResult finish(Status status, int entering);

  const Problem& p_;
  const Form& f_;  // unscaled
  SolveProgress* progress_;
  Options opt_;
  long shown_before_;
  CheckWork& w_;

  Form fs_;  // scaled
  std::vector<double> rs_, cs_;
  CheckWork sw_;  // its fresh factorisation is the basis of the run (scaled)
  FreshBasis& lu_ = sw_.fresh;
  int m_ = 0, N_ = 0;
  std::vector<int> basis_, pos_;
  std::vector<long double> xb_, y_, yerr_, d_, alpha_, v_, cb_;
  const std::vector<double>* cost_ = nullptr;
  bool phase1_ = true, bland_ = false, reached_phase2_ = false;
  struct Eta {
    int r;
    long double piv;
    std::vector<int> i;
    std::vector<long double> a;
  };
  std::vector<Eta> etas_;
  long pivots_ = 0, turns_ = 0, refactors_ = 0, bland_pivots_ = 0, phase1_pivots_ = 0;
  long refactored_at_ = -1;
  long double theta_ = 0.0L;  // the step of the row the ratio test chose
  // Repair: values left out of their bounds (beyond the tolerance of the check) are
  // brought back by minimising their distance to it.
  bool repair_ = false;
  std::vector<double> rcost_;
  std::vector<long double> limit_;  // per column: its tolerance at the last fresh check
};

void SafeRun::build_scaled() {
  scale_factors(p_, rs_, cs_);
  Problem q;
  q.cost.resize(p_.cost.size());
  double cmax = 0.0;
  for (int j = 0; j < p_.columns(); ++j) cmax = std::max(cmax, std::fabs(p_.cost[std::size_t(j)] * cs_[std::size_t(j)]));
  const double cscale = cmax > 0.0 ? double(pow2_near(1.0L / cmax)) : 1.0;
  for (int j = 0; j < p_.columns(); ++j) q.cost[std::size_t(j)] = p_.cost[std::size_t(j)] * cs_[std::size_t(j)] * cscale;
  q.rows.reserve(p_.rows.size());
  for (int i = 0; i < p_.row_count(); ++i) {
    const Row& r = p_.rows[std::size_t(i)];
    Row s;
    s.sense = r.sense;
    s.rhs = r.rhs * rs_[std::size_t(i)];
    s.coef.reserve(r.coef.size());
    for (auto& [j, v] : r.coef) s.coef.emplace_back(j, v * rs_[std::size_t(i)] * cs_[std::size_t(j)]);
    q.rows.push_back(std::move(s));
  }
  fs_.build(q);
  // Phase 1 minimises the sum of the artificial values as the programme states
  // them: an artificial value of the scaled row i is r_i times that.
  double amax = 0.0;
  for (int i = 0; i < fs_.m; ++i) amax = std::max(amax, 1.0 / rs_[std::size_t(i)]);
  for (int i = 0; i < fs_.m; ++i) {
    const std::size_t j = std::size_t(fs_.N - fs_.m + i);
    if (fs_.is_art[j]) fs_.cost1[j] = 1.0 / rs_[std::size_t(i)] / amax;
  }
}

bool SafeRun::refactor() {
  etas_.clear();
  refactored_at_ = pivots_;
  ++refactors_;
  // Factorised and valued as the check does it, so that the check of an ending
  // right after takes them as they are.
  sw_.forget();
  if (!factor_basis(fs_, basis_.data(), sw_)) return false;
  // The tolerance of each value in the check, which the steps keep to.
  values_feasible(fs_, basis_.data(), phase1_, opt_, sw_, nullptr, true);
  for (int i = 0; i < m_; ++i) {
    xb_[std::size_t(i)] = sw_.x[std::size_t(i)];
    limit_[std::size_t(basis_[std::size_t(i)])] = sw_.lim[std::size_t(i)];
  }
  return true;
}

// alpha = B^-1 a_q: the fresh factorisation, then the etas in order.
void SafeRun::ftran(int q) {
  std::fill(v_.begin(), v_.end(), 0.0L);
  for (int t = fs_.cstart[std::size_t(q)]; t < fs_.cstart[std::size_t(q) + 1]; ++t)
    v_[std::size_t(fs_.ridx[std::size_t(t)])] = fs_.cval[std::size_t(t)];
  lu_.solve(v_.data(), alpha_.data());
  for (const Eta& e : etas_) {
    const long double ar = alpha_[std::size_t(e.r)];
    if (ar == 0.0L) continue;
    const long double t = ar / e.piv;
    for (std::size_t k = 0; k < e.i.size(); ++k) alpha_[std::size_t(e.i[k])] -= e.a[k] * t;
    alpha_[std::size_t(e.r)] = t;
  }
}

// out = w B^-1 (w by position, out by row): the etas from the last, then the
// fresh factorisation. w is used up. With `bound`, the same over the sizes of every
// number (FreshBasis::solve_transpose_bound).
void SafeRun::btran(std::vector<long double>& w, std::vector<long double>& out, bool bound) {
  for (auto e = etas_.rbegin(); e != etas_.rend(); ++e) {
    long double h = bound ? std::fabs(w[std::size_t(e->r)]) : w[std::size_t(e->r)];
    for (std::size_t k = 0; k < e->i.size(); ++k)
      if (bound) h += std::fabs(w[std::size_t(e->i[k])] * e->a[k]);
      else h -= w[std::size_t(e->i[k])] * e->a[k];
    w[std::size_t(e->r)] = h / (bound ? std::fabs(e->piv) : e->piv);
  }
  if (bound) lu_.solve_transpose_bound(w.data(), out.data());
  else lu_.solve_transpose(w.data(), out.data());
}

// The entering column: the most negative reduced cost (the first negative one
// under Bland's rule) beyond the tolerance of the check (reduced_cost_tolerance at
// the present values); -1 when none.
int SafeRun::price() {
  for (int i = 0; i < m_; ++i) cb_[std::size_t(i)] = (*cost_)[std::size_t(basis_[std::size_t(i)])];
  btran(cb_, y_);
  for (int i = 0; i < m_; ++i) cb_[std::size_t(i)] = (*cost_)[std::size_t(basis_[std::size_t(i)])];
  btran(cb_, yerr_, true);
  const double tol = phase1_ ? opt_.certificate_tol : opt_.dual_tol;
  int best = -1;
  long double bd = 0.0L;
  for (int j = 0; j < N_; ++j) {
    d_[std::size_t(j)] = 0.0L;
    if (pos_[std::size_t(j)] >= 0 || fs_.is_art[std::size_t(j)]) continue;
    const ReducedCost r = reduced_cost(fs_, j, (*cost_)[std::size_t(j)], y_, yerr_);
    const long double d = r.d;
    d_[std::size_t(j)] = d;
    if (!(-d > reduced_cost_tolerance(r.terms, tol, kSolveRounding * r.err))) continue;
    if (bland_) return j;
    if (best < 0 || d < bd) {
      best = j;
      bd = d;
    }
  }
  return best;
}

// Two passes (Harris): the largest step that leaves no value below zero by more
// than its small tolerance, then among the rows whose ratio is within that step
// the largest pivot entry (the first basic column of equals; under Bland's rule the
// first basic column). In phase 2 an artificial variable kept at zero leaves at
// ratio 0 whatever the sign of its entry. While values out of their bounds are
// brought back (repair), such a value limits the step where it reaches its bound
// and moves freely the other way. Sets theta_; -1 when no row limits the step.
int SafeRun::ratio_test(int q) {
  ftran(q);
  long double amax = 0.0L;
  for (int i = 0; i < m_; ++i) amax = std::max(amax, std::fabs(alpha_[std::size_t(i)]));
  if (amax == 0.0L) return -1;
  // Every entry limits the step (down to kTinyPivot of the largest, below which it
  // is noise); a pivot is taken among the entries of at least kPivot of the
  // largest, and smaller only when none of those is within the bound.
  const long double tiny = kTinyPivot * amax;
  // The ratio of row i (how far the step may go before its value meets its bound,
  // with or without its tolerance), its pivot size, or none (-1).
  auto limit = [&](int i, bool with_tol, long double* size) -> long double {
    const long double a = alpha_[std::size_t(i)], x = xb_[std::size_t(i)];
    const int out = repair_ ? out_of_bounds(i) : 0;
    if (out != 0) {  // repair: the value limits where it comes back to zero
      *size = std::fabs(a);
      return out * a > tiny ? x / a : -1.0L;
    }
    const long double tol =
        with_tol ? std::min(kHarris * (1.0L + std::fabs(x)), 0.5L * limit_[std::size_t(basis_[std::size_t(i)])]) : 0.0L;
    if (!phase1_ && fs_.is_art[std::size_t(basis_[std::size_t(i)])]) {  // held at zero
      *size = std::fabs(a);
      return *size > tiny ? tol / *size : -1.0L;
    }
    *size = a;
    return a > tiny ? (std::max(x, 0.0L) + tol) / a : -1.0L;
  };
  long double bound = -1.0L, size = 0.0L;
  for (int i = 0; i < m_; ++i) {
    const long double t = limit(i, true, &size);
    if (t >= 0.0L && (bound < 0.0L || t < bound)) bound = t;
  }
  if (bound < 0.0L) return -1;
  int r = -1;
  for (const long double need : {kPivot * amax, tiny}) {
    long double best = 0.0L;
    for (int i = 0; i < m_; ++i) {
      const long double t = limit(i, false, &size);
      if (t < 0.0L || t > bound || !(size > need)) continue;
      const bool better = r < 0 || (bland_ ? basis_[std::size_t(i)] < basis_[std::size_t(r)]
                                          : size > best || (size == best && basis_[std::size_t(i)] < basis_[std::size_t(r)]));
      if (better) {
        r = i;
        best = size;
        theta_ = t;
      }
    }
    if (r >= 0) break;
  }
  return r;
}

// +1 when the value at position i is above its bound (an artificial one held at
// zero in phase 2), -1 below zero, 0 within its bound (tolerances of the last
// fresh check; a column that entered since has none).
int SafeRun::out_of_bounds(int i) const {
  const int j = basis_[std::size_t(i)];
  const long double x = xb_[std::size_t(i)], lim = limit_[std::size_t(j)];
  if (x < -lim) return -1;
  if (!phase1_ && fs_.is_art[std::size_t(j)] && x > lim) return 1;
  return 0;
}

// The costs of a repair: the phase's own (phase 1) or none (phase 2), and one more
// per value out of its bound toward its bound.
void SafeRun::repair_costs() {
  if (phase1_) rcost_ = fs_.cost1;
  else rcost_.assign(std::size_t(N_), 0.0);
  bool any = false;
  for (int i = 0; i < m_; ++i)
    if (const int out = out_of_bounds(i); out != 0) {
      rcost_[std::size_t(basis_[std::size_t(i)])] = double(out);
      any = true;
    }
  if (!any) {
    repair_ = false;
    cost_ = phase1_ ? &fs_.cost1 : &fs_.cost2;
  }
}

void SafeRun::pivot(int r, int q, long double theta) {
  const long double ar = alpha_[std::size_t(r)];
  Eta e{r, ar, {}, {}};
  for (int i = 0; i < m_; ++i) {
    const long double a = alpha_[std::size_t(i)];
    if (i == r || a == 0.0L) continue;
    e.i.push_back(i);
    e.a.push_back(a);
    xb_[std::size_t(i)] -= theta * a;
  }
  xb_[std::size_t(r)] = theta;
  etas_.push_back(std::move(e));
  pos_[std::size_t(basis_[std::size_t(r)])] = -1;
  basis_[std::size_t(r)] = q;
  pos_[std::size_t(q)] = r;
  ++pivots_;
}

// At the phase switch an artificial variable still basic is exchanged for the
// column with the largest entry in its row of B^-1 A, so that it cannot take a
// value in phase 2; a row where every entry is zero is redundant and keeps it.
bool SafeRun::drive_out_artificials() {
  bool any = false;
  for (int r = 0; r < m_; ++r) {
    if (!fs_.is_art[std::size_t(basis_[std::size_t(r)])]) continue;
    // Row r of B^-1.
    std::fill(cb_.begin(), cb_.end(), 0.0L);
    cb_[std::size_t(r)] = 1.0L;
    btran(cb_, y_);
    int bestj = -1;
    long double bestv = 0.0L;
    for (int j = 0; j < N_; ++j) {
      if (pos_[std::size_t(j)] >= 0 || fs_.is_art[std::size_t(j)]) continue;
      long double s = 0.0L;
      for (int t = fs_.cstart[std::size_t(j)]; t < fs_.cstart[std::size_t(j) + 1]; ++t)
        s += y_[std::size_t(fs_.ridx[std::size_t(t)])] * fs_.cval[std::size_t(t)];
      if (std::fabs(s) > bestv) {
        bestv = std::fabs(s);
        bestj = j;
      }
    }
    if (bestj < 0) continue;
    ftran(bestj);
    long double amax = 0.0L;
    for (int i = 0; i < m_; ++i) amax = std::max(amax, std::fabs(alpha_[std::size_t(i)]));
    if (!(std::fabs(alpha_[std::size_t(r)]) > kPivot * amax)) continue;
    // The artificial is zero within tolerance and leaves at zero: a step by its
    // value over a small entry would carry that value's error into the others.
    pivot(r, bestj, 0.0L);
    any = true;
  }
  return any;
}

long double SafeRun::objective() const {
  long double s = 0.0L;
  for (int i = 0; i < m_; ++i) s += (long double)(*cost_)[std::size_t(basis_[std::size_t(i)])] * xb_[std::size_t(i)];
  return s;
}

SafeguardedResult SafeRun::run() {
  build_scaled();
  m_ = fs_.m;
  N_ = fs_.N;
  const std::size_t m = std::size_t(m_);
  xb_.assign(m, 0.0L);
  y_.assign(m, 0.0L);
  yerr_.assign(m, 0.0L);
  limit_.assign(std::size_t(N_), 0.0L);
  alpha_.assign(m, 0.0L);
  v_.assign(m, 0.0L);
  cb_.assign(m, 0.0L);
  d_.assign(std::size_t(N_), 0.0L);
  basis_.resize(m);
  pos_.assign(std::size_t(N_), -1);
  for (int i = 0; i < m_; ++i) {
    basis_[std::size_t(i)] = N_ - m_ + i;
    pos_[std::size_t(N_ - m_ + i)] = i;
  }
  cost_ = &fs_.cost1;
  if (!refactor()) return finish(Status::Inaccurate, -1);
  refactors_ = 0;

  const long limit = opt_.iteration_limit > 0 ? opt_.iteration_limit : std::max<long>(20000, 50L * (long(m_) + long(N_)));
  int degenerate = 0, ending_refactors = 0, forced = -1;
  long double last = objective();
  for (;;) {
    if (progress_) {
      if (progress_->stop_requested()) return finish(Status::Stopped, -1);
      progress_->step(int(shown_before_ + turns_ + 1), phase1_ ? 1 : 2);
    }
    if (turns_ >= limit) return finish(Status::IterationLimit, -1);
    ++turns_;
    if (pivots_ - refactored_at_ >= kRefactorEvery && !refactor()) return finish(Status::Inaccurate, -1);
    if (repair_) repair_costs();
    const int q = forced >= 0 ? forced : price();
    forced = -1;
    if (q < 0) {
      // An ending: confirmed on a fresh factorisation before it counts.
      if (pivots_ != refactored_at_ && ending_refactors < kEndingRefactors) {
        ++ending_refactors;
        if (!refactor()) return finish(Status::Inaccurate, -1);
        continue;
      }
      // Its pricing allows for the rounding its multipliers may carry; the check
      // refines them on the fresh factorisation and may find a column that still
      // lowers the objective, which then enters.
      if (ending_refactors < kEndingRefactors &&
          !costs_optimal(fs_, basis_.data(), *cost_, phase1_ ? opt_.certificate_tol : opt_.dual_tol, sw_, nullptr,
                         &forced) &&
          forced >= 0) {
        ++ending_refactors;
        continue;
      }
      forced = -1;
      // Values the steps' tolerances left out of their bounds are brought back
      // first (a repair that cannot is the phase's own ending: the check judges).
      fresh_values(fs_, basis_.data(), sw_);
      if (!values_feasible(fs_, basis_.data(), phase1_, opt_, sw_, nullptr, true)) {
        if (!repair_ && ending_refactors < kEndingRefactors) {
          ++ending_refactors;
          repair_ = true;
          repair_costs();
          cost_ = &rcost_;
          continue;
        }
        return finish(phase1_ ? Status::Infeasible : Status::Optimal, -1);
      }
      if (repair_) {
        repair_ = false;
        cost_ = phase1_ ? &fs_.cost1 : &fs_.cost2;
        continue;
      }
      if (!phase1_) return finish(Status::Optimal, -1);
      if (phase1_sum_clear(fs_, basis_.data(), sw_, nullptr)) return finish(Status::Infeasible, -1);
      drive_out_artificials();
      phase1_ = false;
      reached_phase2_ = true;
      bland_ = false;
      degenerate = 0;
      cost_ = &fs_.cost2;
      if (!refactor()) return finish(Status::Inaccurate, -1);
      last = objective();
      continue;
    }
    const int r = ratio_test(q);
    if (r < 0) {
      if (pivots_ != refactored_at_ && ending_refactors < kEndingRefactors) {
        ++ending_refactors;
        if (!refactor()) return finish(Status::Inaccurate, -1);
        continue;
      }
      return finish(Status::Unbounded, q);
    }
    if (bland_) ++bland_pivots_;
    if (phase1_) ++phase1_pivots_;
    pivot(r, q, theta_);
    const long double obj = objective();
    if (obj < last - 1e-12L * std::max(1.0L, std::fabs(last))) {
      degenerate = 0;
      bland_ = false;
    } else if (++degenerate >= kDegenerateRun) {
      bland_ = true;
    }
    last = obj;
  }
}

// The figures of the final basis computed afresh on the unscaled programme
// (values and multipliers refined on the fresh factorisation: a basis of data
// spread over many orders of magnitude solves to few exact digits at once), and
// the rows checked. out.holds and out.why carry the check of its ending.
void basis_figures(const Problem& p, const Form& f, const std::vector<int>& basis, bool phase1, const Options& opt,
                   CheckWork& w, SafeguardedResult& out) {
  Solution& sol = out.solution;
  const std::size_t m = std::size_t(f.m), n = std::size_t(f.n);
  sol.x.assign(n, 0.0);
  sol.basic.assign(n, 0);
  sol.reduced_cost.assign(n, 0.0);
  sol.dual.assign(m, 0.0);
  const std::vector<double>& cost = phase1 ? f.cost1 : f.cost2;
  sol.working_cost.assign(cost.begin(), cost.begin() + long(n));
  if (!factor_basis(f, basis.data(), w)) {
    if (out.why.empty()) out.why = "the basis is singular";
    out.holds = false;
    return;
  }
  std::vector<long double> v(m), y(m), yerr;
  refine_values(f, basis.data(), w);
  const std::vector<long double>& x = w.x;
  for (std::size_t i = 0; i < m; ++i) v[i] = cost[std::size_t(basis[i])];
  w.fresh.solve_transpose(v.data(), y.data());
  refine(f, basis.data(), w, true, v, y, yerr);
  long double obj = 0.0L;
  for (std::size_t i = 0; i < m; ++i) {
    const int j = basis[i];
    if (std::size_t(j) < n) {
      sol.x[std::size_t(j)] = double(x[i]);
      sol.basic[std::size_t(j)] = 1;
      obj += (long double)cost[std::size_t(j)] * x[i];
    } else if (f.is_art[std::size_t(j)]) {
      sol.basic_artificial_rows.push_back(int(i));
    }
  }
  sol.objective = double(obj);
  for (std::size_t j = 0; j < n; ++j) {
    if (sol.basic[j]) continue;
    long double d = cost[j];
    for (int t = f.cstart[j]; t < f.cstart[j + 1]; ++t) d -= y[std::size_t(f.ridx[std::size_t(t)])] * f.cval[std::size_t(t)];
    sol.reduced_cost[j] = double(d);
  }
  for (std::size_t k = 0; k < m; ++k) sol.dual[k] = double(-y[k]) * f.sign[k];
  const bool broken = check_rows(p, opt, f.bmax, sol);
  if (sol.status == Status::Optimal && broken) {
    sol.status = Status::Inaccurate;
    if (out.holds) out.why = "a row is broken beyond tolerance";
    out.holds = false;
  }
}

// The result: the ending checked on the programme it solved (scaled by powers of
// two, the same programme to the last bit, where the rounding of the check's own
// arithmetic is smallest), and the figures of the final basis computed afresh.
SafeguardedResult SafeRun::finish(Status status, int entering) {
  SafeguardedResult out;
  Solution& sol = out.solution;
  sol.status = status;
  sol.rows = f_.m;
  sol.cols = f_.n;
  sol.iterations = pivots_;
  sol.pricings = turns_;
  sol.reinversions = refactors_;
  sol.bland_pivots = bland_pivots_;
  sol.phase1_pivots = phase1_pivots_;
  sol.reached_phase2 = reached_phase2_;
  out.basis = basis_;
  if (status == Status::Stopped) return out;
  if (status == Status::Optimal) {
    long steps = 0;
    out.holds = polish(fs_, out.basis, opt_, sw_, &out.why, &steps);
    sol.iterations += steps;
  } else {
    const Ending e{status, phase1_, basis_.data(), entering, nullptr};
    out.holds = ending_holds(fs_, e, opt_, sw_, &out.why);
  }
  basis_figures(p_, f_, out.basis, phase1_, opt_, w_, out);
  return out;
}

} // namespace

// CLP from the given basis first; where its optimum does not hold up, CLP's primal
// simplex from there with a tight dual tolerance (a few pivots where CLP stopped at
// reduced costs just below zero); our own simplex from the slack basis when neither
// ending holds up. (Started from CLP's basis instead, it may stop at once at
// an optimum of that basis's rounding that the check cannot tell from the true one:
// on programmes whose data spread over twelve orders of magnitude the slack basis
// and phase 1 reach the exact optimum where CLP's basis does not.)
SafeguardedResult safeguarded_solve(const Problem& p, const Form& form, SolveProgress* progress, const Options& opt,
                                    long shown_before, CheckWork& work, const int* start) {
  const long limit = opt.iteration_limit;
  ClpOutcome clp = clp_solve(form, start, progress, shown_before, limit);
  std::string clp_why = "no optimum";
  for (int round = 0; !clp.stopped && clp.optimal && !clp.basis.empty(); ++round) {
    SafeguardedResult out;
    Solution& sol = out.solution;
    sol.status = Status::Optimal;
    sol.rows = form.m;
    sol.cols = form.n;
    sol.iterations = sol.pricings = out.clp_pivots = clp.pivots;
    sol.reached_phase2 = true;
    out.basis = clp.basis;
    long steps = 0;
    out.holds = polish(form, out.basis, opt, work, &out.why, &steps);
    sol.iterations += steps;
    sol.pricings += steps;
    if (out.holds) {
      basis_figures(p, form, out.basis, false, opt, work, out);
      out.by_clp = true;
      return out;
    }
    clp_why = out.why;
    if (round == 1) break;
    const long before = clp.pivots;
    clp = clp_solve(form, out.basis.data(), progress, shown_before + before + steps,
                    limit > 0 ? std::max(1L, limit - before - steps) : 0, kCleanUpDualTolerance);
    clp.pivots += before + steps;
  }
  if (clp.stopped) {
    SafeguardedResult out;
    out.solution.status = Status::Stopped;
    out.solution.iterations = clp.pivots;
    out.clp_pivots = clp.pivots;
    return out;
  }
  Options rest = opt;
  if (limit > 0) rest.iteration_limit = std::max(1L, limit - clp.pivots);
  SafeguardedResult out = SafeRun(p, form, progress, rest, shown_before + clp.pivots, work).run();
  out.clp_pivots = clp.pivots;
  out.solution.iterations += clp.pivots;
  out.solution.pricings += clp.pivots;
  if (!out.holds) out.why += "; CLP: " + clp_why;
  return out;
}

} // namespace zeva::lp::detail
