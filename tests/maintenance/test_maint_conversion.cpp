#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "common/turkish_text.h"
#include "maintenance/animal_types.h"
#include "maintenance/conversion.h"
#include "maintenance/nutrient_definitions.h"
#include "maint_fixture.h"
#include "platform/atomic_file.h"
#include "platform/change_record.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "startup/startup.h"
#include "support/io_fault.h"
#include "support/not_a_file.h"
#include "support/allowance.h"
#include "support/other_program.h"
#include "support/short_waits.h"
#include "support/test_env.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;

const char* const kFarmTables[] = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};

// The flag table's layout for python-dbf: KOD, BMNAME, ABRRE and "1".."50".
const char* const kFlagSpec =
    "'KOD N(3,0); BMNAME C(30); ABRRE C(12); ' + '; '.join('F%d L' % n for n in range(1, 51))";

class Conversion : public MaintTest {
protected:
  void SetUp() override {
    MaintTest::SetUp();
    install_and_open_base_farm();
    source = zeva::test::fresh_dir("eski");
    for (const char* name : kFarmTables) before[name] = zeva::test::read_file(farm(name));
    notice = hooks();
    // The question before a conversion: Yes unless `answers` says otherwise.
    notice.ask = [this](const Notice& q, MsgButtons) {
      asked.push_back(q.text);
      if (answers.empty()) return MsgAnswer::Yes;
      const MsgAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
    notice.show = [this] { ++notices; };
    notice.close = [this] { --notices; };
  }

  fs::path farm(const char* name) const { return folder_set().FARMFOLDER / name; }

  // Writes tables with python-dbf into the source folder. `tables` is Python
  // code that calls table(name, spec, rows) for each.
  void make_tables(const std::string& tables) {
    const std::string code = R"(
import dbf, os
folder = r')" + source.string() + R"('
def table(name, spec, rows, upper=True):
    base = os.path.join(folder, name)
    t = dbf.Table(base, spec, dbf_type='db3', codepage='cp1254')
    t.open(dbf.READ_WRITE)
    for r in rows: t.append(r)
    t.close()
    if upper: os.rename(base + '.dbf', base + '.DBF')
)" + tables;
    int rc = 0;
    const std::string out = python(code, &rc);
    ASSERT_EQ(rc, 0) << out;
  }

  // Rows of a table as outside readers see them: dbfread, one line per record.
  std::string read_back(const fs::path& table, const std::string& fields) {
    int rc = 0;
    const std::string out = python("import dbfread\nfor r in dbfread.DBF(r'" + table.string() +
                                       "', encoding='cp1254', char_decode_errors='replace'):\n"
                                       "    print('|'.join(str(r[f]).strip() for f in " + fields + "))",
                                   &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  // The matrix's values through the ciphering server: one row per record.
  std::vector<std::vector<std::string>> matrix_rows(const std::vector<std::string>& fields) {
    std::vector<std::vector<std::string>> rows;
    CRYPTDBSERVER m(farm(kMatrixTable), true, true);
    m.NOENCRYPTKEYS();
    for (m.go_top(); !m.eof(); m.skip()) {
      std::vector<std::string> row;
      for (const std::string& f : fields) {
        const FieldValue v = m.FIELDGET(f);
        if (auto* t = std::get_if<std::string>(&v)) row.push_back(trim_right(*t));
        else if (auto* b = std::get_if<bool>(&v)) row.push_back(*b ? "T" : "F");
        else if (auto* d = std::get_if<double>(&v)) row.push_back(std::to_string(int(*d)));
        else row.push_back("?");
      }
      rows.push_back(row);
    }
    return rows;
  }

  bool run(const char* method, const std::string& path) {
    return maint::run_conversion_command(*maint::find_conversion_command(method), path, notice);
  }

  bool farm_unchanged() {
    for (const char* name : kFarmTables)
      if (zeva::test::read_file(farm(name)) != before[name]) return false;
    return true;
  }

  // A run writes nothing into the work folder, and removes nothing there.
  static bool work_folder_untouched() {
    std::error_code ec;
    return !fs::exists(maint::work_folder(), ec) || fs::is_empty(maint::work_folder());
  }

  // The box after a conversion that put its tables in place.
  static std::string converted(const char* version) {
    return std::string("ZEVA_Mose ") + version +
           " veritabanı dönüştürme işlemi tamamlandı...\r\n\r\nİşletmenin önceki veritabanı dosyaları şu "
           "klasörde:\r\n\r\n" + maint::default_backup_folder().string() +
           "\r\n\r\n\"Yedekten Al\" ile geri alınabilir.";
  }

  fs::path source;
  std::map<std::string, std::string> before;
  maint::NoticeHooks notice;
  int notices = 0;
  std::vector<std::string> asked;
};

TEST_F(Conversion, Version25BuildsNutrientsFromFieldsAndUnitsRow) {
  make_tables(R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; KM C(11); HP N(8,2); CA C(11)', [
  (0, 'BIRIM', '', False, '%', None, 'g/kg'),
  (7, 'Mısır', '4.500', False, '88.0000', 8.5, '0.0200'),
  (9, 'Arpa', '3.900', False, '89.0000', 11.25, ''),
], upper=False)
)");
  answers = {MsgAnswer::No};
  EXPECT_FALSE(run("OK_25DONUS", (source / "MATNRC.DBF").string()));
  EXPECT_EQ(asked, std::vector<std::string>{maint::conversion_question("OK_25", "Temel", source / "MATNRC.dbf",
                                                                      maint::default_backup_folder())});
  EXPECT_NE(asked.at(0).find("\"Temel\" işletmesinin"), std::string::npos);
  EXPECT_TRUE(told.empty());
  EXPECT_TRUE(farm_unchanged());
  ASSERT_TRUE(run("OK_25DONUS", (source / "MATNRC.DBF").string()));  // found as MATNRC.dbf
  EXPECT_EQ(told, std::vector<std::string>{converted("2.5")});
  EXPECT_EQ(told_notices.at(0).title, "Bilgi...");
  EXPECT_EQ(notices, 0);

  EXPECT_EQ(read_back(farm(kNutrientTable), "['KOD','NAME','ABRRE','UNIT','DECIM']"),
            "1|Ağırlık|AGIRLIK|Kg/Kg|4\n2|KM|KM|%|4\n3|HP|HP||4\n4|CA|CA|g/kg|4\n");
  DbfTable bm;
  ASSERT_TRUE(bm.open(farm(kNutrientTable), {true, true}));
  EXPECT_EQ(bm.structure()[2].length, 12);
  bm.go_top();
  EXPECT_EQ(bm.get_text("ABRRE"), "  AGIRLIK   ");
  EXPECT_EQ(bm.get_text("UNIT"), "   Kg/Kg   ");
  bm.close();

