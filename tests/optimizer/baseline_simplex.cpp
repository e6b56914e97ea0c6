#include "baseline_simplex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zeva::lp::baseline {

namespace {

double round_scaled(double v, double scale) {
  if (v == 0.0) return 0.0;
  double x = v * scale;
  if (!(x < 4503599627370496.0 && x > -4503599627370496.0)) return v;
  double w = __builtin_trunc(x);
  double f = x - w;
  if (f < 0) f = -f;
  if (f > 0.5 || (f - 0.5 < 1e-10 && 0.5 - f < 1e-10)) w += (x < 0 ? -1.0 : 1.0);
  return w / scale;
}
double round_scaled_fast(double v, double scale) {
  double x = v * scale;
  double ax = __builtin_fabs(x);
  if (ax >= 1048576.0 && ax < 4503599627370496.0)
    return double(static_cast<long long>(x + __builtin_copysign(0.49999999999999994, x))) / scale;
  return round_scaled(v, scale);
}
double r14(double v) { return round_scaled_fast(v, 1e14); }
double r6(double v) { return round_scaled_fast(v, 1e6); }

} // namespace


namespace {

constexpr double kInverseZero = 1e-14;  // entries of the inverse below this are cut to 0

// u[t] = r14(f * v[t]) for t < n, two at a time: round_scaled's rule without
// branches. For 0 <= a < 2^52, (a + 2^52) - 2^52 is a rounded to an integer; one
// less where that rounded up gives trunc(a).
void r14_times(double f, const double* v, double* u, size_t n) {
  size_t t = 0;
#ifdef __SSE2__
  const __m128d vf = _mm_set1_pd(f), scale = _mm_set1_pd(1e14), two52 = _mm_set1_pd(4503599627370496.0);
  const __m128d one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5), band = _mm_set1_pd(1e-10);
  const __m128d absmask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)), zero = _mm_setzero_pd();
  for (; t + 2 <= n; t += 2) {
    const __m128d p = _mm_mul_pd(vf, _mm_loadu_pd(v + t));
    const __m128d x = _mm_mul_pd(p, scale);
    const __m128d ax = _mm_and_pd(x, absmask);
    __m128d w = _mm_sub_pd(_mm_add_pd(ax, two52), two52);
    w = _mm_sub_pd(w, _mm_and_pd(_mm_cmpgt_pd(w, ax), one));
    const __m128d fr = _mm_sub_pd(ax, w);
    const __m128d up = _mm_or_pd(_mm_cmpgt_pd(fr, half), _mm_and_pd(_mm_cmplt_pd(_mm_sub_pd(fr, half), band),
                                                                    _mm_cmplt_pd(_mm_sub_pd(half, fr), band)));
    w = _mm_add_pd(w, _mm_and_pd(up, one));
    __m128d r = _mm_div_pd(_mm_or_pd(w, _mm_andnot_pd(absmask, x)), scale);
    const __m128d in_range = _mm_cmplt_pd(ax, two52);  // beyond it (or NaN) the value stays
    r = _mm_or_pd(_mm_and_pd(in_range, r), _mm_andnot_pd(in_range, p));
    r = _mm_and_pd(_mm_cmpneq_pd(p, zero), r);  // a zero product gives +0
    _mm_storeu_pd(u + t, r);
  }
#endif
  for (; t < n; ++t) u[t] = r14(f * v[t]);
}

class Engine {
public:
  Engine(const Problem& p, SolveProgress* progress, const Options& opt)
      : p_(p), progress_(progress), opt_(opt) {}

  Solution run();

private:
  // Setup
  void build();
  // One iteration's parts
  void price();
  int choose_entering() const;
  void compute_alpha(int q);
  int ratio_test();
  void pivot(int r, int q);
  bool drive_out_artificials();
  double objective_now() const;

  const Problem& p_;
  SolveProgress* progress_;
  Options opt_;

