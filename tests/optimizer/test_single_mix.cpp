// The single-mix optimizer on small formulas: the programme it builds, its
// refusals, its result texts and the copy into the formula rows.
#include <gtest/gtest.h>

#include <cmath>

#include "support/formula_builder.h"
#include "glpk_judge.h"
#include "optimizer/result_copy.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "lp_test_names.h"
#include "reports/sb_reporter.h"
#include "reports/sb_reports.h"

namespace zeva::optimizer {
namespace {

using mixes::SB_ROPTIMIZER;

using test::Ing;
using test::Nut;

using zeva::test::p11;

// Corn (2), soybean meal (5) and barley (4) for a mix of at least 20 % protein:
// the optimum is 2/3 corn and 1/3 soy at cost 3; barley would enter below 4 - 1/6.
formula::Formula corn_soy() {
  return test::make_formula({{"MISIR", "2"}, {"SOYA", "5"}, {"ARPA", "4"}},
                            {{"AGIRLIK", "1", "", "", {1, 1, 1}},
                             {"HP", "", "20", "", {8, 44, 30}},
                             {"SELULOZ", "", "", "4", {2, 7, 5}},
                             {"KM", "", "", "", {88, 90, 89}}});
}

struct Fresh : ::testing::Test {
  ScopedScriptedMessages msgs;
  void SetUp() override { formula::reader().NSONBMKOD = 120; }
};

using SingleMix = Fresh;

// The price sweep builds a formula's programme without solving it: the same
// programme as a solve's, and nothing of a solve's results, costs or flags.
TEST_F(SingleMix, BuildOnlyLeavesResultsCostsAndFlagsAlone) {
  test::open_formula(corn_soy());
  SB_ROPTIMIZER built(nullptr, SolveMode::BuildOnly);
  EXPECT_EQ(built.RESULT(), 0);
  EXPECT_FALSE(built.outcome().ran);
  EXPECT_TRUE(state().SBYMRESULTS.empty());
  EXPECT_FALSE(state().LYMAKTAR);
  EXPECT_FALSE(state().LBMAKTAR);
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 0);
  EXPECT_EQ(formula::sb().NFCMALIYETI, 0.0);
  SB_ROPTIMIZER solved(nullptr);
  const lp::Problem &a = built.problem(), &b = solved.problem();
  EXPECT_EQ(a.cost, b.cost);
  ASSERT_EQ(a.row_count(), b.row_count());
  for (int i = 0; i < a.row_count(); ++i) {
    EXPECT_EQ(a.rows[size_t(i)].coef, b.rows[size_t(i)].coef) << i;
    EXPECT_EQ(a.rows[size_t(i)].rhs, b.rows[size_t(i)].rhs) << i;
    EXPECT_EQ(a.rows[size_t(i)].sense, b.rows[size_t(i)].sense) << i;
  }
}

TEST_F(SingleMix, WorkedExampleResultTexts) {
  test::open_formula(corn_soy());
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  EXPECT_TRUE(opt.LOPTI_);
  const Results& ym = state().SBYMRESULTS;
  ASSERT_EQ(ym.size(), 3u);
  EXPECT_EQ(ym[0], (ResultPair{p11("66.667"), std::string(11, ' '), 0}));
  EXPECT_EQ(ym[1].value, p11("33.333"));
  EXPECT_EQ(ym[2], (ResultPair{std::string(11, ' '), p11("3.833"), 2}));
  const Results& bm = state().SBBMRESULTS;
  ASSERT_EQ(bm.size(), 4u);
  EXPECT_EQ(bm[0], (ResultPair{p11("1.0000"), p11("< 0.0000"), 0}));
  EXPECT_EQ(bm[1], (ResultPair{p11("20.0000"), p11("< 0.0000"), 1}));
  EXPECT_EQ(bm[2], (ResultPair{p11("3.6667"), p11("0.0000"), 2}));  // not binding
  EXPECT_EQ(bm[3], (ResultPair{p11("88.6667"), std::string(11, ' '), 3}));  // no limit: value only
  EXPECT_DOUBLE_EQ(formula::sb().NFCMALIYETI, 3.0);
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 1);
  EXPECT_TRUE(msgs->shown().empty());
  // The programme: the KM row has no limit and stays out.
  EXPECT_EQ(opt.problem().row_count(), 3);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_NEAR(g.objective, 3.0, 1e-9);
}

