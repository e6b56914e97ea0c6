#pragma once
// Small multi-mix sets for the all-ingredient window's commands, opened in the
// session as a loaded set leaves it: set rows, formula objects, merged arrays
// and the set-wide ingredient rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/formula_object.h"
#include "formula/text_util.h"
#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/set_table.h"
#include "support/formula_builder.h"

namespace zeva::editors::test {

namespace fm = zeva::formula;
namespace op = zeva::optimizer;
using zeva::test::Ing;
using zeva::test::Nut;

// The session's set, as the program's windows hand it to the set-wide commands.
inline fm::SetDocument& session_set() { return fm::mbset(); }

// Opens the formulas as a set with these production amounts and builds its set-wide rows.
inline void open_set(const std::vector<fm::Formula>& formulas, const std::vector<std::string>& amounts) {
  zeva::test::open_set_of(formulas, amounts);
  fm::clear_set_table(fm::mbset());
  fm::build_set_table(session_set(), fm::set_cost_units(fm::mbset().merged));
}

inline fm::SFD_MANUPLATION& object(std::size_t i) { return *fm::mbset().members.at(i).object; }

// The 0-based set-wide row of an ingredient code, or -1.
inline long table_row(int code) {
  const auto& t = fm::mbset().set_rows;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].cells[0] == std::to_string(code)) return long(i);
  return -1;
}

// The first row of that code in a formula, or null.
inline const fm::Row* row_of(const fm::Formula& f, int code) {
  for (const fm::FormulaIngredient& g : f.ingredients)
    if (fm::row_code(g.cells) == code) return &g.cells;
  return nullptr;
}

inline std::string right11(const std::string& s) { return std::string(s.size() < 11 ? 11 - s.size() : 0, ' ') + s; }

// Three feeds of one mill: K1 and K2 hold soybean meal (code 3), K3 does not.
// AGIRLIK, HP and CA rows; every ingredient row has its own price.
inline std::vector<fm::Formula> three_feeds() {
  const std::vector<Nut> rows1{{"AGIRLIK", "1", "", "", {1, 1, 1}},
                               {"HP", "", "18", "", {8.5, 44, 11}},
                               {"CA", "", "0.1", "", {0.02, 0.3, 0.05}}};
  fm::Formula k1 = zeva::test::make_formula(
      {{"Mısır", "5.0", "", "", "", true, 1, "60.000"}, {"Soya Küspesi", "10.0", "", "", "30.000", true, 3, "25.000"},
       {"Arpa", "4.2", "", "", "", true, 2, "15.000"}},
      rows1, "K1");
  fm::Formula k2 = zeva::test::make_formula(
      {{"Arpa", "4.4", "", "", "", false, 2, "40.000"}, {"Soya Küspesi", "10.5", "", "", "", true, 3, "20.000"},
       {"Kepek", "3.0", "", "", "", true, 5, "40.000"}},
      {{"AGIRLIK", "1", "", "", {1, 1, 1}}, {"HP", "", "15", "", {11, 44, 15}}, {"CA", "", "0.1", "", {0.05, 0.3, 0.12}}},
      "K2");
  fm::Formula k3 = zeva::test::make_formula(
      {{"Mısır", "5.1", "", "", "", true, 1, "70.000"}, {"Kepek", "3.1", "", "", "", true, 5, "30.000"}},
      {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "9", "", {8.5, 15}}}, "K3");
  return {k1, k2, k3};
}

} // namespace zeva::editors::test
