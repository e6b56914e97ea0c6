#include "optimizer/simplex.h"

#include "optimizer/ending_check.h"
#include "optimizer/safeguarded_simplex.h"
#include "optimizer/simplex_form.h"
#include "optimizer/simplex_inverse.h"
#include "optimizer/simplex_kernels.h"
#include "optimizer/work_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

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

namespace {

std::string options_error(const Options& opt) {
  for (auto [name, v] : {std::pair<const char*, double>{"pivot_tol", opt.pivot_tol}, {"feas_tol", opt.feas_tol},
                         {"inverse_zero", opt.inverse_zero}, {"check_tol", opt.check_tol},
                         {"drive_out_margin", opt.drive_out_margin}, {"primal_tol", opt.primal_tol},
                         {"dual_tol", opt.dual_tol}, {"report_tol", opt.report_tol},
                         {"certificate_tol", opt.certificate_tol}, {"handover_size", opt.handover_size},
                         {"handover_work", opt.handover_work}})
    if (!std::isfinite(v) || v < 0) return std::string("option ") + name + " is not a finite number >= 0";
  if (opt.handover_run < 0) return "option handover_run is negative";
  if (opt.iteration_limit < 0) return "option iteration_limit is negative";
  if (opt.degenerate_run < 1) return "option degenerate_run is below 1";
  if (opt.threads < 0) return "option threads is negative";
  return "";
}

// The column names and costs.
std::string costs_error(const Problem& p) {
  const int n = p.columns();
  if (p.col_names.size() > p.cost.size())
    return std::to_string(p.col_names.size()) + " column names for " + std::to_string(n) + " columns";
  for (int j = 0; j < n; ++j)
    if (!std::isfinite(p.cost[size_t(j)])) return "cost of column " + std::to_string(j + 1) + " is not finite";
  return "";
}

std::string rows_error(const Problem& p) {
  const int n = p.columns();
  for (int i = 0; i < p.row_count(); ++i) {
    const Row& r = p.rows[size_t(i)];
    auto row = [i] { return "row " + std::to_string(i + 1); };
    if (!std::isfinite(r.rhs)) return row() + ": right-hand side is not finite";
    int last = -1;
    for (auto& [j, v] : r.coef) {
      if (j < 0 || j >= n) return row() + ": column index " + std::to_string(j) + " out of range";
      if (j <= last) return row() + ": column indices not ascending";
      if (!std::isfinite(v)) return row() + ": coefficient of column " + std::to_string(j + 1) + " is not finite";
      last = j;
    }
  }
  return "";
}

} // namespace

std::string input_error(const Problem& p, const Options& opt) {
  std::string why = options_error(opt);
  if (why.empty()) why = costs_error(p);
  if (why.empty()) why = rows_error(p);
  return why;
}

namespace {

constexpr double kEps = 2.220446049250313e-16;
using detail::HybridInverse;
using detail::Scratch;

// From this many rows on, a solve with the automatic thread count spreads the
// inverse's loops over threads (one per processor, at most kMaxThreads, and about
// one per kRowsPerThread rows). Smaller ones gain less than the handing over costs:
// each pivot's rows move between the processors' caches. Sets of 20 and 50
// formulas (384 and 938 rows) ran slower on 2 and 4 threads than on one; a set of
// 100 (1872 rows) about as fast on 4 as on one and up to a tenth faster on 8, but
// a third slower on 2, so fewer than kMinProcessors processors keep one thread.
constexpr int kThreadRows = 1536;
constexpr int kMinProcessors = 4;
constexpr int kRowsPerThread = 128;
constexpr int kMaxThreads = 4;
// Pivots between two looks at the drift of the values and the inverse
// (basis_drifted, O(entries of the basis)): a run that drifts off its basis hands
// over to the safeguard from where it is instead of pivoting on to an ending that
// cannot hold.
constexpr long kDriftEvery = 20;
// A count that is asked for is kept to this.
constexpr int kMaxAsked = 64;
// With the automatic count, a loop goes to the threads only from this many products.
constexpr std::size_t kParallelWork = 16000;

using detail::Form;

class EngineBase {
public:
  virtual ~EngineBase() = default;
  virtual Solution cold(const Problem& p, SolveProgress* progress, const Options& opt) = 0;
  // Phase 2 from the basis of the last solve under p's costs; false when p's rows
  // differ from the last programme's.
  virtual bool warm(const Problem& p, SolveProgress* progress, const Options& opt, Solution* out) = 0;
  // Whether a column out of the final basis (other than an artificial one) has a
  // zero reduced cost: then another optimum may exist.
  virtual bool zero_reduced_cost() const = 0;
  // Whether the ending of the last run holds up checked afresh (a warm one's).
  virtual bool holds(const Solution& s) = 0;
  // Whether the engine holds the optimal basis of its last cold solve.
  virtual bool warm_ready() const = 0;
};

template <class Inverse>
class Engine : public EngineBase {
public:
  Solution cold(const Problem& p, SolveProgress* progress, const Options& opt) override;
  bool warm(const Problem& p, SolveProgress* progress, const Options& opt, Solution* out) override;
  bool holds(const Solution& s) override { return detail::ending_holds(f_, ending(s), opt_, check_); }
  bool warm_ready() const override { return warm_ready_; }
  bool zero_reduced_cost() const override {
    for (int j = 0; j < N_; ++j)
      if (pos_[size_t(j)] < 0 && !f_.is_art[size_t(j)] && d_[size_t(j)] == 0.0) return true;
    return false;
  }

private:
  void start(SolveProgress* progress, const Options& opt);
  // The work pool of one run (Options::threads), and its end.
  void open_pool();
  void close_pool();
  struct PoolScope {
    explicit PoolScope(Engine& e) : e(e) { e.open_pool(); }
    ~PoolScope() { e.close_pool(); }
    Engine& e;
  };
  void restart();  // the slack and artificial basis
  Solution run(const Problem& p, long shown_before);
  // One iteration's parts
  void price();
  void price_full();
  void price_incremental();
  void price_column(int j);
  int choose_entering() const;
  void compute_alpha(int q);
  int ratio_test();
  void pivot(int r, int q);
  bool drive_out_artificials();
  // Every basic value is to be rounded at the next pivot (after xb_ was set anew).
  void unsettle_all();
  // Rounds basic value i to 14 decimals; whether it was settled already.
  bool settle(int i);
  double objective_now() const;
  // The ending of the run just made, as the check takes it.
  detail::Ending ending(const Solution& s) const;
  // Takes over the final basis of a safeguarded optimum, with its inverse computed
  // afresh and stored as the method stores it, so that a warm start can follow.
  bool adopt(const std::vector<int>& basis);