  int m_ = 0, n_ = 0, N_ = 0;
  std::vector<double> sign_;  // +1, or -1 for a row turned around
  std::vector<RowSense> sense_;
  // A by columns
  std::vector<int> cstart_, ridx_;
  std::vector<double> cval_;
  std::vector<double> colabs_;  // sum of |a_ij| per column
  std::vector<char> is_art_;
  std::vector<double> cost1_, cost2_;
  const std::vector<double>* cost_ = nullptr;

  std::vector<int> basis_, pos_;  // basis column per position; position per column (-1)
  std::vector<double> cb_, xb_;
  // The basis inverse, dense by rows: inv_[i * m + k] = B^-1[i][k] (row i = basis
  // position i). Each row lists its non-zero columns (rnz_) and each column its
  // non-zero rows (cnz_); both lists may hold zeros left by cancellation, dropped
  // lazily. listed_[i * m + k] has kInRow / kInCol set while (i, k) is listed.
  std::vector<double> inv_;
  std::vector<std::vector<int>> rnz_, cnz_;
  std::vector<unsigned char> listed_;
  static constexpr unsigned char kInRow = 1, kInCol = 2;
  double binv(int i, int k) const { return inv_[size_t(i) * m_ + k]; }
  std::vector<char> csorted_;  // 1 while cnz_[k] is in ascending order
  void add_to_column(int k, int i) {
    if (!cnz_[k].empty() && cnz_[k].back() > i) csorted_[k] = 0;
    cnz_[k].push_back(i);
  }
  void compact_row(int i);
  std::vector<char> row_dirty_;  // 1 when row i may hold zeros in its list

  std::vector<double> pi_, d_, alpha_;
  bool pi_exact_ = false;
  long exact_pricings_ = 0;
  std::vector<double> pifast_, pierr_, pierr_all_, piterms_;
  void exact_pi();
  double exact_pi_k(int k);
  std::vector<char> pik_done_;
  std::vector<int> pik_list_;
  std::vector<int> old_k_;
  std::vector<double> old_v_, prod_, gather_;
  std::vector<double> ratio_;
  bool first_ratio_ = true;
  bool phase1_ = true;
  bool bland_ = false;
  double feas_tol_ = 1e-9;
  long pivots_ = 0;
};

