// The lock and the changed-on-disk check of a data file that two programs open
// in one folder, with the second program as a child process or a second guard
// (the locks are per open file, so a second guard excludes as a program does).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "support/not_a_file.h"
#include "support/allowance.h"
#include "support/another_user.h"
#include "support/other_program.h"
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

using test::OtherProgram;

// Whether some program has the save lock of `file`, as another one sees it.
bool save_lock_taken(const fs::path& file) {
  const int fd = ::open(FileGuard::lock_file_of(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 1;
  fl.l_len = 1;
  const bool taken = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return taken;
}

constexpr const char* kOpenElsewhere = "ORNEK.QXD dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.";
constexpr const char* kSavingElsewhere = "ORNEK.QXD dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";

class FileGuardTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = test::fresh_dir();
    file = dir / "ORNEK.QXD";
    ASSERT_TRUE(write_file_atomically(file, "read"));
  }
  void TearDown() override {
    file_guard_testing::save_wait_ms = 5000;
    file_guard_testing::lock_file_fault = {};
    file_guard_testing::took_save_lock = {};
  }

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
      EXPECT_EQ(why, "ORNEK.QXD dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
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

  // The other program opens the same file and saves.
  OtherProgram theirs(OtherProgram::Job{[&] {
    FileGuard guard;
    std::string error;
    return guard.attach(file, FileGuard::Use::Shared, &error) &&
           guard.save({}, [&] { return write_file_atomically(file, "theirs"); }, &error) ==
               FileGuard::SaveOutcome::Saved;
  }});
  ASSERT_TRUE(theirs.let_go());

  std::vector<fs::path> asked;
  bool answer = false;
  auto ask = [&](const std::vector<fs::path>& files) {
    asked.insert(asked.end(), files.begin(), files.end());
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
    EXPECT_EQ(mine.save([&](const std::vector<fs::path>&) { return asked = true, false; }, replace_with("mine"), &why),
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
  EXPECT_EQ(b.save([](const std::vector<fs::path>&) { return true; }, replace_with("b"), &why), FileGuard::SaveOutcome::Saved);
}

// A refused open says what the other program does: has the file open, or
// saves it now (its save lock taken too), which ends soon and so is waited
// for within the allowance of save waits first; an open there is refused
// after a moment's second try.
TEST_F(FileGuardTest, ARefusalSaysWhetherAnotherProgramHasTheFileOpenOrSavesIt) {
  using U = FileGuard::Use;
  constexpr int kWait = 600;
  file_guard_testing::save_wait_ms = kWait;
  struct Case {
    U theirs;
    bool saving;
    U mine;
    const char* said;
  };
  const Case cases[] = {
      {U::Alone, false, U::Alone, kOpenElsewhere},   {U::Alone, false, U::Shared, kOpenElsewhere},
      {U::Shared, false, U::Alone, kOpenElsewhere},  {U::Alone, true, U::Alone, kSavingElsewhere},
      {U::Alone, true, U::Shared, kSavingElsewhere}, {U::Shared, true, U::Alone, kSavingElsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.theirs == U::Alone ? "theirs alone" : "theirs shared") +
                 (c.saving ? ", saving" : "") + (c.mine == U::Alone ? ", mine alone" : ", mine shared"));
    OtherProgram other({file}, c.theirs, c.saving);
    ASSERT_TRUE(other.there());
    FileGuard guard;
    std::string why;
    int err = -1;
    HeldElsewhere held = HeldElsewhere::No;
    {
      // An open there is tried again a moment later, within an allowance
      // it leaves all but unspent; a save is waited for to its end.
      file_guard_testing::save_wait_ms = c.saving ? kWait : 60000;
      const SaveWaits command;
      EXPECT_FALSE(guard.attach(file, c.mine, &why, &err, &held));
      EXPECT_EQ(test::allowance_left(), !c.saving) << (c.saving ? "not waited for" : "an open waited for");
    }
    EXPECT_EQ(why, c.said);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(held, c.saving ? HeldElsewhere::Saving : HeldElsewhere::Open);
    SaveHold hold;
    EXPECT_FALSE(hold.take(file, c.mine, &why));
    EXPECT_EQ(why, c.said);
  }
}

// Another program's open lock that goes within a moment (its read of a moment,
// or the step between its open lock and its save lock) is tried again, not
// refused: here the other program ends just after the first try met it.
TEST_F(FileGuardTest, AnOpenThereThatEndsWithinAMomentIsNoRefusal) {
  using U = FileGuard::Use;
  file_guard_testing::save_wait_ms = 600;
  for (const U theirs : {U::Shared, U::Alone}) {
    SCOPED_TRACE(theirs == U::Alone ? "theirs alone" : "theirs shared");
    OtherProgram other({file}, theirs, false);
    ASSERT_TRUE(other.there());
    int tries = 0;
    file_guard_testing::lock_file_fault = [&](const fs::path&) {
      if (++tries == 2) {
        EXPECT_TRUE(other.let_go());
      }
      return 0;
    };
    FileGuard guard;
    std::string why;
    EXPECT_TRUE(guard.attach(file, U::Alone, &why)) << why;
    EXPECT_EQ(tries, 2);
    file_guard_testing::lock_file_fault = {};
  }
}

// A save that ends and then closes its file lets go of its open lock a moment
// after its save lock: however long its save was waited for, that moment is
// tried again, not refused as the file open there.
TEST_F(FileGuardTest, ASaveThatEndsAndClosesItsFileIsNoRefusalHoweverLongItWasWaitedFor) {
  using U = FileGuard::Use;
  file_guard_testing::save_wait_ms = 5000;
  OtherProgram opened({file}, U::Shared, false);
  OtherProgram saving({file}, U::Shared, true);
  ASSERT_TRUE(opened.there());
  ASSERT_TRUE(saving.there());
  bool saved = false, closed = false;
  const test::WaitTime time([&](std::chrono::milliseconds taken) {
    if (!saved && taken >= std::chrono::milliseconds(1000)) saved = saving.let_go();
    else if (saved && !closed && taken >= std::chrono::milliseconds(1060)) closed = opened.let_go();
  });
  FileGuard guard;
  std::string why;
  EXPECT_TRUE(guard.attach(file, U::Alone, &why)) << why;
  EXPECT_TRUE(saved && closed);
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
          EXPECT_EQ(mine.save([&](const std::vector<fs::path>&) { return asked = true; }, replace_with("mine"), &why),
                    FileGuard::SaveOutcome::Saved)
              << why;
          EXPECT_FALSE(asked);
          EXPECT_EQ(test::read_file(file), "mine");
          // The save locked the lock file there now, which excludes as before.
          FileGuard theirs;
          EXPECT_FALSE(theirs.attach(file, U::Alone, &why));
          EXPECT_EQ(why, "ORNEK.QXD dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
          EXPECT_EQ(theirs.attach(file, U::Shared, &why), use == U::Shared);
        }
        mine.release();
        EXPECT_FALSE(fs::exists(lock));
      }
    }
  }
}

