#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/process.h"

namespace zeva {
namespace {

// Runs `body` in a forked child and returns its exit code.
template <typename F>
int in_child(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, SecondProcessRefusedUntilTheFirstDies) {
  const std::string name = "ZEVA_Tuvo12_t" + std::to_string(getpid());
  EXPECT_EQ(instance_lock_file(name), runtime_dir() / (name + ".lock"));
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    // The first copy takes the name and starts a long-lived program, which must
    // not inherit the lock.
    char ok = acquire_instance_lock(name) == InstanceLock::Acquired ? '1' : '0';
    spawn_detached({"sleep", "3"});
    if (write(to_parent[1], &ok, 1) != 1) _exit(2);
    char c;
    if (read(to_child[0], &c, 1) < 0) _exit(3);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(to_parent[0], &ok, 1), 1);
  EXPECT_EQ(ok, '1');
  EXPECT_EQ(in_child([&] { return int(acquire_instance_lock(name)); }), int(InstanceLock::HeldElsewhere));

  kill(first, SIGKILL); // dies without any clean-up
  waitpid(first, nullptr, 0);
  EXPECT_EQ(in_child([&] { return int(acquire_instance_lock(name)); }), int(InstanceLock::Acquired));
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
}

TEST(InstanceLock, NamesBecomeSafeFileNamesAndFailuresAreReported) {
  EXPECT_EQ(instance_lock_file("../x/y").filename(), "_.._x_y.lock");
  std::string saved = std::getenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(instance_lock_file("ZEVA_Zov12"),
            temp_dir() / ("zeva-" + std::to_string(getuid()) + "-ZEVA_Zov12.lock"));
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);

  std::string tmp_saved = std::getenv("TMPDIR");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", "/nonexistent-zeva-dir", 1);
  std::string why;
  EXPECT_EQ(acquire_instance_lock("ZEVA_Zov12", &why), InstanceLock::Failed);
  EXPECT_FALSE(why.empty());
  setenv("TMPDIR", tmp_saved.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

} // namespace
} // namespace zeva
