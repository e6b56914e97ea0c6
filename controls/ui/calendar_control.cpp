/*
 * Provides date helpers, a month calendar widget and a pop-up dialog built on it. PECALENDAR draws
 * a header with the month and year title and two arrows, a weekday row and up to six week rows,
 * all laid out from current_ and first_day_. Moving the date repaints just two cells within a
 * month, or everything otherwise. Mouse clicks, keys, the month menu and the year edit change
 * current_. Enter, Escape or a double click end the choice through close_owner, which stores a
 * chosen date on the owner and closes the owner later. DLGPECALENDAR places a calendar under a
 * line edit, starts it on the edit's date and returns the choice from run().
 */
#include "controls/ui/calendar_control.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/later.h"
#include "platform/ui/shell_window.h"

namespace zeva::ui {

QDate FIRSTDAYOFMONTH(const QDate& d) { return QDate(d.year(), d.month(), 1); }

// First day of the next month minus one: 2024-02-10 gives 2024-03-01 - 1 = 2024-02-29; December
// rolls into January of the next year.
QDate LASTDAYOFMONTH(const QDate& d) {
  const QDate next = d.month() == 12 ? QDate(d.year() + 1, 1, 1) : QDate(d.year(), d.month() + 1, 1);
  return next.addDays(-1);
}

QDate DATEDEC(const QDate& d, int n) { return d.addDays(-n); }

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool ISLEAPYEAR(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Month menu commands are 3000 + month, so 3005 gives 5.
int GETMONTH(int command) { return command - 3000; }

// Inclusive on all four edges, with QRect's right() and bottom() as the last pixels inside.
bool POINTINSIDE(const QRect& area, int x, int y) {
  return area.left() <= x && x <= area.right() && area.top() <= y && y <= area.bottom();
}

// Qt numbers Monday 1 to Sunday 7; this turns it into Sunday 1, Monday 2 ... Saturday 7, the
// numbering first_day_ uses.
int weekday_sunday_first(const QDate& d) { return d.dayOfWeek() % 7 + 1; }

// QDate keeps the day or takes the last day of a shorter month.
QDate calendar_add_months(const QDate& d, int n) { return d.addMonths(n); }
// Like addMonths, 29 February moves to 28 February in a non-leap year.
QDate calendar_add_years(const QDate& d, int n) { return d.addYears(n); }

QString date_format() { return QStringLiteral("dd.MM.yyyy"); }

// Strict dd.MM.yyyy after trimming: " 05.03.2024 " parses, "5.3.2024" does not, and any failure
// gives a null date.
QDate date_from_text(const QString& text) {
  const QDate d = QDate::fromString(text.trimmed(), date_format());
  return d.isValid() ? d : QDate();
}

// A null or invalid date gives an empty string.
QString date_to_text(const QDate& d) { return d.isValid() ? d.toString(date_format()) : QString(); }

namespace {
// The program writes its own dates and weekday names in Turkish.
const QLocale& program_locale() {
  // Built once on first use and shared by every calendar.
  static const QLocale l(QLocale::Turkish, QLocale::Turkey);
  return l;
}
} // namespace

// The month menu takes its names from the system locale, while the title and the weekday row use
// program_locale.
PECALENDAR::PECALENDAR(QWidget* owner, int id, QPoint origin, QSize size) : QWidget(owner), id_(id) {
  const QLocale system = QLocale::system();
  for (int m = 1; m <= 12; ++m) month_names_ << system.standaloneMonthName(m, QLocale::LongFormat);
  setObjectName(QStringLiteral("PECALENDAR"));
  setGeometry(QRect(origin, size));
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));  // erase colour = plain-cell fill
  setPalette(pal);
  width_ = size.width();
  height_ = size.height();
  // The grid is trimmed to whole multiples of 7 columns and 6 rows, so a width of 250 gives 245; a
  // widget shorter than the header gets a zero-height grid.
  grid_width_ = width_ - width_ % 7;
  grid_height_ = (height_ - kHeaderHeight) - (height_ - kHeaderHeight) % 6;
  if (grid_height_ < 0) grid_height_ = 0;
  current_ = QDate::currentDate();
  // first_day_ uses weekday_sunday_first numbering: 1 is Sunday, 2 is Monday.
  switch (system.firstDayOfWeek()) {
    case Qt::Monday: first_day_ = 2; break;
    case Qt::Sunday: first_day_ = 1; break;
    default: first_day_ = 2; break;  // the programs' week starts on Monday
  }
  // The title's click areas depend on the font and on current_, so they are set before the first
  // paint.
  compute_areas();
}

