// The multi-mix optimizer on small sets: scaling by production amounts, set-wide
// ingredient rows, results, the copy into the merged rows and the per-formula view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "formula/formula_object.h"
#include "formula/merge.h"
#include "support/formula_builder.h"
#include "glpk_judge.h"
#include "optimizer/result_copy.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "lp_test_names.h"

namespace zeva::optimizer {
namespace {

using mixes::MB_ROPTIMIZER;

using test::Ing;
using test::Nut;

using zeva::test::p11;

formula::Formula member(const std::string& code, const std::string& protein_min) {
  auto f = test::make_formula({{"MISIR", "2", "", "", "40"}, {"SOYA", "5"}, {"ARPA", "3"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1}},
                               {"HP", "", protein_min, "", {8, 44, 11}},
                               {"KM", "", "", "", {88, 90, 89}}},
                              code);
  // A saved solution so that the set accepts it.
  f.ingredients[0].cells[formula::YMKCOZUM] = p11("20.000");
  f.LFKCOZUM1 = true;
  return f;
}

// Opens a set of formulas with their production amounts; corn is limited set-wide.
void open_set(const std::vector<std::pair<formula::Formula, std::string>>& members, const std::string& corn_max) {
  std::vector<formula::Formula> formulas;
  std::vector<std::string> amounts;
  for (auto& [f, amount] : members) {
    formulas.push_back(f);
    amounts.push_back(amount);
  }
  test::open_set_of(formulas, amounts);
  formula::UltRow corn(15, std::string(11, ' '));
  corn[0] = "1";
  corn[1] = "MISIR";
  corn[5] = corn_max.empty() ? std::string(11, ' ') : test::num(corn_max);
  formula::UltRow soy(15, std::string(11, ' '));
  soy[0] = "2";
  soy[1] = "SOYA";
  formula::mbset().set_rows = {{corn}, {soy}};
}

struct MultiMix : ::testing::Test {
  ScopedScriptedMessages msgs;
};

// A set's solve reads the set it is handed and writes only the result rows it is
// given; its figures are those of the solve of the open set.
TEST_F(MultiMix, ASolveOfAGivenSetWritesOnlyItsOwnResultRows) {
  open_set({{member("F1", "16"), "5"}, {member("F2", "18"), "10"}}, "3");
  const formula::SetDocument set = formula::mbset();
  formula::mbset() = formula::SetDocument{};

  formula::SetDocument given = set;
  OptimizerState mine;
  SolveResult r = solve_set(given);
  ASSERT_TRUE(r.outcome().optimum);
  EXPECT_EQ(r.RESULT(), 0);
  take_set_solve(r, given, mine);
  EXPECT_EQ(r.RESULT(), 1);
  EXPECT_EQ(given.NMBCOZSAY(), 1);
  EXPECT_TRUE(mine.LMBYMAKTAR && mine.LMBBMAKTAR);
  EXPECT_DOUBLE_EQ(given.NMBMALIYETI, r.outcome().cost);
  EXPECT_EQ(mine.MBRESULTS1, r.AYMRESULTS_());
  EXPECT_EQ(mine.MBRESULTS3, r.AULTRESULTS_());
  EXPECT_EQ(formula::mbset().NMBCOZSAY(), 0);
  EXPECT_TRUE(state().MBRESULTS1.empty());
  EXPECT_FALSE(state().LMBYMAKTAR);

  formula::mbset() = set;
  MB_ROPTIMIZER open(nullptr);
  EXPECT_DOUBLE_EQ(open.outcome().cost, r.outcome().cost);
  EXPECT_EQ(open.AYMRESULTS_(), r.AYMRESULTS_());
  EXPECT_EQ(open.ABMRESULTS_(), r.ABMRESULTS_());
}

TEST_F(MultiMix, LimitsScaleByProductionAmountAndSetRowsTieFormulas) {
  open_set({{member("F1", "16"), "5"}, {member("F2", "18"), "10"}}, "3");
  MB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  ASSERT_TRUE(opt.LOPTI_);
  const auto& rows = opt.problem().rows;
  auto rhs = [&](const std::string& name, lp::RowSense s) {
    for (const auto& r : rows)
      if (r.name == name && r.sense == s) return r.rhs;
    return -1.0;
  };
  EXPECT_DOUBLE_EQ(rhs("F2_HP", lp::RowSense::Greater), 180);
  EXPECT_DOUBLE_EQ(rhs("F1_AGIRLIK", lp::RowSense::Equal), 5);
  EXPECT_DOUBLE_EQ(rhs("F1_MISIR", lp::RowSense::Less), 2);
  EXPECT_DOUBLE_EQ(rhs("F2_MISIR", lp::RowSense::Less), 4);
  EXPECT_DOUBLE_EQ(rhs("MISIR", lp::RowSense::Less), 3);
  EXPECT_EQ(rhs("SOYA", lp::RowSense::Less), -1.0);  // no limit: catalogue only
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_EQ(g.status, "OPTIMAL");
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-6);
  EXPECT_NEAR(formula::mbset().NMBMALIYETI, MROUND(g.objective, 3), 1e-9);
  // Set-wide rows: corn binds at 3 t (shown as 100 x amount) with a positive price.
  ASSERT_EQ(state().MBRESULTS3.size(), 2u);
  EXPECT_EQ(state().MBRESULTS3[0].value, p11("300.000"));
  EXPECT_EQ(state().MBRESULTS3[1].price, std::string(11, ' '));
  double pi = -g.marginal[size_t(rows.size() - 1)];
  EXPECT_GT(pi, 0);
  EXPECT_EQ(state().MBRESULTS3[0].price, format_number(pi, 11, 4));
  EXPECT_EQ(state().MBRESULTS1.size(), 6u);
  EXPECT_EQ(state().MBRESULTS2.size(), 6u);
  EXPECT_EQ(formula::mbset().NMBCOZSAY(), 1);
}

