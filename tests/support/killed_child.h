#pragma once
// A command run in a child process that is killed (SIGKILL) half-way: before
// its N-th file step (each write, sync and rename of the file layer) or at its
// N-th named step of putting a set of files in place (platform/replace_set.h).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"
#include "support/platform_change.h"
#include "support/write_guard.h"

namespace zeva::test {

// Every how many file steps a kill test kills: 1 (every step) in the plain
// build; under the sanitizers, whose children cost several times as much to
// fork and run, every fourth, the plain build killing at the others
// (ZEVA_KILL_STRIDE sets it).
inline int kill_stride() {
  if (const char* s = std::getenv("ZEVA_KILL_STRIDE"); s && std::atoi(s) > 0) return std::atoi(s);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 4;
#else
  return 1;
#endif
}

// What a command did that was not killed.
struct ChildSteps {
  int io = 0;                      // writes, syncs and renames
  std::vector<std::string> named;  // the steps of putting files in place, in order
  std::vector<int> io_before;      // how many file steps came before each named step
};

// Runs `prepare` (not counted) and then `work` in a child killed at the first
// named step `kill_at` answers true for (given its name and its number,
// counting from 1), or before the work's file step `kill_io` (counting from 1;
// 0: none). *killed tells whether it was. The steps the work took when it was
// not killed.
inline ChildSteps run_child_killed_at(const std::function<void()>& work, int kill_io,
                                      const std::function<bool(const std::string&, int)>& kill_at, bool* killed,
                                      const std::function<void()>& prepare = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // A program of its own, with no windows: a wait paints none of the
    // parent's (on an X server, over the parent's connection).
    set_save_wait_notice(nullptr);
    set_save_wait_tick(nullptr);
    if (prepare) prepare();
    ChildSteps steps;
    io_testing::fault = [&](io_testing::Step, const std::filesystem::path&) {
      if (++steps.io == kill_io) ::raise(SIGKILL);
      return 0;
    };
    replace_set_testing::step = [&](const std::string& s) {
      steps.named.push_back(s);
      steps.io_before.push_back(steps.io);
      if (kill_at && kill_at(s, int(steps.named.size()))) ::raise(SIGKILL);
    };
    work();
    io_testing::fault = nullptr;
    std::string out = std::to_string(steps.io) + "\n";
    for (std::size_t i = 0; i < steps.named.size(); ++i)
      out += std::to_string(steps.io_before[i]) + " " + steps.named[i] + "\n";
    if (::write(fds[1], out.data(), out.size()) != ssize_t(out.size())) _exit(2);
    _exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  EXPECT_TRUE(*killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "child status " << status;
  ChildSteps steps;
  std::istringstream in(text);
  std::string line;
  if (std::getline(in, line)) steps.io = std::atoi(line.c_str());
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    steps.io_before.push_back(std::atoi(line.substr(0, space).c_str()));
    steps.named.push_back(space == std::string::npos ? std::string() : line.substr(space + 1));
  }
  return steps;
}

// The same, killed before the work's file step `kill_io` or at its named step
// number `kill_named` (counting from 1; 0: neither).
inline ChildSteps run_killed_child(const std::function<void()>& work, int kill_io, int kill_named, bool* killed,
                                   const std::function<void()>& prepare = {}) {
  return run_child_killed_at(
      work, kill_io, [kill_named](const std::string&, int n) { return n == kill_named; }, killed, prepare);
}

// The same, killed at the first named step called `step`.
inline ChildSteps run_killed_at_step(const std::function<void()>& work, const std::string& step, bool* killed,
                                   const std::function<void()>& prepare = {}) {
  return run_child_killed_at(
      work, 0, [step](const std::string& s, int) { return s == step; }, killed, prepare);
}

// What a dead program leaves for the next change of `folder` to settle: a
// change of it (of `kind`) that puts "yeni" over `file` ("eski", written as a
// user writes it), killed past its commit point.
inline void killed_past_its_commit(const std::filesystem::path& folder, const std::string& file,
                                   const std::string& kind = "restore") {
  {
    const test::OutsideWrites user;
    ASSERT_TRUE(write_file_atomically(folder / file, "eski"));
  }
  bool killed = false;
  run_child_killed_at(
      [&] {
        ReplaceSet change;
        std::string why;
        ASSERT_TRUE(test::open_set(change, folder, &why)) << why;
        change.set_kind(kind);
        AtomicFileWriter* w = change.stage(file, &why);
        ASSERT_TRUE(w && w->write("yeni")) << why;
        change.commit(&why);
      },
      0, [&](const std::string& step, int) { return step == "put " + file; }, &killed);
  ASSERT_TRUE(killed);
}

} // namespace zeva::test
