#pragma once
// Another program beside the one under test: a child process that has data
// files open (platform/file_guard.h), and may be saving them, until it is let
// go; or one that runs a job of the program under test (a set's Kaydet, a
// backup) and stops at a named step of it until it is let go on.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/replace_set.h"
#include "platform/table/dbf_table.h"

namespace zeva::test {

// Either way, make it before this program opens any of the files it uses: a
// child shares the locks of what its parent has open.
class OtherProgram {
public:
  // Another program, a process of its own, with `files` open in the way `use`
  // says. When it `saves`, it also holds their save locks, as a save of them or
  // a settling of a killed one does; from go() on it lets go of them one file
  // after another, in their order, `step_ms` apart (the first `step_ms` after
  // go(); -1: it keeps them until it is let go), and its open lock with each.
  OtherProgram(const std::vector<std::filesystem::path>& files, FileGuard::Use use, bool saves, int step_ms = -1) {
    start([&] { return hold(files, use, saves, step_ms); });
  }

  // A job of the program under test run by another program. `prepare` runs
  // first (opening and changing what it saves: not yet part of the job); the
  // job (`work`, whether it went as expected) runs from begin(), up to the first
  // step called `stop`, where it waits until it is let go on (go(), let_go())
  // or killed (kill()). The steps, counted from begin():
  //  - a step of putting files in place (replace_set_testing::step): "intent",
  //    "new BR3.QXD", "commit", "put BR1.QXD", "clean", "done", ...;
  //  - "io <n>": before the job's n-th write, sync, rename or removal through
  //    the file layer's seam (io_testing::fault; a fault set by `prepare` still
  //    answers);
  //  - "question": a question whether to overwrite a file another program
  //    changed, answered by overwrite_question() (a document's
  //    `overwrite_changed` hook, set by `prepare`);
  //  - any name the job's own seams hand to step().
  // An empty `stop`: it runs through. For example, another program's Kaydet
  // of a set, stopped while it holds its files' save locks before its commit:
  //   OtherProgram other({[] { return mixes::multi_mix().FILESAVE(); }, "commit",
  //                       [] { /* open the set and change it */ }});
  //   ASSERT_TRUE(other.there());
  //   ASSERT_TRUE(other.begin());
  //   ... this program meanwhile ...
  //   EXPECT_TRUE(other.let_go());  // its save went through
  struct Job {
    std::function<bool()> work;
    std::string stop = {};
    std::function<void()> prepare = {};
  };
  explicit OtherProgram(const Job& job) {
    stops_ = !job.stop.empty();
    start([&] { return run(job); });
  }

