// Adding reference ingredients and nutrients to a formula, with the name
// matches answered by a script.
#include <gtest/gtest.h>

#include "dialogs/add_to_formula.h"
#include "formula/formula_fixtures.h"
#include "formula/matrix_ops.h"

using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;
using zeva::dialogs::AddResult;

namespace {

// Everything the adds may touch, compared at once.
void expect_same(const Formula& a, const Formula& b) {
  EXPECT_EQ(a.ingredients, b.ingredients);
  EXPECT_EQ(a.constraints, b.constraints);
  EXPECT_EQ(a.ACFMATRIX, b.ACFMATRIX);
  EXPECT_EQ(a.LFYMDEG(), b.LFYMDEG());
  EXPECT_EQ(a.LFSTKDEG(), b.LFSTKDEG());
  EXPECT_EQ(a.LFBMDEG(), b.LFBMDEG());
  EXPECT_EQ(a.LFMATDEG(), b.LFMATDEG());
}

// A reference matrix of five nutrients and five ingredients (codes 1 to 5),
// and a matcher answering from a script.
class AddTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto [k, n, u] : {std::tuple{1, "AGIRLIK", "Kg/Kg"}, {2, "KM", "%"}, {3, "HP", "%"}, {4, "CA", "%"},
                           {5, "P", "%"}})
      ref.nutrient(k, n, u);
    ref.ingredient(1, "Arpa", "      4.100", true, {1, 88, 11, 0.08, 0.36});
    ref.ingredient(2, "Mısır", "      5.200", true, {1, 87, 8, 0.02, 0.28});
    ref.ingredient(3, "Soya Küspesi", "     11.000", false, {1, 89, 44, 0.30, 0.65});
    ref.ingredient(4, "Kireçtaşı", "      0.900", true, {1, 99, 0, 38, 0});
    ref.ingredient(5, "Kepek", "      3.000", true, {1, 89, 15, 0.12, 1.20});
  }
  dialogs::MatchPrompt prompt() { return {matcher, nullptr}; }

  FakeReference ref;
  ScriptedMatcher matcher;
};

Formula corn_barley(std::vector<Row> rows) {
  Formula f = make_formula({ym(2, "Mısır", 5.0), ym(1, "Arpa", 4.0)}, rows);
  f.clear_changed();
  return f;
}

TEST_F(AddTest, IngredientsTakeTheirColumnFromTheReference) {
  Formula f = corn_barley({bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(4, "CA", "%"), bm(5, "P", "%"),
                           bm(101, "CA/P", "Oran"), bm(102, "TAHIL_Grp", "%"), bm(103, "ARPMIS_Kmb", "%")});
  f.ACFMATRIX[5] = {num(1), num(1)};
  const Formula before = f;

  // Soya, then an ingredient already there, a code without a record, then Kireçtaşı.
  auto out = dialogs::add_reference_ingredients(f, {3, 1, 77, 4}, ref.matrix, ref.defs, prompt());
  EXPECT_EQ(out.result, AddResult::Added);
  EXPECT_EQ(out.added, 2u);
  EXPECT_TRUE(matcher.asked.empty());
  std::string why;
  ASSERT_TRUE(f.invariants_hold(&why)) << why;

  EXPECT_EQ(row_names(f.ingredients), (Texts{"Mısır", "Arpa", "Soya Küspesi", "Kireçtaşı"}));
  Row soya = blank_ingredient_row();
  soya[YMKOD] = "3";
  soya[YMNAME] = pad_right("Soya Küspesi", 25);
  soya[YMPRICE] = "     11.000";
  EXPECT_EQ(f.ingredients[2].cells, soya);
  EXPECT_EQ(f.ingredients[0].cells, before.ingredients[0].cells);
  // New ingredients take the reference's stock flag: Soya is out of stock there.
  EXPECT_EQ(stock_flags(f.ingredients), (Flags{true, true, false, true}));

  // Soya: fields by name, the ratio from its own cells, 0 in the group and the
  // combination; the old columns stay.
  auto column = [&](std::size_t c) {
    Texts t;
    for (const Row& r : f.ACFMATRIX) t.push_back(r[c]);
    return t;
  };
  EXPECT_EQ(column(2), (Texts{num(1), num(89), num(0.30), num(0.65), num(0.4615), num(0), num(0)}));
  // Kireçtaşı has no P: the ratio is 0.
  EXPECT_EQ(column(3)[4], num(0));
  EXPECT_EQ(column(0), (Texts{num(11), num(21), num(31), num(41), num(51), num(1), num(71)}));

  EXPECT_TRUE(f.LFYMDEG() && f.LFSTKDEG() && f.LFMATDEG());
  EXPECT_FALSE(f.LFBMDEG());
  EXPECT_EQ(f.constraints, before.constraints);
}

