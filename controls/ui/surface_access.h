#pragma once
// What the controls need of window surfaces and bitmaps: a control's client
// area in the form that windows give it, the widget on which a window's
// controls lie, and a bitmap read from a file.
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zeva::ui {

// Origin (0, 0) and the size of the control's client area, wherever the
// control stands in its owner.
QRect CANVASAREA(const QWidget* control);
// The widget that carries a window's controls: a dialog is its own surface,
// a main window its central widget, any other window itself.
QWidget* GETSURFACEHANDLE(QWidget* window);

// A bitmap read from a file instead of a resource; a file that cannot be read
// leaves a null pixmap.
class UPBITMAPFROMDISK {
public:
  explicit UPBITMAPFROMDISK(const QString& file) : pixmap_(file) {}
  UPBITMAPFROMDISK(int /*ignored*/, const QString& file) : pixmap_(file) {}
  const QPixmap& pixmap() const { return pixmap_; }
  bool isNull() const { return pixmap_.isNull(); }

private:
  QPixmap pixmap_;
};

} // namespace zeva::ui
