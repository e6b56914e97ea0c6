#include "startup/ui/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zeva::ui {

QPixmap padlock_picture(bool open, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 28.0;
  // Shackle: lifted to the right when open.
  QPen shackle(QColor(90, 90, 90), 3 * s);
  p.setPen(shackle);
  p.setBrush(Qt::NoBrush);
  QRectF arc(8 * s, (open ? 1 : 3) * s, 12 * s, 14 * s);
  if (open) arc.translate(5 * s, 0);
  p.drawArc(arc, 0, 180 * 16);
  p.drawLine(QPointF(arc.left(), arc.center().y()), QPointF(arc.left(), open ? 9 * s : 13 * s));
  p.drawLine(QPointF(arc.right(), arc.center().y()), QPointF(arc.right(), 13 * s));
  // Body.
  p.setPen(QPen(QColor(120, 80, 0), 1 * s));
  p.setBrush(open ? QColor(90, 180, 60) : QColor(220, 170, 40));
  p.drawRoundedRect(QRectF(5 * s, 12 * s, 18 * s, 14 * s), 2 * s, 2 * s);
  p.setBrush(QColor(60, 40, 0));
  p.drawEllipse(QPointF(14 * s, 18 * s), 2 * s, 2 * s);
  return pm;
}

QPixmap start_picture(int width, int height, const QString& title, const QString& subtitle) {
  QPixmap pm(std::max(1, width), std::max(1, height));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(120, 170, 220));
  sky.setColorAt(0.62, QColor(200, 225, 240));
  sky.setColorAt(0.63, QColor(120, 170, 70));
  sky.setColorAt(1, QColor(70, 120, 40));
  p.fillRect(pm.rect(), sky);
  // Rows of a field and a few sacks of feed.
  p.setPen(QPen(QColor(95, 140, 55), 2));
  for (int i = 0; i < 8; ++i) p.drawLine(QPointF(width * 0.5, height * 0.63), QPointF(width * i / 7.0, height));
  for (int i = 0; i < 3; ++i) {
    QRectF sack(width * (0.62 + i * 0.1), height * (0.55 + (i % 2) * 0.05), width * 0.08, height * 0.22);
    p.setPen(QPen(QColor(120, 95, 50), 2));
    p.setBrush(QColor(225, 200, 150));
    p.drawRoundedRect(sack, 8, 8);
  }
  QFont title_font("Serif", std::max(10, height / 9), QFont::Bold);
  title_font.setItalic(true);
  p.setFont(title_font);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRectF(0, height * 0.08, width, height * 0.25), Qt::AlignCenter, title);
  QFont sub("Sans", std::max(8, height / 22));
  p.setFont(sub);
  p.drawText(QRectF(0, height * 0.3, width, height * 0.12), Qt::AlignCenter, subtitle);
  return pm;
}

} // namespace zeva::ui