// Binding maximum rows show a positive shadow price equal to glpsol's marginal
// (sign turned), rounded to 4 decimals.
TEST_F(SingleMix, ShadowPricesAgreeWithGlpsol) {
  auto f = corn_soy();
  f.constraints[2].cells[formula::BMULIMIT] = test::num("3.65");  // fibre now binds
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-9);
  for (int i = 0; i < 3; ++i) {
    double pi = -g.marginal[size_t(i)];
    std::string want = std::fabs(pi) < 5e-5 ? p11("0.0000") : pi < 0 ? p11("< 0.0000") : format_number(pi, 11, 4);
    EXPECT_EQ(state().SBBMRESULTS[size_t(i)].price, want) << i;
  }
  EXPECT_NE(state().SBBMRESULTS[2].price, p11("0.0000"));
}

// An ingredient limit and a group row are entered and shown in percent: their
// shadow price is the change of the cost for one percentage point, as glpsol
// finds it by solving again with the limit one point higher (the window's
// group row and the report's ingredient row alike).
TEST_F(SingleMix, PercentLimitsShadowPricesArePerPercentagePoint) {
  // Soybean meal at most 30 %, then corn and barley together at most 60 %: each binds.
  for (const bool with_group : {false, true}) {
    SCOPED_TRACE(with_group ? "group" : "ingredient");
    std::vector<test::Nut> rows = {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"HP", "", "20", "", {8, 44, 30}}};
    if (with_group) rows.push_back({"TAHIL_Grp", "", "", "60", {1, 0, 1}, 101, "%"});
    test::open_formula(test::make_formula({{"MISIR", "2"}, {"SOYA", "5", "", "", with_group ? "" : "30"}, {"ARPA", "4"}}, rows));
    SB_ROPTIMIZER opt(nullptr);
    ASSERT_TRUE(opt.LOPTI_);
    const auto g = test::glpsol_solve(opt.problem());
    ASSERT_NEAR(opt.solution().objective, g.objective, 1e-9);
    const reports::SolveView view = reports::solve_view(opt, formula::sb());
    auto one_point_higher = [&](const CatalogueRow& r) {
      lp::Problem p = opt.problem();
      p.rows[std::size_t(r.lp_row)].rhs += 0.01;  // the programme holds shares
      return g.objective - test::glpsol_solve(p).objective;
    };
    int checked = 0;
    for (std::size_t i = 0; i < opt.catalogue().size(); ++i) {
      const CatalogueRow& r = opt.catalogue()[i];
      const bool group = r.name == "TAHIL_Grp", soy = r.part == CatalogueRow::IngredientLimit && r.name == "SOYA";
      if (!group && !soy) continue;
      SCOPED_TRACE(r.name);
      ASSERT_GE(r.lp_row, 0);
      const double per_point = one_point_higher(r);
      EXPECT_GT(per_point, 0.001);  // both bind
      ASSERT_TRUE(view.rows[i].shadow);
      EXPECT_NEAR(*view.rows[i].shadow, per_point, 1e-9);
      if (group) {
        EXPECT_EQ(state().SBBMRESULTS[i].price, format_number(per_point, 11, 4));
      }
      ++checked;
    }
    EXPECT_EQ(checked, 1);
  }
}

// A row acts as the kind it was made as, whatever its name holds: a nutrient of
// the definitions named with "/" is a plain row, and a group whose given name
// holds "/" a group of percent limits; the report lists each in its place.
TEST_F(SingleMix, RowsActAsTheKindTheyWereMadeAs) {
  test::open_formula(test::make_formula({{"MISIR", "2"}, {"SOYA", "5"}, {"ARPA", "4"}},
                                        {{"AGIRLIK", "1", "", "", {1, 1, 1}},
                                         {"HP", "", "20", "", {8, 44, 30}},
                                         {"CA/P", "", "1.2", "", {1, 2, 1}, 7, "%"},
                                         {"M/A_Grp", "", "", "50", {1, 0, 1}, 101, "%"}}));
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_TRUE(opt.LOPTI_) << opt.outcome().refusal_text;
  const auto g = test::glpsol_solve(opt.problem());
  ASSERT_EQ(g.status, "OPTIMAL");
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-9);
  EXPECT_NEAR(opt.solution().objective, 3.5, 1e-9);  // half corn, half soy
  auto row = [&](const std::string& name) {
    for (const lp::Row& r : opt.problem().rows)
      if (r.name == name) return r;
    return lp::Row{};
  };
  const lp::Row nutrient = row("CA/P"), group = row("M/A_Grp");
  EXPECT_EQ(nutrient.sense, lp::RowSense::Greater);
  EXPECT_DOUBLE_EQ(nutrient.rhs, 1.2);
  EXPECT_EQ(nutrient.coef, (std::vector<std::pair<int, double>>{{0, 1}, {1, 2}, {2, 1}}));
  EXPECT_EQ(group.sense, lp::RowSense::Less);
  EXPECT_DOUBLE_EQ(group.rhs, 0.5);
  EXPECT_EQ(state().SBBMRESULTS[2].value, p11("1.5000"));
  EXPECT_EQ(state().SBBMRESULTS[3].value, p11("50.0000"));

  const reports::ReportText t = reports::detailed_report(reports::solve_view(opt, formula::sb()), {"01/02/2026", "08:00:00"});
  const std::vector<std::string>& lines = t.lines();
  auto at = [&](const std::string& part) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return long(i);
    return -1L;
  };
  EXPECT_EQ(at("Besin Maddesi Oranı:"), -1);
  EXPECT_GT(at("CA/P,%"), at("Besin Maddesi:"));
  EXPECT_LT(at("CA/P,%"), at("Yem Maddesi Grubu (%):"));
  EXPECT_GT(at("M/A_Grp,%"), at("Yem Maddesi Grubu (%):"));
}

