// The matrix editor's table: nutrient list, creation of a missing matrix,
// loading and saving through the ciphering server.

#include <chrono>
#include <optional>

#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "formula/reference_data.h"
#include "maint_fixture.h"
#include "maintenance/matrix_rules.h"
#include "maintenance/farms.h"
#include "maintenance/matrix_table.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "support/io_fault.h"
#include "support/test_env.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;
using maint::MatrixData;

class MatrixTable : public MaintTest {
protected:
  void SetUp() override {
    MaintTest::SetUp();
    install_and_open_base_farm();
  }
  void TearDown() override { append_retry_hooks() = AppendRetryHooks{}; }

  fs::path matrix() const { return folder_set().FARMFOLDER / kMatrixTable; }

  static std::size_t find_row(const MatrixData& m, const std::string& name) {
    for (std::size_t i = 0; i < m.rows.size(); ++i)
      if (trim(std::get<std::string>(m.rows[i][1])) == name) return i;
    return m.rows.size();
  }
  static std::string text(const MatrixData& m, std::size_t row, const std::string& field) {
    for (std::size_t f = 0; f < m.fields.size(); ++f)
      if (m.fields[f].name == field) return std::get<std::string>(m.rows[row][f]);
    return "?";
  }
  static void set(MatrixData& m, std::size_t row, const std::string& field, Usual v) {
    for (std::size_t f = 0; f < m.fields.size(); ++f)
      if (m.fields[f].name == field) m.rows[row][f] = std::move(v);
  }
};

// The matrix is put in place as one set, as the other editors' tables are: a
// folder whose disk does not confirm the new table (its sync fails) fails the
// save before anything is replaced, with the reason; the same save goes
// through once the disk holds.
TEST_F(MatrixTable, ASaveWhoseFolderCannotBeSyncedLeavesTheMatrixAsItWas) {
  MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  const std::size_t corn = find_row(m, "Mısır");
  ASSERT_LT(corn, m.rows.size());
  set(m, corn, "FIATI", std::string("     12.750"));
  const std::string before = zeva::test::read_file(matrix());
  std::string error;
  Notice failure;
  bool saved = true;
  {
    const test::ScopedIoFault fault([](io_testing::Step s, const fs::path& p) {
      std::error_code ec;
      return s == io_testing::Step::Sync && fs::is_directory(p, ec) ? EIO : 0;
    });
    saved = maint::save_matrix(m.fields, m.rows, &error, &failure);
  }
  EXPECT_FALSE(saved);
  EXPECT_NE(error.find(folder_set().FARMFOLDER.string()), std::string::npos) << error;
  EXPECT_NE(error.find(os_error_text(EIO)), std::string::npos) << error;
  EXPECT_TRUE(failure.empty()) << failure.text;
  EXPECT_EQ(zeva::test::read_file(matrix()), before);
  ASSERT_TRUE(maint::save_matrix(m.fields, m.rows, &error, &failure)) << error << failure.text;
  MatrixData again;
  ASSERT_TRUE(maint::load_matrix(&again, nullptr));
  EXPECT_EQ(text(again, find_row(again, "Mısır"), "FIATI"), "     12.750");
}

