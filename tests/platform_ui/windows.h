#pragma once
// Small windows for the shell, dispatch and dialog tests.
#include <QCloseEvent>
#include <QStringList>

#include "platform/ui/dialog.h"
#include "platform/ui/shell_window.h"

namespace zeva::test {

// Records which of its commands ran.
class TestShell : public ui::ShellWindow {
  Q_OBJECT
public:
  QStringList ran;
  bool allow_close = true;
public slots:
  void SAVE() { ran << "shell:SAVE"; }
  void HELPINDEX() { ran << "shell:HELPINDEX"; }
  void FILEEXIT() { ran << "shell:FILEEXIT"; }

protected:
  bool QUERYCLOSE() override { return allow_close; }
};

// Its SAVE changes the mode: the menu that ran the command is replaced.
class ModeShell : public ui::ShellWindow {
  Q_OBJECT
public:
  int modes = 0;
public slots:
  void SAVE() {
    ++modes;
    set_menu(ui::MenuTable{"SB", {ui::popup(5, "&Yazım", "_YAZIM"), ui::item(51, "&Sil", "FDELETE"), ui::end_popup()}, {}});
  }
};

class Editor : public ui::ChildWindow {
  Q_OBJECT
public:
  Editor(ui::ShellWindow* shell, const QString& name, QStringList* log) : ChildWindow(shell, name), log_(log) {}
  bool refuse = false;
  int closes = 0;
  bool MENUCOMMAND(const QString& command) override {
    if (!command.startsWith("YAZıM_DÜZENLE_")) return false;
    *log_ << objectName() + ":" + command;
    return true;
  }
public slots:
  void SAVE() { *log_ << objectName() + ":SAVE"; }
  void FDELETE() { *log_ << objectName() + ":FDELETE"; }

protected:
  bool QUERYCLOSE() override { return !refuse; }
  void on_close() override {
    ++closes;
    *log_ << objectName() + ":closed";
  }

private:
  QStringList* log_;
};

// A window class that commands open by name.
class AboutBox : public ui::ChildWindow {
  Q_OBJECT
public:
  static int created;
  explicit AboutBox(ui::ShellWindow* shell) : ChildWindow(shell, "QENHAKKINDA") { ++created; }
};

class CountingDialog : public ui::Dialog {
  Q_OBJECT
public:
  explicit CountingDialog(QWidget* owner) : Dialog(owner, "TEST_DLG") {
    resize_du(120, 60);
    add_button("PBTAMAM", "Tamam", 10, 40, 40, 14, true);
  }
  ~CountingDialog() override { ++destroyed; }
  static int destroyed;
  int closes = 0;
  int cancels = 0;
  bool keep_open = false;
public slots:
  void PBTAMAM() { end_dialog(1); }
  void PBIPTAL() {
    ++cancels;
    if (!keep_open) end_dialog(0);
  }

protected:
  void on_close() override {
    ++closes;
    end_dialog(5);  // ending again from inside the close work must be harmless
  }
};

} // namespace zeva::test
