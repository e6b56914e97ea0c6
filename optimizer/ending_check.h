#pragma once
// The check of a solve's ending, made afresh from the programme's own numbers: the
// final basis factorised in long double (fresh_basis.h), its values, multipliers
// and reduced costs computed from that, and every test measured against the
// programme's own sizes, so that it means the same for data of size 1e-6 and 1e6:
// - a value's tolerance is a fraction of its natural size: the size of its rows
//   (|rhs| and the sizes of their terms) over its entry, so that rounding it to
//   zero moves no row by more than that fraction;
// - a reduced cost's tolerance is a fraction of the sizes of its terms (its cost,
//   and each multiplier times its entry);
// - to each 1e-15 of the largest value; to a reduced cost 1e-15 of the largest
//   cost, or less where a move of the column's natural size would change the cost
//   by more than 1e-15 of the cost's own size. Values and multipliers are refined
//   on the fresh factorisation (iterative refinement) where a test needs them to
//   be exact, and the error they may still carry counts against them: a basis
//   whose check cannot decide does not hold up (the tolerances never grow with
//   the basis).
// An optimum: every basic value at or above zero and every artificial one at zero,
// no reduced cost below zero, and the values the solve reports those of its basis
// (each structural one within report_tol of itself, or of a hundredth of the
// largest when smaller; each slack or surplus one of its natural size; and the
// method's own rounding).
// "Infeasible": phase 1 at its optimum: its values feasible and its multipliers a
// certificate (Farkas): no column but an artificial one can lower the phase-1 sum
// (within certificate_tol), which stands above zero by more than its rounding (a
// programme infeasible by a tiny fraction is infeasible).
// "Unbounded": only in phase 2 and only when some cost is negative; the basis is
// feasible and the entering column with the basis gives a ray that keeps every
// value at or above zero and lowers the cost.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "optimizer/fresh_basis.h"

