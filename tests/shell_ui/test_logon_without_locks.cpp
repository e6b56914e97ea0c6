// A farm on a file system that has no file locks (some network folders): the
// formulation program's log-on says of each of the farm's folders that it
// cannot be locked, why and what to do, and promises nothing; the farm opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <cerrno>
#include <filesystem>
#include <sstream>

#include "common/folder_set.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/message_service.h"
#include "platform/settings.h"
#include "platform/ui/message_box.h"
#include "shell/setup.h"
#include "startup/startup.h"
#include "startup/ui/user_dialogs.h"
#include "support/test_env.h"

namespace zeva::ui {
namespace {

namespace fs = std::filesystem;

TEST(LogonWithoutLocks, ALogOnWhereNoFolderCanBeLockedSaysWhatToDo) {
  const fs::path home = zeva::test::use_fresh_home();
  ASSERT_TRUE(write_setting("QENpath", (home / "prog").string()));
  std::ostringstream log;
  ASSERT_EQ(shell::run_setup({home / "prog", zeva::test::source_dir() / "data"}, log), 0) << log.str();
  ASSERT_TRUE(startup::read_folders(nullptr));
  ASSERT_TRUE(startup::APP_INITIALIZE(notices_in(nullptr)));
  ScopedScriptedMessages script;
  folder_lock_testing::fault = [](const fs::path&, bool opening) { return opening ? 0 : ENOLCK; };
  ISLETMEGIRDLG dlg(nullptr);
  dlg.SLE_PWORD->setText("MV57");
  dlg.PBTAMAM();
  folder_lock_testing::fault = {};
  EXPECT_TRUE(dlg.LOGONOK);
  const fs::path root = folder_set().DATAROOT;
  std::string said;
  for (const fs::path& folder : {root / "Temp_Data", startup::farm_backup_folder("Temel"), root / "Data", root})
    if (fs::exists(folder))
      said += (said.empty() ? "" : "\r\n\r\n") + folder.string() +
              " klasörü kilitlenemedi: klasörün bulunduğu dosya sistemi, iki programın aynı anda yazmasını önleyen "
              "dosya kilitlerini desteklemiyor (bazı ağ klasörleri gibi), bu yüzden klasörde değişiklik yapılamaz. "
              "Verileri yerel bir diskteki bir klasöre taşıyınız.";
  ASSERT_EQ(script->shown().size(), 1u) << testing::PrintToString(script->texts());
  EXPECT_EQ(script->shown()[0].title, "Uyarı...");
  EXPECT_EQ(script->shown()[0].text, said);
  EXPECT_EQ(folder_set().FARMCODE, "Temel");
  QApplication::processEvents();
}

} // namespace
} // namespace zeva::ui
