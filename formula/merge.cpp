#include "formula/merge.h"

#include "formula/formula_object.h"
#include "formula/text_util.h"

#include <algorithm>

namespace zeva::formula {

namespace {

std::string prefixed(const std::string& code, const std::string& name) { return code + "_" + name; }

MergedIngredient merged_ingredient(const Formula& f, std::size_t i) {
  const std::string& code = f.SFKOD;
  const FormulaIngredient& g = f.ingredients[i];
  Row r = g.cells;
  r.resize(YM_CELLS, blank11());
  r[YMNAME] = prefixed(code, trim(r[YMNAME]));
  return {std::move(r), prefixed(code, g.name), g.in_stock, code};
}

MergedConstraint merged_constraint(const Formula& f, std::size_t j) {
  const std::string& code = f.SFKOD;
  const FormulaConstraint& c = f.constraints[j];
  Row r = c.cells;
  r.resize(BM_CELLS, blank11());
  r[BMNAME] = prefixed(code, trim(r[BMNAME]));
  return {std::move(r), prefixed(code, c.name), c.unit, code, c.kind};
}

// Report parameters: company (5), preparer (7), currency (3), weight unit (4),
// each from the first formula that has it.
void take_parameters(MultiMixArrays& m, const Formula& f) {
  static const std::pair<std::size_t, std::size_t> pairs[] = {
      {0, PRM_COMPANY}, {1, PRM_PREPARER}, {2, PRM_CURRENCY}, {3, PRM_WEIGHT}};
  for (auto [mi, fi] : pairs)
    if (is_blank(m.MB_ADEFPARMS[mi]) && fi < f.AFDEFPARMS.size() && !is_blank(f.AFDEFPARMS[fi]))
      m.MB_ADEFPARMS[mi] = f.AFDEFPARMS[fi];
}

} // namespace

MultiMixArrays merge_formulas(const std::vector<const Formula*>& formulas) {
  MultiMixArrays m;
  m.MB_ADEFPARMS.assign(4, std::string(20, ' '));
  // Every ingredient first (the matrix has no row yet, so no column moves),
  // then the constraint rows at the full width, each formula's block in place.
  for (const Formula* f : formulas)
    if (f)
      for (std::size_t i = 0; i < f->ingredients.size(); ++i) m.insert_ingredient(m.ingredients.size(), merged_ingredient(*f, i));
  const std::size_t width = m.ingredients.size();
  std::size_t col0 = 0;
  for (const Formula* f : formulas) {
    if (!f) continue;
    const std::size_t ny = f->ingredients.size();
    for (std::size_t j = 0; j < f->constraints.size(); ++j) {
      Row cells(width, merged_filler());
      for (std::size_t i = 0; i < ny; ++i) {
        const bool have = j < f->ACFMATRIX.size() && i < f->ACFMATRIX[j].size();
        cells[col0 + i] = have ? f->ACFMATRIX[j][i] : blank11();
      }
      m.insert_constraint(m.constraints.size(), merged_constraint(*f, j), std::move(cells));
    }
    take_parameters(m, *f);
    col0 += ny;
  }
  return m;
}

MultiMixArrays AUGMENTATION(const SetState& set) {
  std::vector<const Formula*> list;
  for (const auto& obj : set.AFASOBJARR)
    if (obj && !obj->missing()) list.push_back(obj.get());
  return merge_formulas(list);
}

namespace {

// Order of a formula code in the set (objects first, set rows as a fallback).
long set_position(const SetState& set, const std::string& code) {
  const auto& objs = set.AFASOBJARR;
  for (std::size_t i = 0; i < objs.size(); ++i)
    if (objs[i] && objs[i]->SFKOD == code) return long(i);
  const auto& rows = set.AMBSETDATA;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].KNAME == code) return long(i);
  return long(objs.size() + rows.size());
}

// Where rows of formula `code` go in a list grouped by formula: after its own
// last row, else after the last row of a formula that comes before it in the set.
template <class Merged>
std::size_t insert_position(const std::vector<Merged>& rows, const SetState& set, const std::string& code) {
  for (std::size_t i = rows.size(); i-- > 0;)
    if (rows[i].formula == code) return i + 1;
  const long mine = set_position(set, code);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (set_position(set, rows[i].formula) < mine) pos = i + 1;
  return pos;
}

// The matrix cell of a formula's constraint row j and ingredient i; blank where it has none.
const std::string& own_cell(const Formula& f, long j, long i) {
  const bool have = j >= 0 && i >= 0 && std::size_t(j) < f.ACFMATRIX.size() && std::size_t(i) < f.ACFMATRIX[std::size_t(j)].size();
  return have ? f.ACFMATRIX[std::size_t(j)][std::size_t(i)] : blank11();
}

// The matrix part of a row formula `f` gained, across the merged rows of the
// other kind: its cell in the formula where the merged row is one of the
// formula's (`own` gives it by the row's own name), the filler elsewhere.
template <class Across, class Own>
Row gained_cells(const std::vector<Across>& across, const std::string& code, Own own) {
  Row cells(across.size(), merged_filler());
  for (std::size_t r = 0; r < across.size(); ++r)
    if (across[r].formula == code) cells[r] = own(own_name(across[r].name, code));
  return cells;
}

