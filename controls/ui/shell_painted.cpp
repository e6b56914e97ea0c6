/*
 * Paints an MDI shell's client area itself. An event filter on the MDI area's viewport turns each
 * paint into MDIEXPOSE, which picks its drawing by style_: a vertical colour gradient, then a
 * tiled, centred, stretched or positioned bitmap, then a shadowed title and up to two text lines
 * along the bottom. The BITMAP setters select style 2, and BITMAPPOSITION and BITMAPTOLOWERLEFT
 * select style 4. render_client runs the same drawing into an image.
 */
#include "controls/ui/shell_painted.h"

#include <QEvent>
#include <QPainter>
#include <QStatusBar>
#include <cmath>

namespace zeva::ui {

ACF_SHELLWINDOW::ACF_SHELLWINDOW(QWidget* owner) : ShellWindow(owner) {
  statusBar()->hide();
  mdi_area()->viewport()->installEventFilter(this);
}

ACF_SHELLWINDOW::~ACF_SHELLWINDOW() = default;

void ACF_SHELLWINDOW::BITMAP(const QPixmap& bitmap) {
  // A null pixmap is ignored and any earlier bitmap is kept.
  if (bitmap.isNull()) return;
  bitmap_object_ = bitmap;
  // A pixmap object switches style_ only from 0 to 2, so a tiled, stretched or positioned style
  // already chosen is kept. Loading from a file always forces 2.
  if (style_ == 0) style_ = 2;
}

void ACF_SHELLWINDOW::BITMAP(const QString& file) {
  QPixmap pm(file);
  if (pm.isNull()) return;
  file_bitmap_ = pm;
  style_ = 2;
}

void ACF_SHELLWINDOW::BITMAPPOSITION(QPoint p) {
  position_ = p;
  style_ = 4;
}

void ACF_SHELLWINDOW::BITMAPTOLOWERLEFT(bool on) {
  if (!on) return;
  style_ = 4;
  // Style 4 at (0,0) puts the bitmap at the left edge, flush with the bottom, because
  // placed_bitmap_rect measures y upward from the bottom.
  position_ = QPoint(0, 0);
}

const QPixmap* ACF_SHELLWINDOW::bitmap() const {
  // The pixmap object takes precedence over the bitmap loaded from a file.
  if (!bitmap_object_.isNull()) return &bitmap_object_;
  if (!file_bitmap_.isNull()) return &file_bitmap_;
  return nullptr;
}

bool ACF_SHELLWINDOW::eventFilter(QObject* watched, QEvent* e) {
  if (watched == mdi_area()->viewport()) {
    if (e->type() == QEvent::Paint) {
      QPainter p(mdi_area()->viewport());
      MDIEXPOSE(p, mdi_area()->viewport()->size());
      return true;  // the whole client is painted; the area's own background is not
    }
    // A resize repaints the whole viewport, since the gradient and the bitmap placement depend on
    // the full client size.
    if (e->type() == QEvent::Resize) mdi_area()->viewport()->update();
  }
  return ShellWindow::eventFilter(watched, e);
}

void ACF_SHELLWINDOW::MDIEXPOSE(QPainter& p, QSize client) const {
  // Styles 1 and 3 cover the client with the bitmap, so they skip the gradient. The title and the
  // text lines are drawn last, over everything else.
  if (style_ != 1 && style_ != 3) MDIDRAW_GRADIENT(p, client);
  if (style_ == 1)
    MDIDRAW_SHELLBITMAP(p, client);
  else if (style_ != 0)
    MDIDRAW_CENTREBITMAP(p, client);
  if (!title_.isEmpty()) MDIDRAW_TITLE(p, client);
  if (!copy1_.isEmpty() || !copy2_.isEmpty()) MDIDRAW_COPYTEXT(p, client);
}

void ACF_SHELLWINDOW::MDIDRAW_GRADIENT(QPainter& p, QSize client) const {
  const int h = client.height(), w = client.width();
  if (h <= 0) return;
  const int s[3] = {color_ini_.red(), color_ini_.green(), color_ini_.blue()};
  const int e[3] = {color_end_.red(), color_end_.green(), color_end_.blue()};
  for (int i = 1; i <= h; ++i) {
    // start - trunc((start - end) / H * i), in whole numbers so the last row
    // is exactly the end colour.
    int v[3];
    // Example with start 255, end 0 and h=4: the rows get 192, 128, 64 and 0, so the first row
    // already steps away from the start colour.
    for (int c = 0; c < 3; ++c) v[c] = std::clamp(s[c] - (s[c] - e[c]) * i / h, 0, 255);
    p.fillRect(QRect(0, i - 1, w, 1), QColor(v[0], v[1], v[2]));
  }
}

void ACF_SHELLWINDOW::MDIDRAW_SHELLBITMAP(QPainter& p, QSize client) const {
  const QPixmap* pm = bitmap();
  if (!pm || pm->width() <= 0 || pm->height() <= 0) return;
  const int w = pm->width(), h = pm->height();
  // The loops run up to client/size inclusive, so partial tiles fill the remainder. For example, a
  // width of 100 with 30-pixel tiles draws columns at 0, 30, 60 and 90.
  for (int col = 0; col <= client.width() / w; ++col)
    for (int row = 0; row <= client.height() / h; ++row) p.drawPixmap(w * col, h * row, *pm);
}

QRect ACF_SHELLWINDOW::placed_bitmap_rect(QSize client) const {
  const QPixmap* pm = bitmap();
  if (!pm || style_ == 0 || style_ == 1) return QRect();
  const int w = pm->width(), h = pm->height();
  const int cw = client.width(), ch = client.height();
  if (style_ == 3) return QRect(0, 0, cw, ch);
  bool stretch = false;
  int x = 0, y = 0;
  // In style 2 a larger client centres the bitmap: 800x600 with 200x100 gives (300, 250, 200,
  // 100). A smaller client in either dimension stretches it over the whole client. In style 4, y
  // counts position_ upward from the bottom, and a coordinate stays 0 when the client is not
  // larger in that dimension.
  if (cw > w) {
    x = style_ == 2 ? (cw - w) >> 1 : (position_ ? position_->x() : 0);
  } else if (style_ == 2 && cw < w) {
    stretch = true;
  }
  if (ch > h) {
    y = style_ == 2 ? (ch - h) >> 1 : (position_ ? ch - position_->y() - h : ch - h);
  } else if (style_ == 2 && ch < h) {
    stretch = true;
  }
  if (stretch) return QRect(0, 0, cw, ch);
  return QRect(x, y, w, h);
}

void ACF_SHELLWINDOW::MDIDRAW_CENTREBITMAP(QPainter& p, QSize client) const {
  const QPixmap* pm = bitmap();
  const QRect r = placed_bitmap_rect(client);
  if (!pm || r.isEmpty()) return;
  // A bitmap of exactly the right size is drawn unscaled; otherwise it is scaled into r.
  if (r.size() == pm->size())
    p.drawPixmap(r.topLeft(), *pm);
  else
    p.drawPixmap(r, *pm);
}

namespace {
QFont title_font(int pixels) {
  QFont f(QStringLiteral("Times New Roman"));
  f.setPixelSize(std::max(1, pixels));
  f.setBold(true);
  f.setItalic(true);
  return f;
}

QString title_lines(const QString& t) {
  QString s = t;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}
} // namespace

int ACF_SHELLWINDOW::title_font_pixels(QSize client, QPainter* measure) const {
  const int dpi = measure && measure->device() ? measure->device()->logicalDpiY() : logicalDpiY();
  const int hc = client.height();  // bottom - top + 1 of the inclusive rectangle
  const int max_width = (client.width() * 3) / 4;
  auto pixels_for = [&](double d) {
    // Example: a client height of 500 with d=250 gives r=2.0, and at 96 dpi that is 96*24*2/72 =
    // 64 pixels.
    const double r = std::round(hc / d * 100.0) / 100.0;
    return static_cast<int>(std::trunc(dpi * 24.0 * r / 72.0));
  };
  // With an offset the title is placed top-left and wraps, so no width fitting is done.
  if (title_offset_) return pixels_for(250.0);
  const QString text = title_lines(title_);
  double d = 250.0;
  int px = pixels_for(d);
  for (;;) {
    const QFontMetrics fm(title_font(px));
    // A multi-line title is measured as its widest line plus one, and a single line by its
    // advance.
    const int width = text.contains(QLatin1Char('\n'))
                          ? fm.boundingRect(QRect(0, 0, max_width, fm.height()), Qt::AlignHCenter, text).width() + 1
                          : fm.horizontalAdvance(text);
    if (width <= max_width) break;
    // Each pass raises d by 25%, which shrinks the font. The values 250 through about 954 give at
    // most seven sizes, and the last one is kept even if it is still too wide.
    d *= 1.25;
    if (d > 1000.0) break;
    px = pixels_for(d);
  }
  return px;
}

void ACF_SHELLWINDOW::MDIDRAW_TITLE(QPainter& p, QSize client) const {
  const QString text = title_lines(title_);
  const QFont f = title_font(title_font_pixels(client, &p));
  p.save();
  p.setFont(f);
  QRect r(QPoint(0, 0), client);
  int flags;
  if (title_offset_) {
    r.setLeft(r.left() + title_offset_->x());
    r.setTop(r.top() + title_offset_->y());
    flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  } else {
    flags = Qt::AlignHCenter | Qt::AlignVCenter;
  }
  // The shadow is drawn first, offset by (3,3), and the title is drawn over it.
  p.setPen(shadow_colour_);
  p.drawText(r.translated(3, 3), flags, text);
  p.setPen(title_colour_);
  p.drawText(r, flags, text);
  p.restore();
}

void ACF_SHELLWINDOW::MDIDRAW_COPYTEXT(QPainter& p, QSize client) const {
  p.save();
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(8);
  p.setFont(f);
  p.setPen(copy_colour_);
  const QFontMetrics fm(f);
  auto draw = [&](const QString& text, int align) {
    // Each text's height is measured wrapped at 395 pixels. Both boxes end 2 pixels above the
    // client's bottom, one left-aligned and one right-aligned.
    const int h = fm.boundingRect(QRect(5, 0, 395, 10000), Qt::TextWordWrap, text).height();
    const int bottom = client.height() - 2;
    p.drawText(QRect(5, bottom - h, client.width() - 10, h), align | Qt::TextWordWrap, text);
  };
  if (!copy1_.isEmpty()) draw(copy1_, Qt::AlignLeft);
  if (!copy2_.isEmpty()) draw(copy2_, Qt::AlignRight);
  p.restore();
}

QImage ACF_SHELLWINDOW::render_client(QSize client) const {
  QImage img(client, QImage::Format_RGB32);
  // Pixels that MDIEXPOSE does not paint stay magenta, as with style 1 or 3 and no bitmap.
  img.fill(Qt::magenta);
  QPainter p(&img);
  MDIEXPOSE(p, client);
  return img;
}

} // namespace zeva::ui

#include "moc_shell_painted.cpp"
