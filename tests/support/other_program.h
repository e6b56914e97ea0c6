#pragma once
// Another program beside the one under test: a child process that holds a
// data file's lock (platform/file_guard.h) until it is let go.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_guard.h"

namespace zeva::test {

// Another program, a process of its own: it opens the file and, when it
// `saves`, sits inside a save of it, until it is let go or `save_ms` have passed.
class OtherProgram {
public:
  OtherProgram(const std::filesystem::path& file, FileGuard::Use use, bool saves, int save_ms = -1) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      FileGuard theirs;
      std::string why;
      if (!theirs.attach(file, use, &why)) ::_exit(1);
      const auto sit = [&] {
        const char c = 'x';
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        struct pollfd until_let_go {go[0], POLLIN, 0};
        ::poll(&until_let_go, 1, save_ms);
        return true;
      };
      const bool saved = !saves || theirs.save({}, sit, &why) == FileGuard::SaveOutcome::Saved;
      if (!saves) sit();
      theirs.release();
      ::_exit(saved ? 0 : 3);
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

  // Whether it has the file open (and is inside its save, when it saves).
  bool there() const { return there_; }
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
  pid_t pid_ = -1;
  int go_ = -1;
  bool there_ = false;
};

} // namespace zeva::test
