#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include "controls/ui/calendar_control.h"
#include "controls/ui/edits_typed.h"
#include "support/screenshot.h"
#include "tests/controls_ui/test_ctl_print.h"

namespace zeva::test {
namespace {
using namespace ui;

void typed_key(QWidget* w, int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, k, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, k, mods, text);
  QApplication::sendEvent(w, &release);
}

void type(QWidget* w, const QString& chars) {
  for (QChar c : chars) typed_key(w, c.toUpper().unicode(), QString(c));
}

constexpr QChar kBack(8);

TEST(TypedNumber, KeystrokeTable) {
  struct Case {
    const char* text;
    int start, finish;
    QChar ch;
    bool del;
    int int_len, dec;
    const char* out;
    int caret;
  } cases[] = {
      // Digits, groups, caret at the end.
      {"", 0, 0, '1', false, 10, 0, "1", 1},
      {"123", 3, 3, '4', false, 10, 0, "1,234", 5},
      {"123,456", 7, 7, '7', false, 10, 0, "1,234,567", 9},
      // Integer length cuts; with no length nothing is kept.
      {"1,234,567", 9, 9, '8', false, 7, 2, "1,234,567", 9},
      {"", 0, 0, '5', false, 0, 0, "", 0},
      // Decimal point: "," counts as "."; a second point only moves the caret;
      // without decimals neither is accepted.
      {"12", 2, 2, ',', false, 7, 2, "12.", 3},
      {"12.5", 1, 1, '.', false, 7, 2, "12.5", 3},
      {"12", 2, 2, '.', false, 10, 0, "12", 2},
      {"12.34", 5, 5, '9', false, 7, 2, "12.34", 5},
      // Sign, blank.
      {"1,234", 2, 2, '-', false, 10, 0, "-1,234", 3},
      {"-1,234", 6, 6, '+', false, 10, 0, "1,234", 5},
      {"1,234", 2, 2, ' ', false, 10, 0, "", 0},
      // Backspace and Delete re-group.
      {"1,234", 5, 5, kBack, false, 10, 0, "123", 3},
      {"1,234", 0, 0, QChar(), true, 10, 0, "234", 0},
      // Letters are used up, a selection still goes.
      {"1,234", 5, 5, 'a', false, 10, 0, "1,234", 5},
      {"1,234", 0, 2, 'a', false, 10, 0, "234", 0},
  };
  for (const Case& c : cases) {
    TypedKey k{QString::fromLatin1(c.text), c.start, c.finish, c.ch, c.del};
    const TypedResult r = odi_number_key(k, c.int_len, c.dec);
    EXPECT_EQ(r.text, QString::fromLatin1(c.out)) << c.text << " + " << char(c.ch.unicode());
    EXPECT_EQ(r.caret, c.caret) << c.text << " + " << char(c.ch.unicode());
  }
}

TEST(TypedDate, KeystrokeTable) {
  const QDate today(2024, 3, 9);
  struct Case {
    const char* text;
    int start, finish;
    QChar ch;
    bool del;
    const char* out;
    int caret;  // -1: not set
  } cases[] = {
      {"  .  .    ", 0, 0, '1', false, "1 .  .    ", 1},
      {"1 .  .    ", 1, 1, '2', false, "12.  .    ", 3},
      {"12.03.202 ", 9, 9, '4', false, "12.03.2024", 10},
      {"12.03.2024", 10, 10, '5', false, "12.03.2024", -1},  // beyond the field
      {"12.03.2024", 0, 2, '0', false, "0 .03.2024", 1},     // selection back to the template
      {"12.03.2024", 3, 3, kBack, false, "1 .03.2024", 1},
      {"12.03.2024", 0, 0, QChar(), true, "20.32.024 ", 0},
      {"12.03.2024", 2, 2, '.', false, "12.03.2024", -1},
      {"12.03.2024", 0, 0, '*', false, "09.03.2024", -1},
      {"31.12.2023", 0, 0, '+', false, "01.01.2024", -1},
      {"31.12.2023", 0, 0, 'D', false, "01.01.2024", -1},
      {"01.03.2024", 0, 0, 'd', false, "29.02.2024", -1},
      {"15.01.2024", 0, 0, 'm', false, "15.12.2023", -1},
      {"15.01.2024", 0, 0, 'Y', false, "15.01.2025", -1},
      // Month and year steps never give a day that does not exist.
      {"31.01.2024", 0, 0, 'M', false, "29.02.2024", -1},
      {"31.05.2024", 0, 0, 'm', false, "30.04.2024", -1},
      {"29.02.2024", 0, 0, 'y', false, "28.02.2023", -1},
      // Commands on a text that is no date.
      {"  .  .    ", 0, 0, '+', false, "  .  .    ", -1},
      {"  .  .    ", 0, 0, 'M', false, "  .  .    ", -1},
      {"12.03.2024", 0, 0, ' ', false, "  .  .    ", -1},
  };
  for (const Case& c : cases) {
    TypedKey k{QString::fromLatin1(c.text), c.start, c.finish, c.ch, c.del};
    const TypedResult r = odi_date_key(k, today);
    EXPECT_EQ(r.text, QString::fromLatin1(c.out)) << c.text << " + " << char(c.ch.unicode());
    EXPECT_EQ(r.caret, c.caret) << c.text << " + " << char(c.ch.unicode());
  }
}

TEST(TypedDate, AddMonth) {
  EXPECT_FALSE(DATE_ADDMONTH(QDate(), 3).isValid());
  EXPECT_EQ(DATE_ADDMONTH(QDate(2024, 1, 15), -13), QDate(2022, 12, 15));
  EXPECT_EQ(DATE_ADDMONTH(QDate(2023, 8, 31), 6), QDate(2024, 2, 29));
}

TEST(TypedEdit, TypingThroughTheWidget) {
  QWidget owner;
  auto* num = new ODI_SLE(&owner, 1, QPoint(10, 10), QSize(120, 22), "N");
  auto* date = new ODI_SLE(&owner, 2, QPoint(10, 40), QSize(120, 22), "D");
  auto* plain = new ODI_SLE(&owner, 3, QPoint(10, 70), QSize(120, 22), "X");
  owner.resize(160, 110);
  owner.show();
  // A fresh number field keeps digits with its default lengths.
  type(num, "1234567");
  EXPECT_EQ(num->text(), QStringLiteral("1,234,567"));
  EXPECT_EQ(num->cursorPosition(), 9);
  EXPECT_EQ(num->CBUFFER(), QStringLiteral("1234567"));
  EXPECT_EQ(num->SETPOS(6, 6, true), 4);  // "1,234,|567" is "1234|567" without groups
  EXPECT_EQ(num->SETPOS(5, 5, false), 7);
  typed_key(num, Qt::Key_Backspace);
  EXPECT_EQ(num->text(), QStringLiteral("123,456"));
  // Clipboard shortcuts: copy keeps the text, a paste goes through the rules.
  num->selectAll();
  typed_key(num, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("123,456"));
  EXPECT_EQ(num->text(), QStringLiteral("123,456"));
  num->setText(QString());
  QApplication::clipboard()->setText(QStringLiteral("9a8,7"));
  typed_key(num, Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  EXPECT_EQ(num->text(), QStringLiteral("987"));
  // Date field: eight digits fill day, month and year over the separators.
  EXPECT_EQ(date->text(), kDateTemplate);
  date->setCursorPosition(0);
  type(date, "29022024");
  EXPECT_EQ(date->text(), QStringLiteral("29.02.2024"));
  type(date, "Y");
  EXPECT_EQ(date->text(), QStringLiteral("28.02.2025"));
  type(date, "x");
  EXPECT_EQ(date->text(), QStringLiteral("28.02.2025"));
  // Any other type is a plain edit.
  type(plain, "ab-1");
  EXPECT_EQ(plain->text(), QStringLiteral("ab-1"));
  save_screenshot(&owner, "ctl_typed_edits");
}

TEST(SmartEdit, FirstKeyReplacesAndEnterMovesOn) {
  QWidget owner;
  auto* a = new SMARTSLE(&owner, 1, QPoint(10, 10), QSize(100, 22));
  auto* b = new SMARTSLE(&owner, 2, QPoint(10, 40), QSize(100, 22));
  auto* button = new QPushButton(QStringLiteral("Tamam"), &owner);
  button->setGeometry(10, 70, 100, 24);
  auto* c = new SMARTSLE(&owner, 3, QPoint(10, 100), QSize(100, 22));
  a->setText(QStringLiteral("eski"));
  b->setText(QStringLiteral("ikinci"));
  c->setText(QStringLiteral("son"));
  owner.resize(140, 140);
  owner.show();
  owner.activateWindow();
  // Keys without a character do not empty the field.
  typed_key(a, Qt::Key_Left);
  typed_key(a, Qt::Key_F2);
  EXPECT_EQ(a->text(), QStringLiteral("eski"));
  EXPECT_FALSE(a->LEMPTIED);
  a->end(false);
  type(a, "x");
  EXPECT_EQ(a->text(), QStringLiteral("x"));  // no stray blank
  EXPECT_TRUE(a->LEMPTIED);
  type(a, "y");
  EXPECT_EQ(a->text(), QStringLiteral("xy"));
  // Enter: on to the next SMARTSLE with its text selected.
  typed_key(a, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(owner.focusWidget(), b);
  EXPECT_EQ(b->selectedText(), QStringLiteral("ikinci"));
  // The next control is a push button: the focus stays.
  typed_key(b, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(owner.focusWidget(), b);
  // After the last control comes the first.
  c->setFocus();
  typed_key(c, Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(owner.focusWidget(), a);
  // Two controls with one name: the search finds the first of them.
  a->setObjectName(QStringLiteral("ALAN"));
  c->setObjectName(QStringLiteral("ALAN"));
  c->setFocus();
  c->NEXTSLE(c);
  EXPECT_EQ(owner.focusWidget(), b);
  save_screenshot(&owner, "ctl_smart_edits");
}

} // namespace
} // namespace zeva::test
