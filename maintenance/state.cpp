#include "maintenance/state.h"

#include "platform/session.h"

namespace zeva::maint {

MaintenanceState& state() { return session().part<MaintenanceState>(); }

} // namespace zeva::maint
