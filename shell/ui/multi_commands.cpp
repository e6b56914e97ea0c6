#include "shell/ui/multi_commands.h"

#include <QPointer>

#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "formula/data_file.h"
#include "dialogs/ui/choice_lists.h"
#include "editors/editor_state.h"
#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/solve_outcome.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/ui/progress_dialogs.h"
#include "optimizer/ui/sweep_window.h"
#include "platform/ui/command.h"
#include "platform/ui/file_dialogs.h"
#include "reports/ui/pad_host.h"
#include "shell/ui/shell_window.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {


// The window class an item opens, or nullptr.
const char* window_of(int id) {
  switch (id) {
  case mixes::mb_id::kAllIngredients: return mixes::kAllIngredientWindow;
  case mixes::mb_id::kIngredients: return mixes::kIngredientWindow;
  case mixes::mb_id::kNutrients: return mixes::kNutrientWindow;
  case mixes::mb_id::kMatrix: return mixes::kMatrixWindow;
  case mixes::mb_id::kSplit: return mixes::kSplitWindow;
  default: return nullptr;
  }
}

} // namespace

MultiMixCommands::MultiMixCommands(SSHELLWINDOW* shell) : QObject(shell), shell_(shell) {
  setObjectName("MultiMixCommands");
  mixes::MultiMix& mm = mixes::multi_mix();
  if (mm.owner) {
    previous_owner_ = static_cast<QWidget*>(mm.owner);
    previous_hooks_ = mm.hooks;
  }
  mm.owner = shell;
  mixes::MultiMixHooks& h = mm.hooks;
  h.caption = [this](const std::string& c) { shell_->setWindowTitle(q(c)); };
  h.tell = notices_in(shell);
  h.ask = questions_in(shell);
  h.solve_outcome = [this](const optimizer::SolveOutcome& o) { shell::show_solve_outcome(shell_, o); };
  h.status = [this](const std::string& s) { shell_->STATUSMESSAGE(q(s)); };
  h.enable = [this](int id, bool on) { enable(id, on); };
  h.close_children = [this] { shell_->CLOSECHILDREN(); };
  h.close_formula_windows = [this] { shell_->CLOSECHILDREN2(mixes::kAllIngredientWindow); };
  h.show_window = [this](const std::string& cls) {
    QWidget* w = shell_->GETDWINDOW(q(cls));
    if (!w) return false;
    shell_->bring_forward(w);
    return true;
  };
  h.open_window = [this](const std::string& cls) {
    if (!WindowRegistry::instance().contains(q(cls))) return false;
    return shell_->open_window_class(q(cls)) != Dispatched::Unknown;
  };
  h.drop_window = [this](const std::string& cls) {
    QWidget* w = shell_->GETDWINDOW(q(cls));
    if (!w) return;
    if (auto* cw = qobject_cast<ChildWindow*>(w)) cw->end_window();
    else w->close();
    shell_->DELETECHILD(w);
  };
  h.all_ingredients_to_first_item = [this] {
    if (auto* w = qobject_cast<OALL_ING_WIN*>(shell_->GETDWINDOW(mixes::kAllIngredientWindow))) w->SETCBITEM();
  };
  h.chooser_to_all_formulas = [this] {
    if (auto* w = qobject_cast<OALL_ING_WIN*>(shell_->GETDWINDOW(mixes::kAllIngredientWindow)))
      w->CB_FORMUL_LIST->setCurrentIndex(0);
  };
  h.notice = [this](const std::string& text) {
    if (text.empty()) {
      delete notice_.data();
      return;
    }
    auto* dlg = qobject_cast<ACIKYADLG*>(notice_.data());
    if (!dlg) notice_ = dlg = new ACIKYADLG(shell_);
    dlg->ODCFT_ACIK->setText(q(text));
    dlg->show();
    YIELD();
  };
  h.show_report = [this] { shell_->REPORTPAD(); };
  h.overwrite_changed = [this](const std::vector<std::filesystem::path>& files) {
    return asked_yes_default_no(shell_, "Uyarı...", formula::changed_on_disk_question(files), MsgIcon::Stop);
  };
  // The formula combobox of the formula windows chooses through the set.
  editors::state().formula_entry = [] { return int(mixes::multi_mix().NFCBITEM); };
  editors::state().choose_formula_entry = [](int entry) {
    if (entry >= 1) mixes::multi_mix().choose_set_formula(std::size_t(entry));
  };
  // One name for the set files in both dialogs.
  static constexpr const char* kFileType = "ZEVA_Tuvo Veri Dosyası (*.QEN)";
  h.choose_open = [this] {
    return ask_file(FileDialogKind::Open, shell_, "Aç...", folder_set().DATAFOLDER, kFileType, "*.QEN");
  };
  h.choose_save_as = [this](const std::string& current) {
    return ask_file(FileDialogKind::SaveAs, shell_, "Farklı Kaydet", current, kFileType, "*.QEN");
  };
  mm.prompts.choose = [](WindowHandle owner, const std::string& caption, const std::vector<std::string>& items) {
    BCHOICE dlg(static_cast<QWidget*>(owner), caption, items);
    dlg.show_modal();
    return dlg.NSELECTED;
  };
}

