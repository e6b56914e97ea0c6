// Single-mix open, close, save, save-as and new file over the formula model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/file_functions.h"
#include "common/report_file.h"
#include "common/turkish_text.h"
#include "formula/data_file.h"
#include "optimizer/optimizer_state.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/folder_lock.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "platform/table/dbf_table.h"
#include "reports/pdf_report.h"
#include "reports/sb_reporter.h"
#include "shared_tables/cipher_server.h"
#include "single_fixture.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
using formula::sb;

namespace {

// Price of the first ingredient as stored in a data file.
std::string stored_price(const fs::path& file) {
  DbfTable t;
  EXPECT_TRUE(t.open(file, {.shared = true, .read_only = true}));
  t.go_top();
  return t.get_text(3);
}

} // namespace

TEST_F(SingleMixTest, OpensTheExampleAndSetsMenuCaptionAndCode) {
  const fs::path file = example();
  ASSERT_TRUE(mixes::ADDFEEDKOD("BR-02", "Piliç büyütme", "ORNEK.QXD", test::scripted_notices()));
  std::string caption;
  fs::path selected;
  int ingredient_window = 0;
  mixes::MenuState state;
  sm().hooks.caption = [&](const std::string& c) { caption = c; };
  sm().hooks.select_code = [&](const fs::path& p) { selected = p; };
  sm().hooks.open_ingredients = [&] { ++ingredient_window; };
  sm().hooks.menu_state = [&](const mixes::MenuState& s) { state = s; };

  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string(), 'E'));
  EXPECT_EQ(sm().SBDATAFILE, file);
  EXPECT_EQ(caption, "ZEVA_Tuvo 1.2 - [Temel İşletme]> ORNEK.QXD");
  EXPECT_EQ(mixes::KODBUL(selected, test::scripted_notices()), "BR-02");
  EXPECT_EQ(ingredient_window, 1);
  EXPECT_TRUE(state.open && state.lists && state.solve);
  EXPECT_TRUE(sb().invariants_hold());

  // The same file again only shows its code.
  selected.clear();
  EXPECT_FALSE(sm().DOOPENFILE_SB(file.string(), 'E'));
  EXPECT_EQ(selected, file);
  EXPECT_EQ(ingredient_window, 1);
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(SingleMixTest, RefusedPathsKeepTheOpenFile) {
  const fs::path file = example();
  fs::copy_file(file, data_folder() / ".QXD");  // a formula under a name that is only an extension
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  struct Case {
    std::string path, message;
  } cases[] = {
      {(data_folder() / "ORNEK.TXT").string(), "ORNEK.TXT dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."},
      {(data_folder() / "YOK.QXD").string(), "YOK.QXD dosyası bulunamıyor..."},
      {(data_folder() / ".QXD").string(), ".QXD dosyası bir ZEVA_Tuvo 1.2 veri dosyası değil..."},
  };
  for (const Case& c : cases) {
    script->clear();
    EXPECT_FALSE(sm().DOOPENFILE_SB(c.path)) << c.path;
    ASSERT_EQ(script->shown().size(), 1u) << c.path;
    EXPECT_EQ(script->shown()[0].text, c.message);
    EXPECT_EQ(script->shown()[0].title, "Hata...");
    EXPECT_EQ(sm().SBDATAFILE, file);
  }
  EXPECT_FALSE(sm().DOOPENFILE_SB(""));
}