TEST_F(SingleMix, RefusalsCarryTheirReasonAndOpenNoWindow) {
  struct Case {
    const char* what;
    formula::Formula f;
    std::string start;
    Refusal refusal;
  };
  std::vector<Case> cases = {
      {"out of stock", test::make_formula({{"A", "1"}, {"B", "2", "", "", "", false}}, {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "1", "", {1, 2}}}),
       "Çözüm için, en az iki yem maddesi stokda olmalı!", Refusal::TooFewInStock},
      {"stock passes, price refuses",
       test::make_formula({{"A", "1"}, {"B", "2", "", "", "", false}, {"C", ""}}, {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"HP", "", "1", "", {1, 2, 3}}}),
       "Yem maddelerine fiyat verilmedi...\n\nNOT: ZEVA_Tuvo 1.2", Refusal::TooFewPriced},
      {"one row with a limit",
       test::make_formula({{"A", "1"}, {"B", "0"}}, {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "", "", {1, 2}}}),
       "Hiç besin maddesi sınırı verilmedi...\n\nNOT: Bir hesap", Refusal::TooFewLimits},
      {"ratio part missing",
       test::make_formula({{"A", "1"}, {"B", "2"}}, {{"AGIRLIK", "1", "", "", {1, 1}}, {"CA/PX", "", "1.5", "", {0, 0}, 101, "Oran"}, {"CA", "", "", "", {1, 2}}}),
       "\"CA/PX\" oran satırının", Refusal::RatioPartMissing},
  };
  int dialogs = 0;
  auto old = set_solve_dialog_factory([&](WindowHandle, DialogKind) -> std::unique_ptr<SolveDialog> {
    ++dialogs;
    return nullptr;
  });
  for (Case& c : cases) {
    msgs->clear();
    state().SBYMRESULTS = {{"keep", "keep"}};
    test::open_formula(c.f);
    SB_ROPTIMIZER opt(nullptr, SolveMode::CopyResults);
    EXPECT_EQ(opt.RESULT(), 0) << c.what;
    EXPECT_FALSE(opt.LOPTI_) << c.what;
    EXPECT_EQ(opt.outcome().refusal, c.refusal) << c.what;
    EXPECT_EQ(opt.outcome().refusal_text.rfind(c.start, 0), 0u) << c.what << ": " << opt.outcome().refusal_text;
    EXPECT_FALSE(opt.outcome().ran) << c.what;
    EXPECT_TRUE(msgs->shown().empty() && msgs->beeps().empty()) << c.what;
    EXPECT_EQ(state().SBYMRESULTS.size(), 1u) << "results kept: " << c.what;
  }
  EXPECT_EQ(dialogs, 0);
  set_solve_dialog_factory(old);
}

