// The one entry of every change of a folder whose files change together: it
// takes the folders' locks in the order of their paths, settles what a dead
// program left in each folder it writes, refuses in words that say how the
// lock failed, and tells what it settled only once every lock is let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/folder_change.h"
#include "common/folder_read.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "support/held_folder.h"
#include "support/killed_child.h"
#include "support/platform_change.h"
#include "support/short_waits.h"
#include "support/test_env.h"
#include "support/write_guard.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using Use = FolderLock::Use;

using test::killed_past_its_commit;

TEST(FolderChange, SettlesWhatADeadProgramLeftAndTellsItOnceNothingIsHeld) {
  const fs::path farm = test::fresh_dir("farm"), backup = test::fresh_dir("yedek");
  killed_past_its_commit(farm, "ZVAHATUKOD.DBF");
  killed_past_its_commit(backup, "ZVABMDESC.DBF");
  std::vector<Notice> told;
  bool held_while_told = false;
  {
    FolderChange change([&](const Notice& n) {
      held_while_told = writes_any_folder();
      told.push_back(n);
    });
    std::string why;
    ASSERT_TRUE(change.begin({{farm, Use::Write}, {backup, Use::Write}}, &why)) << why;
    EXPECT_TRUE(change.begun() && change.kept());
    EXPECT_TRUE(test::writes_folder(farm) && test::writes_folder(backup));
    EXPECT_EQ(test::read_file(farm / "ZVAHATUKOD.DBF"), "yeni") << "settled before the change checks anything";
    EXPECT_TRUE(told.empty()) << "nothing is told while the change holds its folders";
  }
  ASSERT_EQ(told.size(), 1u) << "both folders' settlings in one box";
  EXPECT_FALSE(held_while_told);
  EXPECT_NE(told[0].text.find(farm.string()), std::string::npos) << told[0].text;
  EXPECT_NE(told[0].text.find(backup.string()), std::string::npos) << told[0].text;
  EXPECT_EQ(test::read_file(backup / "ZVABMDESC.DBF"), "yeni");

  // Without a teller, the caller takes what was settled.
  killed_past_its_commit(farm, "ZVAHTBMSPEC.DBF");
  FolderChange change;
  std::string why;
  ASSERT_TRUE(change.begin(farm, &why)) << why;
  change.end();
  const std::optional<Notice> settled = change.notice();
  ASSERT_TRUE(settled);
  EXPECT_NE(settled->text.find("ZVAHTBMSPEC.DBF"), std::string::npos) << settled->text;
  EXPECT_FALSE(change.notice()) << "told once";
}

// A read of files that must agree never takes them half one version and half
// another: a folder read that holds a change a dead program left half-done is
// settled first (its `how`), and what was settled is there to be told; one the
// caller settles itself under its read is left for it.
TEST(FolderRead, AFolderIsSettledFirstWhereADeadProgramLeftAChangeHalfDone) {
  const fs::path farm = test::fresh_dir("farm"), data = test::fresh_dir("data");
  for (const bool settle : {true, false}) {
    SCOPED_TRACE(settle ? "settled before the read" : "left to the caller");
    killed_past_its_commit(farm, "ZVABMDESC.DBF");
    FolderRead reading;
    std::string why;
    ASSERT_TRUE(reading.begin({{farm, tables_settling(), settle}, {data}}, &why)) << why;
    EXPECT_FALSE(test::writes_folder(farm)) << "read, not written";
    EXPECT_EQ(test::read_file(farm / "ZVABMDESC.DBF"), settle ? "yeni" : "eski");
    EXPECT_EQ(has_unsettled_changes(farm), !settle);
    const std::optional<Notice> settled = reading.settled();
    EXPECT_EQ(settled.has_value(), settle);
    if (settled) {
      EXPECT_NE(settled->text.find("ZVABMDESC.DBF"), std::string::npos) << settled->text;
    }
    reading.end();
    std::string ignored;
    test::settle_folder(farm, &ignored);
  }
}