// A header whose record count disagrees with the file: no count lower than
// the records the file holds (0: an empty formula whose next save would write
// over them), nor higher, opens; the file stays as it was.
TEST_F(SingleMixTest, AHeaderCountingOtherRecordsThanTheFileHoldsIsRefused) {
  const fs::path file = example();
  std::uint32_t records = 0;
  {
    DbfTable t;
    ASSERT_TRUE(t.open(file, {.shared = true, .read_only = true}));
    records = t.reccount();
  }
  ASSERT_GT(records, 2u);
  const std::string n = std::to_string(records);
  const struct {
    std::uint32_t count;
    std::string reason;
  } cases[] = {
      {0, "ORNEK.QXD: dosya başlıktaki 0 kayıttan uzun (başlığın saymadığı " + n + " kayıt var)"},
      {records - 1, "ORNEK.QXD: dosya başlıktaki " + std::to_string(records - 1) +
                        " kayıttan uzun (başlığın saymadığı 1 kayıt var)"},
      {records + 1, "ORNEK.QXD: dosya başlıktaki " + std::to_string(records + 1) + " kayıttan kısa"},
  };
  const std::string good = test::read_file(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::string lying = good;
    for (int i = 0; i < 4; ++i) lying[std::size_t(4 + i)] = char((c.count >> (8 * i)) & 0xFF);
    {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << lying;
    }
    script->clear();
    EXPECT_FALSE(sm().DOOPENFILE_SB(file.string()));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"ORNEK.QXD veri dosyası açılamadı! : " + c.reason});
    EXPECT_TRUE(sm().SBDATAFILE.empty());
    EXPECT_TRUE(sb().ingredients.empty());
    EXPECT_EQ(test::read_file(file), lying);
  }
}

TEST_F(SingleMixTest, LowerCaseExtensionAndReadOnlyFileOpenWritable) {
  const fs::path file = example("klein.qxd");
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  sb().ingredients[0].cells[formula::YMPRICE] = "     99.000";
  sb().mark_changed(formula::Formula::kIngredients);
  ASSERT_TRUE(sm().KAYDET());
  EXPECT_EQ(stored_price(file), "     99.000");
}

TEST_F(SingleMixTest, CloseAsksToSaveAndYesWritesNoDiscards) {
  const fs::path file = example();
  for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
    ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
    const std::string before = stored_price(file);
    sb().ingredients[0].cells[formula::YMPRICE] = answer == MsgAnswer::Yes ? "     12.345" : "     77.777";
    sb().mark_changed(formula::Formula::kIngredients);
    script->clear();
    script->answer(answer);
    sm().FILECLOSE_SB();
    ASSERT_EQ(script->shown().size(), 1u);
    EXPECT_EQ(script->shown()[0].text, "ORNEK.QXD Dosyasındaki veriler değişti!\n\nKaydetmek istiyor musunuz?");
    EXPECT_EQ(stored_price(file), answer == MsgAnswer::Yes ? "     12.345" : before);
    // Closed: the formula is forgotten.
    EXPECT_TRUE(sm().SBDATAFILE.empty());
    EXPECT_FALSE(sm().SBSERVER);
    EXPECT_TRUE(sb().ingredients.empty() && sb().ACFMATRIX.empty() && sb().AFDEFPARMS.empty());
    EXPECT_EQ(sb().NCOZUMSAY(), 0);
    EXPECT_FALSE(sb().any_changed());
  }
  // Unchanged data: no question.
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  script->clear();
  sm().FILECLOSE_SB();
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(SingleMixTest, CloseDropsResultsWaitingToBeCopied) {
  ASSERT_TRUE(sm().DOOPENFILE_SB(example().string()));
  mixes::SB_ROPTIMIZER solve(nullptr);
  ASSERT_EQ(solve.RESULT(), 1);
  ASSERT_TRUE(optimizer::state().LYMAKTAR && optimizer::state().LBMAKTAR);
  sm().FILECLOSE_SB();
  EXPECT_FALSE(optimizer::state().LYMAKTAR);
  EXPECT_FALSE(optimizer::state().LBMAKTAR);
}

