#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/ui/calendar_control.h"
#include "controls/ui/edits_right.h"
#include "platform/message_service.h"
#include "platform/ui/file_dialogs.h"
#include "support/screenshot.h"
#include "tests/controls_ui/test_ctl_print.h"

namespace zeva::test {
namespace {
using namespace ui;

void right_key(QWidget* w, int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, k, mods, text);
  QApplication::sendEvent(w, &press);
}

void right_mouse(QWidget* w, QEvent::Type type, Qt::MouseButton b = Qt::LeftButton) {
  const QPointF p(5, 5);
  QMouseEvent e(type, p, w->mapToGlobal(p), b, type == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void click(QWidget* w) {
  right_mouse(w, QEvent::MouseButtonPress);
  right_mouse(w, QEvent::MouseButtonRelease);
}

struct RightEditOwner : QWidget {
  RightEditOwner() { resize(320, 160); }
};

TEST(FileEdit, FolderChooserAppendsTheTableName) {
  RightEditOwner owner;
  auto* edit = new PBFILESLE(&owner, 1, QPoint(10, 20), QSize(200, 22));
  owner.show();
  // The magnifier sits at the edit's old right edge; the edit gave up 30.
  ASSERT_NE(edit->OPB, nullptr);
  EXPECT_EQ(edit->OPB->control_id(), 10102);
  EXPECT_EQ(edit->OPB->geometry(), QRect(182, 20, 30, 23));
  EXPECT_EQ(edit->width(), 170);
  save_screenshot(&owner, "ctl_file_edit");

  ScopedScriptedFileDialogs dialogs;
  edit->NDIALOGTYPE = 2;
  edit->SFDIALOGCAPTION = QStringLiteral("Yedekleme klasörü");
  edit->SDBFNAME = QStringLiteral("ZVAREFMAT.DBF");
  dialogs->answer(std::filesystem::path("/home/u/Yedek"));
  dialogs->answer(std::filesystem::path("/"));
  dialogs->answer(std::nullopt);
  edit->MOUSEBUTTONDOUBLECLICK();
  EXPECT_EQ(edit->text(), QStringLiteral("/home/u/Yedek/ZVAREFMAT.DBF"));
  ASSERT_EQ(dialogs->asked().size(), 1u);
  EXPECT_EQ(dialogs->asked()[0].kind, FileDialogKind::Folder);
  EXPECT_EQ(dialogs->asked()[0].title, "Yedekleme klasörü");
  edit->MOUSEBUTTONDOUBLECLICK();
  EXPECT_EQ(edit->text(), QStringLiteral("/ZVAREFMAT.DBF"));  // no doubled separator
  edit->MOUSEBUTTONDOUBLECLICK();                             // cancel keeps the text
  EXPECT_EQ(edit->text(), QStringLiteral("/ZVAREFMAT.DBF"));
  edit->SDBFNAME.clear();
  dialogs->answer(std::filesystem::path("/srv/data"));
  edit->MOUSEBUTTONDOUBLECLICK();
  EXPECT_EQ(edit->text(), QStringLiteral("/srv/data"));
}

TEST(FileEdit, DialogKindsAndFilters) {
  RightEditOwner owner;
  auto* edit = new PBFILESLE(&owner, 1, QPoint(10, 20), QSize(200, 22));
  ScopedScriptedFileDialogs dialogs;
  struct Case {
    int type;
    FileDialogKind kind;
  } cases[] = {{1, FileDialogKind::Open}, {0, FileDialogKind::SaveAs}, {3, FileDialogKind::SaveAs}, {-1, FileDialogKind::SaveAs}};
  for (const Case& c : cases) {
    edit->NDIALOGTYPE = c.type;
    dialogs->answer(std::filesystem::path("/d/F.DBF"));
    edit->MOUSEBUTTONDOUBLECLICK();
    ASSERT_FALSE(dialogs->asked().empty());
    EXPECT_EQ(dialogs->asked().back().kind, c.kind) << c.type;
  }
  // Without filters exactly one, "*.*"; with two, both in order.
  ASSERT_EQ(dialogs->asked().back().filters.size(), 1u);
  EXPECT_EQ(dialogs->asked().back().filters[0], std::make_pair(std::string("All FIles"), std::string("*.*")));
  edit->NDIALOGTYPE = 1;
  edit->XFILTER = {"*.DBF", "*.QXD"};
  edit->XFILTERDESC = {"Tablolar", "Veri dosyaları"};
  edit->setText(QStringLiteral("/d/eski.DBF"));
  dialogs->answer(std::nullopt);
  edit->MOUSEBUTTONDOUBLECLICK();
  EXPECT_EQ(edit->text(), QStringLiteral("/d/eski.DBF"));
  const auto& last = dialogs->asked().back();
  EXPECT_EQ(last.file_name, "/d/eski.DBF");
  ASSERT_EQ(last.filters.size(), 2u);
  EXPECT_EQ(last.filters[1], std::make_pair(std::string("Veri dosyaları"), std::string("*.QXD")));
}

TEST(FileEdit, ButtonClickGoesToTheEditUnlessReadOnly) {
  RightEditOwner owner;
  auto* edit = new PBFILESLE(&owner, 1, QPoint(10, 20), QSize(200, 22));
  owner.show();
  ScopedScriptedFileDialogs dialogs;
  int clicked = 0;
  QObject::connect(edit->OPB.data(), &QAbstractButton::clicked, [&] { ++clicked; });
  dialogs->answer(std::filesystem::path("/a/b.txt"));
  click(edit->OPB);
  EXPECT_EQ(edit->text(), QStringLiteral("/a/b.txt"));
  EXPECT_EQ(clicked, 0);  // the release never reaches the push button
  EXPECT_FALSE(edit->OPB->LDOWN);
  // Disabled (read-only) edit: the button does nothing; the edit's own double
  // click still asks.
  edit->DISABLE();
  EXPECT_TRUE(edit->isReadOnly());
  click(edit->OPB);
  EXPECT_EQ(dialogs->asked().size(), 1u);
  edit->setEnabled(true);
  dialogs->answer(std::filesystem::path("/a/c.txt"));
  right_mouse(edit, QEvent::MouseButtonDblClick);
  EXPECT_EQ(edit->text(), QStringLiteral("/a/c.txt"));
}

TEST(BitmapButton, NormalAndTwoStateModes) {
  RightEditOwner owner;
  auto& b = *new WMBITMAPBUTTON(&owner, 5, QPoint(0, 0), QSize(40, 30));
  b.HBITMAPUP = button_bitmap("IBM_MAGNIFUP");
  b.HBITMAPDOWN = button_bitmap("ibm_magnifdn");
  ASSERT_EQ(b.HBITMAPUP.size(), QSize(22, 21));
  EXPECT_EQ(button_bitmap("IBM_CALUP").size(), QSize(26, 21));
  owner.show();
  right_mouse(&b, QEvent::MouseButtonPress);
  EXPECT_TRUE(b.LDOWN);
  EXPECT_EQ(b.shown_bitmap().cacheKey(), b.HBITMAPDOWN.cacheKey());
  right_mouse(&b, QEvent::MouseButtonRelease);
  EXPECT_FALSE(b.LDOWN);
  // Two-state: click 1 latches; click 2 lets it up on its release only.
  b.LTWOSTATE = true;
  b.BM_SETSTATE(true);
  b.BM_SETSTATE(false);
  EXPECT_TRUE(b.LDOWN);
  b.BM_SETSTATE(true);
  EXPECT_TRUE(b.LDOWN);
  b.BM_SETSTATE(false);
  EXPECT_FALSE(b.LDOWN);
  // Leaving while held counts as the latching release; the final release lets
  // the button up.
  b.BM_SETSTATE(true);
  b.BM_SETSTATE(false);  // leave
  b.BM_SETSTATE(true);   // back
  b.BM_SETSTATE(false);  // release
  EXPECT_FALSE(b.LDOWN);
  // The bitmap is drawn unscaled at the top-left corner.
  const QImage img = b.grab().toImage();
  EXPECT_EQ(img.pixelColor(0, 0), b.HBITMAPUP.toImage().pixelColor(0, 0));
  EXPECT_EQ(img.pixelColor(35, 25), b.palette().color(QPalette::Button));
  b.DESTROY();
  EXPECT_TRUE(b.HBITMAPUP.isNull());
  EXPECT_TRUE(b.HBITMAPDOWN.isNull());
}

TEST(DateEdit, KeypadStepsCalendarAndMenu) {
  RightEditOwner owner;
  ScopedScriptedMessages boxes;
  auto* edit = new DATESLE(&owner, 1, QPoint(10, 20), QSize(150, 22));
  owner.show();
  EXPECT_EQ(edit->FIRSTDAYOFTHEWEEK, 1);
  EXPECT_EQ(edit->text(), QString());
  ASSERT_NE(edit->OPB, nullptr);
  EXPECT_EQ(edit->OPB->control_id(), 10101);
  // "+" typed on a text that is no date beeps and is never inserted.
  right_key(edit, Qt::Key_Plus, "+");
  EXPECT_EQ(boxes->beeps().size(), 1u);
  EXPECT_EQ(edit->text(), QString());
  edit->setText(QStringLiteral("31.12.2023"));
  right_key(edit, Qt::Key_Plus, "+", Qt::KeypadModifier);
  EXPECT_EQ(edit->text(), QStringLiteral("01.01.2024"));
  right_key(edit, Qt::Key_Minus, "-", Qt::KeypadModifier);
  right_key(edit, Qt::Key_Minus, "-", Qt::KeypadModifier);
  EXPECT_EQ(edit->text(), QStringLiteral("30.12.2023"));
  // Calendar by button and by double click; no pick keeps the value.
  std::vector<QDate> picks = {QDate(2024, 7, 1), QDate()};
  int opened = 0;
  edit->run_calendar = [&](RIGHTSLE*) { return picks[opened++]; };
  click(edit->OPB);
  EXPECT_EQ(edit->text(), QStringLiteral("01.07.2024"));
  right_mouse(edit, QEvent::MouseButtonDblClick);
  EXPECT_EQ(edit->text(), QStringLiteral("01.07.2024"));
  EXPECT_EQ(opened, 2);
  // Context menu: Today.
  ASSERT_NE(edit->context_menu(), nullptr);
  edit->context_menu()->today()->trigger();
  EXPECT_EQ(edit->date_value(), QDate::currentDate());
  // Read-only: the button click is an ordinary press, nothing opens.
  edit->setReadOnly(true);
  int clicked = 0;
  QObject::connect(edit->OPB.data(), &QAbstractButton::clicked, [&] { ++clicked; });
  click(edit->OPB);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(clicked, 1);
  save_screenshot(&owner, "ctl_date_edit");
}

TEST(DateEdit, RealCalendarDialogUnderTheEdit) {
  RightEditOwner owner;
  auto* edit = new DATESLE(&owner, 1, QPoint(10, 20), QSize(150, 22));
  owner.show();
  edit->setText(QStringLiteral("10.05.2024"));
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<DLGPECALENDAR*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->OCALENDAR->FIRSTDAYOFWEEK(), 1);
    dlg->OCALENDAR->KEYDOWN(Qt::Key_Down);
    dlg->OCALENDAR->ENTERKEY();
  });
  edit->SHOWCALENDAR();
  EXPECT_EQ(edit->text(), QStringLiteral("17.05.2024"));
}

