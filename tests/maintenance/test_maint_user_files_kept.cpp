// A folder of the user's that the maintenance program backs up into and
// restores from (a stick) may hold the user's own files named like a writer's
// temporary or a lock file: the backup and the restore keep them, while the
// temporaries of tables that killed writers left there still go. The same for
// the work folder Temp_Data at the log-on and before a farm command.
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

namespace {
// The hidden name ".<table><tail>", built up rather than concatenated:
// GCC 12 at -O2 takes `std::string(".") + ...` for an overflow
// (-Warray-bounds), which fails a file-by-file build with warnings as errors.
std::string hidden_name(const char* table, const char* tail) {
  std::string name = ".";
  name += table;
  name += tail;
  return name;
}
} // namespace

TEST_F(MaintTest, ABackupIntoAUsersFolderAndARestoreFromItKeepTheUsersFiles) {
  install_and_open_base_farm();
  const auto put = [](const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  const fs::path chosen = zeva::test::fresh_dir("USB");
  const std::vector<std::pair<fs::path, std::string>> users = {
      {chosen / ".NOT.TXT.~zvAbC123", "not"}, {chosen / ".notlar.~zvQwErTy", "notlar"}, {chosen / ".~NOT.TXT.lock", "not"}};
  for (const auto& [file, bytes] : users) put(file, bytes);
  const fs::path matrix_temp = chosen / hidden_name(kMatrixTable, ".~zvAb12Cd"),
                 nutrients_temp = chosen / hidden_name(kNutrientTable, ".~zvAb12Cd");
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

// The work folder Temp_Data, settled by the maintenance program's log-on (the
// farm chosen) and before each farm command, may hold a user's files named
// like a writer's temporary: they stay, while a table's temporary that a
// killed writer left there goes.
TEST_F(MaintTest, TheLogOnAndAFarmCommandKeepTheUsersFilesInTheWorkFolder) {
  install();
  ASSERT_TRUE(maint::STATUSLAST(nullptr));
  maint::INITIALIZE(tell());
  const auto put = [](const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  const fs::path work = maint::work_folder();
  fs::create_directories(work);
  const std::vector<std::pair<fs::path, std::string>> users = {{work / ".notlar.~zvQwErTy", "notlar"},
                                                               {work / ".RAPOR.TXT.~zvAbC123", "rapor"}};
  for (const auto& [file, bytes] : users) put(file, bytes);
  const fs::path table_temp = work / hidden_name(kMatrixTable, ".~zvKiLl3d");
  const std::vector<std::pair<std::string, std::function<void()>>> events = {
      {"the log-on",
       [] {
         Notice failure;
         ASSERT_TRUE(maint::open_farm("Temel", &failure)) << failure.text;
       }},
      {"a farm command",
       [] {
         std::string why;
         ASSERT_TRUE(maint::settle_open_farm(&why)) << why;
       }},
  };
  for (const auto& [what, event] : events) {
    SCOPED_TRACE(what);
    put(table_temp, "yarım");
    event();
    EXPECT_FALSE(fs::exists(table_temp));
    for (const auto& [file, bytes] : users)
      EXPECT_TRUE(fs::is_regular_file(file) && zeva::test::read_file(file) == bytes) << file;
  }
}

} // namespace zeva::maint_test
