#pragma once
// What the developer tools that run the programs in processes of their own
// share (tool_two_programs, tool_farm_programs): the home they lay the programs
// in, each program's log of events and this process's reading of it, starting
// a program, what a box tells, and the tools' options.
//
// A program's log holds one line per event, "<ns>\t<start>\t<fields...>\t$",
// the clock's nanoseconds first; a line a kill cut off has no "$" and is no
// event. Lines that a kill must not lose (a save begins or ends) are synced.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace zeva::bench {

namespace fs = std::filesystem;

inline std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A text on one line of a log or of the diagnostics.
inline std::string one_line(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return s;
}

// What an Ok box tells, as the tools count it: "stopped" (a settling that says
// a program stopped half-way), "settled" (any other settling's words), "busy"
// (another program's change held a folder past the wait) or "other".
inline const char* box_kind(const std::string& title, const std::string& text) {
  if (title == "Bilgi..." && text.substr(0, text.find('\r')).ends_with("bir işlemin ortasında kapanmıştı."))
    return "stopped";
  if (title == "Bilgi..." &&
      (has(text, "sonuçlandırıldı") || has(text, "sonuçlanmadı") || has(text, "temizliği")))
    return "settled";
  if (has(text, "başka bir program kaydediyor")) return "busy";
  return "other";
}

// How long the programs run: `minutes`, or until they ended `actions`
// actions, or both (the first reached ends the run); 0 for no limit.
struct RunLength {
  double minutes = 0;
  long actions = 0;
  std::string text() const {
    char m[32];
    std::snprintf(m, sizeof m, "%g minutes", minutes);
    const std::string a = std::to_string(actions) + " actions";
    return actions > 0 && minutes > 0 ? a + " or " + m : actions > 0 ? a : m;
  }
};

// ---- a program's side of its log ---------------------------------------------------------------

class EventLog {
public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open(const fs::path& file) {
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return fd_ >= 0;
  }
  // One event of the program's start `start`; a log that cannot be written
  // ends the program (the tool would judge from a log with holes).
  void write(long start, const std::string& line, bool sync = false) {
    const std::string text = std::to_string(now_ns()) + "\t" + std::to_string(start) + "\t" + line + "\t$\n";
    if (::write(fd_, text.data(), text.size()) != ssize_t(text.size())) ::_exit(9);
    if (sync) ::fsync(fd_);
  }

private:
  int fd_ = -1;
};

// ---- this process's side -------------------------------------------------------------------------

// Reads the whole lines a program's starts added to its log since the last read.
class LogReader {
public:
  LogReader() = default;
  explicit LogReader(fs::path file) : file_(std::move(file)) {}

  // `event` gets the fields of each new whole line (the clock, the start, the
  // event's fields), without the "$"; a line it throws on (a line a kill cut off,
  // joined to the next start's first line) is passed over. False when the log
  // cannot be opened.
  bool read(const std::function<void(const std::vector<std::string>&)>& event) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string fresh = partial_;
    char buf[1 << 16];
    for (ssize_t n; (n = ::pread(fd, buf, sizeof buf, off_t(read_))) > 0; read_ += std::size_t(n))
      fresh.append(buf, std::size_t(n));
    ::close(fd);
    std::size_t at = 0;
    for (std::size_t nl; (nl = fresh.find('\n', at)) != std::string::npos; at = nl + 1) {
      std::vector<std::string> f;
      std::stringstream line(fresh.substr(at, nl - at));
      for (std::string field; std::getline(line, field, '\t');) f.push_back(field);
      if (f.size() < 4 || f.back() != "$") continue;  // a line a kill cut off
      f.pop_back();
      try {
        event(f);
      } catch (const std::exception&) {
      }
    }
    partial_ = fresh.substr(at);
    return true;
  }

  // After the program's death: a line it left unfinished is ended, so that the
  // next start's lines begin on their own.
  void mend() {
    if (partial_.empty()) return;
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
      if (::write(fd, "\n", 1) != 1) std::fputs("a log could not be mended\n", stderr);
      ::close(fd);
    }
    partial_.clear();
  }

private:
  fs::path file_;
  std::size_t read_ = 0;
  std::string partial_;
};

