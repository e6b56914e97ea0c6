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
           // After a solve without optimum and an optimum: none came before it.
           Case{"no optimum before", 2, 7.0, 0, 0, {"      7.000", none, none, none, none}},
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
  outdate_solution(f, zeva::optimizer::state());
  EXPECT_EQ(solve_status(f), SolveStatus::NotSolved);
  // Any later solve counts again, whoever ran it.
  f.take_solve(SolveRecord::after(2, "H"));
  EXPECT_EQ(solve_status(f), SolveStatus::NoSolution);
  // Another formula of a set taken into the windows has its own status.
  OpenFormula& g = sb();
  g.take_solve(SolveRecord::after(2, "E"));
  outdate_solution(g, zeva::optimizer::state());
  GETSFORMULAARRS(sb(), reader(), Formula{});
  EXPECT_EQ(solve_status(g), SolveStatus::Optimal);
}

// What a typed string becomes in a cell of 3 decimals without sign (prices,
// ingredient limits), of 4 shown with a sign (matrix), or the refusal.
TEST(Typing, TypedStringsAndWhatTheCellHolds) {
  struct Case {
    const char* typed;
    int decimals;
    bool signed_value;
    const char* cell;     // nullptr: refused
    const char* refusal;  // a piece of it
  };
  for (const Case& c : {
           Case{"2,5", 3, false, "      2.500", nullptr},
           Case{"12,3456", 3, false, "     12.345", nullptr},
           Case{"-2,5", 3, false, nullptr, "eksi değer girilemez: -2,5"},
           Case{"-5", 3, false, nullptr, "eksi değer girilemez: -5"},
           Case{"-1,5", 4, true, "    -1.5000", nullptr},
           Case{"1.2.3", 3, false, nullptr, "okunamadı: 1.2.3"},
           Case{"7,,5", 3, false, nullptr, "okunamadı: 7,,5"},
           Case{"1,5.7", 4, true, nullptr, "okunamadı: 1,5.7"},
           Case{"1.250,50", 3, false, "   1250.500", nullptr},
           Case{"1.250.000,5", 3, false, "1250000.500", nullptr},
           Case{"12.345.678,5", 3, false, nullptr, "sığmıyor"},
           Case{"123456789012", 3, false, nullptr, "sığmıyor"},
           Case{"abc", 3, false, nullptr, "sayı değil: abc"},
       }) {
    SCOPED_TRACE(c.typed);
    std::string why;
    const std::optional<std::string> got = typed_number(c.typed, c.decimals, c.decimals == 3 ? 3 : 4, c.signed_value, &why);
    if (c.cell) {
      ASSERT_TRUE(got) << why;
      EXPECT_EQ(*got, c.cell);
    } else {
      EXPECT_FALSE(got) << *got;
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    }
  }
  // The macro reads the same way: a malformed value is no number.
  EXPECT_FALSE(typed_value("1.2.3", true));
  EXPECT_EQ(typed_value("-1.250,5", true), -1250.5);
}
