#include "controls/ui/bitmap_button.h"

#include <QPainter>
#include <QPainterPath>

namespace zeva::ui {

namespace {

// A raised (up) or sunken (down) 16-colour face of w x h.
void draw_face(QPainter& p, int w, int h, bool down) {
  p.fillRect(0, 0, w, h, QColor(192, 192, 192));
  p.setPen(down ? QColor(128, 128, 128) : QColor(255, 255, 255));
  p.drawLine(0, 0, w - 1, 0);
  p.drawLine(0, 0, 0, h - 1);
  p.setPen(down ? QColor(255, 255, 255) : QColor(0, 0, 0));
  p.drawLine(w - 1, 0, w - 1, h - 1);
  p.drawLine(0, h - 1, w - 1, h - 1);
}

QPixmap magnifier(bool down) {
  QPixmap pm(22, 21);
  QPainter p(&pm);
  draw_face(p, 22, 21, down);
  const int o = down ? 1 : 0;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 128), 2));
  p.setBrush(QColor(0, 255, 255));
  p.drawEllipse(QRectF(5 + o, 3 + o, 9, 9));
  p.setPen(QPen(QColor(128, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(13 + o, 11 + o), QPointF(17 + o, 16 + o));
  return pm;
}

QPixmap calendar(bool down) {
  QPixmap pm(26, 21);
  QPainter p(&pm);
  draw_face(p, 26, 21, down);
  const int o = down ? 1 : 0;
  p.fillRect(6 + o, 4 + o, 14, 12, Qt::white);
  p.fillRect(6 + o, 4 + o, 14, 3, QColor(128, 0, 0));
  p.setPen(Qt::black);
  p.drawRect(6 + o, 4 + o, 13, 11);
  for (int x = 8; x <= 17; x += 3)
    for (int y = 9; y <= 13; y += 2) p.drawPoint(x + o, y + o);
  return pm;
}

} // namespace

QPixmap button_bitmap(const QString& name) {
  const QString n = name.toUpper();
  if (n == QLatin1String("IBM_MAGNIFUP")) return magnifier(false);
  if (n == QLatin1String("IBM_MAGNIFDN")) return magnifier(true);
  if (n == QLatin1String("IBM_CALUP")) return calendar(false);
  if (n == QLatin1String("IBM_CALDN")) return calendar(true);
  return QPixmap();
}

WMBITMAPBUTTON::WMBITMAPBUTTON(QWidget* owner, int id, QPoint origin, QSize size, const QString& caption)
    : QPushButton(caption, owner), id_(id) {
  if (size.isValid()) setGeometry(QRect(origin, size));
  connect(this, &QAbstractButton::pressed, this, [this] { BM_SETSTATE(true); });
  connect(this, &QAbstractButton::released, this, [this] { BM_SETSTATE(false); });
}

WMBITMAPBUTTON::~WMBITMAPBUTTON() = default;

void WMBITMAPBUTTON::BM_SETSTATE(bool pushed) {
  if (!LTWOSTATE) {
    LDOWN = pushed;
  } else if (pushed && !LDOWN) {
    LINSTATE = true;  // the press that latches the button down
    LDOWN = true;
  } else if (!pushed && LINSTATE) {
    LINSTATE = false;  // its release: the button stays down
  } else if (!pushed) {
    LDOWN = false;  // the release of the next click lets it up
  }
  update();
}

void WMBITMAPBUTTON::DESTROY() {
  HBITMAPUP = QPixmap();
  HBITMAPDOWN = QPixmap();
  hide();
  deleteLater();
}

void WMBITMAPBUTTON::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The bitmap is copied unscaled to the top-left corner; the rest of the
  // button shows the button face.
  p.fillRect(rect(), palette().color(QPalette::Button));
  const QPixmap& pm = shown_bitmap();
  if (!pm.isNull()) p.drawPixmap(0, 0, pm);
}

} // namespace zeva::ui

#include "moc_bitmap_button.cpp"
