#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include "controls/ui/shell_painted.h"
#include "support/screenshot.h"
#include "support/test_env.h"

namespace zeva::test {
namespace {
using namespace ui;

QPixmap solid(int w, int h, QColor c) {
  QPixmap pm(w, h);
  pm.fill(c);
  return pm;
}

TEST(PaintedShell, GradientByDefault) {
  ACF_SHELLWINDOW shell;
  const QImage img = shell.render_client(QSize(100, 200));
  EXPECT_EQ(img.pixelColor(50, 0), QColor(0, 254, 254));  // step 255/200 trunc at row 1
  EXPECT_EQ(img.pixelColor(50, 199), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(99, 100).red(), 0);
  EXPECT_NEAR(img.pixelColor(0, 100).green(), 127, 1);
}

TEST(PaintedShell, BitmapStylesAndPlaces) {
  ACF_SHELLWINDOW shell;
  const QSize client(200, 100);
  shell.BITMAP(solid(20, 10, Qt::red));
  EXPECT_EQ(shell.bitmap_style(), 2);  // style 0 becomes centred
  EXPECT_EQ(shell.placed_bitmap_rect(client), QRect(90, 45, 20, 10));
  shell.BITMAPTOLOWERLEFT(true);
  EXPECT_EQ(shell.bitmap_style(), 4);
  EXPECT_EQ(shell.placed_bitmap_rect(client), QRect(0, 90, 20, 10));
  shell.BITMAPPOSITION(QPoint(10, 20));
  EXPECT_EQ(shell.placed_bitmap_rect(client), QRect(10, 70, 20, 10));
  QImage img = shell.render_client(client);
  EXPECT_EQ(img.pixelColor(15, 75), QColor(Qt::red));
  EXPECT_NE(img.pixelColor(15, 50), QColor(Qt::red));  // the gradient around it
  shell.BITMAPSTYLE(7);  // any other style is placed like 4
  EXPECT_EQ(shell.placed_bitmap_rect(client), QRect(10, 70, 20, 10));
  // Style 2 with a bitmap narrower but taller than the client: stretched.
  ACF_SHELLWINDOW tall;
  tall.BITMAP(solid(190, 110, Qt::blue));
  EXPECT_EQ(tall.placed_bitmap_rect(client), QRect(0, 0, 200, 100));
  // Style 1 tiles without a gradient; assigning an object keeps the style.
  ACF_SHELLWINDOW tiled;
  tiled.BITMAPSTYLE(1);
  tiled.BITMAP(solid(30, 30, Qt::green));
  EXPECT_EQ(tiled.bitmap_style(), 1);
  img = tiled.render_client(client);
  EXPECT_EQ(img.pixelColor(199, 99), QColor(Qt::green));
  // A file bitmap switches to centred; a missing file changes nothing.
  const auto file = fresh_dir() / "zemin.png";
  ASSERT_TRUE(solid(10, 10, Qt::yellow).save(QString::fromStdString(file.string())));
  tiled.BITMAP(QStringLiteral("/yok/zemin.png"));
  EXPECT_EQ(tiled.bitmap_style(), 1);
  ACF_SHELLWINDOW from_file;
  from_file.BITMAPSTYLE(3);
  from_file.BITMAP(QString::fromStdString(file.string()));
  EXPECT_EQ(from_file.bitmap_style(), 2);
  EXPECT_EQ(from_file.render_client(client).pixelColor(100, 50), QColor(Qt::yellow));
}

TEST(PaintedShell, TitleShrinksToThreeQuartersAndTexts) {
  ACF_SHELLWINDOW shell;
  const QSize client(400, 300);
  shell.TITLE(QStringLiteral("ZEVA"));
  const int short_px = shell.title_font_pixels(client);
  shell.TITLE(QStringLiteral("ZEVA Tuvo 1.2 Karma Yem Formülasyon Programı"));
  const int long_px = shell.title_font_pixels(client);
  EXPECT_LT(long_px, short_px);
  // Something far too long ends with the seventh font all the same.
  shell.TITLE(QString(300, QLatin1Char('W')));
  EXPECT_GT(shell.title_font_pixels(client), 0);
  shell.TITLE(QStringLiteral("ZEVA Tuvo\r1.2"));
  shell.COPYRIGHT1(QStringLiteral("Korvane"));
  shell.COPYRIGHT2(QStringLiteral("Sürüm 1.2"));
  shell.resize(500, 400);
  shell.show();
  QApplication::processEvents();
  save_screenshot(&shell, "ctl_painted_shell");
  const QImage img = shell.render_client(client);
  // Red shows only where text is drawn (the gradient has none): the small
  // texts in the lower corners, the title (white) in the middle.
  auto has_text = [&](QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (img.pixelColor(x, y).red() > 100) return true;
    return false;
  };
  EXPECT_TRUE(has_text(QRect(5, 270, 80, 28)));
  EXPECT_TRUE(has_text(QRect(300, 270, 95, 28)));
  EXPECT_FALSE(has_text(QRect(150, 270, 100, 28)));
  EXPECT_TRUE(has_text(QRect(100, 100, 200, 100)));
}

} // namespace
} // namespace zeva::test
