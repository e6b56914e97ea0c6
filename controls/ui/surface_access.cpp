/*
 * Returns a control's client rectangle with its origin at (0, 0), and uses a main window's central
 * widget as the surface for its controls.
 */
#include "controls/ui/surface_access.h"

#include <QMainWindow>

namespace zeva::ui {

QRect CANVASAREA(const QWidget* control) {
  return control ? QRect(QPoint(0, 0), control->contentsRect().size()) : QRect();
}

QWidget* GETSURFACEHANDLE(QWidget* window) {
  if (auto* mw = qobject_cast<QMainWindow*>(window); mw && mw->centralWidget()) return mw->centralWidget();
  return window;
}

} // namespace zeva::ui
