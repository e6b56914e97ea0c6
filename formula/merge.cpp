#include "formula/merge.h"

#include "formula/formula_object.h"
#include "formula/text_util.h"

#include <algorithm>

namespace zeva::formula {

const std::string& merged_filler() {
  static const std::string f = "     0.0000";
  return f;
}

namespace {

std::string prefixed(const std::string& code, const std::string& name) { return code + "_" + name; }

// Appends one formula's rows; its matrix block goes into columns [col0, col0+ny)
// of rows already sized to the full merged width.
void add_formula(MultiMixArrays& m, const Formula& f, std::size_t col0, std::size_t width) {
  const std::string& code = f.SFKOD;
  const std::size_t ny = f.ACFYMGIR.size(), nb = f.ACFBMGIR.size();

  for (std::size_t i = 0; i < ny; ++i) {
    Row r = f.ACFYMGIR[i];
    r.resize(YM_CELLS, blank11());
    r[YMNAME] = prefixed(code, trim(r[YMNAME]));
    m.MB_ACYMGIR.push_back(std::move(r));
    m.MB_ACYMNAME.push_back(prefixed(code, i < f.ACFYMNAME.size() ? f.ACFYMNAME[i] : trim(f.ACFYMGIR[i][YMNAME])));
    m.MB_ALYMSTK.push_back(i < f.ALFYMSTK.size() ? bool(f.ALFYMSTK[i]) : true);
    m.MB_YMFORMULA.push_back(code);
  }
  for (std::size_t j = 0; j < nb; ++j) {
    Row r = f.ACFBMGIR[j];
    r.resize(BM_CELLS, blank11());
    r[BMNAME] = prefixed(code, trim(r[BMNAME]));
    m.MB_ACBMGIR.push_back(std::move(r));
    m.MB_ACBMNAME.push_back(prefixed(code, j < f.ACFBMNAME.size() ? f.ACFBMNAME[j] : trim(f.ACFBMGIR[j][BMNAME])));
    m.MB_ACBMUNIT.push_back(j < f.ACFBMUNIT.size() ? f.ACFBMUNIT[j] : trim(f.ACFBMGIR[j][BMUNIT]));
    m.MB_BMFORMULA.push_back(code);

    Row row(width, merged_filler());
    for (std::size_t i = 0; i < ny; ++i) {
      const bool have = j < f.ACFMATRIX.size() && i < f.ACFMATRIX[j].size();
      row[col0 + i] = have ? f.ACFMATRIX[j][i] : blank11();
    }
    m.MB_ACMATRIX.push_back(std::move(row));
  }

  // Report parameters: company (5), preparer (7), currency (3), weight unit (4).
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
  std::size_t width = 0, rows = 0;
  for (const Formula* f : formulas)
    if (f) {
      width += f->ACFYMGIR.size();
      rows += f->ACFBMGIR.size();
    }
  m.MB_ACMATRIX.reserve(rows);
  std::size_t col0 = 0;
  for (const Formula* f : formulas)
    if (f) {
      add_formula(m, *f, col0, width);
      col0 += f->ACFYMGIR.size();
    }
  return m;
}

AUGMENTATION::AUGMENTATION(WindowHandle) {
  std::vector<const Formula*> list;
  for (const auto& obj : mbset().AFASOBJARR)
    if (obj && !obj->missing()) list.push_back(obj.get());
  mb() = merge_formulas(list);
}

namespace {

// Order of a formula code in the set (objects first, set rows as a fallback).
long set_position(const std::string& code) {
  const auto& objs = mbset().AFASOBJARR;
  for (std::size_t i = 0; i < objs.size(); ++i)
    if (objs[i] && objs[i]->SFKOD == code) return long(i);
  const auto& rows = mbset().AMBSETDATA;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].KNAME == code) return long(i);
  return long(objs.size() + rows.size());
}

// Where rows of formula `code` go in a list grouped by formula: after its own
// last row, else after the last row of a formula that comes before it in the set.
std::size_t insert_position(const Texts& owners, const std::string& code) {
  for (std::size_t i = owners.size(); i-- > 0;)
    if (owners[i] == code) return i + 1;
  const long mine = set_position(code);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < owners.size(); ++i)
    if (set_position(owners[i]) < mine) pos = i + 1;
  return pos;
}

} // namespace

