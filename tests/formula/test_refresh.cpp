// Refreshing a formula from the reference tables, with the name checks answered
// by a script.
#include <gtest/gtest.h>

#include "formula/data_file.h"
#include "formula_fixtures.h"
#include "platform/message_service.h"
#include "platform/settings.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;

namespace {

class Refresh : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto [k, n, u] : {std::tuple{1, "AGIRLIK", "%"}, {2, "KM", "%"}, {3, "HP", "%"}, {4, "LIZIN", "%"}})
      ref.nutrient(k, n, u);
    ref.ingredient(12, "Arpa", "     4.100", true, {1, 88, 11, 0.40});
    ref.ingredient(14, "Mısır", "     5.200", true, {1, 87, 8, 0.25});
    ref.ingredient(20, "Soya", "    11.000", false, {1, 89, 44, 2.80});
    ref.ingredient(21, "Kepek", "", true, {1, 89, 15, 0.60});
    ref.install();

    // Ingredients: known by name; unknown name, code < 100 (prompt); unknown
    // name, code 120 (a similar ingredient whose source, code 20, the formula
    // no longer holds); code 100 and unknown (kept as it is); known name with a
    // blank reference price.
    Formula f = make_formula(
        {ym(12, "Arpa", 4.0, "", "", "40.000"), ym(5, "Misir", 5.0, "", "", "30.000"),
         ym(120, "Eski Soya", 10.0, "", "", "20.000"), ym(100, "Ozel Yem", 7.5, "", "", "10.000"),
         ym(21, "Kepek", 3.3)},
        {bm(1, "AGIRLIK", "%", "100.0000"), bm(2, "KM", "%", "88.0000"), bm(3, "HP", "%", "16.0000"),
         bm(9, "PROTEIN", "%", "1.0000"), bm(101, "LIZIN/HP", "Oran", "0.0500"), bm(102, "TAHIL_Grp", "x", "30.0000"),
         bm(103, "YOK/HP", "Oran", "1.0000")});
    // The group row's own matrix record: members marked 1.
    f.ACFMATRIX[5] = {num(1), num(1), blank11(), blank11(), blank11()};
    file = test::fresh_dir() / "REF.QXD";
    ASSERT_TRUE(write_file(file, f));
  }

  bool refresh(ReadResult* r) { return read_file(file, r, true); }

  FakeReference ref;
  MatcherGuard matcher;
  fs::path file;
};

TEST_F(Refresh, MatchedNamesTakePricesStockMatrixAndUnits) {
  // PROTEIN -> reference field "LIZIN" (position 3); "Misir" -> reference name
  // "Mısır" (position 1).
  matcher->answers = {{1, 3}, {1, 1}};
  ReadResult r;
  ASSERT_TRUE(refresh(&r));
  const Formula& f = r.formula;
  ASSERT_TRUE(f.invariants_hold());
  EXPECT_EQ(matcher->asked, (std::vector<std::string>{"PROTEIN", "Misir"}));
  EXPECT_EQ(matcher->captions[0], "Besin Maddelerini Eşleştir");
  EXPECT_EQ(matcher->captions[1], "Yem Maddelerini Eşleştir");

  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "HP", "LIZIN", "LIZIN/HP", "TAHIL_Grp"}));
  EXPECT_EQ(f.constraints[3].cells[BMNAME], pad_right("LIZIN", 25));
  EXPECT_EQ(row_code(f.constraints[3].cells), 9);  // code and limits stay
  EXPECT_EQ(f.ingredients[1].name, "Mısır");
  EXPECT_EQ(row_code(f.ingredients[1].cells), 14);

  // Prices: changed from the reference; blank reference price keeps the formula's;
  // the unknown code-100 ingredient and the similar one without its source keep
  // their own (reference code 20 is no source of theirs).
  EXPECT_EQ(trim(f.ingredients[0].cells[YMPRICE]), "4.100");
  EXPECT_EQ(trim(f.ingredients[1].cells[YMPRICE]), "5.200");
  EXPECT_EQ(trim(f.ingredients[2].cells[YMPRICE]), "10.000");
  EXPECT_EQ(trim(f.ingredients[3].cells[YMPRICE]), "7.500");
  EXPECT_EQ(trim(f.ingredients[4].cells[YMPRICE]), "3.300");
  EXPECT_EQ(stock_flags(f.ingredients), (Flags{true, true, true, true, true}));

  // Matrix columns from the reference; the unknown ingredient's cells stay blank
  // except in the group row; the similar ingredient without its source keeps the
  // file's values of the rows that kept their names.
  EXPECT_EQ(trim(f.ACFMATRIX[2][2]), "33.0000");
  EXPECT_EQ(trim(f.ACFMATRIX[3][0]), "0.4000");
  EXPECT_TRUE(is_blank(f.ACFMATRIX[2][3]));
  // Ratio recomputed: LIZIN / HP rounded to 4 decimals, 0 where a value is blank.
  EXPECT_EQ(f.ACFMATRIX[4][0], "     0.0364");
  EXPECT_EQ(f.ACFMATRIX[4][2], "     0.0000");
  EXPECT_EQ(f.ACFMATRIX[4][3], "     0.0000");
  // Group row: its own record's values.
  EXPECT_EQ(trim(f.ACFMATRIX[5][0]), "1.0000");
  EXPECT_EQ(trim(f.ACFMATRIX[5][1]), "1.0000");
  EXPECT_TRUE(is_blank(f.ACFMATRIX[5][2]));

  // Units: definitions, "Oran", "%".
  EXPECT_EQ(row_units(f.constraints), (Texts{"%", "%", "%", "%", "Oran", "%"}));
  EXPECT_EQ(f.constraints[4].cells[BMUNIT], "Oran       ");

  // The ratio row on a missing nutrient was removed; matches and removals are marked.
  EXPECT_TRUE(f.LFBMDEG());
  EXPECT_TRUE(f.LFMATDEG());
  EXPECT_TRUE(f.LFYMDEG());
}