  ~OtherProgram() { EXPECT_TRUE(let_go()); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Whether it has every file open (and holds their save locks, when it
  // saves); a job: whether it is prepared.
  bool there() const { return there_; }

  // A job begins; whether it stands at its stop (without one: true).
  bool begin() {
    if (!tell('g')) return false;
    char c = 0;
    return !stops_ || (::recv(channel_, &c, 1, 0) == 1 && c == 's');
  }

  // It lets go of the save lock (and its open lock) of the next file it
  // holds, in their order, now; once it has, this returns (false when it was
  // let go of them all, or is gone).
  bool let_go_of_next() {
    if (pid_ <= 0 || !tell('n')) return false;
    return heard() == 'r';
  }

  // It begins to let go of its files' save locks, `step_ms` apart; a job goes
  // on from its stop (without waiting for its end).
  void go() {
    if (pid_ > 0) {
      EXPECT_TRUE(tell('g'));
    }
  }

  // Ends it, a job run to its end (begun, or on from its stop, when it was
  // not); whether all went as it expected (a job: whether it went as expected).
  bool let_go() {
    if (pid_ > 0) {
      tell('e');
      ::close(channel_);
      int status = 0;
      const bool ended = ::waitpid(std::exchange(pid_, 0), &status, 0) > 0;
      well_ = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return well_;
  }

  // Kills it where it is (at a job's stop: a program killed at that step);
  // whether it died of it.
  bool kill() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    ::close(channel_);
    int status = 0;
    const bool ended = ::waitpid(std::exchange(pid_, 0), &status, 0) > 0;
    well_ = true;  // what the test wanted of it
    return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // In the child of a job: a step called `name`, where the job stops when it
  // is its stop.
  static void step(const std::string& name) {
    if (at_step()) at_step()(name);
  }
  // In the child of a job: an answer to whether to overwrite a file another
  // program changed, which stops at "question" and then answers `overwrite`.
  static FileGuard::OverwriteChanged overwrite_question(bool overwrite = true) {
    return [overwrite](const std::vector<std::filesystem::path>&) {
      step("question");
      return overwrite;
    };
  }

private:
  // Forks the child, which runs `child` and exits with its status, and waits
  // until it is there. The two talk over a socket pair, so that a word to a
  // child that has ended fails instead of raising SIGPIPE. Bytes to the child:
  // 'g' (go, begin), 'e' (end; a job runs to its end), 'n' (let go of the next
  // file); the socket closed (this program died) ends it at once. From the
  // child: 'h' (there), 's' (at its stop), 'r' (the next file let go of), 'x'
  // (none left).
  void start(const std::function<int()>& child) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      channel_ = ends[1];
      // Another program, with no windows: a wait of its own paints none of
      // this program's (on an X server, over this program's connection).
      set_save_wait_notice(nullptr);
      set_save_wait_tick(nullptr);
      ::_exit(child());
    }
    ::close(ends[1]);
    channel_ = ends[0];
    char c = 0;
    there_ = pid_ > 0 && ::recv(channel_, &c, 1, 0) == 1 && c == 'h';
  }
  bool tell(char c) const { return ::send(channel_, &c, 1, MSG_NOSIGNAL) == 1; }
  // The next byte from the other side; 0 when it is gone.
  char heard() const {
    char c = 0;
    return ::recv(channel_, &c, 1, 0) == 1 ? c : 0;
  }

  static std::function<void(const std::string&)>& at_step() {
    static std::function<void(const std::string&)> at;
    return at;
  }

  // The child holding files: its exit status (0: all as expected).
  int hold(const std::vector<std::filesystem::path>& files, FileGuard::Use use, bool saves, int step_ms) const {
    std::vector<FileGuard> open(saves ? 0 : files.size());
    std::vector<SaveHold> saving(saves ? files.size() : 0);
    std::string why;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (saves ? !saving[i].take(files[i], use, &why) : !open[i].attach(files[i], use, &why)) return 1;
    if (!tell('h')) return 2;
    std::size_t next = 0;  // the next file to let go of
    const auto let_go_of_next = [&] {
      if (next >= files.size()) return tell('x');
      if (saves) saving[next].release();
      else open[next].release();
      ++next;
      return tell('r');
    };
    // Whether it is let go within `ms`; -1: until it is let go or told to go.
    struct pollfd told {channel_, POLLIN, 0};
    const auto let_go_within = [&](int ms) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      for (;;) {
        int timeout = -1;
        if (ms >= 0) {
          timeout = int(std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
          if (timeout <= 0) return false;
        }
        if (::poll(&told, 1, timeout) != 1) continue;
        const char c = heard();
        if (c == 'n') {
          if (!let_go_of_next()) return true;
          continue;
        }
        if (c != 'g') return true;
        if (ms < 0) return false;
      }
    };
    bool gone = let_go_within(-1);
    for (; !gone && step_ms >= 0 && next < saving.size(); ++next) {
      gone = let_go_within(step_ms);
      saving[next].release();
    }
    while (!gone) gone = let_go_within(-1);
    return 0;
  }

  // The child running a job: its exit status (0: the job went as expected).
  int run(const Job& job) const {
    if (job.prepare) job.prepare();
    if (!tell('h')) return 2;
    char c = heard();
    if (c == 0) return 3;
    bool stopped = c == 'e' || job.stop.empty();
    at_step() = [&](const std::string& name) {
      if (stopped || name != job.stop) return;
      stopped = true;
      if (!tell('s') || heard() == 0) ::_exit(3);
    };
    int io = 0;
    io_testing::fault = [&, answer = io_testing::fault](io_testing::Step s, const std::filesystem::path& file) {
      step("io " + std::to_string(++io));
      return answer ? answer(s, file) : 0;
    };
    replace_set_testing::step = [answer = replace_set_testing::step](const std::string& name) {
      step(name);
      if (answer) answer(name);
    };
    return job.work() ? 0 : 4;
  }

  pid_t pid_ = -1;
  int channel_ = -1;
  bool stops_ = false, there_ = false, well_ = false;
};

// Another program that reads `table` (open alone, as any read of a moment has
// it) from before this program's command until this program first waits for
// it; `waits`: the waits begun and ended while it lives, as the windows are
// told of them. Made before this program opens the table.
class ReadOfAMoment {
public:
  explicit ReadOfAMoment(const std::filesystem::path& table)
      : other_(OtherProgram::Job{[] {
                                   OtherProgram::step("reading");
                                   read_table().close();
                                   return true;
                                 },
                                 "reading", [table] {
                                   if (!read_table().open(table)) ::_exit(5);
                                 }}),
        before_(save_wait_notice()) {
    EXPECT_TRUE(other_.there());
    EXPECT_TRUE(other_.begin());
    set_save_wait_notice([this](bool waiting) {
      waits.push_back(waiting);
      if (waiting) other_.go();
    });
  }
  ~ReadOfAMoment() { set_save_wait_notice(before_); }
  ReadOfAMoment(const ReadOfAMoment&) = delete;
  ReadOfAMoment& operator=(const ReadOfAMoment&) = delete;
  // Whether all went as it expected.
  bool let_go() { return other_.let_go(); }

  std::vector<bool> waits;

private:
  static DbfTable& read_table() {
    static DbfTable t;
    return t;
  }
  OtherProgram other_;
  std::function<void(bool)> before_;
};

} // namespace zeva::test
