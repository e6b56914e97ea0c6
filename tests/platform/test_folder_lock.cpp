// One writer at a time in a folder: another program (a child process, or
// another thread) holding the folder's lock is waited for within the
// allowance and refused in a save's words; readers share it; one thread
// leans on its own lock; a box lets read locks go; the lock file is the
// programs' own, made and removed by its holders.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/message_service.h"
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
                                                                  if (!lock.take(folder, use, &why)) return false;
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
    taken = lock.take(folder, use, &why);
  }).join();
  return taken;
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
      EXPECT_EQ(lock.take(dir, ours, &why), shared);
      set_save_wait_notice(nullptr);
      if (shared) {
        EXPECT_TRUE(lock.held() && lock.kept());
        EXPECT_TRUE(told.empty());
      } else {
        EXPECT_EQ(why, busy_words(dir));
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
  EXPECT_TRUE(lock.take(dir, Use::Write, &why)) << why;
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
    EXPECT_FALSE(lock.take(dir, Use::Read, &why, true));
    EXPECT_EQ(why, dir.string() + " klasöründe başka bir program kaydediyor.");
  }
  ASSERT_TRUE(other->kill());
  EXPECT_TRUE(fs::exists(FolderLock::lock_file_of(dir))) << "left by the killed program";
  {
    FolderLock lock;
    std::string why;
    EXPECT_TRUE(lock.take(dir, Use::Write, &why)) << why;
  }
  EXPECT_FALSE(fs::exists(FolderLock::lock_file_of(dir))) << "its last holder removed it";
}

TEST(FolderLock, OneThreadLeansOnItsOwnLock) {
  const fs::path dir = test::fresh_dir("data");
  const test::ShortWaits waits(50);
  std::string why;
  FolderLock reading;
  ASSERT_TRUE(reading.take(dir, Use::Read, &why)) << why;
  EXPECT_TRUE(other_thread_takes(dir, Use::Read));
  {
    // A read lock of this thread becomes a write lock while a writer leans on it.
    FolderLock writing;
    ASSERT_TRUE(writing.take(dir, Use::Write, &why)) << why;
    EXPECT_TRUE(writes_folder(dir));
    FolderLock nested;
    ASSERT_TRUE(nested.take(dir, Use::Write, &why)) << why;
    nested.release();
    EXPECT_FALSE(other_thread_takes(dir, Use::Read));
  }
  EXPECT_FALSE(writes_folder(dir));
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
                                         if (!reading.take(dir, Use::Read, &why)) return false;
                                         OtherProgram::step("read");
                                         return writing.take(dir, Use::Write, &why);
                                       },
                                       "read"});
  ASSERT_TRUE(other.there());
  ASSERT_TRUE(other.begin());
  const test::ShortWaits waits(20000);
  FolderLock reading, writing;
  std::string why;
  ASSERT_TRUE(reading.take(dir, Use::Read, &why)) << why;
  // It goes on to write once this one waits to write.
  set_save_wait_notice([&](bool waiting) {
    if (waiting) other.go();
  });
  EXPECT_TRUE(writing.take(dir, Use::Write, &why)) << why;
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
                                           if (!reading.take(dir, Use::Read, &why)) return false;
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
  EXPECT_TRUE(writing.take(dir, Use::Write, &why)) << why;
  set_save_wait_notice(nullptr);
  writing.release();
  EXPECT_TRUE(other.let_go());
}