// The ingredient-data source chosen at start-up or with the shell's command
// decides what an open takes: the data file's own price, or the farm's
// reference matrix.
TEST_F(SingleMixTest, OpenTakesPricesFromTheSourceTheShellChose) {
  const fs::path file = example();
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  const double reference_price = formula::cell_value(sb().ingredients[0].cells[formula::YMPRICE]);
  ASSERT_NE(reference_price, 99.0);
  sb().ingredients[0].cells[formula::YMPRICE] = "     99.000";
  sb().mark_changed(formula::Formula::kIngredients);
  ASSERT_TRUE(sm().KAYDET());
  sm().FILECLOSE_SB();

  auto start_with = [&](const char* setting) {
    ASSERT_TRUE(write_setting("QENrmdo", setting));
    ASSERT_TRUE(startup::read_folders(nullptr));
    ASSERT_TRUE(startup::choose_farm(kBaseFarm, nullptr));
  };
  struct Case {
    const char* how;
    std::function<void()> choose;
    bool reference;
  } cases[] = {
      {"start-up with the data file", [&] { start_with("0"); }, false},
      {"start-up with the reference matrix", [&] { start_with("1"); }, true},
      {"command: reference matrix", [&] { ASSERT_TRUE(startup::ACTMATKAYCONT(true, nullptr)); }, true},
      {"command: data file", [&] { ASSERT_TRUE(startup::ACTMATKAYCONT(false, nullptr)); }, false},
  };
  for (const Case& c : cases) {
    c.choose();
    ASSERT_TRUE(sm().DOOPENFILE_SB(file.string())) << c.how;
    EXPECT_EQ(formula::cell_value(sb().ingredients[0].cells[formula::YMPRICE]), c.reference ? reference_price : 99.0)
        << c.how;
    script->answer(MsgAnswer::No);  // a refreshed formula is a changed one
    sm().FILECLOSE_SB();
  }
  EXPECT_EQ(read_setting("QENrmdo"), "0");
}

TEST_F(SingleMixTest, FormulaFromTheReferenceMatrixIsRefusedOnAnotherCipherKey) {
  const fs::path file = example();
  ASSERT_TRUE(startup::ACTMATKAYCONT(true, nullptr));
  ASSERT_TRUE(write_setting(kCipherKeySetting, "YANLIS"));
  script->clear();
  EXPECT_FALSE(sm().DOOPENFILE_SB(file.string()));
  EXPECT_FALSE(sm().is_open());
  ASSERT_FALSE(script->shown().empty());
  EXPECT_EQ(script->shown()[0].text, wrong_cipher_key_text());

  ASSERT_TRUE(write_setting(kCipherKeySetting, kDefaultCipherKey));
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  EXPECT_GT(formula::cell_value(sb().ingredients[0].cells[formula::YMPRICE]), 0.0);
}

// The first ingredient's price as the file on disk holds it.
double saved_price(const fs::path& file) {
  DbfTable t;
  if (!t.open(file, OpenOptions{true, true})) return -1;
  return formula::cell_value(t.get_text("YMFIAT"));
}

TEST_F(SingleMixTest, SaveOverAnotherProgramsSaveOfTheSameFormulaAsksFirst) {
  const fs::path file = example();
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  std::vector<fs::path> asked;
  bool overwrite = false;
  sm().hooks.overwrite_changed = [&](const std::vector<fs::path>& files) {
    asked.insert(asked.end(), files.begin(), files.end());
    return overwrite;
  };
  sb().ingredients[0].cells[formula::YMPRICE] = "     99.000";
  sb().mark_changed(formula::Formula::kIngredients);

  // A second program on the same data root opens the same formula, changes
  // the price and saves first.
  auto other_program_saves = [&](const char* price) {
    Session second;
    ScopedScriptedMessages second_script;
    mixes::set_quiet_hooks();  // the second program's shell, without windows
    ASSERT_TRUE(startup::read_folders(nullptr));
    ASSERT_TRUE(startup::choose_farm(kBaseFarm, nullptr));
    ASSERT_TRUE(mixes::single_mix().DOOPENFILE_SB(file.string()));
    sb().ingredients[0].cells[formula::YMPRICE] = price;
    sb().mark_changed(formula::Formula::kIngredients);
    ASSERT_TRUE(mixes::single_mix().KAYDET());
    mixes::single_mix().FILECLOSE_SB();
    EXPECT_TRUE(second_script->shown().empty());
  };
  other_program_saves("     77.000");
  ASSERT_EQ(saved_price(file), 77.0);

  // This program is asked; "no" keeps the other program's save and the changes here.
  EXPECT_FALSE(sm().KAYDET());
  EXPECT_EQ(asked, std::vector<fs::path>{file});
  EXPECT_EQ(saved_price(file), 77.0);
  EXPECT_TRUE(sb().LFYMDEG());
  EXPECT_TRUE(script->shown().empty());
  // "Yes" overwrites it, and the file written is the one the next save checks.
  overwrite = true;
  ASSERT_TRUE(sm().KAYDET());
  EXPECT_EQ(saved_price(file), 99.0);
  sb().ingredients[0].cells[formula::YMPRICE] = "     98.000";
  sb().mark_changed(formula::Formula::kIngredients);
  ASSERT_TRUE(sm().KAYDET());
  EXPECT_EQ(saved_price(file), 98.0);
  EXPECT_EQ(asked.size(), 2u);

  // Without a window to ask, the changed file is not overwritten, and a box says so.
  other_program_saves("     66.000");
  sm().hooks.overwrite_changed = nullptr;
  sb().mark_changed(formula::Formula::kIngredients);
  EXPECT_FALSE(sm().KAYDET());
  EXPECT_EQ(saved_price(file), 66.0);
  EXPECT_EQ(script->texts(),
            std::vector<std::string>{"ORNEK.QXD dosyası, bu program ona son baktığından beri başka bir programca "
                                     "değiştirildi; kaydedilmedi."});
}