// What goes as a lock file nobody holds is one as the programs make it: an
// empty regular file. A user's file with bytes under such a name stays, when a
// folder's stale lock files are removed and when a guard or a hold that locked
// it lets go, also once it stands in place of the lock file held.
TEST_F(FileGuardTest, OnlyAnEmptyLockFileNobodyHoldsIsRemoved) {
  const auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  const fs::path stale = dir / ".~BOS.QEN.lock", users = dir / ".~notlarim.lock";
  put(stale, "");
  put(users, "notlarım");
  {
    OtherProgram other({file}, FileGuard::Use::Shared, false);
    ASSERT_TRUE(other.there());
    remove_stale_lock_files(dir);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(test::read_file(users), "notlarım");
    EXPECT_TRUE(fs::exists(FileGuard::lock_file_of(file))) << "held by the other program";
  }

  const fs::path notes = dir / "NOT.TXT", notes_lock = FileGuard::lock_file_of(notes);
  put(notes_lock, "not");
  std::string why;
  {
    FileGuard guard;
    ASSERT_TRUE(guard.attach(notes, FileGuard::Use::Alone, &why)) << why;
    SaveHold hold;
    ASSERT_TRUE(hold.take(dir / "NOT.TXT", FileGuard::Use::Alone, &why)) << why;
  }
  {
    SaveHold hold;
    ASSERT_TRUE(hold.take(notes, FileGuard::Use::Alone, &why)) << why;
  }
  EXPECT_EQ(test::read_file(notes_lock), "not");

  // The disk put back from a copy in which a user's file took the lock file's name.
  FileGuard guard;
  ASSERT_TRUE(guard.attach(file, FileGuard::Use::Alone, &why)) << why;
  const fs::path lock = FileGuard::lock_file_of(file), copy = dir / "kopya";
  put(copy, "benim");
  fs::rename(copy, lock);
  guard.release();
  EXPECT_EQ(test::read_file(lock), "benim");
}

