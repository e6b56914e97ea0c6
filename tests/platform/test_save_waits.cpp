// The waits of one save for other programs' saves: one allowance for all of
// them however many files it locks, and the windows told when a wait begins
// and ends; a ReplaceSet's settling waits within one allowance too. The other
// program is a child process holding the save locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"
#include "support/allowance.h"
#include "support/killed_child.h"
#include "support/other_program.h"
#include "support/platform_change.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

constexpr int kWait = 300;

class SaveWaitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = test::fresh_dir();
    for (const char* name : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD"}) {
      files.push_back(dir / name);
      ASSERT_TRUE(write_file_atomically(files.back(), name));
    }
    file_guard_testing::save_wait_ms = kWait;
    set_save_wait_notice([this](bool waiting) { told.push_back(waiting); });
  }
  void TearDown() override {
    set_save_wait_notice(nullptr);
    file_guard_testing::save_wait_ms = 5000;
    file_guard_testing::took_save_lock = {};
  }

  // Takes a hold of each file in turn; how many were taken.
  int hold_each() {
    int taken = 0;
    std::vector<SaveHold> holds(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string why;
      if (holds[i].take(files[i], FileGuard::Use::Shared, &why)) {
        ++taken;
      } else {
        EXPECT_EQ(why, files[i].filename().string() +
                           " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
      }
    }
    return taken;
  }

  // A change of `staged` (in that order), each made "yeni", killed at the
  // named step of its putting; whether it was.
  bool killed_change(const std::vector<fs::path>& staged, const std::string& step) const {
    bool killed = false;
    test::run_killed_at_step(
        [&] {
          ReplaceSet change;
          std::string why;
          if (!test::open_set(change, dir, &why)) return;
          for (const fs::path& f : staged)
            if (AtomicFileWriter* w = change.stage(f.filename().string(), &why); !w || !w->write("yeni")) return;
          change.commit(&why);
        },
        step, &killed);
    return killed;
  }

  fs::path dir;
  std::vector<fs::path> files;
  std::vector<bool> told;
};

} // namespace

