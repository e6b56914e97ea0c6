// The ingredient window's working copy: order, stock flags, editing rules,
// deletion and the write-back into the formula.
#include <gtest/gtest.h>

#include "editors/entries.h"
#include "editors/ingredient_sheet.h"
#include "sheet_fixtures.h"

using namespace zeva::editors;
using namespace zeva::editors::test;

namespace {

// Corn, soy, wheat and limestone; soy out of stock.
OpenFormula four_ingredients() {
  // Each ym row gives id, name and price, then three optional cells; soy's "10.000" is what its
  // window column 5 shows, and the last cell is the saved solution that the first test swaps
  // between corn and limestone.
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5, "", "60.000", "50.000"), ym(2, "Soya Küspesi", 9.25, "10.000", "", "30.000"),
                                ym(3, "Buğday", 4.75, "", "", "15.000"), ym(4, "Kireç Taşı", 1.2, "", "", "5.000")},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "HP", "%")});
  // Soy (formula index 1) is marked out of stock straight on the formula, so every test starts
  // with one row the window must refuse to edit.
  f.ingredients[1].in_stock = false;
  return f;
}


} // namespace

// Rows are sorted by the current solution after a solve, else by the saved one, else kept in
// formula order; the stock flags move with their rows by name, not by position.
TEST(IngredientSheet, RowOrderFollowsTheSolutionAndTheStockFlagsFollowTheirRows) {
  struct Case {
    const char* what;
    int solves;
    bool saved;
    std::vector<std::string> order;
  };
  // Saved solution: limestone 50, soy 30, wheat 15, corn 5. Current solution:
  // wheat 62, soy 30, limestone 8 (marked), corn out of the mix.
  for (const Case& c : {Case{"never solved, no saved solution", 0, false, {"Mısır", "Soya Küspesi", "Buğday", "Kireç Taşı"}},
                        Case{"by the saved solution", 0, true, {"Kireç Taşı", "Soya Küspesi", "Buğday", "Mısır"}},
                        Case{"by the current solution", 1, true, {"Buğday", "Soya Küspesi", "Kireç Taşı", "Mısır"}}}) {
    SCOPED_TRACE(c.what);
    OpenFormula f = four_ingredients();
    // After the swap, limestone holds the saved 50 and corn the saved 5, so ordering by the saved
    // solution puts limestone first and corn last.
    std::swap(f.ingredients[0].cells[YMKCOZUM], f.ingredients[3].cells[YMKCOZUM]);
    f.ingredients[2].cells[YMACOZUM] = r11("62.000");
    f.ingredients[1].cells[YMACOZUM] = r11("30.000");
    // The leading "*" marks the value, yet limestone still sorts by its 8 below soy's 30, and
    // corn, with no current value, goes last.
    f.ingredients[3].cells[YMACOZUM] = r11("*8.000");
    // With zero solves only the saved flag set on the next line can reorder the rows; one solve
    // makes the current solution decide.
    f.take_solve(SolveRecord::after(c.solves));
    f.LFKCOZUM1 = c.saved;
    // The snapshot proves take() reorders only the window's copy and leaves the formula's rows
    // where they were.
    const Formula before = f;
    IngredientSheet s(f, session_context());
    s.take();
    EXPECT_EQ(names(s), c.order);
    for (std::uint32_t i = 1; i <= s.rows(); ++i) EXPECT_EQ(s.in_stock(i), s.name(i) != "Soya Küspesi") << s.name(i);
    EXPECT_FALSE(s.changed());
    EXPECT_EQ(row_cells(f.ingredients), row_cells(before.ingredients));  // the formula keeps its own order
  }
}

TEST(IngredientSheet, TypedPricesAndLimitsAreStoredWithThreeDecimals) {
  struct Case {
    const char* typed;
    std::optional<std::string> stored;
  };
  // Cases: "0.0009" keeps three decimals and stores 0.000; an empty entry stores 11 blanks;
  // "1234567.5" fills the 11 characters exactly, while "12345678" would need 12 and is refused, as
  // are the negative and the malformed value.
  for (const Case& c : {Case{"12,5", "     12.500"}, Case{"5", "      5.000"}, Case{"0.0009", "      0.000"},
                        Case{"-3", std::nullopt}, Case{"7.1.2", std::nullopt}, Case{"", "           "},
                        Case{"1234567.5", "1234567.500"}, Case{"12345678", std::nullopt}}) {
    EXPECT_EQ(IngredientSheet::typed(c.typed), c.stored) << c.typed;
  }
}

