// Inserting and erasing one row of a formula, and of the merged arrays of a set,
// across every array that holds a part of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "formula/merge.h"
#include "formula_fixtures.h"

using namespace zeva;
using namespace zeva::formula;
using namespace zeva::formula::fixtures;

namespace {

// A matrix cell as a short text: its number, "-" when blank.
std::string short_cell(const std::string& c) {
  if (is_blank(c)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", cell_value(c));
  return buf;
}

// Row cell and name must say the same; a mismatch shows both.
std::string name_of(const Row& row, std::size_t cell, const std::string& name) {
  const std::string in_row = trim(row[cell]);
  return in_row == name ? name : name + "/" + in_row;
}

// The whole formula on one line: ingredients (with "!" when out of stock), then
// each constraint row with its unit and matrix cells.
std::string picture(const Formula& f) {
  std::string out;
  for (const FormulaIngredient& g : f.ingredients) {
    out += name_of(g.cells, YMNAME, g.name);
    if (!g.in_stock) out += "!";
    out += ",";
  }
  for (std::size_t j = 0; j < f.constraints.size(); ++j) {
    out += " | " + name_of(f.constraints[j].cells, BMNAME, f.constraints[j].name) + "[" + f.constraints[j].unit + "]";
    if (j < f.ACFMATRIX.size())
      for (const std::string& c : f.ACFMATRIX[j]) out += " " + short_cell(c);
  }
  return out;
}

// The merged arrays the same way, each ingredient with its formula's code.
std::string picture(const MultiMixArrays& m) {
  std::string out;
  for (const MergedIngredient& y : m.ingredients) {
    out += y.formula + ":" + name_of(y.cells, YMNAME, y.name);
    if (!y.in_stock) out += "!";
    out += ",";
  }
  for (std::size_t j = 0; j < m.constraints.size(); ++j) {
    const MergedConstraint& b = m.constraints[j];
    out += " | " + b.formula + ":" + name_of(b.cells, BMNAME, b.name) + "[" + b.unit + "]";
    if (j < m.MB_ACMATRIX.size())
      for (const std::string& c : m.MB_ACMATRIX[j]) out += " " + short_cell(c);
  }
  return out;
}

// small_formula(): cell (j, i) holds (j+1)*10 + i + 1.
const char* const kSmall = "Mısır,Soya Küspesi,Buğday, | AGIRLIK[%] 11 12 13 | KM[%] 21 22 23 | HP[%] 31 32 33";

TEST(RowOperations, FormulaRowsMoveInEveryArrayAtOnce) {
  ASSERT_EQ(picture(small_formula()), kSmall);
  constexpr unsigned Y = Formula::kIngredients, S = Formula::kStock, B = Formula::kConstraints, M = Formula::kMatrix;
  struct Case {
    const char* what;
    std::function<void(Formula&)> op;
    const char* after;
    unsigned flags;
  } cases[] = {
      {"ingredient first, with its column",
       [](Formula& f) { f.insert_ingredient(0, ym(7, "Arpa", 4), false, {num(1), num(2), num(3)}); },
       "Arpa!,Mısır,Soya Küspesi,Buğday, | AGIRLIK[%] 1 11 12 13 | KM[%] 2 21 22 23 | HP[%] 3 31 32 33", Y | S | M},
      {"ingredient in the middle, column short and with an empty cell",
       [](Formula& f) { f.insert_ingredient(2, ym(7, "Arpa", 4), true, {num(5), ""}); },
       "Mısır,Soya Küspesi,Arpa,Buğday, | AGIRLIK[%] 11 12 5 13 | KM[%] 21 22 - 23 | HP[%] 31 32 - 33", Y | S | M},
      {"ingredient past the end is appended",
       [](Formula& f) { EXPECT_EQ(f.insert_ingredient(99, ym(7, "Arpa", 4), true), 3u); },
       "Mısır,Soya Küspesi,Buğday,Arpa, | AGIRLIK[%] 11 12 13 - | KM[%] 21 22 23 - | HP[%] 31 32 33 -", Y | S | M},
      {"ingredient erased with its name, flag and column",
       [](Formula& f) {
         f.ingredients[2].in_stock = false;
         f.erase_ingredient(1);
       },
       "Mısır,Buğday!, | AGIRLIK[%] 11 13 | KM[%] 21 23 | HP[%] 31 33", Y | S | M},
      {"last ingredient erased twice over: the second changes nothing",
       [](Formula& f) {
         f.erase_ingredient(2);
         f.clear_changed();
         f.erase_ingredient(2);
       },
       "Mısır,Soya Küspesi, | AGIRLIK[%] 11 12 | KM[%] 21 22 | HP[%] 31 32", 0},
      {"constraint row in the middle, unit trimmed, cells short",
       [](Formula& f) { f.insert_constraint(1, bm(5, "LIZIN", "g/Kg"), {num(7), "", num(9), num(99)}); },
       "Mısır,Soya Küspesi,Buğday, | AGIRLIK[%] 11 12 13 | LIZIN[g/Kg] 7 - 9 | KM[%] 21 22 23 | HP[%] 31 32 33", B | M},
      {"constraint row erased with its name, unit and matrix row",
       [](Formula& f) { f.erase_constraint(0); },
       "Mısır,Soya Küspesi,Buğday, | KM[%] 21 22 23 | HP[%] 31 32 33", B | M},
      {"constraint row out of range: nothing",
       [](Formula& f) { f.erase_constraint(3); }, kSmall, 0},
      {"the historic names are the same operations, 1-based",
       [](Formula& f) {
         f.DELAKTYMSATS(3);
         f.DELLAKTBMSATS(2);
         f.DELAKTYMSATS(0);
       },
       "Mısır,Soya Küspesi, | AGIRLIK[%] 11 12 | HP[%] 31 32", Y | S | B | M},
      {"an ingredient into rows whose matrix is empty gets a cell in each",
       [](Formula& f) {
         f.clear_ingredients();
         f.ACFMATRIX.clear();
         f.clear_changed();
         f.add_ingredient(ym(7, "Arpa", 4), true);
       },
       "Arpa, | AGIRLIK[%] - | KM[%] - | HP[%] -", Y | S | M},
      {"without constraint rows an ingredient needs no matrix",
       [](Formula& f) {
         f.clear_constraints();
         f.add_ingredient(ym(7, "Arpa", 4), true);
       },
       "Mısır,Soya Küspesi,Buğday,Arpa,", Y | S | M},
      {"a constraint row of a formula without ingredients",
       [](Formula& f) {
         f.clear_ingredients();
         f.clear_constraints();
         f.clear_changed();
         f.add_constraint(bm(1, "AGIRLIK", "Kg/Kg"));
       },
       " | AGIRLIK[Kg/Kg]", B | M},
  };
  for (const Case& c : cases) {
    Formula f = small_formula();
    f.clear_changed();
    c.op(f);
    std::string why;
    EXPECT_TRUE(f.invariants_hold(&why)) << c.what << ": " << why;
    EXPECT_EQ(picture(f), c.after) << c.what;
    EXPECT_EQ(f.changed_parts(), c.flags) << c.what;
  }
}

TEST(RowOperations, ReadingOrBuildingKeepsTheChangedFlags) {
  Formula f = small_formula();
  f.clear_changed();
  f.mark_changed(Formula::kParameters);
  {
    KeepChangedFlags building(f);
    f.clear_ingredients();
    f.add_ingredient(ym(7, "Arpa", 4), true);
    f.erase_constraint(0);
  }
  EXPECT_EQ(f.changed_parts(), unsigned(Formula::kParameters));
  EXPECT_TRUE(f.invariants_hold());
}

Formula set_formula(const std::string& code, const std::vector<Row>& ings, const std::vector<Row>& rows) {
  Formula f = make_formula(ings, rows);
  f.SFKOD = code;
  return f;
}

TEST(RowOperations, MergedRowsMoveInEveryArrayAtOnce) {
  const Formula a = set_formula("A", {ym(1, "Arpa", 4), ym(2, "Soya", 9)}, {bm(1, "AGIRLIK", "%"), bm(3, "HP", "%")});
  const Formula b = set_formula("A_B", {ym(1, "Arpa", 4)}, {bm(1, "AGIRLIK", "%"), bm(2, "KM", "%")});
  const MultiMixArrays merged = merge_formulas({&a, &b});
  // Cells outside a formula's block are the filler (0), inside its own values.
  const char* const kMerged =
      "A:A_Arpa,A:A_Soya,A_B:A_B_Arpa, | A:A_AGIRLIK[%] 11 12 0 | A:A_HP[%] 21 22 0 | A_B:A_B_AGIRLIK[%] 0 0 11 | "
      "A_B:A_B_KM[%] 0 0 21";
  ASSERT_EQ(picture(merged), kMerged);
  auto ingredient = [](const std::string& code, const std::string& name, bool stock) {
    Row r = ym(7, code + "_" + name, 3);
    r[YMNAME] = code + "_" + name;
    return MergedIngredient{r, code + "_" + name, stock, code};
  };
  auto constraint = [](const std::string& code, const std::string& name) {
    Row r = bm(5, code + "_" + name, "%");
    r[BMNAME] = code + "_" + name;
    return MergedConstraint{r, code + "_" + name, "%", code};
  };
  struct Case {
    const char* what;
    std::function<void(MultiMixArrays&)> op;
    const char* after;
  } cases[] = {
      {"ingredient at the end of A's rows, its column given for A's rows",
       [&](MultiMixArrays& m) { m.insert_ingredient(2, ingredient("A", "Yulaf", false), {num(5), num(6)}); },
       "A:A_Arpa,A:A_Soya,A:A_Yulaf!,A_B:A_B_Arpa, | A:A_AGIRLIK[%] 11 12 5 0 | A:A_HP[%] 21 22 6 0 | "
       "A_B:A_B_AGIRLIK[%] 0 0 0 11 | A_B:A_B_KM[%] 0 0 0 21"},
      {"ingredient past the end, no column: filler throughout",
       [&](MultiMixArrays& m) { m.insert_ingredient(50, ingredient("A_B", "Kepek", true)); },
       "A:A_Arpa,A:A_Soya,A_B:A_B_Arpa,A_B:A_B_Kepek, | A:A_AGIRLIK[%] 11 12 0 0 | A:A_HP[%] 21 22 0 0 | "
       "A_B:A_B_AGIRLIK[%] 0 0 11 0 | A_B:A_B_KM[%] 0 0 21 0"},
      {"first ingredient erased with its code, flag and column",
       [](MultiMixArrays& m) {
         m.ingredients[1].in_stock = false;
         m.erase_ingredient(0);
       },
       "A:A_Soya!,A_B:A_B_Arpa, | A:A_AGIRLIK[%] 12 0 | A:A_HP[%] 22 0 | A_B:A_B_AGIRLIK[%] 0 11 | A_B:A_B_KM[%] 0 21"},
      {"constraint row between the formulas, cells short",
       [&](MultiMixArrays& m) { m.insert_constraint(2, constraint("A", "LIZIN"), {num(7), blank11()}); },
       "A:A_Arpa,A:A_Soya,A_B:A_B_Arpa, | A:A_AGIRLIK[%] 11 12 0 | A:A_HP[%] 21 22 0 | A:A_LIZIN[%] 7 - 0 | "
       "A_B:A_B_AGIRLIK[%] 0 0 11 | A_B:A_B_KM[%] 0 0 21"},
      {"last constraint row erased with its code, unit and matrix row",
       [](MultiMixArrays& m) { m.erase_constraint(3); },
       "A:A_Arpa,A:A_Soya,A_B:A_B_Arpa, | A:A_AGIRLIK[%] 11 12 0 | A:A_HP[%] 21 22 0 | A_B:A_B_AGIRLIK[%] 0 0 11"},
      {"out of range: nothing",
       [](MultiMixArrays& m) {
         m.erase_ingredient(3);
         m.erase_constraint(4);
       },
       kMerged},
      {"every row of a formula erased, then one back",
       [&](MultiMixArrays& m) {
         m.erase_constraint(3);
         m.erase_constraint(2);
         m.erase_ingredient(2);
         m.insert_ingredient(2, ingredient("A_B", "Kepek", true));
       },
       "A:A_Arpa,A:A_Soya,A_B:A_B_Kepek, | A:A_AGIRLIK[%] 11 12 0 | A:A_HP[%] 21 22 0"},
  };
  for (const Case& c : cases) {
    MultiMixArrays m = merged;
    c.op(m);
    std::string why;
    EXPECT_TRUE(m.invariants_hold(&why)) << c.what << ": " << why;
    EXPECT_EQ(picture(m), c.after) << c.what;
  }
  // What can still fall out of step is the matrix beside the rows.
  struct Broken {
    const char* what;
    void (*breakit)(MultiMixArrays&);
  } broken[] = {
      {"matrix row short", [](MultiMixArrays& m) { m.MB_ACMATRIX[1].pop_back(); }},
      {"matrix row missing", [](MultiMixArrays& m) { m.MB_ACMATRIX.pop_back(); }},
      {"ingredient without its column", [](MultiMixArrays& m) { m.ingredients.pop_back(); }},
      {"constraint row without its matrix row", [](MultiMixArrays& m) { m.constraints.pop_back(); }},
  };
  for (const Broken& c : broken) {
    MultiMixArrays m = merged;
    c.breakit(m);
    EXPECT_FALSE(m.invariants_hold()) << c.what;
  }
}

} // namespace
