// A folder of the user's that the maintenance program backs up into and
// restores from (a stick) may hold the user's own files named like a writer's
// temporary or a lock file: the backup and the restore keep them, while the
// temporaries of tables that killed writers left there still go.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "maint_fixture.h"
#include "maintenance/conversion.h"
#include "shared_tables/reference_tables.h"

namespace fs = std::filesystem;

namespace zeva::maint_test {

TEST_F(MaintTest, ABackupIntoAUsersFolderAndARestoreFromItKeepTheUsersFiles) {
  install_and_open_base_farm();
  const auto put = [](const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  const fs::path chosen = zeva::test::fresh_dir("USB");
  const std::vector<std::pair<fs::path, std::string>> users = {
      {chosen / ".NOT.TXT.~zvAbC123", "not"}, {chosen / ".notlar.~zvQwErTy", "notlar"}, {chosen / ".~NOT.TXT.lock", "not"}};
  for (const auto& [file, bytes] : users) put(file, bytes);
  const fs::path matrix_temp = chosen / (std::string(".") + kMatrixTable + ".~zvAb12Cd"),
                 nutrients_temp = chosen / (std::string(".") + kNutrientTable + ".~zvAb12Cd");
  std::vector<std::string> said;
  const maint::NoticeHooks hooks{{}, {}, [&](const Notice& n) { said.push_back(n.text); }, {}};
  const std::vector<std::pair<std::string, std::function<void()>>> events = {
      {"a backup into the folder",
       [&] {
         put(matrix_temp, "yarım");
         ASSERT_TRUE(maint::backup_farm(chosen.string(), hooks));
         EXPECT_FALSE(fs::exists(matrix_temp));
       }},
      {"a restore from it",
       [&] {
         put(nutrients_temp, "yarım");
         maint::run_conversion_command(*maint::find_conversion_command("OK_12DONUS"), (chosen / kMatrixTable).string(),
                                       hooks);
         EXPECT_EQ(said, std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."});
         EXPECT_FALSE(fs::exists(nutrients_temp));
       }},
  };
  for (const auto& [what, event] : events) {
    SCOPED_TRACE(what);
    said.clear();
    event();
    for (const auto& [file, bytes] : users)
      EXPECT_TRUE(fs::is_regular_file(file) && zeva::test::read_file(file) == bytes) << file;
  }
}

} // namespace zeva::maint_test
