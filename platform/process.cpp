#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <mutex>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zeva {
namespace {

constexpr unsigned kStillActive = 259;

// Starts argv; returns 0 and the pid, or the error number.
int spawn(const std::vector<std::string>& argv, pid_t* pid) {
  if (argv.empty() || argv[0].empty()) return ENOENT;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and its own process group,
  // so a terminal's Ctrl+C to the program does not reach a viewer it opened.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  int rc = posix_spawnp(pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc;
}

// Waits for a child in the background so that it leaves no zombie.
void reap_later(pid_t pid) {
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

unsigned status_code(int status) {
  if (WIFEXITED(status)) return unsigned(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + unsigned(WTERMSIG(status));
  return 0;
}

} // namespace

TKTASK::~TKTASK() {
  if (pid_ > 0 && !reaped_) reap_later(pid_);
}

void TKTASK::COMMANDLINE(std::vector<std::string> argv) {
  if (argv.empty()) return;
  task_name_ = argv[0];
  argv_ = std::move(argv);
}

void TKTASK::TASKNAME(std::string_view program) {
  if (!program.empty()) task_name_ = std::string(program);
}

void TKTASK::start(const std::vector<std::string>& argv) {
  if (pid_ > 0 && !reaped_) reap_later(pid_);
  pid_t pid = 0;
  int rc = spawn(argv, &pid);
  if (rc != 0) {
    launch_error_ = LASTPROCERRORASTEXT(rc);
    return;
  }
  pid_ = pid;
  reaped_ = false;
  exit_code_ = 0;
}

void TKTASK::LAUNCH() {
  if (argv_.empty()) return;
  start(argv_);
}

TKTASK& TKTASK::LAUNCH1() {
  if (!task_name_.empty()) start({task_name_});
  return *this;
}

bool TKTASK::ISTASK() {
  if (pid_ <= 0) {
    exit_code_ = 0;
    return false;
  }
  if (!reaped_) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) {
      exit_code_ = kStillActive;
      return true;
    }
    reaped_ = true;
    exit_code_ = r == pid_ ? status_code(status) : 0;
  }
  return exit_code_ != 0;
}

unsigned TKTASK::RETURNCODE() {
  ISTASK();
  return exit_code_;
}

std::string LASTPROCERRORASTEXT(int error_number) {
  char buf[256];
  // GNU strerror_r returns the text (which may not be in buf).
  const char* text = strerror_r(error_number, buf, sizeof buf);
  return text ? std::string(text) : std::string();
}

std::string LASTPROCERRORASTEXT() { return LASTPROCERRORASTEXT(errno); }

std::string XQGETCMDEXE(std::string_view command) {
  size_t q = command.find('"');
  if (q == std::string_view::npos) return std::string(command);
  std::string_view rest = command.substr(q + 1);
  size_t q2 = rest.find('"');
  if (q2 != std::string_view::npos) rest = rest.substr(0, q2);
  return std::string(rest);
}

bool spawn_detached(const std::vector<std::string>& argv, std::string* error) {
  pid_t pid = 0;
  int rc = spawn(argv, &pid);
  if (rc != 0) {
    if (error) *error = (argv.empty() ? std::string() : argv[0] + ": ") + LASTPROCERRORASTEXT(rc);
    return false;
  }
  reap_later(pid);
  return true;
}

bool run_and_wait(const std::vector<std::string>& argv, int* exit_code, std::string* error) {
  pid_t pid = 0;
  int rc = spawn(argv, &pid);
  if (rc != 0) {
    if (error) *error = (argv.empty() ? std::string() : argv[0] + ": ") + LASTPROCERRORASTEXT(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (error) *error = LASTPROCERRORASTEXT(errno);
      return false;
    }
  }
  if (exit_code) *exit_code = int(status_code(status));
  return true;
}

namespace {

// What xdg-open's exit status means (its documented codes).
std::string xdg_open_failure(unsigned code) {
  switch (code) {
    case 2: return "Belge bulunamadı (xdg-open).";
    case 3: return "Bu tür belgeleri açacak bir program bulunamadı (xdg-open).";
    case 4: return "Belgeyi açacak program başlatılamadı (xdg-open).";
    default: return "xdg-open " + std::to_string(code) + " koduyla bitti.";
  }
}

} // namespace

namespace {

std::mutex poster_mutex;
std::function<void(std::function<void()>)>& poster() {
  static std::function<void(std::function<void()>)> p;
  return p;
}

} // namespace

void set_main_thread_poster(std::function<void(std::function<void()>)> p) {
  std::lock_guard<std::mutex> lock(poster_mutex);
  poster() = std::move(p);
}

void post_to_main_thread(std::function<void()> work) {
  std::function<void(std::function<void()>)> p;
  {
    std::lock_guard<std::mutex> lock(poster_mutex);
    p = poster();
  }
  if (p) p(std::move(work));
  else work();
}

bool open_document(const std::string& path, std::string* error, int wait_ms, LateFailure late) {
  if (path.empty()) {
    if (error) *error = "Açılacak belge verilmedi.";
    return false;
  }
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) {
    if (error) *error = path + ": " + ec.message();
    return false;
  }
  pid_t pid = 0;
  if (int rc = spawn({"xdg-open", abs.string()}, &pid); rc != 0) {
    if (error) *error = "xdg-open başlatılamadı: " + LASTPROCERRORASTEXT(rc);
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      const unsigned code = status_code(status);
      if (code == 0) return true;
      if (error) *error = xdg_open_failure(code);
      return false;
    }
    if (r < 0 && errno != EINTR) return true;  // reaped elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!late) {
    reap_later(pid);  // still running: the viewer is up, or xdg-open still looks for one
    return true;
  }
  std::thread([pid, late = std::move(late)] {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid) return;
    if (const unsigned code = status_code(status); code != 0)
      post_to_main_thread([late, reason = xdg_open_failure(code)] { late(reason); });
  }).detach();
  return true;
}

std::string find_on_path(std::string_view program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string_view::npos)
    return access(std::string(program).c_str(), X_OK) == 0 ? std::string(program) : std::string();
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    // A view, not a string assigned "." (GCC 12 at -O3 takes that assignment for an
    // overlapping copy, -Wrestrict).
    std::string_view dir = std::string_view(p).substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string cand;
    cand.reserve(dir.size() + 1 + program.size());
    cand.append(dir).append(1, '/').append(program);
    std::error_code ec;
    if (access(cand.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(cand, ec)) return cand;
    start = end + 1;
  }
  return {};
}

std::string find_calculator() {
  for (const char* name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "xcalc"}) {
    std::string p = find_on_path(name);
    if (!p.empty()) return p;
  }
  return {};
}

bool launch_calculator(std::string* error) {
  std::string calc = find_calculator();
  if (calc.empty()) {
    if (error) *error = "Hesap makinesi bulunamadı: gnome-calculator, kcalc, galculator, mate-calc ve xcalc programlarından hiçbiri kurulu değil.";
    return false;
  }
  std::string why;
  if (spawn_detached({calc}, &why)) return true;
  if (error) *error = "Hesap makinesi başlatılamadı: " + why;
  return false;
}

} // namespace zeva
