#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include "controls/ui/icon_push_button.h"
#include "controls/ui/icons.h"
#include "support/screenshot.h"

namespace zeva::test {
namespace {
using namespace ui;

TEST(Icons, EveryClassHasItsPictureAtTheStoredSize) {
  int count = 0;
  const char* const* names = icon_class_names(&count);
  EXPECT_EQ(count, 70 + 14 + 37);
  QWidget sheet;
  auto* grid = new QGridLayout(&sheet);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(names[i]);
    const PictureInfo info = picture_info(names[i]);  // found whatever the case
    ASSERT_FALSE(info.resource.isEmpty());
    const QPixmap pm = draw_picture(names[i]);
    ASSERT_FALSE(pm.isNull());
    EXPECT_EQ(pm.size(), QSize(info.size, info.size));
    EXPECT_TRUE(info.size == 16 || info.size == 32 || info.size == 48);
    // Drawn from its script: a glyph left without one, or a script that draws
    // nothing, leaves the picture empty.
    const QImage image = pm.toImage();
    int visible = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) visible += image.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(visible, info.size * info.size / 20);
    // Disabled faces are grey.
    if (QString(names[i]).contains("DISABLE")) {
      const QImage img = pm.toImage();
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
          const QColor c = img.pixelColor(x, y);
          if (c.alpha() == 255) {
            ASSERT_EQ(c.red(), c.blue()) << x << "," << y;
          }
        }
    }
    auto* label = new QLabel(&sheet);
    label->setPixmap(pm);
    label->setToolTip(names[i]);
    grid->addWidget(label, i / 14, i % 14);
  }
  EXPECT_TRUE(draw_picture("NO_SUCH_PICTURE").isNull());
  save_screenshot(&sheet, "controls_ui_icons");
}

TEST(Icons, ClassesAndTheirSizes) {
  EXPECT_EQ(HEPSECUP().size(), QSize(32, 32));
  EXPECT_EQ(HEPSECUP().resource_name(), "HepSecUp");
  EXPECT_EQ(picture_info("HEPSECUP").resource, "HepSecUp");  // upper case finds mixed case
  EXPECT_EQ(BMMUHT().size(), QSize(16, 16));
  EXPECT_EQ(ZVATOD(0, 16, 16).size(), QSize(16, 16));
  EXPECT_EQ(ASOK(0, 16, 16).size(), QSize(16, 16));
  EXPECT_EQ(ASOK().size(), QSize(32, 32));
  EXPECT_EQ(ZVAICON().size(), QSize(48, 48));
  EXPECT_EQ(BMPBACK().pixmap().size(), QSize(74, 74));
  // Two objects of a class are two icons (a window's large and small icon).
  BMMUHT large, small;
  EXPECT_NE(&large.icon(), &small.icon());
  EXPECT_EQ(large.pixmap().toImage(), small.pixmap().toImage());
  // The pressed face differs from the up face (the longer shadow).
  EXPECT_NE(ICOOKUP().pixmap().toImage(), ICOOKDOWN().pixmap().toImage());
}

} // namespace
} // namespace zeva::test