TEST_F(Refresh, SkippedRowsGoAndGroupRowKeepsItsOwnRecord) {
  matcher->answers = {{2, 0}, {2, 0}};
  ReadResult r;
  ASSERT_TRUE(refresh(&r));
  const Formula& f = r.formula;
  ASSERT_TRUE(f.invariants_hold());
  // PROTEIN removed: LIZIN/HP has no LIZIN row now and goes too.
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "HP", "TAHIL_Grp"}));
  EXPECT_EQ(row_names(f.ingredients), (Texts{"Arpa", "Eski Soya", "Ozel Yem", "Kepek"}));
  ASSERT_EQ(f.ACFMATRIX.size(), 4u);
  ASSERT_EQ(f.ACFMATRIX[3].size(), 4u);
  // The group row read the record it was written in (after the removed row);
  // the skipped ingredient's column left with it.
  EXPECT_EQ(trim(f.ACFMATRIX[3][0]), "1.0000");  // the removed row's record holds 41
  EXPECT_TRUE(is_blank(f.ACFMATRIX[3][1]));
  EXPECT_TRUE(is_blank(f.ACFMATRIX[3][2]));
  EXPECT_TRUE(f.LFYMDEG() && f.LFSTKDEG() && f.LFBMDEG() && f.LFMATDEG());
}

// A group whose given name holds "/" is refreshed as the group it is: it keeps
// its own record's values and takes the unit "%", where a ratio row would be
// computed from two rows this name does not name and removed.
TEST_F(Refresh, AGroupNamedWithASlashKeepsItsOwnRecord) {
  Formula g = make_formula({ym(12, "Arpa", 4.0, "", "", "40.000"), ym(14, "Mısır", 5.0)},
                           {bm(1, "AGIRLIK", "%", "100.0000"), bm(3, "HP", "%", "16.0000"),
                            bm(101, "ARPA/MISIR_Grp", "x", "30.0000"), bm(102, "HP/KM", "Oran", "0.1000")});
  g.ACFMATRIX[2] = {num(1), blank11()};
  const fs::path p = test::fresh_dir() / "SLASH.QXD";
  ASSERT_TRUE(write_file(p, g));
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r, true));
  const Formula& f = r.formula;
  EXPECT_TRUE(matcher->asked.empty());
  // HP/KM names a row the formula lacks and goes; the group stays.
  ASSERT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "HP", "ARPA/MISIR_Grp"}));
  EXPECT_EQ(f.constraints[2].kind, RowKind::Group);
  EXPECT_EQ(f.constraints[2].unit, "%");
  EXPECT_EQ(trim(f.ACFMATRIX[2][0]), "1.0000");
  EXPECT_TRUE(is_blank(f.ACFMATRIX[2][1]));
}