TEST_F(MultiMix, PerFormulaViewConvertsToFormulaUnits) {
  open_set({{member("F1", "16"), "5"}, {member("F2", "18"), "10"}}, "3");
  MB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_);
  MB_DOCOZAKTAR(formula::mbset(), state());
  EXPECT_FALSE(state().LMBYMAKTAR);
  EXPECT_FALSE(state().LMBBMAKTAR);
  const auto& X = opt.solution().x;
  GETSFAFROMMBSOL view(1, formula::sb(), formula::mbset(), state());
  EXPECT_EQ(view.GETACTFKOD(), "F1");
  EXPECT_DOUBLE_EQ(view.GETPRDAMOUNT(), 5);
  view.GETADATA();
  const auto& F = formula::sb();
  ASSERT_EQ(F.ingredients.size(), 3u);
  EXPECT_EQ(F.ingredients[0].name, "MISIR");
  int basic = 0;
  for (int j = 0; j < 3; ++j) {
    if (!opt.solution().basic[size_t(j)]) {
      EXPECT_EQ(F.ingredients[size_t(j)].cells[formula::YMACOZUM], std::string(11, ' '));
      continue;
    }
    ++basic;
    EXPECT_EQ(F.ingredients[size_t(j)].cells[formula::YMACOZUM], format_number(100 * X[size_t(j)] / 5, 11, 3)) << j;
  }
  EXPECT_GE(basic, 1);
  // Current minus saved (corn saved at 20 %).
  EXPECT_EQ(F.ingredients[0].cells[formula::YMKCFARKI], format_number(100 * X[0] / 5 - 20, 11, 3));
  // Nutrient values per unit of mix: the protein minimum of 16 holds.
  EXPECT_EQ(F.constraints[1].name, "HP");
  EXPECT_GE(formula::result_value(F.constraints[1].cells[formula::BMACOZUM]), 16 - 1e-4);
  EXPECT_EQ(F.constraints[0].cells[formula::BMACOZUM], p11("1.0000"));
  EXPECT_EQ(F.ACFMATRIX.size(), 3u);
  EXPECT_FALSE(F.LSETFDEG());
}