TEST_F(SingleMix, FreeIngredientStaysAndBothLimitsSplit) {
  // Price "0" is a price. HP 10..12 gives a >= row in place and a <= copy after the rows.
  auto f = test::make_formula({{"A", "0", "", "", "30"}, {"B", "3"}, {"C", "1"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"HP", "", "10", "12", {2, 20, 8}}, {"YAG", "5", "3", "", {1, 2, 3}}});
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  const auto& cat = opt.catalogue();
  ASSERT_GE(cat.size(), 4u);
  EXPECT_EQ(cat[1].type, "Alt");
  EXPECT_EQ(cat[2].type, "Sabit");  // fixed overrides the minimum
  EXPECT_EQ(cat[3].name, "HP");
  EXPECT_EQ(cat[3].type, "Üst");
  EXPECT_EQ(state().SBBMRESULTS.size(), 4u);
  EXPECT_EQ(state().SBBMRESULTS[1].value, state().SBBMRESULTS[3].value);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_EQ(g.status, test::glpk_word(opt.status()));
  if (opt.LOPTI_) {
    EXPECT_NEAR(opt.solution().objective, g.objective, 1e-9);
  }
  EXPECT_EQ(opt.problem().row_count(), 5);  // 3 rows + HP copy + A's maximum
}

TEST_F(SingleMix, RatioRowIsRewrittenAgainstItsParts) {
  auto f = test::make_formula({{"A", "1"}, {"B", "2"}},
                              {{"AGIRLIK", "1", "", "", {1, 1}},
                               {"CA", "", "", "", {0.3, 30.0}},
                               {"P", "", "", "", {0.5, 15.0}},
                               {"CA/P", "", "1.5", "", {0, 0}, 101, "Oran"}});
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  const lp::Row* ratio = nullptr;
  for (const auto& r : opt.problem().rows)
    if (r.name == "CA/P") ratio = &r;
  ASSERT_NE(ratio, nullptr);
  EXPECT_EQ(ratio->rhs, 0.0);
  EXPECT_EQ(ratio->sense, lp::RowSense::Greater);
  ASSERT_EQ(ratio->coef.size(), 2u);
  EXPECT_DOUBLE_EQ(ratio->coef[0].second, -0.45);
  EXPECT_DOUBLE_EQ(ratio->coef[1].second, 7.5);
  EXPECT_EQ(opt.catalogue()[3].type, "Alt");
  // x_A = 0.45 x_B / ... the cheapest mix meeting Ca/P >= 1.5: A = 7.5/7.95.
  double xa = 7.5 / 7.95, xb = 0.45 / 7.95;
  EXPECT_NEAR(opt.solution().x[0], xa, 1e-9);
  double ratio_value = (0.3 * xa + 30 * xb) / (0.5 * xa + 15 * xb);
  EXPECT_EQ(state().SBBMRESULTS[3].value, format_number(ratio_value, 11, 4));
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-9);
}

TEST_F(SingleMix, CombinationAndGroupRows) {
  // Ingredients 1 and 3 in proportion 60 : 40 (stored -40, 0, 60), together at most 25 %.
  auto f = test::make_formula({{"A", "1"}, {"B", "3"}, {"C", "2"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1}},
                               {"HP", "", "5", "", {2, 10, 4}},
                               {"AC_Kmb", "", "", "25", {-40, 0, 60}, 101, "%"},
                               {"BC_Grp", "", "10", "", {0, 1, 1}, 102, "%"}});
  test::open_formula(f);
  const int counter = formula::reader().NSONBMKOD;
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  ASSERT_TRUE(opt.LOPTI_);
  const auto& x = opt.solution().x;
  EXPECT_NEAR(-40 * x[0] + 60 * x[2], 0, 1e-12);
  EXPECT_LE(x[0] + x[2], 0.25 + 1e-12);
  EXPECT_GE(x[1] + x[2], 0.10 - 1e-12);
  // The companion group row carries the limit; the formula's code counter is untouched.
  bool group = false;
  for (const auto& r : opt.problem().rows)
    if (r.name == "AC_Grp") {
      group = true;
      EXPECT_EQ(r.sense, lp::RowSense::Less);
      EXPECT_DOUBLE_EQ(r.rhs, 0.25);
    }
  EXPECT_TRUE(group);
  EXPECT_EQ(formula::reader().NSONBMKOD, counter);
  EXPECT_EQ(opt.catalogue()[2].type, "Üst");  // the held row keeps its type text
  // The combination row shows the members' total in percent, the group row its percent.
  EXPECT_NEAR(formula::result_value(state().SBBMRESULTS[2].value), 100 * (x[0] + x[2]), 1e-4);
  EXPECT_NEAR(formula::result_value(state().SBBMRESULTS[3].value), 100 * (x[1] + x[2]), 1e-4);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_NEAR(opt.solution().objective, g.objective, 1e-9);
}