  EXPECT_EQ(field_names(farm(kMatrixTable)),
            (std::vector<std::string>{"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU", "AGIRLIK", "KM", "HP", "CA"}));
  using Row = std::vector<std::string>;
  EXPECT_EQ(matrix_rows({"KOD", "YM_ADI", "STOKDA", "AGIRLIK", "KM", "HP", "CA"}),
            (std::vector<Row>{{"1", "Mısır", "T", "     1.0000", "88.0000", "       8.50", "0.0200"},
                              {"2", "Arpa", "T", "     1.0000", "89.0000", "      11.25", ""}}))
      << "units row removed, codes renumbered, all in stock";
  // Ciphered on disk except the weight; the flag table follows the four nutrients.
  EXPECT_EQ(read_back(farm(kMatrixTable), "['AGIRLIK']"), "1.0000\n1.0000\n");
  EXPECT_EQ(read_back(farm(kMatrixTable), "['FIATI']").find("4.500"), std::string::npos);
  EXPECT_EQ(read_back(farm(kFlagTable), "['KOD','BMNAME','ABRRE']"), "1|Ağırlık|AGIRLIK\n2|KM|KM\n3|HP|HP\n4|CA|CA\n");
  EXPECT_TRUE(work_folder_untouched()) << "no backup copies or work tables there";
}

TEST_F(Conversion, Version25WithOnlyTheIngredientFields) {
  make_tables(R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L', [(0, 'BIRIM', '', False), (1, 'Kepek', '2.000', True)])
)");
  ASSERT_TRUE(run("OK_25DONUS", (source / "MATNRC.DBF").string()));
  EXPECT_EQ(read_back(farm(kNutrientTable), "['NAME','ABRRE']"), "Ağırlık|AGIRLIK\n");
  EXPECT_EQ(field_names(farm(kMatrixTable)),
            (std::vector<std::string>{"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU", "AGIRLIK"}));
  EXPECT_EQ(read_back(farm(kMatrixTable), "['YM_ADI','AGIRLIK']"), "Kepek|1.0000\n");
}

