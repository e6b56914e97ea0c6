#include "test_env.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_set.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/session.h"
#include "scratch_folder.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;

namespace zeva::test {
namespace {
fs::path g_home;
std::atomic<int> g_counter{0};
} // namespace

const fs::path& home_dir() { return g_home; }

namespace {
// Every case starts as a fresh program: its own session, and its own runtime folder, since a
// program keeps its single-instance locks until its process ends and all cases share one.
class SessionPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    const fs::path runtime = g_home / "runtime" / std::to_string(g_counter++);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    session_ = std::make_unique<Session>();
    // Made now, before any thread of the test asks for it: the guard of
    // writes reads it on every thread.
    session_->part<FolderSet>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override { session_.reset(); }
  std::unique_ptr<Session> session_;
};
} // namespace

void fresh_session_per_test() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SessionPerTest);
  // The tests' folders lie on no disk the user may pull out, whatever disk
  // the machine gives them (a test of a removable disk says so itself).
  atomic_file_testing::removable_disk = [](const fs::path&) { return false; };
  // No folder whose files change together is changed outside a change of
  // it, and no box waits for the user while a change holds a write lock:
  // such a step fails at once, and fails the running test.
  guard_writes();
}

void stamp_one_time() {
  io_testing::clock = [] { return std::time_t(1718452800); };  // 2024-06-15 12:00 UTC
}

fs::path fresh_dir(const std::string& stem) {
  fs::path p = g_home / "work" / (stem + "-" + std::to_string(g_counter++));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

fs::path source_dir() { return ZEVA_SOURCE_DIR; }
fs::path fixtures_dir() { return ZEVA_TEST_FIXTURES; }
fs::path xbase_fixtures_dir() {
  if (const char* e = std::getenv("ZEVA_XBASE_FIXTURES"); e && *e) return e;
  return ZEVA_XBASE_FIXTURES;
}

namespace {
constexpr std::string_view kHomePrefix = "zeva-test-";  // and six letters or digits (mkdtemp)
constexpr const char* kOwnerFile = "owner";

// A home and everything in it; a folder a test left unwritable is made writable first.
void remove_home(const fs::path& home) {
  std::error_code ec;
  if (fs::remove_all(home, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
  for (auto it = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(home, ec);
}
} // namespace

std::string home_owner(pid_t pid) {
  // Field 22 of /proc/<pid>/stat, the process's start in clock ticks after the boot; the fields
  // count from after the command's name, which may hold spaces and parentheses.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return {};
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  for (int n = 3; n <= 22; ++n)
    if (!(fields >> field)) return {};
  return std::to_string(pid) + " " + field;
}

void remove_homes_left(const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() != kHomePrefix.size() + 6 || !name.starts_with(kHomePrefix)) continue;
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    // A home without its owner is being made now, or was kept (ZEVA_KEEP_TEST_HOME).
    const int fd = ::open((e.path() / kOwnerFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    std::array<char, 64> text{};
    const ssize_t n = ::read(fd, text.data(), text.size() - 1);
    ::close(fd);
    if (n <= 0) continue;
    std::string owner(text.data(), std::size_t(n));
    while (!owner.empty() && owner.back() == '\n') owner.pop_back();
    std::istringstream fields(owner);
    pid_t pid = 0;
    // The owner is gone when its process is, or when its number is another process's now.
    if (fields >> pid && pid > 0 && home_owner(pid) != owner) remove_home(e.path());
  }
}

void init_private_home() {
  // What earlier runs that a signal ended (ctest's timeout, Ctrl-C) left behind goes first.
  const fs::path folder = scratch_folder();
  remove_homes_left(folder);
  std::string tmpl = (folder / kHomePrefix).string() + "XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed in " + folder.string());
  g_home = buf.data();
  // Whose home this is: a later run removes it once this process is gone.
  std::ofstream(g_home / kOwnerFile) << home_owner(::getpid()) << "\n";
  for (const char* sub : {"config", "data", "runtime", "tmp", "Documents"})
    fs::create_directories(g_home / sub);
  fs::permissions(g_home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", g_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_home / "runtime").c_str(), 1);
  setenv("TMPDIR", (g_home / "tmp").c_str(), 1);
  // Tests create users by the hundred: new password hashes take the quick scheme
  // (shared_tables/user_table.h, kQuickHashVariable). The standard one is tested by name.
  setenv("ZEVA_PASSWORD_HASH", "quick", 1);
}

void remove_private_home() {
  if (g_home.empty()) return;
  std::error_code ec;
  // A kept home loses its owner, so that no later run takes it for one a killed run left.
  if (std::getenv("ZEVA_KEEP_TEST_HOME")) fs::remove(g_home / kOwnerFile, ec);
  else remove_home(g_home);
}

pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::pair<int, int>>& fds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const auto& [from, to] : fds) posix_spawn_file_actions_adddup2(&actions, from, to);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    if (v.starts_with("GTEST_TOTAL_SHARDS=") || v.starts_with("GTEST_SHARD_INDEX=") ||
        v.starts_with("GTEST_SHARD_STATUS_FILE="))
      continue;
    env.push_back(*e);
  }
  env.push_back(nullptr);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

int run_capture(const std::vector<std::string>& argv, std::string* out, bool merge_stderr) {
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
  std::vector<std::pair<int, int>> fds{{pipefd[1], 1}};
  if (merge_stderr) fds.push_back({pipefd[1], 2});
  const pid_t pid = spawn_program(argv, fds);
  if (pid < 0) {  // as a child whose exec failed
    close(pipefd[0]);
    close(pipefd[1]);
    if (out) out->clear();
    return 127;
  }
  close(pipefd[1]);
  std::string text;
  std::array<char, 4096> chunk{};
  ssize_t n;
  while ((n = read(pipefd[0], chunk.data(), chunk.size())) > 0) text.append(chunk.data(), size_t(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) *out = std::move(text);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

bool have_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string p = path;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    fs::path cand = fs::path(p.substr(start, end - start)) / name;
    if (access(cand.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::filesystem::path use_fresh_home() {
  const std::filesystem::path home = fresh_dir("home");
  for (const char* sub : {"config", "Documents", "prog"}) std::filesystem::create_directories(home / sub);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  return home;
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

std::string system_python() { return "/usr/bin/python3"; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value) setenv(name, value, 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (had_) setenv(name_.c_str(), old_.c_str(), 1);
  else unsetenv(name_.c_str());
}


NoticeFn scripted_notices() {
  return [](const Notice& n) {
    if (!n.empty()) show_box(notice_request(nullptr, n));
  };
}

AskFn scripted_questions() {
  return [](const Notice& q, MsgButtons buttons) {
    return show_box(notice_request(nullptr, q, buttons));
  };
}

std::chrono::milliseconds time_of(const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

} // namespace zeva::test