void Engine::build() {
  m_ = p_.row_count();
  n_ = p_.columns();
  sign_.assign(m_, 1.0);
  sense_.resize(m_);
  double bmax = 1.0;
  for (int i = 0; i < m_; ++i) {
    const Row& r = p_.rows[i];
    RowSense s = r.sense;
    if (r.rhs < 0) {  // turned around so that the starting basis is feasible
      sign_[i] = -1.0;
      if (s == RowSense::Greater) s = RowSense::Less;
      else if (s == RowSense::Less) s = RowSense::Greater;
    }
    sense_[i] = s;
    bmax = std::max(bmax, std::fabs(r.rhs));
  }
  feas_tol_ = opt_.feas_tol * bmax;

  int surplus = 0;
  for (int i = 0; i < m_; ++i)
    if (sense_[i] == RowSense::Greater) ++surplus;
  N_ = n_ + surplus + m_;

  // Structural columns: transpose the rows.
  std::vector<int> count(n_ + 1, 0);
  for (const Row& r : p_.rows)
    for (auto& [j, v] : r.coef)
      if (v != 0.0) ++count[j + 1];
  cstart_.assign(N_ + 1, 0);
  for (int j = 0; j < n_; ++j) cstart_[j + 1] = cstart_[j] + count[j + 1];
  size_t nnz_struct = size_t(cstart_[n_]);
  ridx_.assign(nnz_struct + size_t(surplus + m_), 0);
  cval_.assign(ridx_.size(), 0.0);
  {
    std::vector<int> fill(cstart_.begin(), cstart_.begin() + n_);
    for (int i = 0; i < m_; ++i)
      for (auto& [j, v] : p_.rows[i].coef)
        if (v != 0.0) {
          int at = fill[j]++;
          ridx_[at] = i;
          cval_[at] = v * sign_[i];
        }
  }
  int col = n_;
  int at = int(nnz_struct);
  is_art_.assign(N_, 0);
  cost1_.assign(N_, 0.0);
  cost2_.assign(N_, 0.0);
  for (int j = 0; j < n_; ++j) cost2_[j] = p_.cost[j];
  for (int i = 0; i < m_; ++i)
    if (sense_[i] == RowSense::Greater) {
      ridx_[at] = i;
      cval_[at] = -1.0;
      ++at;
      cstart_[col + 1] = at;
      ++col;
    }
  basis_.assign(m_, -1);
  for (int i = 0; i < m_; ++i) {
    ridx_[at] = i;
    cval_[at] = 1.0;
    ++at;
    cstart_[col + 1] = at;
    if (sense_[i] != RowSense::Less) {
      is_art_[col] = 1;
      cost1_[col] = 1.0;
    }
    basis_[i] = col;
    ++col;
  }
  pos_.assign(N_, -1);
  for (int i = 0; i < m_; ++i) pos_[basis_[i]] = i;
  colabs_.assign(N_, 0.0);
  for (int j = 0; j < N_; ++j)
    for (int t = cstart_[j]; t < cstart_[j + 1]; ++t) colabs_[j] += std::fabs(cval_[t]);

  inv_.assign(size_t(m_) * size_t(m_), 0.0);
  listed_.assign(size_t(m_) * size_t(m_), 0);
  rnz_.assign(m_, {});
  cnz_.assign(m_, {});
  csorted_.assign(m_, 1);
  row_dirty_.assign(m_, 0);
  for (int i = 0; i < m_; ++i) {
    inv_[size_t(i) * m_ + i] = 1.0;
    listed_[size_t(i) * m_ + i] = kInRow | kInCol;
    rnz_[i].push_back(i);
    cnz_[i].push_back(i);
  }
  old_k_.reserve(m_);
  old_v_.reserve(m_);
  prod_.assign(m_, 0.0);
  gather_.assign(m_, 0.0);
  ratio_.assign(m_, -1.0);
  cost_ = &cost1_;
  cb_.resize(m_);
  xb_.resize(m_);
  for (int i = 0; i < m_; ++i) {
    cb_[i] = (*cost_)[basis_[i]];
    xb_[i] = p_.rows[i].rhs * sign_[i];
  }
  pi_.assign(m_, 0.0);
  pifast_.assign(m_, 0.0);
  pik_done_.assign(m_, 0);
  pierr_.assign(m_, 0.0);
  piterms_.assign(m_, 0.0);
  pierr_all_.assign(m_, 0.0);
  d_.assign(N_, 0.0);
  alpha_.assign(m_, 0.0);
}

// Drops the zeros that cancellation left in row i.
void Engine::compact_row(int i) {
  if (!row_dirty_[i]) return;
  row_dirty_[i] = 0;
  std::vector<int>& list = rnz_[i];
  const double* bi = &inv_[size_t(i) * m_];
  unsigned char* li = &listed_[size_t(i) * m_];
  size_t w = 0;
  for (size_t t = 0; t < list.size(); ++t) {
    const int k = list[t];
    if (bi[k] == 0.0) {
      li[k] &= ~kInRow;
      continue;
    }
    list[w++] = k;
  }
  list.resize(w);
}

// One exact multiplier, from the non-zero entries of column k of the inverse
// taken in ascending basis position, as the full sum takes them.
double Engine::exact_pi_k(int k) {
  if (pi_exact_ || pik_done_[k]) return pi_[k];
  std::vector<int>& list = cnz_[k];
  size_t w = 0;
  for (size_t u = 0; u < list.size(); ++u) {
    int i = list[u];
    if (binv(i, k) == 0.0) {
      listed_[size_t(i) * m_ + k] &= ~kInCol;
      continue;
    }
    list[w++] = i;
  }
  list.resize(w);
  if (!csorted_[k]) {
    std::sort(list.begin(), list.end());
    csorted_[k] = 1;
  }
  double s = 0.0;
  for (int i : list) {
    double c = cb_[i];
    if (c != 0.0) s += r14(-c * binv(i, k));
  }
  pi_[k] = s;
  pik_done_[k] = 1;
  pik_list_.push_back(k);
  return s;
}

