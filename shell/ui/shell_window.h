#pragma once
// The formulation program's shell window: start, single-mix and multi-mix
// menus, the closing sequence, the matrix-source toggle and the report pads'
// host; the saved rectangle, help, the user commands and exit come from the
// shell base of both programs.
#include <memory>

#include "startup/ui/shell_base.h"

namespace zeva::ui {

class PadHost;

class SSHELLWINDOW : public ProgramShell {
  Q_OBJECT
public:
  enum class Mode { Start, SingleMix, MultiMix };

  explicit SSHELLWINDOW(QWidget* parent = nullptr);
  ~SSHELLWINDOW() override;

  Mode mode() const { return mode_; }
  PadHost* pads() const { return pads_.get(); }

  // The exit question and what comes before it; true lets the shell close.
  bool ask_to_close() { return QUERYCLOSE(); }

  // Puts the menu of the mode on the shell again (after a report pad).
  void put_mode_menu();

public slots:
  void ENDOFSOLAPP();
  void SB_SOLUTION();
  void MB_SOLUTION();
  void ACTMATMUHTEVASI();
  void HABOUT();
  void CLOSEWINDOWSEXIST();
  // Single-mix open (command line, start menu); see shell/ui/single_commands.h.
  bool DOOPENFILE_SB(const QString& path, const QString& mode);
  // Multi-mix open (command line); see shell/ui/multi_commands.h.
  bool DOOPENFILE_MB(const QString& path);

  // The report pads' commands.
  void REPORTPAD();
  void FILEPRINTERSETUP();
  void RE_FILEOPEN();
  void RE_FILENEW();
  void RETURNTOMAIN();
  void RE_CONTEXTHELP();
  void CLOSINGCHILD();

protected:
  bool QUERYCLOSE() override;
  // Files dropped on the shell open in report pads (DROP).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The single-mix commands live in SingleMixCommands, the multi-mix ones in
  // MultiMixCommands.
  bool MENUCOMMAND(const QString& command) override;
  bool answers(const QString& command) const override;
  // In multi-mix mode the windows of the set show the multi-mix menu's
  // "&Tüm Formüller" and "Tek &Formül Verileri" beside their own popups, so that
  // the formula's other windows (and the set's) can be reached from any of them.
  std::vector<QMenu*> popups_beside_child_menu() const override;

private:
  void start_menu();
  // ENDOFSOLAPP: closes the mode's file or set (with its questions) and puts
  // the start menu on; false when the file or set stays open, and the mode.
  bool leave_mode();

  Mode mode_ = Mode::Start;
  std::unique_ptr<PadHost> pads_;
};

} // namespace zeva::ui
