/*
 * Drives an XTABCONTROL with synthetic mouse and key events and checks that a tab marked by
 * PREVENTSELECTION cannot be chosen by the user, while ALLOWSELECTION makes it choosable again.
 * click_tab presses and releases the left button at the centre of a tab's rectangle, and
 * press_tab_key sends one key press. The owner is shown before the first click, so the clicks land
 * on laid-out tabs.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <gtest/gtest.h>

#include "controls/ui/tab_control.h"
#include "support/screenshot.h"

namespace zeva::test {
namespace {
using namespace ui;

// Both events go straight to the tab bar, with bar-local coordinates and the matching global
// point; the release carries no held buttons because the button has just gone up.
void click_tab(XTABCONTROL* t, int index) {
  const QPointF p = t->tabBar()->tabRect(index).center();
  QMouseEvent press(QEvent::MouseButtonPress, p, t->tabBar()->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(t->tabBar(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, t->tabBar()->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(t->tabBar(), &release);
}

// Sends only a press and no release, which is enough for key handling that acts on KeyPress.
void press_tab_key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &e);
}

TEST(TabControl, ForbiddenTabsIgnoreClicksAndKeysChangeNothing) {
  QWidget owner;
  owner.resize(320, 200);
  auto* tabs = new XTABCONTROL(&owner, 1, QPoint(10, 10), QSize(300, 180));
  EXPECT_EQ(tabs->APPENDTAB("GENEL", "Genel", nullptr), 0);
  EXPECT_EQ(tabs->APPENDTAB("FIYAT", "Fiyat", nullptr), 1);
  EXPECT_EQ(tabs->APPENDTAB("STOK", "Stok", nullptr), 2);
  owner.show();
  // Tab 1 is forbidden while tab 0 is current, so the next click must leave 0 selected.
  tabs->PREVENTSELECTION(1);
  click_tab(tabs, 1);
  EXPECT_EQ(tabs->currentIndex(), 0);
  // Other tabs still answer clicks, which shows that only index 1 is blocked.
  click_tab(tabs, 2);
  EXPECT_EQ(tabs->currentIndex(), 2);
  click_tab(tabs, 0);
  EXPECT_EQ(tabs->currentIndex(), 0);
  tabs->ALLOWSELECTION(1);
  click_tab(tabs, 1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  // Forbidding the selected tab keeps it selected; the owner's own calls still select.
  tabs->PREVENTSELECTION(1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  // setCurrentIndex called by the owner bypasses the block, so moving to 2 and back to 1 succeeds.
  tabs->setCurrentIndex(2);
  tabs->setCurrentIndex(1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  // No key moves the selection, on the strip or on the control.
  for (int key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Home, Qt::Key_End}) press_tab_key(tabs->tabBar(), key);
  // Ctrl+Tab and Ctrl+PageDown are sent to the control itself rather than to its bar.
  press_tab_key(tabs, Qt::Key_Tab, Qt::ControlModifier);
  press_tab_key(tabs, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 1);
  // Out of range names nothing.
  tabs->PREVENTSELECTION(7);
  EXPECT_TRUE(tabs->selectable(7));
  save_screenshot(&owner, "ctl_tab_control");
}

} // namespace
} // namespace zeva::test
