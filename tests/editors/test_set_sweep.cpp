// The marginal price sweep without its window: the step rules, the arithmetic
// of a step's totals, a sweep of a small mill's set judged by glpsol at every
// step, and a sweep that leaves the set exactly as it found it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "common/text_numbers.h"
#include "editors/set_sweep.h"
#include "optimizer/glpk_judge.h"
#include "set_fixtures.h"

using namespace zeva;
using namespace zeva::editors;
using namespace zeva::editors::test;

namespace {

TEST(SweepSteps, FollowTheirRules) {
  struct Case {
    double start, end, step;
    std::size_t count;  // 0: refused
    double last;
  };
  for (const Case& c : {Case{100, 200, 10, 11, 200}, Case{5, 5, 1, 1, 5}, Case{5, 5.5, 1, 1, 5}, Case{1, 2, 0.1, 11, 2},
                        Case{10, 25, 4, 4, 22}, Case{5, 4, 1, 0, 0}, Case{1, 2, 0, 0, 0}, Case{1, 2, -1, 0, 0},
                        Case{0, 2000, 1, 0, 0}, Case{NAN, 2, 1, 0, 0}}) {
    std::string why;
    const std::vector<double> p = sweep_steps(c.start, c.end, c.step, &why);
    ASSERT_EQ(p.size(), c.count) << c.start << ".." << c.end << " by " << c.step;
    if (c.count == 0) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_TRUE(why.empty());
    EXPECT_DOUBLE_EQ(p.front(), c.start);
    EXPECT_NEAR(p.back(), c.last, 1e-9);
  }
  std::string why;
  sweep_steps(5, 4, 1, &why);
  EXPECT_EQ(why, "Uyumsuz fiyat sınırı girişi...");
}

// Two formulas and a set-wide table whose order is not the order in which the
// formulas name the ingredients: results go by code.
TEST(SweepResult, TotalsOfAStepPairedByCode) {
  SweepPlan plan;
  plan.code = 7;
  plan.table_row = 2;
  plan.name = "Balık Unu";
  plan.prices = {50, 60};
  plan.factor = 10;
  plan.formulas = {{"F1", 20, {{7, 0, 0, true}, {8, 3, 1, false}, {9, 0, -1, false}}},
                   {"F2", 10, {{8, 4, 0, false}, {7, 0, 1, true}}}};
  plan.table = {{"8", "Arpa", "      3.000", true},
                {"9", "Kepek", formula::blank11(), false},
                {"7", "Balık Unu", "     50.000", true},
                {"10", "Mısır", "      5.000", true}};
  // Shares in percent of each formula, per column.
  const SweepShares shares{{{50, 50}, {25, 75}}, {{30, 70}, {30, 70}}};
  const SweepResult r = sweep_result(plan, shares);
  ASSERT_EQ(r.steps.size(), 2u);
  // Step 1: fish meal 10 + 7 tons, barley 10 + 3 tons.
  EXPECT_DOUBLE_EQ(r.steps[0].price, 50);
  EXPECT_DOUBLE_EQ(r.steps[0].ingredient_cost, 8500);  // money: price x tons x the price-to-cost factor
  EXPECT_DOUBLE_EQ(r.steps[0].set_cost, 50 * 17 * 10 + 3 * 10 * 10 + 4 * 3 * 10);
  EXPECT_DOUBLE_EQ(r.steps[0].set_tons, 30);
  EXPECT_EQ(r.amounts[0][0], 13.0);
  EXPECT_EQ(r.amounts[1][0], std::nullopt);  // not shown: no price
  EXPECT_EQ(r.amounts[2][0], 17.0);
  EXPECT_EQ(r.amounts[3][0], std::nullopt);  // in no formula
  // Step 2: fish meal 5 + 7 tons at 60, barley 15 + 3.
  EXPECT_EQ(r.amounts[2][1], 12.0);
  EXPECT_EQ(r.amounts[0][1], 18.0);
  EXPECT_DOUBLE_EQ(r.steps[1].ingredient_cost, 60 * 12 * 10);
  EXPECT_DOUBLE_EQ(r.steps[1].set_cost, 60 * 12 * 10 + 3 * 15 * 10 + 4 * 3 * 10);

  // A formula stopped after its first step: only that step counts.
  const SweepShares stopped{{{50, 50}, {25, 75}}, {{30, 70}}};
  EXPECT_EQ(sweep_result(plan, stopped).steps.size(), 1u);

  // An analysed ingredient that is not shown costs nothing in field 2.
  plan.table[2].shown = false;
  EXPECT_DOUBLE_EQ(sweep_result(plan, shares).steps[0].ingredient_cost, 0);

  publish_sweep(optimizer::state(), plan, r);
  const auto& G = op::state();
  ASSERT_EQ(G.AMEKOANAL.size(), 2u);
  EXPECT_EQ(G.AMEKOANAL[0], (std::vector<std::string>{"      50.00", "    8500.00", "    8920.00", "      30.00"}));
  ASSERT_EQ(G.AMEKOYMLIST.size(), 4u);
  EXPECT_EQ(G.AMEKOYMLIST[0], (std::vector<std::string>{"8", "Arpa", "      3.000", "     13.000", "     18.000"}));
  EXPECT_EQ(G.AMEKOYMLIST[1][3], formula::blank11());
  EXPECT_EQ(G.CMEKOYMADI, "Balık Unu");
}

// Three feeds of a mill where sunflower meal competes with soybean meal for the
// protein; soybean meal is swept.
class SetSweep : public ::testing::Test {
protected:
  void SetUp() override {
    fm::Formula k1 = zeva::test::make_formula(
        {{"Mısır", "5.0", "", "", "", true, 1, "50.000"}, {"Soya Küspesi", "10.0", "", "", "", true, 3, "20.000"},
         {"Ayçiçek Küspesi", "8.0", "", "", "25", true, 6, "10.000"}, {"Arpa", "4.2", "", "", "", true, 2, "20.000"}},
        {{"AGIRLIK", "1", "", "", {1, 1, 1, 1}},
         {"HP", "", "20", "", {8.5, 44, 36, 11}},
         {"CA", "", "0.1", "", {0.02, 0.3, 0.35, 0.05}}},
        "K1");
    fm::Formula k2 = zeva::test::make_formula(
        {{"Arpa", "4.4", "", "", "", true, 2, "40.000"}, {"Soya Küspesi", "10.5", "", "", "", true, 3, "20.000"},
         {"Kepek", "3.0", "", "", "50", true, 5, "40.000"}, {"Ayçiçek Küspesi", "8.2", "", "", "", true, 6}},
        {{"AGIRLIK", "1", "", "", {1, 1, 1, 1}}, {"HP", "", "18", "", {11, 44, 15, 36}}}, "K2");
    fm::Formula k3 = zeva::test::make_formula(
        {{"Mısır", "5.1", "", "", "", true, 1, "70.000"}, {"Kepek", "3.1", "", "", "", true, 5, "30.000"}},
        {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "9", "", {8.5, 15}}}, "K3");
    open_set({k1, k2, k3}, {"20", "10", "5"});
    // not read by the sweep
    fm::mbset().set_rows[std::size_t(table_row(3))].cells[formula::YMLLIMIT] = right11("2.000");
  }
};

