#pragma once
// Another program beside the one under test: a child process that has data
// files open (platform/file_guard.h), and may be saving them, until it is let go.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_guard.h"

namespace zeva::test {

// Another program, a process of its own, with `files` open in the way `use`
// says. When it `saves`, it also holds their save locks, as a save of them or
// a settling of a killed one does; from go() on it lets go of them one file
// after another, in their order, `step_ms` apart (the first `step_ms` after
// go(); -1: it keeps them until it is let go), and its open lock with each.
//
// Make it before this program opens any of the files: a child shares the locks
// of what its parent has open.
class OtherProgram {
public:
  OtherProgram(const std::vector<std::filesystem::path>& files, FileGuard::Use use, bool saves, int step_ms = -1) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Each end is kept by one side only: when this program dies, the
      // child's read ends, and it ends too.
      ::close(ready[0]);
      ::close(go[1]);
      ::_exit(run(files, use, saves, step_ms, ready[1], go[0]));
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    there_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~OtherProgram() { EXPECT_TRUE(let_go()); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Whether it has every file open (and holds their save locks, when it saves).
  bool there() const { return there_; }
  // It begins to let go of its files' save locks, `step_ms` apart.
  void go() {
    if (pid_ > 0) {
      EXPECT_EQ(::write(go_, "g", 1), 1);
    }
  }
  // Ends it; whether all went as it expected.
  bool let_go() {
    if (pid_ <= 0) return pid_ == 0;
    ::close(go_);
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = 0;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  // The child: its exit status (0: all as expected).
  static int run(const std::vector<std::filesystem::path>& files, FileGuard::Use use, bool saves, int step_ms,
                 int ready, int go) {
    std::vector<FileGuard> open(saves ? 0 : files.size());
    std::vector<SaveHold> saving(saves ? files.size() : 0);
    std::string why;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (saves ? !saving[i].take(files[i], use, &why) : !open[i].attach(files[i], use, &why)) return 1;
    char c = 'h';
    if (::write(ready, &c, 1) != 1) return 2;
    // Whether it is let go (the pipe closed) within `ms`; -1: until it is let
    // go or told to go (a byte).
    struct pollfd told {go, POLLIN, 0};
    const auto let_go_within = [&](int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        int timeout = -1;
        if (ms >= 0) {
          timeout = int(std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
          if (timeout <= 0) return false;
        }
        if (::poll(&told, 1, timeout) != 1) continue;
        if (::read(go, &c, 1) != 1) return true;
        if (ms < 0) return false;
      }
    };
    bool gone = let_go_within(-1);
    for (std::size_t i = 0; !gone && step_ms >= 0 && i < saving.size(); ++i) {
      gone = let_go_within(step_ms);
      saving[i].release();
    }
    while (!gone) gone = let_go_within(-1);
    return 0;
  }

  pid_t pid_ = -1;
  int go_ = -1;
  bool there_ = false;
};

} // namespace zeva::test