TEST_F(MatrixTable, StarterMatrixReadsDecipheredAndSavesBackCiphered) {
  std::vector<maint::MatrixNutrient> nutrients;
  ASSERT_TRUE(maint::read_matrix_nutrients(&nutrients, nullptr));
  ASSERT_GE(nutrients.size(), 3u);
  EXPECT_EQ(nutrients[0].ABRRE, "AGIRLIK");
  EXPECT_EQ(nutrients[1].ABRRE, "KM");
  EXPECT_EQ(nutrients[1].UNIT, "%");
  EXPECT_EQ(nutrients[1].DECIM, 2);

  MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  ASSERT_EQ(m.fields.size(), 5 + nutrients.size());
  EXPECT_FALSE(servers().RMSERVER);  // released after reading
  const std::size_t corn = find_row(m, "Mısır");
  ASSERT_LT(corn, m.rows.size());
  EXPECT_DOUBLE_EQ(text_to_number(text(m, corn, "FIATI")), 11.5);
  EXPECT_EQ(trim(text(m, corn, "AGIRLIK")), "1.0000");

  // A new price, a nutrient value, one row fewer and one more.
  set(m, corn, "FIATI", std::string("     12.750"));
  set(m, corn, "HP", std::string("     9.1000"));
  m.rows.erase(m.rows.begin() + std::ptrdiff_t(corn == 0 ? 1 : 0));
  Row extra = m.rows.back();
  extra[0] = double(m.rows.size() + 1);
  extra[1] = std::string("Yeni Hammadde");
  m.rows.push_back(extra);
  std::string error;
  ASSERT_TRUE(maint::save_matrix(m.fields, m.rows, &error, nullptr)) << error;

  MatrixData again;
  ASSERT_TRUE(maint::load_matrix(&again, nullptr));
  EXPECT_EQ(again.rows.size(), m.rows.size());
  EXPECT_EQ(text(again, find_row(again, "Mısır"), "FIATI"), "     12.750");
  EXPECT_EQ(text(again, find_row(again, "Mısır"), "HP"), "     9.1000");
  EXPECT_LT(find_row(again, "Yeni Hammadde"), again.rows.size());

  // Outside readers see the stored texts: prices and nutrients ciphered, the
  // weight, names and codes plain; no temporary left beside the table.
  const std::string out = python("import dbfread\nfor r in dbfread.DBF(r'" + matrix().string() +
                                 "', encoding='cp1254'):\n"
                                 "    if r['YM_ADI'].strip() == 'Mısır': print(r['FIATI'].strip() + '|' + r['HP'].strip() + "
                                 "'|' + r['AGIRLIK'].strip() + '|' + str(r['STOKDA']))\n"
                                 "print(len(dbfread.DBF(r'" + matrix().string() + "')))\n");
  EXPECT_EQ(out.find("12.750"), std::string::npos) << out;
  EXPECT_NE(out.find("|1.0000|True"), std::string::npos) << out;
  EXPECT_NE(out.find("\n" + std::to_string(m.rows.size()) + "\n"), std::string::npos) << out;
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(folder_set().FARMFOLDER))
    files += e.path().filename().string().find("ZVAREFMAT") != std::string::npos;
  EXPECT_EQ(files, 1u);
}

TEST_F(MatrixTable, MatrixOfAnotherKeyIsNeitherLoadedNorSaved) {
  MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  const std::string bytes = zeva::test::read_file(matrix());
  ASSERT_TRUE(write_setting(kCipherKeySetting, "ESKI"));
  MatrixData wrong;
  Notice failure;
  EXPECT_FALSE(maint::load_matrix(&wrong, &failure));
  EXPECT_EQ(failure.text, wrong_cipher_key_text());
  EXPECT_TRUE(wrong.rows.empty());
  std::string error;
  failure = {};
  EXPECT_FALSE(maint::save_matrix(m.fields, m.rows, &error, &failure));
  EXPECT_EQ(failure.text, wrong_cipher_key_text());
  formula::ReferenceMatrix reference;
  failure = {};
  EXPECT_FALSE(formula::load_reference_matrix(reference, &failure));
  EXPECT_EQ(failure.text, wrong_cipher_key_text());
  EXPECT_TRUE(box_texts().empty());
  EXPECT_EQ(zeva::test::read_file(matrix()), bytes);

  // Said when the farm opens, which it still does.
  Notice warning;
  failure = {};
  EXPECT_TRUE(maint::open_farm("Temel", &failure, &warning)) << failure.text;
  EXPECT_EQ(warning.text, wrong_cipher_key_text());
  EXPECT_EQ(zeva::test::read_file(matrix()), bytes);

  ASSERT_TRUE(write_setting(kCipherKeySetting, kDefaultCipherKey));
  warning = {};
  EXPECT_TRUE(maint::open_farm("Temel", &failure, &warning));
  EXPECT_TRUE(warning.empty()) << warning.text;
  MatrixData again;
  ASSERT_TRUE(maint::load_matrix(&again, nullptr));
  EXPECT_EQ(again.rows, m.rows);
}

