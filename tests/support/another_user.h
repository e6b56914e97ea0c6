#pragma once
// Another user on the same computer: the tests run as root in CI, so another
// user's program is a child that becomes the unprivileged user nobody. Its
// folders must be reachable: the private home is made passable to others
// while a PassableHome lives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/test_env.h"

namespace zeva::test {

constexpr uid_t kNobody = 65534;

inline bool as_root() { return ::geteuid() == 0; }

class PassableHome {
public:
  PassableHome() {
    std::filesystem::create_directories(home_dir() / "work");
    for (const std::filesystem::path& f : {home_dir(), home_dir() / "work"})
      std::filesystem::permissions(f, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  }
  ~PassableHome() {
    std::filesystem::permissions(home_dir(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::remove);
  }
  PassableHome(const PassableHome&) = delete;
  PassableHome& operator=(const PassableHome&) = delete;
};

inline bool become_nobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// `work` run by another user's program (a child of this one, which shares the
// locks this program holds now: fork before taking any); what it says, or
// nullopt when it could not be run or did not end within a generous deadline.
inline std::optional<std::string> said_by_nobody(const std::function<std::string()>& work) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const std::string said = become_nobody() ? work() : "?";
    const bool written = ::write(out[1], said.data(), said.size()) == ssize_t(said.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string said;
  int status = 0;
  const bool ended = wait_until(
      [&] {
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, std::size_t(n));
        return ::waitpid(pid, &status, WNOHANG) == pid;
      },
      std::chrono::seconds(60));
  ::close(out[0]);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "another user's program did not end";
    return std::nullopt;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::optional(said) : std::nullopt;
}

} // namespace zeva::test
