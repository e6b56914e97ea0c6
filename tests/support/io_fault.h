#pragma once
// Makes steps of the file layer fail for the life of the guard, as a full or
// broken disk would (see platform/file_io.h).
#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>

#include "platform/file_io.h"

namespace zeva::test {

class ScopedIoFault {
public:
  using Fault = std::function<int(io_testing::Step, const std::filesystem::path&)>;
  explicit ScopedIoFault(Fault fault) { io_testing::fault = std::move(fault); }
  ~ScopedIoFault() { io_testing::fault = nullptr; }
  ScopedIoFault(const ScopedIoFault&) = delete;
  ScopedIoFault& operator=(const ScopedIoFault&) = delete;
};

// Every replacement of a whole file fails at its last step.
inline int fail_renames(io_testing::Step step, const std::filesystem::path&) {
  return step == io_testing::Step::Rename ? EIO : 0;
}

// A save of files replaced together whose put of `failing` fails (at its
// `nth` rename: a file of the change's folder is renamed to its second name,
// then put in place; an outbox file is renamed once), and whose undo then
// cannot put `stuck` back: every rename fails from then
// on but those of other files. *failed tells that the put failed.
inline ScopedIoFault::Fault undo_cannot_finish(const std::filesystem::path& failing, const std::filesystem::path& stuck,
                                               bool* failed, int nth = 2) {
  *failed = false;
  return [failing, stuck, failed, nth, renames = 0](io_testing::Step s, const std::filesystem::path& p) mutable {
    if (s != io_testing::Step::Rename) return 0;
    if (*failed) return p == stuck ? EIO : 0;
    if (p == failing && ++renames == nth) *failed = true;
    return *failed ? EIO : 0;
  };
}

} // namespace zeva::test