PECALENDAR::~PECALENDAR() = default;

// An invalid date, or the date already shown, changes nothing and is returned as passed. Within
// the same month only the old and the new cell repaint.
QDate PECALENDAR::set_CURRENTDATE(const QDate& d) {
  if (!d.isValid() || d == current_) return d;
  if (d.year() == current_.year() && d.month() == current_.month())
    set_date_partial(d);
  else
    set_date_full(d);
  return d;
}

// The value is stored unchecked and takes effect at the next paint; POSTINIT passes only 1 to 7.
int PECALENDAR::set_FIRSTDAYOFTHEWEEK(int day) {
  first_day_ = day;
  update();
  return day;
}

// Column 1..7 of a date for the current first_day_: with Monday first (2), a Sunday gives 1 - 1 =
// 0, wrapped to 7, and a Monday gives 1.
int PECALENDAR::CASTDATE2COLUMN(const QDate& d) const {
  int c = weekday_sunday_first(d) - (first_day_ - 1);
  if (c <= 0) c += 7;
  return c;
}

// Row 1 holds the 1st in its column, and other cells count days from it, so they can fall in the
// previous or next month. If the 1st is in column 3, row 1 column 1 is two days before the 1st.
QDate PECALENDAR::CASTROWCOL2DATE(int row, int column) const {
  const QDate f = FIRSTDAYOFMONTH(current_);
  return f.addDays(7 * (row - 1) + (column - CASTDATE2COLUMN(f)));
}

// Example: the 1st in column 3 and day 6 give (6 + 3 - 2) / 7 + 1 = 2, since day 5 fills column 7
// of row 1.
int PECALENDAR::CURRENTROWNUMBER() const {
  return (current_.day() + CASTDATE2COLUMN(FIRSTDAYOFMONTH(current_)) - 2) / 7 + 1;
}

int PECALENDAR::CURRENTCOLUMNNUMBER() const { return CASTDATE2COLUMN(current_); }

// Row 0 is the weekday row, so week rows start one row height below grid_top_.
QRect PECALENDAR::cell_rect(int row, int column) const {
  const int x0 = (column - 1) * cell_width() + grid_left_;
  const int y0 = row * row_height() + grid_top_;
  return QRect(x0, y0, cell_width(), row_height());
}

// The old cell is taken before current_ changes. Both areas are widened by 2 px so that the grid
// lines just right of and below each cell repaint with it.
void PECALENDAR::set_date_partial(const QDate& d) {
  const QRect old_cell = cell_rect(CURRENTROWNUMBER(), CURRENTCOLUMNNUMBER());
  current_ = d;
  update(old_cell.adjusted(0, 0, 2, 2));
  update(cell_rect(CURRENTROWNUMBER(), CURRENTCOLUMNNUMBER()).adjusted(0, 0, 2, 2));
}

// A new month can change the title width, so the click areas are recomputed before the full
// repaint.
void PECALENDAR::set_date_full(const QDate& d) {
  current_ = d;
  ++full_repaints_;
  compute_areas();
  update();
}

// From Jan 31, +1 leaves the month and repaints everything; from Jan 10, +7 repaints only two
// cells.
void PECALENDAR::MOVEDAYS(int n) {
  const QDate d = current_.addDays(n);
  if (d >= FIRSTDAYOFMONTH(current_) && d <= LASTDAYOFMONTH(current_))
    set_date_partial(d);
  else
    set_date_full(d);
}

// From Jan 31, one month forward lands on the last day of February.
void PECALENDAR::MOVEMONTHS(int n) { set_date_full(calendar_add_months(current_, n)); }

// A result outside QDate's range is dropped.
void PECALENDAR::MOVEYEARS(int n) {
  const QDate d = calendar_add_years(current_, n);
  if (d.isValid()) set_date_full(d);
}

// The year is right-aligned in four characters and padded with spaces, so 987 becomes " 987".
QString PECALENDAR::title_text() const {
  return program_locale().standaloneMonthName(current_.month(), QLocale::LongFormat) + QLatin1Char(' ') +
         QStringLiteral("%1").arg(current_.year(), 4);
}

