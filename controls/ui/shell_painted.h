#pragma once
// ACF_SHELLWINDOW: an MDI shell whose client area (behind the child windows) is
// painted by the shell itself: a vertical colour gradient, optionally a bitmap
// (tiled, centred, stretched or at a position), a large title with a drop
// shadow, and two small text lines at the bottom corners. None of the settings
// repaints; a new value shows at the next paint.
#include <QColor>
#include <QPixmap>
#include <optional>

#include "platform/ui/shell_window.h"

namespace zeva::ui {

class ACF_SHELLWINDOW : public ShellWindow {
  Q_OBJECT
public:
  explicit ACF_SHELLWINDOW(QWidget* owner = nullptr);
  ~ACF_SHELLWINDOW() override;

  void COLORINI(const QColor& c) { color_ini_ = c; }
  void COLOREND(const QColor& c) { color_end_ = c; }
  void TITLETEXTCOLOR(const QColor& c) { title_colour_ = c; }
  void TITLESHADOWCOLOR(const QColor& c) { shadow_colour_ = c; }
  void COPYTEXTCOLOR(const QColor& c) { copy_colour_ = c; }
  void TITLE(const QString& t) { title_ = t; }
  void COPYRIGHT1(const QString& t) { copy1_ = t; }
  void COPYRIGHT2(const QString& t) { copy2_ = t; }
  void TITLEOFFSET(QPoint p) { title_offset_ = p; }
  void BITMAPSTYLE(int style) { style_ = style; }
  // A bitmap object: style 0 becomes 2 (centred), another style stays.
  void BITMAP(const QPixmap& bitmap);
  // A bitmap file: on success it replaces the file bitmap and the style
  // becomes 2; a file that cannot be read changes nothing.
  void BITMAP(const QString& file);
  // x from the client's left edge, y from its bottom edge up; style 4.
  void BITMAPPOSITION(QPoint p);
  void BITMAPTOLOWERLEFT(bool on);

  int bitmap_style() const { return style_; }
  std::optional<QPoint> bitmap_position() const { return position_; }

  // Paints the client area of that size (what the client's paint runs).
  void MDIEXPOSE(QPainter& p, QSize client) const;
  void MDIDRAW_GRADIENT(QPainter& p, QSize client) const;
  void MDIDRAW_SHELLBITMAP(QPainter& p, QSize client) const;
  void MDIDRAW_CENTREBITMAP(QPainter& p, QSize client) const;
  void MDIDRAW_TITLE(QPainter& p, QSize client) const;
  void MDIDRAW_COPYTEXT(QPainter& p, QSize client) const;

  // Where the placed bitmap goes (an empty rect when none is drawn) and the
  // pixel height of the title font for a client size.
  QRect placed_bitmap_rect(QSize client) const;
  int title_font_pixels(QSize client, QPainter* measure = nullptr) const;
  // A picture of the client area as it is painted.
  QImage render_client(QSize client) const;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  const QPixmap* bitmap() const;

  QColor color_ini_{0, 255, 255};
  QColor color_end_{0, 0, 0};
  QColor title_colour_{255, 255, 255};
  QColor shadow_colour_{0, 0, 0};
  QColor copy_colour_{220, 220, 192};
  QString title_, copy1_, copy2_;
  std::optional<QPoint> title_offset_;
  std::optional<QPoint> position_;
  int style_ = 0;
  QPixmap bitmap_object_;
  QPixmap file_bitmap_;
};

} // namespace zeva::ui
