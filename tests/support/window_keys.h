#pragma once
// A key pressed in the window that a widget belongs to, as the desktop
// delivers it (through the window, not to the widget), so that the window's
// accelerators and shortcuts see it; QTest::keyClick on a widget bypasses them.
#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QSpontaneKeyEvent>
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

// The close button of the title bar of the window that `w` is: a child
// window's frame closes as its button closes it; a window of its own gets the
// close the window manager sends.
inline void close_by_title_bar(QWidget* w) {
  if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
    frame->close();
  } else {
    QCloseEvent e;
    QSpontaneKeyEvent::setSpontaneous(&e);  // as the window system sends it
    QApplication::sendEvent(w->window()->windowHandle(), &e);
  }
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
