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
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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
  if (title == "Bilgi..." && (has(text, "sonuçlandırıldı") || has(text, "sonuçlanmadı") || has(text, "temizliği")))
    return "settled";
  if (has(text, "başka bir program kaydediyor")) return "busy";
  return "other";
}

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

// ---- options -------------------------------------------------------------------------------------

struct ToolOptions {
  double minutes = 1;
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
    if (a == "--minutes" && value) o->minutes = std::atof(argv[++i]);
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

// The tool's folder: the one given (made when missing), else a new one in
// $TMPDIR named after `pattern` (ending in XXXXXX); empty when it cannot be made.
inline fs::path make_root(fs::path root, const char* pattern) {
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + pattern;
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
