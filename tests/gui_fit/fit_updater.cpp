// The maintenance program's update window.
#include "fit_registry.h"
#include "updater/ui/ftp_window.h"

namespace zeva::fit {
namespace {

const bool registered = add({
    {"FTPWIN", [](Context&) -> QWidget* { return new ui::FTPWIN(nullptr); }},
});

} // namespace
} // namespace zeva::fit