// Starts first_day_ - 1 days after a Sunday, so the seven names follow the configured first day;
// each name is cut to 3 characters.
QStringList PECALENDAR::weekday_names() const {
  QStringList out;
  const QDate start = QDate(1996, 10, 20).addDays(first_day_ - 1);  // a Sunday
  for (int i = 0; i < 7; ++i)
    out << program_locale().dayName(start.addDays(i).dayOfWeek(), QLocale::ShortFormat).left(3);
  return out;
}

// The title is centred across the widget. The month area covers the month name and its trailing
// space, and the year area covers the year after it. Both reach down to y 23, and MOUSEBUTTONDOWN
// tests them with POINTINSIDE.
void PECALENDAR::compute_areas() {
  const QFontMetrics fm(font());
  const QString title = title_text();
  const int tw = fm.horizontalAdvance(title);
  const int th = fm.height();
  const int x = width_ / 2 - tw / 2;
  const int y = (kHeaderHeight - 2) / 2 - th / 2;
  const QString month = program_locale().standaloneMonthName(current_.month(), QLocale::LongFormat);
  const int mw = fm.horizontalAdvance(month + QLatin1Char(' '));
  const int yw = fm.horizontalAdvance(QStringLiteral("%1").arg(current_.year(), 4));
  month_area_ = QRect(QPoint(x, y), QPoint(x + mw, 23));
  year_area_ = QRect(QPoint(x + mw, y), QPoint(x + mw + yw, 23));
}

// The steps run in this order so that the day numbers lie over the grid lines and the highlight
// lies over its own day number. The areas are recomputed on every paint, so they follow the
// current font.
void PECALENDAR::paintEvent(QPaintEvent*) {
  compute_areas();
  QPainter p(this);
  // The raised box frames the header above the grid.
  DRAW3DBOX(p, 0, 0, grid_right(), grid_top_ - 1);
  DRAWOUTLINE(p);
  DRAWDAYS(p);
  DRAWARROWS(p);
  HIGHLIGHTDAY(p);
}

// Left and top edges white, right and bottom edges grey.
void PECALENDAR::DRAW3DBOX(QPainter& p, int left, int top, int right, int bottom) const {
  p.setPen(QColor(255, 255, 255));
  p.drawLine(left, bottom, left, top);
  p.drawLine(left, top, right, top);
  p.setPen(QColor(128, 128, 128));
  p.drawLine(right, top, right, bottom);
  p.drawLine(right, bottom, left, bottom);
}

// Grid lines, none along the outer edges.
void PECALENDAR::DRAWOUTLINE(QPainter& p) const {
  // Six inner lines each way split the grid into seven rows (the weekday row and six weeks) and
  // seven columns. Each is a white line with a grey one beside it, for a raised look.
  const QColor white(255, 255, 255), grey(128, 128, 128);
  const int cw = cell_width(), rh = row_height();
  for (int i = 1; i <= 6; ++i) {
    const int y = i * rh + grid_top_;
    p.setPen(white);
    p.drawLine(grid_left_, y, grid_right(), y);
    p.setPen(grey);
    p.drawLine(grid_left_, y + 1, grid_right(), y + 1);
  }
  for (int j = 1; j <= 6; ++j) {
    const int x = j * cw + grid_left_;
    p.setPen(white);
    p.drawLine(x, grid_top_, x, grid_bottom());
    p.setPen(grey);
    p.drawLine(x + 1, grid_top_, x + 1, grid_bottom());
  }
}

void PECALENDAR::DRAWDAYS(QPainter& p) const {
  const int cw = cell_width(), rh = row_height();
  // Title band over the upper part of the raised box.
  p.fillRect(QRect(0, 0, width_, kHeaderHeight - 2), palette().color(QPalette::Button));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(month_area_.left(), month_area_.top() + p.fontMetrics().ascent(), title_text());
  // Weekday names, Sunday and Saturday in red.
  const QStringList names = weekday_names();
  for (int i = 0; i < 7; ++i) {
    const QRect r((i * grid_width_) / 7 + grid_left_, grid_top_ + 1, cw, rh);
    // Maps the column to a weekday number: with first_day_ 2, i 0 gives 2 (Monday), i 5 gives 7
    // (Saturday) and i 6 gives 1 (Sunday).
    const int day = (first_day_ - 1 + i) % 7 + 1;
    p.setPen(day == 1 || day == 7 ? QColor(255, 0, 0) : QColor(0, 0, 0));
    p.drawText(r, Qt::AlignHCenter | Qt::TextWordWrap, names[i]);
  }
  // Day numbers.
  p.setPen(QColor(0, 0, 0));
  // Walks the days left to right from the 1st's column and wraps to the next row after column 7;
  // the 2 px drop matches HIGHLIGHTDAY's offset.
  int column = CASTDATE2COLUMN(FIRSTDAYOFMONTH(current_)), row = 1;
  const int days = current_.daysInMonth();
  for (int n = 1; n <= days; ++n) {
    const QRect r((column - 1) * cw + grid_left_, row * rh + grid_top_ + 2, cw, rh);
    // Width 2 pads single digits with a space.
    p.drawText(r, Qt::AlignHCenter | Qt::TextWordWrap, QStringLiteral("%1").arg(n, 2));
    if (column == 7) {
      column = 1;
      ++row;
    } else {
      ++column;
    }
  }
}