// A set formula's windows show its limits as the formula's own: a nutrient per
// unit of the mix, a group in percent of the formula. The programme holds
// them times the production amount N, so glpsol's cost change for one unit of
// the limit as shown (N, or N / 100 for a percentage point), per ton of the
// formula, is the shadow price its nutrient window shows: the change of the
// formula's unit cost, as in one formula's window.
TEST_F(MultiMix, ASetFormulasShadowPricesArePerUnitOfTheLimitAsShown) {
  // F1: corn and barley together at most 75 %; F2: fibre at most 4. Each binds.
  auto f1 = test::make_formula({{"MISIR", "2", "", "", "", true, 0, "20"}, {"SOYA", "5"}, {"ARPA", "3"}},
                               {{"AGIRLIK", "1", "", "", {1, 1, 1}},
                                {"HP", "", "16", "", {8, 44, 11}},
                                {"TAHIL_Grp", "", "", "75", {1, 0, 1}, 101, "%"}},
                               "F1");
  auto f2 = test::make_formula({{"MISIR", "2", "", "", "", true, 0, "20"}, {"SOYA", "5"}, {"ARPA", "3"}},
                               {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"HS", "", "", "4", {5, 2, 3}}}, "F2");
  const std::map<std::string, double> amounts = {{"F1", 5}, {"F2", 10}};
  test::open_set_of({f1, f2}, {"5", "10"});
  MB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_);
  const test::GlpkVerdict g = test::glpsol_solve(opt.problem());
  ASSERT_EQ(g.status, "OPTIMAL");
  ASSERT_NEAR(opt.solution().objective, g.objective, 1e-9);
  MB_DOCOZAKTAR(formula::mbset(), state());

  struct Case {
    std::string formula, row;
    double unit_in_programme;  // one unit of the limit as shown, per ton of the formula
  };
  for (const Case& c : {Case{"F1", "TAHIL_Grp", 0.01}, Case{"F2", "HS", 1.0}}) {
    SCOPED_TRACE(c.formula + " " + c.row);
    const double N = amounts.at(c.formula);
    lp::Problem higher = opt.problem();
    bool found = false;
    for (lp::Row& r : higher.rows)
      if (r.name == c.formula + "_" + c.row && r.sense == lp::RowSense::Less) {
        r.rhs += c.unit_in_programme * N;
        found = true;
      }
    ASSERT_TRUE(found);
    const test::GlpkVerdict h = test::glpsol_solve(higher);
    ASSERT_EQ(h.status, "OPTIMAL");
    const double per_unit = (g.objective - h.objective) / N;
    EXPECT_GT(per_unit, 0.001);  // the limit binds

    GETSFAFROMMBSOL view(c.formula == "F1" ? 1 : 2, formula::sb(), formula::mbset(), state());
    view.GETADATA();
    const formula::Formula& F = formula::sb();
    const auto at = std::find_if(F.constraints.begin(), F.constraints.end(), [&](const auto& b) { return b.name == c.row; });
    ASSERT_NE(at, F.constraints.end());
    const formula::Row& shown = at->cells;
    EXPECT_EQ(shown[formula::BMSPRICE], format_number(per_unit, 11, 4));
  }
}

// Each result goes to the row it was computed for, also when the programme left
// a row out for a reason the copy cannot see (here rows tagged with a formula
// that is not in the set).
TEST_F(MultiMix, ResultsLandOnTheRowsTheyWereComputedFor) {
  open_set({{member("F1", "16"), "5"}, {member("F2", "18"), "10"}}, "");
  formula::mbset().merged.ingredients[0].formula = "F9";
  formula::mbset().merged.constraints[1].formula = "F9";
  MB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  MB_DOCOZAKTAR(formula::mbset(), state());
  const auto& M = formula::mbset().merged;
  EXPECT_EQ(M.ingredients[0].cells[formula::YMACOZUM], std::string(11, ' '));
  EXPECT_EQ(M.ingredients[0].cells[formula::YMAZFIAT], std::string(11, ' '));
  EXPECT_EQ(M.constraints[1].cells[formula::BMACOZUM], std::string(11, ' '));
  ASSERT_EQ(state().MBRESULTS1.size(), 5u);
  for (const ResultPair& r : state().MBRESULTS1) {
    ASSERT_GT(r.row, 0);
    EXPECT_EQ(M.ingredients[size_t(r.row)].cells[formula::YMACOZUM], r.value) << r.row;
    EXPECT_EQ(M.ingredients[size_t(r.row)].cells[formula::YMAZFIAT], r.price) << r.row;
  }
  for (const ResultPair& r : state().MBRESULTS2) {
    if (r.row < 0) continue;  // a maximum copy
    EXPECT_NE(r.row, 1);
    EXPECT_EQ(M.constraints[size_t(r.row)].cells[formula::BMACOZUM], r.value) << r.row;
  }
  // The weight row of F2 (merged row 3) holds the F2 production amount.
  EXPECT_EQ(M.constraints[3].cells[formula::BMACOZUM], p11("10.0000"));
}