// Each step of a finished sweep against glpsol's solve of every formula at the
// step's price: tons per ingredient, the set's tons and cost, the swept
// ingredient's money. `mixes` gets the mixes met (the shares of every step).
// The set's cost agrees within 0.05 and `relative` of it: at prices of millions
// the shares' third decimal (in percent) moves it by more than a cent.
void expect_steps_agree_with_glpsol(const SweepPlan& plan, const std::vector<double>& prices, const SweepResult& r,
                                    std::set<std::string>* mixes = nullptr, double relative = 0) {
  for (std::size_t s = 0; s < prices.size() && s < r.steps.size(); ++s) {
    std::map<int, double> tons;
    double cost = 0;
    std::string mix;
    for (std::size_t f = 0; f < plan.formulas.size(); ++f) {
      lp::Problem p = plan.items[f].programme;
      if (plan.items[f].column >= 0) p.cost[std::size_t(plan.items[f].column)] = prices[s];
      const zeva::test::GlpkVerdict v = zeva::test::glpsol_solve(p);
      ASSERT_TRUE(v.ran) << v.output;
      ASSERT_EQ(v.status, "OPTIMAL");
      for (const SweepPlan::Ingredient& g : plan.formulas[f].rows) {
        if (g.column < 0) continue;
        const double t = v.x[std::size_t(g.column)] * plan.formulas[f].amount;
        tons[g.code] += t;
        cost += (g.swept ? prices[s] : g.price) * t * plan.factor;
        mix += std::to_string(std::lround(v.x[std::size_t(g.column)] * 1000)) + " ";
      }
    }
    if (mixes) mixes->insert(mix);
    double all = 0;
    for (const auto& [code, t] : tons) all += t;
    EXPECT_NEAR(r.steps[s].set_tons, all, 1e-3) << s;
    EXPECT_NEAR(r.steps[s].set_cost, cost, 0.05 + relative * cost) << s;
    for (std::size_t i = 0; i < plan.table.size(); ++i) {
      const double expected = tons[int(text_to_number(plan.table[i].code))];
      EXPECT_NEAR(r.amounts[i][s].value_or(0.0), expected, 2e-3) << plan.table[i].name << " step " << s;
    }
    // The money of the tons as shown (3 decimals).
    EXPECT_NEAR(r.steps[s].ingredient_cost, prices[s] * tons[3] * plan.factor, 0.0005 * prices[s] * plan.factor + 0.005)
        << s;
  }
}

