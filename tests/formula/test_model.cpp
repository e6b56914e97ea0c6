// The formula model and the matrix operations.
#include <gtest/gtest.h>

#include "formula/formula_object.h"
#include "formula/matrix_ops.h"
#include "formula_fixtures.h"

using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;

namespace {

struct ModelGuard {
  ModelGuard() { SB_MI_DISABLE(sb()); }
  ~ModelGuard() {
    SB_MI_DISABLE(sb());
    sb().SFKOD.clear();
  }
};

// The model is given a solve count of 2 and a change mark before the copy, so the checks below
// show which state GETSFORMULAARRS takes from the object and which it leaves alone.
TEST(Model, CopyIntoModelIsDeepAndDisableKeepsTheCode) {
  ModelGuard g;
  SFD_MANUPLATION o;
  static_cast<Formula&>(o) = small_formula();
  o.SFKOD = "K1";
  o.add_constraint(bm(107, "HP/KM", "Oran"));
  o.LFRENABLED = true;
  sb().take_solve(SolveRecord::after(2));
  sb().changed(0);
  GETSFORMULAARRS(sb(), reader(), o);
  EXPECT_EQ(sb().SFKOD, "K1");
  EXPECT_TRUE(sb().LFRENABLED);
  EXPECT_FALSE(sb().LSETFDEG());
  EXPECT_EQ(sb().NCOZUMSAY(), 2);          // not the object's business
  EXPECT_EQ(reader().NSONBMKOD, 107);    // next code handed out is free
  // Writing into the model's first price cell and a matrix cell must leave the object's own cells
  // unchanged, so the model holds its own copies of the arrays.
  sb().ingredients[0].cells[YMPRICE] = "x";
  sb().ACFMATRIX[1][1] = "y";
  EXPECT_NE(o.ingredients[0].cells[YMPRICE], "x");
  EXPECT_NE(o.ACFMATRIX[1][1], "y");

  // Disabling empties the ingredients, matrix and parameters, zeroes the solve count and clears
  // LFRENABLED, yet keeps SFKOD; a second copy afterwards must still give arrays that agree in
  // size.
  SB_MI_DISABLE(sb());
  EXPECT_EQ(sb().SFKOD, "K1");
  EXPECT_TRUE(sb().ingredients.empty() && sb().ACFMATRIX.empty() && sb().AFDEFPARMS.empty());
  EXPECT_EQ(sb().NCOZUMSAY(), 0);
  EXPECT_FALSE(sb().LFRENABLED);
  GETSFORMULAARRS(sb(), reader(), o);
  EXPECT_TRUE(sb().invariants_hold());
}

TEST(Model, InvariantsCatchBrokenArrays) {
  Formula f = small_formula();
  std::string why;
  ASSERT_TRUE(f.invariants_hold(&why)) << why;
  struct Case {
    const char* what;
    void (*breakit)(Formula&);
  } cases[] = {
      {"matrix row short", [](Formula& x) { x.ACFMATRIX[1].pop_back(); }},
      {"matrix row missing", [](Formula& x) { x.ACFMATRIX.pop_back(); }},
      {"row of 11 cells", [](Formula& x) { x.ingredients[0].cells.pop_back(); }},
  };
  // Each case breaks a fresh copy of the valid formula, so one breakage never hides or adds to
  // another.
  for (const auto& c : cases) {
    Formula b = f;
    c.breakit(b);
    EXPECT_FALSE(b.invariants_hold()) << c.what;
  }
}

TEST(Model, RemovalsKeepInvariantsAndSetFlags) {
  Formula f = small_formula();
  // Positions count from 1. Removing ingredient 2 drops its column from every matrix row, as the
  // first row's two remaining values show, and marks ingredients, stock and matrix but not
  // constraints.
  f.DELAKTYMSATS(2);
  EXPECT_TRUE(f.LFYMDEG() && f.LFSTKDEG() && f.LFMATDEG());
  EXPECT_FALSE(f.LFBMDEG());
  EXPECT_EQ(row_names(f.ingredients), (Texts{"Mısır", "Buğday"}));
  EXPECT_EQ(f.ACFMATRIX[0], (Row{num(11), num(13)}));
  // Flags are cleared between steps so that each check sees only the step before it.
  f.clear_changed();
  f.DELLAKTBMSATS(1);
  EXPECT_TRUE(f.LFBMDEG() && f.LFMATDEG());
  EXPECT_EQ(row_names(f.constraints), (Texts{"KM", "HP"}));
  EXPECT_TRUE(f.invariants_hold());
  // Past the end: nothing, no flag.
  f.clear_changed();
  // Positions 3 and 0 fall outside the two rows left, so these calls change nothing and set no
  // flag.
  f.DELFMATROW(3);
  f.DELFMATCOL(3);
  f.DELAKTYMSATS(0);
  EXPECT_FALSE(f.any_changed());
}

TEST(MatrixOps, RowsAndColumnsOfTheOpenFormula) {
  ModelGuard g;
  OpenFormula& m = sb();
  // 3 x 4 matrix, column 2 removed: old columns 1, 3 and 4 remain.
  m.ACFMATRIX = {{"a1", "a2", "a3", "a4"}, {"b1", "b2", "b3", "b4"}, {"c1", "c2", "c3", "c4"}};
  DELMATCOL(m, 2);
  EXPECT_EQ(m.ACFMATRIX[2], (Row{"c1", "c3", "c4"}));
  EXPECT_TRUE(m.LFMATDEG());
  m.clear_changed(formula::Formula::kMatrix);
  // After the first removal the matrix is 3 x 3, so column 4 and row 4 are past the end and leave
  // the flag clear.
  DELMATCOL(m, 4);
  DELMATROW(m, 4);
  EXPECT_FALSE(m.LFMATDEG());
  // Adding a row with nRow within the matrix only sets the flag.
  ADDMATROW(m, 2);
  EXPECT_EQ(m.ACFMATRIX.size(), 3u);
  EXPECT_TRUE(m.LFMATDEG());
  // Row 4 is one past the three rows, so a row of blank cells is appended, 3 wide to match the
  // current columns.
  ADDMATROW(m, 4);
  EXPECT_EQ(m.ACFMATRIX.back(), Row(3, blank11()));

  // A column on an empty matrix with three constraint rows.
  m.ACFMATRIX.clear();
  for (const char* name : {"A", "B", "C"}) m.constraints.push_back({bm(0, name, ""), name, ""});
  // With no matrix rows, adding column 1 builds one row per constraint, 3 here, each holding a
  // single blank cell.
  ADDMATCOL(m, 1);
  EXPECT_EQ(m.ACFMATRIX, Matrix(3, Row{blank11()}));
}

TEST(MatrixOps, RatioValuesAndNames) {
  Formula f;
  for (const char* name : {"A", "B", "METIONIN+SISTIN", "LIZIN"}) f.constraints.push_back({bm(0, name, ""), name, ""});
  f.ACFMATRIX = {{num(3), num(3), "     ", num(20)}, {num(4), num(0), num(4), num(88)},
                 {num(1.5), num(0), num(0), num(0)}, {num(3), num(0), num(0), num(0)}};
  struct Case {
    const char* name;
    std::size_t col;
    double expected;
  } cases[] = {
      {"A/B", 1, 0.75},  {"A/B", 2, 0},  // denominator 0
      {"A/B", 3, 0},                     // numerator blank
      {"A/B", 4, 0.2273},
      {"METIONIN+SIS/LIZIN", 1, 0.5},    // a part cut to 12 characters finds its row
      {"A/X", 1, 0},     {"AB", 1, 0},
  };
  // Each part of the name is looked up among the constraint rows, and the column counts from 1.
  // For column 4, 20 / 88 = 0.22727 comes back as 0.2273; a part with no row ("X") or a name
  // without "/" gives 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(AKTORANHES(f, c.name, c.col), c.expected) << c.name << " " << c.col;

  EXPECT_EQ(GETNTRUNCATED("METIONINSIST", "LIZIN"), "METIONINSIST/LIZIN");
  EXPECT_EQ(GETNTRUNCATED("METIONIN+SIST", "LIZIN"), "METIONIN+SIST/LIZIN");  // 19: whole
  // A joined name of 19 characters stays whole; here 14 and 13 letters are each cut to 12, giving
  // 25 with the slash.
  EXPECT_EQ(GETNTRUNCATED("METIONIN+SISTI", "TRIPTOFANLARI"), "METIONIN+SIS/TRIPTOFANLAR");
  // The cut counts letters, not bytes: each part keeps 12 of these Turkish letters.
  EXPECT_EQ(GETNTRUNCATED("ĞĞĞĞĞĞĞĞĞĞĞĞĞĞ", "ŞŞŞŞŞŞŞŞŞŞŞŞŞ"), "ĞĞĞĞĞĞĞĞĞĞĞĞ/ŞŞŞŞŞŞŞŞŞŞŞŞ");
  // A full row name matches a part that is the name cut to 12 characters; a shorter name that is
  // only a prefix of the part does not.
  EXPECT_TRUE(ratio_part_matches("METIONIN+SISTIN", "METIONIN+SIS"));
  EXPECT_FALSE(ratio_part_matches("METIONIN", "METIONIN+SIS"));
}

} // namespace
