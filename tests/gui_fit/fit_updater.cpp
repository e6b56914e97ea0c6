// The maintenance program's update window.
#include "fit_registry.h"
#include "platform/settings.h"
#include "updater/ftp_setup.h"
#include "updater/ui/ftp_window.h"

namespace zeva::fit {
namespace {

const bool fit_updater_registered = add({
    {"FTPWIN",
     [](Context&) -> QWidget* {
       // Plain transfers allowed for the built-in server, so that the warning about them shows too.
       write_setting(updater::kPlainServersSetting, updater::kDefaultServer);
       return new ui::FTPWIN(nullptr);
     }},
});

} // namespace
} // namespace zeva::fit