// Starts this program again with `args` (its name first) as a program of its
// own: its runtime folder `runtime` (so that each program's single-instance
// lock is its own), its output and errors appended to `diag`, none of this
// process's files open (nor their locks), killed when this process dies.
inline pid_t spawn_self(std::vector<std::string> args, const fs::path& runtime, const fs::path& diag_file) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.emplace_back(*e);
  env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int diag = ::open(diag_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const long max_fd = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (diag >= 0) {
      ::dup2(diag, 1);
      ::dup2(diag, 2);
    }
    // One call where the kernel has it: closing every possible number one by one took a third
    // of the soak tool's CPU time.
    if (::close_range(3, ~0U, 0) != 0)
      for (long fd = 3; fd < max_fd; ++fd) ::close(int(fd));
    ::execve("/proc/self/exe", argv.data(), envp.data());
    ::_exit(127);
  }
  if (diag >= 0) ::close(diag);
  return pid;
}

// A fresh home under root/home for this process and the programs it starts
// (HOME, the XDG folders, TMPDIR), and a runtime folder of its own for each
// name of `runtimes` under root.
inline void lay_environment(const fs::path& root, const std::vector<std::string>& runtimes) {
  const fs::path home = root / "home";
  for (const char* sub : {"config", "data", "cache", "Documents", "prog", "tmp"}) fs::create_directories(home / sub);
  for (const std::string& run : runtimes) {
    fs::create_directories(root / run);
    fs::permissions(root / run, fs::perms::owner_all, fs::perm_options::replace);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  if (!runtimes.empty()) setenv("XDG_RUNTIME_DIR", (root / runtimes.front()).c_str(), 1);
  setenv("TMPDIR", (home / "tmp").c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
}

// ---- the programs this process runs ---------------------------------------------------------------

// The programs 1..n this process starts (each this tool again with --program),
// kills with SIGKILL at random moments (now and then just after a save began,
// or just after a set of files passed its commit point) and starts again; what
// their logs say is handed to `event`, after the events all tools share
// (starts, saves begun and ended, questions, settlings) are counted.
class ProgramRuns {
public:
  ProgramRuns(fs::path root, std::string tool, std::uint64_t seed, int programs, std::mt19937_64* rng)
      : root_(std::move(root)), tool_(std::move(tool)), seed_(seed), children_(std::size_t(programs) + 1),
        logs_(std::size_t(programs) + 1), rng_(rng) {
    for (int p = 1; p <= programs; ++p) logs_[std::size_t(p)] = LogReader(root_ / ("log-p" + std::to_string(p)));
  }

  // Every event of a program's log (the clock, the start, the event's fields).
  std::function<void(int program, const std::vector<std::string>& fields)> event;
  // A save that its program's death ended (the token of its "started" line).
  std::function<void(long token, std::int64_t at)> killed_in_save;
  // A fault: a program that ended by itself, a box that says a program stopped
  // half-way while none was killed.
  std::function<void(const std::string& what)> violation;
  // The check after each action and each kill (final: nothing runs).
  std::function<void(bool final)> check;

  int programs() const { return int(children_.size()) - 1; }

  // Starts `program` again (its next start), or only to settle what the
  // others left and end.
  void start(int program, bool settle_only = false) {
    Child& ch = children_[std::size_t(program)];
    ch = Child{-1, ++starts_, true, std::nullopt, std::nullopt, 0};
    std::vector<std::string> args = {tool_,          "--program", std::to_string(program), "--start",
                                     std::to_string(ch.start), "--root",    root_.string(),          "--seed",
                                     std::to_string(seed_)};
    if (settle_only) args.push_back("--settle-only");
    ch.pid = spawn_self(std::move(args), root_ / ("run-p" + std::to_string(program)),
                        root_ / ("diag-p" + std::to_string(program) + ".txt"));
  }

  void kill(int program, int why) {
    Child& ch = children_[std::size_t(program)];
    if (ch.pid <= 0) return;
    const std::int64_t at = now_ns();
    ::kill(ch.pid, SIGKILL);
    int status = 0;
    ::waitpid(ch.pid, &status, 0);
    read_log(program);
    ++kills_;
    if (why == 1) ++kills_after_begin_;
    if (why == 2) ++kills_after_commit_;
    if (ch.open_token) ++kills_in_save_;
    if (ch.starting) ++kills_in_start_;
    reaped(program, status, at);
  }

  // The new events of a program's log; true when an action ended among them.
  bool read_log(int program) {
    bool acted = false;
    logs_[std::size_t(program)].read([&](const std::vector<std::string>& f) {
      if (f[2] == "done") {
        acted = true;
        ++actions_done_;
      }
      shared_event(program, f);
      if (event) event(program, f);
    });
    return acted;
  }
  bool read_logs() {
    bool acted = false;
    for (int p = 1; p <= programs(); ++p) acted = read_log(p) || acted;
    return acted;
  }

  // Every program started and run for `length`: checked after each action
  // and each kill, killed at random (every 0.3 to 3 s one of them, and now
  // and then just after a save began or passed its commit point) and started
  // again. Then every program is killed, program 1 starts once more only to
  // settle what they left, and the last check runs with nothing running.
  void run(const RunLength& length) {
    for (int p = 1; p <= programs(); ++p) start(p);
    const std::int64_t end = length.minutes > 0 ? now_ns() + std::int64_t(length.minutes * 60e9) : INT64_MAX;
    std::int64_t next_kill = now_ns() + ms(300, 3000);
    while (now_ns() < end && (length.actions <= 0 || actions_done_ < length.actions)) {
      for (int p = 1; p <= programs(); ++p) {
        int status = 0;
        Child& ch = children_[std::size_t(p)];
        if (ch.pid > 0 && ::waitpid(ch.pid, &status, WNOHANG) == ch.pid) {
          reaped(p, status, now_ns());
          start(p);
        }
      }
      if (read_logs()) check(false);
      for (int p = 1; p <= programs(); ++p)
        if (const Child& ch = children_[std::size_t(p)]; ch.kill_at && now_ns() >= *ch.kill_at) {
          kill(p, ch.kill_why);
          check(false);
          start(p);
        }
      if (now_ns() >= next_kill) {
        const int p = std::uniform_int_distribution<>(1, programs())(*rng_);
        kill(p, 0);
        check(false);
        start(p);
        next_kill = now_ns() + ms(300, 3000);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    for (int p = 1; p <= programs(); ++p) kill(p, 0);
    start(1, true);
    int status = 0;
    if (children_[1].pid > 0) ::waitpid(children_[1].pid, &status, 0);
    reaped(1, status, now_ns());
    read_logs();
    check(true);
  }

  // A box said that a program stopped half-way: a program must have been
  // killed after the folders were last seen settled (`clean`, the times of
  // the checks that found nothing to settle) before the action began.
  void told_stopped(int program, const std::vector<std::string>& f, const std::vector<std::int64_t>& clean) {
    const std::int64_t at = std::stoll(f[0]), begun = std::stoll(f.at(4));
    std::int64_t settled = INT64_MIN;
    for (std::int64_t c : clean)
      if (c < begun) settled = std::max(settled, c);
    if (std::none_of(deaths_.begin(), deaths_.end(), [&](std::int64_t d) { return d > settled && d < at; }))
      violation("program " + std::to_string(program) + " (start " + f[1] +
                ") was told that a program stopped half-way, but none was killed since the folders were last seen "
                "settled (see diag-p" + std::to_string(program) + ".txt)");
  }

  void print_starts() const {
    std::printf("\n%-34s %10ld  (%ld could not start, %ld ended after their 9999 saves)\n", "starts", starts_,
                start_failures_, exhausted_);
    std::printf("%-34s %10ld  (%ld in a save, %ld in a start; %ld timed just after a save began, %ld just after "
                "a commit point)\n",
                "kills", kills_, kills_in_save_, kills_in_start_, kills_after_begin_, kills_after_commit_);
  }
  // The CPU time of this process (its checks) and of the programs it ran.
  static void print_cpu() {
    const auto seconds = [](int who) {
      rusage r{};
      ::getrusage(who, &r);
      return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    std::printf("%-34s %10.1f  (the checks %.1f, the programs %.1f)\n", "CPU seconds",
                seconds(RUSAGE_SELF) + seconds(RUSAGE_CHILDREN), seconds(RUSAGE_SELF), seconds(RUSAGE_CHILDREN));
  }
  void print_questions() const {
    std::printf("%-34s %10ld  (changed by another program: %ld Evet, %ld Hayır; %ld unforeseen)\n",
                "questions asked", questions_, changed_yes_, changed_no_, other_questions_);
    std::printf("%-34s %10ld  (%ld saying a program stopped)\n", "settlings told", settlings_, stopped_boxes_);
  }

private:
  struct Child {
    pid_t pid = -1;
    long start = 0;
    bool starting = false;
    std::optional<long> open_token;
    std::optional<std::int64_t> kill_at;
    int kill_why = 0;  // 1: just after a save began, 2: just after its commit point
  };

  std::int64_t ms(double from, double to) {
    return std::int64_t(std::uniform_real_distribution<>(from, to)(*rng_) * 1e6);
  }
  bool chance(double p) { return std::uniform_real_distribution<>(0, 1)(*rng_) < p; }

  void reaped(int program, int status, std::int64_t at) {
    Child& ch = children_[std::size_t(program)];
    read_log(program);
    logs_[std::size_t(program)].mend();
    deaths_.push_back(at);
    if (ch.open_token && killed_in_save) killed_in_save(*ch.open_token, at);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      if (WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)) ++start_failures_;
      violation("program " + std::to_string(program) + " (start " + std::to_string(ch.start) + ") ended by itself, " +
                (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status))) +
                " (see diag-p" + std::to_string(program) + ".txt)");
    }
    ch.pid = -1;
    ch.open_token.reset();
  }

  void shared_event(int program, const std::vector<std::string>& f) {
    Child& ch = children_[std::size_t(program)];
    const std::string& what = f[2];
    if (what == "ready" || what == "start_failed") {
      ch.starting = false;
    } else if (what == "exhausted") {
      ++exhausted_;
    } else if (what == "started" && f.size() > 3) {
      ch.open_token = std::stol(f[3]);
      // Now and then the program is killed while this save goes on.
      if (!ch.kill_at && chance(0.2)) {
        ch.kill_at = now_ns() + ms(0, 40);
        ch.kill_why = 1;
      }
    } else if (what == "commit") {
      if (chance(0.3)) {
        ch.kill_at = now_ns() + ms(0, 6);
        ch.kill_why = 2;
      }
    } else if (what == "end") {
      ch.open_token.reset();
    } else if (what == "question" && f.size() > 4) {
      ++questions_;
      if (f[3] == "changed") ++(f[4] == "yes" ? changed_yes_ : changed_no_);
      else if (f[3] == "other") ++other_questions_;
    } else if (what == "box" && f.size() > 4) {
      if (f[3] == "stopped" || f[3] == "settled") ++settlings_;
      if (f[3] == "stopped") ++stopped_boxes_;
    }
  }

  fs::path root_;
  std::string tool_;
  std::uint64_t seed_;
  std::vector<Child> children_;
  std::vector<LogReader> logs_;
  std::mt19937_64* rng_;
  std::vector<std::int64_t> deaths_;
  long actions_done_ = 0;
  long starts_ = 0, start_failures_ = 0, exhausted_ = 0, kills_ = 0, kills_in_save_ = 0, kills_in_start_ = 0,
       kills_after_begin_ = 0, kills_after_commit_ = 0;
  long questions_ = 0, changed_yes_ = 0, changed_no_ = 0, other_questions_ = 0, settlings_ = 0, stopped_boxes_ = 0;
};

// The actions of each kind and what their saves came to.
inline void print_saves(int kinds, const char* const* titles, const long* actions,
                        const std::map<std::string, long>* saves, const long* not_opened) {
  long all = 0;
  for (int k = 0; k < kinds; ++k) all += actions[k];
  std::printf("%-34s %10ld\n", "actions", all);
  std::printf("\n%-24s %7s %7s %7s %8s %9s %7s %11s\n", "saves", "actions", "saved", "refused", "declined",
              "cancelled", "killed", "not opened");
  const char* outcomes[] = {"saved", "refused", "declined", "cancelled", "killed"};
  const int widths[] = {7, 7, 8, 9, 7};
  for (int k = 0; k < kinds; ++k) {
    std::printf("%-24s %7ld", titles[k], actions[k]);
    for (int o = 0; o < 5; ++o) {
      const auto it = saves[k].find(outcomes[o]);
      std::printf(" %*ld", widths[o], it == saves[k].end() ? 0L : it->second);
    }
    std::printf(" %11ld\n", not_opened[k]);
  }
  std::printf("\n");
}

// The faults a tool finds: each printed as it is found ("<word> (<seconds> s): ...")
// and listed at the end.
class Faults {
public:
  explicit Faults(std::string word) : word_(std::move(word)) {}

  // A fault of what a program did or was told: told once.
  void once(const std::string& what) {
    if (told_.insert(what).second) report(what);
  }
  // A fault of what the files hold, under its subject (a table, a file as it
  // is now): told when a check first finds it, and again only after a check
  // found it gone. begin_check() and end_check() frame each check; the last
  // one (final) tells again every fault it finds.
  void standing(const std::string& subject, const std::string& what) {
    if (finding_.insert(subject).second && !standing_.count(subject)) report(final_ ? "at the end: " + what : what);
  }
  void begin_check(bool final) {
    finding_.clear();
    final_ = final;
    if (final) standing_.clear();
  }
  void end_check() { standing_ = finding_; }

  long count() const { return long(found_.size()); }
  // The count and the first `most` faults; 0 when there were none, else 1.
  int print(const char* counted, std::size_t most) const {
    std::printf("%s: %ld\n", counted, count());
    for (std::size_t i = 0; i < found_.size() && i < most; ++i) std::printf("  %s\n", found_[i].c_str());
    if (found_.size() > most) std::printf("  ... and %zu more (above)\n", found_.size() - most);
    return found_.empty() ? 0 : 1;
  }

private:
  void report(const std::string& what) {
    std::printf("%s (%.1f s): %s\n", word_.c_str(), double(now_ns() - began_) / 1e9, what.c_str());
    std::fflush(stdout);
    found_.push_back(what);
  }

  std::string word_;
  std::int64_t began_ = now_ns();
  std::vector<std::string> found_;
  std::set<std::string> told_, standing_, finding_;
  bool final_ = false;
};

// What a start should settle in a folder: a writer's temporary or record (a
// hidden name other than a lock file's) or the visible copy of a set file a
// save could not deliver.
inline std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if ((name[0] == '.' && !name.ends_with(".lock")) || has(name, "_KAYDEDILEMEYEN")) left.push_back(name);
  }
  return left;
}

