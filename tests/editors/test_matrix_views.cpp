// The nutrient content of an ingredient and the ingredients' shares of a
// nutrient, as the two read-only views list them.
#include <gtest/gtest.h>

#include "editors/matrix_views.h"
#include "sheet_fixtures.h"

using namespace zeva::editors;
using namespace zeva::editors::test;

namespace {

// Corn and soy; rows AGIRLIK, KM, HP, two ratio rows, CA, a group and a
// combination. Corn holds 88 % dry matter and 22 % crude protein.
OpenFormula content_formula() {
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Soya Küspesi", 9.25)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "HP", "%"), bm(101, "HP/KM", "Oran"),
                                bm(102, "CA/HP", "Oran"), bm(4, "CA", "%"), bm(103, "TAHIL_Grp", "%"),
                                bm(104, "MISSOY_Kmb", "%")});
  f.ACFMATRIX[0] = {num(1), num(1)};
  f.ACFMATRIX[1] = {num(88), num(0)};
  f.ACFMATRIX[2] = {num(22), num(44)};
  f.ACFMATRIX[5] = {num(0.02), num(0.3)};
  return f;
}

std::vector<std::string> column(const std::vector<ContentLine>& lines, std::string ContentLine::*field) {
  std::vector<std::string> out;
  for (const ContentLine& l : lines) out.push_back(l.*field);
  return out;
}

} // namespace

TEST(NutrientContent, ListsNutrientsAsFedAndOnDryMatterNumberedByTheirRow) {
  const OpenFormula f = content_formula();
  const auto corn = nutrient_content(f, "Mısır");
  // Ratio, group and combination rows are left out; the numbers keep the rows' places.
  EXPECT_EQ(column(corn, &ContentLine::NUM), (std::vector<std::string>{" 1", " 2", " 3", " 6"}));
  EXPECT_EQ(column(corn, &ContentLine::BMNAME), (std::vector<std::string>{"AGIRLIK", "KM", "HP", "CA"}));
  EXPECT_EQ(column(corn, &ContentLine::BMUNIT), (std::vector<std::string>{"Kg/Kg", "%", "%", "%"}));
  EXPECT_EQ(column(corn, &ContentLine::BMISVAL), (std::vector<std::string>{r11("1.0000"), r11("88.0000"),
                                                                            r11("22.0000"), r11("0.0200")}));
  EXPECT_EQ(column(corn, &ContentLine::BMDMVAL), (std::vector<std::string>{r11("1.0000"), r11("88.0000"),
                                                                            r11("25.0000"), r11("0.0227")}));
  // Soy without dry matter: 0 on dry matter, but the weight row stays 1.
  EXPECT_EQ(column(nutrient_content(f, "Soya Küspesi"), &ContentLine::BMDMVAL),
            (std::vector<std::string>{r11("1.0000"), r11("0.0000"), r11("0.0000"), r11("0.0000")}));
  EXPECT_TRUE(nutrient_content(f, "Arpa").empty());
}

TEST(NutrientContent, WithoutADryMatterRowEveryNutrientIsZeroOnDryMatter) {
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5)}, {bm(1, "AGIRLIK", "Kg/Kg"), bm(3, "HP", "%")});
  const auto lines = nutrient_content(f, "Mısır");
  EXPECT_EQ(column(lines, &ContentLine::BMDMVAL), (std::vector<std::string>{r11("1.0000"), r11("0.0000")}));
}

namespace {

// Three ingredients with a current solution; HP's amount in the mix is 2.5.
OpenFormula solved_formula() {
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Soya Küspesi", 9.25), ym(3, "Buğday", 4.75),
                                ym(4, "Arpa", 4.0)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(3, "HP", "%")});
  f.ACFMATRIX[1] = {num(5), num(2.5), num(12), num(11)};
  f.ingredients[0].cells[YMACOZUM] = r11("20.000");
  f.ingredients[1].cells[YMACOZUM] = r11("*80.000");  // a broken limit's mark
  f.ingredients[2].cells[YMACOZUM] = r11("0.000");
  // Arpa is unpriced or out of stock: no solution cell.
  f.take_solve(SolveRecord::after(1, "E"));
  return f;
}

} // namespace

TEST(Contributions, EachSolvedIngredientsShareOfTheNutrient) {
  const OpenFormula f = solved_formula();
  const Contributions c = contributions(f, "HP", r11("*2.5000"));
  ASSERT_EQ(c.state, Contributions::State::Listed);
  ASSERT_EQ(c.lines.size(), 3u);
  // 5 x 20 / 100 = 1 of 2.5: 40 %; 2.5 x 80 / 100 = 2 of 2.5: 80 %; a solution of 0 gives 0.
  EXPECT_EQ(c.lines[0].NUM, " 1");
  EXPECT_EQ(c.lines[0].KRATIO, " 40.00");
  EXPECT_EQ(c.lines[1].YMCOZM, r11("*80.000"));  // shown as stored
  EXPECT_EQ(c.lines[1].KRATIO, " 80.00");
  EXPECT_EQ(c.lines[2].NUM, " 3");
  EXPECT_EQ(c.lines[2].KRATIO, "  0.00");
  EXPECT_EQ(zeva::formula::trim(c.lines[2].YMNAME), "Buğday");
}

TEST(Contributions, ANutrientAbsentFromTheMixGivesSharesOfZero) {
  const Contributions c = contributions(solved_formula(), "HP", r11("0.0000"));
  ASSERT_EQ(c.state, Contributions::State::Listed);
  for (const ShareLine& l : c.lines) EXPECT_EQ(l.KRATIO, "  0.00");
}

TEST(Contributions, WithoutASolutionToTakeTheSharesFromTheViewSaysSo) {
  struct Case {
    const char* what;
    int solves;
    const char* status;
    std::string amount;
    Contributions::State state;
  };
  for (const Case& c : {Case{"never solved", 0, "", r11("2.5000"), Contributions::State::NotSolved},
                        Case{"no optimum", 1, "H", r11("*2.5000"), Contributions::State::NoOptimum},
                        Case{"row added after the solve", 1, "E", std::string(11, ' '), Contributions::State::NoValue},
                        Case{"only the mark", 2, "E", r11("*"), Contributions::State::NoValue}}) {
    OpenFormula f = solved_formula();
    f.take_solve(SolveRecord::after(c.solves, c.status));
    const Contributions got = contributions(f, "HP", c.amount);
    EXPECT_EQ(got.state, c.state) << c.what;
    EXPECT_TRUE(got.lines.empty()) << c.what;
    EXPECT_FALSE(contributions_notice(got.state).empty()) << c.what;
  }
  // No ingredient with a solution (all added since the solve): nothing to list either.
  OpenFormula f = solved_formula();
  for (FormulaIngredient& g : f.ingredients) g.cells[YMACOZUM] = std::string(11, ' ');
  EXPECT_EQ(contributions(f, "HP", r11("2.5000")).state, Contributions::State::NoValue);
}
