// The editors' solves share one solver: a solve after a price change starts
// from the last optimal basis and reports what a cold solve reports.
#include <gtest/gtest.h>

#include "support/formula_builder.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"

namespace zeva::optimizer {
namespace {

using mixes::SB_ROPTIMIZER;

formula::Formula grower() {
  return test::make_formula({{"MISIR", "11.5"}, {"SOYA", "21"}, {"ARPA", "9.9"}, {"KEPEK", "7.2", "", "", "10"}},
                            {{"AGIRLIK", "1", "", "", {1, 1, 1, 1}},
                             {"HP", "", "19", "", {8, 44, 11, 15}},
                             {"SELULOZ", "", "", "5", {2, 7, 5, 10}},
                             {"ME", "", "2800", "", {3300, 2450, 2700, 1900}}});
}

TEST(EditorResolve, APriceChangeSolvesWarmWithTheColdFigures) {
  ScopedScriptedMessages msgs;
  test::open_formula(grower());
  SB_ROPTIMIZER first(nullptr, SolveMode::CopyResults, state().editor_solver.get());
  ASSERT_TRUE(first.LOPTI_);
  EXPECT_FALSE(first.solution().warm);

  formula::sb().ingredients[2].cells[formula::YMPRICE] = "      10.40";  // barley dearer
  SB_ROPTIMIZER warm(nullptr, SolveMode::Silent, state().editor_solver.get());
  const Results warm_ym = state().SBYMRESULTS, warm_bm = state().SBBMRESULTS;
  ASSERT_TRUE(warm.LOPTI_);
  EXPECT_TRUE(warm.solution().warm);

  SB_ROPTIMIZER cold(nullptr, SolveMode::Silent);
  EXPECT_FALSE(cold.solution().warm);
  EXPECT_EQ(warm_ym, state().SBYMRESULTS);
  EXPECT_EQ(warm_bm, state().SBBMRESULTS);
  EXPECT_DOUBLE_EQ(warm.cost(), cold.cost());

  // A changed limit changes the rows: the solve is cold again.
  formula::sb().constraints[1].cells[formula::BMLLIMIT] = "    20.0000";
  SB_ROPTIMIZER after_limit(nullptr, SolveMode::Silent, state().editor_solver.get());
  EXPECT_FALSE(after_limit.solution().warm);
}

} // namespace
} // namespace zeva::optimizer
