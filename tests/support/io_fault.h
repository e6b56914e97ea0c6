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

} // namespace zeva::test
