// The allowance of a user's command for its waits for other programs: shared
// by what the command runs, fresh for a command run from a window that an
// earlier command opened and waits on, and gone when the command ends.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>

#include "platform/file_guard.h"
#include "platform/ui/command.h"
#include "support/test_env.h"

using namespace zeva;
using namespace std::chrono_literals;

namespace {

constexpr int kAllowance = 300;

// A wait for another program's save that never ends: the allowance left.
std::chrono::milliseconds wait_out() {
  return test::time_of([] { EXPECT_FALSE(wait_for_other_saves([] { return false; })); });
}

struct ShortAllowance {
  ShortAllowance() { file_guard_testing::save_wait_ms = kAllowance; }
  ~ShortAllowance() { file_guard_testing::save_wait_ms = 5000; }
};

} // namespace

TEST(CommandWaits, OneAllowancePerCommandAndAFreshOneForACommandInAWindowItOpened) {
  const ShortAllowance shortened;
  const auto whole = std::chrono::milliseconds(kAllowance);
  {
    const ui::CommandWaits command;
    EXPECT_GE(wait_out(), whole);
    {
      const ui::CommandWaits nested;  // a command by name that the command runs
      EXPECT_LT(wait_out(), whole / 2) << "a command run by a command waits again";
    }
    // A window the command opened and waits on: a command chosen there has
    // an allowance of its own.
    std::chrono::milliseconds in_window{};
    QEventLoop window;
    QTimer::singleShot(0, &window, [&] {
      const ui::CommandWaits chosen_there;
      in_window = wait_out();
      window.quit();
    });
    window.exec();
    EXPECT_GE(in_window, whole) << "a command in the window shares the spent allowance of the one that opened it";
    EXPECT_LT(wait_out(), whole / 2) << "the command that opened the window gets a fresh allowance back";
  }
  const ui::CommandWaits next;
  EXPECT_GE(wait_out(), whole) << "the next command starts with what the last one left";
}
