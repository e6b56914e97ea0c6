#pragma once
// Two-phase revised simplex over a small linear programme of our own.
//
// The method keeps an explicit basis inverse (one row per basis position) and
// updates it with one eta column per pivot. It prices by the most negative reduced
// cost, breaks ratio ties by the smallest basic column index, rounds every product
// to 14 decimals and every reduced cost to 6. The programme is brought into
// equality form in a fixed column order: the structural columns, one surplus
// column per >= row, then one artificial (= and >= rows) or slack (<= rows) column
// per row, so that the starting basis is the identity.
//
// The dense method's arithmetic is kept, but only work that can change a number is
// done: zero factors are skipped, the inverse is held densely for small programmes
// and by sparse columns for large ones, and pricing after a pivot touches only
// what the pivot changed (see docs/optimizer.md).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zeva::lp {

enum class RowSense { Equal, Greater, Less };

struct Row {
  std::string name;
  RowSense sense = RowSense::Equal;
  double rhs = 0.0;
  // Non-zero coefficients (column, value), columns ascending.
  std::vector<std::pair<int, double>> coef;
};

struct Problem {
  std::vector<std::string> col_names;
  std::vector<double> cost;  // one per structural column, minimised
  std::vector<Row> rows;
  int columns() const { return int(cost.size()); }
  int row_count() const { return int(rows.size()); }
  // Appends a dense row; zero entries are dropped.
  void add_dense_row(std::string name, RowSense sense, double rhs, const std::vector<double>& values);
};

enum class Status {
  Optimal,         // phase 2 ended with no improving column and every row holds
  Infeasible,      // phase 1 ended with an artificial variable above zero
  Unbounded,       // the ratio test admitted no row
  IterationLimit,  // the solve ran past its iteration limit
  Inaccurate,      // phase 2 ended but the solution breaks a row beyond tolerance
  Stopped,         // the caller asked to stop
  InvalidInput     // the programme or the options cannot be solved (Solution::input_error)
};

const char* status_name(Status s);

// Progress of a running solve. The optimizer's dialogs implement it; step() is
// called before every iteration, stop_requested() polled right before it.
class SolveProgress {
public:
  virtual ~SolveProgress() = default;
  virtual void step(int iteration, int phase) = 0;
  virtual bool stop_requested() = 0;
};

struct Options {
  // 0: chosen from the size of the programme.
  long iteration_limit = 0;
  // Degenerate pivots in a row after which entering columns are chosen by
  // Bland's rule until the objective moves again.
  int degenerate_run = 50;
  // A pivot entry must be larger than this in size.
  double pivot_tol = 1e-9;
  // Relative feasibility tolerance (scaled by max(1, largest |right-hand side|)):
  // basic values this small count as 0 (ratio 0, phase-1 end), ratios this close
  // tie, and the objective must fall by this much (relative) for a pivot not to
  // count as degenerate.
  double feas_tol = 1e-9;
  // Entries of the basis inverse that an update leaves smaller than this are cut to 0.
  double inverse_zero = 1e-14;
  // Relative tolerance of the final check of the rows (scaled by the largest term
  // of the row) and of negative values (scaled like feas_tol).
  double check_tol = 1e-7;
  // When an artificial variable is driven out at the phase switch, a later column
  // replaces the best one found so far only when its pivot entry is larger by
  // more than this fraction.
  double drive_out_margin = 1e-6;
  // The check of every ending (see Solution::safeguarded), each relative to the size
  // of the terms it is made of: a basic value may be below zero (an artificial one
  // off zero) by primal_tol of its natural size (the size of its rows over its
  // entry); a reduced cost below zero by dual_tol of the sizes of its terms; a
  // reported share off the fresh one by report_tol of itself (see ending_check.h). An
  // "infeasible" needs the phase-1 multipliers to be a certificate within
  // certificate_tol: no column lowering the phase-1 sum, which stands above zero,
  // by more than that fraction of the sizes of the terms.
  double primal_tol = 1e-9;
  double dual_tol = 1e-11;
  double report_tol = 1e-6;
  double certificate_tol = 1e-12;
  // The hand-over by work: a run of the method goes to the safeguard from the basis
  // it reached, at once and the same way on every machine, when it has made more
  // than handover_size pivots per row and structural column (m + n); when the work
  // on its explicit inverse (each pivot's leaving row entries times the rows) has
  // passed handover_work; when some basic value has stayed below zero beyond
  // feas_tol for handover_run pivots in a row; or when its phase 1 has lowered the
  // sum of the artificial values by nothing (beyond feas_tol) for handover_run
  // pivots. Each bound lies well beyond what the runs whose ending holds were
  // measured to need (docs/optimizer.md). 0 turns a rule off.
  double handover_size = 4.0;
  double handover_work = 1e9;
  long handover_run = 200;
  // How the basis inverse is held: dense for small programmes, by sparse columns
  // for large ones (Auto). Every choice gives the same pivots and figures.
  enum class Storage { Auto, Dense, Sparse } storage = Storage::Auto;
  // Threads that share the work on the dense inverse of one solve (its row update,
  // multiplier sums and pivot column): 0 chooses by the size of the programme and
  // the processors (one below 1536 rows); n > 0 uses n. Every count gives the same
  // pivots and figures.
  int threads = 0;
};