// A set formula's rows show their values on 100 % dry matter as the formula's
// own solve shows them, whatever its production amount: a ratio is no amount,
// so it is divided by the dry matter per unit of mix, not by the formula's.
TEST_F(MultiMix, ASetFormulasDryMatterValuesAreThoseOfItsOwnSolve) {
  const std::vector<double> all{1, 1, 1, 1, 1, 1, 1};
  auto f = test::make_formula({{"MISIR", "10"}, {"ARPA", "8"}, {"SOYA", "18"}, {"KEPEK", "6"},
                               {"KIREC", "1"}, {"DCP", "25"}, {"YAG", "30"}},
                              {{"AGIRLIK", "1", "", "", all},
                               {"HP", "", "16", "", {8, 11, 44, 15, 0, 0, 0}},
                               {"ME", "", "2700", "", {3300, 2700, 2250, 1300, 0, 0, 8800}},
                               {"KM", "", "", "", {88, 89, 90, 89, 99, 97, 99.5}},
                               {"CA", "", "0.9", "1.1", {0.02, 0.05, 0.25, 0.1, 38, 23, 0}},
                               {"P", "", "0.4", "", {0.25, 0.35, 0.6, 1.1, 0, 18, 0}},
                               {"CA/P", "", "1.5", "", {}, 101, "Oran"},
                               {"TAHIL_Grp", "", "50", "", {1, 1, 0, 0, 0, 0, 0}, 102, "%"},
                               {"SOYKEP_Kmb", "", "30", "", {0, 0, -1, 4, 0, 0, 0}, 103, "%"}});
  test::open_formula(f);
  {
    mixes::SB_ROPTIMIZER own(nullptr, SolveMode::CopyResults);
    ASSERT_TRUE(own.LOPTI_);
  }
  const formula::OpenFormula single = formula::sb();

  auto a = f, b = f;
  a.SFKOD = "A";
  b.SFKOD = "B";
  test::open_set_of({a, b}, {"12", "10000"});
  MB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_);
  MB_DOCOZAKTAR(formula::mbset(), state());
  for (std::size_t n : {1u, 2u}) {
    GETSFAFROMMBSOL(n, formula::sb(), formula::mbset(), state()).GETADATA();
    const formula::Formula& F = formula::sb();
    ASSERT_EQ(F.constraints.size(), single.constraints.size());
    for (std::size_t j = 0; j < F.constraints.size(); ++j) {
      const formula::Row &shown = F.constraints[j].cells, &own = single.constraints[j].cells;
      SCOPED_TRACE(std::string(n == 1 ? "12 t, " : "10000 t, ") + F.constraints[j].name);
      ASSERT_EQ(shown[formula::BMACOZUM], own[formula::BMACOZUM]) << "not the formula's own optimum";
      ASSERT_FALSE(formula::is_blank(own[formula::BMKMYYUZ]));
      EXPECT_EQ(shown[formula::BMKMYYUZ], own[formula::BMKMYYUZ]);
    }
  }
  // The merged ratio row holds the same figure.
  const auto& M = formula::mbset().merged.constraints;
  const auto ratio = std::find_if(M.begin(), M.end(), [](const auto& m) { return formula::trim(m.name) == "B_CA/P"; });
  ASSERT_NE(ratio, M.end());
  EXPECT_EQ(ratio->cells[formula::BMKMYYUZ],
            single.constraints[std::size_t(single.find_constraint("CA/P"))].cells[formula::BMKMYYUZ]);
}