TEST_F(AddTest, NothingNewLeavesTheFormulaAndItsFlags) {
  Formula f = corn_barley({bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%")});
  const Formula before = f;
  auto out = dialogs::add_reference_ingredients(f, {1, 2, 99}, ref.matrix, ref.defs, prompt());
  EXPECT_EQ(out.result, AddResult::NothingNew);
  expect_same(f, before);

  // A formula without rows and nothing new is not seeded either.
  Formula bare = make_formula({ym(1, "Arpa", 4.0)}, {});
  bare.clear_changed();
  const Formula bare_before = bare;
  EXPECT_EQ(dialogs::add_reference_ingredients(bare, {1}, ref.matrix, ref.defs, prompt()).result,
            AddResult::NothingNew);
  expect_same(bare, bare_before);
}

TEST_F(AddTest, AnEmptyFormulaIsSeededWithWeightAndDryMatter) {
  Formula f;
  auto out = dialogs::add_reference_ingredients(f, {2, 5}, ref.matrix, ref.defs, prompt());
  ASSERT_EQ(out.result, AddResult::Added);
  ASSERT_TRUE(f.invariants_hold());
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM"}));
  EXPECT_EQ(row_units(f.constraints), (Texts{"Kg/Kg", "%"}));
  Row weight = blank_constraint_row();
  weight[BMKOD] = "1";
  weight[BMNAME] = pad_right("AGIRLIK", 25);
  weight[BMUNIT] = pad_right("Kg/Kg", 11);
  weight[BMFIX] = "  1.0000   ";
  EXPECT_EQ(f.constraints[0].cells, weight);
  EXPECT_EQ(row_code(f.constraints[1].cells), 2);
  EXPECT_TRUE(is_blank(f.constraints[1].cells[BMFIX]));
  EXPECT_EQ(f.ACFMATRIX, (Matrix{{num(1), num(1)}, {num(87), num(89)}}));
  EXPECT_TRUE(f.LFBMDEG());
}

// KALSIYUM is no field of the reference matrix: the user is asked once for the
// whole add, and the ratio rows that name it follow the answer.
class RowMatch : public AddTest {
protected:
  Formula formula() {
    Formula f = corn_barley({bm(1, "AGIRLIK", "Kg/Kg"), bm(9, "KALSIYUM", "%", "0.9000"), bm(5, "P", "%"),
                             bm(101, "KALSIYUM/P", "Oran"), bm(102, "P/KALSIYUM", "Oran"), bm(3, "HP", "%")});
    return f;
  }
};

TEST_F(RowMatch, AMatchRenamesTheRowAndItsRatioRows) {
  Formula f = formula();
  matcher.answers = {{1, 3}};  // CA: position 3 among the nutrient fields
  auto out = dialogs::add_reference_ingredients(f, {4, 3}, ref.matrix, ref.defs, prompt());
  ASSERT_EQ(out.result, AddResult::Added);
  ASSERT_TRUE(f.invariants_hold());
  ASSERT_EQ(matcher.asked, (Texts{"KALSIYUM"}));
  EXPECT_EQ(matcher.captions[0], "Eşleştirme Diyaloğu");
  // Only nutrient fields are offered.
  EXPECT_EQ(matcher.candidates[0], (Texts{"AGIRLIK", "KM", "HP", "CA", "P"}));

  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "CA", "P", "CA/P", "P/CA", "HP"}));
  EXPECT_EQ(f.constraints[1].cells[BMNAME], pad_right("CA", 25));
  EXPECT_EQ(row_code(f.constraints[1].cells), 4);                 // the code of the definition CA
  EXPECT_EQ(trim(f.constraints[1].cells[BMLLIMIT]), "0.9000");    // limits stay
  EXPECT_EQ(f.constraints[3].cells[BMNAME], pad_right("CA/P", 25));
  EXPECT_EQ(f.ACFMATRIX[1][2], num(38));
  EXPECT_EQ(f.ACFMATRIX[1][3], num(0.30));
  EXPECT_EQ(f.ACFMATRIX[3][3], num(0.4615));
  EXPECT_EQ(f.ACFMATRIX[4][3], num(2.1667));
  EXPECT_TRUE(f.LFBMDEG());
}

