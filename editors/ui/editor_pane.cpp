/*
 * Implements the grid machinery that every editor pane shares over an editors::Sheet. build wires
 * the grid's edit callbacks, the Delete key and the context menu to the pane. POSTINIT takes a new
 * working copy, opens the columns once and shows the sheet; retake does the same later but keeps
 * the cursor. Row commands go through command, which stores the cell being typed before the
 * window's coordinator runs the work. Cell commands and stored numbers end by redrawing and
 * calling the window's COZDURUM.
 */
#include "editors/ui/editor_pane.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

#include "common/ui/messages.h"
#include "common/ui/controls.h"
#include "controls/ui/icons.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "editors/ui/editor_window.h"
#include "platform/ui/command.h"
#include "platform/ui/qt_text.h"

namespace zeva::ui {

namespace {
} // namespace

EditorPane::EditorPane(EditorWindow* host, const QString& name) : QWidget(host), host_(host) {
  setObjectName(name);
}

EditorPane::~EditorPane() = default;

// Without a sheet (before build), the pane reads as unchanged and setting the flag does nothing.
bool EditorPane::GIRDEG() const { return sheet_ && sheet_->changed(); }

void EditorPane::set_GIRDEG(bool on) {
  if (sheet_) sheet_->set_changed(on);
}

bool EditorPane::ISACTIVE() const { return grid_ && grid_->hasFocus(); }

// The context menu's commands try the pane's slots first, then the window's. Only when neither has
// the command does it go to the shell, and only if there is one.
void EditorPane::build(Grid* grid, editors::Sheet* sheet, const MenuTable& context) {
  grid_ = grid;
  sheet_ = sheet;
  grid_->on_cell_edit = [this](CellEditEvent& e) { return CELLEDIT(e); };
  grid_->on_edit_change = [this](QLineEdit* ed) { edit_change(ed); };
  grid_->bind_key(Qt::Key_Delete, this, "FDELETE");
  context_ = std::make_unique<Menu>(context, this, [this](const QString& cmd) {
    if (send(cmd) || host_->send(cmd)) return;
    if (host_->shell()) host_->shell()->dispatch(cmd);
  });
}

bool EditorPane::send(const QString& command) { return call_by_name(this, command); }

// Only the first popup of the menu table is shown; with none, the default handling runs.
void EditorPane::contextMenuEvent(QContextMenuEvent* event) {
  if (context_ && !context_->popups().empty()) {
    context_->popups().front()->popup(event->globalPos());
    event->accept();
    return;
  }
  QWidget::contextMenuEvent(event);
}

void EditorPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_grid();
}

void EditorPane::place_grid() {
  if (grid_) grid_->setGeometry(rect());
}

void EditorPane::STATUSMESSAGE(const QString& text) { host_->STATUSMESSAGE(text); }

// ---- grid ---------------------------------------------------------------------------------

void EditorPane::set_up_grid(const QColor& zebra) {
  grid_->ENABLESELECTOR(true);
  // Names are stored padded with blanks: a column fitted to the name shows it
  // whole, without an ellipsis for the blanks.
  grid_->setTextElideMode(Qt::ElideNone);
  grid_->set_grid_colour(QColor(190, 190, 190));
  grid_->set_caption_font(layout_font("Arial", 8, true));
  grid_->add_condition(odd_rows(zebra));
}

