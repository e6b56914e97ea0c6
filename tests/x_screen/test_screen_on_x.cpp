// What an X server with a window manager and no compositor shows while a
// command driven through the shell waits for another program's save: where the
// box or file dialog just answered was, the main window, read back from the X
// server. A click and a key sent to the X server during the wait reach no
// window, then or once the wait is over.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <chrono>
#include <functional>
#include <thread>
#include <cstdlib>
#include <set>
#include <vector>
#include <string>

#include "shell_ui/save_wait_fixture.h"
#include "x_server.h"

using namespace zeva;
using namespace zeva::shell_test;

namespace {

class ScreenOnX : public ScreenDuringAWait {
protected:
  // How long the wait lasts after the shell has been painted in it: ample for
  // the window manager to take the box's frame away.
  static constexpr std::chrono::milliseconds kHeld{1500};

  void SetUp() override {
    if (!test::on_the_x_server()) GTEST_SKIP() << "no X server: " << test::why_no_x_server();
    ScreenDuringAWait::SetUp();
    // The window manager, held from the answer to the box or file dialog on
    // (below), takes their frame away only once the program has painted its
    // windows in the wait, as on a loaded machine.
    as_the_wait_begins = [this] {
      if (!manager_back_.joinable())
        manager_back_ = std::jthread([this] {
          test::wait_until([&] { return shell_paints->count > 0; }, std::chrono::milliseconds(kAmpleWait));
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          test::hold_the_window_manager(false);

        });
    };
    as_the_wait_ends = [this] {
      screen_ = test::screen_of_the_x_server();
      if (const char* dir = std::getenv("ZEVA_SCREENSHOT_DIR"); dir && *dir)
        screen_.save(QString::fromUtf8(dir) + "/x_screen_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
      painted_ = shell->grab().toImage().convertToFormat(QImage::Format_RGB32);
      shell_at_ = QRect(shell->mapToGlobal(QPoint(0, 0)), shell->size());
    };
  }

  // The click and the key go to the X server, which hands them to the program
  // as it does a user's.
  void send_input() override {
    const QPoint at = shell->mapToGlobal(dosya_in_the_shell());
    EXPECT_EQ(test::run_x_client("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                 " click 1 key alt+d"),
              0);
  }

  // Where `area` (on the screen) covers the shell, the X server showed at the
  // end of the wait what the shell paints, as a share of its pixels.
  double shown_as_the_shell(const QRect& area) const {
    const QRect part = area & shell_at_;
    if (part.isEmpty()) return 0;
    long same = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
      for (int x = part.left(); x <= part.right(); ++x) {
        const QRgb a = screen_.pixel(x, y), b = painted_.pixel(x - shell_at_.x(), y - shell_at_.y());
        if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 12) ++same;
      }
    return double(same) / (double(part.width()) * part.height());
  }

  // The box or dialog that stood at `where` gone from the X server's screen,
  // the shell shown there and all over, and the rest of a wait's screen.
  void expect_shown_as_the_shell(const QRect& where) {
    ASSERT_FALSE(where.isEmpty());
    ASSERT_FALSE(screen_.isNull());
    EXPECT_FALSE((where & shell_at_).isEmpty()) << test::rect_text(where) << " beside " << test::rect_text(shell_at_);
    // With the window manager's frame around it.
    const QRect framed = where.adjusted(-40, -40, 40, 40);
    EXPECT_GE(shown_as_the_shell(framed), 0.995) << "the box's area at " << test::rect_text(framed);
    EXPECT_GE(shown_as_the_shell(shell_at_), 0.995) << "the shell's area";
    expect_the_screen_of_a_wait();
  }

  void TearDown() override {
    if (manager_back_.joinable()) manager_back_.join();
    test::hold_the_window_manager(false);
    ScreenDuringAWait::TearDown();
  }

  QImage screen_, painted_;
  std::jthread manager_back_;
  QRect shell_at_;
};

} // namespace

TEST_F(ScreenOnX, AfterTheFormulasQuestionOfASetsKaydet) {
  open_in_the_shell();
  change("9", "17.250");
  close_the_all_ingredient_window();
  QRect box_at;
  {
    test::RealBoxes boxes([&](QMessageBox* mb) {
      box_at = mb->frameGeometry();
      EXPECT_TRUE(test::hold_the_window_manager(true)) << "the window manager could not be held";
      click_evet(mb);
    });
    choose_while_held("&Dosya", "Kay&det", formulas, "x_wait_after_the_formulas_question", kHeld);
    EXPECT_EQ(boxes.texts, std::vector<QString>{"Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"});
  }
  expect_shown_as_the_shell(box_at);
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"17.250"}) << "the save went on after the wait";
  ASSERT_TRUE(mm().FILECLOSE());
}

// The wait for another program's save of the set file chosen in Farklı
// Kaydet's file dialog, right after the dialog (the set's last save failed
// half-way, its undo unfinished: settled before the dialog).
TEST_F(ScreenOnX, AfterTheFileDialogOfFarkliKaydet) {
  ASSERT_NO_FATAL_FAILURE(open_after_a_failed_save());
  const fs::path besli2 = data_folder() / "BESLI2.QEN";
  ASSERT_TRUE(fs::copy_file(set_file, besli2));
  QRect dialog_at;
  {
    TypedFileName name("BESLI2", [] {
      EXPECT_TRUE(test::hold_the_window_manager(true)) << "the window manager could not be held";
    });
    test::RealBoxes boxes(click_evet);
    const std::function<void()> manager_back = as_the_wait_begins;
    as_the_wait_begins = [&] {
      if (dialog_at.isEmpty()) dialog_at = name.where();
      manager_back();
    };
    choose_while_held("&Dosya", "&Farklı Kaydet", {besli2}, "x_wait_after_the_file_dialog", kHeld);
  }
  expect_shown_as_the_shell(dialog_at);
  EXPECT_NE(test::read_file(besli2), test::read_file(set_file)) << "the save went on after the wait";
  ASSERT_TRUE(mm().FILECLOSE());
}
