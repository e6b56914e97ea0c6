// Every shared table these modules create, read back by the python dbf module:
// structure, values, deleted flags and code page.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/folder_lock.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/farm_table.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "common/turkish_text.h"
#include "platform/folder_lock.h"
#include "support/write_guard.h"
#include "support/write_guard.h"
#include "shared_tables/user_table.h"
#include "platform/text_cipher.h"
#include "tables_fixture.h"

namespace zeva {
namespace {

using tables_test::make_table;
using tables_test::run_python;
using tables_test::TablesTest;

class OutsideReaders : public TablesTest {
protected:
  void TearDown() override { servers() = TableServers{}; }
};

TEST_F(OutsideReaders, PythonDbfReadsEveryTable) {
  const FolderSet& f = folder_set();
  ASSERT_TRUE(KONTPWDBF(nullptr));
  ASSERT_TRUE(ISISLETMEEXIST(formulation_farm_table_texts(), nullptr));
  ASSERT_TRUE(IDSERVEROPEN(nullptr));
  {
    // Farms another program made.
    const test::OutsideWrites fixture;
    DBSERVERR& farms = *servers().FARMSERVER;
    ASSERT_TRUE(farms.APPEND());
    farms.put_text("OPERCODE", "ÇİFTLİK");
    ASSERT_TRUE(farms.APPEND());
    farms.put_text("OPERCODE", "ESKİ");
    farms.delete_record();
    servers().FARMSERVER.reset();
  }
  std::filesystem::create_directories(f.DATAROOT / "Data");
  for (int n = 1; n <= 5; ++n) std::ofstream(f.DATAROOT / "Data" / ("ORNEK" + std::to_string(n) + ".QXD")) << "x";
  ASSERT_TRUE(KONTFKODDF(nullptr));
  make_table(f.FARMFOLDER / kMatrixTable, matrix_structure({"AGIRLIK", "KM", "HP"}, RepeatedAbbreviation::Drop),
             {{1.0, std::string("Mısır"), std::string("     0.4500"), true, std::string("TAHIL"),
               std::string("     1.0000"), std::string("    88.0000"), std::string("     9.0000")}});
  ASSERT_TRUE(REFMATCRYPT(MatrixProgram::Formulation, nullptr));
  make_table(f.FARMFOLDER / kNutrientTable, nutrient_structure(15),
             {{1.0, std::string("Ağırlık"), std::string("AGIRLIK"), std::string("Kg/Kg"), 4.0}});
  make_table(f.FARMFOLDER / kAnimalTypeTable, animal_type_structure(), {{1.0, std::string("Etlik piliç")}});
  make_table(f.FARMFOLDER / kFlagTable, flag_structure(12),
             {{1.0, std::string("Ağırlık"), std::string("AGIRLIK"), true, false}});
  EXPECT_TRUE(script->shown().empty());

  const std::string script_text =
      "import dbf, sys\n"
      "for p in sys.argv[1:]:\n"
      "  t = dbf.Table(p)\n"
      "  t.open(dbf.READ_ONLY)\n"
      "  print(p.rsplit('/',1)[1], t.codepage.name, len(t), len(t.field_names))\n"
      "  for r in t:\n"
      "    print(' ', 'D' if dbf.is_deleted(r) else '-', '|'.join(str(v).strip() for v in list(r)[:5]))\n"
      "  t.close()\n";
  std::string out;
  int rc = zeva::test::run_capture(
      {zeva::test::system_python(), "-c", script_text, (f.PROGFOLDER / kUserTable).string(),
       (f.DATAROOT / kFarmTable).string(), (f.DATAROOT / "ZVAFEEDKOD.DBF").string(),
       (f.FARMFOLDER / kMatrixTable).string(), (f.FARMFOLDER / kNutrientTable).string(),
       (f.FARMFOLDER / kAnimalTypeTable).string(), (f.FARMFOLDER / kFlagTable).string()},
      &out, false);
  ASSERT_EQ(rc, 0) << out;
  auto expect_line = [&](const std::string& line) { EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out; };
  expect_line("KULLANICIID.DBF cp1254 1 2");
  expect_line("QEN12OPRSVTD.DBF cp1254 3 9");
  expect_line("  - Temel|Temel işletme|-|-|-");
  expect_line("  - ÇİFTLİK||||");
  expect_line("  D ESKİ||||");
  expect_line("ZVAFEEDKOD.DBF cp1254 5 3");
  expect_line("  - ORNEK3|ORNEK3|ORNEK3.QXD");
  expect_line("ZVAREFMAT.DBF cp1254 1 8");
  expect_line("  - 1|Mısır|" + trim(text_cipher("     0.4500", matrix_cipher_key())) + "|True|TAHIL");
  expect_line("ZVABMDESC.DBF cp1254 1 5");
  expect_line("  - 1|Ağırlık|AGIRLIK|Kg/Kg|4");
  expect_line("ZVAHATUKOD.DBF cp1254 1 2");
  expect_line("  - 1|Etlik piliç");
  expect_line("ZVAHTBMSPEC.DBF cp1254 1 53");
  expect_line("  - 1|Ağırlık|AGIRLIK|True|False");
}

}  // namespace
}  // namespace zeva
