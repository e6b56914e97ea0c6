#include "shell/ui/single_commands.h"

#include <QToolBar>

#include "common/folder_set.h"
#include "common/ui/messages.h"
#include "formula/data_file.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/matrix_window.h"
#include "editors/ui/nutrient_window.h"
#include "editors/ui/solve_outcome.h"
#include "editors/ui/split_screen_window.h"
#include "platform/ui/command.h"
#include "platform/ui/file_dialogs.h"
#include "reports/ui/pad_host.h"
#include "mixes/single_mix.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_dialogs.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {


} // namespace

SingleMixCommands::SingleMixCommands(SSHELLWINDOW* shell) : QObject(shell), shell_(shell) {
  setObjectName("SingleMixCommands");
  // One name for the formula files in both dialogs.
  static constexpr const char* kFileType = "ZEVA_Tuvo Veri Dosyası (*.QXD)";
  choose_open = [](QWidget* owner) {
    return q(ask_file(FileDialogKind::Open, owner, "Aç...", folder_set().DATAFOLDER, kFileType, "*.QXD"));
  };
  choose_save_as = [](QWidget* owner, const QString& current) {
    return q(ask_file(FileDialogKind::SaveAs, owner, "Farklı Kaydet", current.toStdString(), kFileType, "*.QXD"));
  };
  mixes::SingleMix& sm = mixes::single_mix();
  if (sm.owner) {
    previous_owner_ = static_cast<QWidget*>(sm.owner);
    previous_hooks_ = sm.hooks;
  }
  sm.owner = shell;
  sm.hooks.caption = [this](const std::string& c) { shell_->setWindowTitle(q(c)); };
  sm.hooks.status = [this](const std::string& s) { shell_->STATUSMESSAGE(q(s)); };
  sm.hooks.menu_state = [this](const mixes::MenuState&) { apply_menu_state(); };
  sm.hooks.close_children = [this] { shell_->CLOSECHILDREN(); };
  sm.hooks.close_pads = [this] {
    if (shell_->pads()) shell_->pads()->CLOSINGCHILD2();
  };
  sm.hooks.show_report = [this] { shell_->REPORTPAD(); };
  sm.hooks.open_ingredients = [this] { YM_GIRIS_SB(); };
  sm.hooks.select_code = [this](const std::filesystem::path& p) { SETFCODETOCB(p); };
  sm.hooks.overwrite_changed = [this](const std::vector<std::filesystem::path>& files) {
    return asked_yes_default_no(shell_, "Uyarı...", formula::changed_on_disk_question(files), MsgIcon::Stop);
  };
  sm.hooks.tell = notices_in(shell);
  sm.hooks.ask = questions_in(shell);
  sm.hooks.solve_outcome = [this](const optimizer::SolveOutcome& o) { shell::show_solve_outcome(shell_, o); };
  sm.hooks.refill_combo = [this] { REFILLCB(); };
  sm.hooks.reset_combo = [this] {
    if (combo_ && combo_->count() > 0) combo_->setCurrentIndex(0);
  };
  enter_codes = [](QWidget* owner) {
    KOD_GIR_WIN w(owner);
    if (!w.usable()) return 0;
    w.show_modal();
    return w.RESULT;
  };
  ask_new_file = [](QWidget* owner, mixes::NewFileAnswers& a) {
    YENIDOSYADLG dlg(owner);
    if (!a.CDOSYA.empty() || !a.CFKOD.empty()) dlg.retype(a);
    if (dlg.show_modal() != 1) return false;
    a = {dlg.CDOSYA, dlg.CFKOD, dlg.CFNAME, dlg.IHAYTURU};
    return true;
  };
}

void SingleMixCommands::fill_combo() {
  if (!combo_) return;
  const QSignalBlocker block(combo_);
  combo_->clear();
  for (const auto& [shown, value] : list_) combo_->addItem(q(shown), q(value));
}

void SingleMixCommands::POSTINIT_SB() {
  mixes::single_mix().LRESETOCB = true;
  mixes::CODEANDDFCONT(notices_in(shell_), questions_in(shell_));
  RETURN_SB();
}

void SingleMixCommands::RETURN_SB() {
  list_ = mixes::GETFKODLIST(notices_in(nullptr));
  Menu* m = shell_->menu();
  if (m && m->toolbar()) {
    auto* c = new QComboBox(shell_);
    c->setObjectName("OCB");
    c->setMinimumWidth(152);
    c->setToolTip("Formül Listesi:");
    combo_ = c;
    fill_combo();
    if (c->count() > 0) c->setCurrentIndex(0);
    m->toolbar()->addWidget(c);
    connect(c, &QComboBox::activated, this, [this](int) { LISTBOXSELECT(); });
  }
  mixes::SingleMix& sm = mixes::single_mix();
  sm.MI_ENADISABLE();
  if (sm.is_open()) SETFCODETOCB(sm.SBDATAFILE);
}

void SingleMixCommands::REFILLCB() {
  mixes::CODEANDDFCONT(notices_in(shell_), questions_in(shell_));
  list_ = mixes::GETFKODLIST(notices_in(nullptr));
  fill_combo();
  if (combo_ && combo_->count() > 0) combo_->setCurrentIndex(0);
}

void SingleMixCommands::SETFCODETOCB(const std::filesystem::path& file) {
  if (!combo_) return;
  const std::string code = mixes::KODBUL(file, notices_in(nullptr));
  if (code.empty()) {
    if (combo_->count() > 0) combo_->setCurrentIndex(0);
    return;
  }
  const long at = mixes::combo_find(list_, code);
  if (at >= 0 && at < combo_->count()) combo_->setCurrentIndex(static_cast<int>(at));
}

