// The nutrient window's working copy: limits with each nutrient's decimals,
// the reserved rows, deletion with the ratio rows that depend on a row, and the
// ratio, group and combination rows.
#include <gtest/gtest.h>

#include "editors/constraint_sheet.h"
#include "editors/entries.h"
#include "sheet_fixtures.h"

using namespace zeva::editors;
using namespace zeva::editors::test;

namespace {

// Three ingredients; rows AGIRLIK, KM, ME_KA, ME_RU, HP, CA, P, then the ratio
// rows ME_KA/HP, ME_RU/HP, CA/P, a group and a combination.
OpenFormula with_derived_rows() {
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Soya Küspesi", 9.25), ym(3, "Buğday", 4.75)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "ME_KA", "kcal/kg"),
                                bm(4, "ME_RU", "kcal/kg"), bm(5, "HP", "%", "18.0000"), bm(6, "CA", "%"), bm(7, "P", "%"),
                                bm(101, "ME_KA/HP", "Oran"), bm(102, "ME_RU/HP", "Oran"), bm(103, "CA/P", "Oran"),
                                bm(104, "TAHIL_Grp", "%"), bm(105, "MISSOY_Kmb", "%")});
  reader().NSONBMKOD = 105;
  return f;
}


} // namespace

TEST(ConstraintSheet, TypedLimitsKeepTheNutrientsDecimals) {
  zeva::editors::state().NUTRIENTDECIMALS = {{1, "AGIRLIK", 4}, {2, "KM", 2}, {3, "ME_KA", 0}, {4, "ME_RU", 6}};
  OpenFormula f = with_derived_rows();
  ConstraintSheet s(f, session_context());
  s.take();
  struct Case {
    std::uint32_t row;
    const char* typed;
    std::optional<std::string> stored;
  };
  for (const Case& c : {Case{3, "12.5", "    12.0000"},      // 0 decimals: the fraction goes, never 125
                        Case{3, "2950,9", "  2950.0000"},
                        Case{2, "12.3456", "    12.3400"},     // 2 decimals: cut, not rounded
                        Case{2, "12,3", "    12.3000"},
                        Case{4, "0.1234567", "     0.1235"},   // 6 decimals: cut to 6, shown with 4
                        Case{5, "0.12349", "     0.1234"},     // no definition: 4 decimals
                        Case{8, "-14", std::nullopt},         // a ratio row; limits have no sign
                        Case{5, "", "           "},
                        Case{5, "1234567", std::nullopt}}) {
    EXPECT_EQ(s.typed(c.row, c.typed), c.stored) << s.name(c.row) << " " << c.typed;
  }
}

TEST(ConstraintSheet, TheWeightRowsFixedValueIsNeverChanged) {
  OpenFormula f = with_derived_rows();
  ConstraintSheet s(f, session_context());
  s.take();
  std::optional<std::string> clip = r11("5.0000");
  const std::uint32_t weight = 1, combination = 12;
  EXPECT_EQ(s.may_change(weight, 4), CellResult::ReservedWeight);
  EXPECT_EQ(s.cut(weight, 4, clip), CellResult::ReservedWeight);
  EXPECT_EQ(s.paste(weight, 4, clip), CellResult::ReservedWeight);
  EXPECT_EQ(s.clear(weight, 4), CellResult::ReservedWeight);
  EXPECT_FALSE(s.changed());
  // Its minimum and maximum can be.
  EXPECT_EQ(s.paste(weight, 5, clip), CellResult::Changed);
  // The Delete key leaves a combination row alone; cut and paste act on it.
  s.put(combination, 5, r11("2.0000"));
  EXPECT_EQ(s.clear(combination, 5), CellResult::Unchanged);
  EXPECT_EQ(s.text(combination, 5), r11("2.0000"));
  EXPECT_EQ(s.cut(combination, 5, clip), CellResult::Changed);
  EXPECT_TRUE(is_blank(s.text(combination, 5)));
}