TEST_F(SingleMix, InfeasibleSolveMarksBrokenLimitsAndKeepsNoCost) {
  formula::sb().NFCMALIYETI = 0;
  // Minima over 100 %: A >= 60 %, B >= 60 %.
  auto f = test::make_formula({{"A", "1", "", "60"}, {"B", "2", "", "60"}, {"C", "3"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"HP", "", "2", "", {1, 2, 3}}});
  test::open_formula(f);
  formula::sb().NFCMALIYETI = 7.5;
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  EXPECT_FALSE(opt.LOPTI_);
  EXPECT_EQ(opt.status(), lp::Status::Infeasible);
  EXPECT_TRUE(opt.outcome().end_note.empty());  // no note for infeasible
  int marked = 0;
  for (auto& r : state().SBYMRESULTS) marked += r.value.find('*') != std::string::npos;
  for (auto& r : state().SBBMRESULTS) marked += r.value.find('*') != std::string::npos;
  EXPECT_GE(marked, 1);
  for (auto& r : state().SBYMRESULTS)
    if (r.value.find('*') != std::string::npos) {
      EXPECT_EQ(r.value.size(), 11u);
      EXPECT_EQ(r.value[r.value.find_first_not_of(' ')], '*');
    }
  EXPECT_EQ(formula::sb().NFCMALIYETI, 0.0);
  EXPECT_EQ(formula::sb().NFOCMALIYETI(), 7.5);
  EXPECT_EQ(formula::sb().CSBOPTI(), "H");
  EXPECT_EQ(test::glpsol_solve(opt.problem()).status, "INFEASIBLE");
}

// Optimum, then a protein minimum no mix reaches, then back: the previous
// solution's cost and its columns ("Ö. Çözüm", the differences) are both the
// first optimum's, never the point the infeasible solve ended on.
TEST_F(SingleMix, AfterASolveWithoutOptimumThePreviousSolutionIsTheLastOptimum) {
  test::open_formula(corn_soy());
  auto solve = [] {
    SB_ROPTIMIZER opt(nullptr);
    ASSERT_EQ(opt.RESULT(), 1);
    DOCOZAKTAR(formula::sb(), state());
  };
  auto& F = formula::sb();
  auto column = [&](std::size_t cell) {
    std::vector<std::string> v;
    for (const auto& g : F.ingredients) v.push_back(g.cells[cell]);
    for (const auto& b : F.constraints) v.push_back(b.cells[cell == formula::YMACOZUM ? formula::BMACOZUM : formula::BMOCOZUM]);
    return v;
  };
  solve();
  ASSERT_EQ(F.CSBOPTI(), "E");
  const double first_cost = F.NFCMALIYETI;
  const std::vector<std::string> first = column(formula::YMACOZUM);
  const std::string hp_min = F.constraints[1].cells[formula::BMLLIMIT];
  F.constraints[1].cells[formula::BMLLIMIT] = test::num("45");
  solve();
  ASSERT_EQ(F.CSBOPTI(), "H");
  EXPECT_EQ(column(formula::YMOCOZUM), first);  // the optimum before the infeasible solve
  F.constraints[1].cells[formula::BMLLIMIT] = hp_min;
  solve();
  ASSERT_EQ(F.CSBOPTI(), "E");
  EXPECT_EQ(F.NFOCMALIYETI(), first_cost);
  EXPECT_EQ(column(formula::YMOCOZUM), first);
  EXPECT_EQ(column(formula::YMACOZUM), first);
  for (const auto& g : F.ingredients) EXPECT_EQ(formula::result_value(g.cells[formula::YMCFARKI]), 0.0) << g.name;
}

TEST_F(SingleMix, UnboundedEndCarriesItsNoteEvenWhenSilent) {
  auto f = test::make_formula({{"A", "-1"}, {"B", "2"}}, {{"HP", "", "1", "", {1, 1}}, {"YAG", "", "0", "", {1, 0}}});
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.RESULT(), 1);
  EXPECT_FALSE(opt.LOPTI_);
  EXPECT_EQ(opt.outcome().status, lp::Status::Unbounded);
  EXPECT_EQ(opt.outcome().end_note, "Sınırsız çözüm...");
  EXPECT_TRUE(msgs->shown().empty());
  EXPECT_EQ(test::glpsol_solve(opt.problem()).status, "UNBOUNDED");
}

struct FakeDialog : SolveDialog {
  int* iterations;
  int* closed;
  bool cancel;
  FakeDialog(int* it, int* cl, bool c) : iterations(it), closed(cl), cancel(c) {}
  bool LCANCEL() const override { return cancel; }
  void ITERATION() override { ++*iterations; }
  void close() override { ++*closed; }
};

