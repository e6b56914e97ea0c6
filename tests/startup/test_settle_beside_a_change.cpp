// A start (a farm's opening) beside another program's change that holds one
// of the farm's folders past the wait: that folder is not settled now, the
// farm opens, and what the start says is true: another program saves there,
// and what a stopped program may have left there is finished later. Nothing
// says that a program stopped or that something could not be settled. The next
// start settles what was left. A folder another program only reads is told
// as a read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/settled_sets.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "shell_fixture.h"
#include "support/held_folder.h"
#include "support/killed_child.h"
#include "support/platform_change.h"
#include "support/short_waits.h"
#include "support/write_guard.h"

namespace zeva::shell_test {
namespace {

namespace fs = std::filesystem;

TEST_F(ShellTest, AFolderAnotherProgramsChangeHoldsIsSettledAtTheNextStart) {
  install();
  struct Case {
    const char* what;
    fs::path folder;
    const char* file;
    const char* kind;
  };
  const Case cases[] = {
      {"the farm's folder", data_root(), "ZVAHATUKOD.DBF", "restore"},
      {"its data folder", data_root() / "Data", "BR1.QXD", kSetSaveKind},
      {"its backup folder", startup::farm_backup_folder("Temel"), "ZVAHATUKOD.DBF", "backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A change of the folder killed after its commit point.
    {
      const test::OutsideWrites fixture;
      ASSERT_TRUE(write_file_atomically(c.folder / c.file, "eski"));
    }
    bool killed = false;
    test::run_child_killed_at(
        [&] {
          ReplaceSet change;
          std::string why;
          ASSERT_TRUE(test::open_set(change, c.folder, &why)) << why;
          change.set_kind(c.kind);
          AtomicFileWriter* file = change.stage(c.file, &why);
          ASSERT_TRUE(file && file->write("yeni")) << why;
          change.commit(&why);
        },
        0, [&](const std::string& step, int) { return step == std::string("put ") + c.file; }, &killed);
    ASSERT_TRUE(killed);

    Notice failure, settled;
    {
      const test::HeldFolder other(c.folder);
      const test::ShortWaits waits(100);
      ASSERT_TRUE(startup::choose_farm("Temel", &failure, &settled)) << failure.text;
    }
    EXPECT_EQ(settled.title, "Bilgi...");
    EXPECT_EQ(settled.text, c.folder.string() +
                                " klasöründe başka bir program kaydediyor. Klasörde yarıda kalmış bir işlem varsa daha "
                                "sonra sonuçlandırılacak.");
    EXPECT_EQ(test::read_file(c.folder / c.file), "eski") << "settled beside the other program's change";

    settled = {};
    ASSERT_TRUE(startup::choose_farm("Temel", &failure, &settled)) << failure.text;
    EXPECT_TRUE(settled.text.starts_with("Bir program (bu programın önceki bir çalışması ya da başka bir program) bir "
                                         "işlemin ortasında kapanmıştı.\r\n\r\n"))
        << settled.text;
    EXPECT_NE(settled.text.find(c.file), std::string::npos) << settled.text;
    EXPECT_EQ(test::read_file(c.folder / c.file), "yeni");
  }
}

// A folder that another program only reads keeps the start's settling out as
// a change would, and is told as a read, never as a save.
TEST_F(ShellTest, AFolderAnotherProgramReadsIsToldAsARead) {
  install();
  const fs::path data = data_root() / "Data";
  Notice failure, settled;
  {
    const test::HeldFolder other(data, FolderLock::Use::Read);
    const test::ShortWaits waits(100);
    ASSERT_TRUE(startup::choose_farm("Temel", &failure, &settled)) << failure.text;
  }
  EXPECT_EQ(settled.title, "Bilgi...");
  EXPECT_EQ(settled.text, data.string() + " klasörünü başka bir program okuyor. Klasörde yarıda kalmış bir işlem "
                                          "varsa daha sonra sonuçlandırılacak.");
}

} // namespace
} // namespace zeva::shell_test
