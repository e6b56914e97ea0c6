#include "startup/ui/shell_base.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "platform/settings.h"
#include "startup/startup.h"
#include "startup/ui/user_dialogs.h"

namespace zeva::ui {

void save_shell_rectangle(QWidget* shell) {
  const QRect r = shell->frameGeometry();
  Notice failure;
  startup::save_setting_reported("QENScrPos", startup::format_screen_rect({r.x(), r.y(), r.width(), r.height()}),
                               &failure);
  show_notice(nullptr, failure);
}

void restore_shell_rectangle(QWidget* w) {
  startup::ScreenRect r;
  if (!startup::parse_screen_rect(read_setting("QENScrPos"), &r)) return;
  const QRect want(r.x, r.y, r.width, r.height);
  // A rectangle on no screen (a monitor since removed) is ignored.
  bool visible = false;
  for (QScreen* s : QGuiApplication::screens()) visible = visible || s->geometry().intersects(want);
  if (!visible) return;
  w->move(want.topLeft());
  w->resize(want.size() - (w->frameGeometry().size() - w->geometry().size()));
  w->raise();
}

ProgramShell::ProgramShell(QWidget* parent, const QString& help_file) : ShellWindow(parent), help_file_(help_file) {
  HELPOPEN();
}

void ProgramShell::SAVESCREENSIZEPOS() { save_shell_rectangle(this); }
void ProgramShell::RESETSHELLPOSITION() { restore_shell_rectangle(this); }
void ProgramShell::HELPOPEN() { open_help(folder_set().PROGFOLDER / help_file_.toStdString()); }
void ProgramShell::HELPINDEX() { show_help_topic(this, "HelpIndex"); }
void ProgramShell::HELPCONTENTS() { show_help_topic(this, "HelpContents"); }

void ProgramShell::user_dialog(const char* caption, bool add_mode) {
  if (startup::state().CURRENTUSER.empty()) {
    ERRMESS(this, "Oturum açmış bir kullanıcı yok: kullanıcı eklenemez, parola değiştirilemez!");
    return;
  }
  NEWPASSWORDDIALOG dialog(this, caption, add_mode);
  dialog.show_modal();
}

void ProgramShell::ADDNEWUSER() { user_dialog("Yeni Kullanıcı Ekle", true); }
void ProgramShell::CHANGEUANDP() { user_dialog("Ad ve Parola Değiştir", false); }
void ProgramShell::FILEEXIT() { close(); }

} // namespace zeva::ui

#include "moc_shell_base.cpp"
