// Work the windows defer to the event loop, and a command that waits for
// another program's save meanwhile (the wait paints the windows from inside the
// command): the work runs once the wait is over, in the order it was asked
// for, never inside the waiting command; work whose window went meanwhile is
// skipped.
#include <QApplication>
#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_guard.h"
#include "platform/message_service.h"
#include "platform/process.h"
#include "platform/ui/later.h"
#include "platform/ui/message_box.h"
#include "platform/ui/save_wait_screen.h"

namespace zeva::test {
namespace {

class LaterWork : public ::testing::Test {
protected:
  void SetUp() override {
    ui::install_save_wait_cursor();
    QApplication::processEvents();
  }
  void TearDown() override { QApplication::processEvents(); }

  // A wait for another program's save that goes on for `tries` tries (the
  // windows painted between each two); `at_try(n)` runs at each, the first
  // before the wait begins, the last after the windows were painted last.
  static void wait_for_other_program(int tries, const std::function<void(int)>& at_try) {
    int n = 0;
    zeva::wait_for_other_program([&]() -> std::optional<HeldElsewhere> {
      at_try(n);
      return ++n < tries ? std::optional(HeldElsewhere::Saving) : std::nullopt;
    });
    ASSERT_EQ(n, tries);
  }
};

TEST_F(LaterWork, WorkAskedForBeforeOrDuringAWaitRunsAfterItInItsOrder) {
  std::vector<std::string> ran;
  auto work = [&ran](std::string what) { return [&ran, what] { ran.push_back(what); }; };
  auto gone = std::make_unique<QObject>();
  ui::later(qApp, work("before 1"));
  ui::later(gone.get(), work("its window closed during the wait"));
  ui::later(qApp, work("before 2"));
  wait_for_other_program(6, [&](int n) {
    if (n == 2) ui::later(qApp, work("during"));
    if (n == 3) gone.reset();
    // After the last painting: still queued when the wait ends.
    if (n == 5) ui::later(qApp, work("at the end"));
  });
  EXPECT_EQ(ran, std::vector<std::string>{}) << "nothing runs inside the waiting command";
  ui::later(qApp, work("after"));
  QApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<std::string>{"before 1", "before 2", "during", "at the end", "after"}));
}

// A notice that another thread hands back (a document viewer that failed
// late) during a wait: its box would take no input inside the wait; it comes
// once the wait is over.
TEST_F(LaterWork, ANoticeFromAnotherThreadDuringAWaitIsShownAfterIt) {
  ScopedScriptedMessages boxes;
  const NoticeFn notify = notices_in(nullptr);
  wait_for_other_program(5, [&](int n) {
    if (n == 1) {
      std::thread([&notify] {
        post_to_main_thread([notify] { notify(warning_notice("Belge açılamadı.")); });
      }).join();
    }
  });
  EXPECT_EQ(boxes->texts(), std::vector<std::string>{});
  QApplication::processEvents();
  EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Belge açılamadı."});
}

} // namespace
} // namespace zeva::test
