// The solve panel's figures and the status that follows every edit.
#include <gtest/gtest.h>

#include "editors/entries.h"
#include "sheet_fixtures.h"

using namespace zeva::editors;
using namespace zeva::editors::test;

TEST(SolvePanel, CostBoxes) {
  struct Case {
    const char* what;
    int solves;
    double current, previous, saved;
    std::array<std::string, 5> boxes;
  };
  const std::string none;
  for (const Case& c : {
           Case{"never solved", 0, 0, 0, 0, {none, none, none, none, none}},
           Case{"saved only", 0, 0, 0, 7.25, {none, none, none, "      7.250", none}},
           Case{"first solve", 1, 7.5, 0, 7.25, {"      7.500", none, none, "      7.250", "      0.250"}},
           Case{"second solve", 2, 7.0, 7.5, 0, {"      7.000", "      7.500", "     -0.500", none, none}},
           Case{"a cost that falls to 0 shows 0", 3, 0, 7.0, 7.25, {"      0.000", "      7.000", none, "      7.250", none}},
       }) {
    SCOPED_TRACE(c.what);
    OpenFormula f;
    f.take_solve(SolveRecord::after(c.solves, "", c.previous));
    f.NFCMALIYETI = c.current;
    f.NFKCMALIYETI = c.saved;
    EXPECT_EQ(cost_boxes(f), c.boxes);
  }
}

TEST(SolvePanel, StatusFollowsEditsUntilTheNextSolve) {
  OpenFormula f;
  EXPECT_EQ(solve_status(f), SolveStatus::NotSolved);
  f.take_solve(SolveRecord::after(1, "E"));
  EXPECT_EQ(solve_status(f), SolveStatus::Optimal);
  outdate_solution(f);
  EXPECT_EQ(solve_status(f), SolveStatus::NotSolved);
  // Any later solve counts again, whoever ran it.
  f.take_solve(SolveRecord::after(2, "H"));
  EXPECT_EQ(solve_status(f), SolveStatus::NoSolution);
  // Another formula of a set taken into the windows has its own status.
  OpenFormula& g = sb();
  g.take_solve(SolveRecord::after(2, "E"));
  outdate_solution(g);
  GETSFORMULAARRS(Formula{});
  EXPECT_EQ(solve_status(g), SolveStatus::Optimal);
}

TEST(Typing, FiltersKeepDigitsAndMarks) {
  EXPECT_EQ(limit_typing(" 12a,5-x "), "12,5");
  EXPECT_EQ(matrix_typing(" -1.5e3 "), "-1.53");
}
