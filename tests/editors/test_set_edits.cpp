// The all-ingredient window's commands without the window: the working copy of
// the set-wide rows, prices and valid flags carried into every formula, the
// distribution of an ingredient over the formulas, ingredients added to every
// formula and similar ingredients.
#include <gtest/gtest.h>

#include "editors/editor_state.h"
#include "editors/set_edits.h"
#include "editors/set_sheet.h"
#include "formula/formula_fixtures.h"
#include "set_fixtures.h"
#include "sheet_fixtures.h"

using namespace zeva;
using namespace zeva::editors;
using namespace zeva::editors::test;
using formula::fixtures::FakeReference;
using formula::fixtures::ScriptedMatcher;

namespace {

class SetEdits : public ::testing::Test {
protected:
  void SetUp() override {
    open_set(three_feeds(), {"20", "10", "5"});
    // The single-formula workspace holds something of its own; no set command may touch it.
    zeva::test::open_formula(zeva::test::make_formula({{"Buğday", "4.0"}}, {{"AGIRLIK", "1", "", "", {1}}}, "X"));
    workspace = formula::sb();
    sheet.take();
  }
  void TearDown() override {
    EXPECT_EQ(formula::row_cells(formula::sb().ingredients), formula::row_cells(workspace.ingredients));
    EXPECT_EQ(formula::sb().SFKOD, workspace.SFKOD);
  }
  std::uint32_t rec(int code) { return std::uint32_t(table_row(code) + 1); }

  formula::OpenFormula workspace;
  SetSheet sheet{session_set()};
};

TEST_F(SetEdits, ATypedPriceReachesEveryFormulaThatHoldsTheIngredient) {
  const formula::Rows k3 = formula::row_cells(object(2).ingredients);
  ASSERT_EQ(sheet.may_type(rec(3), SF_PRICE), CellResult::Changed);
  EXPECT_EQ(sheet.enter(rec(3), SF_PRICE, "12,5"), CellResult::Changed);

  const std::string price = right11("12.500");
  EXPECT_EQ(sheet.text(rec(3), SF_PRICE), price);
  EXPECT_EQ(fm::mbset().set_rows[std::size_t(table_row(3))].cells[formula::YMPRICE], price);
  EXPECT_EQ((*row_of(object(0), 3))[formula::YMPRICE], price);
  EXPECT_EQ((*row_of(object(1), 3))[formula::YMPRICE], price);
  EXPECT_EQ(formula::row_cells(object(2).ingredients), k3);
  int merged = 0;
  for (const auto& m : formula::mbset().merged.ingredients)
    if (formula::row_code(m.cells) == 3) {
      EXPECT_EQ(m.cells[formula::YMPRICE], price);
      ++merged;
    }
  EXPECT_EQ(merged, 2);
  // Every formula is to be written with the set, the one without the ingredient too.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(object(i).LFDEG()) << i;
    EXPECT_TRUE(object(i).LFYMDEG()) << i;
  }
  EXPECT_TRUE(formula::mbset().LSETDEG());
  // The same value again changes nothing.
  EXPECT_EQ(sheet.enter(rec(3), SF_PRICE, "12.5"), CellResult::Unchanged);
}

