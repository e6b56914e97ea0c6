#include "editors/ui/editor_window.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>

#include "common/messages.h"
#include "common/ui/controls.h"
#include "platform/ui/command.h"
#include "controls/ui/icons.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "formula/set_file.h"
#include "optimizer/roptimizer.h"
#include "shell/single_mix.h"
#include "shell/solve_outcome.h"
#include "shell/startup.h"

namespace zeva::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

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
}

EditorWindow::~EditorWindow() = default;

bool EditorWindow::GIRDEG() const { return sheet_ && sheet_->changed(); }

void EditorWindow::set_GIRDEG(bool on) {
  if (sheet_) sheet_->set_changed(on);
}

bool EditorWindow::set_mode() { return shell::state().MBMODEFLAG; }

void EditorWindow::build_frame(Grid* grid, editors::Sheet* sheet, bool solve_panel) {
  grid_ = grid;
  sheet_ = sheet;
  has_panel_ = solve_panel;
  grid_->setObjectName(grid_->objectName().isEmpty() ? QString("BROWSER") : grid_->objectName());
  if (solve_panel) build_solve_panel();
  if (set_mode()) {
    CB_FORMUL_LIST = new QComboBox(this);
    CB_FORMUL_LIST->setObjectName("CB_FORMUL_LIST");
    for (const std::string& e : formula::GETCBARRAY()) CB_FORMUL_LIST->addItem(q(e));
    const auto& st = editors::state();
    const int entry = st.formula_entry ? st.formula_entry() : 1;
    if (entry >= 1 && entry <= CB_FORMUL_LIST->count()) CB_FORMUL_LIST->setCurrentIndex(entry - 1);
    connect(CB_FORMUL_LIST, &QComboBox::activated, this, [this](int index) { ITEMSELECT(index + 1); });
  }
  edit_guard_ = true;
  grid_->on_cell_edit = [this](CellEditEvent& e) { return CELLEDIT(e); };
  grid_->on_edit_change = [this](QLineEdit* ed) { edit_change(ed); };
  grid_->bind_key(Qt::Key_Delete, this, "FDELETE");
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

void EditorWindow::set_up_grid(const QColor& zebra) {
  grid_->ENABLESELECTOR(true);
  // Names are stored padded with blanks: a column fitted to the name shows it
  // whole, without an ellipsis for the blanks.
  grid_->setTextElideMode(Qt::ElideNone);
  grid_->set_grid_colour(QColor(190, 190, 190));
  grid_->set_caption_font(layout_font("Arial", 8, true));
  grid_->add_condition(odd_rows(zebra));
}

void EditorWindow::add_limit_columns(const std::vector<ColumnSpec>& columns, std::initializer_list<const char*> left,
                                     std::initializer_list<const char*> marked, const char* picture_column,
                                     std::function<editors::LimitPicture(std::uint32_t)> picture) {
  Grid* g = grid_;
  g->set_columns_movable(false);
  for (const ColumnSpec& c : columns) {
    GridColumn* col = g->add_column(c.field);
    col->caption = c.caption;
    col->editable = c.editable;
    col->alignment = Qt::AlignRight | Qt::AlignVCenter;
  }
  GridColumn* code = g->GETCOLUMN(1);
  code->alignment = Qt::AlignCenter;
  code->bold = true;
  for (const char* f : left) g->GETOPENCOLUMN(f)->alignment = Qt::AlignLeft | Qt::AlignVCenter;
  for (const char* f : marked) g->GETOPENCOLUMN(f)->conditions.push_back(leading_star(f));
  if (down_.isNull()) {
    down_ = ASOK(0, 16, 16).icon();
    up_ = YUKOK(0, 16, 16).icon();
  }
  GridColumn* pic = g->add_picture_column(
      picture_column,
      [this, picture](const GridRow& r) -> QIcon {
        switch (picture(r.recno)) {
          case editors::LimitPicture::AtMinimum: return down_;
          case editors::LimitPicture::AtMaximum: return up_;
          case editors::LimitPicture::None: break;
        }
        return {};
      },
      7);
  pic->caption = "";
}

void EditorWindow::show_sheet(std::uint32_t recno, int column) {
  ARRAYSERVER& s = sheet_->server();
  grid_->USE(sheet_->shared_server());
  if (s.RECCOUNT() > 0) {
    s.GOTO(std::clamp<std::uint32_t>(recno, 1, s.RECCOUNT()));
  }
  grid_->set_CURRENTCOLUMN(column);
  fit_columns();
  grid_->REFRESH();
}

void EditorWindow::fit_columns() {
  const QFontMetrics cells(grid_->font());
  const QFontMetrics captions(grid_->horizontalHeader()->font());
  ARRAYSERVER* s = grid_->SERVER();
  for (int i = 1; i <= grid_->column_count(); ++i) {
    GridColumn* c = grid_->GETCOLUMN(i);
    if (c->kind != ColumnKind::Data) continue;
    int w = 0;
    for (const QString& line : QString(c->caption).replace("\r\n", "\n").split('\n'))
      w = std::max(w, captions.horizontalAdvance(line));
    // Room for a full cell of digits, and for the widest text the column holds.
    if (s && c->field) {
      const auto& fd = s->DBSTRUCT()[c->field - 1];
      if (fd.type == "C" && fd.length == 11) w = std::max(w, cells.horizontalAdvance(QString(11, '0')));
      for (std::uint32_t r = 1; r <= s->RECCOUNT(); ++r)
        w = std::max(w, cells.horizontalAdvance(q(sheet_->text(r, c->field)).trimmed()));
    }
    c->width = w + 14;
  }
  grid_->apply_columns();
}

void EditorWindow::commit_cell() {
  if (grid_ && grid_->is_editing()) grid_->commit_edit();
  if (grid_ && grid_->SERVER()) grid_->SERVER()->COMMIT();
}

std::uint32_t EditorWindow::current_record() const {
  if (!grid_ || !grid_->SERVER()) return 0;
  return grid_->recno_at(grid_->GETROWNO());
}

std::uint32_t EditorWindow::current_field() const { return grid_ ? field_of(grid_->CURRENTCOLUMN()) : 0; }

// ---- clipboard ----------------------------------------------------------------------------

void EditorWindow::after_cell_command(editors::CellResult r) {
  if (r == editors::CellResult::Changed) {
    grid_->REFRESH();
    BASDURUM();
    return;
  }
  refused(r);
}

void EditorWindow::refused(editors::CellResult r) {
  if (r == editors::CellResult::ReservedWeight)
    INFOBOX(this, "Uyarı...", "AGIRLIK rezerve bir alan, değiştirmeye çalışmayınız...");
  else if (r == editors::CellResult::OutOfStock)
    STATUSMESSAGE("Yem maddesi stokda yok!");
}

void EditorWindow::CUT() {
  commit_cell();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  after_cell_command(sheet_->cut(r, f, editors::state().UCELLCLIP));
}

void EditorWindow::COPY() {
  commit_cell();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  sheet_->copy(r, f, editors::state().UCELLCLIP);
}

void EditorWindow::PASTE() {
  commit_cell();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  after_cell_command(sheet_->paste(r, f, editors::state().UCELLCLIP));
}

void EditorWindow::FDELETE() {
  if (grid_->is_editing()) grid_->cancel_edit();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  after_cell_command(sheet_->clear(r, f));
}

void EditorWindow::CLEAR() { FDELETE(); }

// ---- typing -------------------------------------------------------------------------------

std::string EditorWindow::typing_filter(const std::string& text) const { return editors::limit_typing(text); }

void EditorWindow::edit_change(QLineEdit* editor) {
  if (!grid_->SERVER() || !editor) return;
  if (editor->isModified()) set_GIRDEG(true);
  if (!edit_guard_) return;
  edit_guard_ = false;
  const QString filtered = q(typing_filter(editor->text().toStdString()));
  if (filtered != editor->text()) {
    editor->setText(filtered);
    editor->setSelection(int(filtered.size()), 0);
    editor->setCursorPosition(int(filtered.size()));
  }
  edit_guard_ = true;
}

std::uint32_t EditorWindow::field_of(int column) const {
  const GridColumn* c = grid_ ? grid_->GETCOLUMN(column) : nullptr;
  return c && c->kind == ColumnKind::Data ? c->field : 0;
}

bool EditorWindow::number_cell(CellEditEvent& e, std::uint32_t first, std::uint32_t last, const StoredText& stored) {
  const std::uint32_t field = field_of(e.column);
  if (field < first || field > last) return true;
  if (e.mode == EditMode::Taking) {
    if (!e.modified() || e.text().trimmed().isEmpty()) return true;
    const std::optional<std::string> t = stored(e.recno, e.text().toStdString());
    if (!t) {
      STATUSMESSAGE("Girilen değer hücreye sığmıyor!");
      return false;
    }
    // The typing filter passes this text over.
    edit_guard_ = false;
    e.set_text(q(*t));
    edit_guard_ = true;
  } else if (e.mode == EditMode::Written) {
    sheet_->server().COMMIT();
    sheet_->written(e.recno, field);
    BASDURUM();
  }
  return true;
}

// ---- status and costs ---------------------------------------------------------------------

void EditorWindow::BASDURUM() {
  if (!PBDURUM) return;
  PBDURUM->setIcon(SPOROLOG().icon());
  PBDURUM->setToolTip("Çözüm yapılmadı");
  PBDURUM->update();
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

void EditorWindow::write_back(editors::WriteBack) {}

void EditorWindow::SONKONT2() {
  commit_cell();
  write_back(editors::WriteBack::Commit);
}

void EditorWindow::on_close() {
  commit_cell();
  write_back(editors::WriteBack::Close);
  if (grid_ && grid_->SERVER()) grid_->SERVER()->CLOSE();
  editors::state().UCELLCLIP.reset();
}

void EditorWindow::CLOSE() {
  // Never inside the command that asked: the menu or button handler returns first.
  QTimer::singleShot(0, this, [this] { end_window(); });
}

void EditorWindow::menu_state_changed() {
  if (!set_mode() && shell::single_mix().is_open()) shell::single_mix().MI_ENADISABLE();
}

void EditorWindow::put_menus(const MenuTable& bar, const MenuTable& context) {
  auto answered = [this](const QString& command) {
    return has_command(this, command) || (shell() && has_command(shell(), command)) ||
           WindowRegistry::instance().contains(command);
  };
  for (const MenuTable* t : {&bar, &context}) {
    Menu* m = t == &bar ? set_menu(bar) : set_context_menu(context);
    for (const MenuEntry& e : t->entries)
      if (e.kind == MenuKind::Item && !answered(e.command)) m->disable(e.id);
  }
}

bool EditorWindow::solve() {
  formula::OpenFormula& f = formula::sb();
  if (!set_mode() && !f.LFRENABLED) {
    STATUSMESSAGE("Çözüm için yeterli veri girişi yok...");
    return false;
  }
  SONKONT2();
  optimizer::SB_ROPTIMIZER opt(this, optimizer::SolveMode::CopyResults, optimizer::state().editor_solver.get());
  shell::show_solve_outcome(this, opt.outcome());
  if (opt.RESULT() == 0) return false;
  f.CSBOPTI = opt.LOPTI_ ? "E" : "H";
  COZDURUM();
  MALIYETVEFARKLARI();
  return true;
}

void EditorWindow::ITEMSELECT(int n) {
  const auto& st = editors::state();
  if (st.formula_entry && st.formula_entry() == n) return;
  QWidget* target = shell();
  QTimer::singleShot(0, target ? target : this, [n] {
    if (editors::state().choose_formula_entry) editors::state().choose_formula_entry(n);
  });
}

// ---- other commands -----------------------------------------------------------------------

void EditorWindow::WIN_HESMAK() { start_calculator(this); }

void EditorWindow::CONTEXTHELP() {
  if (shell()) call_by_name(shell(), "HELPINDEX");
}

void EditorWindow::OHAKKINDA() {
  if (shell()) shell()->open_window_class("QENHAKKINDA");
}

// ---- layout -------------------------------------------------------------------------------

void EditorWindow::resizeEvent(QResizeEvent* e) {
  ChildWindow::resizeEvent(e);
  lay_out();
}

void EditorWindow::lay_out() {
  if (!grid_) return;
  const DialogUnits u = units();
  int top = u.y(4);
  if (CB_FORMUL_LIST) {
    CB_FORMUL_LIST->setGeometry(u.x(3), u.y(3), u.x(105), CB_FORMUL_LIST->sizeHint().height());
    top = u.y(19);
  }
  const int left = u.x(4);
  const int box_h = std::max(u.y(11), SLE_COZUM_MAL ? SLE_COZUM_MAL->sizeHint().height() : 0);
  const int panel = has_panel_ ? std::max(u.y(25), 2 * box_h + 8) + 12 : 0;
  const int grid_h = std::max(60, height() - top - panel - u.y(4));
  grid_->setGeometry(left, top, std::max(100, width() - 2 * left), grid_h);
  if (!has_panel_) return;
  const int y1 = top + grid_h + 8, y2 = y1 + box_h + 6, w = u.x(53);
  SLE_COZUM_MAL->setGeometry(left + 300, y1, w, box_h);
  SLE_OCOZUM_MAL->setGeometry(left + 390, y1, w, box_h);
  SLE_COZUM_FARKI->setGeometry(left + 480, y1, w, box_h);
  SLE_KCOZUM_MAL->setGeometry(left + 390, y2, w, box_h);
  SLE_KCOZUM_FARKI->setGeometry(left + 480, y2, w, box_h);
  PBDURUM->setGeometry(left + 570, y1, u.x(33), y2 + box_h - y1);
}

} // namespace zeva::ui