// An owner with the search method.
class SearchOwner : public QWidget {
  Q_OBJECT
public:
  QStringList searched;
public slots:
  void SLESEARCH(QObject* edit, const QString& text) {
    if (edit) searched << text;
  }
};

TEST(SearchEdit, AsksTheOwnerByName) {
  SearchOwner owner;
  auto* edit = new SEARCHSLE(&owner, 1, QPoint(10, 20), QSize(150, 22));
  owner.show();
  edit->setText(QStringLiteral("MISIR"));
  right_mouse(edit, QEvent::MouseButtonDblClick);
  click(edit->OPB);
  EXPECT_EQ(owner.searched, QStringList({"MISIR", "MISIR"}));
  edit->setReadOnly(true);
  click(edit->OPB);
  EXPECT_EQ(owner.searched.size(), 2);
  // An owner without the method: nothing happens.
  RightEditOwner plain;
  auto* other = new SEARCHSLE(&plain, 1, QPoint(10, 20), QSize(150, 22));
  other->MOUSEBUTTONDOUBLECLICK();
  other->SYMMETHOD = "YOK";
  edit->SYMMETHOD = "YOK";
  edit->MOUSEBUTTONDOUBLECLICK();
  EXPECT_EQ(owner.searched.size(), 2);
}

TEST(TimerEdit, StylesAndAccumulation) {
  RightEditOwner owner;
  auto* t = new TIMERSLE(&owner, 1, QPoint(10, 20), QSize(100, 22));
  double now = 1000.0;
  t->clock = [&] { return now; };
  t->START();
  EXPECT_NE(t->NTIMERID, 0);
  now += 59;
  t->STYLE(2);
  t->TIMER();
  EXPECT_EQ(t->text(), QStringLiteral("0"));
  now += 1;
  t->TIMER();
  EXPECT_EQ(t->text(), QStringLiteral("1"));
  now += 30;
  t->STYLE(3);
  t->TIMER();
  EXPECT_EQ(t->text(), QStringLiteral("1.50"));
  // START again keeps the first start; STOP and START resume.
  t->START();
  t->STYLE(1);
  t->TIMER();
  EXPECT_EQ(t->text(), QStringLiteral("90"));
  t->STOP();
  EXPECT_EQ(t->NTIMERID, 0);
  EXPECT_EQ(t->NACCUMSECONDS, 90u);
  now += 500;  // stopped: does not count
  t->START();
  now += 10;
  t->TIMER();
  EXPECT_EQ(t->text(), QStringLiteral("100"));
  t->RESET();
  EXPECT_EQ(t->NTIMERID, 0);
  EXPECT_EQ(t->NACCUMSECONDS, 0u);
  EXPECT_EQ(t->text(), QStringLiteral("0"));
}

