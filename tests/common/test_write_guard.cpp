// The tests' own guard of writes (support/write_guard.h): every kind of change
// to a folder whose files change together, made by a thread that holds no
// write lock of it, fails at once and fails the running test, in every unit
// folder of the session from the start of the test; inside a change of the
// folder it goes through; and no folder lock is had but through the one entry.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/folder_change.h"
#include "common/folder_set.h"
#include "platform/atomic_file.h"
#include "platform/checked_folder.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "support/test_env.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

// Only the one entry of a change, and of a read, can make the key a folder's
// lock is taken with (and the tests, which play other programs with theirs).
static_assert(!std::is_default_constructible_v<FolderLock::Entry>);

// A session's folders laid out as the programs lay them, none of them locked
// before: the program folder, the data root with its Data and Temp_Data, a
// farm's folder with its Data, the backup root with a backup folder; and a
// folder of the user's (the sets' folder) that is no unit.
class WriteGuard : public ::testing::Test {
protected:
  void SetUp() override {
    home = test::use_fresh_home();
    FolderSet& f = folder_set();
    f = FolderSet{};
    f.PROGFOLDER = home / "prog";
    f.DATAROOT = home / "Documents" / "ZEVA_Tuvo12 Veriler";
    f.DATAFOLDER = f.DATAROOT / "Data";
    f.FARMCODE = "Temel";
    f.FARMFOLDER = f.DATAROOT;
    for (const fs::path& dir : {f.PROGFOLDER, f.DATAFOLDER, f.DATAROOT / "Temp_Data", farm() / "Data",
                                kdata_dir() / "VTYed_Tuvo12", sets()})
      fs::create_directories(dir);
  }
  fs::path farm() const { return folder_set().DATAROOT / "OPERATIONS" / "CIFTLIK"; }
  fs::path sets() const { return home / "Documents" / "Setler"; }

  fs::path home;
};

// One step of the file layer into `folder`; what it left is checked by `done`.
struct Step {
  const char* what;  // in the guard's words
  std::function<void(const fs::path& folder)> lay;  // what stands there before (laid from outside)
  std::function<bool(const fs::path& folder)> take;
  std::function<bool(const fs::path& folder)> untouched;
  std::string file;  // the path the guard names, in `folder`
};

void lay(const fs::path& file, const std::string& bytes) {
  const test::OutsideWrites user;
  ASSERT_TRUE(write_file_atomically(file, bytes));
}

bool holds(const fs::path& file, const std::string& bytes) { return test::read_file(file) == bytes; }

std::vector<Step> every_kind_of_step() {
  const auto file_there = [](const fs::path& d) { lay(d / "A.DBF", "eski"); };
  return {
      {"write", {}, [](const fs::path& d) { return write_file_atomically(d / "A.DBF", "yeni"); },
       [](const fs::path& d) { return fs::is_empty(d); }, ".A.DBF.~zv"},
      {"write", file_there,
       [](const fs::path& d) {
         const int fd = open_regular_file(d / "A.DBF", O_RDWR);
         const bool ok = write_all(fd, "y", 1, 0);
         ::close(fd);
         return ok;
       },
       [](const fs::path& d) { return holds(d / "A.DBF", "eski"); }, "A.DBF"},
      {"write", file_there,
       [](const fs::path& d) {
         const int fd = open_file(d / "A.DBF", O_WRONLY | O_TRUNC);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       },
       [](const fs::path& d) { return holds(d / "A.DBF", "eski"); }, "A.DBF"},
      {"rename",
       [](const fs::path& d) {
         lay(d / "B.DBF", "yeni");
         lay(d / "A.DBF", "eski");
       },
       [](const fs::path& d) { return rename_file(d / "B.DBF", d / "A.DBF"); },
       [](const fs::path& d) { return holds(d / "A.DBF", "eski") && holds(d / "B.DBF", "yeni"); }, "A.DBF"},
      {"removal", file_there, [](const fs::path& d) { return unlink_file(d / "A.DBF"); },
       [](const fs::path& d) { return holds(d / "A.DBF", "eski"); }, "A.DBF"},
      {"removal", file_there,
       [](const fs::path& d) {
         CheckedFolder dir;
         return dir.open(d, nullptr) && remove_file_at(dir.fd(), "A.DBF", d / "A.DBF");
       },
       [](const fs::path& d) { return holds(d / "A.DBF", "eski"); }, "A.DBF"},
      // A writer's temporary that a killed program left, swept by the next
      // writer (of a file no change's settling sweeps itself: no table).
      {"removal", [](const fs::path& d) { lay(d / ".A.TXT.~zvAbC123", "yarım"); },
       [](const fs::path& d) {
         CheckedFolder dir;
         return dir.open(d, nullptr) && !remove_stale_temporaries(dir.fd(), {}, "A.TXT").empty();
       },
       [](const fs::path& d) { return holds(d / ".A.TXT.~zvAbC123", "yarım"); }, ".A.TXT.~zvAbC123"},
      {"making of the folder", {}, [](const fs::path& d) { return make_folder(d / "Yeni"); },
       [](const fs::path& d) { return fs::is_empty(d); }, "Yeni"},
      {"making of the folder", {},
       [](const fs::path& d) {
         CheckedFolder made;
         return made.open(d / "Yeni", nullptr, true);
       },
       [](const fs::path& d) { return fs::is_empty(d); }, "Yeni"},
      {"removal of the folder", [](const fs::path& d) { fs::create_directory(d / "Eski"); },
       [](const fs::path& d) { return remove_folder(d / "Eski"); },
       [](const fs::path& d) { return fs::is_directory(d / "Eski"); }, "Eski"},
      {"truncation", file_there,
       [](const fs::path& d) {
         const int fd = open_regular_file(d / "A.DBF", O_RDWR);
         const bool ok = truncate_file(fd, 1);
         ::close(fd);
         return ok;
       },
       [](const fs::path& d) { return holds(d / "A.DBF", "eski"); }, "A.DBF"},
  };
}

