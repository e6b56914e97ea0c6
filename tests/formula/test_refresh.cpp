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
    // name, code 120 (reference code 20); code 100 and unknown (kept as it is);
    // known name with a blank reference price.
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

  EXPECT_EQ(f.ACFBMNAME, (Texts{"AGIRLIK", "KM", "HP", "LIZIN", "LIZIN/HP", "TAHIL_Grp"}));
  EXPECT_EQ(f.ACFBMGIR[3][BMNAME], pad_right("LIZIN", 25));
  EXPECT_EQ(row_code(f.ACFBMGIR[3]), 9);  // code and limits stay
  EXPECT_EQ(f.ACFYMNAME[1], "Mısır");
  EXPECT_EQ(row_code(f.ACFYMGIR[1]), 14);

  // Prices: changed from the reference; blank reference price keeps the formula's;
  // the unknown code-100 ingredient keeps its own.
  EXPECT_EQ(trim(f.ACFYMGIR[0][YMPRICE]), "4.100");
  EXPECT_EQ(trim(f.ACFYMGIR[1][YMPRICE]), "5.200");
  EXPECT_EQ(trim(f.ACFYMGIR[2][YMPRICE]), "11.000");  // code 120 -> reference code 20
  EXPECT_EQ(trim(f.ACFYMGIR[3][YMPRICE]), "7.500");
  EXPECT_EQ(trim(f.ACFYMGIR[4][YMPRICE]), "3.300");
  EXPECT_EQ(f.ALFYMSTK, (Flags{true, true, false, true, true}));  // Soya is out of stock

  // Matrix columns from the reference; the unknown ingredient's cells stay blank
  // except in the group row.
  EXPECT_EQ(trim(f.ACFMATRIX[2][2]), "44.0000");
  EXPECT_EQ(trim(f.ACFMATRIX[3][0]), "0.4000");
  EXPECT_TRUE(is_blank(f.ACFMATRIX[2][3]));
  // Ratio recomputed: LIZIN / HP rounded to 4 decimals, 0 where a value is blank.
  EXPECT_EQ(f.ACFMATRIX[4][0], "     0.0364");
  EXPECT_EQ(f.ACFMATRIX[4][2], "     0.0636");
  EXPECT_EQ(f.ACFMATRIX[4][3], "     0.0000");
  // Group row: its own record's values.
  EXPECT_EQ(trim(f.ACFMATRIX[5][0]), "1.0000");
  EXPECT_EQ(trim(f.ACFMATRIX[5][1]), "1.0000");
  EXPECT_TRUE(is_blank(f.ACFMATRIX[5][2]));

  // Units: definitions, "Oran", "%".
  EXPECT_EQ(f.ACFBMUNIT, (Texts{"%", "%", "%", "%", "Oran", "%"}));
  EXPECT_EQ(f.ACFBMGIR[4][BMUNIT], "Oran       ");

  // The ratio row on a missing nutrient was removed; matches and removals are marked.
  EXPECT_TRUE(f.LFBMDEG);
  EXPECT_TRUE(f.LFMATDEG);
  EXPECT_TRUE(f.LFYMDEG);
}

TEST_F(Refresh, SkippedRowsGoAndGroupRowKeepsItsOwnRecord) {
  matcher->answers = {{2, 0}, {2, 0}};
  ReadResult r;
  ASSERT_TRUE(refresh(&r));
  const Formula& f = r.formula;
  ASSERT_TRUE(f.invariants_hold());
  // PROTEIN removed: LIZIN/HP has no LIZIN row now and goes too.
  EXPECT_EQ(f.ACFBMNAME, (Texts{"AGIRLIK", "KM", "HP", "TAHIL_Grp"}));
  EXPECT_EQ(f.ACFYMNAME, (Texts{"Arpa", "Eski Soya", "Ozel Yem", "Kepek"}));
  ASSERT_EQ(f.ACFMATRIX.size(), 4u);
  ASSERT_EQ(f.ACFMATRIX[3].size(), 4u);
  // The group row read the record it was written in (after the removed row);
  // the skipped ingredient's column left with it.
  EXPECT_EQ(trim(f.ACFMATRIX[3][0]), "1.0000");  // the removed row's record holds 41
  EXPECT_TRUE(is_blank(f.ACFMATRIX[3][1]));
  EXPECT_TRUE(is_blank(f.ACFMATRIX[3][2]));
  EXPECT_TRUE(f.LFYMDEG && f.LFSTKDEG && f.LFBMDEG && f.LFMATDEG);
}

TEST_F(Refresh, CancelChangesNothingOfTheOpenFormula) {
  ScopedScriptedMessages script;
  // The open formula: the same file read from the data file.
  SB_MI_DISABLE();
  reader().MATSOURCEFLAG = false;
  DbfTable t;
  ASSERT_TRUE(t.open(file, OpenOptions{true, false}));
  ASSERT_EQ(APRODIZOLUSTUR(nullptr, t).RESULT, 1);
  const OpenFormula before = sb();

  // The first check matched, the second cancelled: neither applies.
  matcher->answers = {{1, 3}, {0, 0}};
  reader().MATSOURCEFLAG = true;
  APRODIZOLUSTUR cancelled(nullptr, t);
  EXPECT_EQ(cancelled.RESULT, 0);
  reader().MATSOURCEFLAG = false;
  EXPECT_EQ(sb().ACFBMNAME, before.ACFBMNAME);
  EXPECT_EQ(sb().ACFYMNAME, before.ACFYMNAME);
  EXPECT_EQ(sb().ACFMATRIX, before.ACFMATRIX);
  EXPECT_EQ(sb().ACFYMGIR, before.ACFYMGIR);
  EXPECT_EQ(sb().LFBMDEG, before.LFBMDEG);
  EXPECT_EQ(cancelled.failure.title, "Bilgi...");
  EXPECT_EQ(cancelled.failure.icon, MsgIcon::Information);
  EXPECT_EQ(cancelled.failure.text, "Veri dosyası dönüşümü iptal edildi...");
  EXPECT_TRUE(script->shown().empty());
  SB_MI_DISABLE();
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
  EXPECT_EQ(trim(r.formula.ACFYMGIR[0][YMPRICE]), "1.000");
}

} // namespace