// A read needs only the read locks: a folder's write lock is taken, to settle
// it first, only where something is left to settle there (a change a dead
// program left half-done, a writer's temporary, a lock file a killed program
// left). So a folder whose lock file this user can only read is read all the
// same where nothing is left, and refused, as the lock's words say, where
// something is.
TEST(FolderRead, ItTakesAWriteLockOnlyWhereSomethingIsLeftToSettle) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& farm)> leave;
    bool lock_file_only_read;
    bool written, begun;  // the write lock taken; the read begun
  };
  const auto nothing = [](const fs::path&) {};
  const auto half_done = [](const fs::path& farm) { killed_past_its_commit(farm, "ZVABMDESC.DBF"); };
  const auto user_writes = [](const fs::path& file) {
    const test::OutsideWrites killed;
    ASSERT_TRUE(write_file_atomically(file, ""));
  };
  const std::vector<Case> cases = {
      {"nothing left", nothing, false, false, true},
      {"nothing left, a lock file this user can only read", nothing, true, false, true},
      {"a change a dead program left half-done", half_done, false, true, true},
      {"a writer's temporary nobody holds",
       [&](const fs::path& farm) { user_writes(farm / ".ZVABMDESC.DBF.~zvAb12Cd"); }, false, true, true},
      {"a lock file a killed program left",
       [&](const fs::path& farm) { user_writes(farm / ".~ZVABMDESC.DBF.lock"); }, false, true, true},
      {"a change half-done, a lock file this user can only read", half_done, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path farm = test::fresh_dir("farm"), data = test::fresh_dir("data");
    c.leave(farm);
    const fs::path lock_file = FolderLock::lock_file_of(farm);
    if (c.lock_file_only_read) user_writes(lock_file);  // an earlier run's
    folder_lock_testing::fault = [&](const fs::path& lock, bool opening) {
      return c.lock_file_only_read && opening && lock == lock_file ? EACCES : 0;
    };
    std::vector<std::string> steps;
    test::lock_steps = [&](const std::string& what) { steps.push_back(what); };
    FolderRead reading;
    std::string why;
    FolderChange::Failure failure = FolderChange::Failure::None;
    const bool begun = reading.begin({{farm}, {data}}, &why, &failure);
    test::lock_steps = {};
    folder_lock_testing::fault = {};
    EXPECT_EQ(begun, c.begun) << why;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "write " + farm.string()), c.written ? 1 : 0)
        << testing::PrintToString(steps);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "write " + data.string()), 0) << "nothing left there";
    if (begun) {
      EXPECT_TRUE(reading.kept());
      EXPECT_FALSE(has_unsettled_changes(farm));
    } else {
      EXPECT_EQ(failure, FolderChange::Failure::CannotLock);
      EXPECT_TRUE(why.starts_with(farm.string() + " klasörü kilitlenemedi: gizli kilit dosyası")) << why;
    }
  }
}

TEST(FolderChange, ALockThatCannotBeHadIsRefusedAsWhatItIs) {
  const fs::path farm = test::fresh_dir("farm"), data = farm / "Data";
  fs::create_directory(data);
  const fs::path lock_file = FolderLock::lock_file_of(farm);
  struct Case {
    const char* what;
    int open_fault, lock_fault;
    FolderChange::Failure failure;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"a lock file this user cannot open, in a folder it can write", EACCES, 0, FolderChange::Failure::CannotLock,
       farm.string() + " klasörü kilitlenemedi: gizli kilit dosyası " + lock_file.string() +
           " bu kullanıcıca yazılamıyor, bu yüzden klasörde değişiklik yapılamaz. Bu klasörü kullanan programlar "
           "kapalıyken kilit dosyasını siliniz (ya da herkesin yazabileceği hale getiriniz) ve yeniden deneyiniz."},
      {"a file system without locks", 0, ENOLCK, FolderChange::Failure::CannotLock,
       farm.string() + " klasörü kilitlenemedi: klasörün bulunduğu dosya sistemi, iki programın aynı anda yazmasını "
                       "önleyen dosya kilitlerini desteklemiyor (bazı ağ klasörleri gibi), bu yüzden klasörde "
                       "değişiklik yapılamaz. Verileri yerel bir diskteki bir klasöre taşıyınız."},
      {"a read-only disk, where nothing can be changed", EROFS, 0, FolderChange::Failure::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder_lock_testing::fault = [&](const fs::path& lock, bool opening) {
      return lock != lock_file ? 0 : opening ? c.open_fault : c.lock_fault;
    };
    FolderChange change;
    std::string why;
    const bool begun = change.begin({{farm, Use::Write}, {data, Use::Write}}, &why);
    folder_lock_testing::fault = {};
    EXPECT_EQ(begun, c.failure == FolderChange::Failure::None);
    EXPECT_EQ(change.failure(), c.failure);
    EXPECT_EQ(why, c.words);
    EXPECT_EQ(test::writes_folder(data), begun) << "all or none of the folders";
  }

  // Another program's change that does not end in time is busy, in its words.
  const test::HeldFolder other(data);
  const test::ShortWaits waits(50);
  FolderChange change;
  std::string why;
  EXPECT_FALSE(change.begin({{farm, Use::Write}, {data, Use::Write}}, &why));
  EXPECT_TRUE(change.busy());
  EXPECT_EQ(why, data.string() + " klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz.");
  EXPECT_FALSE(test::writes_folder(farm)) << "the folder taken before it is let go again";
}