// Cut, paste and Delete change the cell of the set-wide row alone, as it is:
// no formula's price, and no refusal in a row declared invalid.
TEST_F(SetEdits, ClipboardCommandsChangeOnlyTheSetWideRow) {
  for (std::size_t i = 0; i < 3; ++i) {
    object(i).clear_object_changed();
    object(i).clear_changed(formula::Formula::kIngredients);
  }
  formula::mbset().mark_written();
  std::vector<formula::Rows> formulas;
  for (std::size_t i = 0; i < 3; ++i) formulas.push_back(formula::row_cells(object(i).ingredients));
  const auto merged = formula::mbset().merged.ingredients;
  auto table_price = [](int code) {
    return fm::mbset().set_rows[std::size_t(table_row(code))].cells[formula::YMPRICE];
  };

  std::optional<std::string>& clip = editors::state().UCELLCLIP;
  clip = "  7,25";
  EXPECT_EQ(sheet.paste(rec(1), SF_PRICE, clip), CellResult::Changed);
  EXPECT_EQ(table_price(1), "  7,25");
  // Cut leaves the table's price blank and keeps it on the clipboard.
  EXPECT_EQ(sheet.cut(rec(1), SF_PRICE, clip), CellResult::Changed);
  EXPECT_EQ(clip, "  7,25");
  EXPECT_TRUE(formula::is_blank(table_price(1)));
  // An invalid row takes them too.
  set_validity(session_set(), std::size_t(table_row(2)), false);
  for (std::size_t i = 0; i < 3; ++i) formulas[i] = formula::row_cells(object(i).ingredients);  // the flag changed, not the rows
  EXPECT_EQ(sheet.may_type(rec(2), SF_PRICE), CellResult::OutOfStock);
  EXPECT_EQ(sheet.clear(rec(2), SF_PRICE), CellResult::Changed);
  EXPECT_TRUE(formula::is_blank(table_price(2)));
  clip = "4.000";
  EXPECT_EQ(sheet.paste(rec(2), SF_UPPER, clip), CellResult::Changed);
  EXPECT_EQ(fm::mbset().set_rows[std::size_t(table_row(2))].cells[formula::YMULIMIT], "4.000");

  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(formula::row_cells(object(i).ingredients), formulas[i]) << i;
  EXPECT_EQ(formula::mbset().merged.ingredients.size(), merged.size());
  for (const auto& m : formula::mbset().merged.ingredients) EXPECT_FALSE(formula::is_blank(m.cells[formula::YMPRICE]));

  // Copy reads only the editable columns; an empty clipboard pastes nothing.
  clip = "kept";
  EXPECT_EQ(sheet.copy(rec(1), SF_NAME, clip), CellResult::ReadOnly);
  EXPECT_EQ(sheet.copy(rec(1), SF_SAVED, clip), CellResult::ReadOnly);
  EXPECT_EQ(clip, "kept");
  std::optional<std::string> none;
  EXPECT_EQ(sheet.paste(rec(3), SF_PRICE, none), CellResult::Unchanged);
}

TEST_F(SetEdits, SetWideAmountsStayInTheSetWideRows) {
  for (std::size_t i = 0; i < 3; ++i) {
    object(i).clear_object_changed();
    object(i).clear_changed(formula::Formula::kIngredients);
  }
  formula::mbset().mark_written();
  const formula::Rows k1 = formula::row_cells(object(0).ingredients);
  EXPECT_FALSE(SetSheet::typed("-3"));  // no negative amount
  const std::optional<std::string> typed = SetSheet::typed("3");
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed, right11("3.000"));
  EXPECT_EQ(sheet.enter(rec(3), SF_LOWER, *typed), CellResult::Changed);
  EXPECT_EQ(sheet.clear(rec(3), SF_FIX), CellResult::Unchanged);  // blank already: no limit
  EXPECT_EQ(fm::mbset().set_rows[std::size_t(table_row(3))].cells[formula::YMLLIMIT], right11("3.000"));
  EXPECT_EQ(formula::row_cells(object(0).ingredients), k1);
  EXPECT_FALSE(object(0).LFDEG());
  EXPECT_FALSE(formula::mbset().LSETDEG());
  EXPECT_FALSE(SetSheet::typed("abc"));
  EXPECT_FALSE(SetSheet::typed("123456789012"));  // does not fit 11 characters
}

TEST_F(SetEdits, ValidityIsOneValueInEveryFormula) {
  // Arpa is in stock in K1 and out of stock in K2; K2 lists soybean meal twice.
  object(1).ingredients.push_back({object(1).ingredients[1].cells, "Soya Küspesi", false});
  for (auto& row : object(1).ACFMATRIX) row.push_back(row[1]);
  ASSERT_EQ(stock_flags(object(1)), (formula::Flags{false, true, true, false}));

  set_validity(session_set(), std::size_t(table_row(2)), false);
  EXPECT_FALSE(fm::mbset().set_rows[std::size_t(table_row(2))].valid);
  EXPECT_FALSE(object(0).ingredients[2].in_stock);
  EXPECT_FALSE(object(1).ingredients[0].in_stock);
  set_validity(session_set(), std::size_t(table_row(2)), true);
  EXPECT_TRUE(object(0).ingredients[2].in_stock);
  EXPECT_TRUE(object(1).ingredients[0].in_stock);

  set_validity(session_set(), std::size_t(table_row(3)), true);
  EXPECT_EQ(stock_flags(object(1)), (formula::Flags{true, true, true, true}));
  for (std::size_t j = 0; j < formula::mbset().merged.ingredients.size(); ++j)
    if (formula::row_code(formula::mbset().merged.ingredients[j].cells) == 2) {
      EXPECT_TRUE(formula::mbset().merged.ingredients[j].in_stock);
    }
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(object(i).LFDEG() && object(i).LFSTKDEG()) << i;

  // A price goes into every row of its code: a set has one price per ingredient.
  EXPECT_EQ(sheet.enter(rec(3), SF_PRICE, "11"), CellResult::Changed);
  EXPECT_EQ(object(1).ingredients[1].cells[formula::YMPRICE], right11("11.000"));
  EXPECT_EQ(object(1).ingredients[3].cells[formula::YMPRICE], right11("11.000"));
}