// pi_k = sum over basis positions j of R14(-c_B,j B^-1[j][k]), j ascending.
void Engine::exact_pi() {
  std::fill(pi_.begin(), pi_.end(), 0.0);
  for (int j = 0; j < m_; ++j) {
    double c = cb_[j];
    if (c == 0.0) continue;
    const double* bj = &inv_[size_t(j) * m_];
    for (int k : rnz_[j])
      if (bj[k] != 0.0) pi_[k] += r14(-c * bj[k]);
  }
  pi_exact_ = true;
}

// Pricing. The multipliers and the reduced costs are first formed without the
// 14-decimal rounding of their products, each with a bound on what that rounding
// (and the different order of rounding errors) can change. d_j = R6(...) is
// certain unless its bound straddles a 6-decimal rounding point; only then are
// the exact multipliers and the exact sum formed. The result is the exact one.
void Engine::price() {
  constexpr double kEps = 2.220446049250313e-16;
  std::fill(pi_.begin(), pi_.end(), 0.0);
  std::fill(pierr_.begin(), pierr_.end(), 0.0);  // first: sum of |terms|, then the bound
  std::fill(piterms_.begin(), piterms_.end(), 0.0);  // number of terms of each multiplier
  for (int j = 0; j < m_; ++j) {
    double c = cb_[j];
    if (c == 0.0) continue;
    compact_row(j);
    const double* bj = &inv_[size_t(j) * m_];
    for (int k : rnz_[j]) {
      double term = -c * bj[k];
      pi_[k] += term;
      pierr_[k] += std::fabs(term);
      piterms_[k] += 1.0;
    }
  }
  // pierr_: bound from the terms each multiplier has; pierr_all_: the same with the
  // number of all non-zero basis costs, which decides zero results (their sign).
  double terms_all = 0.0;
  for (int j = 0; j < m_; ++j)
    if (cb_[j] != 0.0) terms_all += 1.0;
  for (int k = 0; k < m_; ++k) {
    const double terms = piterms_[k];
    pierr_all_[k] = 2.0 * (terms_all * 0.50001e-14 + (3.0 * terms_all + 4.0) * kEps * pierr_[k]);
    pierr_[k] = 2.0 * (terms * 0.50001e-14 + (3.0 * terms + 4.0) * kEps * pierr_[k]);
  }
  pi_exact_ = false;
  pifast_.swap(pi_);  // pifast_ holds the unrounded multipliers; pi_ is filled on demand
  // A wider bound from the largest multiplier and the largest multiplier bound
  // settles most columns without the per-entry bound sums.
  double pimax = 0.0, perrmax = 0.0;
  for (int k = 0; k < m_; ++k) {
    pimax = std::max(pimax, std::fabs(pifast_[k]));
    perrmax = std::max(perrmax, pierr_[k]);
  }
  for (int k : pik_list_) pik_done_[k] = 0;
  pik_list_.clear();
  bool any_exact = false;

  const std::vector<double>& cost = *cost_;
  for (int j = 0; j < N_; ++j) {
    if (pos_[j] >= 0 || is_art_[j]) {
      d_[j] = 0.0;
      continue;
    }
    const int b = cstart_[j], e = cstart_[j + 1];
    const double n = double(e - b);
    double fast = 0.0;
    for (int t = b; t < e; ++t) fast += cval_[t] * pifast_[ridx_[t]];
    const double sum_fast = cost[j] + fast;
    {
      // Not smaller than the bound below (1.0001 covers the rounding of either), so
      // a non-zero result it settles is the same; a zero is settled below (its sign).
      const double mag = std::fabs(cost[j]) + 1.0001 * colabs_[j] * pimax;
      const double perr = 1.0001 * colabs_[j] * perrmax;
      const double wide = 1.001 * 2.0 * (n * 0.50001e-14 + (3.0 * n + 4.0) * kEps * mag + 1.0001 * perr);
      const double lo = r6(sum_fast - wide);
      if (lo != 0.0 && lo == r6(sum_fast + wide)) {
        d_[j] = lo;
        continue;
      }
    }
    double mag = std::fabs(cost[j]), perr = 0.0, perr_all = 0.0;
    for (int t = b; t < e; ++t) {
      const double a = cval_[t];
      mag += std::fabs(a * pifast_[ridx_[t]]);
      perr += std::fabs(a) * pierr_[ridx_[t]];
      perr_all += std::fabs(a) * pierr_all_[ridx_[t]];
    }
    double bound = 2.0 * (n * 0.50001e-14 + (3.0 * n + 4.0) * kEps * mag + 1.0001 * perr);
    double lo = r6(sum_fast - bound), hi = r6(sum_fast + bound);
    if (lo != 0.0 && lo == hi) {
      d_[j] = lo;
      continue;
    }
    bound = 2.0 * (n * 0.50001e-14 + (3.0 * n + 4.0) * kEps * mag + 1.0001 * perr_all);
    lo = r6(sum_fast - bound);
    hi = r6(sum_fast + bound);
    // -0 and +0 compare equal but are different results: the exact sum decides.
    if (lo == hi && std::signbit(lo) == std::signbit(hi)) {
      d_[j] = lo;
      continue;
    }
    if (!any_exact) {
      any_exact = true;
      ++exact_pricings_;
    }
    double s = 0.0;
    for (int t = b; t < e; ++t) {
      double pk = exact_pi_k(ridx_[t]);
      if (pk != 0.0) s += r14(cval_[t] * pk);
    }
    d_[j] = r6(cost[j] + s);
  }
}

