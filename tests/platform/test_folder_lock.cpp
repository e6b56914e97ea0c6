// One writer at a time in a folder: another program (a child process, or
// another thread) holding the folder's lock is waited for within the
// allowance and refused in a save's words; readers share it; one thread
// leans on its own lock; a box lets read locks go; the lock file is the
// programs' own, made and removed by its holders.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/message_service.h"
#include "support/another_user.h"
#include "support/other_program.h"
#include "support/short_waits.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

using Use = FolderLock::Use;
using test::OtherProgram;

const char* name_of(Use use) { return use == Use::Write ? "write" : "read"; }

// Another program that takes the folder's lock for `use` and holds it until it
// is let go (or killed).
std::unique_ptr<OtherProgram> holding(const fs::path& folder, Use use) {
  auto other = std::make_unique<OtherProgram>(OtherProgram::Job{[folder, use] {
                                                                  FolderLock lock;
                                                                  std::string why;
                                                                  if (!lock.take(test::lock_entry(), folder, use, &why)) return false;
                                                                  OtherProgram::step("held");
                                                                  return true;
                                                                },
                                                                "held"});
  EXPECT_TRUE(other->there());
  EXPECT_TRUE(other->begin());
  return other;
}

std::string busy_words(const fs::path& folder) {
  return folder.string() + " klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
}

// Whether a thread of this program (another program to the lock) can take it now.
bool other_thread_takes(const fs::path& folder, Use use) {
  bool taken = false;
  std::thread([&] {
    const test::ShortWaits waits(50);
    FolderLock lock;
    std::string why;
    taken = lock.take(test::lock_entry(), folder, use, &why);
  }).join();
  return taken;
}

// A change kept out by another program's read is told as a read, never as a
// save (a read keeps out a change alone).
std::string read_words(const fs::path& folder) {
  return folder.string() + " klasörünü başka bir program okuyor; biraz sonra tekrar deneyiniz.";
}

TEST(FolderLock, ReadersShareItAndAWriterHasItAlone) {
  const fs::path dir = test::fresh_dir("data");
  for (const Use theirs : {Use::Read, Use::Write})
    for (const Use ours : {Use::Read, Use::Write}) {
      SCOPED_TRACE(std::string("theirs ") + name_of(theirs) + ", ours " + name_of(ours));
      const auto other = holding(dir, theirs);
      const test::ShortWaits waits(150);
      std::vector<bool> told;
      set_save_wait_notice([&](bool waiting) { told.push_back(waiting); });
      FolderLock lock;
      std::string why;
      const bool shared = theirs == Use::Read && ours == Use::Read;
      EXPECT_EQ(lock.take(test::lock_entry(), dir, ours, &why), shared);
      set_save_wait_notice(nullptr);
      if (shared) {
        EXPECT_TRUE(lock.held() && lock.kept());
        EXPECT_TRUE(told.empty());
      } else {
        EXPECT_EQ(why, theirs == Use::Read ? read_words(dir) : busy_words(dir));
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(told, (std::vector<bool>{true, false})) << "the windows told of the wait";
      }
      lock.release();
      EXPECT_TRUE(other->let_go());
    }
}

