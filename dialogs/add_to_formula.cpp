#include "dialogs/add_to_formula.h"

#include <algorithm>

#include "common/text_numbers.h"
#include "formula/matrix_ops.h"
#include "formula/text_util.h"
#include "platform/cp1254.h"

namespace zeva::dialogs {

using formula::Formula;
using formula::ReferenceIngredient;
using formula::ReferenceMatrix;
using formula::Row;
using formula::Texts;

namespace {

std::string four_decimals(double v) { return format_number(v, kTextNumberWidth, 4); }

std::string cut_to_ratio_part(const std::string& name) {
  return name.substr(0, utf8_prefix_bytes(name, formula::kRatioPartWidth));
}

Row constraint_row(int code, const std::string& name, const std::string& unit) {
  Row r = formula::blank_constraint_row();
  formula::set_row_code(r, code);
  r[formula::BMNAME] = formula::pad_right(name, formula::kBmNameWidth);
  r[formula::BMUNIT] = formula::pad_right(unit, kTextNumberWidth);
  return r;
}

// The value of the reference field at `field` (an index into matrix.fields) in a
// record, as stored; blanks when the field or the record is missing.
std::string field_value(const ReferenceMatrix& matrix, long record, long field) {
  if (record < 0 || field < 0) return formula::blank11();
  const ReferenceIngredient& r = matrix.records[std::size_t(record)];
  return std::size_t(field) < r.values.size() ? r.values[std::size_t(field)] : formula::blank11();
}

// The formula being built, with one mark per constraint row that removals keep
// in step (the rows already given their cell).
struct Work {
  Formula f;
  std::vector<bool> done;