void EditorPane::add_limit_columns(const std::vector<ColumnSpec>& columns, std::initializer_list<const char*> left,
                                   std::initializer_list<const char*> marked, const char* picture_column,
                                   std::function<editors::LimitPicture(std::uint32_t)> picture) {
  // Every column is right-aligned first, and the code column (display column 1) and the named ones
  // are overridden afterwards. The arrow icons load once, on the first call, and
  // LimitPicture::None shows an empty icon.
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

// The clamp runs only when there are records, since clamping to the range 1..0 is undefined. With
// it, recno 0 goes to 1, and recno 12 of 10 records goes to 10.
void EditorPane::show_sheet(std::uint32_t recno, int column) {
  ARRAYSERVER& s = sheet_->server();
  grid_->USE(sheet_->shared_server());
  if (s.RECCOUNT() > 0) s.GOTO(std::clamp<std::uint32_t>(recno, 1, s.RECCOUNT()));
  grid_->set_CURRENTCOLUMN(column);
  fit_columns();
  grid_->REFRESH();
}

// The columns are opened only while the grid has none. The grid gets the server before
// add_columns, which opens the columns by field name.
void EditorPane::POSTINIT() {
  take_new();
  if (grid_->column_count() == 0) {
    grid_->USE(sheet_->shared_server());
    add_columns();
  }
  show_sheet(1, 3);
}

// When the grid has no current record (0), it comes back on record 1.
void EditorPane::retake() {
  const std::uint32_t here = current_record();
  const int column = grid_->CURRENTCOLUMN();
  take_rows();
  show_sheet(here == 0 ? 1 : here, column);
}

// Only data columns are fitted, so the picture column keeps its width. Each caption is measured by
// its widest line: "Alt\r\nSınır" counts as the wider of Alt and Sınır. An 11-character text field
// reserves room for eleven zeros even when empty; DBSTRUCT is indexed by field - 1. Then every
// record's trimmed text is measured, and 14 is added.
void EditorPane::fit_columns() {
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

void EditorPane::TRICKSERVER() {
  if (grid_ && grid_->is_editing()) grid_->commit_edit();
  if (grid_ && grid_->SERVER()) grid_->SERVER()->COMMIT();
}

void EditorPane::close_rows() {
  if (grid_ && grid_->SERVER()) grid_->SERVER()->CLOSE();
}

std::uint32_t EditorPane::current_record() const {
  if (!grid_ || !grid_->SERVER()) return 0;
  return grid_->recno_at(grid_->GETROWNO());
}

std::uint32_t EditorPane::current_field() const { return grid_ ? field_of(grid_->CURRENTCOLUMN()) : 0; }

std::uint32_t EditorPane::field_of(int column) const {
  const GridColumn* c = grid_ ? grid_->GETCOLUMN(column) : nullptr;
  return c && c->kind == ColumnKind::Data ? c->field : 0;
}

// The cell being typed is stored before the coordinator asks every window to write back, so the
// edit reaches the formula. self_updated passes this pane as the one that should not retake.
mixes::WorkOutcome EditorPane::command(const std::function<mixes::WorkOutcome()>& work, bool self_updated) {
  TRICKSERVER();
  return host_->run(mixes::Occasion::Command, work, self_updated ? this : nullptr);
}

// self_updated is false here, so this pane retakes along with the others. The focus returns only
// when rows were added.
bool EditorPane::add_rows(const std::function<int()>& dialog) {
  const bool added = command(
                         [this, &dialog] {
                           if (dialog() != 1) return mixes::WorkOutcome::Refused;
                           host_->menu_state_changed();
                           return mixes::WorkOutcome::Changed;
                         },
                         false) == mixes::WorkOutcome::Changed;
  if (added) grid_->setFocus();
  return added;
}

// Drawing stays suspended from the removal until the new server is shown. std::min keeps the
// cursor in range; with every row gone it is 0, and show_sheet then goes to no record.
void EditorPane::delete_rows(std::uint32_t recno, int column, const std::function<void()>& remove) {
  grid_->SUSPENDUPDATE();
  remove();
  show_sheet(std::min<std::uint32_t>(recno, sheet_->rows()), column);
  grid_->RESTOREUPDATE();
  host_->menu_state_changed();
  grid_->setFocus();
}

// ---- clipboard ----------------------------------------------------------------------------

void EditorPane::after_cell_command(editors::CellResult r) {
  if (r == editors::CellResult::Changed) {
    grid_->REFRESH();
    host_->COZDURUM();
    return;
  }
  refused(r);
}

void EditorPane::refused(editors::CellResult r) {
  if (r == editors::CellResult::ReservedWeight)
    INFOBOX(this, "Uyarı...", "AGIRLIK rezerve bir alan, değiştirmeye çalışmayınız...");
  else if (r == editors::CellResult::OutOfStock)
    STATUSMESSAGE("Yem maddesi stokda yok!");
}

// The cell being typed is stored first, so the cut takes its value. A column without a field, or
// no current record, makes the command do nothing.
void EditorPane::CUT() {
  TRICKSERVER();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  after_cell_command(sheet_->cut(r, f, editors::state().UCELLCLIP));
}

// Copy leaves the sheet unchanged, so no redraw or status reset follows.
void EditorPane::COPY() {
  TRICKSERVER();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  sheet_->copy(r, f, editors::state().UCELLCLIP);
}

void EditorPane::PASTE() {
  TRICKSERVER();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  after_cell_command(sheet_->paste(r, f, editors::state().UCELLCLIP));
}

// Unlike the other cell commands, the open edit is cancelled rather than stored, so the typed text
// is dropped before the cell is cleared.
void EditorPane::FDELETE() {
  if (grid_->is_editing()) grid_->cancel_edit();
  const std::uint32_t r = current_record(), f = current_field();
  if (r == 0 || f == 0) return;
  after_cell_command(sheet_->clear(r, f));
}

void EditorPane::CLEAR() { FDELETE(); }

// ---- typing -------------------------------------------------------------------------------

// Every character typed stays in the cell: taking the value reads or refuses it.
void EditorPane::edit_change(QLineEdit* editor) {
  if (!grid_->SERVER() || !editor) return;
  // Only a change the user made sets the flag; it is never cleared here.
  if (editor->isModified()) set_GIRDEG(true);
}

// Cells outside fields first..last are left to the grid. At Taking, an untouched or blank text is
// accepted as typed. Otherwise stored gives the text to keep, and a refusal goes to the status bar
// and returns false. At Written, the status is cleared, the record is committed, the sheet is told
// which field was written, and COZDURUM runs.
bool EditorPane::number_cell(CellEditEvent& e, std::uint32_t first, std::uint32_t last, const StoredText& stored) {
  const std::uint32_t field = field_of(e.column);
  if (field < first || field > last) return true;
  if (e.mode == EditMode::Taking) {
    if (!e.modified() || e.text().trimmed().isEmpty()) return true;
    std::string refusal;
    const std::optional<std::string> t = stored(e.recno, e.text().toStdString(), &refusal);
    if (!t) {
      STATUSMESSAGE(q(refusal));
      return false;
    }
    e.set_text(q(*t));
  } else if (e.mode == EditMode::Written) {
    STATUSMESSAGE(QString());  // an earlier refusal no longer holds
    sheet_->server().COMMIT();
    sheet_->written(e.recno, field);
    host_->COZDURUM();
  }
  return true;
}

} // namespace zeva::ui

#include "moc_editor_pane.cpp"
