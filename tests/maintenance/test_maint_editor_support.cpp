// What the maintenance editors share: the claims that keep two editors off
// one table, and the backup of the reference tables after a save.
#include <gtest/gtest.h>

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

TEST_F(EditorBackup, TheFourTablesGoToTheFarmsBackupFolder) {
  ASSERT_TRUE(maint::backup_reference_tables().empty());
  for (const char* name : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable})
    EXPECT_EQ(zeva::test::read_file(kdata_dir() / "VTYed_Tuvo12" / name), zeva::test::read_file(farm(name))) << name;

  // A failed copy is named and the others are made all the same.
  fs::remove(kdata_dir() / "VTYed_Tuvo12" / kFlagTable);
  maint::table_copy_hooks().fail = [](const fs::path& source) {
    return source.filename() == kNutrientTable || source.filename() == kMatrixTable;
  };
  EXPECT_EQ(maint::backup_reference_tables(), (std::vector<std::string>{kMatrixTable, kNutrientTable}));
  EXPECT_TRUE(fs::exists(kdata_dir() / "VTYed_Tuvo12" / kFlagTable));
}

} // namespace
} // namespace zeva::maint_test
