/*
 * Checks the dialog layer through CountingDialog, whose counters record closes, cancel-handler
 * runs and destructions. A modal dialog returns one result and closes once, and later Qt ends
 * leave it unchanged. Escape and the close box run the cancel handler, which can keep the dialog
 * open. A modeless dialog is destroyed once, whether it is ended or its owner goes first. Further
 * tests cover dialog-unit conversion with bottom-left origins, and a closed combo box that widens
 * to its widest item, then shortens text with an ellipsis and a full-text tooltip.
 */
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include "support/screenshot.h"
#include "windows.h"

namespace zeva::test {
// The destruction counter is static, so each test that reads it resets it to zero first.
int CountingDialog::destroyed = 0;

namespace {

TEST(DialogClose, ModalResultAndOneClosingPath) {
  QWidget owner;
  CountingDialog dlg(&owner);
  QTimer::singleShot(0, [&] {
    save_screenshot(&dlg, "platform_ui_dialog");
    dlg.findChild<QPushButton*>("PBTAMAM")->click();
    // The first click closes the dialog, so this second one must not add to closes or change the
    // result.
    dlg.findChild<QPushButton*>("PBTAMAM")->click();  // a second click reaches nothing
  });
  EXPECT_EQ(dlg.show_modal(), 1);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.closes, 1);
  EXPECT_EQ(dlg.result_code(), 1);
  // Qt's own ends after the close change nothing.
  dlg.reject();
  dlg.accept();
  dlg.done(7);
  EXPECT_EQ(dlg.closes, 1);
  EXPECT_EQ(dlg.result_code(), 1);
}

TEST(DialogClose, EscapeAndCloseBoxRunTheCancelHandler) {
  QWidget owner;
  CountingDialog dlg(&owner);
  dlg.keep_open = true;
  QTimer::singleShot(0, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_EQ(dlg.cancels, 1);
    EXPECT_TRUE(dlg.isVisible());  // the handler kept it open
    dlg.keep_open = false;
    dlg.close();  // the close box
  });
  // Escape already ran the cancel handler once; the close box runs it again, so cancels is 2 while
  // closes stays at 1.
  EXPECT_EQ(dlg.show_modal(), 0);
  EXPECT_EQ(dlg.cancels, 2);
  EXPECT_EQ(dlg.closes, 1);
}

TEST(DialogClose, ModelessDialogIsDestroyedExactlyOnce) {
  CountingDialog::destroyed = 0;
  QWidget owner;
  QPointer<CountingDialog> dlg = new CountingDialog(&owner);
  dlg->show_modeless();
  EXPECT_TRUE(dlg->isVisible());
  dlg->end_dialog(3);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(dlg->result_code(), 3);
  dlg->end_dialog(4);
  dlg->close();
  // Posted deferred deletes are flushed here so the QPointer can be checked as null and destroyed
  // as exactly 1.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dlg.isNull());
  EXPECT_EQ(CountingDialog::destroyed, 1);
  // An owner that goes first takes an open modeless dialog with it, once.
  CountingDialog::destroyed = 0;
  {
    QWidget owner2;
    auto* d2 = new CountingDialog(&owner2);
    d2->show_modeless();
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CountingDialog::destroyed, 1);
}