  void remove_row(std::size_t i) {
    f.DELLAKTBMSATS(i + 1);
    if (i < done.size()) done.erase(done.begin() + long(i));
  }
};

void remove_ratio_rows_naming(Formula& f, const std::string& removed, std::vector<bool>* marks) {
  for (std::size_t i = 0; i < f.constraints.size();) {
    std::string a, b;
    if (f.constraints[i].kind == formula::RowKind::Ratio && formula::split_ratio(f.constraints[i].name, &a, &b) &&
        (formula::ratio_part_matches(a, removed) || formula::ratio_part_matches(b, removed))) {
      f.DELLAKTBMSATS(i + 1);
      if (marks && i < marks->size()) marks->erase(marks->begin() + long(i));
      continue;  // the row that moved up is examined too
    }
    ++i;
  }
}

// Adds the weight and dry-matter rows to a formula without constraint rows; the
// cells of ingredients it already has stay blank.
void seed_weight_and_dry_matter(Formula& f) {
  Row weight = constraint_row(1, formula::kWeightRow, "Kg/Kg");
  weight[formula::BMFIX] = centred_one();
  f.add_constraint(weight);
  f.add_constraint(constraint_row(2, formula::kDryMatterRow, "%"));
}

// A constraint row whose name is no field of the reference matrix: 0 cancelled,
// 1 renamed to the chosen field (whose index is *field), 2 removed.
int match_row(Work& w, std::size_t i, const ReferenceMatrix& matrix, const formula::NutrientDefinitions& definitions,
              MatchPrompt prompt, long* field) {
  const std::string old_name = w.f.constraints[i].name;
  std::size_t sel = 0;
  const int res = prompt.matcher.match(prompt.owner, kRowMatchCaption, old_name, matrix.fields, &sel);
  if (res == 1 && sel < matrix.fields.size()) {
    const std::string& chosen = matrix.fields[sel];
    if (int code = SEEKBMKOD(definitions, chosen)) formula::set_row_code(w.f.constraints[i].cells, code);
    w.f.constraints[i].rename(chosen);
    ABMOGIRCHK(w.f, old_name, chosen);
    w.f.mark_changed(formula::Formula::kConstraints | formula::Formula::kMatrix);
    *field = long(sel);
    return 1;
  }
  if (res == 2) {
    w.remove_row(i);
    remove_ratio_rows_naming(w.f, old_name, &w.done);
    return 2;
  }
  return 0;
}

// Gives every constraint row its cell of the new ingredient column `col` from the
// ingredient's reference record. False when the user cancelled a name match.
bool fill_new_column(Work& w, std::size_t col, long record, const ReferenceMatrix& matrix,
                     const formula::NutrientDefinitions& definitions, MatchPrompt prompt) {
  w.done.assign(w.f.constraints.size(), false);
  for (;;) {
    auto next = std::find(w.done.begin(), w.done.end(), false);
    if (next == w.done.end()) break;
    const std::size_t i = std::size_t(next - w.done.begin());
    *next = true;
    const std::string name = w.f.constraints[i].name;
    std::string cell = formula::blank11();
    if (long field = matrix.field_index(name); field >= 0) {
      cell = field_value(matrix, record, field);
    } else if (w.f.constraints[i].kind == formula::RowKind::Ratio) {
      continue;  // once the rows it divides have their cells
    } else if (formula::is_percent(w.f.constraints[i].kind)) {
      cell = four_decimals(0);  // a new ingredient belongs to no group or combination
    } else {
      long chosen = -1;
      const int res = match_row(w, i, matrix, definitions, prompt, &chosen);
      if (res == 0) return false;
      if (res == 2) continue;
      cell = field_value(matrix, record, chosen);
    }
    w.f.ACFMATRIX[i][col] = cell;
  }
  for (std::size_t i = 0; i < w.f.constraints.size(); ++i)
    if (w.f.constraints[i].kind == formula::RowKind::Ratio)
      w.f.ACFMATRIX[i][col] = four_decimals(formula::AKTORANHES(w.f, w.f.constraints[i].name, col + 1));
  return true;
}

// The reference ingredients that can be found by name: records with a name.
struct ReferenceNames {
  Texts names;
  std::vector<long> records;
  explicit ReferenceNames(const ReferenceMatrix& matrix) {
    for (std::size_t k = 0; k < matrix.records.size(); ++k)
      if (!matrix.records[k].YM_ADI.empty()) {
        names.push_back(matrix.records[k].YM_ADI);
        records.push_back(long(k));
      }
  }
  long find(const std::string& name) const {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : records[std::size_t(it - names.begin())];
  }
};

// Fills matrix row j with every ingredient's value of `field`. A similar
// ingredient (code above 100) takes its source's value, none when it has no
// source in the formula; another ingredient the reference matrix does not know is
// put to the user and may be renamed or dropped. False when the user cancelled.
bool fill_new_row(Formula& f, std::size_t j, const std::string& field_name, const ReferenceMatrix& matrix,
                  const ReferenceNames& refs, MatchPrompt prompt) {
  const long field = matrix.field_index(field_name);
  for (std::size_t i = 0; i < f.ingredients.size();) {
    long record = refs.find(f.ingredients[i].name);
    const int code = formula::row_code(f.ingredients[i].cells);
    if (record < 0 && code > 100) {
      const long source = formula::reference_ingredient(f, i, [&](const std::string& n) { return refs.find(n) >= 0; });
      record = source >= 0 ? refs.find(f.ingredients[std::size_t(source)].name) : -1;
    } else if (record < 0) {
      std::size_t sel = 0;
      const int res = prompt.matcher.match(prompt.owner, kIngredientMatchCaption, f.ingredients[i].name, refs.names, &sel);
      if (res == 2) {
        f.DELAKTYMSATS(i + 1);
        continue;  // the next ingredient has moved into this place
      }
      if (res != 1 || sel >= refs.names.size()) return false;
      record = refs.records[sel];
      const ReferenceIngredient& r = matrix.records[std::size_t(record)];
      f.ingredients[i].name = r.YM_ADI;
      f.ingredients[i].cells[formula::YMNAME] = formula::pad_right(r.YM_ADI, formula::kBmNameWidth);
      formula::set_row_code(f.ingredients[i].cells, r.KOD);
      f.mark_changed(formula::Formula::kIngredients | formula::Formula::kMatrix);
    }
    f.ACFMATRIX[j][i] = field_value(matrix, record, field);
    ++i;
  }
  return true;
}

} // namespace

std::string centred_one() { return "  1.0000   "; }

int SEEKBMKOD(const formula::NutrientDefinitions& definitions, const std::string& abbreviation) {
  for (const auto& d : definitions)
    if (!abbreviation.empty() && formula::trim(d.ABRRE) == abbreviation) return d.KOD;
  return 0;
}

void ABMOGIRCHK(Formula& f, const std::string& old_name, const std::string& new_name) {
  const std::string part = cut_to_ratio_part(new_name);
  for (auto& row : f.constraints) {
    std::string a, b;
    if (row.kind != formula::RowKind::Ratio || !formula::split_ratio(row.name, &a, &b)) continue;
    if (formula::ratio_part_matches(a, old_name)) a = part;
    if (formula::ratio_part_matches(b, old_name)) b = part;
    row.rename(a + "/" + b);
    f.mark_changed(formula::Formula::kConstraints);
  }
}

void DELBMOGIRCHK(Formula& f, const std::string& removed) { remove_ratio_rows_naming(f, removed, nullptr); }

AddOutcome add_reference_ingredients(Formula& f, const std::vector<int>& codes, const ReferenceMatrix& matrix,
                                     const formula::NutrientDefinitions& definitions, MatchPrompt prompt) {
  Work w{f, {}};
  if (w.f.constraints.empty()) seed_weight_and_dry_matter(w.f);
  AddOutcome out;
  for (int code : codes) {
    const long record = matrix.find_code(code);
    if (record < 0) continue;
    const ReferenceIngredient& r = matrix.records[std::size_t(record)];
    if (r.YM_ADI.empty() || w.f.find_ingredient(r.YM_ADI) >= 0) continue;
    Row row = formula::blank_ingredient_row();
    formula::set_row_code(row, code);
    row[formula::YMNAME] = formula::pad_right(r.YM_ADI, formula::kBmNameWidth);
    row[formula::YMPRICE] = r.FIATI;
    // The farm's stock flag counts from the first solve, as it does once the formula is read again.
    const std::size_t col = w.f.add_ingredient(row, r.STOKDA);
    if (!fill_new_column(w, col, record, matrix, definitions, prompt)) return {AddResult::Cancelled, 0};
    ++out.added;
  }
  if (out.added == 0) return out;
  out.result = AddResult::Added;
  f = std::move(w.f);
  return out;
}

std::vector<NutrientEntry> nutrient_list(const formula::NutrientDefinitions& definitions) {
  std::vector<NutrientEntry> list;
  for (const auto& d : definitions) {
    std::string abbr = formula::trim(d.ABRRE);
    if (!abbr.empty()) list.push_back({d.KOD, std::move(abbr), formula::trim(d.UNIT)});
  }
  return list;
}

AddOutcome add_nutrients(Formula& f, const std::vector<std::size_t>& chosen, const std::vector<NutrientEntry>& list,
                         const ReferenceMatrix& matrix, MatchPrompt prompt) {
  Formula w = f;
  const ReferenceNames refs(matrix);
  std::vector<std::size_t> order = chosen;
  AddOutcome out;
  if (!order.empty() && w.constraints.empty()) {
    Row weight = constraint_row(1, formula::kWeightRow, "Kg/Kg");
    weight[formula::BMFIX] = centred_one();
    const std::size_t j = w.add_constraint(weight);
    ++out.added;
    if (!w.ingredients.empty()) {
      std::fill(w.ACFMATRIX[j].begin(), w.ACFMATRIX[j].end(), centred_one());
      const std::size_t km = w.add_constraint(constraint_row(2, formula::kDryMatterRow, "%"));
      ++out.added;
      if (!fill_new_row(w, km, formula::kDryMatterRow, matrix, refs, prompt)) return {AddResult::Cancelled, 0};
    } else {
      // Without ingredients the dry-matter row comes from the list, with its own code and unit.
      auto km = std::find_if(list.begin(), list.end(), [](const NutrientEntry& e) { return e.ABRRE == formula::kDryMatterRow; });
      const std::size_t pos = std::size_t(km - list.begin());
      if (km != list.end() && std::find(order.begin(), order.end(), pos) == order.end()) order.insert(order.begin(), pos);
    }
  }
  for (std::size_t pos : order) {
    if (pos >= list.size()) continue;
    const NutrientEntry& e = list[pos];
    if (w.find_constraint(e.ABRRE) >= 0) continue;
    const std::size_t j = w.add_constraint(constraint_row(e.KOD, e.ABRRE, e.UNIT));
    ++out.added;
    if (!fill_new_row(w, j, e.ABRRE, matrix, refs, prompt)) return {AddResult::Cancelled, 0};
  }
  if (out.added == 0) return out;
  out.result = AddResult::Added;
  w.mark_changed(formula::Formula::kConstraints | formula::Formula::kMatrix);
  f = std::move(w);
  return out;
}

} // namespace zeva::dialogs