TEST_F(MatrixTable, FailedSavesLeaveTheTableAsItWas) {
  MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  set(m, 0, "FIATI", std::string("     99.000"));
  const std::string before = zeva::test::read_file(matrix());
  std::string error;

  // An append that keeps failing until the user gives up.
  auto clock = std::chrono::steady_clock::time_point{};
  int appends = 0;
  append_retry_hooks().now = [&] { return clock; };
  append_retry_hooks().sleep = [&](std::chrono::milliseconds ms) { clock += ms; };
  append_retry_hooks().fault = [&]() -> std::optional<TableStatus> {
    if (++appends >= 5) return make_table_status(TableError::IoError, "disk dolu");
    return std::nullopt;
  };
  questions().retry = [](const Notice&) { return false; };  // the user gives up
  EXPECT_FALSE(maint::save_matrix(m.fields, m.rows, &error, nullptr));
  EXPECT_NE(error.find("disk dolu"), std::string::npos) << error;
  EXPECT_EQ(zeva::test::read_file(matrix()), before);
  append_retry_hooks() = AppendRetryHooks{};

  // The formulation program holds the matrix: the opener says so, nothing written.
  {
    DbfTable held;
    ASSERT_TRUE(held.open(matrix(), OpenOptions{false, false}));
    Notice failure;
    EXPECT_FALSE(maint::save_matrix(m.fields, m.rows, &error, &failure));
    EXPECT_TRUE(error.empty());
    EXPECT_NE(failure.text.find("ZVAREFMAT.DBF veri dosyası açılamadı! : "), std::string::npos) << failure.text;
  }
  EXPECT_EQ(zeva::test::read_file(matrix()), before);

  // More rows than the three digits of KOD can number.
  Rows many(1000, m.rows[0]);
  EXPECT_FALSE(maint::save_matrix(m.fields, many, &error, nullptr));
  EXPECT_NE(error.find("en çok 999 yem maddesi"), std::string::npos) << error;
  EXPECT_EQ(zeva::test::read_file(matrix()), before);
}

TEST_F(MatrixTable, MissingMatrixIsCreatedFromTheNutrientDefinitions) {
  // A nutrient without an abbreviation has no column; the next one takes its place.
  {
    const test::OutsideWrites outside;
    DBSERVERR bm(folder_set().FARMFOLDER / kNutrientTable, false, false);
    ASSERT_TRUE(bm.is_open());
    ASSERT_TRUE(bm.APPEND());
    bm.put_number("KOD", bm.recno());
    bm.put_text("NAME", "Adsız");
    ASSERT_TRUE(bm.APPEND());
    bm.put_number("KOD", bm.recno());
    bm.put_text("NAME", "Son Besin");
    bm.put_text("ABRRE", "SONBM");
    bm.commit();
  }
  fs::remove(matrix());
  Notice failure;
  ASSERT_TRUE(maint::create_matrix_table(&failure)) << failure.text;
  MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  ASSERT_EQ(m.rows.size(), 1u);
  EXPECT_EQ(std::get<double>(m.rows[0][0]), 1.0);
  EXPECT_EQ(trim(std::get<std::string>(m.rows[0][1])), "");
  EXPECT_EQ(m.fields.back().name, "SONBM");
  std::vector<maint::MatrixNutrient> nutrients;
  ASSERT_TRUE(maint::read_matrix_nutrients(&nutrients, nullptr));
  EXPECT_EQ(m.fields.size(), 5 + nutrients.size());
  EXPECT_EQ(maint::nutrient_field(nutrients, nutrients.back().KOD), m.fields.size());

  // Without nutrient definitions nothing is created; the opener's notice says why.
  fs::remove(matrix());
  fs::remove(folder_set().FARMFOLDER / kNutrientTable);
  EXPECT_FALSE(maint::create_matrix_table(&failure));
  EXPECT_FALSE(fs::exists(matrix()));
  EXPECT_EQ(failure.text, "ZVABMDESC.DBF dosyası yok..!");
}

// A nutrient table a restore brought in, whose KOD and DECIM hold numbers no
// int can take (1e99, 1e14, -5e12): both programs read them as none.
TEST_F(MatrixTable, NutrientNumbersOutOfRangeReadAsNone) {
  fs::copy_file(zeva::test::fixtures_dir() / "hardening" / "BIGDECIM.DBF", folder_set().FARMFOLDER / kNutrientTable,
                fs::copy_options::overwrite_existing);
  std::vector<maint::MatrixNutrient> nutrients;
  ASSERT_TRUE(maint::read_matrix_nutrients(&nutrients, nullptr));
  ASSERT_EQ(nutrients.size(), 3u);
  formula::NutrientDefinitions definitions;
  ASSERT_TRUE(formula::load_nutrient_definitions(definitions));
  ASSERT_EQ(definitions.size(), 3u);
  const int kod[] = {1, 0, 3}, decim[] = {4, 0, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(nutrients[i].KOD, kod[i]) << i;
    EXPECT_EQ(nutrients[i].DECIM, decim[i]) << i;
    EXPECT_EQ(definitions[i].KOD, kod[i]) << i;
    EXPECT_EQ(definitions[i].DECIM, decim[i]) << i;
  }
}

} // namespace
} // namespace zeva::maint_test