TEST(DialogUnits, ConversionAndBottomLeftOrigins) {
  ui::DialogUnits u{6, 13};
  EXPECT_EQ(u.x(4), 6);
  EXPECT_EQ(u.y(8), 13);
  // With base units 6 and 13, x scales by 6/4 and y by 13/8: 4→6, 8→13, width 40→60, height 16→26.
  EXPECT_EQ(u.rect(4, 8, 40, 16), QRect(6, 13, 60, 26));
  EXPECT_EQ(u.x(0), 0);
  // A control 20 high whose lower-left corner is 30 above the bottom of a
  // 200-high owner has its top 150 below the owner's top.
  struct Case { int owner_h, x, y, h; QPoint top_left; };
  // Every case fits top = owner height − y − height: 200−30−20=150, 200−0−200=0, 100−90−20=−10.
  // The reverse call must return the original point.
  for (const Case& c : {Case{200, 5, 30, 20, {5, 150}}, Case{200, 0, 0, 200, {0, 0}}, Case{100, 7, 90, 20, {7, -10}}}) {
    EXPECT_EQ(ui::top_left_from_bottom_left(c.owner_h, {c.x, c.y}, c.h), c.top_left);
    EXPECT_EQ(ui::bottom_left_from_top_left(c.owner_h, c.top_left, c.h), QPoint(c.x, c.y));
  }
  QFont f("DejaVu Sans", 9);
  ui::DialogUnits fu = ui::DialogUnits::for_font(f);
  // Only bounds are checked: a base unit wider than 3 pixels and taller than it is wide.
  EXPECT_GT(fu.base_x, 3);
  EXPECT_GT(fu.base_y, fu.base_x);
}

// The width a closed box gives its chosen item's text.
int shown_width(const QComboBox& box) {
  QStyleOptionComboBox opt;
  opt.initFrom(&box);
  return box.style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, &box).width() - 2;
}

int text_width(const QComboBox& box, const QString& text) { return QFontMetrics(box.font()).size(0, text).width(); }

TEST(ClosedListBox, GrowsToItsWidestItemWithinItsRoomAndShortensBeyond) {
  QWidget dialog;
  dialog.setFont(ui::dialog_font());
  dialog.resize(400, 100);
  auto* box = new QComboBox(&dialog);
  box->setGeometry(10, 10, 80, 20);
  box->setToolTip("Bir hayvan türü seçiniz");
  // The room of 200 is set before any item exists, so the later additions show when the box grows.
  ui::fit_closed_box(box, 200);
  box->addItem("Süt");
  EXPECT_EQ(box->width(), 80);  // never narrower than laid out
  EXPECT_EQ(box->toolTip(), "Bir hayvan türü seçiniz");

  const QString fits = "Yumurta Tavuğu (Piliç)";
  box->addItem(fits);
  EXPECT_GT(box->width(), 80);
  EXPECT_LE(box->width(), 200);
  box->setCurrentIndex(1);
  EXPECT_GE(shown_width(*box), text_width(*box, fits));
  EXPECT_EQ(box->toolTip(), "Bir hayvan türü seçiniz");

  const QString too_long = "Yumurta Tavuğu (Piliç Büyütme, kafes sistemi, yaz dönemi)";
  box->addItem(too_long);
  EXPECT_EQ(box->width(), 200);
  ASSERT_LT(shown_width(*box), text_width(*box, too_long));
  box->setCurrentIndex(2);
  EXPECT_EQ(box->toolTip(), too_long);
  // It draws as a plain box showing a start of the item and "…", whole.
  const QImage drawn = box->grab().toImage();
  QComboBox plain(&dialog);
  plain.setGeometry(box->geometry());
  bool same = false;
  // Tries every prefix, raw and trimmed, plus an ellipsis that fits the plain box, and looks for a
  // pixel-identical drawing.
  for (int n = too_long.size() - 1; n > 0 && !same; --n) {
    for (const QString& start : {too_long.left(n), too_long.left(n).trimmed()}) {
      const QString shortened = start + QChar(0x2026);
      if (text_width(plain, shortened) > shown_width(plain)) continue;
      plain.clear();
      plain.addItem(shortened);
      same = same || plain.grab().toImage() == drawn;
    }
  }
  EXPECT_TRUE(same);
  test::save_screenshot(&dialog, "platform_ui_closed_list_box");

  // Choosing a short item restores the tooltip; removing the long items returns the width to the
  // laid-out 80.
  box->setCurrentIndex(0);
  EXPECT_EQ(box->toolTip(), "Bir hayvan türü seçiniz");
  box->removeItem(2);
  box->removeItem(1);
  EXPECT_EQ(box->width(), 80);
}

} // namespace
} // namespace zeva::test

#include "moc_windows.cpp"
