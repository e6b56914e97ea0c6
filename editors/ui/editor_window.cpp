#include "editors/ui/editor_window.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <algorithm>

#include "common/ui/messages.h"
#include "common/ui/controls.h"
#include "controls/ui/icons.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "formula/set_file.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/ui/command.h"
#include "mixes/single_mix.h"
#include "editors/ui/solve_outcome.h"
#include "platform/ui/later.h"
#include "startup/startup.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {


QLineEdit* cost_box(QWidget* owner, const char* name, const char* tip) {
  auto* e = new QLineEdit(owner);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  e->setToolTip(QString::fromUtf8(tip));
  QPalette p = e->palette();
  p.setColor(QPalette::Base, QColor(0, 255, 255));
  e->setPalette(p);
  return e;
}

} // namespace

EditorWindow::EditorWindow(ShellWindow* shell, const QString& class_name, const QString& caption)
    : ChildWindow(shell, class_name) {
  setWindowTitle(caption);
  if (shell && shell->mdi_area())
    connect(shell->mdi_area(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
      // A modal dialog takes the activation away and gives it back: only a
      // change from another child counts.
      if (!sub) return;
      const bool mine = sub->widget() == this;
      if (mine && !active_) activated();
      active_ = mine;
    });
}

EditorWindow::~EditorWindow() { mixes::formula_editors().forget(this); }

bool EditorWindow::GIRDEG() const {
  return std::any_of(panes_.begin(), panes_.end(), [](const EditorPane* p) { return p->GIRDEG(); });
}

bool EditorWindow::set_mode() { return startup::state().MBMODEFLAG; }

void EditorWindow::build_frame(bool solve_panel) {
  has_panel_ = solve_panel;
  if (solve_panel) build_solve_panel();
  if (set_mode()) {
    CB_FORMUL_LIST = new QComboBox(this);
    CB_FORMUL_LIST->setObjectName("CB_FORMUL_LIST");
    for (const std::string& e : formula::GETCBARRAY(formula::mbset())) CB_FORMUL_LIST->addItem(q(e));
    const auto& st = editors::state();
    const int entry = st.formula_entry ? st.formula_entry() : 1;
    if (entry >= 1 && entry <= CB_FORMUL_LIST->count()) CB_FORMUL_LIST->setCurrentIndex(entry - 1);
    connect(CB_FORMUL_LIST, &QComboBox::activated, this, [this](int index) { ITEMSELECT(index + 1); });
  }
}

void EditorWindow::add_pane(EditorPane* pane) {
  panes_.push_back(pane);
  attach();
}

void EditorWindow::build_solve_panel() {
  PBDURUM = new QPushButton(this);
  PBDURUM->setObjectName("PBDURUM");
  PBDURUM->setFlat(true);
  PBDURUM->setFocusPolicy(Qt::NoFocus);
  PBDURUM->setIconSize(QSize(32, 32));
  SLE_COZUM_MAL = cost_box(this, "SLE_COZUM_MAL", "Çözüm maliyeti");
  SLE_OCOZUM_MAL = cost_box(this, "SLE_OCOZUM_MAL", "Önceki çözüm maliyeti");
  SLE_COZUM_FARKI = cost_box(this, "SLE_COZUM_FARKI", "Çözüm-önceki çözüm maliyeti farkı");
  SLE_KCOZUM_MAL = cost_box(this, "SLE_KCOZUM_MAL", "Kayıtlı çözüm maliyeti");
  SLE_KCOZUM_FARKI = cost_box(this, "SLE_KCOZUM_FARKI", "Çözüm-kayıtlı çözüm maliyet farkı");
  BASDURUM();
}

// ---- commands -----------------------------------------------------------------------------

bool EditorWindow::MENUCOMMAND(const QString& command) {
  return panes_.size() == 1 && panes_.front()->send(command);
}

bool EditorWindow::answers(const QString& command) const {
  return ChildWindow::answers(command) || (panes_.size() == 1 && has_command(panes_.front(), command));
}

void EditorWindow::attach() {
  const auto& st = editors::state();
  const int entry = set_mode() && st.formula_entry ? st.formula_entry() : 1;
  mixes::formula_editors().attach(this, entry > 1 ? mixes::ShownFormula::set_formula(std::size_t(entry - 1))
                                                  : mixes::ShownFormula::single());
}

mixes::WorkOutcome EditorWindow::run(mixes::Occasion why, const std::function<mixes::WorkOutcome()>& work,
                                     EditorPane* source) {
  return mixes::formula_editors().run(why, this, work, source);
}

void EditorWindow::write_copies(bool closing) {
  if (!closing) {
    SONKONT2();
    return;
  }
  for (EditorPane* p : panes_) {
    p->TRICKSERVER();
    p->write_back(editors::WriteBack::Close);
  }
}

void EditorWindow::take_rows(Copy except) {
  for (EditorPane* p : panes_)
    if (p != except) p->retake();
}

void EditorWindow::take_solution() {
  for (EditorPane* p : panes_) p->take_solution();
}

void EditorWindow::show_state() {
  COZDURUM();
  MALIYETVEFARKLARI();
}

void EditorWindow::activated() { run(mixes::Occasion::SwitchWindow); }

void EditorWindow::menu_state_changed() {
  if (!set_mode() && mixes::single_mix().is_open()) mixes::single_mix().MI_ENADISABLE();
}

// ---- status and costs ---------------------------------------------------------------------

void EditorWindow::BASDURUM() {
  if (!PBDURUM) return;
  PBDURUM->setIcon(SPOROLOG().icon());
  PBDURUM->setToolTip("Çözüm yapılmadı");
  PBDURUM->update();
  // The limit arrows go with the status.
  for (EditorPane* p : panes_)
    if (p->grid()) p->grid()->viewport()->update();
}

