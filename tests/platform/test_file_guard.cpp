// The lock and the changed-on-disk check of a data file that two programs open
// in one folder, with the second program as a child process or a second guard
// (the locks are per open file, so a second guard excludes as a program does).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

// Another tool writing the file where it is (same file, no replacement).
void write_in_place(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out << text;
}

// A removable disk pulled and plugged back in: the folder comes back with new
// inode numbers for every file in it, the lock files too (unless what copied
// it left hidden files out), and the files of the earlier mount are out of reach.
void put_back_from_a_copy(const fs::path& dir, bool with_lock_files) {
  const fs::path away = dir.string() + ".away";
  fs::rename(dir, away);
  fs::create_directory(dir);
  for (const fs::directory_entry& e : fs::directory_iterator(away))
    if (with_lock_files || !is_lock_file_name(e.path().filename().string()))
      fs::copy_file(e.path(), dir / e.path().filename());
  fs::remove_all(away);
}

class FileGuardTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = test::fresh_dir();
    file = dir / "ORNEK.QXD";
    ASSERT_TRUE(write_file_atomically(file, "read"));
  }
  void TearDown() override { file_guard_testing::save_wait_ms = 5000; }

  // A save as the programs make it: the whole file replaced.
  std::function<bool()> replace_with(const std::string& text) {
    return [this, text] { return write_file_atomically(file, text); };
  }

  fs::path dir, file;
};