int Engine::choose_entering() const {
  int best = -1;
  double bd = 0.0;
  for (int j = 0; j < N_; ++j) {
    if (pos_[j] >= 0 || is_art_[j]) continue;
    double d = d_[j];
    if (d < 0.0) {
      if (bland_) return j;
      if (best < 0 || d < bd) {
        best = j;
        bd = d;
      }
    }
  }
  return best;
}

void Engine::compute_alpha(int q) {
  std::fill(alpha_.begin(), alpha_.end(), 0.0);
  if (first_ratio_) {  // the inverse is still the identity: take the column as stored
    for (int t = cstart_[q]; t < cstart_[q + 1]; ++t) alpha_[ridx_[t]] = cval_[t];
    first_ratio_ = false;
    return;
  }
  // alpha_i = sum over k of R14(B^-1[i][k] a_kq), k ascending. Taking k in the outer
  // loop keeps that order for every i and visits only the non-zero entries of the
  // inverse's columns.
  for (int t = cstart_[q]; t < cstart_[q + 1]; ++t) {
    const int k = ridx_[t];
    const double a = cval_[t];
    std::vector<int>& list = cnz_[k];
    const double* bk = &inv_[size_t(k)];
    int* li = list.data();
    const size_t ln = list.size();
    double* al = alpha_.data();
    const size_t M = size_t(m_);
    double* g = gather_.data();  // the column's non-zero values
    size_t w = 0;
    for (size_t u = 0; u < ln; ++u) {
      const int i = li[u];
      const double v = bk[size_t(i) * M];
      if (v == 0.0) {  // stale entry
        listed_[size_t(i) * M + k] &= ~kInCol;
        continue;
      }
      li[w] = i;
      g[w++] = v;
    }
    list.resize(w);
    double* pu = prod_.data();
    r14_times(a, g, pu, w);
    for (size_t u = 0; u < w; ++u) al[li[u]] += pu[u];
  }
}