TEST_F(Conversion, Version26TakesItsNutrientControlTable) {
  make_tables(R"(
table('ZQMBMDESC', 'ABRRE C(10); NAME C(30); UNIT C(11); DECIM N(3,0)', [('KM', 'Kuru Madde', '%', 2), ('HP', 'Ham Protein', '%', 3)])
table('MATNRC6', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; GRUBU C(11); KM C(11); HP C(11); ESKI C(11)', [
  (5, 'Soya', '9.100', False, 'Küspe', '89.0000', '44.0000', 'x'),
])
)");
  ASSERT_TRUE(run("OK_26DONUS", (source / "MATNRC6.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{converted("2.6")});
  EXPECT_EQ(read_back(farm(kNutrientTable), "['KOD','NAME','ABRRE','UNIT','DECIM']"),
            "1|Ağırlık|AGIRLIK|Kg/Kg|4\n2|Kuru Madde|KM|%|2\n3|Ham Protein|HP|%|3\n");
  EXPECT_EQ(field_names(farm(kMatrixTable)),
            (std::vector<std::string>{"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU", "AGIRLIK", "KM", "HP"}));
  EXPECT_EQ(matrix_rows({"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU", "AGIRLIK", "HP"}),
            (std::vector<std::vector<std::string>>{
                {"1", "Soya", "9.100", "T", "Küspe", "     1.0000", "44.0000"}}));
}

TEST_F(Conversion, Version26WithoutItsNutrientTableChangesNothing) {
  make_tables(R"(
table('MATNRC6', 'KOD N(3,0); YM_ADI C(30)', [(1, 'Soya')])
)");
  ASSERT_TRUE(run("OK_26DONUS", (source / "MATNRC6.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{"ZEVA_Mose 2.6 BM kontrol veritabanı seçilen dizinde yok!"});
  EXPECT_EQ(told_notices.at(0).title, "Hata...");
  EXPECT_TRUE(farm_unchanged());
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(work_folder_untouched());
}

// A 2.7 or 2.8 database: the current four tables, the matrix still plain.
const char* const kCurrentTables = R"(
table('ZVAREFMAT', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; GRUBU C(11); AGIRLIK C(11); KM C(11)', [
  (1, 'Buğday', '      5.250', True, 'Tahıl', '', '    88.0000'),
  (2, 'Kepek', '      2.100', False, 'Yan ürün', '', '    89.0000'),
])
table('ZVABMDESC', 'KOD N(3,0); NAME C(30); ABRRE C(15); UNIT C(11); DECIM N(3,0)', [
  (1, 'Ağırlık', 'AGIRLIK', 'Kg/Kg', 4), (2, 'Kuru Madde', 'KM', '%', 2)])
table('ZVAHATUKOD', 'KOD N(3,0); HTNAME C(40)', [(1, 'Broiler'), (2, 'Süt ineği')])
)";

TEST_F(Conversion, Version27RelaysTheNutrientTableAndTakesTheRest) {
  make_tables(std::string(kCurrentTables) + "table('ZVAHTBMSPEC', " + kFlagSpec +
              ", [(1, 'Ağırlık', 'AGIRLIK') + (True,)*50, (2, 'Kuru Madde', 'KM') + (False, True)*25])\n");
  ASSERT_TRUE(run("OK_27DONUS", (source / "ZVAREFMAT.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{converted("2.7")});
  DbfTable bm;
  ASSERT_TRUE(bm.open(farm(kNutrientTable), {true, true}));
  EXPECT_EQ(bm.structure()[2].length, 12) << "the conversion's layout";
  bm.close();
  EXPECT_EQ(read_back(farm(kNutrientTable), "['KOD','NAME','ABRRE','DECIM']"), "1|Ağırlık|AGIRLIK|4\n2|Kuru Madde|KM|2\n");
  EXPECT_EQ(zeva::test::read_file(farm(kFlagTable)), zeva::test::read_file(source / kFlagTable));
  EXPECT_EQ(zeva::test::read_file(farm(kAnimalTypeTable)), zeva::test::read_file(source / kAnimalTypeTable));
  EXPECT_EQ(matrix_rows({"KOD", "YM_ADI", "FIATI", "STOKDA", "AGIRLIK", "KM"}),
            (std::vector<std::vector<std::string>>{{"1", "Buğday", "5.250", "T", "     1.0000", "88.0000"},
                                                   {"2", "Kepek", "2.100", "F", "     1.0000", "89.0000"}}))
      << "stock flags and codes as in the source";
  EXPECT_EQ(read_back(farm(kMatrixTable), "['FIATI']").find("5.250"), std::string::npos) << "ciphered afterwards";
}

TEST_F(Conversion, Version27WithoutAnimalTypesPutsAllFourBack) {
  make_tables(std::string(kCurrentTables) + "table('ZVAHTBMSPEC', " + kFlagSpec + ", [])\n" +
              "os.remove(os.path.join(folder, 'ZVAHATUKOD.DBF'))\n");
  ASSERT_TRUE(run("OK_27DONUS", (source / "ZVAREFMAT.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{"HT kod-ad veritabanı seçili dizinde yok!"});
  EXPECT_TRUE(farm_unchanged()) << "three tables had been replaced; the restore put them back";
}

TEST_F(Conversion, Version28TakesTheFourTablesWhole) {
  make_tables(std::string(kCurrentTables) + "table('ZVAHTBMSPEC', " + kFlagSpec + ", [])\n");
  ASSERT_TRUE(run("OK_28DONUS", (source / "ZVAREFMAT.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{converted("2.8")});
  EXPECT_EQ(zeva::test::read_file(farm(kNutrientTable)), zeva::test::read_file(source / kNutrientTable));
  EXPECT_EQ(read_back(farm(kMatrixTable), "['YM_ADI','AGIRLIK']"), "Buğday|1.0000\nKepek|1.0000\n");
}

// A conversion keeps the four tables it replaces in the farm's backup folder,
// replacing the backup there, and says where; "Yedekten Al" from that folder
// (what its dialog proposes) gives the farm back byte for byte.
TEST_F(Conversion, AConversionKeepsTheReplacedTablesAndARestoreGivesTheFarmBackByteForByte) {
  make_tables(std::string(kCurrentTables) + "table('ZVAHTBMSPEC', " + kFlagSpec + ", [])\n" + R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; KM C(11); YENI C(11)', [
  (0, 'BIRIM', '', False, '%', 'g'), (1, 'Arpa', '3.100', False, '89.0000', '1.5')])
)");
  const fs::path backup = maint::default_backup_folder();
  for (const auto& [method, file, version] : {std::tuple{"OK_25DONUS", "MATNRC.DBF", "2.5"},
                                              std::tuple{"OK_28DONUS", "ZVAREFMAT.DBF", "2.8"}}) {
    SCOPED_TRACE(method);
    // An older backup is in the folder.
    std::string why;
    ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
    {
      const test::OutsideWrites user;
      for (const char* name : kFarmTables) ASSERT_TRUE(write_file_atomically(backup / name, "eski yedek"));
    }
    clear_told();
    asked.clear();
    ASSERT_TRUE(run(method, (source / file).string()));
    EXPECT_EQ(told, std::vector<std::string>{converted(version)});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(backup.string()), std::string::npos) << asked[0];
    EXPECT_FALSE(farm_unchanged());
    for (const char* name : kFarmTables) EXPECT_EQ(zeva::test::read_file(backup / name), before[name]) << name;

    clear_told();
    const maint::ConversionCommand& restore = *maint::find_conversion_command("OK_12DONUS");
    EXPECT_EQ(maint::default_source_text(restore), (backup / kMatrixTable).string());
    ASSERT_TRUE(maint::run_conversion_command(restore, maint::default_source_text(restore), notice));
    EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."});
    EXPECT_TRUE(farm_unchanged());
  }
}

// Tables in the work folder that no run of this program made (a backup put
// there by hand, or by an earlier version's backup command): neither a
// conversion nor either program's next opening of the farm removes them.
TEST_F(Conversion, TablesInTheWorkFolderThatNoRunMadeStay) {
  make_tables(R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; KM C(11)', [(0, 'BIRIM', '', False, '%'), (1, 'Arpa', '3.100', False, '89.0000')])
)");
  const fs::path work = maint::work_folder();
  fs::create_directories(work);
  std::map<std::string, std::string> kept;
  for (const char* name : kFarmTables) {
    fs::copy_file(farm(name), work / name);
    kept[name] = before[name];
  }
  std::ofstream(work / "ZVAREFMAT.CDX") << "dizin";
  kept["ZVAREFMAT.CDX"] = "dizin";
  auto in_work = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(work)) files[e.path().filename().string()] = zeva::test::read_file(e.path());
    return files;
  };
  ASSERT_TRUE(run("OK_25DONUS", (source / "MATNRC.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{converted("2.5")});
  EXPECT_EQ(in_work(), kept);
  EXPECT_TRUE(maint::open_farm("Temel", nullptr));
  EXPECT_EQ(in_work(), kept);
  EXPECT_TRUE(startup::choose_farm("Temel", nullptr));
  EXPECT_EQ(in_work(), kept);
}

// The question says which tables a conversion replaces: 2.5 and 2.6 replace the
// matrix and the nutrient definitions, keep the animal types and re-write the
// flags for the new nutrients; 2.7 and 2.8 replace all four.
TEST_F(Conversion, TheQuestionNamesTheTablesItReplacesAndTheBackupFolder) {
  const fs::path backup = maint::default_backup_folder();
  const std::string v25 = maint::conversion_question("OK_25", "Temel", source / "MATNRC.DBF", backup);
  const std::string v28 = maint::conversion_question("OK_28", "Temel", source / "ZVAREFMAT.DBF", backup);
  EXPECT_EQ(v25, "\"Temel\" işletmesinin referans matrisi (ZVAREFMAT.DBF) ve besin maddesi tanımları (ZVABMDESC.DBF), "
                 "şu kaynaktan dönüştürülenlerle değiştirilecek:\r\n\r\n" + (source / "MATNRC.DBF").string() +
                 "\r\n\r\nHayvan türü kodları (ZVAHATUKOD.DBF) değişmeyecek. Hayvan türü BM özellikleri "
                 "(ZVAHTBMSPEC.DBF) yeni besin maddelerine göre yeniden yazılacak: kısaltması işletmede de olan bir "
                 "besin maddesi hayvan türü işaretlerini korur, yeni bir besin maddesi hiçbir hayvan türünde "
                 "işaretli olmaz.\r\n\r\nBu dört dosyanın şimdiki halleri önce işletmenin yedek klasörüne "
                 "alınacak (oradaki önceki yedeğin yerine):\r\n\r\n" + backup.string() +
                 "\r\n\r\n\"Yedekten Al\" ile oradan geri alınabilir.\r\n\r\nDönüştürme başlatılsın mı?");
  EXPECT_NE(v28.find("hayvan türü BM özellikleri (ZVAHTBMSPEC.DBF) ve hayvan türü kodları (ZVAHATUKOD.DBF), şu "
                     "kaynaktakilerle değiştirilecek"),
            std::string::npos)
      << v28;
  EXPECT_NE(maint::conversion_question("OK_26", "Temel", source / "MATNRC6.DBF", backup).find("değişmeyecek"),
            std::string::npos);
  EXPECT_EQ(maint::conversion_question("OK_27", "Temel", source / "ZVAREFMAT.DBF", backup).find("değişmeyecek"),
            std::string::npos);
}

// After a 2.5 conversion each nutrient keeps the animal-type flags the farm
// gave its abbreviation, wherever the nutrient now stands; a nutrient the farm
// did not have applies to no animal type, and the animal types stay.
TEST_F(Conversion, Version25KeepsEachNutrientsFlagsByAbbreviation) {
  make_tables(R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; NDF C(11); KM C(11); YENI C(11)', [
  (0, 'BIRIM', '', False, '%', '%', 'g'), (1, 'Yonca', '2.750', False, '42.0000', '91.0000', '1.0')])
)");
  const std::string flags = "['ABRRE'] + [str(n) for n in range(1, 11)]";
  const std::string farm_flags = read_back(farm(kFlagTable), flags);
  auto row_of = [](const std::string& rows, const std::string& abbreviation) {
    std::istringstream in(rows);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(abbreviation + "|", 0) == 0) return line;
    return std::string();
  };
  ASSERT_NE(row_of(farm_flags, "NDF"), row_of(farm_flags, "KM")) << "NDF applies to fewer animal types than KM";
  ASSERT_TRUE(run("OK_25DONUS", (source / "MATNRC.DBF").string()));
  const std::string now = read_back(farm(kFlagTable), flags);
  EXPECT_EQ(now, row_of(farm_flags, "AGIRLIK") + "\n" + row_of(farm_flags, "NDF") + "\n" + row_of(farm_flags, "KM") +
                     "\nYENI|None|None|None|None|None|None|None|None|None|None\n");
  EXPECT_EQ(zeva::test::read_file(farm(kAnimalTypeTable)), before[kAnimalTypeTable]);
}

TEST_F(Conversion, RestoreWithAFailureHalfWayKeepsTheFarmAsItWas) {
  // A backup of the farm, then a change to the farm's matrix.
  const fs::path backup = source;
  for (const char* name : kFarmTables) fs::copy_file(farm(name), backup / name);
  {
    const test::OutsideWrites user;
    CRYPTDBSERVER m(farm(kMatrixTable), false, false);
    m.NOENCRYPTKEYS();
    m.go_top();
    ASSERT_TRUE(m.FIELDPUT("YM_ADI", FieldValue(std::string("Değişti"))));
    ASSERT_TRUE(m.commit());
  }
  for (const char* name : kFarmTables) before[name] = zeva::test::read_file(farm(name));

  // The flag table's copy out of the backup fails, after the matrix and the
  // nutrient table were replaced.
  maint::table_copy_hooks().fail = [&](const fs::path& from) { return from == backup / kFlagTable; };
  ASSERT_TRUE(run("OK_12DONUS", (backup / kMatrixTable).string()));
  EXPECT_EQ(told, std::vector<std::string>{
                             "Yedekli HTBS dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım..."});
  EXPECT_TRUE(farm_unchanged());
  EXPECT_EQ(notices, 0);
  EXPECT_TRUE(work_folder_untouched());

  maint::table_copy_hooks().fail = nullptr;
  clear_told();
  ASSERT_TRUE(run("OK_12DONUS", (backup / kMatrixTable).string()));
  EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."});
  EXPECT_EQ(matrix_rows({"YM_ADI"}).front().front(), "Mısır");
  EXPECT_EQ(zeva::test::read_file(farm(kFlagTable)), zeva::test::read_file(backup / kFlagTable));
  EXPECT_TRUE(work_folder_untouched());
}

TEST_F(Conversion, SourcesThatAreRefused) {
  const struct {
    const char* method;
    std::string path;
    std::vector<std::string> boxes;
  } cases[] = {
      {"OK_12DONUS", "", {}},
      {"OK_12DONUS", "yedek/ZVAREFMAT.DBF", {}},
      {"OK_12DONUS", (data_root() / kMatrixTable).string(), {"Program dizininden farklı bir dizin seçilmedi!"}},
      {"OK_28DONUS", (maint::work_folder() / kMatrixTable).string(), {"Program dizininden farklı bir dizin seçilmedi!"}},
      {"OK_25DONUS", (source / "MATNRC.DBF").string(), {"Seçili dizinde ZEVA_Mose 2.5 RM dosyası yok!"}},
      {"OK_26DONUS", source.string(), {"Seçili dizinde ZEVA_Mose 2.6 RM dosyası yok!"}},
      // A conversion keeps the farm's tables in its backup folder: a source
      // there would be overwritten (a restore reads from there).
      {"OK_28DONUS", (maint::default_backup_folder() / kMatrixTable).string(),
       {"Seçilen klasör işletmenin yedek klasörü:\r\n\r\n" + maint::default_backup_folder().string() +
        "\r\n\r\nDönüştürmeden önce işletmenin şimdiki veritabanı dosyaları oraya yedeklenir. Dönüştürülecek "
        "dosyaları başka bir klasöre kopyalayıp oradan dönüştürünüz."}},
  };
  fs::create_directories(maint::work_folder());
  std::string why;
  ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
  const std::string kept_backup = zeva::test::read_file(maint::default_backup_folder() / kMatrixTable);
  for (const auto& c : cases) {
    clear_told();
    EXPECT_FALSE(run(c.method, c.path)) << c.path;
    EXPECT_EQ(told, c.boxes) << c.path;
  }
  EXPECT_TRUE(farm_unchanged());
  EXPECT_EQ(zeva::test::read_file(maint::default_backup_folder() / kMatrixTable), kept_backup);
}

// Another program that reads the old matrix for a moment (its table open
// alone, as any reader of a moment has it) as the conversion opens it: the
// conversion waits for it, the windows told, and goes through once it ends.
TEST_F(Conversion, AnOldTableAnotherProgramReadsForAMomentIsWaitedFor) {
  make_tables(R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; KM C(11)', [
  (0, 'BIRIM', '', False, '%'),
  (7, 'Mısır', '4.500', False, '88.0000'),
])
)");
  const fs::path old_matrix = source / "MATNRC.DBF";
  zeva::test::ReadOfAMoment other(old_matrix);
  EXPECT_TRUE(run("OK_25DONUS", old_matrix.string()));
  EXPECT_EQ(told, std::vector<std::string>{converted("2.5")});
  EXPECT_EQ(other.waits, (std::vector<bool>{true, false}));
  EXPECT_EQ(read_back(farm(kFlagTable), "['ABRRE']"), "AGIRLIK\nKM\n");
  EXPECT_TRUE(other.let_go());
}

TEST_F(Conversion, ATableTheOtherProgramHoldsStopsTheRunBeforeAnyChange) {
  make_tables(std::string(kCurrentTables) + "table('ZVAHTBMSPEC', " + kFlagSpec + ", [])\n");
  DbfTable held;
  ASSERT_TRUE(held.open(farm(kNutrientTable)));  // exclusive, as the formulation program opens it
  {
    const zeva::test::ShortWaits waits(100);
    ASSERT_TRUE(run("OK_28DONUS", (source / "ZVAREFMAT.DBF").string()));
  }
  EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekleme işlemi başarısız...\r\n\r\nZVABMDESC.DBF dosyası "
                                           "başka bir programda açık; o programda kapatıp yeniden deneyiniz."});
  held.close();
  EXPECT_TRUE(farm_unchanged());
}

} // namespace
} // namespace zeva::maint_test

namespace zeva::maint_test {
namespace {

// Damaged versions of an older matrix: cut short, or with a field's type,
// length or name byte changed. The run never crashes, and either converts
// (the farm's tables then open and agree) or leaves the farm's tables exactly
// as they were; no work table stays behind.
TEST_F(Conversion, DamagedOldMatricesNeverLeaveAHalfConvertedFarm) {
  make_tables(R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; KM C(11); HP N(8,2); CA C(11)', [
  (0, 'BIRIM', '', False, '%', None, 'g/kg'), (7, 'Mısır', '4.500', False, '88.0000', 8.5, '0.0200')])
)");
  const fs::path file = source / "MATNRC.DBF";
  const std::string good = zeva::test::read_file(file);
  std::vector<std::string> variants;
  for (std::size_t n = 0; n < good.size(); n += 29) variants.push_back(good.substr(0, n));
  for (int field = 5; field <= 7; ++field) {
    const std::size_t at = 32 * std::size_t(field);  // the field's descriptor
    for (std::size_t offset : {std::size_t(0), std::size_t(11), std::size_t(16)})
      for (char value : {'\0', '\xFF', 'D'}) {
        std::string b = good;
        b[at + offset] = value;
        variants.push_back(b);
      }
  }
  int converted = 0, refused = 0;
  for (const std::string& bytes : variants) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    for (const char* name : kFarmTables) before[name] = zeva::test::read_file(farm(name));
    clear_told();
    maint::RM_DONUSUM_RUTS run(file, "OK_25", notice);
    EXPECT_EQ(notices, 0);
    EXPECT_FALSE(fs::exists(maint::work_folder() / "NEWBM.DBF"));
    EXPECT_FALSE(fs::exists(maint::work_folder() / "NEWMAT.DBF"));
    if (run.status() == 0) {
      ++refused;
      EXPECT_TRUE(farm_unchanged()) << told.front();
      continue;
    }
    ++converted;
    DbfTable bm, matrix;
    ASSERT_TRUE(bm.open(farm(kNutrientTable), {true, true}));
    ASSERT_TRUE(matrix.open(farm(kMatrixTable), {true, true}));
    EXPECT_GE(matrix.field_count(), 6) << "the fixed fields and the weight";
  }
  EXPECT_GT(converted, 0);
  EXPECT_GT(refused, 0);
}

} // namespace
} // namespace zeva::maint_test