TEST_F(SetSweep, EveryStepAgreesWithGlpsol) {
  const std::vector<double> prices = sweep_steps(5, 15, 1, nullptr);
  SweepPlan plan;
  op::SolveOutcome refusal;
  ASSERT_TRUE(plan_sweep(session_set(), std::size_t(table_row(3)), prices, &plan, &refusal)) << refusal.refusal_text;
  ASSERT_EQ(plan.formulas.size(), 3u);
  EXPECT_EQ(plan.items[2].column, -1);  // K3 has no soybean meal

  SweepJob job(plan, 2);
  while (!job.wait_for(std::chrono::milliseconds(50))) {
  }
  EXPECT_FALSE(job.stopped());
  EXPECT_EQ(job.solved(), job.total());
  const SweepResult& r = job.result();
  ASSERT_EQ(r.steps.size(), prices.size());
  EXPECT_EQ(job.tables().AMEKOANAL.size(), prices.size());
  std::set<std::string> mixes;
  expect_steps_agree_with_glpsol(plan, prices, r, &mixes);
  EXPECT_GE(mixes.size(), 2u);  // the mix must move with the price for the test to mean something
}

// Prices of a million and more, up to the largest a price cell takes: each step
// is solved at its own price (the text written into the formulas keeps it), and
// the step's figures are written whole, all as wide as the widest.
TEST_F(SetSweep, PricesOfMillionsAreSweptAtTheirPriceAndShownWhole) {
  const std::vector<double> prices = {5, 2000000, 9999999.99};
  SweepPlan plan;
  op::SolveOutcome refusal;
  ASSERT_TRUE(plan_sweep(session_set(), std::size_t(table_row(3)), prices, &plan, &refusal)) << refusal.refusal_text;
  SweepJob job(plan, 2);
  while (!job.wait_for(std::chrono::milliseconds(50))) {
  }
  const SweepResult& r = job.result();
  ASSERT_EQ(r.steps.size(), prices.size());
  expect_steps_agree_with_glpsol(plan, prices, r, nullptr, 1e-4);
  // K1 cannot meet its protein without soybean meal: the set pays more than a
  // hundred million for it (at a price of 0 it would pay a few thousand).
  EXPECT_GT(r.steps[2].set_cost, 1e8);

  const std::vector<std::vector<std::string>>& t = job.tables().AMEKOANAL;
  ASSERT_EQ(t.size(), prices.size());
  const std::size_t width = t[2][2].size();
  EXPECT_GT(width, 11u);
  for (std::size_t s = 0; s < t.size(); ++s) {
    const SweepStep& step = r.steps[s];
    const double figures[] = {step.price, step.ingredient_cost, step.set_cost, step.set_tons};
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(t[s][k].size(), width) << "\"" << t[s][k] << "\"";
      EXPECT_EQ(t[s][k].find('*'), std::string::npos) << t[s][k];
      EXPECT_DOUBLE_EQ(text_to_number(t[s][k]), MROUND(figures[k], 2)) << t[s][k];
    }
  }
}

TEST_F(SetSweep, LeavesTheSetAsItFoundIt) {
  zeva::test::open_formula(zeva::test::make_formula({{"Buğday", "4.0"}}, {{"AGIRLIK", "1", "", "", {1}}}, "X"));
  const formula::OpenFormula workspace = formula::sb();
  const int last_code = formula::reader().NSONBMKOD;
  std::vector<formula::Formula> objects;
  for (const auto& o : formula::mbset().members) objects.push_back(*o.object);
  const formula::MultiMixArrays merged = formula::mbset().merged;
  const formula::SetDocument set_before = formula::mbset();
  const op::OptimizerState before = op::state();

  SweepResult r;
  op::SolveOutcome refusal;
  ASSERT_TRUE(run_sweep(session_set(), op::state(), std::size_t(table_row(3)), sweep_steps(5, 15, 2.5, nullptr), &r, &refusal, 1));
  EXPECT_EQ(r.steps.size(), 5u);

  EXPECT_EQ(formula::row_cells(formula::sb().ingredients), formula::row_cells(workspace.ingredients));
  EXPECT_EQ(formula::sb().SFKOD, workspace.SFKOD);
  EXPECT_EQ(formula::reader().NSONBMKOD, last_code);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const formula::Formula& o = *formula::mbset().members[i].object;
    EXPECT_EQ(formula::row_cells(o.ingredients), formula::row_cells(objects[i].ingredients));
    EXPECT_EQ(o.ACFMATRIX, objects[i].ACFMATRIX);
    EXPECT_EQ(o.any_changed(), objects[i].any_changed());
  }
  EXPECT_EQ(formula::mbset().merged.ingredients, merged.ingredients);
  const op::OptimizerState& after = op::state();
  const formula::SetDocument& set_after = formula::mbset();
  EXPECT_EQ(set_after.set_rows, set_before.set_rows);
  EXPECT_EQ(set_after.NMBMALIYETI, set_before.NMBMALIYETI);
  EXPECT_EQ(set_after.NMBCOZTON, set_before.NMBCOZTON);
  EXPECT_EQ(set_after.NMBCOZSAY(), set_before.NMBCOZSAY());
  EXPECT_EQ(after.LYMAKTAR, before.LYMAKTAR);
  EXPECT_FALSE(formula::mbset().LSETDEG());
  // The result window's rows: one per set-wide row, three cells and one per step.
  ASSERT_EQ(after.AMEKOANAL.size(), 5u);
  ASSERT_EQ(after.AMEKOYMLIST.size(), set_after.set_rows.size());
  for (const auto& row : after.AMEKOYMLIST) EXPECT_EQ(row.size(), 3u + 5u);
  EXPECT_EQ(after.CMEKOYMADI, "Soya Küspesi");
}