// Triangles for the previous and next month, inside the 20 px strips that MOUSEBUTTONDOWN treats
// as arrow clicks.
void PECALENDAR::DRAWARROWS(QPainter& p) const {
  p.save();
  p.setPen(Qt::black);
  p.setBrush(Qt::black);
  p.drawPolygon(QPolygon({QPoint(10, 13), QPoint(14, 9), QPoint(14, 17)}));
  p.drawPolygon(QPolygon({QPoint(grid_right() - 10, 13), QPoint(grid_right() - 14, 9), QPoint(grid_right() - 14, 17)}));
  p.restore();
}

void PECALENDAR::HIGHLIGHTDAY(QPainter& p) const {
  const QRect cell = cell_rect(CURRENTROWNUMBER(), CURRENTCOLUMNNUMBER());
  // Inset by 1 px so the grid lines around the cell remain.
  p.fillRect(cell.adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
  p.setPen(palette().color(QPalette::HighlightedText));
  p.drawText(cell.translated(0, 2), Qt::AlignHCenter | Qt::TextWordWrap, QStringLiteral("%1").arg(current_.day(), 2));
}

// The fill starts 1 px in and reaches the cell's right and bottom edges. It covers the grey lines
// on its left and top, so the grid is drawn again afterwards.
void PECALENDAR::UNHIGHLIGHTDAY(QPainter& p) const {
  const QRect cell = cell_rect(CURRENTROWNUMBER(), CURRENTCOLUMNNUMBER());
  p.fillRect(QRect(cell.left() + 1, cell.top() + 1, cell.width() - 1, cell.height() - 1), palette().color(QPalette::Button));
  p.setPen(QColor(0, 0, 0));
  p.drawText(cell.translated(0, 2), Qt::AlignHCenter | Qt::TextWordWrap, QStringLiteral("%1").arg(current_.day(), 2));
  DRAWOUTLINE(p);
}

// Committing any open year edit first means that a click in the header acts on the committed year.
void PECALENDAR::MOUSEBUTTONDOWN(QPoint pt) {
  setFocus(Qt::MouseFocusReason);
  commit_year_edit();  // the focus coming back commits an open year edit
  const int x = pt.x(), y = pt.y();
  const int rh = row_height(), cw = cell_width();
  if (rh <= 0 || cw <= 0) return;
  // y is measured from the header's bottom, so row 0 is the weekday row, which the check below
  // ignores.
  const int row = (y - kHeaderHeight) / rh;
  const int column = x / cw + 1;
  // In the header, the left 20 px go back a month and the right 20 px go forward; otherwise the
  // month or year area opens its editor.
  if (y <= kHeaderHeight) {
    if (x < 20)
      MOVEMONTHS(-1);
    else if (x > grid_right() - 20)
      MOVEMONTHS(1);
    else if (POINTINSIDE(month_area_, x, y))
      EDITMONTH();
    else if (POINTINSIDE(year_area_, x, y))
      EDITYEAR();
    return;
  }
  if (row > 0 && column > 0) {
    const QDate d = CASTROWCOL2DATE(row, column);
    // Cells outside the current month do nothing.
    if (d.year() == current_.year() && d.month() == current_.month()) set_date_partial(d);
  }
}

// The press of the double click has already selected the day. Only an in-month cell below the
// weekday row closes the owner with the date.
void PECALENDAR::MOUSEBUTTONDOUBLECLICK(QPoint pt) {
  const int rh = row_height(), cw = cell_width();
  if (rh <= 0 || cw <= 0) return;
  const int row = (pt.y() - kHeaderHeight) / rh;
  const int column = pt.x() / cw + 1;
  if (pt.y() > kHeaderHeight + rh && row > 0 && column > 0) {
    const QDate d = CASTROWCOL2DATE(row, column);
    if (d.year() == current_.year() && d.month() == current_.month()) close_owner(true, true);
  }
}

// Arrows move by a day or a week, across month borders too; the page keys move by a month; Home
// and End jump within the month.
void PECALENDAR::KEYDOWN(int key) {
  switch (key) {
    case Qt::Key_Right: MOVEDAYS(1); break;
    case Qt::Key_Left: MOVEDAYS(-1); break;
    case Qt::Key_Up: MOVEDAYS(-7); break;
    case Qt::Key_Down: MOVEDAYS(7); break;
    case Qt::Key_PageUp: MOVEMONTHS(-1); break;
    case Qt::Key_PageDown: MOVEMONTHS(1); break;
    case Qt::Key_Home: set_date_partial(FIRSTDAYOFMONTH(current_)); break;
    case Qt::Key_End: set_date_partial(LASTDAYOFMONTH(current_)); break;
    default: break;
  }
}

// exec() blocks until the menu closes, so the local menu and command outlive the triggered
// handler. The menu opens just under the month area.
void PECALENDAR::EDITMONTH() {
  QMenu menu(this);
  month_menu_ = &menu;
  for (int i = 1; i <= 12; ++i) {
    QAction* a = menu.addAction(month_names_.value(i - 1));
    a->setData(3000 + i);
  }
  int command = 0;
  connect(&menu, &QMenu::triggered, &menu, [&command](QAction* a) { command = a->data().toInt(); });
  menu.exec(mapToGlobal(QPoint(month_area_.left(), month_area_.bottom())));
  if (command) MENUCOMMAND(command);
}

// Moves by the difference in months: in March, 3005 gives MOVEMONTHS(2) and lands in May.
void PECALENDAR::MENUCOMMAND(int command) {
  if (command >= 3001 && command <= 3012) MOVEMONTHS(GETMONTH(command) - current_.month());
}

// Only one year editor exists at a time. The edit covers the year area 1 px smaller, and the spin
// writes each of its values into the edit. Neither commits by itself: the year is read when focus
// comes back to the calendar.
void PECALENDAR::EDITYEAR() {
  close_year_edit();
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QStringLiteral("OYEARSLE"));
  edit->setProperty("control_id", kYearEditId);
  edit->setFrame(true);
  edit->setGeometry(year_area_.left(), year_area_.top(), year_area_.width() - 1, year_area_.height() - 1);
  auto* spin = new QSpinBox(this);
  spin->setObjectName(QStringLiteral("YEARSPIN"));
  spin->setProperty("control_id", kYearSpinId);
  spin->setRange(1752, 2999);
  spin->setValue(current_.year());
  spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Only the arrows show beside the edit: a 20 x 20 spin, bottom level with it.
  spin->setGeometry(edit->x() + edit->width(), edit->geometry().bottom() - 19, 20, 20);
  connect(spin, &QSpinBox::valueChanged, edit, [edit](int v) { edit->setText(QString::number(v)); });
  // Zero-padded to four digits, so 987 shows as 0987.
  edit->setText(QStringLiteral("%1").arg(current_.year(), 4, 10, QLatin1Char('0')));
  // Enter in the year edit hands the focus back, which commits the year.
  connect(edit, &QLineEdit::returnPressed, this, [this] {
    setFocus(Qt::OtherFocusReason);
    commit_year_edit();
  });
  year_edit_ = edit;
  year_spin_ = spin;
  edit->show();
  spin->show();
  edit->setFocus(Qt::OtherFocusReason);
}

