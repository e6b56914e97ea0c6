#pragma once
// A programme in the equality form the solvers work on: rows with a negative
// right-hand side turned around, then the structural columns, one surplus column
// (-1) per >= row, and one artificial (= and >= rows) or slack (<= rows) column per
// row, so that the starting basis is the identity. Shared by the method
// (simplex.cpp), the check of its endings (ending_check.h) and the safeguarded
// re-solve (safeguarded_simplex.h), which all name columns the same way.
#include <vector>

#include "optimizer/simplex.h"

namespace zeva::lp::detail {

struct Form {
  int m = 0, n = 0, N = 0;
  std::vector<double> sign;  // +1, or -1 for a row turned around
  std::vector<RowSense> sense;
  std::vector<double> rhs;   // turned around with its row
  std::vector<int> cstart, ridx;  // A by columns (rows ascending)
  std::vector<double> cval;
  std::vector<int> rstart, rcol;  // A by rows: the columns of each row, ascending
  std::vector<char> is_art;
  std::vector<double> cost1, cost2;  // phase 1 (1 on artificial columns), phase 2
  double bmax = 1.0;  // max(1, largest |right-hand side|)
  // The rows as given, for same_rows.
  std::vector<std::pair<int, double>> given_coef;
  std::vector<size_t> given_start;
  std::vector<double> given_rhs;
  std::vector<RowSense> given_sense;
  std::vector<int> fill_;  // build's scratch

  void build(const Problem& p);
  // Whether p's rows are those this form was built from: the same senses,
  // right-hand sides and coefficients as given (so they are as valid as those were).
  bool same_rows(const Problem& p) const;
  // An added (surplus, artificial or slack) column, and the row of its single entry.
  bool added(int j) const { return j >= n; }
  int unit_row(int j) const { return ridx[std::size_t(cstart[std::size_t(j)])]; }
};

// The values sol.x against the rows as given: sol.activity and sol.row_violated.
// Whether a row is broken beyond Options::check_tol (relative to its largest term)
// or a value is below zero beyond check_tol x bmax.
bool check_rows(const Problem& p, const Options& opt, double bmax, Solution& sol);

} // namespace zeva::lp::detail