// Something that is no regular file at a lock file's name is no lock file:
// an attach, a hold and a save whose lock file it replaced are refused with
// its path and what to do, nothing follows or removes it, and once the user
// has removed it the file locks again.
TEST_F(FileGuardTest, WhatIsNoRegularFileAtTheLockNameIsNamedForTheUserToClear) {
  using U = FileGuard::Use;
  struct Thing {
    const char* what;
    const char* words;
    std::function<bool(const fs::path&)> make;
  };
  const fs::path empty = dir / "bos.lock";
  ASSERT_TRUE(write_file_atomically(empty, ""));
  const Thing things[] = {
      {"a folder", "bir klasör", [](const fs::path& p) { return fs::create_directory(p); }},
      {"a link to an empty file", "bir sembolik bağlantı",
       [&](const fs::path& p) {
         fs::create_symlink(empty, p);
         return true;
       }},
      {"a link that leads nowhere", "bir sembolik bağlantı",
       [&](const fs::path& p) {
         fs::create_symlink(dir / "yok", p);
         return true;
       }},
      {"a FIFO", "bir adlandırılmış boru (FIFO)", test::make_fifo},
      {"a socket", "bir soket", test::make_socket},
  };
  const fs::path lock = FileGuard::lock_file_of(file);
  for (const Thing& thing : things) {
    SCOPED_TRACE(thing.what);
    const std::string refused = "ORNEK.QXD dosyası kilitlenemedi: gizli kilit dosyasının yerinde " +
                                std::string(thing.words) + " var: " + lock.string() +
                                ". Onu siliniz ya da adını değiştiriniz.";
    // Put there while a guard held the lock file, and there before any guard.
    FileGuard mine;
    std::string why;
    ASSERT_TRUE(mine.attach(file, U::Shared, &why)) << why;
    fs::remove(lock);
    ASSERT_TRUE(thing.make(lock));
    const std::string look = test::look_of(lock);
    EXPECT_EQ(mine.save({}, replace_with("mine"), &why), FileGuard::SaveOutcome::Busy);
    EXPECT_EQ(why, refused);
    EXPECT_EQ(test::read_file(file), "read");
    for (const U use : {U::Shared, U::Alone}) {
      FileGuard guard;
      why.clear();
      EXPECT_FALSE(guard.attach(file, use, &why));
      EXPECT_EQ(why, refused);
      SaveHold hold;
      why.clear();
      EXPECT_FALSE(hold.take(file, use, &why));
      EXPECT_EQ(why, refused);
    }
    mine.release();
    remove_stale_lock_files(dir);
    EXPECT_EQ(test::look_of(lock), look);
    EXPECT_EQ(test::read_file(empty), "");

    fs::remove(lock);
    FileGuard again, theirs;
    ASSERT_TRUE(again.attach(file, U::Alone, &why)) << why;
    EXPECT_FALSE(theirs.attach(file, U::Shared, &why));
    EXPECT_EQ(why, kOpenElsewhere);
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
  EXPECT_EQ(mine.save([](const std::vector<fs::path>&) { return true; }, replace_with("mine"), &why), FileGuard::SaveOutcome::Busy);
  EXPECT_EQ(why, "ORNEK.QXD dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
  EXPECT_EQ(test::read_file(file), "read");
  // The lock file the other program holds stays until it lets go.
  mine.release();
  EXPECT_TRUE(fs::exists(lock));
  ASSERT_EQ(theirs.save({}, replace_with("theirs"), &why), FileGuard::SaveOutcome::Saved) << why;
  theirs.release();
  EXPECT_FALSE(fs::exists(lock));
}

// A save that throws (in the question about a file changed on disk, or while
// it writes) lets go of its save lock all the same: another program's save
// then goes through at once, and the guard saves again.
TEST_F(FileGuardTest, ASaveThatThrowsLetsGoOfItsSaveLock) {
  using U = FileGuard::Use;
  file_guard_testing::save_wait_ms = 50;
  for (const bool in_question : {true, false}) {
    SCOPED_TRACE(in_question ? "thrown by the question" : "thrown by the write");
    FileGuard mine, theirs;
    std::string why;
    ASSERT_TRUE(mine.attach(file, U::Shared, &why)) << why;
    ASSERT_TRUE(theirs.attach(file, U::Shared, &why)) << why;
    if (in_question) {
      ASSERT_TRUE(write_file_atomically(file, "changed"));
    }
    const auto question = [](const std::vector<fs::path>&) -> bool { throw std::runtime_error("kutu kapandı"); };
    const auto write = []() -> bool { throw std::runtime_error("yazılamadı"); };
    EXPECT_THROW(mine.save(question, write, &why), std::runtime_error);
    EXPECT_FALSE(save_lock_taken(file));
    EXPECT_EQ(theirs.save([](const std::vector<fs::path>&) { return true; }, replace_with("theirs"), &why),
              FileGuard::SaveOutcome::Saved)
        << why;
    mine.remember();
    EXPECT_EQ(mine.save({}, replace_with("mine"), &why), FileGuard::SaveOutcome::Saved) << why;
    EXPECT_EQ(test::read_file(file), "mine");
  }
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

TEST_F(FileGuardTest, AHoldIsRefusedWhereASaveWouldBe) {
  using U = FileGuard::Use;
  struct Case {
    U theirs, hold;
    bool taken;
  };
  for (const Case& c : {Case{U::Shared, U::Shared, true}, Case{U::Shared, U::Alone, false},
                        Case{U::Alone, U::Shared, false}, Case{U::Alone, U::Alone, false}}) {
    SCOPED_TRACE(std::string(c.theirs == U::Alone ? "theirs alone" : "theirs shared") +
                 (c.hold == U::Alone ? ", hold alone" : ", hold shared"));
    OtherProgram other({file}, c.theirs, false);
    ASSERT_TRUE(other.there());
    SaveHold hold;
    std::string why;
    int err = -1;
    EXPECT_EQ(hold.take(file, c.hold, &why, &err), c.taken) << why;
    EXPECT_EQ(save_lock_taken(file), c.taken);
    if (!c.taken) {
      EXPECT_EQ(why, kOpenElsewhere);
      EXPECT_EQ(err, 0);
    }
  }

  // Another program's save: waited for, up to the time a save waits.
  file_guard_testing::save_wait_ms = 100;
  {
    OtherProgram saving({file}, U::Shared, true);
    ASSERT_TRUE(saving.there());
    SaveHold hold;
    std::string why;
    const SaveWaits command;
    EXPECT_FALSE(hold.take(file, U::Shared, &why));
    EXPECT_FALSE(test::allowance_left()) << "not waited for";
    EXPECT_EQ(why, kSavingElsewhere);
  }
  file_guard_testing::save_wait_ms = 5000;
  {
    OtherProgram saving({file}, U::Shared, true, 50);
    ASSERT_TRUE(saving.there());
    saving.go();  // its save ends in 50 ms
    SaveHold hold;
    std::string why;
    EXPECT_TRUE(hold.take(file, U::Shared, &why)) << why;
  }

  // A disk mounted read-only: the reason and its errno, for the caller to tell.
  file_guard_testing::lock_file_fault = [](const fs::path&) { return EROFS; };
  SaveHold hold;
  std::string why;
  int err = 0;
  EXPECT_FALSE(hold.take(file, U::Alone, &why, &err));
  EXPECT_EQ(err, EROFS);
  EXPECT_EQ(why, "ORNEK.QXD dosyası kilitlenemedi: " + os_error_text(EROFS));
  EXPECT_FALSE(fs::exists(FileGuard::lock_file_of(file)));
}

TEST_F(FileGuardTest, AHoldShutsOutOtherSavesAndOpensAndLeavesNoLockFile) {
  using U = FileGuard::Use;
  file_guard_testing::save_wait_ms = 50;
  const fs::path lock = FileGuard::lock_file_of(file);
  for (const bool exists : {true, false}) {
    for (const U use : {U::Shared, U::Alone}) {
      SCOPED_TRACE(std::string(use == U::Alone ? "alone" : "shared") + (exists ? "" : ", no file yet"));
      if (!exists) fs::remove(file);
      SaveHold hold;
      std::string why;
      ASSERT_TRUE(hold.take(file, use, &why)) << why;
      EXPECT_TRUE(fs::exists(lock));
      EXPECT_TRUE(save_lock_taken(file));
      // Guards attached since, as other programs' are: the file is being saved.
      FileGuard theirs;
      EXPECT_FALSE(theirs.attach(file, U::Alone, &why));
      EXPECT_EQ(why, kSavingElsewhere);
      EXPECT_EQ(theirs.attach(file, U::Shared, &why), use == U::Shared);
      if (theirs.attached()) {
        EXPECT_EQ(theirs.save({}, replace_with("theirs"), &why), FileGuard::SaveOutcome::Busy);
        EXPECT_EQ(why, kSavingElsewhere);
      }
      EXPECT_EQ(fs::exists(file), exists);
      hold.release();
      EXPECT_FALSE(save_lock_taken(file));
      if (theirs.attached()) {
        EXPECT_TRUE(fs::exists(lock));
        EXPECT_EQ(theirs.save({}, replace_with("theirs"), &why), FileGuard::SaveOutcome::Saved) << why;
        theirs.release();
        ASSERT_TRUE(write_file_atomically(file, "read"));
      }
      EXPECT_FALSE(fs::exists(lock));
    }
  }
}

// This program's guard of the file, however its folder is named, lends the
// hold its locks: the hold asks nothing of what this program has open itself.
TEST_F(FileGuardTest, AHoldLeansOnThisProgramsGuardOfTheFile) {
  using U = FileGuard::Use;
  file_guard_testing::save_wait_ms = 50;
  const fs::path link = dir.string() + ".link";
  fs::create_directory_symlink(dir, link);
  const fs::path lock = FileGuard::lock_file_of(file);
  for (const U mine_use : {U::Shared, U::Alone}) {
    for (const U hold_use : {U::Shared, U::Alone}) {
      for (const bool linked : {false, true}) {
        SCOPED_TRACE(std::string(mine_use == U::Alone ? "mine alone" : "mine shared") +
                     (hold_use == U::Alone ? ", hold alone" : ", hold shared") + (linked ? ", through a link" : ""));
        FileGuard mine;
        std::string why;
        ASSERT_TRUE(mine.attach(linked ? link / file.filename() : file, mine_use, &why)) << why;
        SaveHold hold;
        ASSERT_TRUE(hold.take(file, hold_use, &why)) << why;
        EXPECT_TRUE(save_lock_taken(file));
        FileGuard theirs;
        if (mine_use == U::Shared && theirs.attach(file, U::Shared, &why)) {
          EXPECT_EQ(theirs.save({}, replace_with("theirs"), &why), FileGuard::SaveOutcome::Busy);
          EXPECT_EQ(why, kSavingElsewhere);
        }
        // This program's own save goes through at once, and the hold keeps the save lock.
        EXPECT_EQ(mine.save({}, replace_with("mine"), &why), FileGuard::SaveOutcome::Saved) << why;
        EXPECT_TRUE(save_lock_taken(file));
        hold.release();
        EXPECT_FALSE(save_lock_taken(file));
        EXPECT_TRUE(mine.attached());
        EXPECT_TRUE(fs::exists(lock));
        EXPECT_EQ(mine.save({}, replace_with("mine again"), &why), FileGuard::SaveOutcome::Saved) << why;
        EXPECT_EQ(test::read_file(file), "mine again");
        theirs.release();
        mine.release();
        EXPECT_FALSE(fs::exists(lock));
      }
    }
  }
}

TEST_F(FileGuardTest, AHoldTakenInsideThisProgramsSaveDoesNotWaitForIt) {
  using U = FileGuard::Use;
  file_guard_testing::save_wait_ms = 1000;
  for (const bool outlives_the_save : {false, true}) {
    SCOPED_TRACE(outlives_the_save ? "outlives the save" : "let go inside the save");
    // A second guard of this program, not saving, is not the one leaned on.
    FileGuard other, mine;
    std::string why;
    ASSERT_TRUE(other.attach(file, U::Shared, &why)) << why;
    ASSERT_TRUE(mine.attach(file, U::Shared, &why)) << why;
    SaveHold hold;
    bool taken = false, still_saving = false, waited = false;
    const SaveWaits command;
    ASSERT_EQ(mine.save({}, [&] {
      taken = hold.take(file, U::Shared, &why);
      waited = !test::allowance_left();
      if (!outlives_the_save) hold.release();
      still_saving = save_lock_taken(file);
      return write_file_atomically(file, "mine");
    }, &why), FileGuard::SaveOutcome::Saved) << why;
    EXPECT_FALSE(waited) << "the hold waited for this program's own save";
    EXPECT_TRUE(taken) << why;
    EXPECT_TRUE(still_saving);
    EXPECT_EQ(save_lock_taken(file), outlives_the_save);
    hold.release();
    EXPECT_FALSE(save_lock_taken(file));
    EXPECT_EQ(other.save([](const std::vector<fs::path>&) { return true; }, replace_with("other"), &why),
              FileGuard::SaveOutcome::Saved)
        << why;
  }
}

// The locks stay while any of this program's guards and holds of the file has
// them; the last to let go removes the lock file.
TEST_F(FileGuardTest, GuardsAndHoldsOfThisProgramKeepTheLocksUntilTheLastLetsGo) {
  using U = FileGuard::Use;
  file_guard_testing::save_wait_ms = 100;  // the refusals below wait for the save locks held
  const fs::path lock = FileGuard::lock_file_of(file);
  std::string why;
  FileGuard theirs;
  {
    SaveHold first, second;
    ASSERT_TRUE(first.take(file, U::Shared, &why)) << why;
    ASSERT_TRUE(second.take(file, U::Alone, &why)) << why;
    first.release();
    EXPECT_TRUE(save_lock_taken(file));
    EXPECT_FALSE(theirs.attach(file, U::Alone, &why));
    // Moved, the hold is the same hold.
    std::vector<SaveHold> holds;
    holds.push_back(std::move(second));
    second.release();  // nothing left to let go
    EXPECT_TRUE(save_lock_taken(file));
    EXPECT_FALSE(theirs.attach(file, U::Alone, &why));
    holds.clear();
    EXPECT_FALSE(save_lock_taken(file));
    EXPECT_FALSE(fs::exists(lock));
  }
  {
    FileGuard mine;
    ASSERT_TRUE(mine.attach(file, U::Alone, &why)) << why;
    SaveHold hold;
    ASSERT_TRUE(hold.take(file, U::Alone, &why)) << why;
    // Moved, the guard still lends the hold its locks.
    FileGuard moved(std::move(mine));
    EXPECT_EQ(moved.save({}, replace_with("moved"), &why), FileGuard::SaveOutcome::Saved) << why;
    FileGuard assigned;
    ASSERT_TRUE(assigned.attach(dir / "BASKA.QXD", U::Alone, &why)) << why;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.save({}, replace_with("assigned"), &why), FileGuard::SaveOutcome::Saved) << why;
    EXPECT_FALSE(fs::exists(FileGuard::lock_file_of(dir / "BASKA.QXD")));
    // The guard lets go; its locks stay with the hold.
    assigned.release();
    EXPECT_TRUE(save_lock_taken(file));
    EXPECT_FALSE(theirs.attach(file, U::Shared, &why));
    EXPECT_EQ(why, kSavingElsewhere);
    hold.release();
    EXPECT_FALSE(fs::exists(lock));
  }
  {
    // A guard that lets go inside its own save keeps its locks to the save's end.
    FileGuard mine;
    ASSERT_TRUE(mine.attach(file, U::Alone, &why)) << why;
    bool kept = false;
    EXPECT_EQ(mine.save({}, [&] {
      mine.release();
      kept = save_lock_taken(file) && fs::exists(lock);
      return write_file_atomically(file, "mine");
    }, &why), FileGuard::SaveOutcome::Saved) << why;
    EXPECT_TRUE(kept);
    EXPECT_FALSE(fs::exists(lock));
  }
  EXPECT_TRUE(theirs.attach(file, U::Alone, &why)) << why;
}

// A save of several files asks once about every file another program changed
// since it was read, naming them all; No leaves every file as that program
// left it, Yes writes them all, and the next save asks nothing.
TEST_F(FileGuardTest, OneQuestionNamesEveryFileAnotherProgramChanged) {
  const std::vector<fs::path> files = {dir / "BR1.QXD", dir / "BR2.QXD", dir / "BR3.QXD"};
  std::vector<FileGuard> guards(files.size());
  std::vector<FileGuard*> listed;
  std::string why;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(write_file_atomically(files[i], "read"));
    ASSERT_TRUE(guards[i].attach(files[i], FileGuard::Use::Shared, &why)) << why;
    listed.push_back(&guards[i]);
  }
  ASSERT_TRUE(write_file_atomically(files[0], "theirs"));
  ASSERT_TRUE(write_file_atomically(files[2], "theirs"));
  const auto write_all = [&] {
    return std::all_of(files.begin(), files.end(), [](const fs::path& f) { return write_file_atomically(f, "mine"); });
  };
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "Evet" : "Hayır");
    std::vector<std::vector<fs::path>> asked;
    std::vector<const FileGuard*> refused;
    const auto ask = [&](const std::vector<fs::path>& changed) {
      asked.push_back(changed);
      return overwrite;
    };
    EXPECT_EQ(FileGuard::save_together(listed, ask, write_all, &why, &refused),
              overwrite ? FileGuard::SaveOutcome::Saved : FileGuard::SaveOutcome::Cancelled);
    EXPECT_EQ(asked, (std::vector<std::vector<fs::path>>{{files[0], files[2]}}));
    if (!overwrite) {
      EXPECT_EQ(refused, (std::vector<const FileGuard*>{&guards[0], &guards[2]}));
      EXPECT_EQ(test::read_file(files[0]), "theirs");
      EXPECT_EQ(test::read_file(files[1]), "read");
      EXPECT_EQ(test::read_file(files[2]), "theirs");
    }
  }
  for (const fs::path& f : files) EXPECT_EQ(test::read_file(f), "mine") << f;
  bool asked_again = false;
  EXPECT_EQ(FileGuard::save_together(
                listed, [&](const std::vector<fs::path>&) { return asked_again = true; }, write_all, &why),
            FileGuard::SaveOutcome::Saved);
  EXPECT_FALSE(asked_again);
}