// A copy of a file for the checks to read, written plainly: nothing needs it afterwards.
inline bool put_bytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  return bool(out.write(bytes.data(), std::streamsize(bytes.size())));
}

// ---- options -------------------------------------------------------------------------------------

struct ToolOptions {
  RunLength length;  // none given: the tool's default minutes
  std::uint64_t seed = std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
  fs::path root;
  bool keep = false;
  // A program this process started: its number, its start and whether it
  // only settles what the others left.
  int program = 0;
  long start = 0;
  bool settle_only = false;
};

// The options of the command line; false with the exit code in *exit when
// the tool is to end (a help asked for, a wrong option).
inline bool parse_options(int argc, char** argv, const char* usage, ToolOptions* o, int* exit) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--minutes" && value) o->length.minutes = std::atof(argv[++i]);
    else if (a == "--actions" && value) o->length.actions = std::atol(argv[++i]);
    else if (a == "--seed" && value) o->seed = std::strtoull(argv[++i], nullptr, 10);
    else if ((a == "--dir" || a == "--root") && value) o->root = argv[++i];
    else if (a == "--program" && value) o->program = std::atoi(argv[++i]);
    else if (a == "--start" && value) o->start = std::atol(argv[++i]);
    else if (a == "--settle-only") o->settle_only = true;
    else if (a == "--keep") o->keep = true;
    else {
      const bool help = a == "--help" || a == "-h";
      std::fputs(usage, help ? stdout : stderr);
      *exit = help ? 0 : 2;
      return false;
    }
  }
  return true;
}

// The tool's folder: the one given (made when missing), else a new one where
// the tests make their files (test::scratch_folder(): $TMPDIR, else a memory
// file system with room, else /tmp) named after `pattern` (ending in XXXXXX);
// empty when it cannot be made.
inline fs::path make_root(fs::path root, const char* pattern) {
  if (root.empty()) {
    std::string name = (test::scratch_folder() / pattern).string();
    if (!::mkdtemp(name.data())) return {};
    root = name;
  }
  std::error_code ec;
  fs::create_directories(root, ec);
  root = fs::canonical(root, ec);
  return ec ? fs::path() : root;
}

// The folder goes unless a fault was found or it is to be kept.
inline int finish(const fs::path& root, int result, bool keep) {
  if (result == 0 && !keep) {
    std::error_code ec;
    fs::remove_all(root, ec);
  } else {
    std::printf("the folder is kept: %s\n", root.c_str());
  }
  return result;
}

} // namespace zeva::bench
