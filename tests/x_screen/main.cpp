// Starts Xvfb on a free display and openbox on it, then runs the test cases
// with the windows on the xcb platform. Without Xvfb or openbox the cases are
// skipped, except under CI, where the program fails at once.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/qt_tests.h"
#include "x_server.h"

extern char** environ;

namespace zeva::test {
namespace {

bool x_server_up = false;
pid_t window_manager = 0;
std::string no_x_server = "not started";

// A child process, ended (SIGTERM) with this object.
class Child {
public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);  // were it stopped
    ::waitpid(pid_, nullptr, 0);
  }
  // Starts `args` (found on PATH) with `env`, keeping the descriptor `keep`
  // open in it; false with the reason.
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* why,
             int close_in_child = -1) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (close_in_child >= 0) posix_spawn_file_actions_addclose(&actions, close_in_child);
    const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = 0;
      *why = args[0] + " could not be started: " + std::strerror(rc);
      return false;
    }
    return true;
  }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
  pid_t pid_ = 0;
};

std::vector<std::string> environment_with(const std::vector<std::string>& more) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Xvfb on the display it chose (-displayfd), then openbox, which touches the
// file `ready` once it manages the screen. The display's number, or -1.
int start_x(Child& server, Child& manager, const std::filesystem::path& folder, std::string* why) {
  int fds[2];
  if (::pipe(fds) != 0) {
    *why = "no pipe";
    return -1;
  }
  const bool started = server.start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1366x768x24",
                                     "-nolisten", "tcp", "-bs", "-noreset", "-extension", "Composite"},
                                    environment_with({}), why, fds[0]);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (started && ::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!started) return -1;
  if (number.empty()) {
    *why = "Xvfb named no display";
    return -1;
  }
  const std::filesystem::path ready = folder / "wm-ready";
  if (!manager.start({"openbox", "--sm-disable", "--startup", "touch " + ready.string()},
                     environment_with({"DISPLAY=:" + number, "XDG_CACHE_HOME=" + folder.string(),
                                       "XDG_CONFIG_HOME=" + folder.string()}),
                     why))
    return -1;
  for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i) {
    if (!manager.running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!std::filesystem::exists(ready)) {
    *why = "openbox did not start";
    return -1;
  }
  return std::stoi(number);
}

} // namespace

bool on_the_x_server() { return x_server_up; }
const std::string& why_no_x_server() { return no_x_server; }
void hold_the_window_manager(bool held) {
  if (window_manager > 0) ::kill(window_manager, held ? SIGSTOP : SIGCONT);
}
int run_x_client(const std::string& command) { return std::system(command.c_str()); }

} // namespace zeva::test

int main(int argc, char** argv) {
  using namespace zeva::test;
  char folder_name[] = "/tmp/zeva-x-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(folder_name) ? folder_name : "";
  int rc = 0;
  {
    Child server, manager;
    const int display = folder.empty() ? -1 : start_x(server, manager, folder, &no_x_server);
    x_server_up = display >= 0;
    if (x_server_up) {
      window_manager = manager.pid();
      setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
      const char* ci = std::getenv("CI");
      if (ci && *ci && std::string(ci) != "false") {
        std::fprintf(stderr, "no X server with a window manager: %s\n", no_x_server.c_str());
        rc = 1;
      } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
      }
    }
    if (x_server_up || rc == 0) rc = run_qt_tests(argc, argv);
  }
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  return rc;
}
