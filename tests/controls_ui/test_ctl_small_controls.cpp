/*
 * Tests small controls: blinking text and edit timers, bitmap buttons that show one image to the
 * right of their caption, and the surface helpers. Blink ticks are driven by hand through tick()
 * and once through a real event loop.
 */
#include <QApplication>
#include <QTimerEvent>
#include <gtest/gtest.h>

#include "controls/ui/bitmap_button_classes.h"
#include "controls/ui/blinking_controls.h"
#include "controls/ui/surface_access.h"
#include "platform/ui/dialog.h"
#include "platform/ui/shell_window.h"
#include "support/screenshot.h"

namespace zeva::test {
namespace {
using namespace ui;

TEST(Blinking, IntervalsAndTicks) {
  QWidget owner;
  auto* text = new BLINKINGFIXEDTEXT(&owner, 1, QPoint(10, 10), QSize(100, 20), QStringLiteral("Dikkat"));
  auto* edit = new BLINKINGSLE(&owner, 2, QPoint(10, 40), QSize(100, 20), QStringLiteral("Dikkat"));
  owner.show();
  EXPECT_TRUE(text->is_blinking());
  EXPECT_EQ(text->interval(), 333);
  // An interval below 200 ms is raised to 200, so 50 gives 200.
  text->BLINKING(true, 50);
  EXPECT_EQ(text->interval(), 200);
  text->BLINKING(true, 1000);
  EXPECT_EQ(text->interval(), 1000);
  // With no interval given, the last one, 1000, stays.
  text->BLINKING(true);
  EXPECT_EQ(text->interval(), 1000);
  // Stopping still stores the interval passed.
  text->BLINKING(false, 500);
  EXPECT_FALSE(text->is_blinking());
  EXPECT_EQ(text->interval(), 500);
  // Stopping on a hiding tick leaves it hidden; a restart hides, then shows.
  edit->tick();
  EXPECT_TRUE(edit->isHidden());
  edit->BLINKING(false);
  EXPECT_TRUE(edit->isHidden());
  edit->BLINKING(true);
  edit->tick();
  EXPECT_TRUE(edit->isHidden());
  edit->tick();
  EXPECT_FALSE(edit->isHidden());
  // A real tick arrives from the event loop.
  text->show();
  text->BLINKING(true, 200);
  QEventLoop loop;
  // The loop runs 300 ms against a 200 ms interval, long enough for one tick, which hides the
  // shown text.
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(text->isHidden());
  text->DESTROY();
  EXPECT_FALSE(text->is_blinking());
}

TEST(BitmapButtons, OneImageRightOfCaption) {
  QWidget owner;
  owner.resize(360, 80);
  auto* ok = new OKBMPBUTTON(&owner, 1, QPoint(10, 10), QSize(100, 26), QStringLiteral("Tamam"));
  auto* sec = new HSECBMPBUTTON(&owner, 2, QPoint(120, 10), QSize(110, 26), QStringLiteral("Hepsini seç"));
  auto* sil = new SILBMPBUTTON(&owner, 3, QPoint(240, 10), QSize(100, 26), QStringLiteral("Sil"));
  owner.show();
  EXPECT_EQ(ok->caption_position(), IMAGEBUTTON::CaptionPosition::Right);
  ASSERT_EQ(ok->image_list().size(), 1u);
  EXPECT_EQ(ok->image_list()[0]->resource_name(), QStringLiteral("ICOOKUP"));
  EXPECT_EQ(ok->iconSize(), QSize(16, 16));
  // A 32 x 32 icon goes into the list at 16 x 16.
  EXPECT_EQ(sec->icon().availableSizes().value(0), QSize(16, 16));
  // SILBMPBUTTON gets no image, so its icon stays null.
  EXPECT_TRUE(sil->image_list().empty());
  EXPECT_TRUE(sil->icon().isNull());
  save_screenshot(&owner, "ctl_bitmap_buttons");
}

TEST(Surface, CanvasAreaAndSurfaces) {
  QWidget owner;
  owner.resize(200, 100);
  QWidget control(&owner);
  control.setGeometry(37, 41, 80, 20);
  // The rectangle is in the control's own coordinates, so its place (37, 41) in the owner does not
  // appear.
  EXPECT_EQ(CANVASAREA(&control), QRect(0, 0, 80, 20));
  Dialog dlg(nullptr, QStringLiteral("X_DLG"));
  EXPECT_EQ(GETSURFACEHANDLE(&dlg), &dlg);
  ShellWindow shell;
  // Unlike a dialog, a shell window's surface is some other widget than the window itself.
  EXPECT_NE(GETSURFACEHANDLE(&shell), &shell);
  // A missing file gives a null bitmap rather than an error.
  EXPECT_TRUE(UPBITMAPFROMDISK(0, QStringLiteral("/yok/resim.bmp")).isNull());
}

} // namespace
} // namespace zeva::test