namespace zeva::lp::detail {

// The rounding a long double solve may leave, as a fraction of the bound of what
// its result is made of (FreshBasis::solve_bound, which already holds the growth of
// the elimination): unit roundoff 5.4e-20 times an allowance for the length of the
// sums (their rounding errors add up like a random walk, far below this).
constexpr long double kSolveRounding = 4e-18L;

// What a solve says at its end about its final basis.
struct Ending {
  Status status = Status::Optimal;  // Optimal, Infeasible or Unbounded; any other never holds
  bool phase1 = false;              // it ended in phase 1
  const int* basis = nullptr;       // the basic column at each of the m positions
  int entering = -1;                // Unbounded: the column that no row limits
  const double* values = nullptr;   // Optimal: the basic values it reports, by position (or none)
  long pivots = 0;                  // pivots it made (its rounding grows with them)
};

// Buffers of the check, kept between solves, and the factorised basis with its
// values: a later check of the same basis of the same programme (a warm re-solve
// that made no pivot) takes them as they are, and with them what that basis was
// found to be: an optimum whose reported values agree need not be checked again
// for its values, and under costs that changed only off the basis only the
// columns whose cost changed are priced again. Whoever changes the programme's
// rows or factorises `fresh` itself calls forget().
struct CheckWork {
  FreshBasis fresh;
  const Form* form = nullptr;  // the programme `factored` belongs to, or none
  std::vector<int> factored;
  // By position: the basic values, their rounding bounds (when have_xerr); by row:
  // the row sizes at those values.
  std::vector<long double> x, xerr, rowsize;
  bool have_xerr = false;
  // Multipliers (refined) and the error they may still carry; the same in double;
  // the refinement's residual and correction.
  std::vector<long double> y, yerr, v, lim, res, corr;
  std::vector<double> yd, yderr;
  // Per column: in the factorised basis; the columns a check prices (neither basic
  // nor artificial), ascending.
  std::vector<char> basic;
  std::vector<int> priced_cols;
  // The factorised basis held as a phase-2 optimum: its values feasible and the
  // reported values `agreed` those of the basis (primal_known); no reduced cost
  // below its tolerance `priced_tol` under the costs `priced`, whose multipliers
  // are y (dual_known).
  bool primal_known = false, dual_known = false;
  // When the last check refused an optimum whose values lie off their bounds by
  // more than the cost allows: the dual simplex step that brings the costliest back
  // (its basis position and the column that enters there); -1 otherwise.
  int repair_position = -1, repair_column = -1;
  std::vector<double> agreed, priced;
  double priced_tol = 0.0;
  long double priced_floor = 0.0L, priced_objsize = 0.0L;
  void forget() {
    form = nullptr;
    primal_known = dual_known = false;
  }
};

// Whether the ending holds up. `why` gets the first reason it does not.
bool ending_holds(const Form& f, const Ending& e, const Options& opt, CheckWork& w, std::string* why = nullptr);

// The parts the check and the safeguarded solve share.
// Factorises the basis (unless w holds it) and computes its values and row sizes.
bool factor_basis(const Form& f, const int* basis, CheckWork& w);
// The values B^-1 b and the row sizes of the basis factorised in w.fresh.
void fresh_values(const Form& f, const int* basis, CheckWork& w);
// Whether every value of w.x is at or above zero (in phase 2 an artificial one at
// zero) within its tolerance; with_limits: every position's tolerance into w.lim.
bool values_feasible(const Form& f, const int* basis, bool phase1, const Options& opt, CheckWork& w,
                     std::string* why, bool with_limits = false);
// Whether the phase-1 sum (the artificial values by their phase-1 costs) stands
// above their rounding: a programme that phase 1 cannot bring to zero by more than
// its arithmetic can tell is infeasible.
bool phase1_sum_clear(const Form& f, const int* basis, CheckWork& w, std::string* why);
// Multipliers of the given costs into w.y; whether no column (artificial ones
// aside) has a reduced cost below zero beyond its tolerance, `tol` of its terms.
// The basis is the one factorised in w (factor_basis).
// `failing`: the first column found below its tolerance, or -1.
bool costs_optimal(const Form& f, const int* basis, const std::vector<double>& cost, double tol, CheckWork& w,
                   std::string* why, int* failing = nullptr);

// Iterative refinement on the fresh factorisation of B x = v (transpose: y B = v, v
// by position) from x as solved: the residual summed in long double from the
// programme's own columns, solved and added, until the correction no longer
// shrinks; err gets the size of the last correction, the error x may still carry.
void refine(const Form& f, const int* basis, CheckWork& w, bool transpose, const std::vector<long double>& v,
            std::vector<long double>& x, std::vector<long double>& err);
// The values w.x refined, with their error in w.xerr (once per factorised basis).
void refine_values(const Form& f, const int* basis, CheckWork& w);

// Whether a running method has drifted off its basis beyond what the check of an
// ending allows (reported_values_agree): x, by position after `pivots` pivots, are
// its values (column < 0: B x = b) or its B^-1 a_column (B x = a_column), and some
// row's residual is more than report_tol of the row's size (the right-hand side's
// and each term's) and what the check allows each term's value besides (the
// method's rounding, 1e-10 of the largest share; of B^-1 a_column also pivot_tol,
// below which the method takes an entry for zero), which values each within
// report_tol of themselves and that allowance cannot leave. O(entries of
// B). `res`, `size` and `allow` are scratch.
bool basis_drifted(const Form& f, const int* basis, const double* x, int column, long pivots, const Options& opt,
                   std::vector<long double>& res, std::vector<long double>& size, std::vector<long double>& allow,
                   std::string* why);

// Sizes of the rows at the values v of the basic columns (by position): |rhs| (when
// with_rhs) plus the size of every term.
void row_sizes(const Form& f, const int* basis, const std::vector<long double>& v, std::vector<long double>& out,
               bool with_rhs = true);
// The natural size of a value of column j at those row sizes (0 when every row of
// the column is empty).
long double natural_size(const Form& f, int j, const std::vector<long double>& rowsize);
// The tolerance of a reduced cost: `tol` of the sizes of its terms (its cost and
// each multiplier times entry), plus `err`, its rounding.
inline long double reduced_cost_tolerance(long double terms, double tol, long double err) {
  return (long double)tol * terms + err;
}

// Column j's reduced cost c - y a_j in long double, with the sum of its terms'
// sizes (the cost's and each multiplier times entry) and the error it may carry
// from the multipliers' errors `yerr`.
struct ReducedCost {
  long double d, terms, err;
};
inline ReducedCost reduced_cost(const Form& f, int j, long double c, const std::vector<long double>& y,
                                const std::vector<long double>& yerr) {
  ReducedCost r{c, std::fabs(c), 0.0L};
  for (int t = f.cstart[std::size_t(j)]; t < f.cstart[std::size_t(j) + 1]; ++t) {
    const std::size_t k = std::size_t(f.ridx[std::size_t(t)]);
    const long double a = f.cval[std::size_t(t)];
    r.d -= y[k] * a;
    r.terms += std::fabs(y[k] * a);
    r.err += yerr[k] * std::fabs(a);
  }
  return r;
}

} // namespace zeva::lp::detail