TEST(FolderLock, ABoxLetsReadLocksGoAndWriteLocksStay) {
  const fs::path dir = test::fresh_dir("data"), other_dir = test::fresh_dir("sets");
  const test::ShortWaits waits(50);
  std::string why;
  FolderLock reading, writing;
  ASSERT_TRUE(reading.take(dir, Use::Read, &why)) << why;
  ASSERT_TRUE(writing.take(other_dir, Use::Write, &why)) << why;
  {
    const FolderReadsYield box;
    EXPECT_TRUE(other_thread_takes(dir, Use::Write)) << "no read lock while a box waits";
    EXPECT_FALSE(other_thread_takes(other_dir, Use::Read)) << "a change holds its folder throughout";
  }
  EXPECT_FALSE(other_thread_takes(dir, Use::Write)) << "taken again after the box";
  EXPECT_FALSE(reading.kept()) << "what was read before the box is to be checked again";
  EXPECT_TRUE(writing.kept());
  FolderLock later;
  ASSERT_TRUE(later.take(dir, Use::Read, &why));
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
    EXPECT_TRUE(lock.take(dir, Use::Write, &why)) << why;
  }
  EXPECT_EQ(test::read_file(lock_file), "benim");
  fs::remove(lock_file);
  fs::create_directory(lock_file);
  FolderLock lock;
  std::string why;
  EXPECT_FALSE(lock.take(dir, Use::Write, &why));
  EXPECT_EQ(why, dir.string() + " klasörü kilitlenemedi: gizli kilit dosyasının yerinde bir klasör var: " +
                     lock_file.string() + ". Onu siliniz ya da adını değiştiriniz.");
  // A folder that is not there has nothing to change, and needs no lock.
  EXPECT_TRUE(lock.take(dir / "yok", Use::Write, &why));
  EXPECT_FALSE(lock.held());
}

// The tests' own guard of the rule that no box waits for the user while a
// change holds a folder's write lock: such a box fails the running test.
TEST(FolderLock, ABoxShownUnderAWriteLockFailsTheTest) {
  const fs::path dir = test::fresh_dir("data");
  FolderLock writing;
  std::string why;
  ASSERT_TRUE(writing.take(dir, Use::Write, &why)) << why;
  EXPECT_NONFATAL_FAILURE(show_box(box_request(nullptr, "Uyarı...", "Kaydedilsin mi?", MsgIcon::Question,
                                               MsgButtons::YesNo)),
                          "a box shown while a folder's write lock is held: Kaydedilsin mi?");
  writing.release();
  FolderLock reading;
  ASSERT_TRUE(reading.take(dir, Use::Read, &why)) << why;
  show_box(box_request(nullptr, "Uyarı...", "Kaydedilsin mi?", MsgIcon::Question, MsgButtons::YesNo));
}

TEST(FolderLock, SeveralFoldersAreTakenInTheOrderOfTheirPaths) {
  const fs::path a = test::fresh_dir("a"), b = test::fresh_dir("b");
  std::vector<std::string> order;
  folder_lock_testing::step = [&](const std::string& what) { order.push_back(what); };
  std::vector<FolderLock> locks;
  std::string why;
  ASSERT_TRUE(take_folder_locks(locks, {b, a}, Use::Write, &why)) << why;
  folder_lock_testing::step = {};
  const bool a_first = FolderLock::before(a, b);
  EXPECT_EQ(order, (std::vector<std::string>{"write " + (a_first ? a : b).string(), "write " + (a_first ? b : a).string()}));

  // Each for its own use; a folder named for reading and for writing is
  // taken for writing first, and its read leans on that: no lock of it has to
  // become a write lock later, which another program's read could hold up.
  locks.clear();
  order.clear();
  folder_lock_testing::step = [&](const std::string& what) { order.push_back(what); };
  ASSERT_TRUE(take_folder_locks(locks, {{b, Use::Read}, {a, Use::Read}, {a, Use::Write}}, &why)) << why;
  folder_lock_testing::step = {};
  const std::string take_a = "write " + a.string(), take_b = "read " + b.string();
  EXPECT_EQ(order, (a_first ? std::vector<std::string>{take_a, take_b} : std::vector<std::string>{take_b, take_a}));
  EXPECT_TRUE(writes_folder(a));
  EXPECT_FALSE(writes_folder(b));
  EXPECT_TRUE(other_thread_takes(b, Use::Read));
  EXPECT_FALSE(other_thread_takes(a, Use::Read));
}

} // namespace
} // namespace zeva
