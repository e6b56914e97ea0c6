// The matrix window's working copy and macro-nutrient linking.
#include <gtest/gtest.h>

#include "editors/entries.h"
#include "editors/matrix_sheet.h"
#include "sheet_fixtures.h"

using namespace zeva::editors;
using namespace zeva::editors::test;

namespace {

// Rows AGIRLIK, KM, HP, LIZ, MET; ingredients corn, soy, wheat.
OpenFormula three_by_five() {
  // Matrix cells come from the fixture as num(row and ingredient); window columns 1 and 2 hold the
  // row code and caption, and columns 3 to 5 hold corn, soy and wheat.
  return open_formula({ym(1, "Mısır", 5.5), ym(2, "Soya Küspesi", 9.25), ym(3, "Buğday", 4.75)},
                      {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "HP", "%"), bm(4, "LIZ", "%"),
                       bm(5, "MET", "")});
}

} // namespace

TEST(MatrixSheet, RowsShowCodeNameAndUnitAndCellsKeepTheRowsDecimals) {
  // The decimal table is set before take(), so KM cells keep 2 decimals, LIZ keeps 3 and the other
  // rows keep 4, all still written with four decimal places.
  zeva::editors::state().NUTRIENTDECIMALS = {{2, "KM", 2}, {4, "LIZ", 3}};
  OpenFormula f = three_by_five();
  MatrixSheet s(f, session_context());
  s.take();
  ASSERT_EQ(s.rows(), 5u);
  EXPECT_EQ(s.server().FCOUNT(), 5u);
  EXPECT_EQ(s.text(3, 1), "3");
  EXPECT_EQ(s.text(3, 2), "HP, %");
  EXPECT_EQ(s.text(5, 2), "MET");
  EXPECT_EQ(s.text(3, 4), num(32));
  // Every ingredient column accepts edits, including the reserved AGIRLIK row, while the caption
  // column refuses them.
  EXPECT_EQ(s.may_change(1, 3), CellResult::Changed);  // the reserved rows too
  EXPECT_EQ(s.may_change(3, 2), CellResult::ReadOnly);
  struct Case {
    std::uint32_t row;
    const char* typed;
    std::optional<std::string> stored;
  };
  // "88,459" drops to KM's 2 decimals and "1.23456" to LIZ's 3; negative values are allowed here;
  // "123456789" with four decimals needs more than 11 characters and is refused.
  for (const Case& c : {Case{2, "88,459", "    88.4500"}, Case{4, "1.23456", "     1.2340"},
                        Case{3, "-0.5", "    -0.5000"}, Case{5, "1,2.3", std::nullopt}, Case{3, "", "           "},
                        Case{3, "123456789", std::nullopt}})
    EXPECT_EQ(s.typed(c.row, c.typed), c.stored) << c.typed;
}

TEST(MatrixSheet, WriteBackPutsEachCellOnItsRowAndIngredient) {
  OpenFormula f = three_by_five();
  MatrixSheet s(f, session_context());
  s.take();
  // Without edits, write-back returns false and raises neither change flag.
  EXPECT_FALSE(s.write_back(WriteBack::Close));
  EXPECT_FALSE(f.LFMATDEG() || f.LSETFDEG());

  s.put(3, 5, r11("12.0000"));  // HP of wheat
  s.put(4, 3, r11("0.2500"));   // LIZ of corn
  s.written(4, 3);
  // Meanwhile another window deleted soy and added a row and an ingredient.
  f.DELAKTYMSATS(2);
  f.add_constraint(bm(6, "CA", "%"));
  f.add_ingredient(ym(7, "Arpa", 4.1), true);
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_TRUE(consistent(f));
  // Cells are matched to their row and ingredient by name: after soy's deletion, HP holds corn's
  // old 31, wheat's edited 12 and a blank for the new barley column.
  EXPECT_EQ(f.ACFMATRIX[2], (Row{num(31), r11("12.0000"), blank11()}));
  EXPECT_EQ(f.ACFMATRIX[3][0], r11("0.2500"));
  EXPECT_TRUE(f.LFMATDEG() && f.LSETFDEG());
  EXPECT_FALSE(s.changed());
}

// As in the ingredient window, each copy writes back only its own edited cells, so the second
// write-back does not undo the first.
TEST(MatrixSheet, TwoCopiesOfOneMatrixWriteBackOnlyWhatEachChanged) {
  OpenFormula f = three_by_five();
  MatrixSheet a(f, session_context()), b(f, session_context());
  a.take();
  b.take();
  a.put(3, 5, r11("12.0000"));  // HP of wheat
  a.written(3, 5);
  b.put(4, 3, r11("0.2500"));  // LIZ of corn
  b.written(4, 3);
  EXPECT_TRUE(a.write_back(WriteBack::Close));
  EXPECT_TRUE(b.write_back(WriteBack::Close));
  EXPECT_EQ(f.ACFMATRIX[2][2], r11("12.0000"));
  EXPECT_EQ(f.ACFMATRIX[3][0], r11("0.2500"));
}

TEST(MatrixSheet, ClipboardActsOnIngredientColumnsOnly) {
  OpenFormula f = three_by_five();
  MatrixSheet s(f, session_context());
  s.take();
  std::optional<std::string> clip;
  // Copying from the caption column is refused and leaves the clipboard empty; clearing the code
  // column is refused too.
  EXPECT_EQ(s.copy(3, 2, clip), CellResult::ReadOnly);
  EXPECT_FALSE(clip);
  EXPECT_EQ(s.clear(3, 1), CellResult::ReadOnly);
  // Cutting from an ingredient column puts its old value, num(31), on the clipboard, which can
  // then be pasted into another ingredient's cell.
  EXPECT_EQ(s.cut(3, 3, clip), CellResult::Changed);
  EXPECT_EQ(clip, num(31));
  EXPECT_EQ(s.paste(1, 5, clip), CellResult::Changed);
  EXPECT_EQ(s.text(1, 5), num(31));
}

