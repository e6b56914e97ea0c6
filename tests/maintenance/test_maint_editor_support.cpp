// What the maintenance editors share: the claims that keep two editors off
// one table, and the backup of the reference tables after a save.
#include <gtest/gtest.h>

#include <map>

#include "maintenance/backup.h"
#include "maintenance/editor_claims.h"
#include "platform/folders.h"
#include "small_farm.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;

TEST(EditorClaims, ASecondEditorOfATableIsRefusedUntilTheFirstCloses) {
  auto nutrients = std::make_unique<maint::TableClaim>(
      "Besin Maddesi Tanımları Yazımı", std::vector<std::string>{kNutrientTable, kFlagTable, kMatrixTable});
  ASSERT_TRUE(nutrients->granted());
  {
    maint::TableClaim types("Hayvan Türleri Kod ve Ad Girişi", {kAnimalTypeTable, kFlagTable});
    EXPECT_FALSE(types.granted());
    EXPECT_NE(types.refusal_text().find("\"Besin Maddesi Tanımları Yazımı\" penceresi açık"), std::string::npos);
  }
  maint::TableClaim farms("İşletmeler", {"QEN12OPRSVTD.DBF"});
  EXPECT_TRUE(farms.granted()) << "other tables stay free";
  nutrients.reset();
  maint::TableClaim types("Hayvan Türleri Kod ve Ad Girişi", {kAnimalTypeTable, kFlagTable});
  EXPECT_TRUE(types.granted());
}

class EditorBackup : public SmallFarm {};

TEST_F(EditorBackup, TheFourTablesGoToTheFarmsBackupFolderAllOrNone) {
  const fs::path folder = kdata_dir() / "VTYed_Tuvo12";
  std::string why;
  ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
  std::map<std::string, std::string> first;
  for (const char* name : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable}) {
    first[name] = zeva::test::read_file(folder / name);
    EXPECT_EQ(first[name], zeva::test::read_file(farm(name))) << name;
  }

  // The farm changes; a failed copy of one table keeps every older copy.
  ASSERT_TRUE(fs::copy_file(farm(kAnimalTypeTable), farm(kFlagTable), fs::copy_options::overwrite_existing));
  maint::table_copy_hooks().fail = [](const fs::path& source) { return source.filename() == kAnimalTypeTable; };
  EXPECT_FALSE(maint::backup_reference_tables(&why));
  EXPECT_NE(why.find(kAnimalTypeTable), std::string::npos) << why;
  for (const auto& [name, bytes] : first) EXPECT_EQ(zeva::test::read_file(folder / name), bytes) << name;
  maint::table_copy_hooks().fail = nullptr;
  ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
  EXPECT_EQ(zeva::test::read_file(folder / kFlagTable), zeva::test::read_file(farm(kFlagTable)));
}

} // namespace
} // namespace zeva::maint_test
