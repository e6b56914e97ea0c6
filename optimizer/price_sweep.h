#pragma once
// A price sweep over solved programmes: each programme is solved once per price
// step with one column's cost set to the step's price, every step after the
// first starting from the previous step's optimal basis (lp::Solver::resolve).
// Programmes are independent, so they run on parallel threads; each programme's
// steps run in order on one solver, and the results are those of a sequential run.
#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "optimizer/simplex.h"

namespace zeva::lp {

struct SweepItem {
  Problem programme;
  int column = -1;  // the column whose cost the steps set; -1: solved with its own costs
};

// Lets another thread follow a running sweep and stop it. A stopped sweep
// solves nothing more once the solves under way have ended; its programmes then
// hold fewer results than there are steps.
struct SweepControl {
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> solved{0};  // solves finished so far
  // When set, each solution is handed to it (on the thread that solved it,
  // programme by programme in step order) instead of being kept in the results.
  std::function<void(std::size_t item, std::size_t step, const Solution&)> on_solution;
  // When set, runs before each solve on the thread that solves it (several
  // threads may run it at once); the solve follows only when `stop` is still
  // clear afterwards. A test holds or stops a sweep at a known point with it.
  std::function<void(SweepControl&)> before_solve;
};

// results[i][s]: programme i at price step s. `threads` 0: one per processor the
// process may run on (its CPU set),
// at most one per programme; 1: on the calling thread.
std::vector<std::vector<Solution>> sweep_prices(const std::vector<SweepItem>& items, const std::vector<double>& prices,
                                                unsigned threads = 0, const Options& opt = {},
                                                SweepControl* control = nullptr);

} // namespace zeva::lp