namespace zeva::maint_test {
namespace {

// What a restore accepts: the four tables of a backup must belong together
// (the matrix's columns are the nutrient table's abbreviations in its order,
// and flag row n belongs to nutrient n), and every copy is read whole before
// any of them replaces a farm table.
class RestoreChecks : public Conversion {
protected:
  // A backup of the farm in `source`, then the farm as it was.
  void back_up_into_source() {
    for (const char* name : kFarmTables) fs::copy_file(farm(name), source / name, fs::copy_options::overwrite_existing);
  }
  // The farm after a nutrient save: `change` applied to the nutrient list.
  void save_nutrients(const std::function<void(maint::NutrientList&)>& change) {
    maint::NutrientList l;
    ASSERT_TRUE(l.load(nullptr));
    change(l);
    std::string error;
    ASSERT_NE(l.save(&error), maint::SaveResult::Failed) << error;
  }
  void put_farm_back() {
    const test::OutsideWrites user;
    for (const char* name : kFarmTables) ASSERT_TRUE(write_file_atomically(farm(name), before[name]));
  }
  std::vector<std::string> dot_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_set().FARMFOLDER))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
  }
  void expect_refused(const std::string& box, const std::string& what) {
    clear_told();
    ASSERT_TRUE(run("OK_12DONUS", (source / kMatrixTable).string())) << what;
    EXPECT_EQ(told, std::vector<std::string>{box}) << what;
    EXPECT_TRUE(farm_unchanged()) << what;
    EXPECT_EQ(dot_files(), std::vector<std::string>{}) << what;
    EXPECT_TRUE(work_folder_untouched()) << what;
  }
};