int Engine::ratio_test() {
  int r = -1;
  double best = 0.0;
  // Ratios of the admitted positions; ties are judged within the feasibility tolerance.
  std::vector<double>& ratio = ratio_;
  std::fill(ratio.begin(), ratio.end(), -1.0);
  for (int i = 0; i < m_; ++i) {
    double a = alpha_[i];
    double x = xb_[i];
    bool zero_x = std::fabs(x) <= feas_tol_;
    double q;
    if (a > opt_.pivot_tol) {
      q = zero_x ? 0.0 : r14(x / a);
      if (q < 0.0) continue;  // a negative basic value never leaves
    } else if (!phase1_ && is_art_[basis_[i]] && zero_x && std::fabs(a) > opt_.pivot_tol) {
      q = 0.0;  // an artificial variable kept at zero leaves rather than rising
    } else {
      continue;
    }
    ratio[i] = q;
    if (r < 0 || q < best) {
      r = i;
      best = q;
    }
  }
  if (r < 0) return -1;
  double tie = feas_tol_;
  for (int i = 0; i < m_; ++i) {
    if (ratio[i] < 0.0 || i == r) continue;
    if (std::fabs(ratio[i] - best) <= tie && basis_[i] < basis_[r]) r = i;
  }
  return r;
}

void Engine::pivot(int r, int q) {
  const double ar = alpha_[r];
  const double eta_r = r14(1.0 / ar);
  const size_t M = size_t(m_);
  // Old row r of the inverse, as a list of its non-zero entries; row r is then
  // rebuilt as eta_r times it.
  old_k_.clear();
  old_v_.clear();
  {
    double* br = &inv_[size_t(r) * M];
    unsigned char* lr = &listed_[size_t(r) * M];
    for (int k : rnz_[r]) {
      if (br[k] != 0.0) {
        old_k_.push_back(k);
        old_v_.push_back(br[k]);
      }
      br[k] = 0.0;
      lr[k] &= ~kInRow;
    }
    rnz_[r].clear();
    r14_times(eta_r, old_v_.data(), prod_.data(), old_v_.size());
    for (size_t t = 0; t < old_k_.size(); ++t) {
      const int k = old_k_[t];
      double u = prod_[t];
      if (u == 0.0) continue;
      if (std::fabs(u) < kInverseZero) continue;
      br[k] = u;
      lr[k] |= kInRow;
      rnz_[r].push_back(k);
      if (!(lr[k] & kInCol)) {
        lr[k] |= kInCol;
        add_to_column(k, r);
      }
    }
  }
  const int* ok = old_k_.data();
  const double* ov = old_v_.data();
  const size_t on = old_k_.size();
  const double xr = xb_[r];
  for (int i = 0; i < m_; ++i) {
    if (i == r) continue;
    double a = alpha_[i];
    double eta = a != 0.0 ? r14(-(a / ar)) : 0.0;
    double x = xb_[i];
    double nx = x != 0.0 ? r14(x) : 0.0;
    if (eta == 0.0) {
      xb_[i] = nx;
      continue;
    }
    if (xr != 0.0) nx += r14(eta * xr);
    xb_[i] = nx;
    double* bi = &inv_[size_t(i) * M];
    unsigned char* li = &listed_[size_t(i) * M];
    row_dirty_[size_t(i)] = 1;
    double* pu = prod_.data();
    r14_times(eta, ov, pu, on);
    for (size_t t = 0; t < on; ++t) {
      double u = pu[t];
      if (u == 0.0) continue;
      const int k = ok[t];
      const double was = bi[k];
      double b = was + u;
      if (std::fabs(b) < kInverseZero) b = 0.0;
      bi[k] = b;
      // A non-zero entry is always listed; only a new one may need listing.
      if (was == 0.0 && b != 0.0 && li[k] != (kInRow | kInCol)) {
        if (!(li[k] & kInRow)) rnz_[i].push_back(k);
        if (!(li[k] & kInCol)) add_to_column(k, i);
        li[k] = kInRow | kInCol;
      }
    }
  }
  xb_[r] = (xr != 0.0) ? r14(eta_r * xr) : 0.0;
  pos_[basis_[r]] = -1;
  basis_[r] = q;
  pos_[q] = r;
  cb_[r] = (*cost_)[q];
  ++pivots_;
}

