#include "maintenance/ui/program.h"

#include <clocale>

#include "maintenance/startup.h"
#include "maintenance/ui/main_shell.h"
#include "platform/ui/application.h"
#include "startup/ui/splash_screen.h"
#include "platform/ui/message_box.h"

namespace zeva::maint_ui {

std::unique_ptr<SSHELLWINDOW> start_maintenance(const StartOptions& options, int* exit_code) {
  *exit_code = 1;
  if (maint::start_program(notices_in(nullptr)) != maint::StartOutcome::Ready) return nullptr;
  // The splash deletes itself when its time is up.
  auto* splash = new ui::SPLASHSCREEN(nullptr, QString::fromUtf8(maint::kSplashText));
  splash->SHOW(options.splash_ms);
  auto shell = std::make_unique<SSHELLWINDOW>();
  shell->RESETSHELLPOSITION();
  shell->show();
  if (!shell->ISLETMEAC()) {
    *exit_code = 0;
    return nullptr;
  }
  *exit_code = 0;
  return shell;
}

int run_maintenance_program(int argc, char** argv) {
  ui::Application app(argc, argv, "ZEVA_Rod11");
  // Numbers are read and written with "." whatever the desktop language.
  std::setlocale(LC_NUMERIC, "C");
  int exit_code = 0;
  std::unique_ptr<SSHELLWINDOW> shell = start_maintenance(StartOptions{}, &exit_code);
  if (!shell) return exit_code;
  return app.exec();
}

} // namespace zeva::maint_ui
