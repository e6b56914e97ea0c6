/*
 * Implements the cell helpers, the row operations that keep ACFMATRIX in step with the ingredient
 * records (matrix columns) and constraint records (matrix rows), and the open formula's
 * bookkeeping. Each insert or erase changes the record and its matrix cells together and sets the
 * changed bits it touches; the erases hand the matrix part to the 1-based DELFMATROW/DELFMATCOL.
 * GETSFORMULAARRS copies a formula into the open one, clears LSETFDEG and the outdated mark, and
 * raises the reader's NSONBMKOD. record_solve and take_set_solve keep the costs and the
 * SolveRecord together.
 */
#include "formula/formula_model.h"

#include "common/text_numbers.h"
#include "formula/row_rules.h"
#include "formula/row_vectors.h"
#include "formula/text_util.h"
#include "platform/session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zeva::formula {

const std::string& blank11() {
  static const std::string b(11, ' ');
  return b;
}

const std::string& merged_filler() {
  static const std::string f = "     0.0000";
  return f;
}

bool is_blank(const std::string& cell) { return cell.find_first_not_of(' ') == std::string::npos; }

int row_code(const Row& row) {
  if (row.empty()) return 0;
  const std::string& c = row[0];
  char* end = nullptr;
  long v = std::strtol(c.c_str(), &end, 10);
  // strtol skips leading blanks and stops at the first non-digit, so " 105" gives 105 and "12x"
  // gives 12; when no digit is read, end stays at the start and the result is 0.
  return end == c.c_str() ? 0 : int(v);
}

void set_row_code(Row& row, int code) {
  if (row.empty()) row.resize(1);
  row[0] = std::to_string(code);
}

double cell_value(const std::string& cell) {
  const char* s = cell.c_str();
  char* end = nullptr;
  double v = std::strtod(s, &end);
  // Same rule as row_code: " 1.5000" gives 1.5, while blanks or a text such as "TL" give 0.
  return end == s ? 0.0 : v;
}

Row blank_ingredient_row() {
  Row r(YM_CELLS, blank11());
  // The code cell is written as "0", the plain decimal form that row_code reads.
  r[YMKOD] = "0";
  return r;
}

Row blank_constraint_row() {
  Row r(BM_CELLS, blank11());
  r[BMKOD] = "0";
  return r;
}

Texts default_parameters() {
  return {"K", "1000.00", "Krş", "Kg", std::string(40, ' '), std::string(40, ' '),
          std::string(40, ' '), std::string(11, ' ')};
}

bool is_mixer_capacity(const std::string& text) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be a number: "1000.00" passes, but "12kg", "TL", "0" and "-5"
  // fail, and isfinite rejects "inf" and "nan".
  return end == t.c_str() + t.size() && std::isfinite(v) && v > 0;
}

// --- Formula -----------------------------------------------------------------