// Two saves of files they share, each listing them in the other's reverse
// order, each stopped once it holds its first save lock until the other holds
// one too (or a moment has gone by): both save, one after the other, for both
// take the locks in one order. Each in its own order, each would hold a lock
// the other waits for, and one would be refused after the allowance.
TEST_F(FileGuardTest, TwoSavesOfSharedFilesListedInOppositeOrdersBothSave) {
  file_guard_testing::save_wait_ms = 1500;
  const std::vector<fs::path> files = {dir / "BR1.QXD", dir / "BR2.QXD", dir / "BR3.QXD", dir / "BR4.QXD"};
  std::vector<FileGuard> first(files.size()), second(files.size());
  std::vector<FileGuard*> in_order, reversed;
  std::string why;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(write_file_atomically(files[i], "read"));
    ASSERT_TRUE(first[i].attach(files[i], FileGuard::Use::Shared, &why)) << why;
    ASSERT_TRUE(second[i].attach(files[i], FileGuard::Use::Shared, &why)) << why;
    in_order.push_back(&first[i]);
    reversed.insert(reversed.begin(), &second[i]);
  }
  std::mutex m;
  std::condition_variable changed;
  int holding = 0;
  file_guard_testing::took_save_lock = [&](const fs::path&) {
    thread_local int taken = 0;
    if (++taken != 1) return;
    std::unique_lock lock(m);
    ++holding;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return holding == 2; });
  };
  struct Save {
    FileGuard::SaveOutcome outcome = FileGuard::SaveOutcome::Failed;
    std::string why;
  };
  const auto save = [&](const std::vector<FileGuard*>& guards, const std::string& text, Save* out) {
    const auto write_all = [&] {
      return std::all_of(files.begin(), files.end(), [&](const fs::path& f) { return write_file_atomically(f, text); });
    };
    out->outcome =
        FileGuard::save_together(guards, [](const std::vector<fs::path>&) { return true; }, write_all, &out->why);
  };
  Save a, b;
  std::thread one([&] { save(in_order, "one", &a); });
  std::thread two([&] { save(reversed, "two", &b); });
  one.join();
  two.join();
  EXPECT_EQ(a.outcome, FileGuard::SaveOutcome::Saved) << a.why;
  EXPECT_EQ(b.outcome, FileGuard::SaveOutcome::Saved) << b.why;
  const std::string last = test::read_file(files[0]);
  for (const fs::path& f : files) EXPECT_EQ(test::read_file(f), last) << "one save, then the other, whole";
}