TEST_F(Refresh, CancelChangesNothingOfTheOpenFormula) {
  ScopedScriptedMessages script;
  // The open formula: the same file read from the data file.
  SB_MI_DISABLE(sb());
  reader().MATSOURCEFLAG = false;
  DbfTable t;
  ASSERT_TRUE(t.open(file, OpenOptions{true, false}));
  ASSERT_EQ(APRODIZOLUSTUR(nullptr, t, sb(), reader()).RESULT, 1);
  const OpenFormula before = sb();

  // The first check matched, the second cancelled: neither applies.
  matcher->answers = {{1, 3}, {0, 0}};
  reader().MATSOURCEFLAG = true;
  APRODIZOLUSTUR cancelled(nullptr, t, sb(), reader());
  EXPECT_EQ(cancelled.RESULT, 0);
  reader().MATSOURCEFLAG = false;
  EXPECT_EQ(row_names(sb().constraints), row_names(before.constraints));
  EXPECT_EQ(row_names(sb().ingredients), row_names(before.ingredients));
  EXPECT_EQ(sb().ACFMATRIX, before.ACFMATRIX);
  EXPECT_EQ(row_cells(sb().ingredients), row_cells(before.ingredients));
  EXPECT_EQ(sb().LFBMDEG(), before.LFBMDEG());
  EXPECT_EQ(cancelled.failure.title, "Bilgi...");
  EXPECT_EQ(cancelled.failure.icon, MsgIcon::Information);
  EXPECT_EQ(cancelled.failure.text, "Veri dosyası dönüşümü iptal edildi...");
  EXPECT_TRUE(script->shown().empty());
  SB_MI_DISABLE(sb());
}

TEST_F(Refresh, UnopenableReferenceFailsTheRead) {
  ref.matrix_ok = false;
  ReadResult r;
  EXPECT_FALSE(refresh(&r));
  ref.matrix_ok = true;
  ref.defs_ok = false;
  matcher->answers = {{1, 3}, {1, 1}};
  EXPECT_FALSE(refresh(&r));
}

TEST(RefreshSetting, SourceFollowsTheSetting) {
  ASSERT_TRUE(write_setting("QENrmdo", "1"));
  load_matsource_setting();
  EXPECT_TRUE(reader().MATSOURCEFLAG);
  ASSERT_TRUE(write_setting("QENrmdo", "0"));
  load_matsource_setting();
  EXPECT_FALSE(reader().MATSOURCEFLAG);
}

TEST(RefreshEmpty, FormulaWithoutRowsIsLeftAsItIs) {
  FakeReference ref;
  ref.install();
  fs::path p = test::fresh_dir() / "E.QXD";
  Formula f = make_formula({ym(1, "Arpa", 1)}, {});
  ASSERT_TRUE(write_file(p, f));
  ReadResult r;
  ASSERT_TRUE(read_file(p, &r, true));
  EXPECT_EQ(ref.matrix_loads, 0);
  EXPECT_TRUE(r.formula.ACFMATRIX.empty());
  EXPECT_EQ(trim(r.formula.ingredients[0].cells[YMPRICE]), "1.000");
}

// Writes a formula of these ingredients (AGIRLIK, KM, HP rows) and reads it back
// from the installed reference tables.
Formula refreshed(const std::vector<Row>& ingredients, const char* name) {
  Formula f = make_formula(ingredients, {bm(1, "AGIRLIK", "%", "100.0000"), bm(2, "KM", "%"), bm(3, "HP", "%", "20.0000")});
  const fs::path file = test::fresh_dir() / name;
  EXPECT_TRUE(write_file(file, f));
  ReadResult r;
  EXPECT_TRUE(read_file(file, &r, true));
  return r.formula;
}

void reference_rows(FakeReference& ref) {
  for (auto [k, n, u] : {std::tuple{1, "AGIRLIK", "%"}, {2, "KM", "%"}, {3, "HP", "%"}}) ref.nutrient(k, n, u);
}

