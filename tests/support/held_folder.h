#pragma once
// Another program's change of a folder: a thread of this program, which the
// folder's lock (platform/folder_lock.h) takes for another program, holding
// the folder's write lock (or, for a read of it, its read lock) from its
// making until it is let go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/folder_lock.h"
#include "support/test_env.h"

namespace zeva::test {

class HeldFolder {
public:
  explicit HeldFolder(const std::filesystem::path& folder, FolderLock::Use use = FolderLock::Use::Write)
      : thread_([this, folder, use] {
          FolderLock lock;
          std::string why;
          held_ = lock.take(test::lock_entry(), folder, use, &why) ? 1 : -1;
          while (!end_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }) {
    EXPECT_TRUE(wait_until([this] { return held_ != 0; }));
    EXPECT_EQ(held_, 1) << "the other program could not take " << folder;
  }
  ~HeldFolder() {
    end_ = true;
    thread_.join();
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // It lets go a moment later (from a wait's notice, say: it does not wait).
  void let_go() { end_ = true; }

private:
  std::atomic<int> held_{0};
  std::atomic<bool> end_{false};
  std::thread thread_;
};

} // namespace zeva::test