// Four files another program is saving: each wait alone has the whole
// allowance; under one SaveWaits the first wait spends it and the others only
// try once. A file that is free is taken at once under a spent allowance, and
// with nothing told.
TEST_F(SaveWaitsTest, TheWaitsOfOneSaveShareOneAllowance) {
  {
    test::OtherProgram other(files, FileGuard::Use::Shared, true);
    ASSERT_TRUE(other.there());
    EXPECT_EQ(hold_each(), 0);
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false, true, false, true, false})) << "a wait each";
    told.clear();
    const SaveWaits waits;
    EXPECT_EQ(hold_each(), 0);
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "one wait, told as it begins and ends";
    EXPECT_FALSE(test::allowance_left());
  }
  told.clear();
  const SaveWaits spent;
  SaveHold hold;
  std::string why;
  {
    test::OtherProgram other({files[0]}, FileGuard::Use::Shared, true);
    ASSERT_TRUE(other.there());
    EXPECT_FALSE(hold.take(files[0], FileGuard::Use::Shared, &why));
  }
  EXPECT_TRUE(hold.take(files[1], FileGuard::Use::Shared, &why)) << why;
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// A reader that finds a file's table in use looks how another program holds
// the file: a look makes no lock file and waits for nothing; another
// program's save is Saving, its open alone Open, and this program's own
// save or open is no other program's.
TEST_F(SaveWaitsTest, ALookAtHowAnotherProgramHoldsAFile) {
  EXPECT_EQ(held_elsewhere(files[0]), HeldElsewhere::No);
  EXPECT_FALSE(fs::exists(FileGuard::lock_file_of(files[0]))) << "a look makes no lock file";
  {
    test::OtherProgram open_only({files[0]}, FileGuard::Use::Shared, false);
    ASSERT_TRUE(open_only.there());
    EXPECT_EQ(held_elsewhere(files[0]), HeldElsewhere::Open);
    EXPECT_EQ(held_elsewhere_text(files[0], HeldElsewhere::Open),
              "BR1.QXD dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
  }
  {
    SaveHold own_save;
    std::string why;
    ASSERT_TRUE(own_save.take(files[1], FileGuard::Use::Shared, &why)) << why;
    EXPECT_EQ(held_elsewhere(files[1]), HeldElsewhere::No) << "this program's save";
    FileGuard own_open;
    ASSERT_TRUE(own_open.attach(files[2], FileGuard::Use::Alone, &why)) << why;
    EXPECT_EQ(held_elsewhere(files[2]), HeldElsewhere::No) << "this program's open";
  }
  {
    test::OtherProgram other({files[2]}, FileGuard::Use::Shared, true);
    ASSERT_TRUE(other.there());
    EXPECT_EQ(held_elsewhere(files[2]), HeldElsewhere::Saving);
    EXPECT_EQ(held_elsewhere_text(files[2], HeldElsewhere::Saving),
              "BR3.QXD dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
  }
  {
    // No holder behind a lock file (none there, or one nobody holds), and
    // another program's change of the file's folder (the maintenance program's
    // saves hold the live tables so): its save. Its read of the folder is none.
    const fs::path folder = files[3].parent_path();
    for (const bool lock_file : {false, true})
    for (const FolderLock::Use use : {FolderLock::Use::Write, FolderLock::Use::Read}) {
      SCOPED_TRACE(lock_file ? "a lock file nobody holds" : "no lock file");
      if (lock_file) std::ofstream(FileGuard::lock_file_of(files[3]));
      test::OtherProgram other(test::OtherProgram::Job{[folder, use] {
                                                         FolderLock lock;
                                                         std::string why;
                                                         if (!lock.take(test::lock_entry(), folder, use, &why)) return false;
                                                         test::OtherProgram::step("held");
                                                         return true;
                                                       },
                                                       "held"});
      ASSERT_TRUE(other.there());
      ASSERT_TRUE(other.begin());
      EXPECT_EQ(fs::exists(FileGuard::lock_file_of(files[3])), lock_file) << "a look makes no lock file";
      EXPECT_EQ(held_elsewhere(files[3]), use == FolderLock::Use::Write ? HeldElsewhere::Saving : HeldElsewhere::No);
      EXPECT_TRUE(other.let_go());
    }
    FolderLock own;
    std::string why;
    ASSERT_TRUE(own.take(test::lock_entry(), folder, FolderLock::Use::Write, &why)) << why;
    EXPECT_EQ(held_elsewhere(files[3]), HeldElsewhere::No) << "this program's change";
  }
  EXPECT_TRUE(told.empty()) << "a look waits for nothing";
}

// A change of the four files killed after its commit point, and another
// program holding their save locks that lets go of one after another, each a
// little before a wait of its own would end: the settling that a ReplaceSet's
// open runs waits for them within one allowance in all and says which file it
// could not have; the next open finishes the change.
TEST_F(SaveWaitsTest, AReplaceSetsSettlingWaitsWithinOneAllowance) {
  ASSERT_TRUE(killed_change(files, "put BR1.QXD"));
  // Longer than the others' wait: the work before the first wait stays well within it.
  constexpr int kLongerWait = 1000;
  file_guard_testing::save_wait_ms = kLongerWait;
  test::OtherProgram other(files, FileGuard::Use::Shared, true);
  ASSERT_TRUE(other.there());
  told.clear();
  ReplaceSet next;
  std::string why;
  {
    const test::WaitTime time(test::every(std::chrono::milliseconds(kLongerWait * 8 / 10),
                                          [&other] { EXPECT_TRUE(other.let_go_of_next()); }));
    EXPECT_FALSE(test::open_set(next, dir, &why));
  }
  const std::string busy = " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
  EXPECT_TRUE(why == "BR2.QXD" + busy || why == "BR3.QXD" + busy || why == "BR4.QXD" + busy) << why;
  EXPECT_TRUE(!told.empty() && told.back() == false) << "the waits told as they begin and end";
  EXPECT_EQ(test::read_file(files[0]), "BR1.QXD") << "nothing put";
  EXPECT_TRUE(other.let_go());
  EXPECT_TRUE(test::open_set(next, dir, &why)) << why;
  for (const fs::path& f : files) EXPECT_EQ(test::read_file(f), "yeni") << f;
}

// A change of the four files, staged in their reverse order and killed after
// its commit point, settled by another program (a ReplaceSet's open) that
// stops once it holds its first save lock, until this program's save of the
// same files under their guards, listed in their order, waits: both end, the
// save after the settling, for both take the locks in one order. In the
// record's order, each would hold a lock the other waits for, and the save
// would be refused after the allowance.
TEST_F(SaveWaitsTest, ASettlingAndASaveOfTheSameFilesTakeTheirLocksInOneOrder) {
  ASSERT_TRUE(killed_change({files.rbegin(), files.rend()}, "put BR4.QXD"));
  constexpr int kLongerWait = 1500;
  test::OtherProgram other({[&] {
                              ReplaceSet next;
                              std::string why;
                              return test::open_set(next, dir, &why);
                            },
                            "first lock",
                            [] {
                              file_guard_testing::save_wait_ms = kLongerWait;
                              file_guard_testing::took_save_lock = [](const fs::path&) {
                                static bool first = true;
                                if (std::exchange(first, false)) test::OtherProgram::step("first lock");
                              };
                            }});
  ASSERT_TRUE(other.there());
  file_guard_testing::save_wait_ms = kLongerWait;
  std::vector<FileGuard> guards(files.size());
  std::vector<FileGuard*> listed;
  std::string why;
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(guards[i].attach(files[i], FileGuard::Use::Shared, &why)) << why;
    listed.push_back(&guards[i]);
  }
  ASSERT_TRUE(other.begin());
  // The other program goes on once this save waits.
  set_save_wait_notice([&](bool waiting) {
    if (waiting) other.go();
  });
  const auto write_all = [&] {
    return std::all_of(files.begin(), files.end(), [](const fs::path& f) { return write_file_atomically(f, "mine"); });
  };
  EXPECT_EQ(FileGuard::save_together(listed, [](const std::vector<fs::path>&) { return true; }, write_all, &why),
            FileGuard::SaveOutcome::Saved)
      << why;
  EXPECT_TRUE(other.let_go()) << "its settling done";
  for (const fs::path& f : files) EXPECT_EQ(test::read_file(f), "mine") << f;
}

} // namespace zeva