// A similar ingredient finds its source in its own formula (code less 100,
// then the source's name), whatever codes the reference matrix gives now: the
// maintenance program renumbers them.
TEST(RefreshSimilar, ASimilarIngredientTakesItsOwnSourcesRecordOrKeepsItsOwnData) {
  FakeReference ref;
  reference_rows(ref);
  ref.ingredient(1, "Mısır", "     5.200", true, {1, 87, 8});
  ref.ingredient(7, "Balık Unu", "    25.000", true, {1, 92, 65});  // reference code 7 since a renumbering
  ref.ingredient(9, "Soya", "    11.000", false, {1, 89, 44});    // was code 7 when the formula took it
  ref.install();
  MatcherGuard matcher;
  // Soya under its old code 7; its similar 107; a second similar of it, code 101
  // (no ingredient of code 1 in the formula); a similar of the similar, 207.
  const Formula g = refreshed(
      {ym(7, "Soya", 10.0), ym(107, "Soya B", 12.0), ym(101, "Soya C", 13.0), ym(207, "Soya D", 14.0)}, "BENZER.QXD");
  ASSERT_EQ(g.ingredients.size(), 4u);
  EXPECT_TRUE(matcher->asked.empty());
  // Soya B and Soya D: Soya's record (price, stock, values), not Balık Unu's.
  for (std::size_t i : {std::size_t(1), std::size_t(3)}) {
    EXPECT_EQ(trim(g.ingredients[i].cells[YMPRICE]), "11.000") << g.ingredients[i].name;
    EXPECT_FALSE(g.ingredients[i].in_stock) << g.ingredients[i].name;
    EXPECT_EQ(trim(g.ACFMATRIX[2][i]), "44.0000") << g.ingredients[i].name;
  }
  // Soya C is linked to nothing: its own price, stock flag and values, not Mısır's.
  EXPECT_EQ(trim(g.ingredients[2].cells[YMPRICE]), "13.000");
  EXPECT_TRUE(g.ingredients[2].in_stock);
  EXPECT_EQ(trim(g.ACFMATRIX[2][2]), "33.0000");
}

// The codes a formula holds can change or clash after the reference matrix was
// renumbered: a source matched to a renamed reference ingredient takes its code,
// and an ingredient added since may carry the code an older one had.
TEST(RefreshSimilar, ASimilarIngredientFollowsItsSourcesNewCodeAndIsNotLinkedByAClash) {
  FakeReference ref;
  reference_rows(ref);
  ref.ingredient(5, "Kepek", "     3.100", true, {1, 89, 15});   // code 5 since a renumbering
  ref.ingredient(14, "Mısır", "     5.200", false, {1, 87, 8});  // was "Misir", code 5
  ref.ingredient(20, "Soya", "    11.000", true, {1, 89, 44});
  ref.ingredient(21, "Balık Unu", "    25.000", true, {1, 92, 65});
  ref.install();
  MatcherGuard matcher;
  matcher->answers = {{1, 1}};  // "Misir" -> "Mısır"
  // Misir (5) and its similar Misir B (105), Kepek added under its new code 5;
  // Soya (20) and Balık Unu (20, added after a renumbering) with Soya B (120).
  const Formula g = refreshed({ym(5, "Misir", 5.0), ym(105, "Misir B", 6.0), ym(5, "Kepek", 3.0), ym(20, "Soya", 10.0),
                               ym(20, "Balık Unu", 24.0), ym(120, "Soya B", 12.0)},
                              "BENZER2.QXD");
  ASSERT_EQ(g.ingredients.size(), 6u);
  EXPECT_EQ(matcher->asked, (std::vector<std::string>{"Misir"}));
  // Misir B follows Mısır to 114 and takes Mısır's record, not Kepek's.
  EXPECT_EQ(row_code(g.ingredients[0].cells), 14);
  EXPECT_EQ(row_code(g.ingredients[1].cells), 114);
  EXPECT_EQ(trim(g.ingredients[1].cells[YMPRICE]), "5.200");
  EXPECT_FALSE(g.ingredients[1].in_stock);
  EXPECT_EQ(trim(g.ACFMATRIX[2][1]), "8.0000");
  // Soya B cannot tell Soya from Balık Unu: it keeps its own data.
  EXPECT_EQ(trim(g.ingredients[5].cells[YMPRICE]), "12.000");
  EXPECT_EQ(trim(g.ACFMATRIX[2][5]), "36.0000");
}

} // namespace
