/*
 * Tests PECALENDAR, a month-grid date picker, and DLGPECALENDAR, the dialog that opens it under a
 * line edit, along with the free date helpers. The grid has a header with arrows and month and
 * year areas, a weekday row 0, and week rows numbered from 1, arranged by FIRSTDAYOFTHEWEEK. Keys,
 * clicks and menu commands all move CURRENTDATE, clamping the day to the target month's length.
 * The owner here receives the chosen date in its DSELECTED property, and closing it is posted, so
 * tests call processEvents before counting closes. Dialog tests queue their input with zero-delay
 * timers that fire inside the dialog's own loop.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/ui/calendar_control.h"
#include "support/screenshot.h"
#include "tests/controls_ui/test_ctl_print.h"

namespace zeva::test {
namespace {
using namespace ui;

// An owner that takes the calendar's date and counts close requests.
class Owner : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QDate DSELECTED READ DSELECTED WRITE set_DSELECTED)
public:
  QDate DSELECTED() const { return selected; }
  void set_DSELECTED(const QDate& d) { selected = d; }
  QDate selected;
  // Counts closeEvent calls, so tests can tell whether Enter or Escape closed the owner and when.
  int closes = 0;

protected:
  void closeEvent(QCloseEvent* e) override {
    ++closes;
    QWidget::closeEvent(e);
  }
};

struct CalendarFixture {
  Owner owner;
  PECALENDAR* cal;
  // first_day defaults to 2, under which Sunday falls in column 7, so weeks start on Monday. The
  // size 248×150 is what cell_width and grid_bottom are checked against below.
  explicit CalendarFixture(QDate start, int first_day = 2) {
    owner.resize(260, 170);
    cal = new PECALENDAR(&owner, 100, QPoint(0, 0), QSize(248, 150));
    cal->set_CURRENTDATE(start);
    cal->set_FIRSTDAYOFTHEWEEK(first_day);
    owner.show();
  }
};

TEST(CalendarDates, FreeFunctions) {
  // Century years are leap years only when divisible by 400: 1900 and 2100 are not, 2000 is.
  EXPECT_FALSE(ISLEAPYEAR(1900));
  EXPECT_TRUE(ISLEAPYEAR(2000));
  EXPECT_TRUE(ISLEAPYEAR(2024));
  EXPECT_FALSE(ISLEAPYEAR(2100));
  EXPECT_EQ(LASTDAYOFMONTH(QDate(2023, 12, 5)), QDate(2023, 12, 31));
  EXPECT_EQ(LASTDAYOFMONTH(QDate(2024, 2, 1)), QDate(2024, 2, 29));
  EXPECT_EQ(FIRSTDAYOFMONTH(QDate(2024, 2, 17)), QDate(2024, 2, 1));
  // DATEDEC steps back by days, so one day before 1 March 2024 is the leap day, 29 February.
  EXPECT_EQ(DATEDEC(QDate(2024, 3, 1), 1), QDate(2024, 2, 29));
  // GETMONTH maps the menu ids 3001 to 3012 onto months 1 to 12; MENUCOMMAND below takes the same
  // ids.
  EXPECT_EQ(GETMONTH(3001), 1);
  EXPECT_EQ(GETMONTH(3012), 12);
  // POINTINSIDE counts the right edge as inside: x 20 is in for a rectangle spanning 10 to 20, and
  // x 21 is out.
  EXPECT_TRUE(POINTINSIDE(QRect(QPoint(10, 10), QPoint(20, 20)), 20, 10));
  EXPECT_FALSE(POINTINSIDE(QRect(QPoint(10, 10), QPoint(20, 20)), 21, 10));
}

TEST(CalendarDates, MonthAndYearSteps) {
  // A month step keeps the day unless the target month is shorter, in which case it takes that
  // month's last day. So 31 January plus one month is 28 February in 2023 but 29 February in 2024.
  // A step of -17 from May 2024 lands in December 2022, and 29 February 2024 plus one year becomes
  // 28 February 2025.
  struct Case {
    QDate from;
    int months, years;
    QDate to;
  } cases[] = {
      {QDate(2023, 1, 31), 1, 0, QDate(2023, 2, 28)},
      {QDate(2024, 1, 31), 1, 0, QDate(2024, 2, 29)},
      {QDate(2023, 3, 31), -1, 0, QDate(2023, 2, 28)},
      {QDate(2024, 1, 15), -1, 0, QDate(2023, 12, 15)},
      // A step across the year keeps its size.
      {QDate(2024, 1, 15), -3, 0, QDate(2023, 10, 15)},
      {QDate(2024, 11, 30), 3, 0, QDate(2025, 2, 28)},
      {QDate(2024, 5, 10), -17, 0, QDate(2022, 12, 10)},
      {QDate(2024, 2, 29), 0, 1, QDate(2025, 2, 28)},
      {QDate(2024, 2, 29), 0, 4, QDate(2028, 2, 29)},
      {QDate(2023, 7, 4), 0, -23, QDate(2000, 7, 4)},
  };
  for (const Case& c : cases) {
    CalendarFixture f(c.from);
    if (c.months) f.cal->MOVEMONTHS(c.months);
    if (c.years) f.cal->MOVEYEARS(c.years);
    EXPECT_EQ(f.cal->CURRENTDATE(), c.to) << c.from.toString().toStdString() << " " << c.months << "m " << c.years << "y";
  }
}

TEST(CalendarLayout, ColumnsAndRowsFollowTheFirstWeekday) {
  // September 2024 begins on a Sunday and has 30 days; December 2024 begins on
  // a Sunday and has 31.
  CalendarFixture f(QDate(2024, 12, 1), 2);
  // With Monday first, Sunday 1 December sits in column 7 of row 1 and Tuesday 31 December in
  // column 2 of row 6. Row 1, column 1 is Monday 25 November from the previous month.
  EXPECT_EQ(f.cal->CURRENTCOLUMNNUMBER(), 7);
  EXPECT_EQ(f.cal->CURRENTROWNUMBER(), 1);
  f.cal->set_CURRENTDATE(QDate(2024, 12, 31));
  EXPECT_EQ(f.cal->CURRENTROWNUMBER(), 6);
  EXPECT_EQ(f.cal->CURRENTCOLUMNNUMBER(), 2);
  EXPECT_EQ(f.cal->CASTROWCOL2DATE(1, 1), QDate(2024, 11, 25));
  EXPECT_EQ(f.cal->weekday_names().at(1), QStringLiteral("Sal"));
  // With first day 1, Sunday moves to column 1 and weekday_names shifts by one, putting "Sal" at
  // index 2 instead of 1.
  f.cal->set_FIRSTDAYOFTHEWEEK(1);
  f.cal->set_CURRENTDATE(QDate(2024, 12, 1));
  EXPECT_EQ(f.cal->CURRENTCOLUMNNUMBER(), 1);
  EXPECT_EQ(f.cal->CURRENTROWNUMBER(), 1);
  EXPECT_EQ(f.cal->weekday_names().at(2), QStringLiteral("Sal"));
  // Grid: width cut to a multiple of 7, height less the header to one of 6.
  EXPECT_EQ(f.cal->cell_width(), 248 / 7);
  EXPECT_EQ(f.cal->grid_bottom(), 25 + (150 - 25) / 6 * 6);
  save_screenshot(&f.owner, "ctl_calendar");
}

TEST(CalendarInput, KeysMoveTheDateAndRepaintOnlyAcrossMonths) {
  CalendarFixture f(QDate(2024, 4, 30));
  const int repaints = f.cal->full_repaints();
  // Starting from 30 April: Home and End jump to the month's first and last day, Up goes back a
  // week to 23 April, and Down returns to 30 April. Only Right, crossing into 1 May, repaints the
  // whole grid. PageUp and PageDown then move one month each way, and a letter key is ignored.
  f.cal->KEYDOWN(Qt::Key_Home);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 4, 1));
  f.cal->KEYDOWN(Qt::Key_End);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 4, 30));
  f.cal->KEYDOWN(Qt::Key_Up);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 4, 23));
  f.cal->KEYDOWN(Qt::Key_Down);
  EXPECT_EQ(f.cal->full_repaints(), repaints);  // all inside April
  f.cal->KEYDOWN(Qt::Key_Right);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 5, 1));
  EXPECT_EQ(f.cal->full_repaints(), repaints + 1);
  f.cal->KEYDOWN(Qt::Key_PageUp);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 4, 1));
  f.cal->KEYDOWN(Qt::Key_PageDown);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 5, 1));
  f.cal->KEYDOWN(Qt::Key_A);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 5, 1));
}

TEST(CalendarInput, ClicksOnHeaderAndDays) {
  CalendarFixture f(QDate(2024, 5, 15));
  // Header: left arrow, right arrow, a place between them outside both areas.
  f.cal->MOUSEBUTTONDOWN(QPoint(5, 10));
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 4, 15));
  f.cal->MOUSEBUTTONDOWN(QPoint(f.cal->grid_right() - 5, 10));
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 5, 15));
  f.cal->MOUSEBUTTONDOWN(QPoint(25, 10));
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 5, 15));
  // A day of the month; the weekday row and days outside the month do nothing.
  f.cal->MOUSEBUTTONDOWN(f.cal->cell_centre(2, 3));
  EXPECT_EQ(f.cal->CURRENTDATE(), f.cal->CASTROWCOL2DATE(2, 3));
  const QDate before = f.cal->CURRENTDATE();
  f.cal->MOUSEBUTTONDOWN(f.cal->cell_centre(0, 3));
  EXPECT_EQ(f.cal->CURRENTDATE(), before);
  f.cal->MOUSEBUTTONDOWN(f.cal->cell_centre(1, 1));  // 29 April
  EXPECT_EQ(f.cal->CURRENTDATE(), before);
}

TEST(CalendarInput, MonthMenuMovesWithinTheYear) {
  CalendarFixture f(QDate(2024, 9, 10));
  // 3003 selects March and keeps the year and day; an id past 3012 changes nothing.
  f.cal->MENUCOMMAND(3003);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 3, 10));
  f.cal->MENUCOMMAND(3999);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 3, 10));
  // The menu itself, opened by a click on the month name.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 12);
    menu->actions().at(0)->trigger();
    menu->close();
  });
  const QRect area = f.cal->month_area();
  ASSERT_TRUE(POINTINSIDE(area, area.center().x(), area.center().y())) << area.left() << "," << area.top();
  f.cal->MOUSEBUTTONDOWN(area.center());
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2024, 1, 10));
}

TEST(CalendarInput, YearEditCommitsOnceAndRefusesNonNumbers) {
  CalendarFixture f(QDate(2024, 2, 29));
  f.cal->MOUSEBUTTONDOWN(f.cal->year_area().center());
  ASSERT_NE(f.cal->OYEARSLE(), nullptr);
  EXPECT_EQ(f.cal->OYEARSLE()->text(), QStringLiteral("2024"));
  f.cal->year_spin()->stepBy(1);
  EXPECT_EQ(f.cal->OYEARSLE()->text(), QStringLiteral("2025"));
  f.cal->OYEARSLE()->setText(QStringLiteral("2030"));
  // A click on a day commits the year first, then takes the day.
  f.cal->MOUSEBUTTONDOWN(f.cal->cell_centre(0, 1));
  EXPECT_EQ(f.cal->OYEARSLE(), nullptr);
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2030, 2, 28));
  f.cal->commit_year_edit();  // a later focus change applies nothing again
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2030, 2, 28));
  // Empty, blank or non-numeric text leaves the date alone but still closes the edit.
  for (const char* bad : {"", "  ", "abcd", "20x4"}) {
    f.cal->EDITYEAR();
    f.cal->OYEARSLE()->setText(QString::fromLatin1(bad));
    f.cal->commit_year_edit();
    EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2030, 2, 28)) << bad;
    EXPECT_EQ(f.cal->OYEARSLE(), nullptr);
  }
  // Enter in the year edit commits it.
  f.cal->EDITYEAR();
  f.cal->OYEARSLE()->setText(QStringLiteral("2031"));
  emit f.cal->OYEARSLE()->returnPressed();
  EXPECT_EQ(f.cal->CURRENTDATE(), QDate(2031, 2, 28));
  EXPECT_EQ(f.cal->OYEARSLE(), nullptr);
}

TEST(CalendarInput, EnterHandsTheDateEscapeDoesNotAndOwnerClosesLater) {
  {
    CalendarFixture f(QDate(2024, 6, 12));
    f.owner.selected = QDate(2000, 1, 1);
    // Escape hands over no date, so selected keeps its earlier value of 1 January 2000.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f.cal, &press);
    EXPECT_EQ(f.owner.closes, 0);  // not from inside the handler
    QApplication::processEvents();
    EXPECT_EQ(f.owner.closes, 1);
    EXPECT_EQ(f.owner.selected, QDate(2000, 1, 1));
  }
  {
    CalendarFixture f(QDate(2024, 6, 12));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(f.cal, &press);
    EXPECT_FALSE(f.owner.selected.isValid());  // Enter acts on release
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(f.cal, &release);
    EXPECT_EQ(f.owner.selected, QDate(2024, 6, 12));
    QApplication::processEvents();
    EXPECT_EQ(f.owner.closes, 1);
  }
  {
    // A double click gives a plain owner the date and leaves it open.
    CalendarFixture f(QDate(2024, 6, 12));
    // Cell (3,4) is Thursday 13 June, yet the owner gets 12 June. The double click therefore hands
    // over the current date without moving to the cell.
    f.cal->MOUSEBUTTONDOUBLECLICK(f.cal->cell_centre(3, 4));
    EXPECT_EQ(f.owner.selected, QDate(2024, 6, 12));
    QApplication::processEvents();
    EXPECT_EQ(f.owner.closes, 0);
  }
}

TEST(CalendarDialog, StartsOnTheEditDateAndReturnsThePick) {
  QWidget window;
  window.resize(300, 200);
  auto* edit = new QLineEdit(&window);
  edit->setGeometry(20, 20, 100, 22);
  edit->setText(QStringLiteral("14.02.2024"));
  edit->setProperty("FIRSTDAYOFTHEWEEK", 1);
  window.show();
  {
    DLGPECALENDAR dlg(&window, edit);
    // The start date is read from the edit's text in day.month.year form, and FIRSTDAYOFTHEWEEK
    // from the edit's property. The dialog is placed at the edit's bottom-left corner.
    EXPECT_EQ(dlg.OCALENDAR->CURRENTDATE(), QDate(2024, 2, 14));
    EXPECT_EQ(dlg.OCALENDAR->FIRSTDAYOFWEEK(), 1);
    EXPECT_EQ(dlg.placed_at(), edit->mapToGlobal(QPoint(0, edit->height())));
    save_screenshot(&dlg, "ctl_calendar_dialog");
    // The timer is parented to the dialog and fires inside run's loop. Right moves to 15 February,
    // and ENTERKEY ends the dialog with that date.
    QTimer::singleShot(0, &dlg, [&] {
      dlg.OCALENDAR->KEYDOWN(Qt::Key_Right);
      dlg.OCALENDAR->ENTERKEY();
    });
    EXPECT_EQ(dlg.run(), QDate(2024, 2, 15));
  }
  {
    // A double click on a day of the month ends the dialog with that day.
    DLGPECALENDAR dlg(&window, edit);
    // With Sunday first, Thursday 1 February 2024 sits in row 1, column 5, so cell (3,3) is
    // Tuesday 13 February. The press selects it, and the double click ends the dialog with result
    // code 1.
    QTimer::singleShot(0, &dlg, [&] {
      const QPoint day = dlg.OCALENDAR->cell_centre(3, 3);
      dlg.OCALENDAR->MOUSEBUTTONDOWN(day);
      dlg.OCALENDAR->MOUSEBUTTONDOUBLECLICK(day);
    });
    const QDate picked = dlg.run();
    EXPECT_EQ(picked.month(), 2);
    EXPECT_EQ(picked, dlg.OCALENDAR->CASTROWCOL2DATE(3, 3));
    EXPECT_EQ(dlg.result_code(), 1);
  }
  {
    // Text that is not a date starts the calendar on today. With LALIGNCALENDARLEFT false, the
    // dialog is placed at the edit's bottom-right corner, and Escape makes run return an invalid
    // date.
    edit->setText(QStringLiteral("kein Datum"));
    edit->setProperty("LALIGNCALENDARLEFT", false);
    DLGPECALENDAR dlg(&window, edit);
    EXPECT_EQ(dlg.OCALENDAR->CURRENTDATE(), QDate::currentDate());
    EXPECT_EQ(dlg.placed_at(), edit->mapToGlobal(QPoint(edit->width(), edit->height())));
    QTimer::singleShot(0, &dlg, [&] { dlg.OCALENDAR->ESCAPEKEY(); });
    EXPECT_FALSE(dlg.run().isValid());
  }
}

} // namespace
} // namespace zeva::test

#include "test_ctl_calendar.moc"
