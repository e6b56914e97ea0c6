#include "optimizer/simplex.h"

#include "optimizer/simplex_kernels.h"

#include <algorithm>
#include <cmath>


namespace zeva::lp {

void Problem::add_dense_row(std::string name, RowSense sense, double rhs, const std::vector<double>& values) {
  Row r;
  r.name = std::move(name);
  r.sense = sense;
  r.rhs = rhs;
  for (size_t j = 0; j < values.size(); ++j)
    if (values[j] != 0.0) r.coef.emplace_back(int(j), values[j]);
  rows.push_back(std::move(r));
}

const char* status_name(Status s) {
  switch (s) {
  case Status::Optimal: return "optimal";
  case Status::Infeasible: return "infeasible";
  case Status::Unbounded: return "unbounded";
  case Status::IterationLimit: return "iteration limit";
  case Status::Inaccurate: return "inaccurate";
  case Status::Stopped: return "stopped";
  case Status::InvalidInput: return "invalid input";
  }
  return "?";
}

std::string input_error(const Problem& p, const Options& opt) {
  auto finite = [](double v) { return std::isfinite(v); };
  for (auto [name, v] : {std::pair<const char*, double>{"pivot_tol", opt.pivot_tol}, {"feas_tol", opt.feas_tol},
                         {"inverse_zero", opt.inverse_zero}, {"check_tol", opt.check_tol},
                         {"drive_out_margin", opt.drive_out_margin}})
    if (!finite(v) || v < 0) return std::string("option ") + name + " is not a finite number >= 0";
  if (opt.iteration_limit < 0) return "option iteration_limit is negative";
  if (opt.degenerate_run < 1) return "option degenerate_run is below 1";
  const int n = p.columns();
  if (p.col_names.size() > p.cost.size())
    return std::to_string(p.col_names.size()) + " column names for " + std::to_string(n) + " columns";
  for (int j = 0; j < n; ++j)
    if (!finite(p.cost[size_t(j)])) return "cost of column " + std::to_string(j + 1) + " is not finite";
  for (int i = 0; i < p.row_count(); ++i) {
    const Row& r = p.rows[size_t(i)];
    const std::string row = "row " + std::to_string(i + 1);
    if (!finite(r.rhs)) return row + ": right-hand side is not finite";
    int last = -1;
    for (auto& [j, v] : r.coef) {
      if (j < 0 || j >= n) return row + ": column index " + std::to_string(j) + " out of range";
      if (j <= last) return row + ": column indices not ascending";
      if (!finite(v)) return row + ": coefficient of column " + std::to_string(j + 1) + " is not finite";
      last = j;
    }
  }
  return "";
}

namespace {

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
  const kernels::Table& kern_ = kernels::active();

  int m_ = 0, n_ = 0, N_ = 0;
  std::vector<double> sign_;  // +1, or -1 for a row turned around
  std::vector<RowSense> sense_;
  // A by columns
  std::vector<int> cstart_, ridx_;
  std::vector<double> cval_;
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