// At the phase switch: an artificial variable still basic (at zero) is exchanged
// for any column with a non-zero entry in its row of B^-1 A, so that it cannot
// take a value in phase 2. A row where no such column exists is redundant.
bool Engine::drive_out_artificials() {
  bool any = false;
  for (int r = 0; r < m_; ++r) {
    if (!is_art_[basis_[r]]) continue;
    const double* row = &inv_[size_t(r) * m_];
    int bestj = -1;
    double bestv = opt_.pivot_tol;
    for (int j = 0; j < N_; ++j) {
      if (pos_[j] >= 0 || is_art_[j]) continue;
      double s = 0.0;
      for (int t = cstart_[j]; t < cstart_[j + 1]; ++t) {
        double v = row[ridx_[t]];
        if (v != 0.0) s += r14(v * cval_[t]);
      }
      if (std::fabs(s) > bestv * 1.000001) {
        bestv = std::fabs(s);
        bestj = j;
      }
    }
    if (bestj < 0) continue;
    compute_alpha(bestj);
    if (std::fabs(alpha_[r]) <= opt_.pivot_tol) continue;
    pivot(r, bestj);
    any = true;
  }
  return any;
}

double Engine::objective_now() const {
  double s = 0.0;
  for (int i = 0; i < m_; ++i) s += cb_[i] * xb_[i];
  return s;
}

Solution Engine::run() {
  build();
  Solution sol;
  sol.rows = m_;
  sol.cols = n_;
  long limit = opt_.iteration_limit > 0 ? opt_.iteration_limit
                                        : std::max<long>(20000, 50L * (long(m_) + long(N_)));
  long turns = 0;
  int degenerate = 0;
  double last_obj = objective_now();
  Status status = Status::Stopped;
  for (;;) {
    if (progress_) {
      if (progress_->stop_requested()) {
        status = Status::Stopped;
        break;
      }
      progress_->step(int(turns + 1), phase1_ ? 1 : 2);
    }
    if (turns >= limit) {
      status = Status::IterationLimit;
      break;
    }
    ++turns;
    price();
    int q = choose_entering();
    if (q < 0) {
      if (!phase1_) {
        status = Status::Optimal;
        break;
      }
      bool infeasible = false;
      for (int i = 0; i < m_; ++i)
        if (is_art_[basis_[i]] && std::fabs(xb_[i]) > feas_tol_) infeasible = true;
      if (infeasible) {
        status = Status::Infeasible;
        break;
      }
      drive_out_artificials();
      phase1_ = false;
      bland_ = false;
      degenerate = 0;
      cost_ = &cost2_;
      for (int i = 0; i < m_; ++i) cb_[i] = cost2_[basis_[i]];
      last_obj = objective_now();
      sol.reached_phase2 = true;
      continue;  // price again before the next pivot
    }
    compute_alpha(q);
    int r = ratio_test();
    if (r < 0) {
      status = Status::Unbounded;
      break;
    }
    if (bland_) ++sol.bland_pivots;
    if (phase1_) ++sol.phase1_pivots;
    pivot(r, q);
    double obj = objective_now();
    if (obj < last_obj - feas_tol_ * std::max(1.0, std::fabs(last_obj))) {
      degenerate = 0;
      bland_ = false;
    } else if (++degenerate >= opt_.degenerate_run) {
      bland_ = true;
    }
    last_obj = obj;
  }

  sol.status = status;
  sol.iterations = pivots_;
  sol.pricings = turns;
  sol.exact_pricings = exact_pricings_;
  sol.x.assign(n_, 0.0);
  sol.basic.assign(n_, 0);
  sol.reduced_cost.assign(n_, 0.0);
  sol.working_cost.assign(cost_->begin(), cost_->begin() + n_);
  double obj = 0.0;
  for (int i = 0; i < m_; ++i) {
    int j = basis_[i];
    if (j < n_) {
      sol.x[j] = xb_[i];
      sol.basic[j] = 1;
      obj += cb_[i] * xb_[i];
    } else if (is_art_[j]) {
      sol.basic_artificial_rows.push_back(i);
    }
  }
  sol.objective = obj;
  for (int j = 0; j < n_; ++j)
    if (!sol.basic[j]) sol.reduced_cost[j] = d_[j];
  sol.dual.resize(m_);
  if (!pi_exact_) exact_pi();
  for (int i = 0; i < m_; ++i) sol.dual[i] = pi_[i] * sign_[i];

  // Check the values against the rows as given.
  sol.activity.assign(m_, 0.0);
  sol.row_violated.assign(m_, 0);
  bool broken = false;
  for (int i = 0; i < m_; ++i) {
    const Row& row = p_.rows[i];
    double s = 0.0, mag = std::fabs(row.rhs);
    for (auto& [j, v] : row.coef) {
      s += v * sol.x[j];
      mag = std::max(mag, std::fabs(v * sol.x[j]));
    }
    sol.activity[i] = s;
    double tol = 1e-7 * std::max(1.0, mag);
    bool bad = false;
    if (row.sense == RowSense::Equal) bad = std::fabs(s - row.rhs) > tol;
    else if (row.sense == RowSense::Greater) bad = s < row.rhs - tol;
    else bad = s > row.rhs + tol;
    sol.row_violated[i] = bad ? 1 : 0;
    broken = broken || bad;
  }
  for (int j = 0; j < n_; ++j)
    if (sol.x[j] < -1e-7 * std::max(1.0, feas_tol_ * 1e9)) broken = true;
  if (status == Status::Optimal && broken) sol.status = Status::Inaccurate;
  return sol;
}

} // namespace