// A data file in a folder this user cannot write (another user's program,
// run as that user): its lock file cannot be made, and the refusal names the
// folder with what to do, not the hidden lock file; the file is one to be
// looked at. Where the folder can be written, such a refusal is no look.
TEST(FileGuard, AFolderThisUserCannotWriteIsNamedAndItsFilesLookedAt) {
  if (!test::as_root()) GTEST_SKIP() << "not root: no program can be run as another user";
  const test::PassableHome passable;
  const fs::path dir = test::fresh_dir("baskasinin");
  const fs::path file = dir / "ORNEK1.QXD";
  ASSERT_TRUE(write_file_atomically(file, "formul"));
  ASSERT_EQ(::chown(dir.c_str(), test::kNobody, test::kNobody), 0);
  fs::permissions(dir, fs::perms(0555), fs::perm_options::replace);
  EXPECT_EQ(test::said_by_nobody([&] {
              FileGuard guard;
              std::string why;
              int err = 0;
              const bool attached = guard.attach(file, FileGuard::Use::Shared, &why, &err);
              return (attached ? std::string("attached") : "refused: " + why) +
                     (only_to_look_at(file, err) ? ", to be looked at" : "");
            }),
            "refused: ORNEK1.QXD dosyası kilitlenemedi: " + dir.string() +
                " klasörüne bu kullanıcının yazma izni yok; oradaki dosyalar açılıp okunabilir, ama değiştirilemez. "
                "Klasörün sahibinden yazma izni isteyiniz ya da verileri yazılabilir bir klasöre taşıyınız., to be "
                "looked at");
  fs::permissions(dir, fs::perms(0755), fs::perm_options::replace);
  EXPECT_FALSE(only_to_look_at(file, EACCES)) << "a folder that can be written";
  EXPECT_TRUE(only_to_look_at(file, EROFS));
}

} // namespace
} // namespace zeva
