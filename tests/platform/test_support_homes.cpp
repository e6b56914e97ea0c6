// The test mains' homes: each says whose it is, and a run removes the homes of runs that a
// signal ended (ctest's timeout, Ctrl-C), and nothing else.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

namespace zt = zeva::test;

// A home as the test mains lay one, with a file in it, its owner `owner` ("" for none).
fs::path lay_home(const fs::path& folder, const std::string& name, const std::string& owner) {
  fs::create_directories(folder / name / "Documents");
  std::ofstream(folder / name / "Documents" / "ORNEK1.QXD") << "bytes";
  if (!owner.empty()) std::ofstream(folder / name / zt::kHomeOwnerFile) << owner << "\n";
  return folder / name;
}

TEST(TestSupport, ThisRunsHomeNamesThisProcess) {
  EXPECT_EQ(zt::read_file(zt::home_dir() / zt::kHomeOwnerFile), zt::home_owner(::getpid()) + "\n");
}

TEST(TestSupport, ARunRemovesOnlyTheHomesOfGonePrograms) {
  const fs::path folder = zt::fresh_dir("homes");
  // A program that ran and was killed.
  const pid_t child = zt::spawn_program({"sleep", "60"}, {});
  ASSERT_GT(child, 0);
  const std::string gone = zt::home_owner(child);
  ASSERT_FALSE(gone.empty());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_NE(zt::home_owner(child), gone);
  // This process's number with another start: the number was used again.
  const std::string reused = std::to_string(::getpid()) + " 1";

  const struct {
    const char* name;
    std::string owner;
    bool stays;
  } cases[] = {
      {"zeva-test-gone01", gone, false},
      {"zeva-test-reuse1", reused, false},
      {"zeva-test-live01", zt::home_owner(::getpid()), true},
      {"zeva-test-making", "", true},            // no owner yet: being made, or kept
      {"zeva-other-gone01", gone, true},         // not named as a test home
      {"zeva-test-gone0123", gone, true},        // nor this
  };
  for (const auto& c : cases) lay_home(folder, c.name, c.owner);
  // A folder a test left unwritable goes with its home, and what it holds.
  const fs::path locked = folder / "zeva-test-gone01" / "Documents" / "kilitli";
  fs::create_directories(locked);
  std::ofstream(locked / "ORNEK2.QXD") << "bytes";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  // A link named as a home is not followed, whatever it leads to.
  const fs::path target = lay_home(folder, "elsewhere", gone);
  fs::create_directory_symlink(target, folder / "zeva-test-link01");

  zt::remove_homes_left(folder);

  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(folder / c.name / "Documents" / "ORNEK1.QXD"), c.stays) << c.name;
  EXPECT_FALSE(fs::exists(folder / "zeva-test-gone01"));
  EXPECT_TRUE(fs::is_symlink(folder / "zeva-test-link01"));
  EXPECT_TRUE(fs::exists(target / "Documents" / "ORNEK1.QXD"));
}

} // namespace