TEST(ConstraintSheet, DeletingANutrientDeletesTheRatioRowsOnIt) {
  OpenFormula f = with_derived_rows();
  ConstraintSheet s(f, session_context());
  s.take();
  s.put(6, 5, r11("0.9000"));  // CA's minimum, not yet written back
  s.written(6, 5);
  std::size_t removed = 0;
  ASSERT_EQ(s.remove(5, &removed), ConstraintSheet::Removal::Removed);  // HP
  EXPECT_EQ(removed, 3u);
  const std::vector<std::string> left{"AGIRLIK", "KM", "ME_KA", "ME_RU", "CA", "P", "CA/P", "TAHIL_Grp", "MISSOY_Kmb"};
  EXPECT_EQ(names(s), left);
  EXPECT_EQ(row_names(f.constraints), Texts(left.begin(), left.end()));
  EXPECT_TRUE(consistent(f));
  EXPECT_EQ(f.ACFMATRIX[4], (Row{num(61), num(62), num(63)}));  // CA's matrix row moved up with it
  EXPECT_TRUE(f.LFBMDEG() && f.LFMATDEG());
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_EQ(f.constraints[4].cells[BMLLIMIT], r11("0.9000"));
  EXPECT_TRUE(consistent(f));
}

TEST(ConstraintSheet, ARatioRowFollowsTheRowItsPartNamesExactly) {
  // Two nutrients alike in their first 12 characters: the ratio names the second.
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Arpa", 4.0)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "ABCDEFGHIJKL_1", "%"),
                                bm(4, "ABCDEFGHIJKL_2", "%"), bm(5, "HP", "%"), bm(101, "ABCDEFGHIJKL_2/HP", "Oran")});
  ConstraintSheet s(f, session_context());
  s.take();
  ASSERT_EQ(s.remove(3), ConstraintSheet::Removal::Removed);
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "ABCDEFGHIJKL_2", "HP", "ABCDEFGHIJKL_2/HP"}));
  ASSERT_EQ(s.remove(3), ConstraintSheet::Removal::Removed);
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "HP"}));
  EXPECT_EQ(names(s), (std::vector<std::string>{"AGIRLIK", "KM", "HP"}));
  EXPECT_TRUE(consistent(f));
}

TEST(ConstraintSheet, TheWeightAndDryMatterRowsCannotBeDeleted) {
  OpenFormula f = with_derived_rows();
  ConstraintSheet s(f, session_context());
  s.take();
  const Formula before = f;
  EXPECT_EQ(s.remove(1), ConstraintSheet::Removal::Reserved);
  EXPECT_EQ(s.remove(2), ConstraintSheet::Removal::Reserved);
  EXPECT_EQ(row_cells(f.constraints), row_cells(before.constraints));
  EXPECT_EQ(s.rows(), 12u);
  // A group row and a ratio row go alone.
  ASSERT_EQ(s.remove(11), ConstraintSheet::Removal::Removed);
  ASSERT_EQ(s.remove(8), ConstraintSheet::Removal::Removed);
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "ME_KA", "ME_RU", "HP", "CA", "P", "ME_RU/HP", "CA/P", "MISSOY_Kmb"}));
  EXPECT_TRUE(consistent(f));
}

TEST(ConstraintSheet, NutrientsWithoutLimitsGoUnlessARatioWithALimitUsesThem) {
  // A is used by A/B, which has a minimum; C by C/B, which has none; B has a
  // maximum typed in the window but not yet written back.
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Arpa", 4.0)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "A", "%"), bm(4, "B", "%"),
                                bm(5, "C", "%"), bm(6, "D", "%", "1.0000"), bm(101, "A/B", "Oran", "0.5000"),
                                bm(102, "C/B", "Oran"), bm(103, "TAHIL_Grp", "%")});
  ConstraintSheet s(f, session_context());
  s.take();
  s.put(4, 6, r11("3.0000"));
  EXPECT_EQ(s.unlimited_nutrients(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(s.remove_unlimited(s.unlimited_nutrients()), 2u);
  const std::vector<std::string> left{"AGIRLIK", "KM", "A", "B", "D", "A/B", "TAHIL_Grp"};
  EXPECT_EQ(names(s), left);
  EXPECT_EQ(row_names(f.constraints), Texts(left.begin(), left.end()));
  EXPECT_TRUE(consistent(f));
  // Written back, B keeps the maximum typed before the deletion.
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_EQ(f.constraints[3].cells[BMULIMIT], r11("3.0000"));
}

TEST(ConstraintSheet, RatioRows) {
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Soya Küspesi", 9.25), ym(3, "Buğday", 4.75),
                                ym(4, "Kireç Taşı", 1.2)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "CA", "%"), bm(4, "P", "%"),
                                bm(101, "ME_KA/HP", "Oran"), bm(102, "TAHIL_Grp", "%"), bm(103, "MISSOY_Kmb", "%")});
  f.ACFMATRIX[2] = {num(0.02), num(0.3), num(0.05), num(38)};  // CA
  f.ACFMATRIX[3] = {num(0.28), num(0.65), blank11(), num(-1)};  // P: wheat empty, limestone negative
  reader().NSONBMKOD = 0;
  ConstraintSheet s(f, session_context());
  s.take();
  // Neither the weight row nor derived rows are offered; KM is.
  EXPECT_EQ(s.ratio_candidates(), (std::vector<std::string>{"KM", "CA", "P"}));

  ASSERT_EQ(s.add_ratio("CA", "P"), ConstraintSheet::Derived::Added);
  EXPECT_TRUE(consistent(f));
  const std::size_t r = f.constraints.size() - 1;
  EXPECT_EQ(f.constraints[r].name, "CA/P");
  EXPECT_EQ(f.constraints[r].unit, "Oran");
  EXPECT_EQ(row_code(f.constraints[r].cells), 104);  // above every code of the formula
  EXPECT_EQ(f.ACFMATRIX[r], (Row{num(0.0714), num(0.4615), num(0), num(0)}));
  EXPECT_EQ(s.name(s.rows()), "CA/P");
  EXPECT_EQ(s.text(s.rows(), 3), pad_right("Oran", 11));
  EXPECT_TRUE(s.changed());

  EXPECT_EQ(s.add_ratio("CA", "P"), ConstraintSheet::Derived::Exists);
  ASSERT_EQ(s.add_ratio("P", "CA"), ConstraintSheet::Derived::Added);
  EXPECT_EQ(row_code(f.constraints.back().cells), 105);
  EXPECT_TRUE(consistent(f));
}

