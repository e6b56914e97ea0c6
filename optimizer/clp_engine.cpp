#include "optimizer/clp_engine.h"

#include <coin/ClpEventHandler.hpp>
#include <coin/ClpSimplex.hpp>

namespace zeva::lp::detail {

namespace {

// Shows CLP's iterations as turns of the solve and stops it when asked.
class ClpTurns : public ClpEventHandler {
public:
  ClpTurns(SolveProgress* progress, long shown_before) : progress_(progress), shown_before_(shown_before) {}
  int event(Event what) override {
    if (what != endOfIteration || !progress_ || !model_) return -1;
    if (progress_->stop_requested()) return 0;
    progress_->step(int(shown_before_ + model_->numberIterations()), model_->sumPrimalInfeasibilities() > 0.0 ? 1 : 2);
    return -1;
  }
  ClpEventHandler* clone() const override { return new ClpTurns(*this); }

private:
  SolveProgress* progress_;
  long shown_before_;
};

// Per row of the form: the added column that stands for the row's slack in a basis
// (the slack of a <= row, the surplus of a >= row, the artificial of an = row).
std::vector<int> row_columns(const Form& f) {
  std::vector<int> out(std::size_t(f.m));
  for (int j = f.n; j < f.N; ++j) {
    const int k = f.unit_row(j);
    const bool art_or_slack = j >= f.N - f.m;
    if (f.sense[std::size_t(k)] == RowSense::Greater ? !art_or_slack : art_or_slack) out[std::size_t(k)] = j;
  }
  return out;
}

} // namespace

ClpOutcome clp_solve(const Form& f, const int* start, SolveProgress* progress, long shown_before, long iteration_limit,
                     double dual_tolerance) {
  ClpOutcome out;
  const int m = f.m, n = f.n;
  const std::size_t rows = std::size_t(m);
  std::vector<double> row_lo(rows), row_up(rows), col_lo(std::size_t(n), 0.0), col_up(std::size_t(n), COIN_DBL_MAX);
  for (std::size_t i = 0; i < rows; ++i) {
    row_lo[i] = f.sense[i] == RowSense::Less ? -COIN_DBL_MAX : f.rhs[i];
    row_up[i] = f.sense[i] == RowSense::Greater ? COIN_DBL_MAX : f.rhs[i];
  }
  ClpSimplex model;
  model.setLogLevel(0);
  model.loadProblem(n, m, f.cstart.data(), f.ridx.data(), f.cval.data(), col_lo.data(), col_up.data(),
                    f.cost2.data(), row_lo.data(), row_up.data());
  if (iteration_limit > 0) model.setMaximumIterations(int(std::min<long>(iteration_limit, 2000000000L)));
  if (progress) {
    ClpTurns turns(progress, shown_before);
    model.passInEventHandler(&turns);
  }
  model.createStatus();
  if (start) {
    // The starting basis: its structural columns and the rows whose added column is
    // basic; every other column at zero and row at its right-hand side. A basis of
    // two added columns on one row is not one CLP can take.
    std::vector<char> col_basic(std::size_t(n), 0), row_basic(rows, 0);
    int count = 0;
    for (int i = 0; i < m; ++i) {
      const int j = start[i];
      if (j < 0 || j >= f.N) break;
      char& b = j < n ? col_basic[std::size_t(j)] : row_basic[std::size_t(f.unit_row(j))];
      count += !b;
      b = 1;
    }
    if (count == m) {
      for (int j = 0; j < n; ++j)
        model.setColumnStatus(j, col_basic[std::size_t(j)] ? ClpSimplex::basic : ClpSimplex::atLowerBound);
      for (int i = 0; i < m; ++i)
        model.setRowStatus(i, row_basic[std::size_t(i)]                       ? ClpSimplex::basic
                              : f.sense[std::size_t(i)] == RowSense::Less ? ClpSimplex::atUpperBound
                                                                            : ClpSimplex::atLowerBound);
    }
  }
  if (dual_tolerance > 0.0) {
    model.setDualTolerance(dual_tolerance);
    model.primal();
  } else {
    model.dual();
  }
  out.pivots = model.numberIterations();
  out.stopped = model.status() == 5;
  out.optimal = model.isProvenOptimal();
  const std::vector<int> slack_of = row_columns(f);
  out.basis.reserve(rows);
  for (int j = 0; j < n; ++j)
    if (model.getColumnStatus(j) == ClpSimplex::basic) out.basis.push_back(j);
  for (int i = 0; i < m; ++i)
    if (model.getRowStatus(i) == ClpSimplex::basic) out.basis.push_back(slack_of[std::size_t(i)]);
  if (out.basis.size() != rows) out.basis.clear();
  return out;
}

} // namespace zeva::lp::detail
