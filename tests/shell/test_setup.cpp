#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shared_tables/cipher_server.h"
#include "common/folder_set.h"
#include "shared_tables/reference_tables.h"
#include "common/turkish_text.h"
#include "shared_tables/user_table.h"
#include "platform/folder_lock.h"
#include "platform/settings.h"
#include "platform/table/dbf_table.h"
#include "formula/formula_model.h"
#include "optimizer/glpk_judge.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "shared_tables/feed_code_table.h"
#include "mixes/multi_mix.h"
#include "mixes/quiet_hooks.h"
#include "shell/setup.h"
#include "mixes/single_mix.h"
#include "startup/shell_fixture.h"
#include "support/write_guard.h"

namespace zeva::shell_test {
namespace {

namespace fs = std::filesystem;
using namespace zeva::shell;

fs::path starter_source() { return zeva::test::source_dir() / "data" / "starter"; }

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A small starter source: two animal types, three nutrients, two ingredients.
fs::path small_source(const fs::path& dir, const std::string& ingredient_line = "Mısır;Tahıl;11.5;T;88;8.5") {
  write_file(dir / "starter" / "animal_types.csv", "# comment\n1;Piliç\n2;İnek\n");
  write_file(dir / "starter" / "nutrients.csv",
             "AGIRLIK;Ağırlık;Kg/Kg;4;1,2\nKM;Kuru Madde;%;2;1,2\nHP;Ham Protein;%;3;2\n");
  write_file(dir / "starter" / "ingredients.csv",
             "name;group;price;stock;KM;HP\n" + ingredient_line + "\nSoya;Küspe;;F;89;\n");
  return dir;
}

TEST_F(ShellTest, StarterSourceOfTheRepositoryReads) {
  StarterData data;
  std::string error;
  ASSERT_TRUE(read_starter(starter_source(), &data, &error)) << error;
  EXPECT_EQ(data.animal_types.size(), 10u);
  ASSERT_GE(data.nutrients.size(), 3u);
  EXPECT_EQ(data.nutrients[0].abbreviation, "AGIRLIK");
  EXPECT_EQ(data.nutrients[1].abbreviation, "KM");
  EXPECT_GE(data.ingredients.size(), 30u);
  EXPECT_EQ(data.ingredients[0].name, "Mısır");
}

TEST_F(ShellTest, StarterTablesAsOutsideReadersSeeThem) {
  const fs::path src = small_source(zeva::test::fresh_dir("src"));
  const fs::path out = zeva::test::fresh_dir("db");
  StarterData data;
  std::string error;
  ASSERT_TRUE(read_starter(src / "starter", &data, &error)) << error;
  ASSERT_TRUE(write_starter_database(data, out, &error)) << error;
  EXPECT_TRUE(has_reference_database(out));
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4) << "staging left behind";

  const std::string script = R"(
import sys, dbfread
d = sys.argv[1]
def rows(n): return list(dbfread.DBF(d + '/' + n, encoding='cp1254', char_decode_errors='strict'))
for r in rows('ZVABMDESC.DBF'): print('N', r['KOD'], r['NAME'], r['ABRRE'], r['UNIT'], r['DECIM'])
for r in rows('ZVAHATUKOD.DBF'): print('T', r['KOD'], r['HTNAME'])
for r in rows('ZVAHTBMSPEC.DBF'): print('F', r['KOD'], r['ABRRE'], r['1'], r['2'], r['3'])
t = dbfread.DBF(d + '/ZVAREFMAT.DBF', encoding='cp1254')
print('M', ','.join(t.field_names))
for r in t: print('R', r['KOD'], r['YM_ADI'], r['STOKDA'], r['GRUBU'], '[%s]' % r['AGIRLIK'], '[%s]' % r['FIATI'], '[%s]' % r['KM'], '[%s]' % r['HP'])
)";
  std::string output;
  ASSERT_EQ(zeva::test::run_capture({zeva::test::system_python(), "-c", script, out.string()}, &output), 0) << output;
  std::istringstream lines(output);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  const std::vector<std::string> head = {
      "N 1 Ağırlık AGIRLIK Kg/Kg 4", "N 2 Kuru Madde KM % 2", "N 3 Ham Protein HP % 3",
      "T 1 Piliç", "T 2 İnek",
      "F 1 AGIRLIK True True False", "F 2 KM True True False", "F 3 HP False True False",
      "M KOD,YM_ADI,FIATI,STOKDA,GRUBU,AGIRLIK,KM,HP"};
  ASSERT_GE(got.size(), head.size() + 2);
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(got[i], head[i]);
  // Weight plain; price and nutrients ciphered: no longer numbers in the file, blanks stay blank.
  const std::string& r1 = got[head.size()];
  EXPECT_EQ(r1.rfind("R 1 Mısır True Tahıl [     1.0000] [", 0), 0u) << r1;
  EXPECT_EQ(r1.find("11.50"), std::string::npos) << r1;
  EXPECT_EQ(r1.find("88.00"), std::string::npos) << r1;
  EXPECT_EQ(got[head.size() + 1].rfind("R 2 Soya False Küspe [     1.0000] [] [", 0), 0u) << got[head.size() + 1];
  EXPECT_NE(got[head.size() + 1].find("] []"), std::string::npos) << "blank HP stays blank";