TEST(ConstraintSheet, RatioNamesOfLongNutrientNames) {
  struct Case {
    std::string a, b, name;
  };
  for (const Case& c : {Case{"ABCDEFGHIJKLMN", "OPQRSTUVWXYZab", "ABCDEFGHIJKL/OPQRSTUVWXYZ"},
                        Case{"ABCDEFGHIJKLM", "OPQRSTUVWXYZ", "ABCDEFGHIJKL/OPQRSTUVWXYZ"},
                        Case{"ABCDEFGHIJKLM", "OPQRSTUVWXY", "ABCDEFGHIJKLM/OPQRSTUVWXY"}}) {
    OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Arpa", 4.0)},
                                 {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, c.a, "%"), bm(4, c.b, "%")});
    ConstraintSheet s(f, session_context());
    s.take();
    ASSERT_EQ(s.add_ratio(c.a, c.b), ConstraintSheet::Derived::Added);
    EXPECT_EQ(f.constraints.back().name, c.name);
    // Its matrix row divides the rows it was built of, also when the name is cut.
    EXPECT_EQ(f.ACFMATRIX.back()[0], num(zeva::MROUND(31.0 / 41.0, 4)));
    // Deleting the numerator takes the ratio row along.
    ASSERT_EQ(s.remove(3), ConstraintSheet::Removal::Removed);
    EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", c.b}));
  }
}

TEST(ConstraintSheet, GroupAndCombinationRows) {
  OpenFormula f = with_derived_rows();
  ConstraintSheet s(f, session_context());
  s.take();
  const Texts members{"     1.0000", "     0.0000", "     1.0000"};
  ASSERT_EQ(s.add_group("ENERJI_Grp", members), ConstraintSheet::Derived::Added);
  EXPECT_TRUE(consistent(f));
  EXPECT_EQ(f.constraints.back().name, "ENERJI_Grp");
  EXPECT_EQ(f.constraints.back().unit, "%");
  EXPECT_EQ(f.ACFMATRIX.back(), members);
  EXPECT_EQ(row_code(f.constraints.back().cells), 106);
  EXPECT_EQ(s.text(s.rows(), 2), pad_right("ENERJI_Grp", 25));
  // A name that a row has already is refused.
  EXPECT_EQ(s.add_group("TAHIL_Grp", members), ConstraintSheet::Derived::Exists);
  EXPECT_EQ(f.constraints.size(), 13u);

  // A group turned into a combination keeps its code and limits.
  const std::uint32_t group = 11;
  s.put(group, 5, r11("20.0000"));
  s.written(group, 5);
  const Texts multiples{"    -1.0000", "     3.0000", "     0.0000"};
  EXPECT_EQ(s.change_group(5, "X_Kmb", multiples), ConstraintSheet::Derived::NotGroup);  // HP
  EXPECT_EQ(s.change_group(group, "MISSOY_Kmb", multiples), ConstraintSheet::Derived::Exists);
  ASSERT_EQ(s.change_group(group, "TAHIL_Kmb", multiples), ConstraintSheet::Derived::Changed);
  EXPECT_TRUE(s.write_back(WriteBack::Close));
  EXPECT_TRUE(consistent(f));
  const std::size_t p = std::size_t(f.find_constraint("TAHIL_Kmb"));
  EXPECT_EQ(p, 10u);
  EXPECT_EQ(row_code(f.constraints[p].cells), 104);
  EXPECT_EQ(f.constraints[p].cells[BMLLIMIT], r11("20.0000"));
  EXPECT_EQ(f.ACFMATRIX[p], multiples);
  EXPECT_EQ(f.find_constraint("TAHIL_Grp"), -1);
}

