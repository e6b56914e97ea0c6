#pragma once
// The allowance of the waits for other programs (platform/file_guard.h),
// shortened while the value lives: for a test in which another program holds
// a file or table past the wait, so that the refusal comes without the
// program's few seconds.
#include "platform/file_guard.h"

namespace zeva::test {

class ShortWaits {
public:
  explicit ShortWaits(int ms = 100) : before_(file_guard_testing::save_wait_ms) {
    file_guard_testing::save_wait_ms = ms;
  }
  ~ShortWaits() { file_guard_testing::save_wait_ms = before_; }
  ShortWaits(const ShortWaits&) = delete;
  ShortWaits& operator=(const ShortWaits&) = delete;

private:
  int before_;
};

} // namespace zeva::test
