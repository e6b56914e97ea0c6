// Two users of one computer on one farm (a data root they share): a backup by
// one user beside a save of the farm that another user's program holds waits
// for it, then backs the farm up. The lock file the other user's program made
// is lockable by every user who may write the folder.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "maint_fixture.h"
#include "maintenance/backup.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "support/other_program.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;
using test::OtherProgram;

constexpr uid_t kNobody = 65534;

TEST_F(MaintTest, ABackupBesideAnotherUsersSaveWaitsForIt) {
  install_and_open_base_farm();
  const bool as_root = ::geteuid() == 0;
  const fs::path farm = folder_set().FARMFOLDER, backup = home / "Yedekler";
  fs::create_directory(backup);
  // The backup's user, forked before the other user's program takes its lock.
  std::optional<OtherProgram> backing_up;
  if (as_root) {
    // The home the user of the backup works in, reachable through the private home.
    for (const auto& e : fs::recursive_directory_iterator(home)) ::lchown(e.path().c_str(), kNobody, kNobody);
    ::lchown(home.c_str(), kNobody, kNobody);
    for (fs::path up = home.parent_path(); up != test::home_dir().parent_path(); up = up.parent_path())
      fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    backing_up.emplace(OtherProgram::Job{[&] {
                                           set_save_wait_notice([](bool waiting) {
                                             if (waiting) OtherProgram::step("waiting");
                                           });
                                           return maint::backup_farm(backup.string(), hooks());
                                         },
                                         "waiting", [] {
                                           if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                                               ::setuid(kNobody) != 0)
                                             ::_exit(7);
                                         }});
    ASSERT_TRUE(backing_up->there());
  }
  // Another user's save of the farm, under way, begun under the umask 022.
  const mode_t mask = ::umask(022);
  FolderLock save;
  std::string why;
  const bool taken = save.take(test::lock_entry(), farm, FolderLock::Use::Write, &why);
  ::umask(mask);
  ASSERT_TRUE(taken) << why;
  // Its lock file is lockable by every user who may write the farm's folder,
  // whatever the umask of the program that made it.
  struct stat lock {};
  ASSERT_EQ(::lstat(FolderLock::lock_file_of(farm).c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 07777, 0666u);
  if (!as_root) GTEST_SKIP() << "not root: no program of another user can be run, only the lock file's mode is checked";
  EXPECT_TRUE(backing_up->begin()) << "the backup waits for the other user's save";
  save.release();
  EXPECT_TRUE(backing_up->let_go()) << "and then backs the farm up";
  for (const std::string& name : maint::backup_set())
    EXPECT_EQ(test::read_file(backup / name), test::read_file(farm / name)) << name;
  fs::permissions(test::home_dir(), fs::perms::others_exec, fs::perm_options::remove);
}

} // namespace
} // namespace zeva::maint_test