TEST_F(SetEdits, DistributionListsTheFormulasThatHoldTheIngredient) {
  // A fourth formula whose code holds "_"; amounts as the multi-mix result copy leaves them (tons x 100).
  auto feeds = three_feeds();
  feeds.push_back(zeva::test::make_formula({{"Kepek", "3.0", "", "", "", true, 5}, {"Mısır", "5.0", "", "", "", true, 1}},
                                           {{"AGIRLIK", "1", "", "", {1, 1}}}, "BR_4"));
  open_set(feeds, {"20", "10", "5", "8"});
  auto& M = formula::mbset().merged;
  for (std::size_t j = 0; j < M.ingredients.size(); ++j) {
    if (formula::row_code(M.ingredients[j].cells) != 5) continue;
    const std::string& owner = M.ingredients[j].formula;
    M.ingredients[j].cells[formula::YMACOZUM] = owner == "K2" ? "  *412.3456" : owner == "K3" ? formula::blank11() : "    250.000";
  }
  const std::vector<DistributionLine> lines = distribution(formula::mbset().merged, 5);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].formula, "K2");
  EXPECT_DOUBLE_EQ(lines[0].tons, 4.123);
  EXPECT_EQ(lines[1].formula, "K3");
  EXPECT_DOUBLE_EQ(lines[1].tons, 0.0);
  EXPECT_EQ(lines[2].formula, "BR_4");
  EXPECT_DOUBLE_EQ(lines[2].tons, 2.5);
  EXPECT_TRUE(distribution(formula::mbset().merged, 99).empty());
}

// Reference tables of the farm: AGIRLIK, KM, HP and CA; soybean meal, corn,
// barley, bran and a new ingredient, fish meal (code 7).
class SetAdditions : public SetEdits {
protected:
  void SetUp() override {
    SetEdits::SetUp();
    for (auto [k, n, u] : {std::tuple{1, "AGIRLIK", "Kg/Kg"}, {2, "KM", "%"}, {3, "HP", "%"}, {4, "CA", "%"}})
      ref.nutrient(k, n, u);
    ref.ingredient(1, "Mısır", "      5.200", true, {1, 87, 8.5, 0.02});
    ref.ingredient(2, "Arpa", "      4.100", true, {1, 88, 11, 0.05});
    ref.ingredient(3, "Soya Küspesi", "     11.000", true, {1, 89, 44, 0.3});
    ref.ingredient(5, "Kepek", "      3.000", true, {1, 89, 15, 0.12});
    ref.ingredient(7, "Balık Unu", "     25.000", false, {1, 92, 65, 5.0});
  }
  dialogs::MatchPrompt prompt() { return {matcher, nullptr}; }
  std::vector<formula::Formula> objects() {
    std::vector<formula::Formula> out;
    for (std::size_t i = 0; i < 3; ++i) out.push_back(object(i));
    return out;
  }

  FakeReference ref;
  ScriptedMatcher matcher;
};