std::string own_name(const std::string& merged, const std::string& code) {
  const std::string prefix = code + "_";
  return merged.compare(0, prefix.size(), prefix) == 0 ? merged.substr(prefix.size()) : merged;
}

void RESET_MB_ACYMGIR() {
  MultiMixArrays& m = mb();
  const OpenFormula& f = sb();
  const std::string& code = f.SFKOD;
  std::vector<bool> seen(f.ACFYMNAME.size(), false);

  for (std::size_t p = 0; p < m.MB_ACYMGIR.size();) {
    if (m.MB_YMFORMULA[p] != code) {
      ++p;
      continue;
    }
    long k = f.find_ingredient(own_name(m.MB_ACYMNAME[p], code));
    if (k >= 0 && !seen[std::size_t(k)]) {
      seen[std::size_t(k)] = true;
      for (std::size_t c : {YMPRICE, YMFIX, YMLLIMIT, YMULIMIT}) m.MB_ACYMGIR[p][c] = f.ACFYMGIR[std::size_t(k)][c];
      if (std::size_t(k) < f.ALFYMSTK.size()) m.MB_ALYMSTK[p] = bool(f.ALFYMSTK[std::size_t(k)]);
      ++p;
      continue;
    }
    m.MB_ACYMGIR.erase(m.MB_ACYMGIR.begin() + long(p));
    m.MB_ACYMNAME.erase(m.MB_ACYMNAME.begin() + long(p));
    m.MB_ALYMSTK.erase(m.MB_ALYMSTK.begin() + long(p));
    m.MB_YMFORMULA.erase(m.MB_YMFORMULA.begin() + long(p));
    for (Row& row : m.MB_ACMATRIX)
      if (p < row.size()) row.erase(row.begin() + long(p));
  }

  // Ingredients the formula gained.
  for (std::size_t k = 0; k < f.ACFYMNAME.size(); ++k) {
    if (seen[k]) continue;
    const std::size_t at = insert_position(m.MB_YMFORMULA, code);
    Row r = f.ACFYMGIR[k];
    r.resize(YM_CELLS, blank11());
    r[YMNAME] = prefixed(code, f.ACFYMNAME[k]);
    m.MB_ACYMGIR.insert(m.MB_ACYMGIR.begin() + long(at), std::move(r));
    m.MB_ACYMNAME.insert(m.MB_ACYMNAME.begin() + long(at), prefixed(code, f.ACFYMNAME[k]));
    m.MB_ALYMSTK.insert(m.MB_ALYMSTK.begin() + long(at), k < f.ALFYMSTK.size() ? bool(f.ALFYMSTK[k]) : true);
    m.MB_YMFORMULA.insert(m.MB_YMFORMULA.begin() + long(at), code);
    for (std::size_t r2 = 0; r2 < m.MB_ACMATRIX.size(); ++r2) {
      std::string cell = merged_filler();
      if (r2 < m.MB_BMFORMULA.size() && m.MB_BMFORMULA[r2] == code) {
        long j = f.find_constraint(own_name(m.MB_ACBMNAME[r2], code));
        cell = (j >= 0 && std::size_t(j) < f.ACFMATRIX.size() && k < f.ACFMATRIX[std::size_t(j)].size())
                   ? f.ACFMATRIX[std::size_t(j)][k]
                   : blank11();
      }
      Row& row = m.MB_ACMATRIX[r2];
      row.insert(row.begin() + long(std::min(at, row.size())), cell);
    }
  }
}