TEST_F(SingleMix, StopLeavesResultsAsTheyWere) {
  int it = 0, closed = 0;
  auto old = set_solve_dialog_factory([&](WindowHandle, DialogKind k) -> std::unique_ptr<SolveDialog> {
    EXPECT_EQ(k, DialogKind::Alert);
    return std::make_unique<FakeDialog>(&it, &closed, true);
  });
  test::open_formula(corn_soy());
  state().SBYMRESULTS = {{"old", "old"}};
  SB_ROPTIMIZER opt(nullptr, SolveMode::CopyResults);
  EXPECT_EQ(opt.RESULT(), 0);
  EXPECT_FALSE(opt.LOPTI_);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(msgs->shown().empty());
  EXPECT_EQ(state().SBYMRESULTS.size(), 1u);
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 0);
  set_solve_dialog_factory(old);
}

TEST_F(SingleMix, DialogCountsEverySecondIterationAcrossSolves) {
  int it = 0, closed = 0;
  auto old = set_solve_dialog_factory([&](WindowHandle, DialogKind) -> std::unique_ptr<SolveDialog> {
    return std::make_unique<FakeDialog>(&it, &closed, false);
  });
  test::open_formula(corn_soy());
  SB_ROPTIMIZER a(nullptr, SolveMode::CopyResults);
  long turns = a.solution().pricings;
  EXPECT_EQ(it, int(turns / 2));
  EXPECT_EQ(state().alert_counter, unsigned(turns % 2));
  SB_ROPTIMIZER b(nullptr, SolveMode::CopyResults);
  EXPECT_EQ(it, int((turns + b.solution().pricings) / 2));
  EXPECT_EQ(closed, 2);
  set_solve_dialog_factory(old);
}

// A solve reads only the formula it is given and writes only where take_solve
// puts it: a formula and result rows of the caller's own, the open formula and
// the program's result rows untouched.
TEST_F(SingleMix, ASolveOfAGivenFormulaWritesOnlyWhereItIsTaken) {
  formula::OpenFormula f;
  static_cast<formula::Formula&>(f) = corn_soy();
  const formula::OpenFormula before = f;
  OptimizerState mine;
  SolveResult r = solve(f, SolveMode::CopyResults);
  EXPECT_TRUE(r.outcome().optimum);
  EXPECT_EQ(r.RESULT(), 0);
  EXPECT_EQ(f.ingredients, before.ingredients);
  EXPECT_EQ(f.NCOZUMSAY(), 0);
  take_solve(r, f, mine);
  EXPECT_EQ(r.RESULT(), 1);
  EXPECT_DOUBLE_EQ(r.outcome().cost, 3.0);
  EXPECT_EQ(f.NCOZUMSAY(), 1);
  EXPECT_DOUBLE_EQ(f.NFCMALIYETI, 3.0);
  EXPECT_EQ(f.ingredients[0].cells[formula::YMACOZUM], p11("66.667"));
  EXPECT_EQ(mine.SBYMRESULTS.size(), 3u);
  EXPECT_FALSE(mine.LYMAKTAR);  // copied
  EXPECT_TRUE(formula::sb().ingredients.empty());
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 0);
  EXPECT_TRUE(state().SBYMRESULTS.empty());
  EXPECT_FALSE(state().LYMAKTAR);
}

// Report mode stops after the simplex: until the report data is given and
// finish() called, no result, cost or counter changes (a cancelled dialog
// leaves everything as it was).
TEST_F(SingleMix, ReportModeWaitsForFinishBeforeTheResults) {
  test::open_formula(corn_soy());
  state().SBYMRESULTS = {{"old", "old"}};
  SB_ROPTIMIZER opt(nullptr, SolveMode::Report);
  EXPECT_TRUE(opt.awaits_report());
  EXPECT_TRUE(opt.outcome().ran && opt.LOPTI_);
  EXPECT_EQ(opt.RESULT(), 0);
  EXPECT_EQ(state().SBYMRESULTS.size(), 1u);
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 0);
  EXPECT_EQ(formula::sb().NFCMALIYETI, 0.0);
  opt.finish();
  EXPECT_FALSE(opt.awaits_report());
  EXPECT_EQ(opt.RESULT(), 1);
  EXPECT_EQ(state().SBYMRESULTS.size(), 3u);
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 1);
  EXPECT_DOUBLE_EQ(opt.outcome().cost, 3.0);
}