TEST(IngredientSheet, OutOfStockRowsRefuseTypingCutPasteAndDelete) {
  OpenFormula f = four_ingredients();
  IngredientSheet s(f, session_context());
  s.take();
  // With no solve and no saved solution the window keeps formula order, so corn is row 1 and soy
  // row 2.
  const std::uint32_t soy = 2, corn = 1;
  std::optional<std::string> clip;

  // Column 3 is the price (see the write-back test below); any editing column of the out-of-stock
  // row is refused the same way.
  EXPECT_EQ(s.may_change(soy, 3), CellResult::OutOfStock);
  EXPECT_EQ(s.cut(soy, 5, clip), CellResult::OutOfStock);
  EXPECT_EQ(s.clear(soy, 5), CellResult::OutOfStock);
  // The refused cut must leave the clipboard empty, which is what lets the copy below prove that
  // copying still works.
  EXPECT_FALSE(clip);
  // Copying from it is allowed, pasting into it is not.
  EXPECT_EQ(s.copy(soy, 5, clip), CellResult::Unchanged);
  // The copy brings soy's fixture value from column 5 into the clipboard without marking the sheet
  // changed.
  EXPECT_EQ(clip, r11("10.000"));
  EXPECT_EQ(s.paste(soy, 6, clip), CellResult::OutOfStock);
  EXPECT_FALSE(s.changed());
  // The name and solution columns are never changed, on any row.
  EXPECT_EQ(s.paste(corn, 2, clip), CellResult::ReadOnly);
  EXPECT_EQ(s.clear(corn, 7), CellResult::ReadOnly);

  EXPECT_EQ(s.paste(corn, 5, clip), CellResult::Changed);
  EXPECT_EQ(s.text(corn, 5), r11("10.000"));
  EXPECT_TRUE(s.changed());
  // In stock again: the row can be edited.
  ASSERT_TRUE(s.toggle_stock(soy));
  EXPECT_TRUE(f.LFSTKDEG());
  EXPECT_EQ(s.clear(soy, 5), CellResult::Changed);
}

TEST(IngredientSheet, PasteWithoutACopiedCellChangesNothing) {
  OpenFormula f = four_ingredients();
  IngredientSheet s(f, session_context());
  s.take();
  // Pasting with no clipboard value is reported as Unchanged, not as a refusal, and leaves
  // changed() false.
  EXPECT_EQ(s.paste(1, 3, std::nullopt), CellResult::Unchanged);
  EXPECT_FALSE(s.changed());
}

TEST(IngredientSheet, WriteBackMatchesRowsByNameAndKeepsTheFormulaOrder) {
  OpenFormula f = four_ingredients();
  f.take_solve(SolveRecord::after(1));
  // One solve with limestone at 40 and nothing else in the solution puts limestone on window row
  // 1, while in the formula it stays at index 3.
  f.ingredients[3].cells[YMACOZUM] = r11("40.000");  // limestone first in the window
  IngredientSheet s(f, session_context());
  s.take();
  ASSERT_EQ(s.name(1), "Kireç Taşı");
  const Formula before = f;

  // Unchanged: nothing is written.
  EXPECT_FALSE(s.write_back(WriteBack::Commit));
  EXPECT_FALSE(f.LFYMDEG());

  s.put(1, 3, r11("1.500"));
  s.written(1, 3);
  ASSERT_TRUE(s.toggle_stock(1));
  // Window row 1 is matched by name to formula index 3: only limestone gets the new price and the
  // out-of-stock flag, corn's row is left exactly as before, the change flags are set and the
  // window's changed() is cleared.
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_TRUE(consistent(f));
  EXPECT_EQ(row_names(f.ingredients), row_names(before.ingredients));
  EXPECT_EQ(f.ingredients[3].cells[YMPRICE], r11("1.500"));
  EXPECT_EQ(stock_flags(f), (Flags{true, false, true, false}));
  EXPECT_EQ(f.ingredients[0].cells, before.ingredients[0].cells);
  EXPECT_TRUE(f.LFYMDEG());
  EXPECT_TRUE(f.LSETFDEG());
  EXPECT_FALSE(s.changed());
}