TEST_F(RowMatch, ASkipDropsTheRowAndEveryRatioRowNamingIt) {
  Formula f = formula();
  matcher.answers = {{2, 0}};
  auto out = dialogs::add_reference_ingredients(f, {3}, ref.matrix, ref.defs, prompt());
  ASSERT_EQ(out.result, AddResult::Added);
  ASSERT_TRUE(f.invariants_hold());
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "P", "HP"}));
  EXPECT_EQ(f.ACFMATRIX, (Matrix{{num(11), num(12), num(1)}, {num(31), num(32), num(0.65)},
                                 {num(61), num(62), num(44)}}));
}

TEST_F(RowMatch, ACancelLeavesTheFormulaExactlyAsItWas) {
  // The first unknown row is matched, the second cancelled: nothing of the add stays.
  Formula f = corn_barley({bm(1, "AGIRLIK", "Kg/Kg"), bm(9, "KALSIYUM", "%"), bm(101, "KALSIYUM/P", "Oran"),
                           bm(10, "FOSFOR", "%"), bm(3, "HP", "%")});
  f.mark_changed(formula::Formula::kParameters);
  const Formula before = f;
  matcher.answers = {{1, 3}, {0, 0}};
  auto out = dialogs::add_reference_ingredients(f, {3, 4}, ref.matrix, ref.defs, prompt());
  EXPECT_EQ(out.result, AddResult::Cancelled);
  EXPECT_EQ(matcher.asked, (Texts{"KALSIYUM", "FOSFOR"}));
  expect_same(f, before);
}

TEST_F(RowMatch, RatioPartsFollowTheRuleOfTheOptimizer) {
  // A ratio row names its parts by their first 12 characters.
  auto with_long_row = [] {
    return corn_barley({bm(1, "AGIRLIK", "Kg/Kg"), bm(11, "METIYONIN_SISTIN", "%"), bm(5, "P", "%"),
                        bm(101, GETNTRUNCATED("METIYONIN_SISTIN", "P_YARARLI_TOPLAM"), "Oran"),
                        bm(102, "P/METIYONIN_SI", "Oran")});
  };
  Formula renamed = with_long_row();
  matcher.answers = {{1, 2}};  // METIYONIN_SISTIN -> HP
  ASSERT_EQ(dialogs::add_reference_ingredients(renamed, {3}, ref.matrix, ref.defs, prompt()).result,
            AddResult::Added);
  EXPECT_EQ(matcher.asked, (Texts{"METIYONIN_SISTIN"}));
  EXPECT_EQ(row_names(renamed.constraints), (Texts{"AGIRLIK", "HP", "P", "HP/P_YARARLI_TO", "P/HP"}));

  Formula skipped = with_long_row();
  matcher.asked.clear();
  matcher.answers = {{2, 0}};
  ASSERT_EQ(dialogs::add_reference_ingredients(skipped, {3}, ref.matrix, ref.defs, prompt()).result,
            AddResult::Added);
  EXPECT_EQ(row_names(skipped.constraints), (Texts{"AGIRLIK", "P"}));
}

