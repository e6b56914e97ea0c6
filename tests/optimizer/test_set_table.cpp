// The set-wide ingredient rows: units and money, the build from the merged rows
// with the saved solutions in tons, and the results of a solve put into them.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <utility>

#include "support/formula_builder.h"
#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/set_table.h"
#include "lp_test_names.h"

namespace zeva::optimizer {
namespace {

using test::Ing;
using test::Nut;
using formula::cost_units;
using formula::CostUnits;
using formula::price_conversion;
using formula::UltRow;

using zeva::test::p11;

TEST(SetTable, OneRuleForUnitsAndMoney) {
  struct Case {
    const char* currency;
    const char* weight;
    const char* price_unit;
    const char* cost_unit;
    double factor;
  };
  const Case cases[] = {
      {"Krş", "Kg", "Krş/Kg", "TL", 10},   {"Cent", "Kg", "Cent/Kg", "$", 10}, {"TL", "Kg", "TL/Kg", "TL", 1000},
      {"$", "Kg", "$/Kg", "$", 1000},      {"TL", "Ton", "TL/Ton", "TL", 1}, {"Krş", "Ton", "Krş/Ton", "TL", 0.01},
      {"", "", "Krş/Kg", "TL", 10},        {" $ ", "", "$/Kg", "$", 1000},
  };
  for (const Case& c : cases) {
    const CostUnits u = cost_units(c.currency, c.weight);
    EXPECT_EQ(u.price_unit, c.price_unit) << c.currency << "/" << c.weight;
    EXPECT_EQ(u.cost_unit, c.cost_unit) << c.currency << "/" << c.weight;
    EXPECT_EQ(u.factor, c.factor) << c.currency << "/" << c.weight;
  }
}

// A price in one pair of units as the same money in another: the rule the costs
// use, both ways; no rate between TL and $.
TEST(SetTable, PricesConvertBetweenUnitsOfTheSameMoney) {
  using Units = std::pair<const char*, const char*>;
  const std::tuple<Units, Units, std::optional<double>> cases[] = {
      {{"Krş", "Kg"}, {"TL", "Ton"}, 10},    {{"Krş", "Kg"}, {"TL", "Kg"}, 0.01},
      {{"Krş", "Kg"}, {"Krş", "Ton"}, 1000}, {{"TL", "Ton"}, {"Krş", "Kg"}, 0.1},
      {{"Cent", "Kg"}, {"$", "Ton"}, 10},    {{"Krş", "Kg"}, {"Krş", "Kg"}, 1},
      {{"Krş", "Kg"}, {"$", "Kg"}, std::nullopt}, {{"Cent", "Ton"}, {"TL", "Ton"}, std::nullopt},
  };
  for (const auto& [from, to, factor] : cases) {
    SCOPED_TRACE(std::string(from.first) + "/" + from.second + " -> " + to.first + "/" + to.second);
    const std::optional<double> k = price_conversion(cost_units(from.first, from.second), cost_units(to.first, to.second));
    ASSERT_EQ(k.has_value(), factor.has_value());
    if (k) {
      EXPECT_NEAR(*k, *factor, 1e-12);
    }
  }
}

formula::Formula member(const std::string& code, const std::string& corn_price, const std::string& corn_saved,
                        bool corn_in_stock = true) {
  auto f = test::make_formula({{"MISIR", corn_price}, {"SOYA", "5"}},
                              {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "16", "", {8, 44}}}, code);
  f.ingredients[0].cells[formula::YMKOD] = "12";
  f.ingredients[1].cells[formula::YMKOD] = "31";
  f.ingredients[0].cells[formula::YMKCOZUM] = p11(corn_saved);
  f.ingredients[0].in_stock = corn_in_stock;
  return f;
}

TEST(SetTable, BuildSumsSavedTonsOverFormulasInFirstOrder) {
  // Corn (12) in both formulas at different prices; the first formula's is the
  // set's, and it declares corn invalid.
  test::open_set_of({member("A", "3", "25.000", false), member("B", "4", "50.000")}, {"20", "10"});
  formula::build_set_table(formula::mbset(), cost_units("Krş", "Kg"));
  const formula::SetDocument& G = formula::mbset();
  ASSERT_EQ(G.set_rows.size(), 2u);
  const UltRow& corn = G.set_rows[0].cells;
  EXPECT_EQ(corn[formula::YMKOD], "12");
  EXPECT_EQ(corn[formula::YMNAME], formula::pad_right("MISIR", 25));
  EXPECT_EQ(corn[formula::YMPRICE], "       3.00");
  // 25 % of 20 t and 50 % of 10 t; each formula's tons cost at its own price.
  EXPECT_EQ(corn[formula::YMKCOZUM], "     10.000");
  EXPECT_EQ(corn[13], "     350.00");  // (5 x 3 + 5 x 4) x 10
  EXPECT_EQ(G.set_rows[0].name, "MISIR");
  EXPECT_FALSE(G.set_rows[0].valid);
  EXPECT_EQ(G.set_rows[1].name, "SOYA");
  EXPECT_TRUE(G.set_rows[1].valid);
  // Soy has no saved solution: blank cells, nothing in the totals.
  EXPECT_EQ(G.set_rows[1].cells[formula::YMKCOZUM], std::string(11, ' '));
  EXPECT_EQ(G.set_rows[1].cells[13], std::string(11, ' '));
  EXPECT_DOUBLE_EQ(G.NMBKCOZTON, 10.0);
  EXPECT_DOUBLE_EQ(G.NMBKMALIYETI, 350.0);
}

TEST(SetTable, SolutionTakesOneResultPerValidRow) {
  formula::SetDocument& G = formula::mbset();
  OptimizerState& R = state();
  auto row = [](const char* code, const char* price, const char* saved, const char* saved_cost, bool valid = true) {
    formula::SetWideRow w;
    UltRow& r = w.cells;
    r.assign(15, std::string(11, ' '));
    r[0] = code;
    r[1] = formula::pad_right(std::string("YM") + code, 25);
    r[2] = p11(price);
    r[10] = p11(saved);
    r[13] = p11(saved_cost);
    w.saved_cost = text_to_number(saved_cost);
    w.valid = valid;
    return w;
  };
  G.set_rows = {row("1", "150.00", "10.000", "12000.00"), row("2", "10.00", "3.000", "300.00", false),
                row("3", "", "", ""), row("4", "20.00", "", "")};
  G.NMBKCOZTON = 13;
  R.MBRESULTS3 = {{"   1250.000", "     2.5000", 0}, {"   3000.000", std::string(11, ' '), 2},
                  {"   *200.000", "   < 0.0000", 3}, {"   *200.000", "     1.0000", -1}};
  G.record_set_solve(true);
  add_set_solution(G, R, cost_units("Krş", "Kg"));
  const UltRow& a = G.set_rows[0].cells;
  EXPECT_EQ(a[6], "     12.500");
  EXPECT_EQ(a[7], "     2.5000");
  EXPECT_EQ(a[11], "      2.500");
  EXPECT_EQ(a[12], "   18750.00");
  EXPECT_EQ(a[14], "    6750.00");
  EXPECT_EQ(a[8], std::string(11, ' ')) << "no previous amount after the first solve";
  // The invalid row takes no result; the unpriced one takes its own and shows none;
  // the maximum copy of a split row names no row.
  EXPECT_EQ(G.set_rows[1].cells[6], std::string(11, ' '));
  EXPECT_EQ(G.set_rows[2].cells[6], std::string(11, ' '));
  // The marked amount keeps its mark in front of its digits.
  EXPECT_EQ(G.set_rows[3].cells[6], "     *2.000");
  EXPECT_EQ(G.set_rows[3].cells[12], "     400.00");
  EXPECT_DOUBLE_EQ(G.NMBCOZTON, 14.5);
  EXPECT_DOUBLE_EQ(G.NMBKCFARKI, 1.5);
  EXPECT_DOUBLE_EQ(G.NMBMALIYETI, 19150.0);

  // A second solve moves the amounts into the previous-solution cells.
  G.NMBOCOZTON = G.NMBCOZTON;
  R.MBRESULTS3 = {{"   1000.000", std::string(11, ' '), 0}, {"      0.000", "", 2}, {"    200.000", "", 3}};
  G.record_set_solve(true);
  add_set_solution(G, R, cost_units("Krş", "Kg"));
  EXPECT_EQ(a[8], "     12.500");
  EXPECT_EQ(a[9], "     -2.500");
  EXPECT_EQ(a[6], "     10.000");
  EXPECT_DOUBLE_EQ(G.NMBCOFARKI, 12.0 - 14.5);
}

// Money is written whole however large a set's costs grow, and a row's cost
// difference comes from its figures: 45,000 t of a set whose wheat costs 9 TL/Kg
// (17,434 t saved, 216 TL less of it now), and the largest total a set takes
// with every ton at the largest price (to the 2 decimals of a formula's price).
TEST(SetTable, CostsAreWholeAndTheirDifferenceComesFromTheFigures) {
  struct Case {
    const char* what;
    std::vector<std::string> amounts;
    const char* price;
    const char* saved_share;  // wheat's saved share in the first formula, percent
    const char* now;          // wheat's tons in the solution, x 100 as the results hold them
    double saved_cost, cost;  // TL
    const char* difference;   // the row's Fark III; null: whatever the two figures differ by
  };
  const Case cases[] = {
      {"45,000 t", {"25000", "20000"}, "9.000", "40.000", "1743397.600", 156906000.0, 156905784.0, "    -216.00"},
      {"the largest set", {"9999999.999", "0"}, "9999999.99", "100.000", "999999999.900", 9999999.999 * 9999999.99 * 1000,
       9999999.999 * 9999999.99 * 1000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The grain (12) in both formulas; the second one's saved share gives the rest of the 17,434 t.
    const bool second = c.amounts[1] != "0";
    test::open_set_of({member("A", c.price, c.saved_share), member("B", c.price, second ? "37.170" : "")}, c.amounts);
    const CostUnits tl = cost_units("TL", "Kg");
    formula::SetDocument& G = formula::mbset();
    formula::build_set_table(G, tl);
    ASSERT_FALSE(G.set_rows.empty());
    formula::SetWideRow& w = G.set_rows[0];
    EXPECT_NEAR(w.saved_cost, c.saved_cost, c.saved_cost * 1e-15);
    state().MBRESULTS3 = {{c.now, "     0.0000", 0}};
    G.record_set_solve(true);
    add_set_solution(G, state(), tl);
    EXPECT_NEAR(w.cost, c.cost, c.cost * 1e-15);
    // Each cost cell reads as its figure, to the cent.
    for (const auto& [cell, value] : {std::pair{formula::YMKTONMAL, w.saved_cost}, std::pair{formula::YMTONMAL, w.cost}}) {
      const std::string& text = w.cells[cell];
      EXPECT_EQ(text.find('*'), std::string::npos) << text;
      EXPECT_GE(text.size(), 11u);
      EXPECT_DOUBLE_EQ(text_to_number(text), MROUND(value, 2)) << text;
    }
    const std::string difference = w.cells[formula::YMMALFARKI];
    if (c.difference) {
      EXPECT_EQ(difference, c.difference);
    }
    EXPECT_EQ(difference.find('*'), std::string::npos) << difference;
    EXPECT_DOUBLE_EQ(text_to_number(difference), MROUND(w.cost - w.saved_cost, 2)) << difference;
    // After a save the saved cells are worked out again: the same difference.
    formula::refresh_saved_solution(G, tl);
    EXPECT_EQ(w.cells[formula::YMMALFARKI], difference);
    EXPECT_DOUBLE_EQ(formula::set_cost_difference(G), MROUND(G.NMBMALIYETI - G.NMBKMALIYETI, 2));
  }
}

} // namespace
} // namespace zeva::optimizer