  // Pricing. pi_ holds the exact multipliers of the basis at the last pricing
  // (pi_current_ while no pivot or phase change came after it). After a pivot only
  // the multipliers of the rows in the leaving row's support (touched_) can change,
  // and only the columns with an entry in a changed row, and the column that left,
  // need new reduced costs; a wide support, the start and the phase switch price
  // everything.
  std::vector<double> pi_, d_, alpha_;
  bool pi_current_ = false;
  bool full_pricing_ = true;
  long priced_at_ = -1;  // pivots_ at the last pricing
  static inline size_t kIncrementalCost = 1, kFullCost = 1;
  std::vector<int> touched_;
  int entered_ = -1, left_ = -1;
  long exact_pricings_ = 0;
  bool exact_this_pricing_ = false;
  std::vector<int> rstart_, rcol_;  // A by rows: the columns of each row
  std::vector<char> colmark_;
  std::vector<int> collist_;
  void price_full();
  void price_incremental();
  void price_column(int j);
  void exact_pi();
  double column_pi(int k);
  std::vector<int> old_k_;
  std::vector<double> old_v_, prod_, gather_, gather2_;
  std::vector<int> fresh_;
  bool span_ = false;
  std::vector<double> span_v_;
  std::vector<double> ratio_;
  bool first_ratio_ = true;
  bool phase1_ = true;
  bool bland_ = false;
  double bmax_ = 1.0;  // max(1, largest |right-hand side|)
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
  bmax_ = bmax;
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
  gather2_.assign(m_, 0.0);
  fresh_.assign(m_, 0);
  ratio_.assign(m_, -1.0);
  cost_ = &cost1_;
  cb_.resize(m_);
  xb_.resize(m_);
  for (int i = 0; i < m_; ++i) {
    cb_[i] = (*cost_)[basis_[i]];
    xb_[i] = p_.rows[i].rhs * sign_[i];
  }
  pi_.assign(m_, 0.0);
  d_.assign(N_, 0.0);
  alpha_.assign(m_, 0.0);
  rstart_.assign(m_ + 1, 0);
  for (int t = 0; t < cstart_[N_]; ++t) ++rstart_[ridx_[t] + 1];
  for (int i = 0; i < m_; ++i) rstart_[i + 1] += rstart_[i];
  rcol_.assign(size_t(cstart_[N_]), 0);
  {
    std::vector<int> fill(rstart_.begin(), rstart_.end() - 1);
    for (int j = 0; j < N_; ++j)
      for (int t = cstart_[j]; t < cstart_[j + 1]; ++t) rcol_[fill[ridx_[t]]++] = j;
  }
  colmark_.assign(N_, 0);
  collist_.reserve(N_);
  touched_.reserve(m_);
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

// One exact multiplier: the non-zero entries of column k of the inverse taken in
// ascending basis position, as the full sum takes them.
double Engine::column_pi(int k) {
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
  double* nc = gather_.data();
  double* bv = gather2_.data();
  size_t n = 0;
  for (int i : list) {
    const double c = cb_[i];
    if (c == 0.0) continue;
    nc[n] = -c;
    bv[n++] = binv(i, k);
  }
  double* u = prod_.data();
  kern_.mul(nc, bv, u, n);
  double s = 0.0;
  for (size_t t = 0; t < n; ++t) s += u[t];
  return s;
}

// pi_k = sum over basis positions j of R14(-c_B,j B^-1[j][k]), j ascending.
void Engine::exact_pi() {
  std::fill(pi_.begin(), pi_.end(), 0.0);
  double* g = gather_.data();
  double* u = prod_.data();
  for (int j = 0; j < m_; ++j) {
    double c = cb_[j];
    if (c == 0.0) continue;
    compact_row(j);
    const double* bj = &inv_[size_t(j) * m_];
    const std::vector<int>& list = rnz_[j];
    const size_t n = list.size();
    if (2 * n >= size_t(m_)) {  // a dense row: all of it at once
      kern_.accumulate(-c, bj, pi_.data(), size_t(m_));
      continue;
    }
    for (size_t t = 0; t < n; ++t) g[t] = bj[list[t]];
    kern_.scale(-c, g, u, n);
    for (size_t t = 0; t < n; ++t) pi_[list[t]] += u[t];
  }
  pi_current_ = true;
}

// d_j = R6(c_j + sum over rows k of R14(A[k][j] pi_k)), k ascending. The sum is
// first formed without the 14-decimal rounding of its products, with a rigorous
// bound on what that rounding (and the different rounding errors of the sum) can
// move; only when the bound straddles a 6-decimal rounding point, or its ends
// round to zeros of different signs, is the exact sum formed.
void Engine::price_column(int j) {
  constexpr double kEps = 2.220446049250313e-16;
  const double c = (*cost_)[j];
  const int b = cstart_[j], e = cstart_[j + 1];
  const double n = double(e - b);
  // Four partial sums: the bound holds for any order of the additions.
  double f0 = 0.0, f1 = 0.0, f2 = 0.0, f3 = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
  int t = b;
  for (; t + 4 <= e; t += 4) {
    const double p0 = cval_[t] * pi_[ridx_[t]], p1 = cval_[t + 1] * pi_[ridx_[t + 1]];
    const double p2 = cval_[t + 2] * pi_[ridx_[t + 2]], p3 = cval_[t + 3] * pi_[ridx_[t + 3]];
    f0 += p0;
    f1 += p1;
    f2 += p2;
    f3 += p3;
    m0 += std::fabs(p0);
    m1 += std::fabs(p1);
    m2 += std::fabs(p2);
    m3 += std::fabs(p3);
  }
  for (; t < e; ++t) {
    const double p = cval_[t] * pi_[ridx_[t]];
    f0 += p;
    m0 += std::fabs(p);
  }
  const double sum = c + ((f0 + f1) + (f2 + f3));
  const double mag = std::fabs(c) + ((m0 + m1) + (m2 + m3));
  const double bound = 2.0 * (n * 0.50001e-14 + (3.0 * n + 4.0) * kEps * mag);
  const double lo = r6(sum - bound), hi = r6(sum + bound);
  if (lo == hi && std::signbit(lo) == std::signbit(hi)) {
    d_[j] = lo;
    return;
  }
  exact_this_pricing_ = true;
  double s = 0.0;
  for (t = b; t < e; ++t) {
    const double pk = pi_[ridx_[t]];
    if (pk != 0.0) s += r14(cval_[t] * pk);
  }
  d_[j] = r6(c + s);
}

void Engine::price_full() {
  exact_pi();
  for (int j = 0; j < N_; ++j) {
    if (pos_[j] >= 0 || is_art_[j]) d_[j] = 0.0;
    else price_column(j);
  }
}

void Engine::price_incremental() {
  for (int k : touched_) {
    const double v = column_pi(k);
    if (std::signbit(v) == std::signbit(pi_[k]) && v == pi_[k]) continue;
    pi_[k] = v;
    for (int t = rstart_[k]; t < rstart_[k + 1]; ++t) {
      const int j = rcol_[t];
      if (!colmark_[j]) {
        colmark_[j] = 1;
        collist_.push_back(j);
      }
    }
  }
  if (!colmark_[left_]) {
    colmark_[left_] = 1;
    collist_.push_back(left_);
  }
  d_[entered_] = 0.0;
  for (int j : collist_) {
    colmark_[j] = 0;
    if (pos_[j] >= 0 || is_art_[j]) d_[j] = 0.0;
    else price_column(j);
  }
  collist_.clear();
}

void Engine::price() {
  exact_this_pricing_ = false;
  // Incremental pricing needs the multipliers of the basis one pivot back, and pays
  // only while the columns of the inverse it sums hold fewer entries than the rows
  // a full pricing streams.
  bool full = full_pricing_ || pivots_ != priced_at_ + 1;
  if (!full) {
    size_t cols = 0, rows = 0;
    for (int k : touched_) cols += cnz_[k].size();
    for (int j = 0; j < m_ && rows <= cols; ++j)
      if (cb_[j] != 0.0) rows += rnz_[j].size();
    full = cols * kIncrementalCost > rows * kFullCost;
  }
  if (full) price_full();
  else price_incremental();
  priced_at_ = pivots_;
  full_pricing_ = false;
  pi_current_ = true;
  if (exact_this_pricing_) ++exact_pricings_;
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
    kern_.scale(a, g, pu, w);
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
  int kmin = m_, kmax = -1;
  {
    double* br = &inv_[size_t(r) * M];
    unsigned char* lr = &listed_[size_t(r) * M];
    for (int k : rnz_[r]) {
      if (br[k] != 0.0) {
        old_k_.push_back(k);
        old_v_.push_back(br[k]);
        kmin = std::min(kmin, k);
        kmax = std::max(kmax, k);
      }
    }
    // A leaving row whose entries fill most of their span updates the other rows
    // over that span (a zero entry changes nothing there), without gathers.
    span_ = !old_k_.empty() && 2 * size_t(kmax - kmin + 1) <= 3 * old_k_.size();
    if (span_) span_v_.assign(br + kmin, br + kmax + 1);
    for (int k : rnz_[r]) {
      br[k] = 0.0;
      lr[k] &= ~kInRow;
    }
    rnz_[r].clear();
    kern_.scale(eta_r, old_v_.data(), prod_.data(), old_v_.size());
    for (size_t t = 0; t < old_k_.size(); ++t) {
      const int k = old_k_[t];
      double u = prod_[t];
      if (u == 0.0) continue;
      if (std::fabs(u) < opt_.inverse_zero) continue;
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
  int* fresh = fresh_.data();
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
    size_t nf;
    if (span_) {
      nf = kern_.span_update(eta, span_v_.data(), span_v_.size(), bi + kmin, opt_.inverse_zero, fresh);
      for (size_t f = 0; f < nf; ++f) fresh[f] += kmin;
    } else {
      nf = kern_.row_update(eta, ov, ok, on, bi, opt_.inverse_zero, fresh);
    }
    // A non-zero entry is always listed; only a new one may need listing.
    for (size_t f = 0; f < nf; ++f) {
      const int k = fresh[f];
      if (li[k] == (kInRow | kInCol)) continue;
      if (!(li[k] & kInRow)) rnz_[i].push_back(k);
      if (!(li[k] & kInCol)) add_to_column(k, i);
      li[k] = kInRow | kInCol;
    }
  }
  xb_[r] = (xr != 0.0) ? r14(eta_r * xr) : 0.0;
  left_ = basis_[r];
  entered_ = q;
  touched_.assign(old_k_.begin(), old_k_.end());
  pi_current_ = false;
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
      if (std::fabs(s) > bestv * (1.0 + opt_.drive_out_margin)) {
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
      full_pricing_ = true;
      pi_current_ = false;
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
  if (!pi_current_) exact_pi();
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
    double tol = opt_.check_tol * std::max(1.0, mag);
    bool bad = false;
    if (row.sense == RowSense::Equal) bad = std::fabs(s - row.rhs) > tol;
    else if (row.sense == RowSense::Greater) bad = s < row.rhs - tol;
    else bad = s > row.rhs + tol;
    sol.row_violated[i] = bad ? 1 : 0;
    broken = broken || bad;
  }
  for (int j = 0; j < n_; ++j)
    if (sol.x[j] < -opt_.check_tol * bmax_) broken = true;
  if (status == Status::Optimal && broken) sol.status = Status::Inaccurate;
  return sol;
}

} // namespace

Solution solve(const Problem& p, SolveProgress* progress, const Options& opt) {
  if (std::string why = input_error(p, opt); !why.empty()) {
    Solution sol;
    sol.status = Status::InvalidInput;
    sol.input_error = std::move(why);
    sol.rows = p.row_count();
    sol.cols = p.columns();
    const size_t n = size_t(sol.cols), m = size_t(sol.rows);
    sol.x.assign(n, 0.0);
    sol.basic.assign(n, 0);
    sol.reduced_cost.assign(n, 0.0);
    sol.working_cost.assign(n, 0.0);
    sol.dual.assign(m, 0.0);
    sol.activity.assign(m, 0.0);
    sol.row_violated.assign(m, 0);
    return sol;
  }
  Engine e(p, progress, opt);
  return e.run();
}

} // namespace zeva::lp
