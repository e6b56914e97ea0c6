/*
 * Builds the equality form the solvers share from a Problem and checks a solution's values against
 * the rows as given. build turns each row with a negative right-hand side around, then lays A out
 * twice: by columns (cstart, ridx, cval) and by rows (rstart, rcol). It also fills the two phase
 * costs and copies the rows as given, so that same_rows can later compare a programme exactly.
 * check_rows reads only the Problem and sol.x, never the form's arrays.
 */
#include "optimizer/simplex_form.h"

#include <algorithm>
#include <cmath>

namespace zeva::lp::detail {

// Two passes: the first counts each structural column's entries into cstart[j + 1] and sizes every
// row's column list, and the second writes them through the fill_ cursors. Because rows are
// visited in order, each column's rows come out ascending.
void Form::build(const Problem& p) {
  m = p.row_count();
  n = p.columns();
  sign.assign(size_t(m), 1.0);
  sense.resize(size_t(m));
  rhs.resize(size_t(m));
  bmax = 1.0;
  int surplus = 0;
  for (int i = 0; i < m; ++i) {
    const Row& r = p.rows[size_t(i)];
    RowSense s = r.sense;
    if (r.rhs < 0) {  // turned around so that the starting basis is feasible
      sign[size_t(i)] = -1.0;
      if (s == RowSense::Greater) s = RowSense::Less;
      else if (s == RowSense::Less) s = RowSense::Greater;
    }
    sense[size_t(i)] = s;
    rhs[size_t(i)] = r.rhs * sign[size_t(i)];
    // bmax takes |r.rhs| before the turn, so a turned row scales tolerances the same as it would
    // unturned.
    bmax = std::max(bmax, std::fabs(r.rhs));
    if (s == RowSense::Greater) ++surplus;
  }
  // Example: 3 structural columns and rows =, >=, <= give surplus 1, so N = 3 + 1 + 3 = 7.
  N = n + surplus + m;

  // Structural columns: the rows transposed; then one surplus column per >= row,
  // then one artificial or slack column per row. By rows, columns ascending: the
  // row's structural columns as given (ascending, zeros left out), its surplus
  // column, its artificial or slack column.
  cstart.assign(size_t(N) + 1, 0);
  rstart.resize(size_t(m) + 1);
  int t = 0;
  for (int i = 0; i < m; ++i) {
    rstart[size_t(i)] = t;
    for (auto& [j, v] : p.rows[size_t(i)].coef)
      if (v != 0.0) {
        ++cstart[size_t(j) + 1];
        ++t;
      }
    // A >= row also lists its surplus column, so it has two added columns where other rows have
    // one.
    t += sense[size_t(i)] == RowSense::Greater ? 2 : 1;
  }
  rstart[size_t(m)] = t;
  // The prefix sum covers only the structural columns; the starts of the added columns are set as
  // they are written below.
  for (int j = 0; j < n; ++j) cstart[size_t(j) + 1] += cstart[size_t(j)];
  const size_t nnz_struct = size_t(cstart[size_t(n)]);
  ridx.resize(nnz_struct + size_t(surplus + m));
  cval.resize(ridx.size());
  rcol.resize(size_t(t));
  fill_.assign(cstart.begin(), cstart.begin() + n);
  // In the example, art0 = 4, so the slack of row 2 is column 6.
  const int art0 = n + surplus;  // the artificial or slack column of row i is art0 + i
  int next_surplus = n;
  for (int i = 0; i < m; ++i) {
    int* rc = rcol.data() + rstart[size_t(i)];
    const double sg = sign[size_t(i)];
    for (auto& [j, v] : p.rows[size_t(i)].coef)
      if (v != 0.0) {
        const int at = fill_[size_t(j)]++;
        ridx[size_t(at)] = i;
        cval[size_t(at)] = v * sg;
        *rc++ = j;
      }
    if (sense[size_t(i)] == RowSense::Greater) *rc++ = next_surplus++;
    *rc = art0 + i;
  }
  int col = n, at = int(nnz_struct);
  is_art.assign(size_t(N), 0);
  cost1.assign(size_t(N), 0.0);
  cost2.assign(size_t(N), 0.0);
  for (int j = 0; j < n; ++j) cost2[size_t(j)] = p.cost[size_t(j)];
  for (int i = 0; i < m; ++i)
    if (sense[size_t(i)] == RowSense::Greater) {
      ridx[size_t(at)] = i;
      cval[size_t(at++)] = -1.0;
      // Every added column holds one entry, so its end is the current fill position.
      cstart[size_t(++col)] = at;
    }
  for (int i = 0; i < m; ++i) {
    ridx[size_t(at)] = i;
    cval[size_t(at++)] = 1.0;
    // The sense is read after the turn, so a <= row with a negative right-hand side gets an
    // artificial column, not a slack.
    if (sense[size_t(i)] != RowSense::Less) {
      is_art[size_t(col)] = 1;
      cost1[size_t(col)] = 1.0;
    }
    cstart[size_t(++col)] = at;
  }

  given_start.resize(size_t(m) + 1);
  given_rhs.resize(size_t(m));
  given_sense.resize(size_t(m));
  given_coef.clear();
  for (int i = 0; i < m; ++i) {
    const Row& r = p.rows[size_t(i)];
    // Zero coefficients are kept here, unlike in A, so same_rows compares the rows exactly as
    // given with ==.
    given_start[size_t(i)] = given_coef.size();
    given_rhs[size_t(i)] = r.rhs;
    given_sense[size_t(i)] = r.sense;
    given_coef.insert(given_coef.end(), r.coef.begin(), r.coef.end());
  }
  given_start[size_t(m)] = given_coef.size();
}

bool Form::same_rows(const Problem& p) const {
  if (p.row_count() != m || p.columns() != n) return false;
  for (int i = 0; i < m; ++i) {
    const Row& r = p.rows[size_t(i)];
    const size_t b = given_start[size_t(i)], e = given_start[size_t(i) + 1];
    if (r.rhs != given_rhs[size_t(i)] || r.sense != given_sense[size_t(i)] || r.coef.size() != e - b ||
        !std::equal(r.coef.begin(), r.coef.end(), given_coef.begin() + std::ptrdiff_t(b)))
      return false;
  }
  return true;
}

bool check_rows(const Problem& p, const Options& opt, double bmax, Solution& sol) {
  const int m = p.row_count(), n = p.columns();
  sol.activity.assign(size_t(m), 0.0);
  sol.row_violated.assign(size_t(m), 0);
  bool broken = false;
  for (int i = 0; i < m; ++i) {
    const Row& row = p.rows[size_t(i)];
    // Starting from |rhs| makes the tolerance scale with the largest of the row's terms and its
    // right-hand side.
    double s = 0.0, mag = std::fabs(row.rhs);
    for (auto& [j, v] : row.coef) {
      s += v * sol.x[size_t(j)];
      mag = std::max(mag, std::fabs(v * sol.x[size_t(j)]));
    }
    sol.activity[size_t(i)] = s;
    const double tol = opt.check_tol * std::max(1.0, mag);
    bool bad = false;
    if (row.sense == RowSense::Equal) bad = std::fabs(s - row.rhs) > tol;
    else if (row.sense == RowSense::Greater) bad = s < row.rhs - tol;
    else bad = s > row.rhs + tol;
    sol.row_violated[size_t(i)] = bad ? 1 : 0;
    broken = broken || bad;
  }
  for (int j = 0; j < n; ++j)
    if (sol.x[size_t(j)] < -opt.check_tol * bmax) broken = true;
  return broken;
}

} // namespace zeva::lp::detail
