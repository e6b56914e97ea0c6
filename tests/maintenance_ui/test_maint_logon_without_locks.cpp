// A farm on a file system that has no file locks (some network folders): the
// maintenance program's log-on says of each of the farm's folders that it
// cannot be locked, why and what to do, and promises nothing; the farm opens.
#include <gtest/gtest.h>

#include <cerrno>

#include "maint_ui_fixture.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "startup/startup.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;

TEST_F(MaintUiTest, ALogOnWhereNoFolderCanBeLockedSaysWhatToDo) {
  install();
  EXPECT_TRUE(maint::STATUSLAST(nullptr));
  maint::INITIALIZE(notices_in(nullptr));
  auto shell = std::make_unique<maint_ui::SSHELLWINDOW>();
  shell->show();
  script->clear();
  folder_lock_testing::fault = [](const fs::path&, bool opening) { return opening ? 0 : ENOLCK; };
  log_on();
  EXPECT_TRUE(shell->ISLETMEAC());
  folder_lock_testing::fault = {};
  std::string said;
  for (const fs::path& folder : {startup::farm_backup_folder("Temel"), data_root() / "Data", data_root()})
    said += (said.empty() ? "" : "\r\n\r\n") + folder.string() +
            " klasörü kilitlenemedi: klasörün bulunduğu dosya sistemi, iki programın aynı anda yazmasını önleyen "
            "dosya kilitlerini desteklemiyor (bazı ağ klasörleri gibi), bu yüzden klasörde değişiklik yapılamaz. "
            "Verileri yerel bir diskteki bir klasöre taşıyınız.";
  ASSERT_EQ(script->shown().size(), 1u) << testing::PrintToString(box_texts());
  EXPECT_EQ(script->shown()[0].title, "Uyarı...");
  EXPECT_EQ(script->shown()[0].text, said);
  EXPECT_EQ(folder_set().FARMCODE, "Temel");
}

} // namespace
} // namespace zeva::maint_ui_test