TEST_F(SingleMixTest, OpeningASecondFileAsksAboutTheFirst) {
  const fs::path a = example("A.QXD");
  const fs::path b = example("B.QXD");
  int combo_resets = 0;
  sm().hooks.reset_combo = [&] { ++combo_resets; };
  ASSERT_TRUE(sm().DOOPENFILE_SB(a.string()));
  sb().mark_changed(formula::Formula::kConstraints);
  script->answer(MsgAnswer::No);
  ASSERT_TRUE(sm().DOOPENFILE_SB(b.string()));
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_NE(script->shown()[0].text.find("A.QXD Dosyasındaki"), std::string::npos);
  EXPECT_EQ(sm().SBDATAFILE, b);
  // The combo keeps the entry being opened; the next plain close resets it.
  EXPECT_EQ(combo_resets, 0);
  sm().FILECLOSE_SB();
  EXPECT_EQ(combo_resets, 1);
}

TEST_F(SingleMixTest, EmptyFileOpensWithEmptyArraysAndFewItems) {
  const fs::path file = data_folder() / "BOS.QXD";
  ASSERT_TRUE(formula::DATAFILECREATE(file, nullptr));
  mixes::MenuState state;
  sm().hooks.menu_state = [&](const mixes::MenuState& s) { state = s; };
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  EXPECT_TRUE(state.enabled(mixes::sb_id::kIngredients) && state.enabled(mixes::sb_id::kNutrients));
  for (int id : {mixes::sb_id::kMatrixEdit, mixes::sb_id::kSplit, mixes::sb_id::kSolve, mixes::sb_id::kActiveMatrix})
    EXPECT_FALSE(state.enabled(id)) << id;
  EXPECT_TRUE(sb().constraints.empty());
  // Nothing was written into a file the user did not just create.
  DbfTable t;
  ASSERT_TRUE(t.open(file, {.shared = true, .read_only = true}));
  EXPECT_EQ(t.reccount(), 0u);
}