void EditorWindow::COZDURUM() {
  if (!PBDURUM) return;
  switch (editors::solve_status(formula::sb())) {
    case editors::SolveStatus::Optimal:
      PBDURUM->setIcon(OKCVAR().icon());
      PBDURUM->setToolTip("Çözüm optimum");
      break;
    case editors::SolveStatus::NoSolution:
      PBDURUM->setIcon(EXIS().icon());
      PBDURUM->setToolTip("Çözüm Yok");
      break;
    case editors::SolveStatus::NotSolved:
      BASDURUM();
      break;
  }
  PBDURUM->update();
}

void EditorWindow::MALIYETVEFARKLARI() {
  if (!has_panel_) return;
  const auto boxes = editors::cost_boxes(formula::sb());
  QLineEdit* edits[] = {SLE_COZUM_MAL, SLE_OCOZUM_MAL, SLE_COZUM_FARKI, SLE_KCOZUM_MAL, SLE_KCOZUM_FARKI};
  for (std::size_t i = 0; i < boxes.size(); ++i) edits[i]->setText(q(boxes[i]));
}

// ---- write-back, solve, close -------------------------------------------------------------

void EditorWindow::SONKONT2() {
  for (EditorPane* p : panes_) {
    p->TRICKSERVER();
    p->write_back(editors::WriteBack::Commit);
  }
}

void EditorWindow::on_close() {
  mixes::formula_editors().close(this);
  for (EditorPane* p : panes_) p->close_rows();
  editors::state().UCELLCLIP.reset();
}

void EditorWindow::CLOSE() {
  // Never inside the command that asked: the menu or button handler returns first.
  ui::later(this, [this] { end_window(); });
}

bool EditorWindow::solve() {
  formula::OpenFormula& f = formula::sb();
  if (!set_mode() && !f.LFRENABLED) {
    STATUSMESSAGE("Çözüm için yeterli veri girişi yok...");
    return false;
  }
  return run(mixes::Occasion::Solve, [this] {
           mixes::SB_ROPTIMIZER opt(this, optimizer::SolveMode::CopyResults,
                                        optimizer::state().editor_solver.get());
           shell::show_solve_outcome(this, opt.outcome());
           return opt.RESULT() != 0 ? mixes::WorkOutcome::Changed : mixes::WorkOutcome::Refused;
         }) == mixes::WorkOutcome::Changed;
}

void EditorWindow::ITEMSELECT(int n) {
  const auto& st = editors::state();
  if (st.formula_entry && st.formula_entry() == n) return;
  QWidget* target = shell();
  ui::later(target ? target : this, [n] {
    if (editors::state().choose_formula_entry) editors::state().choose_formula_entry(n);
  });
}

// ---- other commands -----------------------------------------------------------------------

void EditorWindow::WIN_HESMAK() { start_calculator(this); }

// The ingredient, nutrient and matrix windows share one topic.
void EditorWindow::CONTEXTHELP() { show_help_topic(this, "Tekli Formül Verileri"); }

void EditorWindow::OHAKKINDA() {
  if (shell()) shell()->open_window_class("QENHAKKINDA");
}

// ---- layout -------------------------------------------------------------------------------

void EditorWindow::resizeEvent(QResizeEvent* e) {
  ChildWindow::resizeEvent(e);
  lay_out();
}

int EditorWindow::solve_panel_height() const {
  if (!has_panel_) return 0;
  const int box_h = std::max(units().y(11), SLE_COZUM_MAL->sizeHint().height());
  return std::max(units().y(25), 2 * box_h + 8) + 12;
}

QRect EditorWindow::pane_area() const {
  const DialogUnits u = units();
  const int top = CB_FORMUL_LIST ? u.y(19) : u.y(4);
  const int left = u.x(4);
  const int h = std::max(60, height() - top - solve_panel_height() - u.y(4));
  return QRect(left, top, std::max(100, width() - 2 * left), h);
}

void EditorWindow::place_solve_panel(int y, const std::array<int, 3>& box_x, int button_x, int button_w) {
  if (!has_panel_) return;
  const DialogUnits u = units();
  const int box_h = std::max(u.y(11), SLE_COZUM_MAL->sizeHint().height());
  const int y1 = y, y2 = y1 + box_h + 6, w = u.x(53);
  SLE_COZUM_MAL->setGeometry(box_x[0], y1, w, box_h);
  SLE_OCOZUM_MAL->setGeometry(box_x[1], y1, w, box_h);
  SLE_COZUM_FARKI->setGeometry(box_x[2], y1, w, box_h);
  SLE_KCOZUM_MAL->setGeometry(box_x[1], y2, w, box_h);
  SLE_KCOZUM_FARKI->setGeometry(box_x[2], y2, w, box_h);
  PBDURUM->setGeometry(button_x, y1, button_w, y2 + box_h - y1);
}

void EditorWindow::lay_out() {
  if (panes_.empty()) return;
  const DialogUnits u = units();
  if (CB_FORMUL_LIST)
    CB_FORMUL_LIST->setGeometry(u.x(3), u.y(3), u.x(105), CB_FORMUL_LIST->sizeHint().height());
  const QRect area = pane_area();
  panes_.front()->setGeometry(area);
  const int left = area.left();
  place_solve_panel(area.bottom() + 9, {left + 300, left + 390, left + 480}, left + 570, u.x(33));
}

} // namespace zeva::ui

#include "moc_editor_window.cpp"
