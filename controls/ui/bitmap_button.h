#pragma once
// WMBITMAPBUTTON, a push button that paints itself with an "up" bitmap while
// released and a "down" bitmap while pressed; in two-state mode it latches.
// The small buttons at the right edge of the edit fields derive from it.
#include <QPixmap>
#include <QPushButton>

namespace zeva::ui {

// The small pictures of the edit-field buttons, drawn in code:
// "IBM_MAGNIFUP", "IBM_MAGNIFDN" (22 x 21), "IBM_CALUP", "IBM_CALDN" (26 x 21).
// A null pixmap for any other name.
QPixmap button_bitmap(const QString& name);

class WMBITMAPBUTTON : public QPushButton {
  Q_OBJECT
public:
  WMBITMAPBUTTON(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize(),
                 const QString& caption = QString());
  ~WMBITMAPBUTTON() override;

  bool LDOWN = false;
  QPixmap HBITMAPUP;
  QPixmap HBITMAPDOWN;
  bool LTWOSTATE = false;
  bool LINSTATE = false;

  int control_id() const { return id_; }
  // The button-state change of a push (true) or release (false).
  void BM_SETSTATE(bool pushed);
  // Frees both bitmaps; the button then goes with the event loop.
  void DESTROY();
  // The bitmap the next paint shows.
  const QPixmap& shown_bitmap() const { return LDOWN ? HBITMAPDOWN : HBITMAPUP; }

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  int id_;
};

} // namespace zeva::ui