// Each window writes back only the cells it edited, so in either order neither one overwrites the
// other's edit, or the solution column a solve filled meanwhile, with its older copy.
TEST(IngredientSheet, TwoCopiesOfOneFormulaWriteBackOnlyWhatEachChanged) {
  // Two windows on one formula, written back in either order.
  for (const bool first_a : {true, false}) {
    OpenFormula f = four_ingredients();
    IngredientSheet a(f, session_context()), b(f, session_context());
    a.take();
    b.take();
    a.put(1, 3, r11("6.000"));  // corn's price
    a.written(1, 3);
    b.put(3, 6, r11("20.000"));  // wheat's maximum
    b.written(3, 6);
    // Window row 4 is limestone because, with no solve, the window keeps formula order.
    ASSERT_TRUE(b.toggle_stock(4));  // limestone out of stock
    // A solve in between fills the solution column.
    f.ingredients[0].cells[YMACOZUM] = r11("55.000");
    EXPECT_TRUE((first_a ? a : b).write_back(WriteBack::Commit));
    EXPECT_TRUE((first_a ? b : a).write_back(WriteBack::Close));
    EXPECT_EQ(f.ingredients[0].cells[YMPRICE], r11("6.000")) << first_a;
    EXPECT_EQ(f.ingredients[2].cells[YMULIMIT], r11("20.000")) << first_a;
    EXPECT_EQ(stock_flags(f), (Flags{true, false, true, false})) << first_a;
    EXPECT_EQ(f.ingredients[0].cells[YMACOZUM], r11("55.000")) << first_a;
  }
}

// The window row whose name the formula no longer holds is skipped; limestone, now at formula
// index 2, still receives its edited price.
TEST(IngredientSheet, WriteBackPassesOverRowsTheFormulaNoLongerHolds) {
  OpenFormula f = four_ingredients();
  IngredientSheet s(f, session_context());
  s.take();
  // Another window deleted wheat while this copy was open.
  f.DELAKTYMSATS(3);
  s.put(3, 3, r11("9.000"));  // wheat's price in this copy
  s.put(4, 3, r11("2.000"));  // limestone's
  s.written(4, 3);
  EXPECT_TRUE(s.write_back(WriteBack::Close));
  EXPECT_TRUE(consistent(f));
  EXPECT_EQ(row_names(f.ingredients), (Texts{"Mısır", "Soya Küspesi", "Kireç Taşı"}));
  EXPECT_EQ(f.ingredients[2].cells[YMPRICE], r11("2.000"));
}

// Removing a window row deletes that ingredient from the formula's rows, stock flags and matrix
// column, marks all three changed and outdates the optimal solve.
TEST(IngredientSheet, DeletingARowRemovesItsIngredientEverywhere) {
  OpenFormula f = four_ingredients();
  f.take_solve(SolveRecord::after(1, "E"));
  // At 70, wheat is the only ingredient in the current solution, so it moves to window row 1 and
  // corn to row 2.
  f.ingredients[2].cells[YMACOZUM] = r11("70.000");  // wheat first
  IngredientSheet s(f, session_context());
  s.take();
  ASSERT_EQ(s.name(1), "Buğday");
  s.put(2, 3, r11("6.000"));  // an edit not yet written back (corn's price)
  s.written(2, 3);

  ASSERT_TRUE(s.remove(1));
  EXPECT_TRUE(consistent(f));
  EXPECT_EQ(names(s), (std::vector<std::string>{"Mısır", "Soya Küspesi", "Kireç Taşı"}));
  EXPECT_EQ(row_names(f.ingredients), (Texts{"Mısır", "Soya Küspesi", "Kireç Taşı"}));
  EXPECT_EQ(s.stock(), (Flags{true, false, true}));
  EXPECT_EQ(stock_flags(f), (Flags{true, false, true}));
  // The fixture fills matrix cells as num(row and ingredient), so 11, 12, 14 are corn, soy and
  // limestone on the first row.
  EXPECT_EQ(f.ACFMATRIX[0], (Row{num(11), num(12), num(14)}));  // wheat's column (13) is gone
  EXPECT_TRUE(f.LFMATDEG() && f.LFYMDEG() && f.LFSTKDEG());
  EXPECT_EQ(solve_status(f), SolveStatus::NotSolved);
  // The edit of another row still reaches the formula.
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_EQ(f.ingredients[0].cells[YMPRICE], r11("6.000"));
  EXPECT_TRUE(consistent(f));
}

