#pragma once
// PECALENDAR, an owner-painted month calendar for picking one date, and the
// date-picker dialog DLGPECALENDAR that hosts it.
//
// Weekdays are numbered 1 Sunday ... 7 Saturday. The current date moves with
// the mouse and the keys; Enter or a double click on a day hands the date to
// the owner's DSELECTED property and closes the owner, Escape closes it without
// a date. The owner is closed only after the calendar's own handler returned.
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QSpinBox>
#include <QStringList>
#include <QWidget>

#include "platform/ui/dialog.h"

namespace zeva::ui {

// Free functions of the calendar.
QDate FIRSTDAYOFMONTH(const QDate& d);
QDate LASTDAYOFMONTH(const QDate& d);
QDate DATEDEC(const QDate& d, int n);
bool ISLEAPYEAR(int year);
int GETMONTH(int command);  // 3001..3012 -> 1..12
// Borders included; area as left, top, right, bottom.
bool POINTINSIDE(const QRect& area, int x, int y);
// Weekday of a date, 1 Sunday ... 7 Saturday.
int weekday_sunday_first(const QDate& d);
// Month and year steps of the calendar: the day is kept, or becomes the last
// day of the target month when that month is shorter.
QDate calendar_add_months(const QDate& d, int n);
QDate calendar_add_years(const QDate& d, int n);

class PECALENDAR : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeaderHeight = 25;
  static constexpr int kYearEditId = 1101;
  static constexpr int kYearSpinId = 1102;

  // The layout is computed once from the size given here.
  explicit PECALENDAR(QWidget* owner, int id = 100, QPoint origin = QPoint(0, 0), QSize size = QSize(248, 150));
  ~PECALENDAR() override;

  int control_id() const { return id_; }

  QDate CURRENTDATE() const { return current_; }
  QDate set_CURRENTDATE(const QDate& d);
  int FIRSTDAYOFWEEK() const { return first_day_; }
  int set_FIRSTDAYOFTHEWEEK(int day = 1);

  void MOVEDAYS(int n);
  void MOVEMONTHS(int n);
  void MOVEYEARS(int n);

  int CURRENTROWNUMBER() const;
  int CURRENTCOLUMNNUMBER() const;
  int CASTDATE2COLUMN(const QDate& d) const;
  QDate CASTROWCOL2DATE(int row, int column) const;

  // Mouse and keys as the event handlers see them (client coordinates).
  void MOUSEBUTTONDOWN(QPoint p);
  void MOUSEBUTTONDOUBLECLICK(QPoint p);
  void KEYDOWN(int key);

  // The month menu (runs modally) and the command of one of its items.
  void EDITMONTH();
  void MENUCOMMAND(int command);
  // The year edit with its spin button; committed when the calendar gets the
  // focus back (or is clicked).
  void EDITYEAR();
  QLineEdit* OYEARSLE() const { return year_edit_; }
  QSpinBox* year_spin() const { return year_spin_; }
  void commit_year_edit();

  // Enter and Escape as the calendar handles them.
  void ENTERKEY();
  void ESCAPEKEY();

  // Geometry.
  int cell_width() const { return grid_width_ / 7; }
  int row_height() const { return grid_height_ / 7; }
  int grid_right() const { return grid_left_ + grid_width_; }
  int grid_bottom() const { return grid_top_ + grid_height_; }
  QRect month_area() const { return month_area_; }
  QRect year_area() const { return year_area_; }
  QRect cell_rect(int row, int column) const;
  QPoint cell_centre(int row, int column) const { return cell_rect(row, column).center(); }
  QStringList month_names() const { return month_names_; }
  // Texts the paint draws.
  QString title_text() const;
  QStringList weekday_names() const;

  // The drawing steps of a paint.
  void DRAW3DBOX(QPainter& p, int left, int top, int right, int bottom) const;
  void DRAWOUTLINE(QPainter& p) const;
  void DRAWDAYS(QPainter& p) const;
  void DRAWARROWS(QPainter& p) const;
  void HIGHLIGHTDAY(QPainter& p) const;
  void UNHIGHLIGHTDAY(QPainter& p) const;

  // Count of whole repaints asked for (moves to another month); moves inside
  // the shown month redraw only two cells.
  int full_repaints() const { return full_repaints_; }

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // all keys are the calendar's

private:
  void set_date_partial(const QDate& d);
  void set_date_full(const QDate& d);
  void compute_areas();
  void close_owner(bool with_date, bool end_with_result);
  void close_year_edit();

  int id_;
  QDate current_;
  int first_day_ = 2;
  QStringList month_names_;
  int width_ = 0, height_ = 0;
  int grid_left_ = 0, grid_top_ = kHeaderHeight, grid_width_ = 0, grid_height_ = 0;
  QRect month_area_, year_area_;
  QPointer<QLineEdit> year_edit_;
  QPointer<QSpinBox> year_spin_;
  QPointer<QMenu> month_menu_;
  int full_repaints_ = 0;
};

// The date-picker dialog: hosts a PECALENDAR below a date edit and hands the
// picked day back in DSELECTED (null when none was picked).
class DLGPECALENDAR : public Dialog {
  Q_OBJECT
  Q_PROPERTY(QDate DSELECTED READ DSELECTED WRITE set_DSELECTED)
public:
  // The edit supplies the start date (its text), its first day of the week and
  // where the dialog opens (under its left edge, or its right edge when its
  // LALIGNCALENDARLEFT is false). Any QLineEdit works; edit may be null.
  DLGPECALENDAR(QWidget* owner, QLineEdit* edit);

  PECALENDAR* OCALENDAR = nullptr;
  QDate DSELECTED() const { return selected_; }
  void set_DSELECTED(const QDate& d) { selected_ = d; }
  // Where POSTINIT placed the dialog, in global coordinates.
  QPoint placed_at() const { return placed_at_; }

  void POSTINIT(QLineEdit* edit);
  // Runs the dialog modally where POSTINIT placed it (not centred); returns
  // DSELECTED.
  QDate run();

private:
  QDate selected_;
  QPoint placed_at_;
};

// The program's date format for dates written as text.
QString date_format();
// A text read as a date in the program's format (null when it is none).
QDate date_from_text(const QString& text);
QString date_to_text(const QDate& d);

} // namespace zeva::ui