TEST_F(SingleMix, KatbulListsWholeCoefficients) {
  auto f = test::make_formula({{"A", "1"}, {"B", "3"}, {"C", "2"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"AC_Kmb", "", "", "", {-40, 0, 60}, 101, "%"}});
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.KATBUL("AC_Kmb"), (std::vector<std::string>{"40", "60"}));
  EXPECT_TRUE(opt.KATBUL("YOK").empty());
}

TEST_F(SingleMix, ScanextruncPrefersExactNameThenTwelveCharacters) {
  auto f = test::make_formula({{"A", "1"}, {"B", "3"}},
                              {{"AGIRLIK", "1", "", "", {1, 1}}, {"METABOLIK ENERJI", "", "1", "", {1, 2}}, {"METABOLIK EN", "", "", "", {3, 4}}});
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  EXPECT_EQ(opt.SCANEXTRUNC("METABOLIK EN"), 3u);
  EXPECT_EQ(opt.SCANEXTRUNC("METABOLIK ENERJI X"), 2u);  // first 12 characters
  EXPECT_EQ(opt.SCANEXTRUNC("YOK"), 0u);
}

// A blank-named row or ingredient is left out whole: the names and values
// around it stay together.
TEST_F(SingleMix, BlankNamesKeepNamesAndValuesAligned) {
  auto f = corn_soy();
  auto g = test::make_formula({{"MISIR", "2"}, {"", "1"}, {"SOYA", "5"}, {"ARPA", "4"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1, 1}},
                               {"", "", "", "", {0, 0, 0, 0}},
                               {"HP", "", "20", "", {8, 99, 44, 30}},
                               {"SELULOZ", "", "", "4", {2, 0, 7, 5}},
                               {"KM", "", "", "", {88, 0, 90, 89}}});
  test::open_formula(g);
  SB_ROPTIMIZER opt(nullptr, SolveMode::CopyResults);
  ASSERT_TRUE(opt.LOPTI_);
  EXPECT_DOUBLE_EQ(formula::sb().NFCMALIYETI, 3.0);
  const auto& rows = formula::sb().ingredients;
  EXPECT_EQ(rows[0].cells[formula::YMACOZUM], p11("66.667"));
  EXPECT_EQ(rows[1].cells[formula::YMACOZUM], std::string(11, ' '));
  EXPECT_EQ(rows[2].cells[formula::YMACOZUM], p11("33.333"));
  EXPECT_EQ(rows[3].cells[formula::YMAZFIAT], p11("3.833"));
  EXPECT_EQ(formula::sb().constraints[2].cells[formula::BMACOZUM], p11("20.0000"));
  EXPECT_EQ(formula::sb().constraints[1].cells[formula::BMACOZUM], std::string(11, ' '));
  (void)f;
}

} // namespace
} // namespace zeva::optimizer

namespace zeva::optimizer {
namespace {

// Formulas with ingredients the build drops (out of stock, unpriced) and rows of
// every kind: the outcome and the cost agree with glpsol on the programme built.
TEST_F(SingleMix, FormulaTableAgainstGlpsol) {
  struct Case {
    const char* what;
    formula::Formula f;
  };
  std::vector<Case> cases = {
      {"unpriced and out of stock",
       test::make_formula({{"A", "2"}, {"B", ""}, {"C", "4", "", "", "", false}, {"D", "3"}, {"E", "6"}},
                          {{"AGIRLIK", "1", "", "", {1, 1, 1, 1, 1}}, {"HP", "", "18", "22", {10, 50, 44, 20, 30}}, {"YAG", "", "", "4", {4, 1, 2, 3, 8}}})},
      {"fixed rows and inclusions",
       test::make_formula({{"A", "2", "10"}, {"B", "5", "", "5", "30"}, {"C", "1"}, {"D", "3", "", "", "40"}},
                          {{"AGIRLIK", "1", "", "", {1, 1, 1, 1}}, {"HP", "16", "", "", {9, 44, 3, 20}}, {"CA", "", "0.8", "1.2", {0.1, 0.3, 2, 0.5}}})},
      {"conflicting limits",
       test::make_formula({{"A", "2"}, {"B", "5"}}, {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "60", "", {9, 44}}})},
      {"degenerate",
       test::make_formula({{"A", "1"}, {"B", "1"}, {"C", "1"}},
                          {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"X", "", "0", "", {1, -1, 0}}, {"Y", "", "", "0", {1, -1, 0}}, {"Z", "", "1", "", {1, 1, 1}}})},
  };
  for (Case& c : cases) {
    test::open_formula(c.f);
    SB_ROPTIMIZER opt(nullptr);
    ASSERT_EQ(opt.RESULT(), 1) << c.what;
    auto g = test::glpsol_solve(opt.problem());
    ASSERT_TRUE(g.ran) << c.what << g.output;
    EXPECT_EQ(test::glpk_word(opt.status()), g.status) << c.what;
    if (opt.LOPTI_) {
      EXPECT_NEAR(opt.solution().objective, g.objective, 1e-6 * std::max(1.0, std::fabs(g.objective))) << c.what;
      EXPECT_DOUBLE_EQ(formula::sb().NFCMALIYETI, MROUND(g.objective, 3)) << c.what;
    }
  }
}

} // namespace
} // namespace zeva::optimizer

