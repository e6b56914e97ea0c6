#include "shell/ui/program.h"

#include "editors/ui/set_report_dialogs.h"

#include <clocale>
#include <stdexcept>

#include "dialogs/ui/name_match_dialog.h"
#include "optimizer/ui/progress_dialogs.h"
#include "platform/ui/application.h"
#include "platform/ui/save_wait_screen.h"
#include "reports/sb_reporter.h"
#include "reports/ui/report_data_dialog.h"
#include "mixes/multi_mix.h"
#include "mixes/single_mix.h"
#include "startup/startup.h"
#include "startup/ui/user_dialogs.h"
#include "shell/ui/shell_window.h"
#include "platform/ui/message_box.h"

namespace zeva::ui {

std::vector<std::string> unwired_hooks() {
  std::vector<std::string> out;
  auto add = [&out](const char* owner, const std::vector<std::string>& names) {
    for (const std::string& n : names) out.push_back(std::string(owner) + "." + n);
  };
  add("SingleMixHooks", mixes::unset_hooks(mixes::single_mix().hooks));
  add("MultiMixHooks", mixes::unset_hooks(mixes::multi_mix().hooks));
  add("MultiMixPrompts", mixes::unset_hooks(mixes::multi_mix().prompts));
  return out;
}

std::unique_ptr<SSHELLWINDOW> open_shell(const std::vector<std::string>& argv) {
  auto shell = std::make_unique<SSHELLWINDOW>();
  // A command whose hook is missing would do part of its work and stop.
  if (const std::vector<std::string> missing = unwired_hooks(); !missing.empty()) {
    std::string names;
    for (const std::string& n : missing) names += " " + n;
    throw std::logic_error("unset hooks:" + names);
  }
  shell->RESETSHELLPOSITION();
  shell->show();
  // The feed-code table is checked once the shell opens; it reports its own failures.
  mixes::BASEFKCONTROL(notices_in(nullptr));
  const startup::CommandLineFile file = startup::command_line_file(argv);
  const QString path = QString::fromStdString(file.path.string());
  // The open operations report their own failures; their results are not needed here.
  auto has = [&](const char* signature) {
    return shell->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
  };
  if (file.kind == startup::CommandLineKind::SingleMix) {
    shell->SB_SOLUTION();
    if (has("DOOPENFILE_SB(QString,QString)"))
      QMetaObject::invokeMethod(shell.get(), "DOOPENFILE_SB", Q_ARG(QString, path), Q_ARG(QString, QStringLiteral("E")));
  } else if (file.kind == startup::CommandLineKind::MultiMix) {
    shell->MB_SOLUTION();
    if (has("DOOPENFILE_MB(QString)")) QMetaObject::invokeMethod(shell.get(), "DOOPENFILE_MB", Q_ARG(QString, path));
  }
  return shell;
}

void install_program_windows() {
  install_save_wait_cursor();
  install_progress_dialogs();
  // Names of a formula that the reference tables lack are put to the user.
  install_name_matching_dialog();
  // The report step of a solve: the report-data dialog, then the report files
  // beside the open data file.
  install_report_data_dialog();
  // The dialogs of the multi-mix set commands and reports.
  install_set_dialogs();
  reports::report_context().open_data_file = [] { return mixes::single_mix().SBDATAFILE; };
}

int run_formulation_program(int argc, char** argv) {
  Application app(argc, argv, "ZEVA_Tuvo12");
  // Numbers are read and written with "." whatever the desktop language.
  std::setlocale(LC_NUMERIC, "C");

  if (startup::start_program(notices_in(nullptr)) != startup::StartOutcome::Ready) return 1;
  install_program_windows();
  {
    ISLETMEGIRDLG start(nullptr);
    if (start.show_modal() != 1) return 0;
  }
  std::unique_ptr<SSHELLWINDOW> shell = open_shell(std::vector<std::string>(argv, argv + argc));
  return app.exec();
}

} // namespace zeva::ui
