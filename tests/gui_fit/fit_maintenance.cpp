// The maintenance program's dialogs and windows.
#include "fit_registry.h"
#include "maintenance/conversion.h"
#include "maintenance/startup.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/ui/main_shell.h"
#include "shell/ui/splash_screen.h"

namespace zeva::fit {
namespace {

using namespace zeva::maint_ui;

const bool registered = add({
    {"maint_OPOPENDLG", [](Context&) -> QWidget* { return new OPOPENDLG(nullptr); }},
    {"maint_ISLETME_DETAY_DLG", [](Context&) -> QWidget* { return new ISLETME_DETAY_DLG(nullptr); }},
    {"maint_ISLETME_DETAY_DLG_base", [](Context&) -> QWidget* { return new ISLETME_DETAY_DLG(nullptr, true); }},
    {"maint_XQFOLDERDIALOGWINDOW", [](Context&) -> QWidget* { return new XQFOLDERDIALOGWINDOW(nullptr); }},
    {"maint_XQFDLGFORRMDONUS", [](Context&) -> QWidget* {
       return new XQFDLGFORRMDONUS(nullptr, *maint::find_conversion_command("OK_26DONUS"));
     }},
    {"maint_ALERT", [](Context&) -> QWidget* { return new maint_ui::ALERT(nullptr); }},
    {"maint_HELPABOUT", [](Context&) -> QWidget* { return new HELPABOUT(nullptr); }},
    {"maint_SPLASHSCREEN", [](Context&) -> QWidget* {
       return new ui::SPLASHSCREEN(nullptr, QString::fromUtf8(maint::kSplashText));
     }},
    {"maint_SSHELLWINDOW", [](Context&) -> QWidget* { return new maint_ui::SSHELLWINDOW(); }},
});

} // namespace
} // namespace zeva::fit