TEST_F(RestoreChecks, ABackupWhoseTablesDoNotBelongTogetherIsRefused) {
  const std::string head = "Yedekteki veritabanı dosyaları birbirine uymuyor; yedekten alınmadı!\r\n\r\n";
  const std::string tail = "\r\n\r\nİşletmenin veritabanı dosyaları önceki halleriyle duruyor.";
  std::size_t nutrients = 0;
  {
    DbfTable t;
    ASSERT_TRUE(t.open(farm(kNutrientTable), {true, true}));
    nutrients = t.reccount();
  }
  auto add_hamlif = [](maint::NutrientList& l) {
    ASSERT_EQ(l.insert_blank(3), maint::RowFault::None);
    ASSERT_EQ(l.apply(3, {true, true, "Ham Lif", "HAMLIF", "%", "2"}), maint::AbbreviationFault::None);
  };
  auto move_linol = [](maint::NutrientList& l) {
    ASSERT_EQ(l.choose(l.rows().size() - 1), maint::RowFault::None);
    ASSERT_TRUE(l.move_chosen(2).moved);
  };
  const struct {
    const char* what;
    std::function<void(maint::NutrientList&)> change;
    std::vector<const char*> newer;  // tables of the backup taken after the change
    std::string box;
  } cases[] = {
      {"a matrix from before a new nutrient", add_hamlif, {kNutrientTable, kFlagTable},
       head + "Referans matriste (ZVAREFMAT.DBF) şu besin maddelerinin sütunu yok: HAMLIF." + tail},
      {"a nutrient table from before a new nutrient", add_hamlif, {kMatrixTable},
       head + "Referans matrisin şu sütunları besin maddesi tanımlarında (ZVABMDESC.DBF) yok: HAMLIF." + tail},
      {"a flag table from before a new nutrient", add_hamlif, {kMatrixTable, kNutrientTable},
       head + "Hayvan türü BM özelliklerinde (ZVAHTBMSPEC.DBF) " + std::to_string(nutrients) +
           " satır, besin maddesi tanımlarında " + std::to_string(nutrients + 1) + " satır var." + tail},
      {"a matrix from before a move", move_linol, {kNutrientTable, kFlagTable},
       head + "Referans matrisin sütunları besin maddesi tanımlarının sırasında değil." + tail},
  };
  for (const auto& c : cases) {
    back_up_into_source();
    save_nutrients(c.change);
    for (const char* name : c.newer) fs::copy_file(farm(name), source / name, fs::copy_options::overwrite_existing);
    put_farm_back();
    expect_refused(c.box, c.what);
  }
  // The whole backup of either state is taken.
  back_up_into_source();
  clear_told();
  ASSERT_TRUE(run("OK_12DONUS", (source / kMatrixTable).string()));
  EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."});
}

// A backup's matrix whose header claims 100,000 records: the farm's own matrix
// stays live while the box is up (a kill then leaves the farm whole), and no
// copy stays behind.
TEST_F(RestoreChecks, ADamagedTableOfTheBackupNeverBecomesTheFarms) {
  back_up_into_source();
  std::string bytes = zeva::test::read_file(source / kMatrixTable);
  const std::uint32_t claimed = 100000;
  std::memcpy(bytes.data() + 4, &claimed, 4);
  ASSERT_TRUE(write_file_atomically(source / kMatrixTable, bytes));
  bool farm_whole_while_shown = false;
  notice.tell = [&](const Notice& n) {
    farm_whole_while_shown = farm_unchanged();
    told.push_back(n.text);
  };
  ASSERT_TRUE(run("OK_12DONUS", (source / kMatrixTable).string()));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("ZVAREFMAT.DBF veri dosyası açılamadı! : ", 0), 0u) << told[0];
  EXPECT_TRUE(farm_whole_while_shown);
  EXPECT_TRUE(farm_unchanged());
  EXPECT_EQ(dot_files(), std::vector<std::string>{});
  EXPECT_TRUE(work_folder_untouched());
}