// --- nutrients ----------------------------------------------------------------

class AddNutrients : public AddTest {
protected:
  void SetUp() override {
    AddTest::SetUp();
    list = dialogs::nutrient_list(ref.defs);
  }
  std::size_t pos(const std::string& abbr) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].ABRRE == abbr) return i;
    return list.size();
  }
  std::vector<dialogs::NutrientEntry> list;
};

TEST_F(AddNutrients, RowsTakeEachIngredientsValue) {
  // Mısır by name; Kepek B (105), a similar ingredient of the formula's Kepek
  // (5), takes Kepek's value without a prompt; Eski Arpa (101) has no source in
  // the formula (code 1 is the reference's Arpa, no source of it) and gets none.
  Formula f = make_formula({ym(2, "Mısır", 5.0), ym(105, "Kepek B", 3.0), ym(5, "Kepek", 2.9), ym(101, "Eski Arpa", 3.5)},
                           {bm(1, "AGIRLIK", "Kg/Kg"), bm(3, "HP", "%")});
  f.clear_changed();
  auto out = dialogs::add_nutrients(f, {pos("P"), pos("HP"), pos("CA")}, list, ref.matrix, prompt());
  ASSERT_EQ(out.result, AddResult::Added);
  EXPECT_EQ(out.added, 2u);
  EXPECT_TRUE(matcher.asked.empty());
  ASSERT_TRUE(f.invariants_hold());
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "HP", "P", "CA"}));
  Row p = blank_constraint_row();
  p[BMKOD] = "5";
  p[BMNAME] = pad_right("P", 25);
  p[BMUNIT] = pad_right("%", 11);
  EXPECT_EQ(f.constraints[2].cells, p);
  EXPECT_EQ(f.ACFMATRIX[2], (Row{num(0.28), num(1.20), num(1.20), blank11()}));
  EXPECT_EQ(f.ACFMATRIX[3], (Row{num(0.02), num(0.12), num(0.12), blank11()}));
  EXPECT_TRUE(f.LFBMDEG() && f.LFMATDEG());
  EXPECT_FALSE(f.LFYMDEG());

  const Formula before = f;
  EXPECT_EQ(dialogs::add_nutrients(f, {pos("HP")}, list, ref.matrix, prompt()).result, AddResult::NothingNew);
  expect_same(f, before);
}