// The window asks a row's kind, not its name: a nutrient named with "/" is
// offered for ratios, a group whose given name holds "/" is no ratio row on the
// nutrient its name begins with, and a group changed into a combination is one.
TEST(ConstraintSheet, RowsAreTakenForTheKindTheyWereMadeAs) {
  OpenFormula f = open_formula({ym(1, "Mısır", 5.5), ym(2, "Soya Küspesi", 9.25), ym(3, "Buğday", 4.75)},
                               {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "A", "%"), bm(4, "B", "%"),
                                bm(8, "CA/P", "%"), bm(101, "A/B_Grp", "%", "10.0000"), bm(102, "A/B", "Oran")});
  ConstraintSheet s(f, session_context());
  s.take();
  EXPECT_EQ(s.ratio_candidates(), (std::vector<std::string>{"KM", "A", "B", "CA/P"}));

  // Deleting A takes its ratio row along, not the group.
  ASSERT_EQ(s.remove(3), ConstraintSheet::Removal::Removed);
  EXPECT_EQ(row_names(f.constraints), (Texts{"AGIRLIK", "KM", "B", "CA/P", "A/B_Grp"}));
  EXPECT_TRUE(consistent(f));

  const std::uint32_t group = 5;
  ASSERT_TRUE(s.is_group_row(group));
  EXPECT_FALSE(s.is_group_row(4));
  const Texts multiples{"    -1.0000", "     3.0000", "     0.0000"};
  ASSERT_EQ(s.change_group(group, "A/B_Kmb", multiples), ConstraintSheet::Derived::Changed);
  EXPECT_EQ(f.constraints[4].kind, RowKind::Combination);
  EXPECT_EQ(s.kind(group), RowKind::Combination);
  EXPECT_EQ(s.clear(group, 5), CellResult::Unchanged);  // a combination's limit stays
}

TEST(ConstraintSheet, WriteBackMatchesRowsByName) {
  OpenFormula f = with_derived_rows();
  ConstraintSheet s(f, session_context());
  s.take();
  s.put(5, 6, r11("22.0000"));
  s.written(5, 6);
  // Another window added a row meanwhile.
  f.add_constraint(bm(8, "NA", "%"));
  EXPECT_TRUE(s.write_back(WriteBack::Commit));
  EXPECT_TRUE(consistent(f));
  EXPECT_EQ(f.constraints[4].cells[BMULIMIT], r11("22.0000"));
  EXPECT_EQ(f.constraints.back().name, "NA");
  EXPECT_TRUE(f.LFBMDEG());
}

TEST(ConstraintSheet, LimitPicturesAndContributions) {
  OpenFormula f = with_derived_rows();
  ConstraintSheet s(f, session_context());
  s.take();
  EXPECT_EQ(s.contribution(5), ConstraintSheet::Contribution::NotSolved);
  f.take_solve(SolveRecord::after(1, "E"));
  s.put(5, 7, r11("18.0000"));  // HP at its minimum
  s.put(6, 5, r11("1.0000"));   // CA: equal limits, met
  s.put(6, 6, r11("1.0000"));
  s.put(6, 7, r11("1.0000"));
  EXPECT_EQ(s.picture(5), LimitPicture::AtMinimum);
  EXPECT_EQ(s.picture(6), LimitPicture::AtMaximum);
  EXPECT_EQ(s.picture(7), LimitPicture::None);  // blank solution
  EXPECT_EQ(s.contribution(5), ConstraintSheet::Contribution::Ok);
  for (std::uint32_t derived : {8u, 11u, 12u}) EXPECT_EQ(s.contribution(derived), ConstraintSheet::Contribution::Derived);
}