namespace zeva::optimizer {
namespace {

// A ratio row with both limits becomes a >= 0 row over A - 1.2 B at its place and
// a <= 0 row over A - 1.8 B after the formula's rows; a group minimum of 15 enters
// as 0.15 while a nutrient minimum of 15 enters as 15.
TEST_F(SingleMix, RatioWithTwoLimitsAndGroupUnits) {
  auto f = test::make_formula({{"A", "1"}, {"B", "2"}, {"C", "3"}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1}},
                               {"CA", "", "", "", {0.3, 30.0, 1.0}},
                               {"P", "", "", "", {0.5, 15.0, 1.0}},
                               {"CA/P", "", "1.2", "1.8", {0, 0, 0}, 101, "Oran"},
                               {"BC_Grp", "", "15", "", {0, 1, 1}, 102, "%"},
                               {"HP", "", "15", "", {10, 20, 30}}});
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_EQ(opt.RESULT(), 1);
  std::vector<const lp::Row*> ratio;
  const lp::Row *group = nullptr, *protein = nullptr;
  for (const auto& r : opt.problem().rows) {
    if (r.name == "CA/P") ratio.push_back(&r);
    if (r.name == "BC_Grp") group = &r;
    if (r.name == "HP") protein = &r;
  }
  ASSERT_EQ(ratio.size(), 2u);
  EXPECT_EQ(ratio[0]->sense, lp::RowSense::Greater);
  EXPECT_DOUBLE_EQ(ratio[0]->coef[0].second, MROUND(0.3 - 1.2 * 0.5, 5));
  EXPECT_DOUBLE_EQ(ratio[0]->coef[1].second, 30.0 - 1.2 * 15.0);
  EXPECT_EQ(ratio[1]->sense, lp::RowSense::Less);
  EXPECT_DOUBLE_EQ(ratio[1]->coef[1].second, 30.0 - 1.8 * 15.0);
  EXPECT_EQ(ratio[1]->rhs, 0.0);
  ASSERT_TRUE(group && protein);
  EXPECT_DOUBLE_EQ(group->rhs, 0.15);
  EXPECT_DOUBLE_EQ(protein->rhs, 15);
  // Both catalogue entries of the ratio row show the same ratio value.
  EXPECT_EQ(state().SBBMRESULTS[3].value, state().SBBMRESULTS[6].value);
  auto g = test::glpsol_solve(opt.problem());
  EXPECT_EQ(g.status, test::glpk_word(opt.status()));
  if (opt.LOPTI_) {
    EXPECT_NEAR(opt.solution().objective, g.objective, 1e-9);
  }
}

// The violation mark compares value and limit at the report's decimals.
TEST_F(SingleMix, MarksCompareAtTheShownDecimals) {
  auto f = test::make_formula({{"A", "1", "", "60"}, {"B", "2", "", "60"}},
                              {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "10", "", {1, 2}}, {"YAG", "", "", "3", {1, 2}}, {"KUL", "2", "", "", {1, 2}}});
  test::open_formula(f);
  SB_ROPTIMIZER opt(nullptr);
  ASSERT_FALSE(opt.LOPTI_);
  EXPECT_EQ(opt.ISARETVARMI(2, 9.99996, 10, 4), "  ");  // both round to 10.0000
  EXPECT_EQ(opt.ISARETVARMI(2, 9.9999, 10, 4), " *");
  EXPECT_EQ(opt.ISARETVARMI(3, 3.00004, 3, 4), "  ");
  EXPECT_EQ(opt.ISARETVARMI(3, 3.0001, 3, 4), " *");
  EXPECT_EQ(opt.ISARETVARMI(4, 2.0001, 2, 4), " *");
  EXPECT_EQ(opt.ISARETVARMI(4, 1.99999, 2, 4), "  ");
}

} // namespace
} // namespace zeva::optimizer
