#include "shell/ui/shell_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QUrl>
#include <filesystem>

#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "controls/ui/icons.h"
#include "formula/formula_model.h"
#include "platform/settings.h"
#include "platform/ui/command.h"
#include "reports/ui/pad_host.h"
#include "startup/startup.h"
#include "shell/ui/about_box.h"
#include "shell/ui/multi_commands.h"
#include "shell/ui/shell_menus.h"
#include "shell/ui/single_commands.h"
#include "startup/ui/shell_base.h"

namespace zeva::ui {

SSHELLWINDOW::SSHELLWINDOW(QWidget* parent) : ProgramShell(parent, "ZEVA_Tuvo12.chm") {
  setObjectName("SSHELLWINDOW");
  setWindowIcon(TUVOAPP().icon());
  PadHostHooks hooks;
  hooks.multi_mix_mode = [] { return startup::state().MBMODEFLAG; };
  hooks.close_editors = [this] { CLOSECHILDREN(); };
  hooks.mode_menu = [this](bool, int) { put_mode_menu(); };
  hooks.formula_list_position = [] { return 1; };
  hooks.help_topic = [this](const QString& topic) { show_help_topic(this, topic); };
  hooks.printer_setup = [this](QPrinter* printer) {
    QPageSetupDialog dialog(printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  pads_ = std::make_unique<PadHost>(this, std::move(hooks));
  // The objects that run the single-mix and multi-mix commands, made with the
  // shell: they wire the documents' hooks to it.
  single_mix_commands(this);
  multi_mix_commands(this);
  setAcceptDrops(true);
  start_menu();
  resize(1024, 738);
}

SSHELLWINDOW::~SSHELLWINDOW() = default;

namespace fs = std::filesystem;

void SSHELLWINDOW::dragEnterEvent(QDragEnterEvent* event) {
  if (!PadHost::dropped_files(event->mimeData()).empty()) event->acceptProposedAction();
}

void SSHELLWINDOW::dropEvent(QDropEvent* event) {
  const std::vector<fs::path> files = PadHost::dropped_files(event->mimeData());
  if (files.empty()) return;
  event->acceptProposedAction();
  pads_->DROP(files);
}

void SSHELLWINDOW::start_menu() {
  mode_ = Mode::Start;
  setWindowTitle(startup::kShellCaption);
  Menu* m = set_menu(QEN_MAIN_MENU());
  // The check mark follows the matrix source.
  m->check(menu_id::kReferenceMatrix, formula::reader().MATSOURCEFLAG);
  m->check(menu_id::kDataFile, !formula::reader().MATSOURCEFLAG);
}

void SSHELLWINDOW::put_mode_menu() {
  switch (mode_) {
    case Mode::Start:
      start_menu();
      break;
    case Mode::SingleMix:
      set_menu(EMPTYSHELLMENU_SB());
          single_mix_commands(this)->RETURN_SB();
      break;
    case Mode::MultiMix:
      set_menu(EMPTYSHELLMENU());
          multi_mix_commands(this)->apply_menu_state();
      break;
  }
}

// ---- modes and closing -----------------------------------------------------------------------

void SSHELLWINDOW::SB_SOLUTION() {
  startup::state().MBMODEFLAG = false;
  mode_ = Mode::SingleMix;
  setWindowTitle("ZEVA_Tuvo 1.2 - VOD Tekli Karma Yem Formülü Hazırlama Modülü");
  set_menu(EMPTYSHELLMENU_SB());
  single_mix_commands(this)->POSTINIT_SB();
}

bool SSHELLWINDOW::MENUCOMMAND(const QString& command) {
  SingleMixCommands* c = single_mix_commands(this);
  const bool single = mode_ == Mode::SingleMix || command == "FOPEN_FMAIN_SB";
  if (single) return has_command(c, command) && call_by_name(c, command);
  MultiMixCommands* m = multi_mix_commands(this);
  const bool multi = mode_ == Mode::MultiMix || command == "FOPEN_FMAIN_MB";
  return multi && has_command(m, command) && call_by_name(m, command);
}

bool SSHELLWINDOW::answers(const QString& command) const {
  auto* self = const_cast<SSHELLWINDOW*>(this);  // the command objects are made on first use
  return has_command(this, command) || has_command(single_mix_commands(self), command) ||
         has_command(multi_mix_commands(self), command);
}

std::vector<QMenu*> SSHELLWINDOW::popups_beside_child_menu() const {
  Menu* m = menu();
  if (mode_ != Mode::MultiMix || !m || m->name() != "EMPTYSHELLMENU") return {};
  std::vector<QMenu*> out;
  for (int id : {mixes::mb_id::kAllFormulasPopup, mixes::mb_id::kOneFormulaPopup})
    if (QAction* a = m->action(id); a && a->menu()) out.push_back(a->menu());
  return out;
}

bool SSHELLWINDOW::DOOPENFILE_MB(const QString& path) { return multi_mix_commands(this)->DOOPENFILE_MB(path); }

bool SSHELLWINDOW::DOOPENFILE_SB(const QString& path, const QString& mode) {
  return single_mix_commands(this)->DOOPENFILE_SB(path, mode);
}

void SSHELLWINDOW::MB_SOLUTION() {
  startup::state().MBMODEFLAG = true;
  mode_ = Mode::MultiMix;
  setWindowTitle("ZEVA_Tuvo 1.2 - VOD Çoklu Karma Yem Formülü Hazırlama Uygulaması");
  set_menu(EMPTYSHELLMENU());
  multi_mix_commands(this)->apply_menu_state();
}

void SSHELLWINDOW::ENDOFSOLAPP() { leave_mode(); }

bool SSHELLWINDOW::leave_mode() {
  // The mode, not the menu on screen, decides: with a report pad open the
  // shell carries the pad's menu, and the open file still has to be closed.
  if (mode_ == Mode::MultiMix) {
    // A set whose save was cancelled or failed stays open, and so does the mode.
    if (!multi_mix_commands(this)->FILECLOSE()) return false;
    startup::state().MBMODEFLAG = false;
  } else if (mode_ == Mode::SingleMix) {
    // A close question answered İptal keeps the file open, and the mode.
    if (!single_mix_commands(this)->FILECLOSE_SB()) return false;
  }
  start_menu();
  return true;
}

void SSHELLWINDOW::CLOSEWINDOWSEXIST() {
  CLOSECHILDREN();
  if (pads_ && !pads_->pads().empty()) pads_->CLOSINGCHILD2();
}

bool SSHELLWINDOW::QUERYCLOSE() {
  // İptal on a save question (or a save that failed) ends the close and the
  // quit at once: the mode, its file and its changes stay, and the exit
  // question is not asked.
  if (!leave_mode()) return false;
  CLOSEWINDOWSEXIST();
  // A report pad that keeps its unsaved text keeps the program as well.
  if (pads_ && !pads_->pads().empty()) return false;
  return SORU(this, "Çıkış...", "ZEVA_Tuvo 1.2'den çıkmak istediğinizden emin misiniz?");
}

// ---- settings ---------------------------------------------------------------------------------

void SSHELLWINDOW::ACTMATMUHTEVASI() {
  Menu* m = menu();
  if (!m || m->name() != "QEN_MAIN_MENU") return;
  // The source the marks show (a click has already flipped the clicked item's
  // own mark, so the marks are set again from the source here).
  // A failed write is reported and the source stays.
  Notice failure;
  startup::ACTMATKAYCONT(!formula::reader().MATSOURCEFLAG, &failure);
  show_notice(nullptr, failure);
  m->check(menu_id::kReferenceMatrix, formula::reader().MATSOURCEFLAG);
  m->check(menu_id::kDataFile, !formula::reader().MATSOURCEFLAG);
}

// ---- about --------------------------------------------------------------------------------------

void SSHELLWINDOW::HABOUT() {
  QENHAKKINDA about(this);
  about.show_modal();
}

// ---- report pads ------------------------------------------------------------------------------

void SSHELLWINDOW::REPORTPAD() { pads_->REPORTPAD(); }
void SSHELLWINDOW::FILEPRINTERSETUP() { pads_->FILEPRINTERSETUP(); }
void SSHELLWINDOW::RE_FILEOPEN() { pads_->RE_FILEOPEN(); }
void SSHELLWINDOW::RE_FILENEW() { pads_->RE_FILENEW(); }
void SSHELLWINDOW::RETURNTOMAIN() { pads_->RETURNTOMAIN(); }
void SSHELLWINDOW::RE_CONTEXTHELP() { pads_->RE_CONTEXTHELP(); }
void SSHELLWINDOW::CLOSINGCHILD() { pads_->CLOSINGCHILD(); }

} // namespace zeva::ui

#include "moc_shell_window.cpp"
