#include "optimizer/optimizer_state.h"

#include "platform/session.h"

namespace zeva::optimizer {

OptimizerState& state() { return session().part<OptimizerState>(); }

} // namespace zeva::optimizer
