#pragma once
// Commands by name. A menu item, a toolbar button, an accelerator and a button of
// a dialog all carry a command name; the name is the name of a slot (or
// Q_INVOKABLE method) without arguments on the window that should run it, or
// the name of a registered window class that is opened when no window has such
// a method. Names come only from the programs' own tables, never from data.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/file_guard.h"

namespace zeva::ui {

class ShellWindow;

// True when the object has an invokable method of that name taking no arguments.
bool has_command(const QObject* target, const QString& name);

// Calls the method of that name without arguments; false when there is none.
bool call_by_name(QObject* target, const QString& name);

// Whether the event is something a user does to the windows: mouse, keys and
// their shortcuts, wheel, touch, tablet, context menu, drag and drop, and a
// window's close button (a close the window system sends).
bool is_user_input(const QEvent& e);

// The allowance of one user's command for its waits for other programs
// (SaveWaits, platform/file_guard.h). Every command begins with user input,
// and the application makes one around the delivery of each (QtApplication,
// platform/ui/application.h): a menu item, a toolbar button, a key, a dialog's
// button, a grid's key, a window closed by its frame. One made inside a
// command that runs on adds nothing; one made in a window that a command
// opened and waits on (a nested event loop) is a command of its own, with a
// fresh allowance, and the one it stood in for comes back when it ends. It
// ends with the command, so that the next command starts afresh.
class CommandWaits {
public:
  CommandWaits();
  ~CommandWaits();
  CommandWaits(const CommandWaits&) = delete;
  CommandWaits& operator=(const CommandWaits&) = delete;

private:
  std::optional<SaveWaits> waits_;
  int outer_level_ = -1;
};

// Factories of window classes that a command can open, keyed by class name
// (for example "QENHAKKINDA"). The factory creates the window with the shell as
// owner; the shell shows it (a QDialog modally, a child window in the MDI area).
class WindowRegistry {
public:
  using Factory = std::function<QWidget*(ShellWindow* shell)>;

  static WindowRegistry& instance();
  void add(const QString& class_name, Factory factory);
  void remove(const QString& class_name);
  bool contains(const QString& class_name) const;
  QWidget* create(const QString& class_name, ShellWindow* shell) const;

private:
  std::map<QString, Factory> factories_;
};

// Registers a window class for the life of the program (use at namespace scope
// in the file that defines the class):
//   static zeva::ui::RegisterWindow<QENHAKKINDA> reg("QENHAKKINDA");
template <class W>
struct RegisterWindow {
  explicit RegisterWindow(const QString& name) {
    WindowRegistry::instance().add(name, [](ShellWindow* shell) -> QWidget* { return new W(shell); });
  }
};

} // namespace zeva::ui