  Form f_;
  Inverse inv_;
  std::vector<Scratch> scratch_;  // one per participant of the pool
  detail::Work work_;
  std::unique_ptr<detail::WorkPool> pool_;
  SolveProgress* progress_ = nullptr;
  Options opt_;
  const kernels::Table* kern_ = nullptr;
  const std::vector<double>* cost_ = nullptr;
  int m_ = 0, N_ = 0;
  double feas_tol_ = 1e-9;

  std::vector<int> basis_, pos_;  // basis column per position; position per column (-1)
  std::vector<double> cb_, xb_;

  // Pricing. pi_ holds the exact multipliers of the basis at the last pricing
  // (pi_current_ while no pivot or phase change came after it). After a pivot only
  // the multipliers of the rows in the leaving row's support (touched_) can change,
  // and only the columns with an entry in a changed row, and the column that left,
  // need new reduced costs; the start, the phase switch and a pivot whose columns
  // hold more entries than a full pricing streams price everything. d_ is 0 for
  // basic and artificial columns.
  std::vector<double> pi_, d_, alpha_;
  bool pi_current_ = false;
  bool full_pricing_ = true;
  long priced_at_ = -1;  // pivots_ at the last pricing
  std::vector<int> touched_;
  std::vector<double> new_pi_;  // the touched columns' multipliers, summed again
  std::vector<int> costed_;     // the basis positions with c_B != 0, ascending
  int entered_ = -1, left_ = -1;
  bool exact_this_pricing_ = false;
  long exact_pricings_ = 0;
  std::vector<char> colmark_;
  std::vector<int> collist_;

  std::vector<int> ks_, ei_;
  std::vector<double> vs_, ev_, dense_row_;
  // The rows where alpha_ is not zero, ascending (the first alpha_rows_n_).
  std::vector<int> alpha_rows_;
  size_t alpha_rows_n_ = 0;
  // The ratio test's admitted rows and their ratios.
  std::vector<int> ratio_rows_;
  std::vector<double> ratio_q_;
  // A pivot rounds every basic value to 14 decimals. A value that this leaves as it
  // is (or +0) is settled and is not visited again until it changes; the others are
  // listed in unsettled_ (flag xb_unsettled_).
  std::vector<char> xb_unsettled_;
  std::vector<int> unsettled_;
  bool first_ratio_ = true;
  bool phase1_ = true;
  bool bland_ = false;
  long pivots_ = 0;
  long bland_pivots_ = 0, phase1_pivots_ = 0;
  bool reached_phase2_ = false;

