#pragma once
// The MDI shell base of both programs and the base of its child windows.
//
// ShellWindow owns every child: a child registers with ADDCHILD when it opens
// and leaves with DELETECHILD when it closes; GETDWINDOW finds an open child by
// its class name so that a command brings it forward instead of opening a
// second one. The shell carries one Menu (menu bar, toolbar and accelerators)
// at a time and swaps it whole with the mode; while the active child has a menu
// of its own, that menu is shown instead. Every command is dispatched by name:
// the active child's method first, then the shell's, then a registered window
// class of that name, which the shell opens.
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/help_display.h"
#include "platform/ui/menu.h"

namespace zeva::ui {

class ChildWindow;

enum class Dispatched { Child, Shell, Opened, Raised, Unknown };

class ShellWindow : public QMainWindow {
  Q_OBJECT
public:
  explicit ShellWindow(QWidget* parent = nullptr);
  ~ShellWindow() override;

  QMdiArea* mdi_area() const { return mdi_; }

  // Puts a new menu of the mode on the shell (the previous one is destroyed).
  Menu* set_menu(const MenuTable& table);
  Menu* menu() const { return menu_.get(); }
  // The menu on screen: the active child's own menu, else the shell's.
  Menu* shown_menu() const { return shown_; }

  // Runs a command by name (see the file comment).
  Dispatched dispatch(const QString& command);
  // The shell runs the command itself: a method of its own or of the objects
  // it hands commands to.
  virtual bool answers(const QString& command) const;
  // The shell runs the command or opens the window class of that name.
  bool resolves(const QString& command) const;

  // The active MDI child's widget, or null.
  QWidget* active_child() const;

  // Child-window bookkeeping.
  void ADDCHILD(QWidget* window);
  void DELETECHILD(QWidget* window);
  QWidget* GETDWINDOW(const QString& class_name) const;
  std::vector<QWidget*> children_list() const;
  // Puts a child into the MDI area at the canvas's top-left corner, sized to the
  // canvas unless keep_size, shows it, makes it active and registers it.
  QMdiSubWindow* open_child(QWidget* window, bool keep_size = false);
  // Shows, raises and activates an open child.
  void bring_forward(QWidget* window);
  // Opens the window class of that name, or brings its open window forward.
  Dispatched open_window_class(const QString& class_name);

  // Help (HELPOPEN): the display over the program's help file, kept by the
  // shell; show_help opens it at a topic or, when it is open, moves it there
  // and raises it. A guide that cannot be read is reported in a box.
  void open_help(const std::filesystem::path& help_file);
  HelpDisplay* help_display() const { return help_; }
  void show_help(const QString& topic);

  // The desktop session is ending (the session manager's commitDataRequest).
  // When it lets the program ask (`may_ask`), the shell's close runs with its
  // questions, and false (a question answered İptal, the quit refused) asks
  // the session to stay; agreed, the close that follows asks nothing again.
  // When nothing may be asked, nothing is saved either: the files stay as last
  // saved (each is replaced whole or not at all) and the edits stay in the
  // windows for as long as the session lets the program run.
  bool session_may_end(bool may_ask);

  // Status bar: a transient message, and the clock at its right end.
  Q_INVOKABLE void STATUSMESSAGE(const QString& text);
  QString status_text() const;
  QLabel* clock() const { return clock_; }

signals:
  // A child joined the list (it opened) or left it (it closed).
  void children_changed();

public slots:
  // Closes every listed child through its own close handling.
  void CLOSECHILDREN();
  // The same, except the child of that class, which stays open.
  void CLOSECHILDREN2(const QString& keep_class = QStringLiteral("OALL_ING_WIN"));
  void WINDOWTILE();
  void WINDOWCASCADE();
  void WINDOWICON();

  // Refreshes which menu is shown (called when the active child changes).
  void update_menu();
  // Takes a menu off the screen before it is destroyed.
  void forget_menu(Menu* m);

protected:
  // The close question; true lets the shell close. The base asks nothing.
  virtual bool QUERYCLOSE() { return true; }
  // Commands that no slot can carry (names that are no C++ identifiers): true
  // when handled. Asked after the slots of the same window.
  virtual bool MENUCOMMAND(const QString& /*command*/) { return false; }
  // Popups of the shell's own menu that stand in the menu bar beside those of
  // a child window's menu (before its last popup, the help).
  virtual std::vector<QMenu*> popups_beside_child_menu() const { return {}; }
  void closeEvent(QCloseEvent* event) override;

private:
  void show_menu(Menu* m);
  void tick_clock();

  QMdiArea* mdi_ = nullptr;
  std::unique_ptr<Menu> menu_;
  Menu* shown_ = nullptr;
  std::vector<QPointer<QWidget>> children_;
  QLabel* clock_ = nullptr;
  QTimer clock_timer_;
  QPointer<HelpDisplay> help_;
  bool closing_agreed_ = false;
};

// Base of the shell's child windows (editors, pads, modeless windows). The
// object name is the class name by which the shell finds the window again.
class ChildWindow : public QWidget {
  Q_OBJECT
public:
  ChildWindow(ShellWindow* shell, const QString& class_name);
  ~ChildWindow() override;

  ShellWindow* shell() const { return shell_; }
  const QString& class_name() const { return class_name_; }

  // A menu of the child's own, shown while the child is active.
  Menu* set_menu(const MenuTable& table);
  Menu* own_menu() const { return menu_.get(); }
  // A context menu for the child (right button); its commands go to the child
  // first, then to the shell.
  Menu* set_context_menu(const MenuTable& table);
  Menu* context_menu() const { return context_.get(); }
  void popup_context_menu(const QPoint& global_pos);

  // Runs a command on this window: its slot of that name, else MENUCOMMAND.
  bool send(const QString& command);
  // The window runs the command itself (what send would run).
  virtual bool answers(const QString& command) const;
  // The window or its shell runs the command, as an item of its menus does.
  bool resolves(const QString& command) const;
  // Commands that no slot can carry (names that are no C++ identifiers, such as
  // "YAZıM_DÜZENLE_SOL"): true when handled.
  virtual bool MENUCOMMAND(const QString& /*command*/) { return false; }

  // Placement in the dialog units of the window's resource (the window's font
  // is the dialog font, see dialog.h).
  DialogUnits units() const { return DialogUnits::layout(this); }
  void resize_du(int w, int h) { resize(units().x(w), units().y(h)); }
  void place_du(QWidget* control, int x, int y, int w, int h) {
    if (control) control->setGeometry(units().rect(x, y, w, h));
  }

public slots:
  void STATUSMESSAGE(const QString& text);

public:

  // Closes the window through its one closing path; true when it closed.
  bool end_window();
  bool is_closed() const { return closed_; }

protected:
  // The close query; false keeps the window open.
  virtual bool QUERYCLOSE() { return true; }
  // The window's own close work (write-back etc.). Runs once.
  virtual void on_close() {}
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  QPointer<ShellWindow> shell_;
  QString class_name_;
  std::unique_ptr<Menu> menu_;
  std::unique_ptr<Menu> context_;
  bool closed_ = false;
};

} // namespace zeva::ui
