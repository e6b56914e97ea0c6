// The nutrient definitions: abbreviation rules, the row operations that keep
// the flag rows in step, and the save that rebuilds the matrix as one set with
// the nutrient and flag tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "dialogs/add_to_formula.h"
#include "formula/reference_data.h"
#include "maintenance/nutrient_definitions.h"
#include "maintenance/table_set.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/openers.h"
#include "small_farm.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;
using maint::AbbreviationFault;
using maint::NutrientList;
using maint::NutrientRow;
using maint::RowFault;
using maint::SaveResult;

// ---- abbreviations ---------------------------------------------------------------------------

TEST(NutrientAbbreviation, TypedTextIsMadeAFieldName) {
  const std::pair<const char*, const char*> cases[] = {
      {" şeker/Çay ", "SEKER_CAY"},       // blanks trimmed, "/" made "_", Turkish letters folded
      {"abcdefghijkl", "ABCDEFGHIJ"},     // cut to ten characters before anything else
      {"ığüşöçİ", "IGUSOCI"},             // dotless and dotted i alike
      {"a b.c-d", "A_B_C_D"},             // blanks and punctuation inside
      {"ğğğğğğğğğğğ", "GGGGGGGGGG"},       // ten letters, not ten bytes
      {"ndf", "NDF"},
  };
  for (const auto& [typed, made] : cases) EXPECT_EQ(maint::normalise_abbreviation(typed), made) << typed;
}

TEST(NutrientAbbreviation, NewAbbreviationsAreChecked) {
  const std::vector<NutrientRow> rows = {{1, "Ağırlık", "AGIRLIK", "Kg/Kg", 4}, {2, "Kalsiyum", "Ca", "%", 2}};
  const std::pair<const char*, AbbreviationFault> cases[] = {
      {"NDF", AbbreviationFault::None},
      {"N_2", AbbreviationFault::None},
      {"KOD", AbbreviationFault::FixedField},
      {"YM_ADI", AbbreviationFault::FixedField},
      {"FIATI", AbbreviationFault::FixedField},
      {"STOKDA", AbbreviationFault::FixedField},
      {"GRUBU", AbbreviationFault::FixedField},
      {"CA", AbbreviationFault::Taken},  // "Ca" already names the field CA
      {"AGIRLIK", AbbreviationFault::Taken},
      {"1CA", AbbreviationFault::NotFieldName},
      {"_X", AbbreviationFault::NotFieldName},
      {"", AbbreviationFault::NotFieldName},
      {"ABCDEFGHIJK", AbbreviationFault::NotFieldName},
      {"ÉTÉ", AbbreviationFault::NotFieldName},  // a letter the folding does not make plain
  };
  for (const auto& [a, fault] : cases) EXPECT_EQ(maint::check_new_abbreviation(a, rows), fault) << a;
  EXPECT_EQ(maint::abbreviation_fault_text(AbbreviationFault::Taken), "Girilen besin maddesi Referans Matriste mevcut!");
}

TEST(NutrientAbbreviation, DecimalsAreAWholeNumberUpToNine) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"4", 4}, {"4,", 4}, {"  0", 0}, {"a3", 3}, {"9", 9}, {"10", std::nullopt}, {"-1", std::nullopt},
      {"", std::nullopt}, {"1.5", 1},  // cut as the number texts are
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(maint::decimals_from_text(text), n) << text;
}

// ---- row operations ------------------------------------------------------------------------

std::vector<NutrientRow> six_rows() {
  return {{1, "Ağırlık", "AGIRLIK", "Kg/Kg", 4}, {2, "Kuru Madde", "KM", "%", 2}, {3, "Ham Protein", "HP", "%", 2},
          {4, "Kalsiyum", "CA", "%", 2},         {5, "Fosfor", "P", "%", 2},      {6, "Lizin", "LYS", "%", 3}};
}

// Flag row n marks type n, so each flag row tells which nutrient row it came with.
std::vector<maint::FlagRow> marked_flags(std::size_t n) {
  std::vector<maint::FlagRow> f(n);
  for (std::size_t i = 0; i < n; ++i) f[i].flags[i] = true;
  return f;
}

std::vector<std::string> abbreviations(const NutrientList& l) {
  std::vector<std::string> a;
  for (const auto& r : l.rows()) a.push_back(r.ABRRE);
  return a;
}

// The place each flag row came from (its marked type), in row order.
std::vector<int> flag_origins(const NutrientList& l) {
  std::vector<int> o;
  for (const auto& f : l.flags()) {
    auto it = std::find(f.flags.begin(), f.flags.end(), true);
    o.push_back(it == f.flags.end() ? 0 : int(it - f.flags.begin()) + 1);
  }
  return o;
}