// A sweep stopped after its fifth solve starts no further solve: on one thread
// exactly five are done, on several each thread ends the solve it is in.
TEST_F(SetSweep, AStoppedSweepEndsEarly) {
  SweepPlan plan;
  op::SolveOutcome refusal;
  ASSERT_TRUE(plan_sweep(session_set(), std::size_t(table_row(3)), sweep_steps(1, 1000, 1, nullptr), &plan, &refusal));
  for (unsigned threads : {1u, 0u}) {
    SweepJob::Hooks hooks;
    hooks.pace = [](lp::SweepControl& c) {
      if (c.solved >= 5) c.stop = true;
    };
    SweepJob job(plan, threads, hooks);
    while (!job.wait_for(std::chrono::milliseconds(50))) {
    }
    EXPECT_TRUE(job.stopped());
    if (threads == 1) {
      EXPECT_EQ(job.solved(), 5u);
      ASSERT_FALSE(job.shares().empty());
      EXPECT_EQ(job.shares()[0].size(), 5u) << "the first formula's first five steps";
      EXPECT_TRUE(sweep_result(plan, job.shares()).steps.empty()) << "no step that every formula completed";
    } else {
      EXPECT_GE(job.solved(), 5u);
      EXPECT_LT(job.solved(), 5u + plan.items.size());
    }
  }
}

// Stopped once every formula is solved, while the results are collected: no
// result and no texts for the result window.
TEST_F(SetSweep, AStopWhileCollectingLeavesNoResult) {
  SweepPlan plan;
  op::SolveOutcome refusal;
  ASSERT_TRUE(plan_sweep(session_set(), std::size_t(table_row(3)), sweep_steps(5, 15, 1, nullptr), &plan, &refusal));
  bool formatted = false;
  SweepJob::Hooks hooks;
  hooks.phase = [](SweepPhase phase, lp::SweepControl& c) {
    if (phase == SweepPhase::Collecting) c.stop = true;
  };
  hooks.formatted = [&formatted](const SweepTables&) { formatted = true; };
  SweepJob job(plan, 2, hooks);
  while (!job.wait_for(std::chrono::milliseconds(50))) {
  }
  EXPECT_TRUE(job.stopped());
  EXPECT_EQ(job.solved(), job.total());
  EXPECT_TRUE(job.result().steps.empty());
  EXPECT_TRUE(job.tables().AMEKOANAL.empty());
  EXPECT_FALSE(formatted);
}

TEST_F(SetSweep, AFormulaThatCannotBeSolvedRefusesTheSweep) {
  // K3 without priced ingredients but the swept one it does not hold.
  for (auto& g : object(2).ingredients) g.cells[formula::YMPRICE] = formula::blank11();
  SweepPlan plan;
  op::SolveOutcome refusal;
  EXPECT_FALSE(plan_sweep(session_set(), std::size_t(table_row(3)), {5, 6}, &plan, &refusal));
  EXPECT_EQ(refusal.refusal, op::Refusal::TooFewPriced);
  EXPECT_TRUE(plan.items.empty());

  formula::mbset().members[2].missing = true;
  formula::mbset().members[2].object->set_placeholder(true);
  EXPECT_FALSE(plan_sweep(session_set(), std::size_t(table_row(3)), {5, 6}, &plan, &refusal));
  EXPECT_EQ(refusal.refusal, op::Refusal::SetFormulaMissing);
}

} // namespace
