#pragma once
// The single-mix commands on the shell window: open, close, save, save as,
// solve with its report, the active-matrix and price-list reports. One object
// per shell window, a child of it; it answers the hooks of mixes::SingleMix with
// the shell's caption, status bar, menu and report pads.
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>

#include "mixes/single_mix.h"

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

  // The new-file dialog; tests replace it. False when cancelled. Answers
  // already given (a retry after a refusal) are shown again in its fields.
  std::function<bool(QWidget* owner, mixes::NewFileAnswers& answers)> ask_new_file;
  // The feed-code entry window; returns its RESULT. Tests replace it.
  std::function<int(QWidget* owner)> enter_codes;

  // Puts the single-mix state onto the shell's current menu and caption.
  void apply_menu_state();

  // The formula-code combo of the single-mix toolbar (null outside the mode).
  QComboBox* combo() const { return combo_; }
  const mixes::ComboEntries& combo_list() const { return list_; }
  // Selects the entry of a data file's code (entry 1 when it has none).
  void SETFCODETOCB(const std::filesystem::path& file);
  // Refills the combo from the table and selects entry 1.
  void REFILLCB();

public slots:
  // Entering single-mix mode: the combo into the toolbar and the menu state.
  void POSTINIT_SB();
  // Back in single-mix mode after a report pad: a new combo on the new toolbar,
  // showing the open file's code, and the menu state.
  void RETURN_SB();
  // A choice in the combo: opens that formula's data file.
  void LISTBOXSELECT();
  void YENIDOSYAGIR();
  // "Kod Ekle": the feed-code entry window, then the combo refilled.
  void EXDOKODEKLE();
  bool FILEOPEN_SB();
  // The start menu's "Tekli Çözüm-Aç...": the open first, then the mode.
  bool FOPEN_FMAIN_SB();
  bool DOOPENFILE_SB(const QString& path, const QString& mode);
  bool FILECLOSE_SB();
  void KAYDET();
  bool FKAYDET();
  void COZUM();
  void AMATREPORT();
  void HMFIATLIST();
  // The editors of the open formula: an open one is brought forward; otherwise
  // the other child windows close (writing their edits back) and it opens.
  void YM_GIRIS_SB();
  void BM_GIRIS_SB();
  void AMAT_GIRIS_SB();
  void YM_BM_BIR_GIRIS_SB();

private:
  void fill_combo();
  template <class Window>
  void open_editor(const char* class_name);
  SSHELLWINDOW* shell_;
  QPointer<QComboBox> combo_;
  mixes::ComboEntries list_;
  // The shell the document was wired to before this one took it over, and
  // its hooks: given back when this one goes, while that shell lives.
  QPointer<QWidget> previous_owner_;
  mixes::SingleMixHooks previous_hooks_;
};

// The commands of a shell window, created on first use.
SingleMixCommands* single_mix_commands(SSHELLWINDOW* shell);

} // namespace zeva::ui
