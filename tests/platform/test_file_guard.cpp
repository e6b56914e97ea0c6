// The lock and the changed-on-disk check of a data file that two programs open
// in one folder, with the second program as a child process or a second guard
// (the locks are per open file, so a second guard excludes as a program does).
#include <gtest/gtest.h>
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

TEST_F(FileGuardTest, EveryKindOfChangeIsFound) {
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"replaced with the same bytes", [&] { ASSERT_TRUE(write_file_atomically(file, "read")); }},
      {"written in place, same size", [&] { write_in_place(file, "RE4D"); }},
      {"grown in place", [&] { write_in_place(file, "read more"); }},
      {"removed", [&] { fs::remove(file); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_file_atomically(file, "read"));
    FileGuard mine;
    std::string why;
    ASSERT_TRUE(mine.attach(file, FileGuard::Use::Shared, &why)) << why;
    // An in-place write within the same clock tick keeps the time: age the file first.
    const auto old = fs::last_write_time(file) - std::chrono::seconds(10);
    fs::last_write_time(file, old);
    mine.remember();
    c.change();
    bool asked = false;
    EXPECT_EQ(mine.save([&](const fs::path&) { return asked = true, false; }, replace_with("mine"), &why),
              FileGuard::SaveOutcome::Cancelled)
        << c.what;
    EXPECT_TRUE(asked) << c.what;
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