// Uses deleteLater because this also runs, through commit_year_edit, from inside the edit's own
// returnPressed handler. The pointers are cleared, so a second call does nothing.
void PECALENDAR::close_year_edit() {
  if (year_edit_) {
    year_edit_->hide();
    year_edit_->deleteLater();
  }
  if (year_spin_) {
    year_spin_->hide();
    year_spin_->deleteLater();
  }
  year_edit_ = nullptr;
  year_spin_ = nullptr;
}

void PECALENDAR::commit_year_edit() {
  if (!year_edit_) return;
  // The text is read before close_year_edit clears year_edit_.
  const QString text = year_edit_->text().trimmed();
  close_year_edit();
  // An empty or non-numeric year, or one no date can hold, is refused.
  bool ok = false;
  const int year = text.toInt(&ok);
  if (!ok || year < 1 || year > 9999) return;
  // Moves by the difference: with 2024 shown and 2030 typed, it moves six years.
  MOVEYEARS(year - current_.year());
}

void PECALENDAR::focusInEvent(QFocusEvent* e) {
  commit_year_edit();
  QWidget::focusInEvent(e);
}

// Enter hands over the date without the double-click rule; Escape passes no date, so the owner's
// DSELECTED is left as it was.
void PECALENDAR::ENTERKEY() { close_owner(true, false); }
void PECALENDAR::ESCAPEKEY() { close_owner(false, false); }