// Temp_Data replaced by a link to another folder holding tables of the farm's
// names: neither a conversion nor the next opening of the farm writes or
// removes anything through it. The farm's backup folder replaced by a link: the
// conversion, which keeps the farm's tables there, is refused before it
// replaces anything, and the link's target stays as it was.
TEST_F(RestoreChecks, WorkAndBackupFoldersThatAreLinksAreNotWrittenThrough) {
  make_tables(R"(
table('MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; KM C(11)', [(0, 'BIRIM', '', False, '%'), (1, 'Arpa', '3.100', False, '89.0000')])
)");
  const fs::path elsewhere = zeva::test::fresh_dir("baska");
  for (const char* name : kFarmTables) fs::copy_file(farm(name), elsewhere / name);
  auto there = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(elsewhere)) files[e.path().filename().string()] = zeva::test::read_file(e.path());
    return files;
  };
  const auto kept = there();
  fs::remove_all(maint::work_folder());
  fs::create_directory_symlink(elsewhere, maint::work_folder());
  ASSERT_TRUE(run("OK_25DONUS", (source / "MATNRC.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{converted("2.5")});
  EXPECT_TRUE(maint::open_farm("Temel", nullptr));
  EXPECT_EQ(there(), kept);

  for (const char* name : kFarmTables) before[name] = zeva::test::read_file(farm(name));
  fs::remove(maint::work_folder());
  fs::remove_all(maint::default_backup_folder());
  fs::create_directory_symlink(elsewhere, maint::default_backup_folder());
  clear_told();
  ASSERT_TRUE(run("OK_25DONUS", (source / "MATNRC.DBF").string()));
  EXPECT_EQ(told, std::vector<std::string>{maint::default_backup_folder().string() +
                                           ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı.\r\n\r\n"
                                           "Veritabanı dosyaları alınmadı; açık işletmenin dosyaları değişmedi."});
  EXPECT_TRUE(farm_unchanged());
  EXPECT_EQ(there(), kept);
}

// A restore from a folder that a backup left half-written, or is writing now:
// the farm never gets tables of two backups. The scenario: a backup into a
// folder, an animal type inserted (every flag row shifts), a second backup
// into the same folder stopped just before its type table is put in place.
class RestoreFromAHalfWrittenBackup : public Conversion {
protected:
  void SetUp() override {
    Conversion::SetUp();
    ASSERT_TRUE(maint::backup_farm(source.string(), notice));
    maint::AnimalTypeList l;
    ASSERT_TRUE(l.load(nullptr));
    ASSERT_EQ(l.insert_blank(0), maint::AnimalTypeList::Fault::None);
    l.rename(0, "Bıldırcın");
    std::string error;
    ASSERT_TRUE(l.save(&error)) << error;
    for (const char* name : kFarmTables) after[name] = zeva::test::read_file(farm(name));
    put_farm_back();
    clear_told();
  }
  void put_farm_back() {
    const test::OutsideWrites user;
    for (const char* name : kFarmTables) ASSERT_TRUE(write_file_atomically(farm(name), before[name]));
  }
  // Starts the second backup (of the farm after the insertion) in another
  // program that stops at the type table's rename: killed there, or kept
  // waiting there when `keep_alive` (then that program, else none).
  std::unique_ptr<zeva::test::OtherProgram> second_backup(bool keep_alive) {
    {
      const test::OutsideWrites user;
      for (const char* name : kFarmTables) EXPECT_TRUE(write_file_atomically(farm(name), after[name]));
    }
    auto backup = std::make_unique<zeva::test::OtherProgram>(zeva::test::OtherProgram::Job{
        [this] { return maint::backup_farm(source.string(), {}); }, std::string("put ") + kAnimalTypeTable});
    EXPECT_TRUE(backup->begin());
    if (!keep_alive) {
      EXPECT_TRUE(backup->kill());
      backup.reset();
    }
    put_farm_back();
    return backup;
  }
  bool farm_is(const std::map<std::string, std::string>& tables) {
    for (const char* name : kFarmTables)
      if (zeva::test::read_file(farm(name)) != tables.at(name)) return false;
    return true;
  }
  // What the restore's settling of the folder says of the killed backup it
  // finished, after `head`.
  std::string backup_finished(const std::string& head = "Bir program (bu programın önceki bir çalışması ya da "
                                                        "başka bir program) bir işlemin ortasında kapanmıştı.") const {
    return head + "\r\n\r\nYarıda kalmış bir yedekleme tamamlandı: " + source.string() + " klasöründeki " +
           kAnimalTypeTable + " yeni haliyle.";
  }
  std::vector<std::string> set_files_in_source() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(source))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
  }
  std::map<std::string, std::string> after;
};

TEST_F(RestoreFromAHalfWrittenBackup, AKilledBackupIsFinishedFirst) {
  second_backup(false);
  // The folder holds the new flag table, the old type table and the set's files.
  ASSERT_NE(set_files_in_source(), std::vector<std::string>{});
  ASSERT_EQ(zeva::test::read_file(source / kFlagTable), after[kFlagTable]);
  ASSERT_NE(zeva::test::read_file(source / kAnimalTypeTable), after[kAnimalTypeTable]);
  ASSERT_TRUE(run("OK_12DONUS", (source / kMatrixTable).string()));
  EXPECT_EQ(told, (std::vector<std::string>{backup_finished(), "Veritabanı yedekten alma işlemi tamamlandı..."}));
  EXPECT_TRUE(farm_is(after));
  EXPECT_EQ(set_files_in_source(), std::vector<std::string>{});
}

TEST_F(RestoreFromAHalfWrittenBackup, ABackupAtWorkInTheFolderIsRefused) {
  const auto backup = second_backup(true);
  EXPECT_FALSE(run("OK_12DONUS", (source / kMatrixTable).string()));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("Seçilen klasörde (" + source.string() + ") yarım kalmış ya da süren bir yedekleme var: ", 0),
            0u)
      << told[0];
  // The tables the backup at work changes, by name; no hidden name.
  for (const char* name : {kFlagTable, kAnimalTypeTable}) EXPECT_NE(told[0].find(name), std::string::npos) << told[0];
  EXPECT_EQ(told[0].find(".~"), std::string::npos) << told[0];
  EXPECT_TRUE(farm_unchanged());
  EXPECT_TRUE(backup->kill());
  // Its process gone, the set is finished and the restore takes the new backup.
  clear_told();
  ASSERT_TRUE(run("OK_12DONUS", (source / kMatrixTable).string()));
  EXPECT_EQ(told, (std::vector<std::string>{backup_finished(), "Veritabanı yedekten alma işlemi tamamlandı..."}));
  EXPECT_TRUE(farm_is(after));
}

