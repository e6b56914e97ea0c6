#pragma once
// Formulas for the editor sheets: an open formula built in memory, and the
// consistency check that every row operation must leave intact.
#include <gtest/gtest.h>

#include "editors/editor_state.h"
#include "editors/sheet.h"
#include "optimizer/optimizer_state.h"
#include "formula/formula_fixtures.h"

namespace zeva::editors::test {

using namespace zeva::formula;
using namespace zeva::formula::fixtures;
using Row = formula::Row;
using Rows = formula::Rows;
using Texts = formula::Texts;
using Flags = formula::Flags;

// The session's result rows and editors' state, as the windows hand them to a sheet.
inline SheetContext session_context() { return {formula::mbset(), editors::state()}; }

inline OpenFormula open_formula(const std::vector<Row>& ings, const std::vector<Row>& rows) {
  OpenFormula f;
  static_cast<Formula&>(f) = make_formula(ings, rows);
  f.clear_changed();
  return f;
}

// The formula's arrays are in step (lengths, matrix shape, row widths).
inline ::testing::AssertionResult consistent(const Formula& f) {
  std::string why;
  if (f.invariants_hold(&why)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why;
}

// The stock flags of a formula's ingredient rows, in order.
inline Flags stock_flags(const Formula& f) { return fixtures::stock_flags(f.ingredients); }

// The trimmed names of a working copy's rows.
template <class Sheet>
std::vector<std::string> names(const Sheet& s) {
  std::vector<std::string> out;
  for (std::uint32_t i = 1; i <= s.rows(); ++i) out.push_back(s.name(i));
  return out;
}

// Right-aligned in 11 characters.
inline std::string r11(const std::string& s) { return std::string(11 - s.size(), ' ') + s; }

} // namespace zeva::editors::test