MultiMixCommands::~MultiMixCommands() {
  mixes::MultiMix& mm = mixes::multi_mix();
  if (mm.owner == shell_) {
    mm.hooks = previous_owner_ ? previous_hooks_ : mixes::MultiMixHooks{};
    mm.owner = previous_owner_.data();
  }
}

bool MultiMixCommands::available(int id) const {
  const char* cls = window_of(id);
  return !cls || WindowRegistry::instance().contains(cls);
}

void MultiMixCommands::enable(int id, bool on) {
  Menu* m = shell_->menu();
  if (!m || m->name() != "EMPTYSHELLMENU") return;
  // A command the shell window itself answers needs nothing more.
  const QString command = m->command(id);
  const bool own = !command.isEmpty() && has_command(shell_, command);
  m->enable(id, on && (own || available(id)));
}

void MultiMixCommands::apply_menu_state() {
  Menu* m = shell_->menu();
  if (!m || m->name() != "EMPTYSHELLMENU") return;
  mixes::MultiMix& mm = mixes::multi_mix();
  if (m->is_enabled(mixes::mb_id::kNew)) enable(mixes::mb_id::kNew, true);
  if (mm.loaded() || mm.LYENISET || mm.set_file_open()) mm.MB_MI_ENABLE();
  mm.SFPENMENUS(mm.LSFMENUACIK());
}

bool MultiMixCommands::FOPEN_FMAIN_MB() {
  if (!FILEOPEN()) return false;
  shell_->MB_SOLUTION();  // enters the mode; its menu state follows the open set
  return true;
}

bool MultiMixCommands::DOOPENFILE_MB(const QString& path) { return mixes::multi_mix().DOOPENFILE_MB(path.toStdString()); }
bool MultiMixCommands::FILEOPEN() { return mixes::multi_mix().FILEOPEN(); }
bool MultiMixCommands::FILENEW() { return mixes::multi_mix().FILENEW(); }
bool MultiMixCommands::FILESAVE() { return mixes::multi_mix().FILESAVE(); }
bool MultiMixCommands::FILESAVEAS() { return mixes::multi_mix().FILESAVEAS(); }
bool MultiMixCommands::FILECLOSE() { return mixes::multi_mix().FILECLOSE(); }
bool MultiMixCommands::FEKLE_CIKAR() { return mixes::multi_mix().FEKLE_CIKAR(); }
bool MultiMixCommands::URETMIKDEG() { return mixes::multi_mix().URETMIKDEG(); }
void MultiMixCommands::YM_GIRIS() { mixes::multi_mix().YM_GIRIS(); }
void MultiMixCommands::BM_GIRIS() { mixes::multi_mix().BM_GIRIS(); }
void MultiMixCommands::AMAT_GIRIS() { mixes::multi_mix().AMAT_GIRIS(); }
void MultiMixCommands::YM_BM_BIR_GIRIS() { mixes::multi_mix().YM_BM_BIR_GIRIS(); }
void MultiMixCommands::MB_YM_WGIRIS() { mixes::multi_mix().MB_YM_WGIRIS(); }
bool MultiMixCommands::RAPORAL() { return mixes::multi_mix().RAPORAL(); }
bool MultiMixCommands::KRAPORAL() { return mixes::multi_mix().KRAPORAL(); }

void MultiMixCommands::MB_EKOANAL_WIN() {
  auto* w = new MEKO_ANAL_WIND(shell_, optimizer::state().AMEKOANAL);
  shell_->open_child(w);
}

MultiMixCommands* multi_mix_commands(SSHELLWINDOW* shell) {
  if (auto* c = shell->findChild<MultiMixCommands*>("MultiMixCommands", Qt::FindDirectChildrenOnly)) return c;
  return new MultiMixCommands(shell);
}

} // namespace zeva::ui

#include "moc_multi_commands.cpp"