TEST_F(SingleMixTest, OlderLayoutIsConvertedInPlace) {
  // A 17-field copy of the example: the open converts it to 16 fields.
  const fs::path file = example("ESKI.QXD");
  TableStructure st = formula::DATAFILESTRUCT();
  st.push_back({"FAZLA", 'C', 5, 0});
  const fs::path old = data_folder() / "ESKI17.QXD";
  {
    // As an earlier version of the program wrote it.
    const test::OutsideWrites earlier_version;
    ASSERT_TRUE(DbfTable::create(old, st));
    DbfTable t;
    ASSERT_TRUE(t.open(old));
    ASSERT_TRUE(t.append_from(file));
    ASSERT_TRUE(t.commit());
  }
  const std::string old_bytes = test::read_file(old);
  // Asked first: no leaves the file as it is.
  script->clear();
  script->answer(MsgAnswer::No);
  EXPECT_FALSE(sm().DOOPENFILE_SB(old.string()));
  EXPECT_EQ(box_texts(), (std::vector<std::string>{formula::conversion_question(old)}));
  EXPECT_TRUE(test::read_file(old) == old_bytes);
  EXPECT_FALSE(fs::exists(data_folder() / "ESKI17.ESK"));
  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(sm().DOOPENFILE_SB(old.string()));
  EXPECT_EQ(sm().SBSERVER->field_count(), formula::kDataFileFields);
  EXPECT_TRUE(test::read_file(data_folder() / "ESKI17.ESK") == old_bytes) << "the old file is kept";
  EXPECT_GE(sb().ingredient_count(), 4u);
  // Only the converted file is left at the old path; no copy elsewhere.
  EXPECT_FALSE(fs::exists(folder_set().DATAROOT / "Temp_Data" / "ESKI17.QXD"));
  const std::string fields = python("import dbfread,sys; print(len(dbfread.DBF(sys.argv[1]).fields))", old);
  EXPECT_EQ(fields, "16\n");
}

TEST_F(SingleMixTest, NewFileFromTheReferenceTables) {
  mixes::NewFileAnswers a{"kuzu.qxd", "br_01", "Besi yemi", kBroilerGrower};
  ASSERT_TRUE(sm().YENIDOSYAGIR(a));
  const fs::path file = data_folder() / "KUZU.QXD";
  EXPECT_EQ(sm().SBDATAFILE, file);
  ASSERT_GE(sb().constraints.size(), 3u);
  EXPECT_EQ(sb().constraints[0].name, "AGIRLIK");
  EXPECT_EQ(sb().constraints[1].name, "KM");
  EXPECT_EQ(trim(sb().constraints[0].cells[formula::BMFIX]), "1.0000");
  // Broiler grower: protein, energy, lysine; no ruminant energy.
  EXPECT_GE(sb().find_constraint("HP"), 0);
  EXPECT_GE(sb().find_constraint("MEK"), 0);
  EXPECT_LT(sb().find_constraint("MERUM"), 0);
  EXPECT_EQ(sb().AFDEFPARMS, formula::default_parameters());
  // The code is registered with its file, underscores as typed; an outside reader agrees.
  const std::string rows = python(
      "import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1254'): print(r['FEED_KOD'].strip(), r['DATA_FNAME'].strip())",
      feed_code_names().table);
  EXPECT_EQ(rows, "br_01 KUZU.QXD\n");
  // The file holds the rows and the parameter record for the next open.
  sm().FILECLOSE_SB();
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  EXPECT_GE(sb().find_constraint("LIZ"), 0);
}

TEST_F(SingleMixTest, NewFileNamesStayInTheDataFolder) {
  struct Case {
    std::string typed, file;
  } cases[] = {{"a.b", "A_B.QXD"}, {".QXD", "_QXD.QXD"}, {"../../x", "______X.QXD"}, {"yem", "YEM.QXD"}};
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(sm().YENIDOSYAGIR({c.typed, "K" + std::to_string(++n), "", {}})) << c.typed;
    EXPECT_EQ(sm().SBDATAFILE, data_folder() / c.file) << c.typed;
    EXPECT_TRUE(sb().constraints.empty()) << "animal type 0 gives no rows";
  }
  EXPECT_FALSE(fs::exists(folder_set().DATAROOT / "X.QXD"));
}