// Deleting a row that another window already removed drops it from the working copy only;
// clear_changed() beforehand lets any_changed() prove that no formula flag was raised.
TEST(IngredientSheet, DeletingARowWhoseNameTheFormulaLacksChangesNothingElse) {
  OpenFormula f = four_ingredients();
  IngredientSheet s(f, session_context());
  s.take();
  f.DELAKTYMSATS(3);  // wheat, by another window
  f.clear_changed();
  const Formula before = f;
  ASSERT_TRUE(s.remove(3));
  EXPECT_EQ(s.rows(), 3u);
  EXPECT_EQ(row_cells(f.ingredients), row_cells(before.ingredients));
  EXPECT_EQ(f.ACFMATRIX, before.ACFMATRIX);
  EXPECT_EQ(stock_flags(f), stock_flags(before));
  EXPECT_FALSE(f.any_changed());
}

// take_added() appends ingredients the formula gained after take() to the window's end, after the
// solution-sorted rows, with the formula's stock flag, and counts as a change to write back.
TEST(IngredientSheet, RowsAddedToTheFormulaJoinTheWorkingCopyAtItsEnd) {
  OpenFormula f = four_ingredients();
  f.take_solve(SolveRecord::after(1));
  f.ingredients[3].cells[YMACOZUM] = r11("40.000");
  IngredientSheet s(f, session_context());
  s.take();
  // What an add dialog does: new ingredients at the end of the formula, in stock.
  f.add_ingredient(ym(5, "Arpa", 4.1), true);
  f.add_ingredient(ym(6, "Kepek", 3.0), true);
  EXPECT_EQ(s.take_added(), 2u);
  EXPECT_EQ(names(s), (std::vector<std::string>{"Kireç Taşı", "Mısır", "Soya Küspesi", "Buğday", "Arpa", "Kepek"}));
  EXPECT_EQ(s.stock(), (Flags{true, true, false, true, true, true}));
  EXPECT_TRUE(s.changed());
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_TRUE(consistent(f));
}

// A tie of both limits with the solution shows AtMaximum; a fixed value equal to the solution
// shows AtMinimum; an ingredient outside the mix shows AtMinimum only when its entering value is a
// number, not "< 0.000".
TEST(IngredientSheet, LimitPictures) {
  struct Case {
    const char* what;
    std::string fix, min, max, solution, entering;
    LimitPicture want;
  };
  for (const Case& c : {
           Case{"at its minimum", "", "10.000", "", "10.000", "", LimitPicture::AtMinimum},
           Case{"above its minimum", "", "10.000", "", "12.000", "", LimitPicture::None},
           Case{"at its maximum", "", "", "60.000", "60.000", "", LimitPicture::AtMaximum},
           Case{"both limits equal to the solution", "", "5.000", "5.000", "5.000", "", LimitPicture::AtMaximum},
           Case{"at the minimum of two", "", "5.000", "9.000", "5.000", "", LimitPicture::AtMinimum},
           Case{"at its fixed value", "7.000", "", "7.000", "7.000", "", LimitPicture::AtMinimum},
           Case{"off its fixed value", "7.000", "", "", "6.000", "", LimitPicture::None},
           Case{"left out, would enter below a higher price", "", "", "", "", "4.200", LimitPicture::AtMinimum},
           Case{"left out, never enters", "", "", "", "", "< 0.000", LimitPicture::None},
       }) {
    SCOPED_TRACE(c.what);
    OpenFormula f = four_ingredients();
    Row& r = f.ingredients[0].cells;
    // Empty strings become 11 blanks, so every case sets all five cells of corn's row.
    r[YMFIX] = c.fix.empty() ? blank11() : r11(c.fix);
    r[YMLLIMIT] = c.min.empty() ? blank11() : r11(c.min);
    r[YMULIMIT] = c.max.empty() ? blank11() : r11(c.max);
    r[YMACOZUM] = c.solution.empty() ? blank11() : r11(c.solution);
    r[YMAZFIAT] = c.entering.empty() ? blank11() : r11(c.entering);
    f.take_solve(SolveRecord::after(1, "E"));
    IngredientSheet s(f, session_context());
    s.take();
    // Corn's window row depends on the case's solution value, so it is looked up and then checked
    // by name.
    const std::uint32_t row = s.name(1) == "Mısır" ? 1 : 4;
    ASSERT_EQ(s.name(row), "Mısır");
    EXPECT_EQ(s.picture(row), c.want);
    // No arrows after a solve without optimum, nor once an edit outdated the solution.
    f.take_solve(SolveRecord::after(1, "H"));
    EXPECT_EQ(s.picture(row), LimitPicture::None);
    f.take_solve(SolveRecord::after(1, "E"));
    outdate_solution(f, zeva::formula::mbset());
    EXPECT_EQ(s.picture(row), LimitPicture::None);
  }
}