TEST_F(SetAdditions, AddingToEveryFormulaIsAllOrNothing) {
  // K3 calls its protein row "PROTEIN": the reference has no such field.
  object(2).constraints[1].name = "PROTEIN";
  object(2).constraints[1].cells[formula::BMNAME] = formula::pad_right("PROTEIN", 25);
  const auto before = objects();
  const auto table = fm::mbset().set_rows;
  formula::mbset().mark_written();

  matcher.answers = {{0, 0}};  // İptal
  SetAddition a = add_to_every_formula(session_set(), {7}, ref.matrix, ref.defs, prompt());
  EXPECT_EQ(a.result, dialogs::AddResult::Cancelled);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(formula::row_cells(object(i).ingredients), formula::row_cells(before[i].ingredients)) << i;
  EXPECT_EQ(object(0).ACFMATRIX, before[0].ACFMATRIX);
  EXPECT_EQ(fm::mbset().set_rows, table);
  EXPECT_FALSE(formula::mbset().LSETDEG());

  matcher.answers = {{1, 2}};  // PROTEIN is HP
  a = add_to_every_formula(session_set(), {7, 5}, ref.matrix, ref.defs, prompt());
  ASSERT_EQ(a.result, dialogs::AddResult::Added);
  EXPECT_EQ(a.formulas, 3u);
  EXPECT_EQ(a.new_rows, 1u);  // bran was in the set already
  for (std::size_t i = 0; i < 3; ++i) {
    std::string why;
    EXPECT_TRUE(object(i).invariants_hold(&why)) << why;
    EXPECT_TRUE(object(i).LFDEG());
    ASSERT_NE(row_of(object(i), 7), nullptr) << i;
  }
  // Bran joins K1 only: K2 and K3 hold it and keep their own rows.
  EXPECT_EQ(formula::row_names(object(0).ingredients), (formula::Texts{"Mısır", "Soya Küspesi", "Arpa", "Balık Unu", "Kepek"}));
  EXPECT_EQ(object(1).ingredients[2].cells, before[1].ingredients[2].cells);
  EXPECT_EQ(object(2).constraints[1].name, "HP");
  EXPECT_EQ(object(2).ACFMATRIX[1].back(), formula::fixtures::num(65));

  const auto& t = fm::mbset();
  ASSERT_EQ(t.set_rows.size(), table.size() + 1);
  const fm::UltRow& fish = t.set_rows.back().cells;
  EXPECT_EQ(fish[formula::YMKOD], "7");
  EXPECT_EQ(formula::trim(fish[formula::YMNAME]), "Balık Unu");
  EXPECT_EQ(fish[formula::YMPRICE], "     25.000");
  EXPECT_TRUE(formula::is_blank(fish[formula::YMULIMIT]));
  EXPECT_EQ(t.set_rows.back().name, "Balık Unu");
  // Out of stock in the reference: in every formula and in the set-wide row too.
  EXPECT_FALSE(t.set_rows.back().valid);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(object(i).ingredients[std::size_t(object(i).find_ingredient("Balık Unu"))].in_stock) << i;
  // The merged arrays hold the new rows.
  std::string why;
  EXPECT_TRUE(formula::mbset().merged.invariants_hold(&why)) << why;
  EXPECT_EQ(formula::mbset().merged.ingredients.size(), 3u + 3u + 2u + 3u + 1u);
  EXPECT_TRUE(formula::mbset().LSETDEG());
}

TEST_F(SetAdditions, AddingKeepsTheLastMultiMixSolutionOnTheRowsThatWereThere) {
  fm::mbset().record_set_solve(true);
  auto& M = formula::mbset().merged;
  for (std::size_t j = 0; j < M.ingredients.size(); ++j) M.ingredients[j].cells[formula::YMACOZUM] = right11(std::to_string(100 + j) + ".000");
  const formula::MultiMixArrays before = M;

  ASSERT_EQ(add_to_every_formula(session_set(), {7}, ref.matrix, ref.defs, prompt()).result, dialogs::AddResult::Added);
  for (std::size_t j = 0; j < M.ingredients.size(); ++j) {
    const std::string& cell = M.ingredients[j].cells[formula::YMACOZUM];
    if (formula::row_code(M.ingredients[j].cells) == 7) {
      EXPECT_TRUE(formula::is_blank(cell)) << j;
      continue;
    }
    // The same row of the same formula as before.
    bool found = false;
    for (std::size_t k = 0; k < before.ingredients.size(); ++k)
      if (before.ingredients[k].name == M.ingredients[j].name && before.ingredients[k].formula == M.ingredients[j].formula) {
        EXPECT_EQ(cell, before.ingredients[k].cells[formula::YMACOZUM]) << M.ingredients[j].name;
        found = true;
      }
    EXPECT_TRUE(found) << M.ingredients[j].name;
  }
}