TEST_F(SingleMixTest, NewFileOverExistingDeletesOnlyAfterRegistration) {
  const fs::path file = example("VAR.QXD");
  ASSERT_TRUE(mixes::ADDFEEDKOD("BR-01", "", "DIGER.QXD", test::scripted_notices()));
  const auto size_before = fs::file_size(file);
  // Overwrite refused: nothing happens.
  script->answer(MsgAnswer::No);
  EXPECT_FALSE(sm().YENIDOSYAGIR({"var", "YENI", "", {}}));
  // Overwrite accepted but the code exists (another letter case): the file stays.
  script->clear();
  script->answer(MsgAnswer::Yes);
  EXPECT_FALSE(sm().YENIDOSYAGIR({"var", "br-01", "", {}}));
  ASSERT_EQ(script->shown().size(), 2u);
  EXPECT_EQ(script->shown()[1].text, "br-01 kodu mevcut...\r\n\r\nLütfen bu kodu değiştiriniz...");
  EXPECT_EQ(fs::file_size(file), size_before);

  // Over the open, changed file: its changes are offered for saving first.
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  sb().mark_changed(formula::Formula::kIngredients);
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::No});
  ASSERT_TRUE(sm().YENIDOSYAGIR({"VAR.QXD", "BR-03", "", {}}));
  ASSERT_EQ(script->shown().size(), 2u);
  EXPECT_NE(script->shown()[1].text.find("Kaydetmek istiyor musunuz?"), std::string::npos);
  EXPECT_TRUE(sb().ingredients.empty());
}

TEST_F(SingleMixTest, SaveAsMakesTheNewFileTheOpenFile) {
  const fs::path file = example();
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  const std::string before = stored_price(file);
  const std::string old_bytes = test::read_file(file);
  sb().ingredients[0].cells[formula::YMPRICE] = "     15.000";
  sb().mark_changed(formula::Formula::kIngredients);
  std::string status;
  sm().hooks.status = [&](const std::string& s) { status = s; };

  // The open file under another spelling of its path is still the open file.
  EXPECT_FALSE(sm().FKAYDET((data_folder() / "." / "ORNEK.QXD").string()));
  EXPECT_EQ(status, "Açık dosyayı kendi üzerine kaydetme teşbbüsü...");
  // Another folder is refused.
  script->clear();
  EXPECT_FALSE(sm().FKAYDET((folder_set().DATAROOT / "DIS.QXD").string()));
  EXPECT_EQ(script->shown().size(), 1u);
  EXPECT_FALSE(fs::exists(folder_set().DATAROOT / "DIS.QXD"));
  // A name that is only an extension names no data file.
  for (const char* only : {".QXD", ".txt"}) {
    status.clear();
    EXPECT_FALSE(sm().FKAYDET((data_folder() / only).string())) << only;
    EXPECT_EQ(status, "Geçerli dosya adı girilmedi...") << only;
    EXPECT_FALSE(fs::exists(data_folder() / ".QXD")) << only;
  }

  ASSERT_TRUE(sm().FKAYDET("kopya"));  // a bare name is taken in the data folder
  const fs::path copy = data_folder() / "KOPYA.QXD";
  EXPECT_EQ(status, "Dosya başarıyla farklı kaydedildi...");
  EXPECT_EQ(sm().SBDATAFILE, copy);
  // The edit goes into the new file only; the open file stays byte for byte.
  EXPECT_TRUE(test::read_file(file) == old_bytes) << "the open file was rewritten";
  EXPECT_EQ(stored_price(copy), "     15.000");
  EXPECT_FALSE(sb().any_changed());
  {
    // The new file is the whole formula, as the old one read with the edit.
    DbfTable a, b;
    ASSERT_TRUE(a.open(file, OpenOptions{true, true}));
    ASSERT_TRUE(b.open(copy, OpenOptions{true, true}));
    formula::ReadResult ra, rb;
    ASSERT_TRUE(formula::read_formula(a, formula::ReadOptions{}, &ra));
    ASSERT_TRUE(formula::read_formula(b, formula::ReadOptions{}, &rb));
    ra.formula.ingredients[0].cells[formula::YMPRICE] = "     15.000";
    EXPECT_EQ(rb.formula.ingredients, ra.formula.ingredients);  // cells, names and stock flags
    EXPECT_EQ(rb.formula.constraints, ra.formula.constraints);
    EXPECT_EQ(rb.formula.ACFMATRIX, ra.formula.ACFMATRIX);
    EXPECT_EQ(rb.formula.AFDEFPARMS, ra.formula.AFDEFPARMS);
  }
  // Later saves go to the new file only.
  sb().ingredients[0].cells[formula::YMPRICE] = "     16.000";
  sb().mark_changed(formula::Formula::kIngredients);
  ASSERT_TRUE(sm().KAYDET());
  EXPECT_EQ(stored_price(copy), "     16.000");
  EXPECT_EQ(stored_price(file), before);

  // Over an existing file: asked; No leaves it.
  const fs::path other = example("DIGER.QXD");
  const auto size = fs::file_size(other);
  script->clear();
  script->answer(MsgAnswer::No);
  EXPECT_FALSE(sm().FKAYDET(other.string()));
  EXPECT_EQ(script->shown()[0].text, "DIGER.QXD Dosyası mevcut!\n\nÜzerine yazılsın mı?");
  EXPECT_EQ(fs::file_size(other), size);
}

