#pragma once
// The solves by the names the windows call them, over the program's open
// formula (formula::sb()) and open set (formula::mbset()): thin wrappers of the
// plain solves of optimizer/roptimizer.h that read and write the session's state.
#include <string>
#include <vector>

#include "optimizer/roptimizer.h"

namespace zeva::mixes {

class SB_ROPTIMIZER : public optimizer::SolveResult {
public:
  // optimizer::solve() of formula::sb() with take_solve into it and optimizer::state().
  SB_ROPTIMIZER(WindowHandle oOwner, optimizer::SolveMode mode = optimizer::SolveMode::Silent,
                lp::Solver* warm = nullptr);
  // Report mode: finish_solve into formula::sb() and optimizer::state().
  void finish();

  std::size_t SCANEXTRUNC(const std::string& cName) const { return optimizer::SCANEXTRUNC(catalogue(), cName); }
  std::vector<std::string> KATBUL(const std::string& cName) const { return optimizer::KATBUL(*this, cName); }
};

class MB_ROPTIMIZER : public optimizer::SolveResult {
public:
  // optimizer::solve_set() of the open set (formula::mbset()) with
  // take_set_solve into it and optimizer::state().
  explicit MB_ROPTIMIZER(WindowHandle oOwner);
};

} // namespace zeva::mixes