// What differs between the two kinds of merged rows: where they are, the
// formula's rows beside them, the cells an edit carries, and how a row the
// formula gained is built with its part of the matrix.
struct IngredientKind {
  static constexpr std::size_t kCarried[] = {YMFIX, YMLLIMIT, YMULIMIT};
  static std::vector<MergedIngredient>& merged(MultiMixArrays& m) { return m.ingredients; }
  static const std::vector<FormulaIngredient>& own_rows(const Formula& f) { return f.ingredients; }
  static long find_own(const Formula& f, const std::string& name) { return f.find_ingredient(name); }
  static void erase(MultiMixArrays& m, std::size_t p) { m.erase_ingredient(p); }
  static void insert(MultiMixArrays& m, std::size_t at, const Formula& f, std::size_t k) {
    MergedIngredient e = merged_ingredient(f, k);
    e.cells[YMNAME] = e.name;
    m.insert_ingredient(at, std::move(e), gained_cells(m.constraints, f.SFKOD, [&](const std::string& row) {
                          return own_cell(f, f.find_constraint(row), long(k));
                        }));
  }
};

struct ConstraintKind {
  static constexpr std::size_t kCarried[] = {BMFIX, BMLLIMIT, BMULIMIT};
  static std::vector<MergedConstraint>& merged(MultiMixArrays& m) { return m.constraints; }
  static const std::vector<FormulaConstraint>& own_rows(const Formula& f) { return f.constraints; }
  static long find_own(const Formula& f, const std::string& name) { return f.find_constraint(name); }
  static void erase(MultiMixArrays& m, std::size_t p) { m.erase_constraint(p); }
  static void insert(MultiMixArrays& m, std::size_t at, const Formula& f, std::size_t k) {
    MergedConstraint e = merged_constraint(f, k);
    e.cells[BMNAME] = e.name;
    m.insert_constraint(at, std::move(e), gained_cells(m.ingredients, f.SFKOD, [&](const std::string& ingredient) {
                          return own_cell(f, long(k), f.find_ingredient(ingredient));
                        }));
  }
};

// The merged rows of formula `f` follow its rows of one kind: rows kept by name
// take the carried cells (prices and stock flags are the set's: they reach the
// merged rows from the set-wide rows, optimizer/set_table.h, never from one
// formula), rows it lost go, rows it gained come after its other rows.
template <class Kind>
void reset_merged_rows(MergedSet s, const Formula& f) {
  MultiMixArrays& m = s.merged;
  const std::string& code = f.SFKOD;
  auto& merged = Kind::merged(m);
  const auto& own = Kind::own_rows(f);
  std::vector<bool> seen(own.size(), false);
  for (std::size_t p = 0; p < merged.size();) {
    if (merged[p].formula != code) {
      ++p;
      continue;
    }
    const long k = Kind::find_own(f, own_name(merged[p].name, code));
    if (k >= 0 && !seen[std::size_t(k)]) {
      seen[std::size_t(k)] = true;
      for (std::size_t c : Kind::kCarried) merged[p].cells[c] = own[std::size_t(k)].cells[c];
      ++p;
      continue;
    }
    Kind::erase(m, p);
  }
  for (std::size_t k = 0; k < own.size(); ++k)
    if (!seen[k]) Kind::insert(m, insert_position(merged, s.set, code), f, k);
}

} // namespace

std::string own_name(const std::string& merged, const std::string& code) {
  const std::string prefix = code + "_";
  return merged.compare(0, prefix.size(), prefix) == 0 ? merged.substr(prefix.size()) : merged;
}

void RESET_MB_ACYMGIR(MergedSet s, const Formula& f) { reset_merged_rows<IngredientKind>(s, f); }

void RESET_MB_ACBMGIR(MergedSet s, const Formula& f) { reset_merged_rows<ConstraintKind>(s, f); }

void RESET_MB_ACMATRIX(MultiMixArrays& m, const Formula& f) {
  const std::string& code = f.SFKOD;
  std::vector<long> column(m.ingredients.size(), -1);
  for (std::size_t c = 0; c < column.size(); ++c)
    if (m.ingredients[c].formula == code) column[c] = f.find_ingredient(own_name(m.ingredients[c].name, code));
  for (std::size_t r = 0; r < m.MB_ACMATRIX.size() && r < m.constraints.size(); ++r) {
    if (m.constraints[r].formula != code) continue;
    const long j = f.find_constraint(own_name(m.constraints[r].name, code));
    if (j < 0 || std::size_t(j) >= f.ACFMATRIX.size()) continue;
    const Row& from = f.ACFMATRIX[std::size_t(j)];
    Row& to = m.MB_ACMATRIX[r];
    for (std::size_t c = 0; c < column.size() && c < to.size(); ++c)
      if (column[c] >= 0 && std::size_t(column[c]) < from.size()) to[c] = from[std::size_t(column[c])];
  }
}

} // namespace zeva::formula