// Each kind of step into a unit folder that nobody locked before, by a thread
// that holds no write lock of it: refused at once (EPERM), the folder as it
// was, and the running test failed, naming the step and the file. Inside a
// change of the folder the same step goes through.
TEST_F(WriteGuard, EveryKindOfStepOutsideAChangeOfItsFolderFailsAtOnce) {
  const fs::path data = folder_set().DATAFOLDER;
  for (const Step& s : every_kind_of_step()) {
    SCOPED_TRACE(std::string(s.what) + " of " + s.file);
    const fs::path dir = test::fresh_dir("birim");
    folder_set().DATAFOLDER = dir;
    if (s.lay) s.lay(dir);
    bool taken = true;
    int err = 0;
    EXPECT_NONFATAL_FAILURE(
        {
          taken = s.take(dir);
          err = errno;
        },
        std::string("a ") + s.what + " of " + (dir / s.file).string());
    EXPECT_FALSE(taken);
    EXPECT_EQ(err, EPERM);
    EXPECT_TRUE(s.untouched(dir)) << "the folder as it was";

    const fs::path again = test::fresh_dir("birim");
    folder_set().DATAFOLDER = again;
    if (s.lay) s.lay(again);
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(again, &why)) << why;
    EXPECT_TRUE(s.take(again)) << "inside a change of its folder";
  }
  folder_set().DATAFOLDER = data;
}

// The units are the session's folders as the test sets them now, and the
// backup folders of the home it uses now; a folder of the user's is none.
TEST_F(WriteGuard, TheSessionsFoldersAreUnitsFromTheStartAndFollowTheTestsSettings) {
  const FolderSet& f = folder_set();
  struct Case {
    fs::path folder;
    bool unit;
  };
  const std::vector<Case> cases = {
      {f.PROGFOLDER, true},
      {f.DATAROOT, true},
      {f.DATAFOLDER, true},
      {f.DATAROOT / "Temp_Data", true},
      {farm(), true},
      {farm() / "Data", true},
      {kdata_dir(), true},
      {kdata_dir() / "VTYed_Tuvo12", true},
      {sets(), false},
      {f.DATAROOT / "OPERATIONS", false},
      {home / "Documents", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    EXPECT_EQ(test::unit_folder(c.folder), c.unit);
    if (c.unit) {
      EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(write_file_atomically(c.folder / "A.TXT", "yeni")),
                              "outside a change of its folder");
    } else {
      EXPECT_TRUE(write_file_atomically(c.folder / "A.TXT", "yeni"));
    }
  }
  // Another data root and another home: the units move with them.
  const fs::path before = f.DATAROOT, backups = kdata_dir();
  folder_set().DATAROOT = folder_set().FARMFOLDER = test::fresh_dir("kok");
  test::use_fresh_home();
  EXPECT_FALSE(test::unit_folder(before));
  EXPECT_FALSE(test::unit_folder(backups));
  EXPECT_TRUE(test::unit_folder(folder_set().DATAROOT));
  fs::create_directories(kdata_dir());
  EXPECT_TRUE(test::unit_folder(kdata_dir()));
}

// A step of a change (a settling, a set of files put together) asked for
// where no change holds its folder fails at once: it would take that folder
// outside the one order of the change's folders. Inside one it leans on the
// change's lock.
TEST_F(WriteGuard, AStepOfAChangeOutsideAChangeOfItsFolderFailsAtOnce) {
  const fs::path data = folder_set().DATAFOLDER;
  std::string why;
  bool settled = true;
  EXPECT_NONFATAL_FAILURE(settled = recover_folder(data, &why),
                          "a step of a change of " + data.string() + " begun where no change");
  EXPECT_FALSE(settled);
  EXPECT_NE(why.find("program hatası"), std::string::npos) << why;
  ReplaceSet set;
  bool opened = true;
  EXPECT_NONFATAL_FAILURE(opened = set.open_settled(data, &why), "begun where no change");
  EXPECT_FALSE(opened);

  // A read of the folder is no change of it.
  FolderChange reading;
  ASSERT_TRUE(reading.begin({{data, FolderChange::Use::Read}}, &why)) << why;
  EXPECT_NONFATAL_FAILURE(opened = set.open_settled(data, &why), "begun where no change");
  reading.end();

  FolderChange change;
  ASSERT_TRUE(change.begin(data, &why)) << why;
  EXPECT_TRUE(recover_folder(data, &why)) << why;
  EXPECT_TRUE(set.open_settled(data, &why)) << why;
}

} // namespace
} // namespace zeva