  int unbounded_col_ = -1;  // the entering column of an unbounded ending
  bool warm_ready_ = false;  // the basis is the last cold solve's optimum
  // A safeguarded optimum's basis, not yet taken over (adopt).
  bool adopt_pending_ = false;
  std::vector<int> adopt_basis_;
  detail::CheckWork check_;
  // Whether the run goes to the safeguard before pivot `pivots_ + 1` (the hand-over
  // by work, Options::handover_size, handover_work and handover_run; the drift every
  // kDriftEvery pivots): handover_why_ says why.
  bool hand_over(int q);
  // Where the run stands against the hand-over by work: its first pivot, the pivot
  // since which some basic value has been below -feas_tol_ (-1: none is), the last
  // pivot that lowered the phase-1 sum, and that sum; the work on the inverse, each
  // pivot's leaving row entries times the rows (the same in either storage).
  long run_start_ = 0, negative_since_ = -1, phase1_lowered_at_ = 0;
  double phase1_low_ = 0.0, work_done_ = 0.0;
  void track_progress(double objective);
  // The watch of the drift (basis_drifted) of the values and of the inverse (on the
  // entering column q): why the run stopped, and scratch.
  bool drifted(int q) {
    return detail::basis_drifted(f_, basis_.data(), xb_.data(), -1, pivots_, opt_, drift_res_, drift_size_,
                                 drift_allow_, &handover_why_) ||
           detail::basis_drifted(f_, basis_.data(), alpha_.data(), q, pivots_, opt_, drift_res_, drift_size_,
                                 drift_allow_, &handover_why_);
  }
  std::string handover_why_;
  std::vector<long double> drift_res_, drift_size_, drift_allow_;
};

template <class Inverse>
void Engine<Inverse>::start(SolveProgress* progress, const Options& opt) {
  progress_ = progress;
  opt_ = opt;
  kern_ = &kernels::active();
  m_ = f_.m;
  N_ = f_.N;
  feas_tol_ = opt_.feas_tol * f_.bmax;
  if (scratch_.empty()) scratch_.resize(1);
  scratch_[0].size_for(std::max(m_, 1));
  work_ = {kern_, scratch_.data(), nullptr, 0};
  pi_.assign(size_t(m_), 0.0);
  d_.assign(size_t(N_), 0.0);
  alpha_.assign(size_t(m_), 0.0);
  alpha_rows_.resize(size_t(m_));
  alpha_rows_n_ = 0;
  ratio_rows_.resize(size_t(m_));
  ratio_q_.resize(size_t(m_));
  colmark_.assign(size_t(N_), 0);
  collist_.clear();
  full_pricing_ = true;
  pi_current_ = false;
  exact_pricings_ = 0;
  bland_pivots_ = phase1_pivots_ = 0;
  bland_ = false;
  unbounded_col_ = -1;
}

template <class Inverse>
void Engine<Inverse>::open_pool() {
  const int asked = opt_.threads;
  int n = asked;
  if (n == 0)
    n = m_ < kThreadRows || detail::WorkPool::processors() < kMinProcessors
            ? 1
            : std::min({detail::WorkPool::processors(), kMaxThreads, m_ / kRowsPerThread});
  // Below one block of rows no loop would be spread.
  n = m_ > detail::kBlockRows ? std::min(n, kMaxAsked) : 1;
  if (n > 1) {
    if (scratch_.size() < size_t(n)) scratch_.resize(size_t(n));
    for (int t = 0; t < n; ++t) scratch_[size_t(t)].size_for(std::max(m_, 1));
    pool_ = std::make_unique<detail::WorkPool>(n);
  }
  // A count that was asked for spreads every loop of more than one block (the
  // tests use it on small programmes); the automatic one only the larger loops.
  work_ = {kern_, scratch_.data(), pool_.get(), asked > 0 ? 0 : kParallelWork};
}

template <class Inverse>
void Engine<Inverse>::close_pool() {
  pool_.reset();
  work_.pool = nullptr;
}

template <class Inverse>
void Engine<Inverse>::restart() {
  basis_.resize(size_t(m_));
  pos_.assign(size_t(N_), -1);
  cb_.resize(size_t(m_));
  xb_.resize(size_t(m_));
  cost_ = &f_.cost1;
  for (int i = 0; i < m_; ++i) {
    basis_[size_t(i)] = N_ - m_ + i;
    pos_[size_t(N_ - m_ + i)] = i;
    cb_[size_t(i)] = (*cost_)[size_t(basis_[size_t(i)])];
    xb_[size_t(i)] = f_.rhs[size_t(i)];
  }
  unsettle_all();
  inv_.reset(m_, opt_.storage);
  pivots_ = 0;
  priced_at_ = -1;
  first_ratio_ = true;
  phase1_ = true;
  reached_phase2_ = false;
}

// Every ending is checked afresh before it counts (ending_check.h): the method's
// tolerances and rounding are absolute (a ratio tie judged within feas_tol times
// the largest right-hand side, products to 14 decimals, reduced costs to 6), which
// means little for data of size 1e-6 or 1e6, and its explicit inverse drifts over
// many pivots (a run whose values drift too far stops there). An ending that does
// not hold up is solved once more from its basis, safeguarded
// (safeguarded_simplex.h); its ending is reported when it holds up, else
// "inaccurate" with the method's figures.
template <class Inverse>
Solution Engine<Inverse>::cold(const Problem& p, SolveProgress* progress, const Options& opt) {
  f_.build(p);
  check_.forget();
  start(progress, opt);
  restart();
  warm_ready_ = adopt_pending_ = false;
  handover_why_.clear();
  Solution plain = run(p, 0);
  if (plain.status == Status::Stopped || plain.status == Status::IterationLimit) return plain;
  std::string why = handover_why_;
  if (why.empty() && detail::ending_holds(f_, ending(plain), opt_, check_, &why)) {
    warm_ready_ = plain.status == Status::Optimal;
    return plain;
  }
  const auto t0 = std::chrono::steady_clock::now();
  detail::SafeguardedResult safe =
      detail::safeguarded_solve(p, f_, progress, opt_, plain.pricings, check_, basis_.data());
  Solution& s = safe.solution;
  s.safeguarded = true;
  s.method_iterations = plain.iterations;
  s.safeguard_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  s.threads = plain.threads;
  s.rejected = why;
  if (s.status == Status::Stopped) return s;
  if (safe.holds) {
    // Its basis is taken over when a warm re-solve first needs it.
    if (s.status == Status::Optimal) {
      adopt_basis_ = std::move(safe.basis);
      warm_ready_ = adopt_pending_ = true;
    }
    return s;
  }
  plain.status = Status::Inaccurate;
  plain.safeguarded = true;
  plain.method_iterations = plain.iterations;
  plain.safeguard_seconds = s.safeguard_seconds;
  plain.rejected = why + "; safeguarded re-solve " + status_name(s.status) + ": " + safe.why;
  return plain;
}

template <class Inverse>
detail::Ending Engine<Inverse>::ending(const Solution& s) const {
  return {s.status, phase1_, basis_.data(), unbounded_col_, xb_.data(), pivots_};
}

template <class Inverse>
bool Engine<Inverse>::adopt(const std::vector<int>& basis) {
  if (!detail::factor_basis(f_, basis.data(), check_)) return false;
  const std::size_t m = std::size_t(m_);
  std::vector<long double> e(m, 0.0L), col(m);
  std::vector<double> stored(m * m, 0.0);
  for (std::size_t k = 0; k < m; ++k) {
    e[k] = 1.0L;
    check_.fresh.solve(e.data(), col.data());
    e[k] = 0.0L;
    for (std::size_t i = 0; i < m; ++i) {
      const double u = r14(double(col[i]));
      stored[i * m + k] = std::fabs(u) < opt_.inverse_zero ? 0.0 : u;
    }
  }
  basis_ = basis;
  pos_.assign(size_t(N_), -1);
  cost_ = &f_.cost2;
  for (int i = 0; i < m_; ++i) {
    pos_[size_t(basis_[size_t(i)])] = i;
    cb_[size_t(i)] = f_.cost2[size_t(basis_[size_t(i)])];
    xb_[size_t(i)] = r14(double(check_.x[size_t(i)]));
  }
  unsettle_all();
  inv_.load(m_, stored);
  phase1_ = false;
  reached_phase2_ = true;
  first_ratio_ = false;
  full_pricing_ = true;
  pi_current_ = false;
  return true;
}

template <class Inverse>
bool Engine<Inverse>::warm(const Problem& p, SolveProgress* progress, const Options& opt, Solution* out) {
  if (!f_.same_rows(p)) return false;
  if (adopt_pending_) {
    adopt_pending_ = false;
    if (!adopt(adopt_basis_)) {
      warm_ready_ = false;
      return false;
    }
  }
  start(progress, opt);
  for (int j = 0; j < f_.n; ++j) f_.cost2[size_t(j)] = p.cost[size_t(j)];
  cost_ = &f_.cost2;
  for (int i = 0; i < m_; ++i) cb_[size_t(i)] = f_.cost2[size_t(basis_[size_t(i)])];
  phase1_ = false;
  reached_phase2_ = true;
  const long before = pivots_;
  *out = run(p, 0);
  out->iterations -= before;
  out->warm = true;
  return true;
}

// pi_k = sum over basis positions j of R14(-c_B,j B^-1[j][k]), j ascending.
template <class Inverse>
void Engine<Inverse>::price_full() {
  inv_.all_pi(cb_.data(), pi_.data(), work_);
  pi_current_ = true;
  for (int j = 0; j < N_; ++j) {
    if (pos_[size_t(j)] >= 0 || f_.is_art[size_t(j)]) d_[size_t(j)] = 0.0;
    else price_column(j);
  }
}

// d_j = R6(c_j + sum over rows k of R14(A[k][j] pi_k)), k ascending. The sum is
// first formed without the 14-decimal rounding of its products, with a rigorous
// bound on what that rounding (and the different rounding errors of the sum) can
// move; only when the bound straddles a 6-decimal rounding point, or its ends
// round to zeros of different signs, is the exact sum formed.
template <class Inverse>
void Engine<Inverse>::price_column(int j) {
  const double c = (*cost_)[size_t(j)];
  const int b = f_.cstart[size_t(j)], e = f_.cstart[size_t(j) + 1];
  const int* ri = f_.ridx.data();
  const double* cv = f_.cval.data();
  const double* pi = pi_.data();
  const double n = double(e - b);
  // Four partial sums: the bound holds for any order of the additions.
  double f0 = 0.0, f1 = 0.0, f2 = 0.0, f3 = 0.0, m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
  int t = b;
  for (; t + 4 <= e; t += 4) {
    const double p0 = cv[t] * pi[ri[t]], p1 = cv[t + 1] * pi[ri[t + 1]];
    const double p2 = cv[t + 2] * pi[ri[t + 2]], p3 = cv[t + 3] * pi[ri[t + 3]];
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
    const double p = cv[t] * pi[ri[t]];
    f0 += p;
    m0 += std::fabs(p);
  }
  const double sum = c + ((f0 + f1) + (f2 + f3));
  const double mag = std::fabs(c) + ((m0 + m1) + (m2 + m3));
  const double bound = 2.0 * (n * 0.50001e-14 + (3.0 * n + 4.0) * kEps * mag);
  const double lo = r6(sum - bound), hi = r6(sum + bound);
  if (lo == hi && std::signbit(lo) == std::signbit(hi)) {
    d_[size_t(j)] = lo;
    return;
  }
  exact_this_pricing_ = true;
  double s = 0.0;
  for (t = b; t < e; ++t) {
    const double pk = pi[ri[t]];
    if (pk != 0.0) s += r14(cv[t] * pk);
  }
  d_[size_t(j)] = r6(c + s);
}

template <class Inverse>
void Engine<Inverse>::price_incremental() {
  new_pi_.resize(touched_.size());
  inv_.column_pis(touched_.data(), touched_.size(), costed_, cb_.data(), new_pi_.data(), work_);
  for (size_t t = 0; t < touched_.size(); ++t) {
    const int k = touched_[t];
    const double v = new_pi_[t];
    if (std::signbit(v) == std::signbit(pi_[size_t(k)]) && v == pi_[size_t(k)]) continue;
    pi_[size_t(k)] = v;
    for (int t = f_.rstart[size_t(k)]; t < f_.rstart[size_t(k) + 1]; ++t) {
      const int j = f_.rcol[size_t(t)];
      if (!colmark_[size_t(j)]) {
        colmark_[size_t(j)] = 1;
        collist_.push_back(j);
      }
    }
  }
  if (!colmark_[size_t(left_)]) {
    colmark_[size_t(left_)] = 1;
    collist_.push_back(left_);
  }
  d_[size_t(entered_)] = 0.0;
  for (int j : collist_) {
    colmark_[size_t(j)] = 0;
    if (pos_[size_t(j)] >= 0 || f_.is_art[size_t(j)]) d_[size_t(j)] = 0.0;
    else price_column(j);
  }
  collist_.clear();
}

template <class Inverse>
void Engine<Inverse>::price() {
  exact_this_pricing_ = false;
  // Incremental pricing needs the multipliers of the basis one pivot back, and pays
  // only while the columns of the inverse it sums cost less than the rows a full
  // pricing streams.
  bool full = full_pricing_ || pivots_ != priced_at_ + 1;
  if (!full) {
    costed_.clear();
    for (int j = 0; j < m_; ++j)
      if (cb_[size_t(j)] != 0.0) costed_.push_back(j);
    full = inv_.columns_cost(touched_, costed_.size()) > inv_.sweep_cost(costed_);
  }
  if (full) price_full();
  else price_incremental();
  priced_at_ = pivots_;
  full_pricing_ = false;
  pi_current_ = true;
  if (exact_this_pricing_) ++exact_pricings_;
}

// The most negative reduced cost, the first of equals; under Bland's rule the first
// negative one. Basic and artificial columns hold 0.
template <class Inverse>
int Engine<Inverse>::choose_entering() const {
  const double* d = d_.data();
  if (bland_) {
    for (int j = 0; j < N_; ++j)
      if (d[j] < 0.0) return j;
    return -1;
  }
  // The smallest value below zero (four running minima, without a branch per
  // column), then the first column that holds it.
  double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
  int j = 0;
  for (; j + 4 <= N_; j += 4) {
    m0 = d[j] < m0 ? d[j] : m0;
    m1 = d[j + 1] < m1 ? d[j + 1] : m1;
    m2 = d[j + 2] < m2 ? d[j + 2] : m2;
    m3 = d[j + 3] < m3 ? d[j + 3] : m3;
  }
  for (; j < N_; ++j) m0 = d[j] < m0 ? d[j] : m0;
  m0 = m1 < m0 ? m1 : m0;
  m2 = m3 < m2 ? m3 : m2;
  const double bd = m2 < m0 ? m2 : m0;
  if (!(bd < 0.0)) return -1;
  j = 0;
  while (d[j] != bd) ++j;
  return j;
}

template <class Inverse>
void Engine<Inverse>::compute_alpha(int q) {
  double* alpha = alpha_.data();
  for (size_t t = 0; t < alpha_rows_n_; ++t) alpha[alpha_rows_[t]] = 0.0;
  const int b = f_.cstart[size_t(q)], e = f_.cstart[size_t(q) + 1];
  if (first_ratio_) {  // the inverse is still the identity: take the column as stored
    for (int t = b; t < e; ++t) alpha[f_.ridx[size_t(t)]] = f_.cval[size_t(t)];
    first_ratio_ = false;
  } else {
    // alpha_i = sum over k of R14(B^-1[i][k] a_kq), k ascending.
    inv_.pivot_column(f_.ridx.data() + b, f_.cval.data() + b, size_t(e - b), alpha, work_);
  }
  int* rows = alpha_rows_.data();
  size_t n = 0;
  for (int i = 0; i < m_; ++i) {
    rows[n] = i;
    n += alpha[i] != 0.0;
  }
  alpha_rows_n_ = n;
}

template <class Inverse>
int Engine<Inverse>::ratio_test() {
  int r = -1;
  double best = 0.0;
  // Ratios of the admitted positions; ties are judged within the feasibility tolerance.
  size_t n = 0;
  for (size_t t = 0; t < alpha_rows_n_; ++t) {
    const int i = alpha_rows_[t];
    const double a = alpha_[size_t(i)];
    const double x = xb_[size_t(i)];
    const bool zero_x = std::fabs(x) <= feas_tol_;
    double q;
    if (a > opt_.pivot_tol) {
      q = zero_x ? 0.0 : r14(x / a);
      if (q < 0.0) continue;  // a negative basic value never leaves
    } else if (!phase1_ && f_.is_art[size_t(basis_[size_t(i)])] && zero_x && std::fabs(a) > opt_.pivot_tol) {
      q = 0.0;  // an artificial variable kept at zero leaves rather than rising
    } else {
      continue;
    }
    ratio_rows_[n] = i;
    ratio_q_[n++] = q;
    if (r < 0 || q < best) {
      r = i;
      best = q;
    }
  }
  if (r < 0) return -1;
  for (size_t t = 0; t < n; ++t) {
    const int i = ratio_rows_[t];
    if (i == r) continue;
    if (std::fabs(ratio_q_[t] - best) <= feas_tol_ && basis_[size_t(i)] < basis_[size_t(r)]) r = i;
  }
  return r;
}

template <class Inverse>
void Engine<Inverse>::unsettle_all() {
  xb_unsettled_.assign(size_t(m_), 1);
  unsettled_.resize(size_t(m_));
  for (int i = 0; i < m_; ++i) unsettled_[size_t(i)] = i;
}

template <class Inverse>
bool Engine<Inverse>::settle(int i) {
  const double x = xb_[size_t(i)];
  const double nx = x != 0.0 ? r14(x) : 0.0;
  if (nx == x && std::signbit(nx) == std::signbit(x)) return true;
  xb_[size_t(i)] = nx;
  return false;
}

template <class Inverse>
void Engine<Inverse>::pivot(int r, int q) {
  const double ar = alpha_[size_t(r)];
  const double eta_r = r14(1.0 / ar);
  inv_.row_entries(r, ks_, vs_);
  // Every basic value i other than r becomes R14(x_i) + R14(eta_i x_r), the second
  // term only where the eta entry is not zero. Unsettled rows outside the pivot
  // column are rounded first (settling where rounding keeps them); then the eta
  // column over the pivot column's rows.
  const double xr = xb_[size_t(r)];
  const double* alpha = alpha_.data();
  char* unsettled = xb_unsettled_.data();
  size_t kept = 0;
  for (const int i : unsettled_) {
    if (alpha[i] == 0.0 && i != r && settle(i)) unsettled[i] = 0;
    else unsettled_[kept++] = i;
  }
  unsettled_.resize(kept);
  ei_.resize(alpha_rows_n_);
  ev_.resize(alpha_rows_n_);
  size_t ne = 0;
  for (size_t t = 0; t < alpha_rows_n_; ++t) {
    const int i = alpha_rows_[t];
    if (i == r) continue;
    const double eta = r14(-(alpha[i] / ar));
    if (eta == 0.0) {
      // Left unsettled even if rounding keeps it: it stays listed until the next pivot.
      if (unsettled[i]) settle(i);
      continue;
    }
    const double x = xb_[size_t(i)];
    double nx = x != 0.0 ? r14(x) : 0.0;
    if (xr != 0.0) nx += r14(eta * xr);
    xb_[size_t(i)] = nx;
    if (!unsettled[i]) {
      unsettled[i] = 1;
      unsettled_.push_back(i);
    }
    ei_[ne] = i;
    ev_[ne++] = eta;
  }
  ei_.resize(ne);
  ev_.resize(ne);
  inv_.update(r, eta_r, ei_, ev_, ks_, vs_, opt_.inverse_zero, work_);
  work_done_ += double(ks_.size()) * double(m_);
  // With the automatic count, a solve whose workers get no processors of their own
  // goes on on one thread (the same figures, sooner).
  if (pool_ && opt_.threads == 0 && pool_->waiting_more_than_working()) close_pool();
  xb_[size_t(r)] = (xr != 0.0) ? r14(eta_r * xr) : 0.0;
  if (!unsettled[r]) {
    unsettled[r] = 1;
    unsettled_.push_back(r);
  }
  left_ = basis_[size_t(r)];
  entered_ = q;
  touched_.assign(ks_.begin(), ks_.end());
  pi_current_ = false;
  pos_[size_t(basis_[size_t(r)])] = -1;
  basis_[size_t(r)] = q;
  pos_[size_t(q)] = r;
  cb_[size_t(r)] = (*cost_)[size_t(q)];
  ++pivots_;
}

// At the phase switch: an artificial variable still basic (at zero) is exchanged
// for any column with a non-zero entry in its row of B^-1 A, so that it cannot
// take a value in phase 2. A row where no such column exists is redundant.
template <class Inverse>
bool Engine<Inverse>::drive_out_artificials() {
  bool any = false;
  dense_row_.assign(size_t(m_), 0.0);
  for (int r = 0; r < m_; ++r) {
    if (!f_.is_art[size_t(basis_[size_t(r)])]) continue;
    inv_.row_entries(r, ks_, vs_);
    for (size_t t = 0; t < ks_.size(); ++t) dense_row_[size_t(ks_[t])] = vs_[t];
    const double* row = dense_row_.data();
    int bestj = -1;
    double bestv = opt_.pivot_tol;
    for (int j = 0; j < N_; ++j) {
      if (pos_[size_t(j)] >= 0 || f_.is_art[size_t(j)]) continue;
      double s = 0.0;
      for (int t = f_.cstart[size_t(j)]; t < f_.cstart[size_t(j) + 1]; ++t) {
        const double v = row[f_.ridx[size_t(t)]];
        if (v != 0.0) s += r14(v * f_.cval[size_t(t)]);
      }
      if (std::fabs(s) > bestv * (1.0 + opt_.drive_out_margin)) {
        bestv = std::fabs(s);
        bestj = j;
      }
    }
    for (int k : ks_) dense_row_[size_t(k)] = 0.0;
    if (bestj < 0) continue;
    compute_alpha(bestj);
    if (std::fabs(alpha_[size_t(r)]) <= opt_.pivot_tol) continue;
    pivot(r, bestj);
    any = true;
  }
  return any;
}

template <class Inverse>
double Engine<Inverse>::objective_now() const {
  double s = 0.0;
  for (int i = 0; i < m_; ++i) s += cb_[size_t(i)] * xb_[size_t(i)];
  return s;
}

template <class Inverse>
void Engine<Inverse>::track_progress(double objective) {
  if (opt_.handover_run <= 0) return;
  bool negative = false;
  for (int i = 0; i < m_ && !negative; ++i) negative = xb_[size_t(i)] < -feas_tol_;
  if (!negative) negative_since_ = -1;
  else if (negative_since_ < 0) negative_since_ = pivots_;
  if (phase1_ && objective < phase1_low_ - feas_tol_ * std::max(1.0, std::fabs(phase1_low_))) {
    phase1_low_ = objective;
    phase1_lowered_at_ = pivots_;
  }
}

template <class Inverse>
bool Engine<Inverse>::hand_over(int q) {
  const long made = pivots_ - run_start_;
  const long size = long(m_) + long(f_.n);
  if (opt_.handover_size > 0 && double(made) >= opt_.handover_size * double(size)) {
    handover_why_ = "the method made " + std::to_string(made) + " pivots, its bound for " + std::to_string(m_) +
                    " rows and " + std::to_string(f_.n) + " columns";
    return true;
  }
  if (opt_.handover_work > 0 && work_done_ > opt_.handover_work) {
    char work[32];
    std::snprintf(work, sizeof work, "%.3g", work_done_);
    handover_why_ = "the work on the inverse passed its bound at pivot " + std::to_string(made) + " (" + work +
                    " products)";
    return true;
  }
  const long run = opt_.handover_run;
  if (run > 0 && negative_since_ >= 0 && pivots_ - negative_since_ >= run) {
    handover_why_ = "a value stayed below zero from pivot " + std::to_string(negative_since_ - run_start_) + " to " +
                    std::to_string(made);
    return true;
  }
  if (run > 0 && phase1_ && pivots_ - phase1_lowered_at_ >= run) {
    handover_why_ = "phase 1 lowered its sum by nothing from pivot " + std::to_string(phase1_lowered_at_ - run_start_) +
                    " to " + std::to_string(made);
    return true;
  }
  return pivots_ % kDriftEvery == 0 && drifted(q);
}

template <class Inverse>
Solution Engine<Inverse>::run(const Problem& p, long shown_before) {
  PoolScope pool(*this);
  long turns = 0;
  Solution sol;
  sol.rows = m_;
  sol.cols = f_.n;
  const long limit = opt_.iteration_limit > 0 ? opt_.iteration_limit
                                              : std::max<long>(20000, 50L * (long(m_) + long(N_)));
  int degenerate = 0;
  double last_obj = objective_now();
  run_start_ = phase1_lowered_at_ = pivots_;
  work_done_ = 0.0;
  phase1_low_ = last_obj;
  negative_since_ = -1;
  Status status = Status::Stopped;
  for (;;) {
    if (progress_) {
      if (progress_->stop_requested()) {
        status = Status::Stopped;
        break;
      }
      progress_->step(int(shown_before + turns + 1), phase1_ ? 1 : 2);
    }
    if (turns >= limit) {
      status = Status::IterationLimit;
      break;
    }
    ++turns;
    price();
    const int q = choose_entering();
    if (q < 0) {
      if (!phase1_) {
        status = Status::Optimal;
        break;
      }
      bool infeasible = false;
      for (int i = 0; i < m_; ++i)
        if (f_.is_art[size_t(basis_[size_t(i)])] && std::fabs(xb_[size_t(i)]) > feas_tol_) infeasible = true;
      if (infeasible) {
        status = Status::Infeasible;
        break;
      }
      drive_out_artificials();
      phase1_ = false;
      bland_ = false;
      degenerate = 0;
      cost_ = &f_.cost2;
      for (int i = 0; i < m_; ++i) cb_[size_t(i)] = f_.cost2[size_t(basis_[size_t(i)])];
      full_pricing_ = true;
      pi_current_ = false;
      last_obj = objective_now();
      reached_phase2_ = true;
      continue;  // price again before the next pivot
    }
    compute_alpha(q);
    const int r = ratio_test();
    if (r < 0) {
      unbounded_col_ = q;
      status = Status::Unbounded;
      break;
    }
    if (hand_over(q)) {
      status = Status::Inaccurate;  // handed over to the safeguard (cold)
      break;
    }
    if (bland_) ++bland_pivots_;
    if (phase1_) ++phase1_pivots_;
    pivot(r, q);
    const double obj = objective_now();
    track_progress(obj);
    if (obj < last_obj - feas_tol_ * std::max(1.0, std::fabs(last_obj))) {
      degenerate = 0;
      bland_ = false;
    } else if (++degenerate >= opt_.degenerate_run) {
      bland_ = true;
    }
    last_obj = obj;
  }

  const int n = f_.n;
  sol.status = status;
  sol.iterations = pivots_;
  sol.pricings = turns;
  sol.exact_pricings = exact_pricings_;
  sol.bland_pivots = bland_pivots_;
  sol.phase1_pivots = phase1_pivots_;
  sol.reached_phase2 = reached_phase2_;
  sol.threads = pool_ ? pool_->participants() : 1;
  sol.x.assign(size_t(n), 0.0);
  sol.basic.assign(size_t(n), 0);
  sol.reduced_cost.assign(size_t(n), 0.0);
  sol.working_cost.assign(cost_->begin(), cost_->begin() + n);
  double obj = 0.0;
  for (int i = 0; i < m_; ++i) {
    const int j = basis_[size_t(i)];
    if (j < n) {
      sol.x[size_t(j)] = xb_[size_t(i)];
      sol.basic[size_t(j)] = 1;
      obj += cb_[size_t(i)] * xb_[size_t(i)];
    } else if (f_.is_art[size_t(j)]) {
      sol.basic_artificial_rows.push_back(i);
    }
  }
  sol.objective = obj;
  for (int j = 0; j < n; ++j)
    if (!sol.basic[size_t(j)]) sol.reduced_cost[size_t(j)] = d_[size_t(j)];
  if (!pi_current_) {
    inv_.all_pi(cb_.data(), pi_.data(), work_);
    pi_current_ = true;
  }
  sol.dual.resize(size_t(m_));
  for (int i = 0; i < m_; ++i) sol.dual[size_t(i)] = pi_[size_t(i)] * f_.sign[size_t(i)];

  const bool broken = detail::check_rows(p, opt_, f_.bmax, sol);
  if (status == Status::Optimal && broken) sol.status = Status::Inaccurate;
  return sol;
}

Solution refused(const Problem& p, std::string why) {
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

bool same_options(const Options& a, const Options& b) {
  return a.iteration_limit == b.iteration_limit && a.degenerate_run == b.degenerate_run &&
         a.pivot_tol == b.pivot_tol && a.feas_tol == b.feas_tol && a.inverse_zero == b.inverse_zero &&
         a.check_tol == b.check_tol && a.drive_out_margin == b.drive_out_margin &&
         a.primal_tol == b.primal_tol && a.dual_tol == b.dual_tol && a.report_tol == b.report_tol &&
         a.certificate_tol == b.certificate_tol && a.handover_size == b.handover_size &&
         a.handover_work == b.handover_work && a.handover_run == b.handover_run;
}

} // namespace

struct Solver::Impl {
  Engine<HybridInverse> engine;
  EngineBase* last = nullptr;  // the engine when it holds the last optimal basis
  Options last_options;
};

Solver::Solver() : impl_(new Impl) {}
Solver::~Solver() { delete impl_; }

bool Solver::has_basis() const { return impl_->last != nullptr; }

Solution Solver::solve(const Problem& p, SolveProgress* progress, const Options& opt) {
  impl_->last = nullptr;
  if (std::string why = input_error(p, opt); !why.empty()) return refused(p, std::move(why));
  EngineBase& e = impl_->engine;
  Solution s = e.cold(p, progress, opt);
  if (s.status == Status::Optimal && e.warm_ready()) {
    impl_->last = &e;
    impl_->last_options = opt;
  }
  return s;
}

Solution Solver::resolve(const Problem& p, SolveProgress* progress, const Options& opt) {
  EngineBase* e = impl_->last;
  // The rows need no check of their own: warm() takes only rows equal to those of
  // the last programme, which were checked when it was solved.
  if (e && same_options(opt, impl_->last_options) && options_error(opt).empty() && costs_error(p).empty()) {
    Solution s;
    if (e->warm(p, progress, opt, &s) && s.status == Status::Optimal && !e->zero_reduced_cost() && e->holds(s))
      return s;
  }
  return solve(p, progress, opt);
}

Solution solve(const Problem& p, SolveProgress* progress, const Options& opt) {
  thread_local Solver solver;
  thread_local bool busy = false;
  if (busy) {  // entered again from a progress callback: a solver of its own
    Solver other;
    return other.solve(p, progress, opt);
  }
  busy = true;
  Solution s = solver.solve(p, progress, opt);
  busy = false;
  return s;
}

} // namespace zeva::lp