// The killed backup's tables held by another program (their save locks, as a
// settling of them holds them), which lets go of them one after another in the
// order the backup's record puts them, each a little before a wait of its own
// would end: the restore's settling of the folder waits within one allowance
// in all, then refuses the restore, saying why; once they are free, the
// restore finishes the backup and takes it.
TEST_F(RestoreFromAHalfWrittenBackup, AKilledBackupHeldByAnotherProgramIsWaitedForWithinOneAllowance) {
  second_backup(false);
  std::vector<fs::path> tables;
  for (const auto& e : fs::directory_iterator(source)) {
    if (!is_intent_name(e.path().filename().string())) continue;
    std::istringstream record(zeva::test::read_file(e.path()));
    for (std::string line; std::getline(record, line);)
      if (line.starts_with("put\t")) tables.push_back(source / line.substr(4, line.find('\t', 4) - 4));
  }
  ASSERT_GE(tables.size(), 2u);
  constexpr int kWait = 1000;
  {
    const struct ShortWait {
      ShortWait() { file_guard_testing::save_wait_ms = kWait; }
      ~ShortWait() { file_guard_testing::save_wait_ms = 5000; }
    } shortened;
    zeva::test::OtherProgram other(tables, FileGuard::Use::Shared, true);
    ASSERT_TRUE(other.there());
    {
      const zeva::test::WaitTime time(zeva::test::every(std::chrono::milliseconds(kWait * 8 / 10),
                                                        [&other] { EXPECT_TRUE(other.let_go_of_next()); }));
      EXPECT_FALSE(run("OK_12DONUS", (source / kMatrixTable).string()));
    }
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    EXPECT_NE(told[0].find("\r\n\r\n" + tables[1].filename().string() +
                           " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.\r\n\r\nVeritabanı "
                           "dosyaları alınmadı; açık işletmenin dosyaları değişmedi."),
              std::string::npos)
        << told[0];
    EXPECT_TRUE(farm_unchanged());
  }
  // The settling put off before is no program that stopped.
  clear_told();
  ASSERT_TRUE(run("OK_12DONUS", (source / kMatrixTable).string()));
  EXPECT_EQ(told, (std::vector<std::string>{backup_finished("Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı."),
                                            "Veritabanı yedekten alma işlemi tamamlandı..."}));
  EXPECT_TRUE(farm_is(after));
}

// A backup put into the folder while the restore copies its tables: the
// tables copied before it and those after it belong to two backups.
TEST_F(RestoreFromAHalfWrittenBackup, ABackupPutInPlaceDuringTheCopyIsRefused) {
  bool backed_up = false;
  zeva::test::ScopedIoFault fault([&](io_testing::Step, const fs::path& file) {
    if (backed_up || file.parent_path() != folder_set().FARMFOLDER ||
        file.filename().string().find(fs::path(kAnimalTypeTable).stem().string()) == std::string::npos)
      return 0;
    backed_up = true;
    const test::OutsideWrites other_program;
    for (const char* name : kFarmTables) fs::copy_file(farm(name), source / name, fs::copy_options::overwrite_existing);
    // The type table after the insertion, as the second backup would put it.
    EXPECT_TRUE(write_file_atomically(source / kAnimalTypeTable, after[kAnimalTypeTable]));
    return 0;
  });
  ASSERT_TRUE(run("OK_12DONUS", (source / kMatrixTable).string()));
  ASSERT_TRUE(backed_up);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("Seçilen klasördeki veritabanı dosyaları okunurken değişti (", 0), 0u) << told[0];
  EXPECT_TRUE(farm_unchanged());
}

// A backup folder that holds more than a backup: names of ours on what is no
// file, changes whose files lie there and changes of the tables a restore reads.
// The farm is changed after its backup, so that a restore shows.
class RestoreSourceFolder : public Conversion {
protected:
  void SetUp() override {
    Conversion::SetUp();
    ASSERT_TRUE(maint::backup_farm(source.string(), notice));
    for (const auto& e : fs::directory_iterator(source)) backup[e.path().filename().string()] = zeva::test::read_file(e.path());
    maint::AnimalTypeList l;
    ASSERT_TRUE(l.load(nullptr));
    l.rename(0, "Bıldırcın");
    std::string error;
    ASSERT_TRUE(l.save(&error)) << error;
    for (const char* name : kFarmTables) changed[name] = zeva::test::read_file(farm(name));
  }
  // The backup alone in the folder, the farm changed since.
  void reset() {
    const test::OutsideWrites user;
    for (const auto& e : fs::directory_iterator(source)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : backup) ASSERT_TRUE(write_file_atomically(source / name, bytes));
    for (const char* name : kFarmTables) ASSERT_TRUE(write_file_atomically(farm(name), changed[name]));
    clear_told();
  }
  bool farm_is(const std::map<std::string, std::string>& tables) {
    for (const char* name : kFarmTables)
      if (zeva::test::read_file(farm(name)) != tables.at(name)) return false;
    return true;
  }
  // A copy of a change of two folders: `target` in the folder (its number 1),
  // a formula in a data folder that is not there. A part, or the main record
  // (the folder first) saying forward.
  std::string copy_naming(const std::string& target, bool part, const std::string& new_bytes = "yeni") const {
    IntentRecord r;
    r.version = 3;  // parts belong to the layout before
    r.id = kId;
    r.kind = "set_save";
    r.folders = part ? std::vector<fs::path>{"/yok/Data", source} : std::vector<fs::path>{source, "/yok/cubuk"};
    r.part = part ? 1 : -1;
    r.state = ChangeState::Forward;
    IntentEntry formula, file;
    formula.folder = part ? 0 : 1;
    formula.target = "SETA.QXD";
    file.folder = part ? 1 : 0;
    file.target = target;
    for (IntentEntry* e : {&formula, &file}) {
      e->new_hash = text_hash(new_bytes);
      e->new_size = new_bytes.size();
      e->old_hash = text_hash("eski");
      e->old_size = 4;
    }
    r.entries = {formula, file};
    return format_intent_record(r);
  }
  static constexpr const char* kId = "0123456789abcdef0123456789abcdef";
  std::map<std::string, std::string> backup, changed;
};

// A FIFO, a device, a socket, a link or a folder under the names of a record, a
// part and a temporary of a table read: neither the restore from the folder nor
// a backup into it waits on them, takes them for a change or touches them.
TEST_F(RestoreSourceFolder, WhatIsNoFileUnderANameOfOursIsNoChange) {
  auto things = zeva::test::things_that_are_no_file();
  things.push_back({"a folder", "", [](const fs::path& p) { return fs::create_directory(p); }});
  const std::string names[] = {".~zvset." + std::string(kId), ".~zvpart." + std::string(kId),
                               std::string(".") + kNutrientTable + ".~zvAb12Cd"};
  for (const auto& thing : things) {
    reset();
    std::map<std::string, std::string> looks;
    for (const std::string& name : names) {
      ASSERT_TRUE(thing.make(source / name)) << thing.what;
      looks[name] = zeva::test::look_of(source / name);
    }
    EXPECT_TRUE(zeva::test::returns_without_waiting(source / names[0], [&] {
      EXPECT_TRUE(maint::backup_farm(source.string(), notice));
      {
        const test::OutsideWrites user;
        ASSERT_TRUE(write_file_atomically(farm(kAnimalTypeTable), changed[kAnimalTypeTable]));
      }
      run("OK_12DONUS", (source / kMatrixTable).string());
    })) << thing.what;
    // The record's name is told like a damaged record by the settling of each
    // command, before its own box.
    const std::string damaged = "Yarıda kalmış bir işlemin kaydı okunamıyor (bozulmuş ya da dışarıdan "
                                "değiştirilmiş): " + (source / names[0]).string();
    ASSERT_EQ(told.size(), 4u) << thing.what << testing::PrintToString(told);
    EXPECT_EQ(told[0].rfind(damaged, 0), 0u) << thing.what << told[0];
    EXPECT_EQ(told[1], "Veritabanı yedekleme işlemi tamamlandı...\r\n\r\n" + source.string()) << thing.what;
    EXPECT_EQ(told[2], told[0]) << thing.what;
    EXPECT_EQ(told[3], "Veritabanı yedekten alma işlemi tamamlandı...") << thing.what;
    for (const std::string& name : names) EXPECT_EQ(zeva::test::look_of(source / name), looks[name]) << thing.what;
  }
}