TEST_F(MultiMix, ProductionAmountZeroGivesEmptyFormulaAndBlankView) {
  open_set({{member("F1", "16"), "0"}, {member("F2", "18"), "10"}}, "");
  MB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(opt.solution().x[size_t(j)], 0, 1e-12);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-6);
  MB_DOCOZAKTAR(formula::mbset(), state());
  GETSFAFROMMBSOL view(1, formula::sb(), formula::mbset(), state());
  view.GETADATA();
  for (const auto& g : formula::sb().ingredients) EXPECT_EQ(g.cells[formula::YMACOZUM], std::string(11, ' '));
  for (const auto& b : formula::sb().constraints) EXPECT_EQ(b.cells[formula::BMACOZUM], std::string(11, ' '));
}

TEST_F(MultiMix, OutOfStockLeavesTheSetRowsToo) {
  auto f2 = member("F2", "18");
  f2.ingredients[1].in_stock = false;  // no soy in F2
  open_set({{member("F1", "16"), "5"}, {f2, "10"}}, "");
  MB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.problem().columns(), 5);
  EXPECT_EQ(state().MBRESULTS1.size(), 5u);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_EQ(g.status, test::glpk_word(opt.status()));
  MB_DOCOZAKTAR(formula::mbset(), state());
  EXPECT_EQ(formula::mbset().merged.ingredients[4].cells[formula::YMACOZUM], std::string(11, ' '));
}

TEST_F(MultiMix, InfeasibleSetMarksTheSetRow) {
  // Corn at most 3 t in all, but each formula must take at least 40 % corn: 6 t.
  auto f1 = member("F1", "8"), f2 = member("F2", "8");
  f1.ingredients[0].cells[formula::YMLLIMIT] = test::num("40");
  f2.ingredients[0].cells[formula::YMLLIMIT] = test::num("40");
  open_set({{f1, "5"}, {f2, "10"}}, "3");
  MB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.RESULT(), 1);
  EXPECT_FALSE(opt.LOPTI_);
  EXPECT_EQ(test::glpsol_solve(opt.problem()).status, "INFEASIBLE");
  int marked = 0;
  for (auto* res : {&state().MBRESULTS1, &state().MBRESULTS2, &state().MBRESULTS3})
    for (auto& r : *res) marked += r.value.find('*') != std::string::npos;
  EXPECT_GE(marked, 1);
  EXPECT_EQ(formula::mbset().NMBMALIYETI, 0.0);
}

TEST_F(MultiMix, StopShowsCancelledBoxAndRunsTheBarToItsEnd) {
  struct Bar : SolveDialog {
    int *procend, *closed;
    std::vector<int>* bar;
    Bar(int* p, int* c, std::vector<int>* b) : procend(p), closed(c), bar(b) {}
    bool LCANCEL() const override { return true; }
    void ITERATION() override {}
    void SHOWPBAR(int u, int s, int m) override { *bar = {u, s, m}; }
    void PROCEND() override { ++*procend; }
    void close() override { ++*closed; }
  };
  int procend = 0, closed = 0;
  std::vector<int> bar;
  auto old = set_solve_dialog_factory([&](WindowHandle, DialogKind k) -> std::unique_ptr<SolveDialog> {
    EXPECT_EQ(k, DialogKind::ActAlert);
    return std::make_unique<Bar>(&procend, &closed, &bar);
  });
  open_set({{member("F1", "16"), "5"}, {member("F2", "18"), "10"}}, "3");
  MB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.RESULT(), 0);
  EXPECT_EQ(procend, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(opt.outcome().status, lp::Status::Stopped);
  EXPECT_EQ(opt.outcome().end_note, "Çözüm iptal edildi...");
  EXPECT_TRUE(msgs->shown().empty());
  // 20 x rows + 2 x all columns (ingredients, surplus, one per row).
  int m = opt.problem().row_count(), ge = 0;
  for (auto& r : opt.problem().rows) ge += r.sense == lp::RowSense::Greater;
  EXPECT_EQ(bar, (std::vector<int>{10, 10, 20 * m + 2 * (6 + ge + m)}));
  set_solve_dialog_factory(old);
}

