#pragma once
// The single-mix commands on the shell window: open, close, save, save as,
// solve with its report, the active-matrix and price-list reports. One object
// per shell window, a child of it; it answers the hooks of shell::SingleMix with
// the shell's caption, status bar, menu and report pads.
#include <QObject>
#include <QString>
#include <functional>

namespace zeva::ui {

class SSHELLWINDOW;

class SingleMixCommands : public QObject {
  Q_OBJECT
public:
  explicit SingleMixCommands(SSHELLWINDOW* shell);
  ~SingleMixCommands() override;

  // The file dialogs; tests replace them. An empty result is a cancel.
  std::function<QString(QWidget* owner)> choose_open;
  std::function<QString(QWidget* owner, const QString& current)> choose_save_as;

  // Puts the single-mix state onto the shell's current menu and caption.
  void apply_menu_state();

public slots:
  bool FILEOPEN_SB();
  bool DOOPENFILE_SB(const QString& path, const QString& mode);
  void FILECLOSE_SB();
  void KAYDET();
  bool FKAYDET();
  void COZUM();
  void AMATREPORT();
  void HMFIATLIST();

private:
  SSHELLWINDOW* shell_;
};

// The commands of a shell window, created on first use.
SingleMixCommands* single_mix_commands(SSHELLWINDOW* shell);

} // namespace zeva::ui