// Hands the date over and closes the owner once control is back in the event
// loop, so nothing of the owner goes away while this handler runs.
void PECALENDAR::close_owner(bool with_date, bool end_with_result) {
  QWidget* owner = parentWidget();
  if (!owner) return;
  // The date is stored on the owner at once, before the deferred close.
  if (with_date) owner->setProperty("DSELECTED", current_);
  // The QPointer turns null if the owner is destroyed before the deferred call runs.
  QPointer<QWidget> guard(owner);
  if (auto* dlg = qobject_cast<Dialog*>(owner)) {
    // A dialog ends with 1 when a date was chosen and with 0 on Escape.
    const int result = with_date ? 1 : 0;
    ui::later(dlg, [guard, result] {
      if (auto* d = qobject_cast<Dialog*>(guard.data())) d->end_dialog(result);
    });
    return;
  }
  if (end_with_result) {
    // A double click ends only dialogs and data windows; other owners keep
    // just the date.
    if (!qobject_cast<ChildWindow*>(owner)) return;
  }
  ui::later(owner, [guard] {
    if (guard) guard->close();
  });
}

void PECALENDAR::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) MOUSEBUTTONDOWN(e->position().toPoint());
}

void PECALENDAR::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) MOUSEBUTTONDOUBLECLICK(e->position().toPoint());
}

void PECALENDAR::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    ESCAPEKEY();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;  // acts on release
  KEYDOWN(e->key());
}

void PECALENDAR::keyReleaseEvent(QKeyEvent* e) {
  // Auto-repeat releases are skipped, so a held Enter acts once.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) ENTERKEY();
}

// Sizes are in dialog units. The calendar is a child of this dialog, so its close_owner ends the
// dialog.
DLGPECALENDAR::DLGPECALENDAR(QWidget* owner, QLineEdit* edit) : Dialog(owner, QStringLiteral("DLGPECALENDAR")) {
  setWindowTitle(QStringLiteral("Calendar"));
  resize_du(171, 91);
  const QRect r = units().rect(2, 2, 165, 86);
  OCALENDAR = new PECALENDAR(this, 100, r.topLeft(), r.size());
  OCALENDAR->setObjectName(QStringLiteral("CALENDAR"));
  POSTINIT(edit);
}

// Without an edit, or with unparsable text, the calendar starts on today.
void DLGPECALENDAR::POSTINIT(QLineEdit* edit) {
  QDate start;
  int first_day = 0;
  if (edit) {
    start = date_from_text(edit->text());
    const QVariant fd = edit->property("FIRSTDAYOFTHEWEEK");
    if (fd.isValid()) first_day = fd.toInt();
    const QVariant left = edit->property("LALIGNCALENDARLEFT");
    // A missing LALIGNCALENDARLEFT means left alignment.
    const bool align_left = !left.isValid() || left.toBool();
    // Top edge on the edit's bottom edge; left edge under its left or right edge.
    const QPoint below = edit->mapToGlobal(QPoint(align_left ? 0 : edit->width(), edit->height()));
    placed_at_ = below;
    move(below);
  }
  // The calendar's constructor already set today, so a start of today changes nothing here.
  OCALENDAR->set_CURRENTDATE(start.isValid() ? start : QDate::currentDate());
  if (first_day >= 1 && first_day <= 7) OCALENDAR->set_FIRSTDAYOFTHEWEEK(first_day);
  OCALENDAR->setFocus();
}

} // namespace zeva::ui

namespace zeva::ui {
// Moves back to the place found under the edit, then runs exec() and returns selected_.
QDate DLGPECALENDAR::run() {
  if (!placed_at_.isNull()) move(placed_at_);
  exec();
  return selected_;
}
} // namespace zeva::ui

#include "moc_calendar_control.cpp"