  // Through the ciphering server the values read as written.
  CRYPTDBSERVER m(out / kMatrixTable, true, true);
  ASSERT_TRUE(m.is_open());
  m.NOENCRYPTKEYS();
  m.go_top();
  EXPECT_EQ(std::get<std::string>(m.FIELDGET("FIATI")), "      11.50");
  EXPECT_EQ(std::get<std::string>(m.FIELDGET("KM")), "      88.00");
  EXPECT_EQ(std::get<std::string>(m.FIELDGET("HP")), "      8.500");
  EXPECT_EQ(judge_matrix(m), MatrixState::Ciphered);
}

TEST_F(ShellTest, FaultyStarterLineNamesItsPlaceAndWritesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"Mısır;Tahıl;on bir;T;88;8.5", "ingredients.csv:2"},
      {"Mısır;Tahıl;11.5;E;88;8.5", "ingredients.csv:2"},
      {"Mısır;Tahıl;11.5;T;88", "ingredients.csv:2"},
      {"Mısır;Tahıl;11.5;T;8x8;8.5", "ingredients.csv:2"},
  };
  for (const auto& [line, where] : cases) {
    const fs::path src = small_source(zeva::test::fresh_dir("src"), line);
    StarterData data;
    std::string error;
    EXPECT_FALSE(read_starter(src / "starter", &data, &error)) << line;
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
  const fs::path src = small_source(zeva::test::fresh_dir("src"));
  write_file(src / "starter" / "ingredients.csv", "name;group;price;stock;XYZ\nA;B;1;T;2\n");
  StarterData data;
  std::string error;
  EXPECT_FALSE(read_starter(src / "starter", &data, &error));
  EXPECT_NE(error.find("XYZ"), std::string::npos) << error;
}

TEST_F(ShellTest, StarterDatabaseNeverReplacesAnExistingOne) {
  const fs::path src = small_source(zeva::test::fresh_dir("src"));
  const fs::path out = zeva::test::fresh_dir("db");
  write_file(out / "zvabmdesc.dbf", "not ours");
  StarterData data;
  std::string error;
  ASSERT_TRUE(read_starter(src / "starter", &data, &error));
  EXPECT_FALSE(write_starter_database(data, out, &error));
  EXPECT_FALSE(fs::exists(out / kMatrixTable));
}

TEST_F(ShellTest, SetupLaysProgramFolderSettingAndStarterDatabase) {
  const fs::path src = small_source(zeva::test::fresh_dir("src"));
  write_file(src / "PDF_Data" / "courier.ftb", "widths");
  std::ostringstream log;
  ASSERT_EQ(run_setup({prog(), src}, log), 0) << log.str();
  EXPECT_EQ(read_setting("QENpath"), prog().string());
  EXPECT_TRUE(fs::exists(prog() / kUserTable));
  EXPECT_TRUE(fs::exists(prog() / kUserIndex));
  std::ifstream fonts(prog() / "PDF_Data" / "courier.ftb");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(fonts), {}), "widths");
  for (const char* t : {kMatrixTable, kNutrientTable, kAnimalTypeTable, kFlagTable, "QEN12OPRSVTD.DBF"})
    EXPECT_TRUE(fs::exists(data_root() / t)) << t;
  EXPECT_TRUE(fs::is_directory(data_root() / "Data"));

  // Again, over a database the user has since changed: it stays as it is.
  const auto stamp = fs::last_write_time(data_root() / kMatrixTable);
  {
    const test::OutsideWrites user;
    DbfTable m;
    ASSERT_TRUE(m.open(data_root() / kMatrixTable));
    m.go_top();
    ASSERT_TRUE(m.put_text("YM_ADI", "Değişti"));
  }
  std::ostringstream again;
  ASSERT_EQ(run_setup({prog(), src}, again), 0) << again.str();
  DbfTable m;
  ASSERT_TRUE(m.open(data_root() / kMatrixTable, {true, true}));
  m.go_top();
  EXPECT_EQ(trim(m.get_text("YM_ADI")), "Değişti");
  EXPECT_NE(fs::last_write_time(data_root() / kMatrixTable), stamp);
}

