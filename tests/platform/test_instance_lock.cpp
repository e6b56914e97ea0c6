#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/process.h"
#include "support/test_env.h"

#include <fstream>

namespace fs = std::filesystem;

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
  const std::string saved = std::getenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path cache = test::fresh_dir("cache");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(instance_lock_file("ZEVA_Zov12"), cache / "zeva-locks" / "ZEVA_Zov12.lock");

  std::ofstream(cache / "file") << "x";
  setenv("XDG_CACHE_HOME", (cache / "file" / "sub").c_str(), 1);
  std::string why;
  EXPECT_EQ(acquire_instance_lock("ZEVA_Zov12", &why), InstanceLock::Failed);
  EXPECT_FALSE(why.empty());
  unsetenv("XDG_CACHE_HOME");
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(InstanceLock, WithoutARuntimeFolderTheLockLivesInAPrivateFolder) {
  // Not a name in /tmp that another user could take first: a folder of the user's own.
  const std::string saved = std::getenv("XDG_RUNTIME_DIR");
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path cache = test::fresh_dir("cache");
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  const fs::path dir = cache / "zeva-locks";
  struct stat st {};

  ASSERT_EQ(in_child([] { return int(acquire_instance_lock("ZEVA_Tuvo12")); }), int(InstanceLock::Acquired));
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());

  // A folder left open to others is closed again.
  ::chmod(dir.c_str(), 0777);
  EXPECT_EQ(in_child([] { return int(acquire_instance_lock("ZEVA_Tuvo12")); }), int(InstanceLock::Acquired));
  ::lstat(dir.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link in its place (pointing where someone else decides) is refused.
  fs::remove_all(dir);
  const fs::path elsewhere = test::fresh_dir("elsewhere");
  fs::create_directory_symlink(elsewhere, dir);
  std::string why;
  EXPECT_EQ(acquire_instance_lock("ZEVA_Tuvo12", &why), InstanceLock::Failed);
  EXPECT_NE(why.find("kendi klasörü değil"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_empty(elsewhere));

  unsetenv("XDG_CACHE_HOME");
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

} // namespace
} // namespace zeva