std::vector<int> codes(const NutrientList& l) {
  std::vector<int> c;
  for (const auto& r : l.rows()) c.push_back(r.KOD);
  return c;
}

TEST(NutrientRows, AppendFillsTheFirstBlankRowBeforeAddingOne) {
  NutrientList l;
  l.assign("/nowhere", {}, {});
  EXPECT_EQ(l.append(), 0u);
  ASSERT_EQ(l.rows().size(), 1u);
  EXPECT_EQ(l.rows()[0].KOD, 1);
  EXPECT_EQ(l.flags().size(), 1u);
  EXPECT_EQ(l.append(), 0u) << "the blank row is filled first";
  EXPECT_EQ(l.rows().size(), 1u);
  EXPECT_FALSE(l.changed()) << "a blank row alone is no change";

  l.assign("/nowhere", six_rows(), marked_flags(6));
  EXPECT_EQ(l.append(), 6u);
  EXPECT_EQ(codes(l), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(l.flags().size(), 7u);
}

TEST(NutrientRows, InsertDeleteAndMoveKeepTheFlagRowsInStep) {
  NutrientList l;
  l.assign("/nowhere", six_rows(), marked_flags(6));

  // Insert in front of row 4 of 6.
  ASSERT_EQ(l.insert_blank(3), RowFault::None);
  EXPECT_EQ(abbreviations(l), (std::vector<std::string>{"AGIRLIK", "KM", "HP", "", "CA", "P", "LYS"}));
  EXPECT_EQ(codes(l), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(flag_origins(l), (std::vector<int>{1, 2, 3, 0, 4, 5, 6}));
  EXPECT_FALSE(l.changed());
  EXPECT_TRUE(l.has_blank_rows());

  // Deleting the blank row asks once and changes nothing that matters.
  EXPECT_FALSE(l.has_abbreviation(3));
  ASSERT_EQ(l.remove(3), RowFault::None);
  EXPECT_FALSE(l.changed());
  EXPECT_EQ(flag_origins(l), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // Row 2 (HP, 0-based 2) in front of row 5 (LYS): it lands at row 4.
  ASSERT_EQ(l.choose(2), RowFault::None);
  auto moved = l.move_chosen(5);
  EXPECT_TRUE(moved.moved);
  EXPECT_EQ(moved.place, 4u);
  EXPECT_EQ(abbreviations(l), (std::vector<std::string>{"AGIRLIK", "KM", "CA", "P", "HP", "LYS"}));
  EXPECT_EQ(flag_origins(l), (std::vector<int>{1, 2, 4, 5, 3, 6}));
  EXPECT_TRUE(l.rows_changed());
  EXPECT_TRUE(l.structure_changed());
  EXPECT_FALSE(l.chosen());

  // Upwards: LYS in front of CA lands where CA was.
  ASSERT_EQ(l.choose(5), RowFault::None);
  moved = l.move_chosen(2);
  EXPECT_EQ(moved.place, 2u);
  EXPECT_EQ(abbreviations(l), (std::vector<std::string>{"AGIRLIK", "KM", "LYS", "CA", "P", "HP"}));
  EXPECT_EQ(codes(l), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // Delete a row with an abbreviation: renumbered, its flag row gone.
  ASSERT_EQ(l.remove(3), RowFault::None);
  EXPECT_EQ(abbreviations(l), (std::vector<std::string>{"AGIRLIK", "KM", "LYS", "P", "HP"}));
  EXPECT_EQ(flag_origins(l), (std::vector<int>{1, 2, 6, 5, 3}));
  EXPECT_EQ(codes(l), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(NutrientRows, ReservedRowsStayWhereTheyAre) {
  NutrientList l;
  l.assign("/nowhere", six_rows(), marked_flags(6));
  const auto before = l.rows();
  EXPECT_EQ(l.insert_blank(1), RowFault::Reserved);  // in front of KM
  EXPECT_EQ(l.can_delete(0), RowFault::Reserved);
  EXPECT_EQ(l.remove(1), RowFault::Reserved);
  ASSERT_EQ(l.choose(4), RowFault::None);
  EXPECT_EQ(l.choose(0), RowFault::Reserved);
  EXPECT_EQ(l.chosen(), 4u) << "the earlier choice stands";
  EXPECT_EQ(l.move_chosen(1).fault, RowFault::Reserved) << "nothing goes in front of KM";
  EXPECT_EQ(l.rows(), before);
  EXPECT_FALSE(l.changed());
  // A row moved in front of itself: nothing changes.
  ASSERT_EQ(l.choose(4), RowFault::None);
  const auto same = l.move_chosen(4);
  EXPECT_FALSE(same.moved);
  EXPECT_EQ(l.rows(), before);
  EXPECT_FALSE(l.changed());
}

TEST(NutrientRows, TheDialogsAnswerIsStoredOnlyWhenItsAbbreviationIsNew) {
  NutrientList l;
  l.assign("/nowhere", six_rows(), marked_flags(6));
  const std::size_t row = l.append();
  maint::DefinitionAnswer a{true, true, "Nötral Deterjan Lif", "ca", "%", "          2"};
  a.SKISALTMA = maint::normalise_abbreviation("ca");
  EXPECT_EQ(l.apply(row, a), AbbreviationFault::Taken);
  EXPECT_EQ(l.rows()[row], (NutrientRow{7, "", "", "", 0})) << "nothing of the answer is stored";
  EXPECT_FALSE(l.changed());

  a.SKISALTMA = "NDF";
  EXPECT_EQ(l.apply(row, a), AbbreviationFault::None);
  EXPECT_EQ(l.rows()[row], (NutrientRow{7, "Nötral Deterjan Lif", "NDF", "%", 2}));
  EXPECT_TRUE(l.structure_changed());

  // A stored abbreviation stays; the other fields change without a rebuild.
  l.assign("/nowhere", six_rows(), marked_flags(6));
  EXPECT_EQ(l.apply(2, {true, true, "Ham Protein (N x 6,25)", "XP", "g/kg", "1"}), AbbreviationFault::None);
  EXPECT_EQ(l.rows()[2], (NutrientRow{3, "Ham Protein (N x 6,25)", "HP", "g/kg", 1}));
  EXPECT_TRUE(l.rows_changed());
  EXPECT_FALSE(l.structure_changed());
}

// ---- saving and the matrix rebuild ----------------------------------------------------------------

class NutrientSave : public SmallFarm {
protected:
  NutrientList loaded() {
    NutrientList l;
    EXPECT_TRUE(l.load(nullptr));
    return l;
  }

  // Adds NDF at the end.
  static void add_ndf(NutrientList& l) {
    const std::size_t row = l.append();
    ASSERT_EQ(l.apply(row, {true, true, "Nötral Deterjan Lif", "NDF", "%", "          2"}), AbbreviationFault::None);
  }
  static void remove_ca(NutrientList& l) { ASSERT_EQ(l.remove(3), RowFault::None); }
  // LYS from place 7 in front of place 3.
  static void move_lys(NutrientList& l) {
    ASSERT_EQ(l.choose(6), RowFault::None);
    ASSERT_TRUE(l.move_chosen(2).moved);
  }

  // The matrix as dbfread reads it holds `fields` after the fixed five, each
  // with the values it was stored with (empty for a new field), and the fixed
  // fields unchanged.
  void expect_matrix(const std::vector<std::string>& fields, const std::vector<std::string>& new_fields = {}) {
    const DbfContent m = dbf(farm(kMatrixTable));
    std::vector<std::string> expected = {"KOD", "YM_ADI", "FIATI", "STOKDA", "GRUBU"};
    expected.insert(expected.end(), fields.begin(), fields.end());
    EXPECT_EQ(m.fields, expected);
    ASSERT_EQ(m.rows.size(), ingredients().size());
    EXPECT_EQ(m.column("YM_ADI"), ingredients());
    EXPECT_EQ(m.column("STOKDA"), (std::vector<std::string>{"T", "F", "T"}));
    EXPECT_EQ(m.column("FIATI"), std::vector<std::string>(3, text_cipher("     12.500", "WUNF")));
    for (const std::string& f : fields) {
      const bool added = std::find(new_fields.begin(), new_fields.end(), f) != new_fields.end();
      for (std::size_t j = 0; j < ingredients().size(); ++j)
        EXPECT_EQ(m.column(f)[j], added ? "" : as_read(stored_value(f, j))) << f << " of ingredient " << j;
    }
  }

  // The nutrient table holds these abbreviations with codes 1..n, and flag row
  // n carries nutrient row n with the flags of the nutrient it came with.
  void expect_nutrients_and_flags(const std::vector<std::string>& abbreviations) {
    const DbfContent n = dbf(farm(kNutrientTable));
    EXPECT_EQ(n.column("ABRRE"), abbreviations);
    const DbfContent f = dbf(farm(kFlagTable));
    EXPECT_EQ(f.column("ABRRE"), abbreviations);
    EXPECT_EQ(f.column("BMNAME"), n.column("NAME"));
    for (std::size_t i = 0; i < abbreviations.size(); ++i) {
      EXPECT_EQ(n.column("KOD")[i], std::to_string(i + 1));
      EXPECT_EQ(f.column("KOD")[i], std::to_string(i + 1));
      auto old = std::find_if(nutrients().begin(), nutrients().end(),
                              [&](const Nutrient& x) { return abbreviations[i] == x.abbreviation; });
      for (int t = 1; t <= 3; ++t) {
        const bool expected = old != nutrients().end() && flag(std::size_t(old - nutrients().begin()), t);
        EXPECT_EQ(f.column(std::to_string(t))[i], expected ? "T" : "F") << abbreviations[i] << " type " << t;
      }
    }
  }
};

TEST_F(NutrientSave, AddRemoveAndMoveRebuildTheMatrix) {
  NutrientList l = loaded();
  add_ndf(l);
  std::string error;
  ASSERT_EQ(l.save(&error), SaveResult::Rebuilt) << error;
  expect_matrix({"AGIRLIK", "KM", "HP", "CA", "P", "ME", "LYS", "NDF"}, {"NDF"});
  expect_nutrients_and_flags({"AGIRLIK", "KM", "HP", "CA", "P", "ME", "LYS", "NDF"});
  EXPECT_EQ(dbf(farm(kNutrientTable)).column("NAME").back(), "Nötral Deterjan Lif");

  l = loaded();
  remove_ca(l);
  ASSERT_EQ(l.save(&error), SaveResult::Rebuilt) << error;
  expect_matrix({"AGIRLIK", "KM", "HP", "P", "ME", "LYS", "NDF"}, {"NDF"});
  expect_nutrients_and_flags({"AGIRLIK", "KM", "HP", "P", "ME", "LYS", "NDF"});

  l = loaded();
  ASSERT_EQ(l.choose(5), RowFault::None);  // LYS in front of HP
  ASSERT_TRUE(l.move_chosen(2).moved);
  ASSERT_EQ(l.save(&error), SaveResult::Rebuilt) << error;
  expect_matrix({"AGIRLIK", "KM", "LYS", "HP", "P", "ME", "NDF"}, {"NDF"});
  expect_nutrients_and_flags({"AGIRLIK", "KM", "LYS", "HP", "P", "ME", "NDF"});

  // No work file is left anywhere.
  for (const auto& [name, bytes] : snapshot()) EXPECT_EQ(name.find(".~"), std::string::npos) << name;
  EXPECT_FALSE(fs::exists(folder_set().DATAROOT / "Temp_Data" / "NEWMAT.DBF"));
  EXPECT_TRUE(fs::is_empty(folder_set().DATAFOLDER));

  // Read through the ciphering server, the carried values are the plain ones.
  ASSERT_TRUE(RMDATAFOPEN(MatrixProgram::Maintenance, nullptr));
  CRYPTDBSERVER& m = *servers().RMSERVER;
  m.go_top();
  EXPECT_EQ(std::get<std::string>(m.FIELDGET("LYS")), plain_value("LYS", 0));
  EXPECT_EQ(std::get<std::string>(m.FIELDGET("NDF")), std::string(11, ' '));
  servers().RMSERVER.reset();
}

TEST_F(NutrientSave, AFailureAtAnyStepLeavesEveryTableAsItWas) {
  const std::pair<const char*, void (*)(NutrientList&)> changes[] = {
      {"add", &add_ndf}, {"remove", &remove_ca}, {"move", &move_lys}};
  std::vector<std::string> steps;
  maint::table_set_hooks().seen = [&](const std::string& s) {
    if (std::find(steps.begin(), steps.end(), s) == steps.end()) steps.push_back(s);
  };
  const auto before = snapshot();
  {
    // A dry run names the steps; its save is undone by writing the farm again.
    NutrientList l = loaded();
    add_ndf(l);
    std::string error;
    ASSERT_EQ(l.save(&error), SaveResult::Rebuilt) << error;
    write_tables();
  }
  ASSERT_EQ(snapshot(), before);
  ASSERT_EQ(steps.size(), 12u) << "open, build, fill and commit of three tables";
  for (const auto& [what, change] : changes) {
    for (const std::string& step : steps) {
      NutrientList l = loaded();
      change(l);
      maint::table_set_hooks().fail = [&](const std::string& s) { return s == step; };
      std::string error;
      EXPECT_EQ(l.save(&error), SaveResult::Failed) << what << " failing at " << step;
      EXPECT_NE(error.find("Hiçbir değişiklik kaydedilmedi"), std::string::npos) << error;
      EXPECT_EQ(snapshot(), before) << what << " failing at " << step;
      EXPECT_TRUE(l.structure_changed()) << "nothing counts as saved";
      // The same editor saves once the fault is gone.
      maint::table_set_hooks().fail = nullptr;
      EXPECT_EQ(l.save(&error), SaveResult::Rebuilt) << error;
      write_tables();
    }
  }
}

TEST_F(NutrientSave, TablesTheSaveCannotHaveAreReportedAndNothingIsWritten) {
  const auto before = snapshot();
  // The formulation program reading the matrix.
  {
    DbfTable reader;
    ASSERT_TRUE(reader.open(farm(kMatrixTable), {true, true}));
    NutrientList l = loaded();
    add_ndf(l);
    std::string error;
    EXPECT_EQ(l.save(&error), SaveResult::Failed);
    EXPECT_NE(error.find("Mevcut RM dosyası açılamıyor"), std::string::npos) << error;
    EXPECT_EQ(snapshot(), before);
  }
  // A flag table gone while the editor was open.
  NutrientList l = loaded();
  ASSERT_EQ(l.apply(2, {false, true, "Ham Protein", "", "%", "1"}), AbbreviationFault::None);
  fs::remove(farm(kFlagTable));
  std::string error;
  EXPECT_EQ(l.save(&error), SaveResult::Failed);
  EXPECT_NE(error.find("ZVAHTBMSPEC.DBF dosyası yok..!"), std::string::npos) << error;
  auto after = snapshot();
  after.emplace(kFlagTable, before.at(kFlagTable));
  EXPECT_EQ(after, before) << "the nutrient table is not written either";
  EXPECT_TRUE(l.rows_changed());
}

TEST_F(NutrientSave, NamesAloneLeaveTheMatrixAlone) {
  const std::string matrix = zeva::test::read_file(farm(kMatrixTable));
  NutrientList l = loaded();
  std::string error;
  EXPECT_EQ(l.save(&error), SaveResult::Unchanged);
  // A blank row inserted at place 3 and left blank, another row renamed.
  ASSERT_EQ(l.insert_blank(2), RowFault::None);
  ASSERT_EQ(l.apply(4, {false, true, "Kalsiyum (Ca)", "", "g/kg", "3"}), AbbreviationFault::None);
  ASSERT_EQ(l.save(&error), SaveResult::Saved) << error;
  EXPECT_EQ(zeva::test::read_file(farm(kMatrixTable)), matrix);
  const DbfContent n = dbf(farm(kNutrientTable));
  EXPECT_EQ(n.column("KOD"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(n.column("NAME")[3], "Kalsiyum (Ca)");
  EXPECT_EQ(n.column("DECIM")[3], "3");
  EXPECT_EQ(dbf(farm(kFlagTable)).column("BMNAME")[3], "Kalsiyum (Ca)");
  expect_nutrients_and_flags({"AGIRLIK", "KM", "HP", "CA", "P", "ME", "LYS"});
}

TEST_F(NutrientSave, AMissingFlagTableIsCreatedAndFilledByTheSave) {
  fs::remove(farm(kFlagTable));
  NutrientList l = loaded();
  ASSERT_EQ(l.flags().size(), nutrients().size());
  DbfTable created;
  ASSERT_TRUE(created.open(farm(kFlagTable), {true, true}));
  EXPECT_EQ(created.reccount(), 0u);
  EXPECT_EQ(created.structure()[2].length, 15) << "the nutrient editor's flag table";
  created.close();
  ASSERT_EQ(l.apply(1, {false, true, "Kuru Madde", "", "%", "2"}), AbbreviationFault::None);
  std::string error;
  ASSERT_EQ(l.save(&error), SaveResult::Saved) << error;
  const DbfContent f = dbf(farm(kFlagTable));
  EXPECT_EQ(f.column("ABRRE"), (std::vector<std::string>{"AGIRLIK", "KM", "HP", "CA", "P", "ME", "LYS"}));
  EXPECT_EQ(f.column("1"), std::vector<std::string>(7, "F"));
}

// What the formulation program offers after the save: the new nutrient in its
// add-nutrient list.
TEST_F(NutrientSave, ANewNutrientReachesTheFormulationProgramsList) {
  NutrientList l = loaded();
  add_ndf(l);
  std::string error;
  ASSERT_EQ(l.save(&error), SaveResult::Rebuilt) << error;
  formula::NutrientDefinitions definitions;
  ASSERT_TRUE(formula::load_nutrient_definitions(definitions));
  const auto list = dialogs::nutrient_list(definitions);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().ABRRE, "NDF");
  EXPECT_EQ(list.back().UNIT, "%");
  EXPECT_EQ(list.back().KOD, 8);
}

} // namespace
} // namespace zeva::maint_test