// Every code of the starter feed-code table names a sample that is there, opens
// and solves to the optimum glpsol finds for the same programme, which it holds
// as its saved solution; the samples make a set as they are. A sample the user
// deleted comes back with the next setup; one the user changed stays.
TEST_F(ShellTest, SetupLaysASolvableSampleForEveryStarterFeedCode) {
  std::ostringstream log;
  ASSERT_EQ(run_setup({prog(), zeva::test::source_dir() / "data"}, log), 0) << log.str();
  ASSERT_TRUE(startup::read_folders(nullptr));
  ASSERT_TRUE(startup::APP_INITIALIZE(test::scripted_notices()));
  ASSERT_TRUE(startup::choose_farm(kBaseFarm, nullptr));
  mixes::set_quiet_hooks();  // the documents without a shell window
  const auto codes = zeva::GETFKODLIST(nullptr);
  ASSERT_EQ(codes.size(), 5u) << log.str();
  for (const auto& [code, file] : codes) {
    SCOPED_TRACE(code);
    const fs::path path = folder_set().DATAFOLDER / file;
    ASSERT_TRUE(fs::is_regular_file(path));
    ASSERT_TRUE(mixes::single_mix().DOOPENFILE_SB(path.string()));
    EXPECT_GE(formula::sb().ingredient_count(), 10u);
    const double saved_cost = formula::sb().NFKCMALIYETI;
    mixes::SB_ROPTIMIZER opt(nullptr);
    ASSERT_EQ(opt.RESULT(), 1);
    EXPECT_TRUE(opt.LOPTI_);
    const test::GlpkVerdict judge = test::glpsol_solve(opt.problem());
    ASSERT_TRUE(judge.ran) << judge.output;
    EXPECT_EQ(judge.status, "OPTIMAL");
    EXPECT_NEAR(opt.cost(), judge.objective, 1e-6 * judge.objective);
    EXPECT_NEAR(saved_cost, opt.cost(), 1e-3) << "laid with its optimum saved";
    mixes::single_mix().CLOSEDATA();
  }
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
  // A set takes only formulas with a saved solution: the samples make one at once.
  std::vector<formula::SetRow> rows;
  for (const auto& [code, file] : codes) rows.push_back({code, "10", file});
  std::string why;
  ASSERT_TRUE(mixes::multi_mix().new_set(rows, "Örnekler", &why)) << why;
  EXPECT_EQ(formula::mbset().members.size(), 5u);
  EXPECT_EQ(box_texts(), std::vector<std::string>{});

  fs::remove(folder_set().DATAFOLDER / "ORNEK3.QXD");
  write_file(folder_set().DATAFOLDER / "ORNEK2.QXD", "mine");
  std::ostringstream again;
  ASSERT_EQ(run_setup({prog(), zeva::test::source_dir() / "data"}, again), 0) << again.str();
  EXPECT_TRUE(fs::is_regular_file(folder_set().DATAFOLDER / "ORNEK3.QXD")) << again.str();
  EXPECT_EQ(zeva::test::read_file(folder_set().DATAFOLDER / "ORNEK2.QXD"), "mine");
}

TEST_F(ShellTest, SetupWithoutStarterSourceFailsButKeepsTheProgramFolder) {
  std::ostringstream log;
  EXPECT_EQ(run_setup({prog(), zeva::test::fresh_dir("empty")}, log), 1);
  EXPECT_NE(log.str().find("animal_types.csv"), std::string::npos) << log.str();
  EXPECT_FALSE(has_reference_database(data_root()));
  EXPECT_EQ(read_setting("QENpath"), prog().string());
}

} // namespace
} // namespace zeva::shell_test