void SingleMixCommands::LISTBOXSELECT() {
  if (!combo_ || combo_->currentIndex() < 0) return;
  const std::string value = combo_->currentData().toString().trimmed().toStdString();
  mixes::SingleMix& sm = mixes::single_mix();
  if (value == mixes::kComboPlaceholder) {
    if (sm.is_open()) SETFCODETOCB(sm.SBDATAFILE);
    return;
  }
  // Names come from the table: only a single name inside the data folder is opened.
  if (!is_single_name(value)) {
    refuse_path_name(value);
    if (sm.is_open()) SETFCODETOCB(sm.SBDATAFILE);
    return;
  }
  sm.DOOPENFILE_SB((folder_set().DATAFOLDER / value).string(), 'H');
}

void SingleMixCommands::EXDOKODEKLE() {
  if (!enter_codes || enter_codes(shell_) != 1) return;
  REFILLCB();
  // The list is in code order, so the entry shown before may now be another
  // code; the open file's own code is shown, the one it may just have got.
  mixes::SingleMix& sm = mixes::single_mix();
  if (sm.is_open()) SETFCODETOCB(sm.SBDATAFILE);
}

void SingleMixCommands::YENIDOSYAGIR() {
  shell_->CLOSECHILDREN();
  mixes::NewFileAnswers a;
  // Refused because the animal types changed while the dialog was open: the
  // dialog again, as typed, with the list read anew.
  bool types_changed = false;
  do {
    a.IHAYTURU = {};
    if (!ask_new_file || !ask_new_file(shell_, a)) return;
    mixes::single_mix().YENIDOSYAGIR(a, &types_changed);
  } while (types_changed);
  list_ = mixes::GETFKODLIST(notices_in(nullptr));
  fill_combo();
  SETFCODETOCB(mixes::single_mix().SBDATAFILE);
}

SingleMixCommands::~SingleMixCommands() {
  mixes::SingleMix& sm = mixes::single_mix();
  if (sm.owner == shell_) {
    sm.hooks = previous_owner_ ? previous_hooks_ : mixes::SingleMixHooks{};
    sm.owner = previous_owner_.data();
  }
}

void SingleMixCommands::apply_menu_state() {
  Menu* m = shell_->menu();
  if (!m || m->name() != "EMPTYSHELLMENU_SB") return;
  mixes::SingleMix& sm = mixes::single_mix();
  const auto& f = formula::sb();
  mixes::MenuState st;
  st.open = sm.is_open();
  st.lists = st.open && f.ingredients.size() >= 2 && f.constraints.size() >= 2;
  st.solve = st.open && f.ACFMATRIX.size() >= 2 && f.ACFMATRIX[0].size() >= 2;
  for (const auto& [id, on] : st.items()) m->enable(id, on);
}

template <class Window>
void SingleMixCommands::open_editor(const char* class_name) {
  if (!mixes::single_mix().is_open()) return;
  if (QWidget* w = shell_->GETDWINDOW(class_name)) {
    shell_->bring_forward(w);
    return;
  }
  shell_->CLOSEWINDOWSEXIST();
  shell_->open_child(new Window(shell_));
}

void SingleMixCommands::YM_GIRIS_SB() { open_editor<BYM_GIR_WIN>("BYM_GIR_WIN"); }
void SingleMixCommands::BM_GIRIS_SB() { open_editor<BBM_GIR_WIN>("BBM_GIR_WIN"); }
void SingleMixCommands::AMAT_GIRIS_SB() { open_editor<BAMAT_GIR_WIN>("BAMAT_GIR_WIN"); }
void SingleMixCommands::YM_BM_BIR_GIRIS_SB() { open_editor<SPLIT_SCREEN_WIND>("SPLIT_SCREEN_WIND"); }

bool SingleMixCommands::FILEOPEN_SB() {
  const QString path = choose_open ? choose_open(shell_) : QString();
  if (path.isEmpty()) return false;
  return mixes::single_mix().DOOPENFILE_SB(path.toStdString(), 'E');
}

bool SingleMixCommands::FOPEN_FMAIN_SB() {
  if (!FILEOPEN_SB()) return false;
  shell_->SB_SOLUTION();  // enters the mode; its menu state follows the open file
  return true;
}

bool SingleMixCommands::DOOPENFILE_SB(const QString& path, const QString& mode) {
  const char m = mode.isEmpty() ? 'E' : mode.at(0).toLatin1();
  return mixes::single_mix().DOOPENFILE_SB(path.toStdString(), m);
}

bool SingleMixCommands::FILECLOSE_SB() { return mixes::single_mix().FILECLOSE_SB(); }

void SingleMixCommands::KAYDET() { mixes::single_mix().KAYDET(); }

bool SingleMixCommands::FKAYDET() {
  mixes::SingleMix& sm = mixes::single_mix();
  if (!sm.is_open()) return false;
  const QString chosen = choose_save_as ? choose_save_as(shell_, q(sm.SBDATAFILE.string())) : QString();
  if (chosen.isEmpty()) return false;
  return sm.FKAYDET(chosen.toStdString());
}

void SingleMixCommands::COZUM() { mixes::single_mix().COZUM(); }

void SingleMixCommands::AMATREPORT() {
  shell_->CLOSEWINDOWSEXIST();
  mixes::single_mix().DOAMATREPORT();
}

void SingleMixCommands::HMFIATLIST() {
  shell_->CLOSEWINDOWSEXIST();
  mixes::single_mix().DOHMFIATLIST();
}

SingleMixCommands* single_mix_commands(SSHELLWINDOW* shell) {
  if (auto* c = shell->findChild<SingleMixCommands*>("SingleMixCommands", Qt::FindDirectChildrenOnly)) return c;
  return new SingleMixCommands(shell);
}

} // namespace zeva::ui

#include "moc_single_commands.cpp"
