/*
 * Grid subclasses for the editors, built on ChangeReportGrid, which sets a named flag on its owner
 * for each change notification before the base grid handles it. Each subclass reacts to a mouse
 * press after Grid's own handling. Depending on the subclass, it flips a logical field and reports
 * the change, shows a stock hint for the current record, takes the default role away from the
 * dialog's buttons, or keeps at most one choice checked.
 */
#include "common/ui/editor_grids.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>

namespace zeva::ui {

namespace {
bool is_change(Notify kind) {
  // Only these four kinds count as a change; other notifications leave the flag alone.
  return kind == Notify::FieldChange || kind == Notify::Delete || kind == Notify::Append ||
         kind == Notify::FileChange;
}

// Flips a logical field of the server's current record and writes it at once.
void flip_field(ARRAYSERVER& s, const FieldRef& field) {
  if (s.Eof()) return;
  const Usual v = s.FIELDGET(field);
  // A value that is not logical counts as false, so it becomes true.
  s.FIELDPUT(field, !(is_logic(v) && std::get<bool>(v)));
  s.COMMIT();
}
} // namespace

ChangeReportGrid::ChangeReportGrid(QWidget* owner, const char* flag) : Grid(owner), flag_(flag) {}

std::optional<bool> ChangeReportGrid::NOTIFY(ARRAYSERVER& server, Notify kind, const std::string& description) {
  // A null flag turns the reporting off; the base result is returned in either case.
  if (flag_ && is_change(kind)) set_owner_flag(owner(), flag_);
  return Grid::NOTIFY(server, kind, description);
}

StockHintGrid::StockHintGrid(QWidget* owner, QObject* hint_window)
    : ChangeReportGrid(owner, "GIRDEG"), hint_window_(hint_window ? hint_window : owner) {}

void StockHintGrid::MOUSEBUTTONDOWN(GridMouseEvent& e) {
  // The button id is read before the base handling and compared after it; id 1 is the one that can
  // show the hint.
  const int button = e.BUTTONID();
  Grid::MOUSEBUTTONDOWN(e);
  if (button != 1 || !SERVER() || SERVER()->Eof() || !stock_flags) return;
  const std::vector<bool>* flags = stock_flags();
  if (!flags || flags->empty()) return;
  const std::uint32_t recno = SERVER()->RECNO();
  // Record numbers start at 1, so record 3 reads flags[2]. A record past the list gets no message.
  if (recno < 1 || recno > flags->size()) return;  // never past the list
  if (!(*flags)[recno - 1] && hint_window_)
    QMetaObject::invokeMethod(hint_window_.data(), "STATUSMESSAGE", Qt::DirectConnection,
                              Q_ARG(QString, QStringLiteral("Yem maddesi stokda yok!")));
}

CheckToggleGrid::CheckToggleGrid(QWidget* owner, const char* flag) : ChangeReportGrid(owner, flag) {}

void CheckToggleGrid::MOUSEBUTTONDOWN(GridMouseEvent& e) {
  Grid::MOUSEBUTTONDOWN(e);
  if (!e.ISLEFTBUTTON() || !SERVER()) return;
  const GridCell cell = GETCELLTOPOINT(e.pos);
  if (cell.column <= 0 || cell.row <= 0) return;
  // This runs only after a left click on a data cell. The NOTIFY below goes through
  // ChangeReportGrid, so the owner's flag is set as well.
  flip_field(*SERVER(), Symbol{"CHK"});
  NOTIFY(*SERVER(), Notify::FieldChange, "CHK");
}

bool autoresize_grid(Grid* grid, int margin_w, int margin_h) {
  QWidget* owner = grid ? grid->parentWidget() : nullptr;
  // Always returns true; a grid without a parent is left as it is.
  if (!owner) return true;
  const QRect canvas = owner->contentsRect();
  // For example, contents of 800x600 with margins 30 and 60 give a 770x540 grid placed at (10,10).
  grid->setGeometry(10, 10, canvas.width() - margin_w, canvas.height() - margin_h);
  return true;
}

void PRD_BBROWSER::MOUSEBUTTONDOWN(GridMouseEvent& e) {
  Grid::MOUSEBUTTONDOWN(e);
  // The buttons are changed only when the click leaves the grid focused.
  if (!hasFocus()) return;
  // The dialog's Enter key would press its default button; keep it in the grid.
  if (QWidget* w = window())
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
      b->setDefault(false);
      b->setAutoDefault(false);
    }
}

void SSEARCH_BBROWSER::MOUSEBUTTONDOWN(GridMouseEvent& e) {
  Grid::MOUSEBUTTONDOWN(e);
  if (e.ISLEFTBUTTON()) {
    // With no rows, the function returns before the column and the focus are set.
    if (GETROWNO() == 0) return;
    const GridCell cell = GETCELLTOPOINT(e.pos);
    // Only a click on a row ticks: not the caption row, not below the last row.
    if (cell.column >= 1 && cell.row >= 1 && SERVER()) {
      flip_field(*SERVER(), 1);
      NOTIFY(*SERVER(), Notify::FieldChange, {});
    }
  }
  // After a press of any button, column 3 becomes current and the grid takes focus.
  set_CURRENTCOLUMN(3);
  setFocus();
}

void CHOICE_BBROWSER::MOUSEBUTTONDOWN(GridMouseEvent& e) {
  Grid::MOUSEBUTTONDOWN(e);
  if (!e.ISLEFTBUTTON()) return;
  const GridCell cell = GETCELLTOPOINT(e.pos);
  if (cell.column > 0 && cell.row > 0) CELLCLICKED();
}

void CHOICE_BBROWSER::CELLCLICKED() {
  auto* check = dynamic_cast<CheckColumn*>(GETOPENCOLUMN("CHECK"));
  if (!check) return;
  // At most one row stays checked: a checked row is unchecked. Otherwise every row is cleared
  // first and then this row is checked.
  if (check->CHECKED()) {
    check->UNCHECK();
    return;
  }
  if (check->CHECKEDCOUNT() > 0) check->UNCHECKALL();
  check->CHECK();
}

} // namespace zeva::ui

#include "moc_editor_grids.cpp"