TEST_F(AddNutrients, AnUnknownIngredientIsAskedOnceAndFollowsTheAnswer) {
  auto formula = [] {
    Formula f = make_formula({ym(2, "Mısır", 5.0), ym(40, "Misir Kirigi", 4.4, "5.000"), ym(1, "Arpa", 4.0)},
                             {bm(1, "AGIRLIK", "Kg/Kg")});
    f.ingredients[1].in_stock = false;
    f.clear_changed();
    return f;
  };
  // Matched with Kepek: two nutrients, one question.
  Formula f = formula();
  matcher.answers = {{1, 4}};
  ASSERT_EQ(dialogs::add_nutrients(f, {pos("HP"), pos("P")}, list, ref.matrix, prompt()).result, AddResult::Added);
  EXPECT_EQ(matcher.asked, (Texts{"Misir Kirigi"}));
  EXPECT_EQ(matcher.captions[0], "Yem Maddesi Eşleştir");
  EXPECT_EQ(matcher.candidates[0], (Texts{"Arpa", "Mısır", "Soya Küspesi", "Kireçtaşı", "Kepek"}));
  EXPECT_EQ(f.ingredients[1].name, "Kepek");
  EXPECT_EQ(f.ingredients[1].cells[YMNAME], pad_right("Kepek", 25));
  EXPECT_EQ(row_code(f.ingredients[1].cells), 5);
  EXPECT_EQ(trim(f.ingredients[1].cells[YMPRICE]), "4.400");  // price and limits stay
  EXPECT_EQ(trim(f.ingredients[1].cells[YMLLIMIT]), "5.000");
  EXPECT_EQ(f.ACFMATRIX[1], (Row{num(8), num(15), num(11)}));
  EXPECT_TRUE(f.LFYMDEG());

  // Skipped: gone with its column and its stock flag.
  Formula g = formula();
  matcher.asked.clear();
  matcher.answers = {{2, 0}};
  ASSERT_EQ(dialogs::add_nutrients(g, {pos("HP"), pos("P")}, list, ref.matrix, prompt()).result, AddResult::Added);
  EXPECT_EQ(matcher.asked.size(), 1u);
  ASSERT_TRUE(g.invariants_hold());
  EXPECT_EQ(row_names(g.ingredients), (Texts{"Mısır", "Arpa"}));
  EXPECT_EQ(stock_flags(g.ingredients), (Flags{true, true}));
  EXPECT_EQ(g.ACFMATRIX, (Matrix{{num(11), num(13)}, {num(8), num(11)}, {num(0.28), num(0.36)}}));
  EXPECT_TRUE(g.LFYMDEG() && g.LFSTKDEG());

  // Cancelled after a match in an earlier row: the formula is as it was.
  Formula h = make_formula({ym(40, "Misir Kirigi", 4.4), ym(41, "Yulaf", 3.9)}, {bm(1, "AGIRLIK", "Kg/Kg")});
  h.clear_changed();
  const Formula before = h;
  matcher.answers = {{1, 1}, {0, 0}};
  EXPECT_EQ(dialogs::add_nutrients(h, {pos("HP")}, list, ref.matrix, prompt()).result, AddResult::Cancelled);
  expect_same(h, before);
}

TEST_F(AddNutrients, AFormulaWithoutRowsIsSeededFirst) {
  // With ingredients: the weight row with its cells "1.0000", then dry matter
  // from the reference, then the choice.
  Formula f = make_formula({ym(2, "Mısır", 5.0), ym(3, "Soya Küspesi", 11.0)}, {});
  ASSERT_EQ(dialogs::add_nutrients(f, {pos("HP")}, list, ref.matrix, prompt()).result, AddResult::Added);
  ASSERT_TRUE(f.invariants_hold());
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "HP"}));
  EXPECT_EQ(row_units(f.constraints), (Texts{"Kg/Kg", "%", "%"}));
  EXPECT_EQ(f.constraints[0].cells[BMFIX], "  1.0000   ");
  EXPECT_EQ(f.ACFMATRIX[0], (Row{"  1.0000   ", "  1.0000   "}));
  EXPECT_EQ(f.ACFMATRIX[1], (Row{num(87), num(89)}));
  EXPECT_EQ(row_code(f.constraints[1].cells), 2);

  // Without ingredients: the weight row, the list's KM (code and unit of the
  // list), then the choice in order; a chosen AGIRLIK is passed over.
  ref.defs[1].UNIT = "% KM       ";
  list = dialogs::nutrient_list(ref.defs);
  Formula e;
  ASSERT_EQ(dialogs::add_nutrients(e, {pos("P"), pos("AGIRLIK"), pos("CA")}, list, ref.matrix, prompt()).result,
            AddResult::Added);
  EXPECT_EQ(row_names(e.constraints), (Texts{"AGIRLIK", "KM", "P", "CA"}));
  EXPECT_EQ(row_units(e.constraints), (Texts{"Kg/Kg", "% KM", "%", "%"}));
  EXPECT_EQ(e.ACFMATRIX, (Matrix(4, Row{})));
  // A chosen KM keeps its place in the choice.
  Formula g;
  ASSERT_EQ(dialogs::add_nutrients(g, {pos("P"), pos("KM")}, list, ref.matrix, prompt()).result, AddResult::Added);
  EXPECT_EQ(row_names(g.constraints), (Texts{"AGIRLIK", "P", "KM"}));
}

} // namespace