TEST(FolderLock, AWriterIsWaitedForAndItsEndLetsTheNextIn) {
  const fs::path dir = test::fresh_dir("data");
  const auto other = holding(dir, Use::Write);
  set_save_wait_notice([&](bool waiting) {
    if (waiting) other->go();
  });
  FolderLock lock;
  std::string why;
  EXPECT_TRUE(lock.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  set_save_wait_notice(nullptr);
  EXPECT_TRUE(other->let_go());
  EXPECT_FALSE(other_thread_takes(dir, Use::Read));
}

// The `retried` words leave out the advice; a killed holder's lock is the
// kernel's to drop, and its lock file is taken over.
TEST(FolderLock, AKilledHolderLeavesNothingThatHoldsAnyoneUp) {
  const fs::path dir = test::fresh_dir("data");
  auto other = holding(dir, Use::Write);
  {
    const test::ShortWaits waits(50);
    FolderLock lock;
    std::string why;
    EXPECT_FALSE(lock.take(test::lock_entry(), dir, Use::Read, &why, true));
    EXPECT_EQ(why, dir.string() + " klasöründe başka bir program kaydediyor.");
  }
  ASSERT_TRUE(other->kill());
  EXPECT_TRUE(fs::exists(FolderLock::lock_file_of(dir))) << "left by the killed program";
  {
    FolderLock lock;
    std::string why;
    EXPECT_TRUE(lock.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  }
  EXPECT_FALSE(fs::exists(FolderLock::lock_file_of(dir))) << "its last holder removed it";
}

TEST(FolderLock, OneThreadLeansOnItsOwnLock) {
  const fs::path dir = test::fresh_dir("data");
  const test::ShortWaits waits(50);
  std::string why;
  FolderLock reading;
  ASSERT_TRUE(reading.take(test::lock_entry(), dir, Use::Read, &why)) << why;
  EXPECT_TRUE(other_thread_takes(dir, Use::Read));
  {
    // A read lock of this thread becomes a write lock while a writer leans on it.
    FolderLock writing;
    ASSERT_TRUE(writing.take(test::lock_entry(), dir, Use::Write, &why)) << why;
    EXPECT_TRUE(test::writes_folder(dir));
    FolderLock nested;
    ASSERT_TRUE(nested.take(test::lock_entry(), dir, Use::Write, &why)) << why;
    nested.release();
    EXPECT_FALSE(other_thread_takes(dir, Use::Read));
  }
  EXPECT_FALSE(test::writes_folder(dir));
  EXPECT_TRUE(other_thread_takes(dir, Use::Read)) << "the read lock came back";
  EXPECT_FALSE(other_thread_takes(dir, Use::Write));
  EXPECT_TRUE(reading.kept());
  reading.release();
  EXPECT_TRUE(other_thread_takes(dir, Use::Write));
  EXPECT_FALSE(fs::exists(FolderLock::lock_file_of(dir)));
}

// Two programs read the folder and then both go on to write (two opens that
// settle first): neither waits for the other's read lock, both get the write
// lock in turn, and what this one read before is to be checked again.
TEST(FolderLock, TwoReadersThatBothGoOnToWriteDoNotWaitForEachOther) {
  const fs::path dir = test::fresh_dir("data");
  OtherProgram other(OtherProgram::Job{[dir] {
                                         FolderLock reading, writing;
                                         std::string why;
                                         if (!reading.take(test::lock_entry(), dir, Use::Read, &why)) return false;
                                         OtherProgram::step("read");
                                         return writing.take(test::lock_entry(), dir, Use::Write, &why);
                                       },
                                       "read"});
  ASSERT_TRUE(other.there());
  ASSERT_TRUE(other.begin());
  const test::ShortWaits waits(20000);
  FolderLock reading, writing;
  std::string why;
  ASSERT_TRUE(reading.take(test::lock_entry(), dir, Use::Read, &why)) << why;
  // It goes on to write once this one waits to write.
  set_save_wait_notice([&](bool waiting) {
    if (waiting) other.go();
  });
  EXPECT_TRUE(writing.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  set_save_wait_notice(nullptr);
  EXPECT_TRUE(other.let_go()) << "the other program had the write lock too";
  EXPECT_FALSE(reading.kept());
  EXPECT_FALSE(other_thread_takes(dir, Use::Read));
  writing.release();
  EXPECT_FALSE(other_thread_takes(dir, Use::Write)) << "the read lock came back";
}

// Another program reads the folder again and again for a while, each time
// the lock's last holder, removing the lock file as it lets go: a writer here waits
// through all of it within its allowance, and has the lock once it stops.
TEST(FolderLock, ALockFileRemovedAgainAndAgainCutsNoWaitShort) {
  const fs::path dir = test::fresh_dir("data");
  OtherProgram other(OtherProgram::Job{[dir] {
                                         const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                                         for (int taken = 0; taken < 20 || std::chrono::steady_clock::now() < until;
                                              ++taken) {
                                           FolderLock reading;
                                           std::string why;
                                           if (!reading.take(test::lock_entry(), dir, Use::Read, &why)) return false;
                                           if (taken == 0) OtherProgram::step("reading");
                                           std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a set read
                                         }
                                         return true;
                                       },
                                       "reading"});
  ASSERT_TRUE(other.there());
  ASSERT_TRUE(other.begin());
  const test::ShortWaits waits(20000);
  set_save_wait_notice([&](bool waiting) {
    if (waiting) other.go();
  });
  FolderLock writing;
  std::string why;
  EXPECT_TRUE(writing.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  set_save_wait_notice(nullptr);
  writing.release();
  EXPECT_TRUE(other.let_go());
}

TEST(FolderLock, ABoxLetsReadLocksGoAndWriteLocksStay) {
  const fs::path dir = test::fresh_dir("data"), other_dir = test::fresh_dir("sets");
  const test::ShortWaits waits(50);
  std::string why;
  FolderLock reading, writing;
  ASSERT_TRUE(reading.take(test::lock_entry(), dir, Use::Read, &why)) << why;
  ASSERT_TRUE(writing.take(test::lock_entry(), other_dir, Use::Write, &why)) << why;
  {
    const FolderReadsYield box;
    EXPECT_TRUE(other_thread_takes(dir, Use::Write)) << "no read lock while a box waits";
    EXPECT_FALSE(other_thread_takes(other_dir, Use::Read)) << "a change holds its folder throughout";
  }
  EXPECT_FALSE(other_thread_takes(dir, Use::Write)) << "taken again after the box";
  EXPECT_FALSE(reading.kept()) << "what was read before the box is to be checked again";
  EXPECT_TRUE(writing.kept());
  FolderLock later;
  ASSERT_TRUE(later.take(test::lock_entry(), dir, Use::Read, &why));
  EXPECT_TRUE(later.kept());
}

// What stands at the lock file's name that is no empty file of the programs':
// a user's file with bytes stays; what is no file refuses the lock, saying
// what to do.
TEST(FolderLock, WhatStandsAtItsNameIsNotTakenForItsOwn) {
  const fs::path dir = test::fresh_dir("data");
  const fs::path lock_file = FolderLock::lock_file_of(dir);
  ASSERT_TRUE(write_file_atomically(lock_file, "benim"));
  {
    FolderLock lock;
    std::string why;
    EXPECT_TRUE(lock.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  }
  EXPECT_EQ(test::read_file(lock_file), "benim");
  fs::remove(lock_file);
  fs::create_directory(lock_file);
  FolderLock lock;
  std::string why;
  EXPECT_FALSE(lock.take(test::lock_entry(), dir, Use::Write, &why));
  EXPECT_EQ(why, dir.string() + " klasörü kilitlenemedi: gizli kilit dosyasının yerinde bir klasör var: " +
                     lock_file.string() + ". Onu siliniz ya da adını değiştiriniz.");
  // A folder that is not there has nothing to change, and needs no lock.
  EXPECT_TRUE(lock.take(test::lock_entry(), dir / "yok", Use::Write, &why));
  EXPECT_FALSE(lock.held());
}

// The tests' own guard of the rule that no box waits for the user while a
// change holds a folder's write lock: such a box fails the running test.
TEST(FolderLock, ABoxShownUnderAWriteLockFailsTheTest) {
  const fs::path dir = test::fresh_dir("data");
  FolderLock writing;
  std::string why;
  ASSERT_TRUE(writing.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  EXPECT_NONFATAL_FAILURE(show_box(box_request(nullptr, "Uyarı...", "Kaydedilsin mi?", MsgIcon::Question,
                                               MsgButtons::YesNo)),
                          "a box shown while a folder's write lock is held: Kaydedilsin mi?");
  writing.release();
  FolderLock reading;
  ASSERT_TRUE(reading.take(test::lock_entry(), dir, Use::Read, &why)) << why;
  show_box(box_request(nullptr, "Uyarı...", "Kaydedilsin mi?", MsgIcon::Question, MsgButtons::YesNo));
}

// A folder on a read-only disk needs no lock and holds none; a folder whose
// lock is taken holds it.
TEST(FolderLock, HeldOnlyWhereALockIsHeld) {
  const fs::path dir = test::fresh_dir("data");
  folder_lock_testing::fault = [&](const fs::path& lock, bool opening) {
    return opening && lock == FolderLock::lock_file_of(dir) ? EROFS : 0;
  };
  FolderLock lock;
  std::string why;
  EXPECT_TRUE(lock.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  folder_lock_testing::fault = {};
  EXPECT_EQ(lock.taken(), FolderLock::Taken::NoneNeeded);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(fs::exists(FolderLock::lock_file_of(dir)));
  ASSERT_TRUE(lock.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  EXPECT_EQ(lock.taken(), FolderLock::Taken::Held);
  EXPECT_TRUE(lock.held());
}

// A look at whether another program changes a folder (a table of it found in
// use): its write lock held by another program (or thread) is; its read lock,
// or this thread's own write lock, is not; and a look makes no lock file.
TEST(FolderLock, ALookSeesAnotherProgramsChangeOfAFolder) {
  const fs::path dir = test::fresh_dir("farm");
  EXPECT_FALSE(written_elsewhere(dir));
  EXPECT_FALSE(fs::exists(FolderLock::lock_file_of(dir))) << "a look makes no lock file";
  {
    const auto other = holding(dir, Use::Write);
    EXPECT_TRUE(written_elsewhere(dir));
    EXPECT_TRUE(other->let_go());
  }
  {
    const auto other = holding(dir, Use::Read);
    EXPECT_FALSE(written_elsewhere(dir));
    EXPECT_TRUE(other->let_go());
  }
  FolderLock ours;
  std::string why;
  ASSERT_TRUE(ours.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  EXPECT_FALSE(written_elsewhere(dir)) << "this program's own change";
}

using test::as_root;
using test::become_nobody;
using test::kNobody;
using test::PassableHome;
using test::said_by_nobody;

// How a take of the folder's write lock ended, with its words.
std::string told(const FolderLock& lock, bool taken, const std::string& why) {
  const char* how[] = {"held", "none needed", "busy", "cannot lock"};
  return std::string(taken ? "taken, " : "refused, ") + how[int(lock.taken())] + (lock.held() ? ", held" : "") +
         (why.empty() ? "" : ": " + why);
}

std::string take_told(const fs::path& folder, Use use = Use::Write) {
  FolderLock lock;
  std::string why;
  const bool taken = lock.take(test::lock_entry(), folder, use, &why);
  return told(lock, taken, why);
}

// A read of the folder, then a change of it on the same thread (one read that
// goes on to write).
std::string read_then_write_told(const fs::path& folder) {
  FolderLock reading, writing;
  std::string why;
  const bool read = reading.take(test::lock_entry(), folder, Use::Read, &why);
  const std::string first = told(reading, read, why);
  why.clear();
  const bool written = writing.take(test::lock_entry(), folder, Use::Write, &why);
  return first + " / " + told(writing, written, why);
}

mode_t lock_mode(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A lock file made by one user's program now is lockable by every user who
// may write the folder, whatever the umask: another user's change waits for
// the held folder, then goes on.
TEST(FolderLock, AnotherUsersChangeWaitsForTheHeldFolderThenGoesOn) {
  const PassableHome passable;
  const fs::path dir = test::fresh_dir("ortak");
  fs::permissions(dir, fs::perms::all);  // a folder the users share
  const mode_t mask = ::umask(022);
  // Forked before this program takes any lock (a child shares its parent's).
  OtherProgram other(OtherProgram::Job{[dir] {
                                         set_save_wait_notice([](bool waiting) {
                                           if (waiting) OtherProgram::step("waiting");
                                         });
                                         const std::string told = take_told(dir);
                                         if (told != "taken, held, held") std::fprintf(stderr, "%s\n", told.c_str());
                                         return told == "taken, held, held";
                                       },
                                       "waiting", [] {
                                         if (as_root() && !become_nobody()) ::_exit(7);
                                       }});
  ASSERT_TRUE(other.there());
  FolderLock ours;
  std::string why;
  ASSERT_TRUE(ours.take(test::lock_entry(), dir, Use::Write, &why)) << why;
  ::umask(mask);
  EXPECT_EQ(lock_mode(FolderLock::lock_file_of(dir)), 0666u) << "made under the umask 022";
  if (!as_root()) {
    ours.release();
    EXPECT_TRUE(other.let_go());
    GTEST_SKIP() << "not root: no other user's program can be run, only the lock file's mode is checked";
  }
  EXPECT_TRUE(other.begin()) << "the other user's change waits for the held folder";
  ours.release();
  EXPECT_TRUE(other.let_go()) << "and then goes on, the lock held";
}

// A lock file that this user cannot open for writing, in a folder it can
// write: an earlier run's file of another user (0644), named by the user's
// name (by number where the system knows none), or this user's own file made
// read-only. A change of the folder is refused as one that cannot be locked,
// saying why and what to do; a read of it is guarded all the same; and the
// lock file stays as it is.
TEST(FolderLock, ALockFileThisUserCannotWriteRefusesTheFolderSayingWhatToDo) {
  const PassableHome passable;
  struct Case {
    const char* what;
    uid_t owner;  // as root
    mode_t mode;
    std::string whose;
  };
  const std::vector<Case> cases = {
      {"an earlier run's lock file of another user", 0, 0644, "root kullanıcısının, izinleri 0644"},
      {"a lock file of a user the system knows by number alone", 54321, 0644,
       "54321 numaralı kullanıcının, izinleri 0644"},
      {"this user's own lock file, made read-only", kNobody, 0444, "izinleri 0444"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = test::fresh_dir("ortak");
    fs::permissions(dir, fs::perms::all);
    const fs::path lock_file = FolderLock::lock_file_of(dir);
    {
      const test::OutsideWrites earlier;
      ASSERT_TRUE(write_file_atomically(lock_file, ""));
    }
    const std::string words = "refused, cannot lock: " + dir.string() + " klasörü kilitlenemedi: gizli kilit dosyası " +
                              lock_file.string() + " (" + c.whose +
                              ") bu kullanıcıca yazılamıyor, bu yüzden klasörde değişiklik yapılamaz. Bu klasörü "
                              "kullanan programlar kapalıyken kilit dosyasını siliniz (ya da herkesin yazabileceği "
                              "hale getiriniz) ve yeniden deneyiniz.";
    // A read needs only to read the lock file: it is guarded still, and only a
    // change is refused.
    const std::string read_words = "taken, held, held / " + words;
    if (as_root()) {
      ASSERT_EQ(::chown(lock_file.c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(::chmod(lock_file.c_str(), c.mode), 0);
      EXPECT_EQ(said_by_nobody([&] { return take_told(dir); }), words);
      EXPECT_EQ(said_by_nobody([&] { return read_then_write_told(dir); }), read_words);
    } else if (c.owner == kNobody) {
      ASSERT_EQ(::chmod(lock_file.c_str(), c.mode), 0);
      EXPECT_EQ(take_told(dir), words);
      EXPECT_EQ(read_then_write_told(dir), read_words);
    } else {
      std::printf("[  SKIPPED ] %s: not root, so no file of another user can be made\n", c.what);
      continue;
    }
    EXPECT_EQ(lock_mode(lock_file), c.mode) << "left as it was";
  }
}

// A lock file that cannot be opened for writing a moment after it appeared
// (another user's program made it and has not yet opened it to every user) is
// tried again, not refused at once.
TEST(FolderLock, ALockFileUnopenableForAMomentIsTriedAgain) {
  const fs::path dir = test::fresh_dir("ortak");
  const test::ShortWaits waits(5000);
  int refusals = 1;
  folder_lock_testing::fault = [&](const fs::path& lock, bool opening) {
    return opening && lock == FolderLock::lock_file_of(dir) && refusals-- > 0 ? EACCES : 0;
  };
  EXPECT_EQ(take_told(dir), "taken, held, held");
  folder_lock_testing::fault = {};
  EXPECT_LT(refusals, 0) << "tried again";
}

// A folder this user cannot write needs no lock: no change of this
// program's can be made there, and none is refused for it.
TEST(FolderLock, AFolderThisUserCannotWriteNeedsNoLock) {
  const PassableHome passable;
  const fs::path dir = test::fresh_dir("baskasinin");
  const std::string none = "taken, none needed";
  if (as_root()) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    EXPECT_EQ(said_by_nobody([&] { return take_told(dir); }), none);
  } else {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_EQ(take_told(dir), none);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  }
  EXPECT_FALSE(fs::exists(FolderLock::lock_file_of(dir)));
}

} // namespace
} // namespace zeva