// Types into a numeric RIGHTSLE: digits and characters as typed, "<" Backspace,
// ">" Delete.
void num_type(RIGHTSLE* e, const QString& keys) {
  for (QChar c : keys) {
    if (c == QLatin1Char('<')) right_key(e, Qt::Key_Backspace, "\b");
    else if (c == QLatin1Char('>')) right_key(e, Qt::Key_Delete);
    else right_key(e, c.unicode(), QString(c));
  }
}

TEST(NumericEdit, EntryTable) {
  struct Case {
    const char* start;  // set as value first (nullptr: a new edit)
    int decimals;
    int select_from, select_to, caret;  // selection or caret before typing (-1: none)
    const char* keys;
    const char* shown;  // trimmed text afterwards
    int caret_after;    // -1: not checked; else counted from the end of the text
  } cases[] = {
      // A new edit, whole text selected: replace mode.
      {nullptr, 2, 0, 10, -1, "7", "7.00", 3},
      {nullptr, 2, 0, 10, -1, "78", "78.00", 3},
      {nullptr, 2, 0, 10, -1, "78.5", "78.50", 1},
      {nullptr, 2, 0, 10, -1, "78.56", "78.56", 0},
      {nullptr, 2, 0, 10, -1, "78.569", "78.56", 0},
      {nullptr, 2, 0, 10, -1, "-", "0.00", 3},
      {nullptr, 2, 0, 10, -1, "-.5", "-0.50", 1},
      {nullptr, 2, 0, 10, -1, "x", "0.00", 3},
      {nullptr, 2, 0, 10, -1, "<", "0.00", 3},
      // Sign toggles.
      {"12.50", 2, -1, -1, 3, "-", "-12.50", -1},
      {"-12.50", 2, -1, -1, 3, "+", "12.50", -1},
      {"12.50", 2, -1, -1, 3, "+", "12.50", -1},
      {"-12.50", 2, -1, -1, 3, "-", "-12.50", -1},
      // Fraction digits overwrite from the caret.
      {"1.2345", 4, -1, -1, 3, "9", "1.2900", -1},
      {"1.2345", 4, -1, -1, 4, "9", "1.9234", -1},
      // Backspace in the fraction and in the integer part.
      {"12.34", 2, -1, -1, 0, "<", "12.30", -1},
      {"123.00", 2, -1, -1, 4, "<", "13.00", -1},
      {"5.00", 2, -1, -1, 3, "<", "0.00", 3},
      // Delete removes the character before the caret as well.
      {"12.34", 2, -1, -1, 0, ">", "12.30", -1},
      {"123.00", 2, -1, -1, 4, ">", "13.00", -1},
      {nullptr, 2, 0, 10, -1, ">", "0.00", 2},
      // Without decimals the caret stays at the end.
      {nullptr, 0, 0, 10, -1, "42", "42", 0},
  };
  for (const Case& c : cases) {
    RightEditOwner owner;
    auto* e = new RIGHTSLE(&owner, 1, QPoint(0, 0), QSize(120, 22));
    e->set_value_format(FieldType::Numeric, 10, c.decimals);
    if (c.start) {
      e->LREPLACEALL = false;
      e->setText(e->SETFIELD(QString::fromLatin1(c.start)));
    }
    if (c.select_from >= 0) e->setSelection(c.select_from, c.select_to - c.select_from);
    // Caret counted from the end of the text.
    if (c.caret >= 0) e->setCursorPosition(e->text().size() - c.caret);
    num_type(e, QString::fromLatin1(c.keys));
    EXPECT_EQ(e->text().trimmed(), QString::fromLatin1(c.shown)) << (c.start ? c.start : "new") << " " << c.keys;
    EXPECT_EQ(e->text().size(), 10) << c.keys;
    if (c.caret_after >= 0) {
      EXPECT_EQ(e->text().size() - e->cursorPosition(), c.caret_after) << (c.start ? c.start : "new") << " " << c.keys;
    }
  }
}

TEST(NumericEdit, WidthLimitBeepsAndReadOnlyTakesNothing) {
  RightEditOwner owner;
  ScopedScriptedMessages boxes;
  auto* e = new RIGHTSLE(&owner, 1, QPoint(0, 0), QSize(120, 22));
  e->set_value_format(FieldType::Numeric, 6, 2);
  e->selectAll();
  num_type(e, "123");
  EXPECT_EQ(e->text(), QStringLiteral("123.00"));
  num_type(e, "4");  // a fourth integer digit does not fit 6 places
  EXPECT_EQ(e->text(), QStringLiteral("123.00"));
  EXPECT_EQ(boxes->beeps().size(), 1u);
  EXPECT_EQ(e->ZEROPAD(), QStringLiteral("000123"));
  e->DISABLE();
  num_type(e, "9<");
  EXPECT_EQ(e->text(), QStringLiteral("123.00"));
  e->ENABLE();
  EXPECT_FALSE(e->isReadOnly());
}

} // namespace
} // namespace zeva::test

#include "test_ctl_edits_right.moc"