TEST_F(FileGuardTest, OpenLocksOfTwoProgramsOnOneFile) {
  struct Case {
    FileGuard::Use first, second;
    bool both;
  };
  using U = FileGuard::Use;
  for (const Case& c : {Case{U::Shared, U::Shared, true}, Case{U::Shared, U::Alone, false},
                        Case{U::Alone, U::Shared, false}, Case{U::Alone, U::Alone, false}}) {
    FileGuard a, b;
    std::string why;
    ASSERT_TRUE(a.attach(file, c.first, &why)) << why;
    EXPECT_EQ(b.attach(file, c.second, &why), c.both);
    if (!c.both) {
      EXPECT_EQ(why, "ORNEK.QXD dosyası başka bir programda açık.");
    }
    // Saves replace the data file; the lock stays on the lock file.
    ASSERT_EQ(a.save({}, replace_with("new"), &why), FileGuard::SaveOutcome::Saved);
    FileGuard c2;
    EXPECT_EQ(c2.attach(file, c.second, &why), c.both);
  }
  // The last guard to go removes the lock file; one left behind is taken over.
  EXPECT_FALSE(fs::exists(FileGuard::lock_file_of(file)));
  // Whoever may write the data file may lock it (two users, one shared folder).
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write);
  {
    FileGuard shared;
    std::string why;
    ASSERT_TRUE(shared.attach(file, FileGuard::Use::Shared, &why)) << why;
    EXPECT_EQ(fs::status(FileGuard::lock_file_of(file)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  }
  ASSERT_TRUE(write_file_atomically(FileGuard::lock_file_of(file), ""));
  FileGuard again;
  std::string why;
  EXPECT_TRUE(again.attach(file, FileGuard::Use::Alone, &why)) << why;
}

TEST_F(FileGuardTest, SaveOverAFileAnotherProgramChangedAsksFirst) {
  FileGuard mine;
  std::string why;
  ASSERT_TRUE(mine.attach(file, FileGuard::Use::Shared, &why)) << why;

  // The other program, a process of its own, opens the same file and saves.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FileGuard theirs;
    std::string error;
    const bool ok = theirs.attach(file, FileGuard::Use::Shared, &error) &&
                    theirs.save({}, [&] { return write_file_atomically(file, "theirs"); }, &error) ==
                        FileGuard::SaveOutcome::Saved;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::vector<fs::path> asked;
  bool answer = false;
  auto ask = [&](const fs::path& p) {
    asked.push_back(p);
    return answer;
  };
  EXPECT_EQ(mine.save(ask, replace_with("mine"), &why), FileGuard::SaveOutcome::Cancelled);
  EXPECT_EQ(test::read_file(file), "theirs");
  // Without anyone to ask, a changed file is not overwritten either.
  EXPECT_EQ(mine.save({}, replace_with("mine"), &why), FileGuard::SaveOutcome::Cancelled);
  answer = true;
  EXPECT_EQ(mine.save(ask, replace_with("mine"), &why), FileGuard::SaveOutcome::Saved);
  EXPECT_EQ(test::read_file(file), "mine");
  EXPECT_EQ(asked, (std::vector<fs::path>{file, file}));
  // The file written is the one the next save checks against.
  EXPECT_EQ(mine.save(ask, replace_with("mine 2"), &why), FileGuard::SaveOutcome::Saved);
  EXPECT_EQ(asked.size(), 2u);
}

// A change is what another program did to the bytes; where the file lies
// (its inode) and its time are not.
TEST_F(FileGuardTest, AChangeIsAChangeOfTheBytes) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool changed;
  } cases[] = {
      {"replaced with other bytes, same size", [&] { ASSERT_TRUE(write_file_atomically(file, "RE4D")); }, true},
      {"written in place, same size, time put back",
       [&] {
         struct stat before {};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         write_in_place(file, "RE4D");
         const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       true},
      {"grown in place", [&] { write_in_place(file, "read more"); }, true},
      {"removed", [&] { fs::remove(file); }, true},
      {"replaced with the same bytes", [&] { ASSERT_TRUE(write_file_atomically(file, "read")); }, false},
      {"copied away and back",
       [&] {
         fs::rename(file, dir / "KOPYA");
         fs::copy_file(dir / "KOPYA", file);
         fs::remove(dir / "KOPYA");
       },
       false},
      {"touched", [&] { fs::last_write_time(file, fs::file_time_type::clock::now()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file_atomically(file, "read"));
    // Aged, so that a copy or a touch surely gives it another time.
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(10));
    FileGuard mine;
    std::string why;
    ASSERT_TRUE(mine.attach(file, FileGuard::Use::Shared, &why)) << why;
    const FileIdentity read = identity_of(file);
    c.change();
    EXPECT_EQ(identity_of(file) == read, !c.changed);
    bool asked = false;
    EXPECT_EQ(mine.save([&](const fs::path&) { return asked = true, false; }, replace_with("mine"), &why),
              c.changed ? FileGuard::SaveOutcome::Cancelled : FileGuard::SaveOutcome::Saved);
    EXPECT_EQ(asked, c.changed);
    EXPECT_EQ(test::read_file(file) == "mine", !c.changed);
  }
}

TEST_F(FileGuardTest, SaveWaitsForAnotherProgramsSaveAndGivesUpInTime) {
  file_guard_testing::save_wait_ms = 200;
  FileGuard a, b;
  std::string why;
  ASSERT_TRUE(a.attach(file, FileGuard::Use::Shared, &why));
  ASSERT_TRUE(b.attach(file, FileGuard::Use::Shared, &why));
  // b tries to save while a's save is under way.
  FileGuard::SaveOutcome inner = FileGuard::SaveOutcome::Saved;
  std::string inner_why;
  ASSERT_EQ(a.save({}, [&] {
    inner = b.save({}, replace_with("b"), &inner_why);
    return write_file_atomically(file, "a");
  }, &why), FileGuard::SaveOutcome::Saved);
  EXPECT_EQ(inner, FileGuard::SaveOutcome::Busy);
  EXPECT_EQ(inner_why, "ORNEK.QXD dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
  EXPECT_EQ(test::read_file(file), "a");
  // Once a's save has ended, b's goes through (after its question).
  EXPECT_EQ(b.save([](const fs::path&) { return true; }, replace_with("b"), &why), FileGuard::SaveOutcome::Saved);
}

TEST_F(FileGuardTest, AFolderPutBackFromACopyIsSavedWithoutAQuestionAndLeavesNoLockFile) {
  using U = FileGuard::Use;
  const fs::path lock = FileGuard::lock_file_of(file);
  for (const U use : {U::Shared, U::Alone}) {
    for (const bool with_lock_files : {true, false}) {
      for (const bool saves : {true, false}) {
        SCOPED_TRACE(std::string(use == U::Alone ? "alone" : "shared") + (with_lock_files ? ", lock file copied" : "") +
                     (saves ? ", saved" : ""));
        ASSERT_TRUE(write_file_atomically(file, "read"));
        fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(10));
        FileGuard mine;
        std::string why;
        ASSERT_TRUE(mine.attach(file, use, &why)) << why;
        const FileIdentity read = identity_of(file);
        put_back_from_a_copy(dir, with_lock_files);
        const FileIdentity now = identity_of(file);
        ASSERT_NE(now.inode, read.inode);
        ASSERT_NE(now.modified.tv_sec, read.modified.tv_sec);
        ASSERT_EQ(fs::exists(lock), with_lock_files);
        if (saves) {
          bool asked = false;
          EXPECT_EQ(mine.save([&](const fs::path&) { return asked = true; }, replace_with("mine"), &why),
                    FileGuard::SaveOutcome::Saved)
              << why;
          EXPECT_FALSE(asked);
          EXPECT_EQ(test::read_file(file), "mine");
          // The save locked the lock file there now, which excludes as before.
          FileGuard theirs;
          EXPECT_FALSE(theirs.attach(file, U::Alone, &why));
          EXPECT_EQ(why, "ORNEK.QXD dosyası başka bir programda açık.");
          EXPECT_EQ(theirs.attach(file, U::Shared, &why), use == U::Shared);
        }
        mine.release();
        EXPECT_FALSE(fs::exists(lock));
      }
    }
  }
}

// Another program opened the file on the disk plugged back in before this
// guard saved: the guard's lock on the earlier mount's lock file excludes
// nothing there, so the save takes the lock anew and yields to it as an attach would.
TEST_F(FileGuardTest, AGuardWhoseLockFileWasRenumberedYieldsToAProgramThatOpenedItSince) {
  using U = FileGuard::Use;
  const fs::path lock = FileGuard::lock_file_of(file);
  FileGuard mine;
  std::string why;
  ASSERT_TRUE(mine.attach(file, U::Alone, &why)) << why;
  put_back_from_a_copy(dir, true);
  FileGuard theirs;
  ASSERT_TRUE(theirs.attach(file, U::Shared, &why)) << why;
  EXPECT_EQ(mine.save([](const fs::path&) { return true; }, replace_with("mine"), &why), FileGuard::SaveOutcome::Busy);
  EXPECT_EQ(why, "ORNEK.QXD dosyası başka bir programda açık.");
  EXPECT_EQ(test::read_file(file), "read");
  // The lock file the other program holds stays until it lets go.
  mine.release();
  EXPECT_TRUE(fs::exists(lock));
  ASSERT_EQ(theirs.save({}, replace_with("theirs"), &why), FileGuard::SaveOutcome::Saved) << why;
  theirs.release();
  EXPECT_FALSE(fs::exists(lock));
}

// A FIFO (or a link to one) with everyone's rw under a data file's name: its
// lock file is not made everyone's too, as a data file's would be.
TEST_F(FileGuardTest, TheLockFileOfWhatIsNoRegularFileIsTheOwnersAlone) {
  const fs::path fifo = dir / "BORU.QEN";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::permissions(fifo, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  const fs::path link = dir / "BAG.QEN";
  fs::create_symlink(fifo, link);
  for (const fs::path& p : {fifo, link}) {
    SCOPED_TRACE(p.filename().string());
    FileGuard guard;
    std::string why;
    ASSERT_TRUE(guard.attach(p, FileGuard::Use::Alone, &why)) << why;
    EXPECT_EQ(fs::status(FileGuard::lock_file_of(p)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

} // namespace
} // namespace zeva
