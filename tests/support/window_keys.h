#pragma once
// A key pressed in the window that a widget belongs to, as the desktop
// delivers it (through the window, not to the widget), so that the window's
// accelerators and shortcuts see it; QTest::keyClick on a widget bypasses them.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace zeva::test {

inline void press_in_window(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* top = w->window();
  top->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(top->windowHandle(), key, mods);
  QApplication::processEvents();
}

} // namespace zeva::test