struct Solution {
  Status status = Status::Stopped;
  int rows = 0, cols = 0;
  // Per structural column.
  std::vector<double> x;             // value (0 when non-basic)
  std::vector<char> basic;           // 1 when basic
  std::vector<double> reduced_cost;  // d_j of the last pricing, 0 for basic columns
  std::vector<double> working_cost;  // c_j of the phase the solve ended in
  // Per row, in the orientation of the problem as given (a row turned around for
  // a negative right-hand side has its multiplier turned back).
  std::vector<double> dual;          // pi_i = -(c_B B^-1)_i of the last pricing
  std::vector<double> activity;      // sum a_ij x_j
  std::vector<char> row_violated;    // 1 when the row is broken beyond tolerance
  // Basic artificial variables at the end (row index), phase 2 kept them at 0.
  std::vector<int> basic_artificial_rows;
  double objective = 0.0;            // sum of working cost x value over basic structurals
  long iterations = 0;               // pivots made
  long pricings = 0;                 // pricing passes (loop turns)
  long bland_pivots = 0;             // pivots chosen by Bland's rule
  long phase1_pivots = 0;
  long exact_pricings = 0;           // pricings that needed the exact multipliers
  // Every ending is checked afresh (the final basis factorised anew in long double,
  // tolerances relative to the data's size). When the method's ending does not hold
  // up, the programme is solved once more, safeguarded (scaled data, no rounding,
  // a stable ratio test), and this is set: its ending is reported when it holds up
  // (its figures, its counts), else "inaccurate" with the method's figures.
  bool safeguarded = false;
  std::string rejected;              // why the method's ending did not hold up (and the
                                     // safeguarded one's, when neither did); "" when it did
  long reinversions = 0;             // fresh factorisations of the safeguarded re-solve
  long method_iterations = 0;        // when safeguarded: the pivots the method made before
  double safeguard_seconds = 0.0;    // when safeguarded: the re-solve's time (its check included)
  bool reached_phase2 = false;
  bool warm = false;                 // started from the last optimal basis (Solver::resolve)
  int threads = 1;                   // threads the inverse was worked on at the end (Options::threads)
  std::string input_error;           // why the input was refused (Status::InvalidInput)
  bool optimal() const { return status == Status::Optimal; }
};

// Why `solve` would refuse the programme or the options, or "" when it would not:
// sizes that do not match, a column index out of range or not ascending within its
// row, a number that is not finite, a tolerance that is negative or not finite.
std::string input_error(const Problem& p, const Options& opt = {});

// Refused input ends with Status::InvalidInput, the reason in input_error and every
// figure 0 (vectors sized for the programme). Each thread keeps one Solver's
// working arrays for its solves.
Solution solve(const Problem& p, SolveProgress* progress = nullptr, const Options& opt = {});

// A solver that keeps its working arrays between solves, and the basis of its last
// solve so that a programme solved again with other costs can start from it.
class Solver {
public:
  Solver();
  ~Solver();
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;

  // A cold solve, from the slack and artificial basis: the same as lp::solve.
  Solution solve(const Problem& p, SolveProgress* progress = nullptr, const Options& opt = {});

  // Solves p starting from the optimal basis of the last solve, when p differs from
  // that solve's programme in its costs only (the same rows, senses, right-hand
  // sides and coefficients) and the options are the same. Phase 2 goes on from that
  // basis under the new costs. The result is a cold solve's (Solution::warm false)
  // when there is no such basis, when the warm solve ends without an optimum, or
  // when its optimum leaves a column with a zero reduced cost out of the basis:
  // another optimum may exist, and the cold solve decides which one is reported.
  // A warm optimum's values, cost and shares are those of the cold optimum (the
  // same vertex), up to the last bits of the rounding.
  Solution resolve(const Problem& p, SolveProgress* progress = nullptr, const Options& opt = {});

  // Whether the last solve ended at an optimum that resolve can start from.
  bool has_basis() const;

private:
  struct Impl;
  Impl* impl_;
};

// Fast 10^-d rounding used in the iteration: half away from zero for both signs,
// a fraction within 1e-10 of one half counts as one half, values whose scaled
// size passes 2^52 are returned unchanged.
inline double round_scaled(double v, double scale) {
  if (v == 0.0) return 0.0;
  double x = v * scale;
  if (!(x < 4503599627370496.0 && x > -4503599627370496.0)) return v;
  double w = __builtin_trunc(x);
  double f = x - w;
  if (f < 0) f = -f;
  if (f > 0.5 || (f - 0.5 < 1e-10 && 0.5 - f < 1e-10)) w += (x < 0 ? -1.0 : 1.0);
  return w / scale;
}
// The largest double not above 0.5 - 1e-10: a cut fraction rounds up exactly when
// it is above this (the rule's two comparisons in one).
constexpr double kHalfBand = 0x1.fffffffe4832p-2;
// The same rounding without data-dependent branches for every non-zero size below
// 2^52: the scaled size is cut through a 64-bit integer (exact there), its cut
// fraction is exact, and it is above one half less 1e-10 exactly when above
// kHalfBand.
[[gnu::always_inline]] inline double round_scaled_fast(double v, double scale) {
  const double x = v * scale;
  const double ax = __builtin_fabs(x);
  if (ax < 4503599627370496.0 && v != 0.0) {
    double w = double(static_cast<long long>(ax));
    w += ax - w > kHalfBand ? 1.0 : 0.0;
    return __builtin_copysign(w, x) / scale;
  }
  return round_scaled(v, scale);  // zero, NaN and sizes from 2^52 on
}
[[gnu::always_inline]] inline double r14(double v) { return round_scaled_fast(v, 1e14); }
[[gnu::always_inline]] inline double r6(double v) { return round_scaled_fast(v, 1e6); }

} // namespace zeva::lp
