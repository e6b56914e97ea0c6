#include "mixes/open_formula_solves.h"

#include "optimizer/optimizer_state.h"

namespace zeva::mixes {

namespace op = zeva::optimizer;

SB_ROPTIMIZER::SB_ROPTIMIZER(WindowHandle oOwner, op::SolveMode mode, lp::Solver* warm)
    : SolveResult(op::solve(formula::sb(), mode, {oOwner, warm, &op::state().alert_counter})) {
  op::take_solve(*this, formula::sb(), op::state());
}

void SB_ROPTIMIZER::finish() { op::finish_solve(*this, formula::sb(), op::state()); }

MB_ROPTIMIZER::MB_ROPTIMIZER(WindowHandle oOwner) : SolveResult(op::solve_set(formula::mbset(), {oOwner})) {
  op::take_set_solve(*this, formula::mbset(), op::state());
}

} // namespace zeva::mixes