TEST_F(MultiMix, RatioRowsReadTheirOwnFormulasParts) {
  auto f1 = test::make_formula({{"A", "1"}, {"B", "2"}},
                               {{"AGIRLIK", "1", "", "", {1, 1}},
                                {"CA", "", "", "", {0.3, 30.0}},
                                {"P", "", "", "", {0.5, 15.0}},
                                {"CA/P", "", "1.5", "", {0, 0}, 101, "Oran"}},
                               "A");
  auto f2 = f1;
  f2.SFKOD = "A_B";  // a code holding "_" is still its own formula
  f2.ACFMATRIX[1][0] = test::num("0.6");
  open_set({{f1, "2"}, {f2, "3"}}, "");
  MB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-6);
  // F1: 7.5 x_A = 0.45 x_B... per formula the ratio holds at 1.5.
  EXPECT_EQ(state().MBRESULTS2[3].value, p11("1.5000"));
  EXPECT_EQ(state().MBRESULTS2[7].value, p11("1.5000"));
}

// Every merged row's name holds its formula's code, which may hold "/": the rows
// keep the kinds of their formula's rows, so such a set solves as any other.
TEST_F(MultiMix, FormulaCodesHoldingASlashLeaveTheRowsTheirKinds) {
  auto with_group = [](const std::string& code, const std::string& protein_min) {
    return test::make_formula({{"MISIR", "2", "", "", "40"}, {"SOYA", "5"}, {"ARPA", "3"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1}},
                               {"HP", "", protein_min, "", {8, 44, 11}},
                               {"KM", "", "", "", {88, 90, 89}},
                               {"TAHIL_Grp", "", "", "70", {1, 0, 1}, 101, "%"},
                               {"HP/KM", "", "0.2", "", {0, 0, 0}, 102, "Oran"}},
                              code);
  };
  open_set({{with_group("F1", "16"), "5"}, {with_group("F2", "18"), "10"}}, "3");
  MB_ROPTIMIZER plain(nullptr);
  ASSERT_TRUE(plain.LOPTI_);
  open_set({{with_group("BR/1", "16"), "5"}, {with_group("BR/2", "18"), "10"}}, "3");
  MB_ROPTIMIZER slashed(nullptr);
  ASSERT_TRUE(slashed.LOPTI_) << slashed.outcome().refusal_text;
  EXPECT_DOUBLE_EQ(slashed.solution().objective, plain.solution().objective);
  ASSERT_EQ(slashed.problem().row_count(), plain.problem().row_count());
  for (std::size_t i = 0; i < plain.problem().rows.size(); ++i) {
    const lp::Row &a = plain.problem().rows[i], &b = slashed.problem().rows[i];
    EXPECT_EQ(b.sense, a.sense) << b.name;
    EXPECT_DOUBLE_EQ(b.rhs, a.rhs) << b.name;
    EXPECT_EQ(b.coef, a.coef) << b.name;
  }
  EXPECT_EQ(state().MBRESULTS2, plain.ABMRESULTS_());
}

TEST_F(MultiMix, SetWithoutIngredientsStillEndsWithoutMessage) {
  auto f1 = member("F1", "16"), f2 = member("F2", "18");
  for (auto* f : {&f1, &f2})
    for (auto& g : f->ingredients) g.in_stock = false;
  open_set({{f1, "5"}, {f2, "10"}}, "3");
  MB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.RESULT(), 1);
  EXPECT_EQ(opt.problem().columns(), 0);
  EXPECT_EQ(opt.status(), lp::Status::Infeasible);  // the weight rows cannot be met
  EXPECT_TRUE(msgs->shown().empty());
  EXPECT_TRUE(state().MBRESULTS1.empty());
}

TEST_F(MultiMix, MissingFormulaRefusesTheSolve) {
  open_set({{member("F1", "16"), "5"}, {member("F2", "18"), "10"}}, "");
  formula::mbset().members[1].missing = true;
  MB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.RESULT(), 0);
  EXPECT_EQ(opt.outcome().refusal, Refusal::SetFormulaMissing);
  EXPECT_EQ(opt.outcome().refusal_text.rfind("Setin bazı formüllerinin veri dosyası bulunamıyor...", 0), 0u);
  EXPECT_TRUE(msgs->shown().empty());
}

} // namespace
} // namespace zeva::optimizer