TEST_F(SingleMixTest, SolveShowsTextOrPdfAndFillsTheRows) {
  reports::RAPORVERI wanted;
  bool cancel = false;
  reports::report_context().ask_parameters = [&](WindowHandle, reports::RAPORVERI& p) {
    if (cancel) return false;
    p = wanted;
    return true;
  };
  int pads = 0;
  std::vector<fs::path> viewed;
  sm().hooks.show_report = [&] { ++pads; };
  sm().hooks.open_pdf = [&](const fs::path& p, std::string*) {
    viewed.push_back(p);
    return true;
  };
  ASSERT_TRUE(sm().DOOPENFILE_SB(example().string()));

  // Detailed with PDF asked: still text in the pad.
  wanted.NRTIPI = ReportType::Detailed;
  wanted.NFORMAT = ReportFormat::Pdf;
  EXPECT_EQ(sm().COZUM(), mixes::ReportShown::Pad);
  EXPECT_EQ(sb().CSBOPTI(), "E");
  std::size_t solved = 0;
  for (const auto& g : sb().ingredients) solved += formula::is_blank(g.cells[formula::YMACOZUM]) ? 0 : 1;
  EXPECT_GE(solved, 3u);
  EXPECT_TRUE(fs::exists(last_report().CLASTREPFILE));
  EXPECT_EQ(pads, 1);

  // Summary as PDF, twice: the same file, replaced, valid for qpdf.
  wanted.NRTIPI = ReportType::Summary;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sm().COZUM(), mixes::ReportShown::Pdf);
    ASSERT_EQ(viewed.size(), static_cast<std::size_t>(i + 1));
    EXPECT_EQ(viewed.back(), pdf_report_file(folder_set().DATAROOT));
    std::string out;
    EXPECT_EQ(test::run_capture({"qpdf", "--check", viewed.back().string()}, &out), 0) << out;
  }
  EXPECT_EQ(last_report().CLASTREPFILE, pdf_report_file(folder_set().DATAROOT).string());

  // Cancelled report data: nothing changes.
  const auto rows = sb().ingredients;
  cancel = true;
  EXPECT_EQ(sm().COZUM(), mixes::ReportShown::None);
  EXPECT_EQ(sb().ingredients, rows);
  EXPECT_EQ(pads, 1);
}

// The optimizer shows nothing: a refused solve hands its outcome to the
// window's hook and writes no report.
TEST_F(SingleMixTest, ARefusedSolveGoesToTheWindowAndWritesNoReport) {
  std::vector<optimizer::SolveOutcome> outcomes;
  sm().hooks.solve_outcome = [&](const optimizer::SolveOutcome& o) { outcomes.push_back(o); };
  ASSERT_TRUE(sm().DOOPENFILE_SB(example().string()));
  for (auto& g : sb().ingredients) g.in_stock = false;
  script->clear();
  EXPECT_EQ(sm().COZUM(), mixes::ReportShown::None);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].refusal, optimizer::Refusal::TooFewInStock);
  EXPECT_EQ(outcomes[0].refusal_text, "Çözüm için, en az iki yem maddesi stokda olmalı!");
  EXPECT_TRUE(script->shown().empty());
  EXPECT_FALSE(fs::exists(data_folder() / "ORNEK.TXT"));
}