bool Formula::invariants_hold(std::string* why) const {
  auto fail = [&](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  for (const FormulaIngredient& r : ingredients)
    if (r.cells.size() != YM_CELLS) return fail("an ingredient row has not 12 cells");
  for (const FormulaConstraint& r : constraints)
    if (r.cells.size() != BM_CELLS) return fail("a constraint row has not 13 cells");
  // An empty matrix is accepted only while constraints or ingredients are empty. With 3
  // constraints and 0 ingredients, either no matrix or three empty rows passes.
  if (!ACFMATRIX.empty()) {
    if (ACFMATRIX.size() != constraints.size()) return fail("matrix rows differ from constraint rows");
    for (const Row& r : ACFMATRIX)
      if (r.size() != ingredients.size()) return fail("a matrix row differs from the ingredient count");
  } else if (!constraints.empty() && !ingredients.empty()) {
    return fail("matrix missing");
  }
  return true;
}

long Formula::find_ingredient(const std::string& name) const { return find_nth(ingredients, name); }

long Formula::find_constraint(const std::string& name) const { return find_nth(constraints, name); }

void Formula::DELFMATROW(std::size_t nRow) {
  // nRow is 1-based, so 0 and any number past the last row change nothing and set no flag.
  if (ACFMATRIX.empty() || nRow == 0 || nRow > ACFMATRIX.size()) return;
  ACFMATRIX.erase(ACFMATRIX.begin() + long(nRow - 1));
  mark_changed(kMatrix);
}

void Formula::DELFMATCOL(std::size_t nCol) {
  // The range is checked against the first row's width; the per-row test below also protects any
  // shorter row.
  if (ACFMATRIX.empty() || nCol == 0 || nCol > ACFMATRIX[0].size()) return;
  for (Row& r : ACFMATRIX)
    if (nCol <= r.size()) r.erase(r.begin() + long(nCol - 1));
  mark_changed(kMatrix);
}

namespace {

// A matrix cell as given, blank when it holds nothing.
std::string given_or_blank_cell(const Row& cells, std::size_t i) {
  // An empty text counts as no cell and becomes 11 blanks.
  return i < cells.size() && !cells[i].empty() ? cells[i] : blank11();
}

} // namespace

std::size_t Formula::insert_ingredient(std::size_t at, const Row& row, bool in_stock, const Row& column) {
  // The clamp makes any position past the end an append.
  at = std::min(at, ingredients.size());
  FormulaIngredient e{row, {}, in_stock};
  e.cells.resize(YM_CELLS, blank11());
  e.name = trim(e.cells[YMNAME]);
  // With constraints but no matrix, this builds one row per constraint, sized to the ingredient
  // count before the insert. For example, 2 constraints and 0 ingredients give two empty rows, and
  // each then gets the new cell.
  if (ACFMATRIX.empty() && !constraints.empty())
    ACFMATRIX.assign(constraints.size(), Row(ingredients.size(), blank11()));
  insert_at(ingredients, at, std::move(e));
  for (std::size_t j = 0; j < ACFMATRIX.size(); ++j) {
    Row& m = ACFMATRIX[j];
    insert_at(m, at, given_or_blank_cell(column, j));
    // Pads a row that was shorter than the new ingredient count, so invariant 1 holds afterwards.
    if (m.size() < ingredients.size()) m.resize(ingredients.size(), blank11());
  }
  mark_changed(kIngredients | kStock | kMatrix);
  return at;
}

void Formula::erase_ingredient(std::size_t at) {
  if (at >= ingredients.size()) return;
  erase_at(ingredients, at);
  mark_changed(kIngredients | kStock);
  // DELFMATCOL counts from 1, hence at + 1; it sets kMatrix only when a column exists to erase.
  DELFMATCOL(at + 1);
}

FormulaConstraint::FormulaConstraint(Row row, std::string trimmed_name, std::string trimmed_unit)
    : cells(std::move(row)), name(std::move(trimmed_name)), unit(std::move(trimmed_unit)),
      kind(constraint_kind(row_code(cells), name, unit)) {}

void FormulaConstraint::rename(const std::string& trimmed_name) {
  name = trimmed_name;
  if (cells.size() > BMNAME) cells[BMNAME] = pad_right(name, kBmNameWidth);
  // The kind depends on the name, so it is worked out again after each rename.
  kind = constraint_kind(row_code(cells), name, unit);
}

std::size_t Formula::insert_constraint(std::size_t at, const Row& row, const Row& cells) {
  at = std::min(at, constraints.size());
  Row stored = row;
  stored.resize(BM_CELLS, blank11());
  std::string name = trim(stored[BMNAME]), unit = trim(stored[BMUNIT]);
  FormulaConstraint e(std::move(stored), std::move(name), std::move(unit));
  // Pads the matrix to the constraint count before the insert, so the new matrix row lands at the
  // same index as its record.
  if (ACFMATRIX.size() < constraints.size())
    ACFMATRIX.resize(constraints.size(), Row(ingredients.size(), blank11()));
  insert_at(constraints, at, std::move(e));
  Row m(ingredients.size());
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = given_or_blank_cell(cells, i);
  insert_at(ACFMATRIX, at, std::move(m));
  mark_changed(kConstraints | kMatrix);
  return at;
}

void Formula::erase_constraint(std::size_t at) {
  if (at >= constraints.size()) return;
  erase_at(constraints, at);
  mark_changed(kConstraints);
  DELFMATROW(at + 1);
}

void Formula::clear_ingredients() {
  ingredients.clear();
  for (Row& m : ACFMATRIX) m.clear();
}

void Formula::clear_constraints() {
  constraints.clear();
  ACFMATRIX.clear();
}

int highest_bm_code(const Formula& f) {
  // Starting at 100 keeps the result at 100 or more, even for a formula with no constraints.
  int h = 100;
  for (const FormulaConstraint& c : f.constraints) h = std::max(h, row_code(c.cells));
  return h;
}

void drop_current_solution(Formula& f) {
  for (FormulaIngredient& g : f.ingredients)
    for (std::size_t c : {YMACOZUM, YMAZFIAT})
      if (g.cells.size() > c) g.cells[c] = blank11();
  for (FormulaConstraint& b : f.constraints)
    for (std::size_t c : {BMACOZUM, BMSPRICE})
      if (b.cells.size() > c) b.cells[c] = blank11();
  f.NFCMALIYETI = 0;
}

double share_cost(const Formula& f, std::size_t column) {
  double cost = 0;
  for (const FormulaIngredient& g : f.ingredients) {
    const Row& r = g.cells;
    // Short rows and blank share cells add nothing to the cost.
    if (r.size() <= column || is_blank(r[column])) continue;
    // The share is a percentage: 25 % at price 4 adds 1.0. The sum is then passed to MROUND with
    // 3.
    cost += result_value(r[column]) / 100.0 * text_to_number(trim(r[YMPRICE]));
  }
  return MROUND(cost, 3);
}

void mark_saved_solutions(Formula& f) {
  for (const FormulaIngredient& g : f.ingredients)
    if (g.cells.size() > YMKCOZUM && !is_blank(g.cells[YMKCOZUM])) f.LFKCOZUM1 = true;
  for (const FormulaConstraint& c : f.constraints)
    if (c.cells.size() > BMKCOZUM && !is_blank(c.cells[BMKCOZUM])) f.LFKCOZUM2 = true;
}

FormulaState& state() { return session().part<FormulaState>(); }

void SB_MI_DISABLE(OpenFormula& m) {
  // The reset replaces every member, so SFKOD is saved first and put back.
  const std::string code = m.SFKOD;
  m = OpenFormula{};
  m.SFKOD = code;
}

void GETSFORMULAARRS(OpenFormula& m, ReaderState& reader, const Formula& source) {
  // Value copies: the vectors hold their rows by value, so the model never
  // shares a cell with its source.
  m.ingredients = source.ingredients;
  m.constraints = source.constraints;
  m.ACFMATRIX = source.ACFMATRIX;
  m.AFDEFPARMS = source.AFDEFPARMS;
  m.SFKOD = source.SFKOD;
  m.NFKCMALIYETI = source.NFKCMALIYETI;
  m.NFCMALIYETI = source.NFCMALIYETI;
  m.copy_changed(source);
  m.LFKCOZUM1 = source.LFKCOZUM1;
  m.LFKCOZUM2 = source.LFKCOZUM2;
  m.LFRENABLED = source.LFRENABLED;
  // set_object_current clears LSETFDEG, and solution_current drops any outdated mark carried from
  // before.
  m.set_object_current();
  m.solution_current();
  reader.NSONBMKOD = highest_bm_code(m);
}

void OpenFormula::changed(unsigned parts) {
  mark_changed(parts);
  set_changed_ = true;
}

void OpenFormula::record_solve(bool optimal, double cost) {
  // A zero cost, which is a solve without optimum, does not replace the previous cost. Costs 5.2,
  // 0, 4.8 leave the previous at 5.2 after the third solve.
  if (NFCMALIYETI != 0) solve_.previous_cost = NFCMALIYETI;
  NFCMALIYETI = cost;
  solve_.solved(optimal);
}

void OpenFormula::take_set_solve(const SolveRecord& set, double previous_cost) {
  solve_ = set;
  // The previous cost comes from the caller, not from the set's record.
  solve_.previous_cost = previous_cost;
}

} // namespace zeva::formula