// Every program takes folders' locks in one order, so that two changes of the
// same folders never wait for each other: by path, whatever order they are
// named in; a folder both read and written is taken for writing, once.
TEST(FolderChange, FoldersAreTakenInTheOrderOfTheirPaths) {
  const fs::path root = test::fresh_dir("kok");
  const fs::path a = root / "a", b = root / "b", b_data = root / "b" / "Data", c = root / "c";
  for (const fs::path& f : {a, b, b_data, c}) fs::create_directories(f);
  std::vector<std::string> order;
  test::lock_steps = [&](const std::string& what) { order.push_back(what); };
  {
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin({{c, Use::Read}, {b_data, Use::Write}, {a, Use::Read}, {b, Use::Write}, {c, Use::Write}},
                             &why))
        << why;
  }
  test::lock_steps = {};
  const std::vector<std::string> taken(order.begin(), order.begin() + 4);
  EXPECT_EQ(taken, (std::vector<std::string>{"read " + a.string(), "write " + b.string(), "write " + b_data.string(),
                                             "write " + c.string()}));
}

// What the one order is for: two programs change the same two folders, each
// naming them in the other's order, and the first holds the folder it took
// first until the second has come to its own first. Taken in the one order,
// the second waits at the folder the first holds, and then both go through;
// taken as named, each would hold one folder and wait for the other's until
// its allowance ran out.
TEST(FolderChange, TwoChangesOfTheSameFoldersNamedInOppositeOrdersBothGoThrough) {
  const fs::path root = test::fresh_dir("iki");
  const fs::path a = root / "a", b = root / "b";
  for (const fs::path& f : {a, b}) fs::create_directories(f);
  const test::ShortWaits waits(3000);
  std::atomic<std::thread::id> first{}, second{};
  std::atomic<bool> first_holds{false}, second_came{false};
  test::lock_steps = [&](const std::string& what) {
    const std::thread::id me = std::this_thread::get_id();
    if (me == second.load() && what.starts_with("write ")) second_came = true;
    // The first program's first folder: held until the second has come.
    if (me == first.load() && what.starts_with("write ") && !first_holds.exchange(true)) {
      EXPECT_TRUE(test::wait_until([&] { return second_came.load(); })) << "the second program never came";
    }
  };
  set_save_wait_notice([&](bool waiting) {
    if (waiting && std::this_thread::get_id() == second.load()) second_came = true;
  });
  const auto change = [](std::vector<FolderChange::Folder> folders) {
    FolderChange change;
    std::string why;
    const bool begun = change.begin(std::move(folders), &why);
    EXPECT_TRUE(begun) << why;
    return begun;
  };
  bool first_went = false, second_went = false;
  std::thread one([&] {
    first = std::this_thread::get_id();
    first_went = change({{a, Use::Write}, {b, Use::Write}});
  });
  ASSERT_TRUE(test::wait_until([&] { return first_holds.load(); }));
  std::thread two([&] {
    second = std::this_thread::get_id();
    second_went = change({{b, Use::Write}, {a, Use::Write}});
  });
  one.join();
  two.join();
  test::lock_steps = {};
  set_save_wait_notice(nullptr);
  EXPECT_TRUE(first_went && second_went) << "neither waits for the other past its allowance";
}

} // namespace
} // namespace zeva