void RESET_MB_ACBMGIR() {
  MultiMixArrays& m = mb();
  const OpenFormula& f = sb();
  const std::string& code = f.SFKOD;
  std::vector<bool> seen(f.ACFBMNAME.size(), false);

  for (std::size_t p = 0; p < m.MB_ACBMGIR.size();) {
    if (m.MB_BMFORMULA[p] != code) {
      ++p;
      continue;
    }
    long k = f.find_constraint(own_name(m.MB_ACBMNAME[p], code));
    if (k >= 0 && !seen[std::size_t(k)]) {
      seen[std::size_t(k)] = true;
      for (std::size_t c : {BMFIX, BMLLIMIT, BMULIMIT}) m.MB_ACBMGIR[p][c] = f.ACFBMGIR[std::size_t(k)][c];
      ++p;
      continue;
    }
    m.MB_ACBMGIR.erase(m.MB_ACBMGIR.begin() + long(p));
    m.MB_ACBMNAME.erase(m.MB_ACBMNAME.begin() + long(p));
    m.MB_ACBMUNIT.erase(m.MB_ACBMUNIT.begin() + long(p));
    m.MB_BMFORMULA.erase(m.MB_BMFORMULA.begin() + long(p));
    if (p < m.MB_ACMATRIX.size()) m.MB_ACMATRIX.erase(m.MB_ACMATRIX.begin() + long(p));
  }

  // Constraint rows the formula gained.
  const std::size_t cols = m.MB_ACYMGIR.size();
  for (std::size_t k = 0; k < f.ACFBMNAME.size(); ++k) {
    if (seen[k]) continue;
    const std::size_t at = insert_position(m.MB_BMFORMULA, code);
    Row r = f.ACFBMGIR[k];
    r.resize(BM_CELLS, blank11());
    r[BMNAME] = prefixed(code, f.ACFBMNAME[k]);
    Row mrow(cols, merged_filler());
    for (std::size_t c = 0; c < cols; ++c) {
      if (m.MB_YMFORMULA[c] != code) continue;
      long i = f.find_ingredient(own_name(m.MB_ACYMNAME[c], code));
      mrow[c] = (i >= 0 && k < f.ACFMATRIX.size() && std::size_t(i) < f.ACFMATRIX[k].size())
                    ? f.ACFMATRIX[k][std::size_t(i)]
                    : blank11();
    }
    m.MB_ACBMGIR.insert(m.MB_ACBMGIR.begin() + long(at), std::move(r));
    m.MB_ACBMNAME.insert(m.MB_ACBMNAME.begin() + long(at), prefixed(code, f.ACFBMNAME[k]));
    m.MB_ACBMUNIT.insert(m.MB_ACBMUNIT.begin() + long(at), k < f.ACFBMUNIT.size() ? f.ACFBMUNIT[k] : std::string());
    m.MB_BMFORMULA.insert(m.MB_BMFORMULA.begin() + long(at), code);
    m.MB_ACMATRIX.insert(m.MB_ACMATRIX.begin() + long(std::min(at, m.MB_ACMATRIX.size())), std::move(mrow));
  }
}

void RESET_MB_ACMATRIX() {
  MultiMixArrays& m = mb();
  const OpenFormula& f = sb();
  const std::string& code = f.SFKOD;
  std::vector<long> column(m.MB_ACYMGIR.size(), -1);
  for (std::size_t c = 0; c < column.size() && c < m.MB_YMFORMULA.size(); ++c)
    if (m.MB_YMFORMULA[c] == code) column[c] = f.find_ingredient(own_name(m.MB_ACYMNAME[c], code));
  for (std::size_t r = 0; r < m.MB_ACMATRIX.size() && r < m.MB_BMFORMULA.size(); ++r) {
    if (m.MB_BMFORMULA[r] != code) continue;
    const long j = f.find_constraint(own_name(m.MB_ACBMNAME[r], code));
    if (j < 0 || std::size_t(j) >= f.ACFMATRIX.size()) continue;
    const Row& from = f.ACFMATRIX[std::size_t(j)];
    Row& to = m.MB_ACMATRIX[r];
    for (std::size_t c = 0; c < column.size() && c < to.size(); ++c)
      if (column[c] >= 0 && std::size_t(column[c]) < from.size()) to[c] = from[std::size_t(column[c])];
  }
}

} // namespace zeva::formula