Solution solve(const Problem& p, SolveProgress* progress, const Options& opt) {
  Engine e(p, progress, opt);
  return e.run();
}

namespace {

template <class T>
bool same(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, double>) return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  else return a == b;
}

template <class T>
std::string vector_difference(const char* what, const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) {
    // Printed rather than concatenated: GCC 12 at -O2 takes `std::string(what) + ...` here for an
    // overflow (-Warray-bounds), which fails a file-by-file build with warnings as errors.
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s: %zu entries against %zu", what, a.size(), b.size());
    return buf;
  }
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s[%zu]: %.17g against %.17g", what, i, double(a[i]), double(b[i]));
      return buf;
    }
  return "";
}

} // namespace

std::string first_difference(const Solution& a, const Solution& b) {
  if (a.status != b.status) return std::string("status: ") + status_name(a.status) + " against " + status_name(b.status);
  auto count = [](const char* what, long x, long y) {
    return x == y ? std::string() : std::string(what) + ": " + std::to_string(x) + " against " + std::to_string(y);
  };
  for (const std::string& d :
       {count("rows", a.rows, b.rows), count("cols", a.cols, b.cols), count("pivots", a.iterations, b.iterations),
        count("pricings", a.pricings, b.pricings), count("bland pivots", a.bland_pivots, b.bland_pivots),
        count("phase-1 pivots", a.phase1_pivots, b.phase1_pivots),
        count("reached phase 2", a.reached_phase2, b.reached_phase2),
        count("safeguarded", a.safeguarded, b.safeguarded), count("reinversions", a.reinversions, b.reinversions),
        vector_difference("x", a.x, b.x), vector_difference("basic", a.basic, b.basic),
        vector_difference("reduced cost", a.reduced_cost, b.reduced_cost),
        vector_difference("working cost", a.working_cost, b.working_cost),
        vector_difference("dual", a.dual, b.dual), vector_difference("activity", a.activity, b.activity),
        vector_difference("row violated", a.row_violated, b.row_violated),
        vector_difference("basic artificial rows", a.basic_artificial_rows, b.basic_artificial_rows),
        vector_difference("objective", std::vector<double>{a.objective}, std::vector<double>{b.objective})})
    if (!d.empty()) return d;
  return "";
}

std::string difference_from_frozen(const Solution& now, const Solution& frozen) {
  return now.safeguarded ? "" : first_difference(now, frozen);
}

} // namespace zeva::lp::baseline