// Linking sets the macro cell to the new value and multiplies each chosen dependent by new over
// old: 3 / 2 = 1.5 turns LIZ 0.5 into 0.75, and the blank MET becomes 0.0000.
TEST(MatrixSheet, MacroLinkingRescalesTheChosenDependents) {
  OpenFormula f = three_by_five();
  MatrixSheet s(f, session_context());
  s.take();
  const std::uint32_t soy = 4;
  s.put(3, soy, r11("2.0000"));   // HP, the macro
  s.put(4, soy, r11("0.5000"));   // LIZ
  s.put(5, soy, blank11());       // MET, empty
  // The AGIRLIK row is not offered as a macro.
  EXPECT_EQ(s.macro_choices(), (std::vector<std::string>{"KM", "HP", "LIZ", "MET"}));
  EXPECT_EQ(s.ingredient(soy), "Soya Küspesi");
  EXPECT_EQ(s.cell(soy, "HP"), r11("2.0000"));

  ASSERT_EQ(s.link_macro(soy, "HP", "3,0", {"LIZ", "MET"}), MatrixSheet::Link::Linked);
  EXPECT_EQ(s.text(3, soy), r11("3.0000"));
  EXPECT_EQ(s.text(4, soy), r11("0.7500"));
  EXPECT_EQ(s.text(5, soy), r11("0.0000"));
  // Every other column keeps its values.
  EXPECT_EQ(s.text(4, 3), num(41));
  EXPECT_EQ(s.text(4, 5), num(43));
  EXPECT_TRUE(s.changed());
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_EQ(f.ACFMATRIX[3][1], r11("0.7500"));
  EXPECT_TRUE(consistent(f));
}

// With an old macro value of zero, the dependents are set to 0.0000 instead of being scaled.
TEST(MatrixSheet, MacroLinkingFromAnOldValueOfZero) {
  OpenFormula f = three_by_five();
  MatrixSheet s(f, session_context());
  s.take();
  s.put(3, 3, blank11());
  ASSERT_EQ(s.link_macro(3, "HP", "8", {"LIZ"}), MatrixSheet::Link::Linked);
  EXPECT_EQ(s.text(3, 3), r11("8.0000"));
  EXPECT_EQ(s.text(4, 3), r11("0.0000"));
}

// Each refused link leaves the sheet's data and changed() as they were; "12345678" is refused even
// with no dependents because the macro cell itself cannot hold it with four decimals.
TEST(MatrixSheet, MacroLinkingRefusesWhatItCannotStore) {
  OpenFormula f = three_by_five();
  MatrixSheet s(f, session_context());
  s.take();
  s.put(3, 3, r11("0.0010"));
  s.put(4, 3, r11("5.0000"));
  const zeva::Rows before = s.server().DATA();
  // 5 / 0.001 x 300 = 1,500,000: no room for 4 decimals in 11 characters.
  EXPECT_EQ(s.link_macro(3, "HP", "300", {"LIZ"}), MatrixSheet::Link::TooWide);
  EXPECT_EQ(s.link_macro(3, "HP", "12345678", {}), MatrixSheet::Link::TooWide);
  EXPECT_EQ(s.link_macro(3, "HP", "abc", {"LIZ"}), MatrixSheet::Link::NotANumber);
  // Column 2 is the caption column, so the link is refused before the value is read.
  EXPECT_EQ(s.link_macro(2, "HP", "3", {"LIZ"}), MatrixSheet::Link::NotIngredientColumn);
  EXPECT_EQ(s.server().DATA(), before);
  EXPECT_FALSE(s.changed());
}

// A name listed twice scales only the first row with that name, and only once: LIZ becomes 1 / 4 ×
// 2 = 0.5, while the second LIZ row keeps its 9.
TEST(MatrixSheet, DependentsScaleFromTheOldMacroValueAndLookUpTheFirstRowOfTheirName) {
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Arpa", 4.0)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "HP", "%"), bm(3, "LIZ", "%"), bm(4, "LIZ", "%")});
  MatrixSheet s(f, session_context());
  s.take();
  s.put(2, 3, r11("4.0000"));
  s.put(3, 3, r11("1.0000"));
  s.put(4, 3, r11("9.0000"));
  ASSERT_EQ(s.link_macro(3, "HP", "2", {"LIZ", "LIZ"}), MatrixSheet::Link::Linked);
  EXPECT_EQ(s.text(3, 3), r11("0.5000"));  // 1 / 4 x 2, once
  EXPECT_EQ(s.text(4, 3), r11("9.0000"));
}

// A one-word name gets an empty first line; longer names break at a space, and "D.L.Met", with no
// space, breaks after its first dot.
TEST(MatrixSheet, ColumnCaptionsOnTwoLines) {
  struct Case {
    const char* name;
    const char* caption;
  };
  for (const Case& c : {Case{"Mısır", "\r\nMısır"}, Case{"Soya Küspesi", "Soya\r\nKüspesi"},
                        Case{"Soya Küspesi %44", "Soya\r\nKüspesi %44"}, Case{"Vit-Min Premiks (Kanatlı)", "Vit-Min\r\nPremiks (Kanatlı)"},
                        Case{"Mısır Gluteni %60 İthal", "Mısır Gluteni\r\n%60 İthal"}, Case{"Soya Küs. %44", "Soya\r\nKüs. %44"}, Case{"D.L.Met", "D.\r\nL.Met"}})
    EXPECT_EQ(matrix_caption(c.name), c.caption) << c.name;
}