// What a restore finds in its folder after settling it: only a change that may
// still replace a table it reads, or a process writing there, refuses it,
// naming the tables; a change of other files, or a temporary nobody holds, does
// not. Nothing of it is touched either way.
TEST_F(RestoreSourceFolder, OnlyAChangeOfTheTablesReadRefusesTheRestore) {
  const std::string part = ".~zvpart." + std::string(kId), record = ".~zvset." + std::string(kId);
  const std::string waiting = "Seçilen klasördeki (" + source.string() +
                              ") şu dosyalar henüz sonuçlanmamış bir değişikliğin içinde: ";
  const std::string refused = "\r\n\r\nVeritabanı dosyaları alınmadı; açık işletmenin dosyaları değişmedi.";
  const std::string matrix = backup.at(kMatrixTable);
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string refusal;  // "": restored
  };
  std::unique_ptr<AtomicFileWriter> writer;
  const Case cases[] = {
      {"a set save's part naming its set file", [&] { write_file_atomically(source / part, copy_naming("KARMA.QEN", true)); },
       ""},
      {"a temporary of the matrix nobody holds",
       [&] { write_file_atomically(source / (std::string(".") + kMatrixTable + ".~zvAb12Cd"), "yarım"); }, ""},
      {"a part naming the type table",
       [&] { write_file_atomically(source / part, copy_naming(kAnimalTypeTable, true)); },
       waiting + kAnimalTypeTable + ". Değişikliğin kaydı şu klasörde: /yok/Data. Değişiklik orada sonuçlandıktan "
                                    "sonra yeniden deneyiniz." + refused},
      {"a part naming the nutrient table's index in small letters",
       [&] { write_file_atomically(source / part, copy_naming("zvabmdesc.cdx", true)); },
       waiting + "zvabmdesc.cdx. Değişikliğin kaydı şu klasörde: /yok/Data. Değişiklik orada sonuçlandıktan sonra "
                 "yeniden deneyiniz." + refused},
      {"a part naming the type table, cut after its name",
       [&] {
         const std::string text = copy_naming(kAnimalTypeTable, true);
         write_file_atomically(source / part, text.substr(0, text.find(kAnimalTypeTable) + std::strlen(kAnimalTypeTable) + 3));
       },
       waiting + kAnimalTypeTable + "." + refused},
      {"a main record naming the matrix, waiting for a folder that is not there",
       [&] { write_file_atomically(source / record, copy_naming(kMatrixTable, false, matrix)); },
       waiting + kMatrixTable + "." + refused},
      {"a temporary of the flag table a writer holds",
       [&] {
         writer = std::make_unique<AtomicFileWriter>();
         ASSERT_TRUE(writer->open(source / kFlagTable));
       },
       "Seçilen klasörde (" + source.string() + ") yarım kalmış ya da süren bir yedekleme var: " + kFlagTable + "." +
           refused},
  };
  for (const Case& c : cases) {
    reset();
    {
      const test::OutsideWrites user;
      c.plant();
    }
    std::map<std::string, std::string> planted;
    for (const auto& e : fs::directory_iterator(source))
      if (!backup.count(e.path().filename().string()))
        planted[e.path().filename().string()] = zeva::test::read_file(e.path());
    ASSERT_FALSE(planted.empty()) << c.what;
    run("OK_12DONUS", (source / kMatrixTable).string());
    if (c.refusal.empty()) {
      EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."}) << c.what;
      EXPECT_TRUE(farm_is(before)) << c.what;
    } else {
      EXPECT_EQ(told, std::vector<std::string>{c.refusal}) << c.what;
      EXPECT_TRUE(farm_is(changed)) << c.what;
    }
    // Copies stay as they were (a temporary nobody holds is the settling's to remove).
    for (const auto& [name, bytes] : planted) {
      if (is_atomic_temp_name(name)) continue;
      EXPECT_EQ(zeva::test::read_file(source / name), bytes) << c.what << ": " << name;
    }
    const test::OutsideWrites other_writer;  // lets its temporary go
    writer.reset();
  }
}

// The 2.5 and 2.6 commands take a table for an older matrix only when it has
// the fields the conversion carries over; any other table of that name is
// refused before anything changes.
TEST_F(Conversion, OlderSourcesWithoutTheirFieldsAreRefused) {
  const struct {
    const char* method;
    const char* file;
    std::string tables;
    std::string box;
  } cases[] = {
      {"OK_25DONUS", "MATNRC.DBF",
       "table('MATNRC', 'FEED_KOD C(15); FEED_NAME C(20); DATA_FNAME C(50)', [('ORNEK1', 'Broyler', 'a.qxd')])\n",
       "Seçilen dosya bir ZEVA_Mose 2.5 RM dosyası değil!\r\n\r\nMATNRC.DBF: ilk alanları KOD, YM_ADI, FIATI, STOKDA "
       "olmalı."},
      {"OK_25DONUS", "MATNRC.DBF", "table('MATNRC', 'YM_ADI C(30); KOD N(3,0); FIATI C(11); STOKDA L', [])\n",
       "Seçilen dosya bir ZEVA_Mose 2.5 RM dosyası değil!\r\n\r\nMATNRC.DBF: ilk alanları KOD, YM_ADI, FIATI, STOKDA "
       "olmalı."},
      {"OK_26DONUS", "MATNRC6.DBF",
       "table('MATNRC6', 'KOD N(3,0); AD C(30)', [])\n"
       "table('ZQMBMDESC', 'ABRRE C(10); NAME C(30); UNIT C(11); DECIM N(3,0)', [])\n",
       "Seçilen dizindeki dosyalar bir ZEVA_Mose 2.6 veritabanı değil!\r\n\r\nMATNRC6.DBF: şu alanlar olmalı: KOD, "
       "YM_ADI, FIATI, STOKDA."},
      {"OK_26DONUS", "MATNRC6.DBF",
       "table('MATNRC6', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L', [])\n"
       "table('ZQMBMDESC', 'KOD N(3,0); AD C(30)', [])\n",
       "Seçilen dizindeki dosyalar bir ZEVA_Mose 2.6 veritabanı değil!\r\n\r\nZQMBMDESC.DBF: şu alanlar olmalı: NAME, "
       "ABRRE, UNIT, DECIM."},
  };
  for (const auto& c : cases) {
    for (const auto& e : fs::directory_iterator(source)) fs::remove(e.path());
    make_tables(c.tables);
    clear_told();
    ASSERT_TRUE(run(c.method, (source / c.file).string())) << c.box;
    EXPECT_EQ(told, std::vector<std::string>{c.box});
    EXPECT_TRUE(farm_unchanged()) << c.box;
  }
}

} // namespace
} // namespace zeva::maint_test
