#pragma once
// The shell base of both programs: the commands their shell windows share, by
// the same names in both menus (the saved rectangle, help, the user dialog,
// exit).
#include <QString>
#include <QWidget>

#include "platform/ui/shell_window.h"

namespace zeva::ui {

// The saved rectangle "QENScrPos" (written only by the menu command, read when
// the shell opens).
void save_shell_rectangle(QWidget* shell);
void restore_shell_rectangle(QWidget* shell);

class ProgramShell : public ShellWindow {
  Q_OBJECT
public:
  // help_file: the program's guide in the program folder, opened in the help
  // display when the shell is built.
  ProgramShell(QWidget* parent, const QString& help_file);

public slots:
  void SAVESCREENSIZEPOS();
  void RESETSHELLPOSITION();
  // The help display over the program folder's guide.
  void HELPOPEN();
  void HELPINDEX();
  void HELPCONTENTS();
  // The add-user and change-password dialog, for the logged-on user.
  void ADDNEWUSER();
  void CHANGEUANDP();
  void FILEEXIT();

private:
  void user_dialog(const char* caption, bool add_mode);
  QString help_file_;
};

} // namespace zeva::ui
