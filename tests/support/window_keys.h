#pragma once
// A key pressed in the window that a widget belongs to, as the desktop
// delivers it (through the window, not to the widget), so that the window's
// accelerators and shortcuts see it; QTest::keyClick on a widget bypasses them.
#include <QApplication>
#include <QStringList>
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

// The names of the widgets that Tab reaches, one press after another from `start`, in its
// window shown and active: the tab order as a user walks it.
inline QStringList tab_walk(QWidget* start, int presses) {
  QWidget* top = start->window();
  top->show();
  top->activateWindow();
  QStringList visited;
  if (!QTest::qWaitForWindowActive(top)) return visited;
  start->setFocus();
  for (int i = 0; i < presses && QApplication::focusWidget(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
  }
  return visited;
}

} // namespace zeva::test