TEST_F(SetAdditions, ASimilarIngredientFollowsItsSourceInEachFormula) {
  // K1 has a protein group of which soybean meal is a member.
  formula::Row grp = formula::blank_constraint_row();
  grp[formula::BMKOD] = "101";
  grp[formula::BMNAME] = formula::pad_right("PROT_Grp", 25);
  object(0).constraints.push_back({grp, "PROT_Grp", "%"});
  object(0).ACFMATRIX.push_back({formula::fixtures::num(0), formula::fixtures::num(1), formula::fixtures::num(0)});
  const formula::Formula k3 = object(2);

  const SetAddition a = add_similar_ingredient(session_set(), {3, "Soya Küspesi B", "12,5"}, ref.matrix, ref.defs, prompt());
  ASSERT_EQ(a.result, dialogs::AddResult::Added);
  EXPECT_EQ(a.code, 103);
  EXPECT_EQ(a.formulas, 2u);
  EXPECT_EQ(a.new_rows, 1u);

  const formula::Formula& k1 = object(0);
  const formula::Row* s1 = row_of(k1, 103);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(formula::trim((*s1)[formula::YMNAME]), "Soya Küspesi B");
  EXPECT_EQ((*s1)[formula::YMPRICE], right11("12.500"));
  EXPECT_EQ((*s1)[formula::YMULIMIT], (*row_of(k1, 3))[formula::YMULIMIT]);  // the source's maximum
  EXPECT_TRUE(k1.ingredients.back().in_stock);
  // Reference values raised by 0.0001 (the weight row keeps its 1), the group joined.
  EXPECT_EQ(k1.ACFMATRIX[0].back(), right11("1.0000"));
  EXPECT_EQ(k1.ACFMATRIX[1].back(), right11("44.0001"));
  EXPECT_EQ(k1.ACFMATRIX[2].back(), right11("0.3001"));
  EXPECT_EQ(k1.ACFMATRIX[3].back(), right11("1.0000"));
  // K2's soybean meal has no maximum; K3 has no soybean meal.
  EXPECT_TRUE(formula::is_blank((*row_of(object(1), 103))[formula::YMULIMIT]));
  EXPECT_EQ(formula::row_cells(object(2).ingredients), formula::row_cells(k3.ingredients));

  const fm::UltRow& row = fm::mbset().set_rows.back().cells;
  EXPECT_EQ(row[formula::YMKOD], "103");
  EXPECT_TRUE(formula::is_blank(row[formula::YMULIMIT]));
  EXPECT_EQ(row[formula::YMPRICE], right11("12.500"));

  // A similar ingredient of the similar one: the reference has no such name, so
  // the formula's own values are raised; 203 is free.
  ASSERT_EQ(add_similar_ingredient(session_set(), {103, "Soya Küspesi C", "13"}, ref.matrix, ref.defs, prompt()).code, 203);
  EXPECT_EQ(object(0).ACFMATRIX[1].back(), right11("44.0002"));

  // A second similar ingredient of soybean meal would need 103 again: it could
  // not find its source by its code, so it is refused and nothing changes.
  const auto before = objects();
  std::string why;
  const SetAddition again = add_similar_ingredient(session_set(), {3, "Soya Küspesi E", "12"}, ref.matrix, ref.defs, prompt(), &why);
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.result, dialogs::AddResult::NothingNew);
  EXPECT_NE(why.find("103"), std::string::npos) << why;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(formula::row_cells(object(i).ingredients), formula::row_cells(before[i].ingredients)) << i;
}

// A similar ingredient's code is its source's plus 100, the code by which it
// finds its source again; a source whose code that is not free is refused.
TEST_F(SetAdditions, ASimilarIngredientTakesItsSourcesCodePlus100OrIsRefused) {
  struct Case {
    int source;
    std::vector<int> taken;  // codes given to K3 beforehand
    int expected;            // 0: refused
  };
  for (const Case& c : {Case{3, {}, 103}, Case{3, {103}, 0}, Case{5, {105}, 0}, Case{3, {101, 102}, 103},
                        Case{950, {}, 0}, Case{-93, {}, 0}}) {  // -93 + 100 is fish meal's reference code
    open_set(three_feeds(), {"20", "10", "5"});
    for (int code : c.taken) {
      formula::Row r = object(2).ingredients[0].cells;
      formula::set_row_code(r, code);
      object(2).ingredients.push_back({r, object(2).ingredients[0].name, true});
    }
    fm::clear_set_table(fm::mbset());
    fm::build_set_table(session_set(), fm::set_cost_units(formula::mbset().merged));
    std::string why;
    EXPECT_EQ(similar_code(session_set(), c.source, ref.matrix, &why), c.expected) << c.source;
    EXPECT_EQ(why.empty(), c.expected != 0) << c.source;
  }
}

} // namespace
