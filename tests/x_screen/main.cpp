// Starts Xvfb on a free display and openbox on it, then runs the test cases
// with the windows on the xcb platform. Without Xvfb or openbox the cases are
// skipped, except under CI, where the program fails at once.
#include <fcntl.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stop_token>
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

// The longest the window manager stays held: a program that blocks meanwhile
// (it waits for a reply the server owes it) gets it back then.
constexpr std::chrono::seconds kLongestHold{20};

// This program's own connection to the X server, to see whether it answers.
xcb_connection_t* own_connection = nullptr;

// Whether the X server answers a request of this program's own within `within`.
// A window manager stopped while it held the server grabbed (it does so while
// it takes on a new window) leaves every other client unanswered.
bool server_answers(std::chrono::milliseconds within) {
  if (!own_connection || xcb_connection_has_error(own_connection)) return false;
  const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(own_connection);
  xcb_flush(own_connection);
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(own_connection, cookie.sequence, &reply, &error)) {
      std::free(reply);
      std::free(error);
      return !xcb_connection_has_error(own_connection);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      xcb_discard_reply(own_connection, cookie.sequence);
      return false;
    }
    pollfd p{xcb_get_file_descriptor(own_connection), POLLIN, 0};
    ::poll(&p, 1, int(left.count()));
  }
}

// Whether the window manager is held, since when; a watch lets it go on
// after kLongestHold.
std::mutex hold_mutex;
std::condition_variable_any hold_changed;
bool manager_held = false;
std::chrono::steady_clock::time_point held_since;

void let_the_manager_go() {
  ::kill(window_manager, SIGCONT);
  manager_held = false;
  hold_changed.notify_all();
}

void watch_the_hold(std::stop_token stop) {
  std::unique_lock lock(hold_mutex);
  while (!stop.stop_requested()) {
    if (!hold_changed.wait(lock, stop, [] { return manager_held; })) break;
    const auto since = held_since;
    if (hold_changed.wait_until(lock, stop, since + kLongestHold, [&] { return !manager_held || held_since != since; }))
      continue;
    if (stop.stop_requested()) break;
    std::fprintf(stderr, "the window manager was held for %lld s: let go on\n", (long long)kLongestHold.count());
    let_the_manager_go();
  }
}

} // namespace

bool on_the_x_server() { return x_server_up; }
const std::string& why_no_x_server() { return no_x_server; }

bool hold_the_window_manager(bool held) {
  if (window_manager <= 0) return false;
  const std::lock_guard lock(hold_mutex);
  if (!held) {
    let_the_manager_go();
    return true;
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    ::kill(window_manager, SIGSTOP);
    int status = 0;
    if (::waitpid(window_manager, &status, WUNTRACED) != window_manager || !WIFSTOPPED(status)) return false;
    // The server answers while the manager is stopped: it holds no grab. A
    // grab it asked for just before it stopped is served a moment later:
    // looked at again.
    const bool free = server_answers(std::chrono::milliseconds(1000)) &&
                      (std::this_thread::sleep_for(std::chrono::milliseconds(20)), server_answers(std::chrono::milliseconds(1000)));
    if (free) {
      manager_held = true;
      held_since = std::chrono::steady_clock::now();
      hold_changed.notify_all();
      return true;
    }
    // Stopped while it held the server: it ends that first.
    std::fprintf(stderr, "the window manager held the server when it was stopped: stopped again\n");
    ::kill(window_manager, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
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
      own_connection = xcb_connect(nullptr, nullptr);
    } else {
      const char* ci = std::getenv("CI");
      if (ci && *ci && std::string(ci) != "false") {
        std::fprintf(stderr, "no X server with a window manager: %s\n", no_x_server.c_str());
        rc = 1;
      } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
      }
    }
    if (x_server_up || rc == 0) {
      std::jthread watch(watch_the_hold);
      rc = run_qt_tests(argc, argv);
    }
    if (own_connection) xcb_disconnect(std::exchange(own_connection, nullptr));
  }
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  return rc;
}
