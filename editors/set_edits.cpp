#include "editors/set_edits.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "common/text_numbers.h"
#include "editors/entries.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/row_rules.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/set_table.h"

namespace zeva::editors {

namespace fm = zeva::formula;
namespace op = zeva::optimizer;
using dialogs::AddResult;

namespace {

// The formula objects of the set that hold a formula (missing ones are placeholders).
template <class Fn>
void for_each_formula(fm::SetState& set, Fn fn) {
  auto& objs = set.AFASOBJARR;
  for (std::size_t i = 0; i < objs.size(); ++i)
    if (objs[i] && !objs[i]->missing()) fn(i, *objs[i]);
}

std::string four_decimal_text(double v) { return format_number(v, kTextNumberWidth, 4); }

// Cells of a merged row that only a multi-mix solve writes (the saved solution
// comes from the formula itself).
constexpr std::size_t kIngredientSolution[] = {fm::YMACOZUM, fm::YMAZFIAT, fm::YMOCOZUM, fm::YMCFARKI, fm::YMKCFARKI};
constexpr std::size_t kConstraintSolution[] = {fm::BMACOZUM, fm::BMSPRICE, fm::BMKMYYUZ,
                                               fm::BMOCOZUM, fm::BMCFARKI, fm::BMKCFARKI};

// Merged rows keyed by formula, name and the occurrence of that name.
using RowKey = std::tuple<std::string, std::string, std::size_t>;
template <class Merged>
std::map<RowKey, std::size_t> keys_of(const std::vector<Merged>& rows) {
  std::map<RowKey, std::size_t> out;
  std::map<std::pair<std::string, std::string>, std::size_t> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t k = seen[{rows[i].formula, rows[i].name}]++;
    out[{rows[i].formula, rows[i].name, k}] = i;
  }
  return out;
}

// The `cells` of the rows `to` take those of the rows of `from` of the same key.
template <class Merged, std::size_t N>
void carry_cells(const std::vector<Merged>& from, std::vector<Merged>& to, const std::size_t (&cells)[N]) {
  const std::map<RowKey, std::size_t> from_keys = keys_of(from);
  for (const auto& [key, j] : keys_of(to)) {
    auto it = from_keys.find(key);
    if (it == from_keys.end()) continue;
    const fm::Row& source = from[it->second].cells;
    for (std::size_t c : cells)
      if (c < source.size() && c < to[j].cells.size()) to[j].cells[c] = source[c];
  }
}

// Rebuilds the merged arrays from the formula objects. The multi-mix solution
// lives only in the merged rows: the rows that were there before keep theirs, so
// a formula taken from the solution later shows what was solved; new rows have none.
void rebuild_merged(op::SetParts set) {
  fm::MultiMixArrays old = std::move(set.merged);
  set.merged = fm::AUGMENTATION(set.set);
  if (set.table.NMBCOZSAY() == 0) return;
  fm::MultiMixArrays& now = set.merged;
  carry_cells(old.ingredients, now.ingredients, kIngredientSolution);
  carry_cells(old.constraints, now.constraints, kConstraintSolution);
}

// Every ingredient code of the set: its formulas and its set-wide rows.
std::set<int> codes_in_set(op::SetParts set) {
  std::set<int> out;
  for_each_formula(set.set, [&](std::size_t, const fm::SFD_MANUPLATION& f) {
    for (const fm::FormulaIngredient& g : f.ingredients) out.insert(fm::row_code(g.cells));
  });
  for (const op::SetWideRow& r : set.table.set_rows) out.insert(int(text_to_number(r.cells.empty() ? "" : r.cells[0])));
  return out;
}

// The changed copies (by formula position) replace their objects; the codes new
// to the set-wide table become rows at its end, in the order the formulas hold them.
SetAddition commit(op::SetParts set, std::vector<std::optional<fm::Formula>>& changed) {
  SetAddition out;
  auto& objs = set.set.AFASOBJARR;
  op::OptimizerState& G = set.table;
  const bool had_table = !G.set_rows.empty();
  for (std::size_t i = 0; i < changed.size() && i < objs.size(); ++i) {
    if (!changed[i]) continue;
    static_cast<fm::Formula&>(*objs[i]) = std::move(*changed[i]);
    objs[i]->mark_object_changed();
    ++out.formulas;
    out.new_rows += op::add_set_rows(G, *objs[i]);
  }
  if (out.formulas == 0) return out;
  out.result = AddResult::Added;
  set.set.mark_changed();
  rebuild_merged(set);
  if (!had_table) {
    op::build_set_table(set, op::set_cost_units(set.merged));
    out.new_rows = G.set_rows.size();
  }
  return out;
}

// Runs `add` on a copy of every formula; nothing changes unless none was cancelled.
template <class Add>
SetAddition add_everywhere(op::SetParts set, Add add) {
  const auto& objs = set.set.AFASOBJARR;
  std::vector<std::optional<fm::Formula>> changed(objs.size());
  bool any = false;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    if (!objs[i] || objs[i]->missing()) continue;
    fm::Formula copy = *objs[i];
    const AddResult r = add(i, copy);
    if (r == AddResult::Cancelled) return SetAddition{AddResult::Cancelled};
    if (r == AddResult::Added) {
      changed[i] = std::move(copy);
      any = true;
    }
  }
  if (!any) return {};
  return commit(set, changed);
}

} // namespace

namespace {

// Every formula of the set is to be written (a set-wide price or flag was set).
void mark_every_formula(fm::SetState& set, unsigned parts) {
  for_each_formula(set, [&](std::size_t, fm::SFD_MANUPLATION& f) {
    f.mark_changed(parts);
    f.mark_object_changed();
  });
  set.mark_changed();
}

} // namespace

void propagate_price(op::SetParts set, int code, const std::string& price) {
  op::set_shared_price(set, code, price);
  mark_every_formula(set.set, fm::Formula::kIngredients);
}

void set_validity(op::SetParts set, std::size_t row, bool valid) {
  const op::OptimizerState& G = set.table;
  if (row >= G.set_rows.size()) return;
  op::set_shared_validity(set, fm::row_code(G.set_rows[row].cells), valid);
  mark_every_formula(set.set, fm::Formula::kStock);
}

std::vector<DistributionLine> distribution(const fm::MultiMixArrays& M, int code) {
  std::vector<DistributionLine> out;
  for (const fm::MergedIngredient& m : M.ingredients) {
    const fm::Row& r = m.cells;
    if (fm::row_code(r) != code) continue;
    const std::string amount = r.size() > fm::YMACOZUM ? r[fm::YMACOZUM] : std::string();
    out.push_back({m.formula, MROUND(fm::result_value(amount) / 100.0, 3)});
  }
  return out;
}

SetAddition add_to_every_formula(op::SetParts set, const std::vector<int>& codes, const fm::ReferenceMatrix& matrix,
                                 const fm::NutrientDefinitions& definitions, dialogs::MatchPrompt prompt) {
  if (codes.empty()) return {};
  return add_everywhere(set, [&](std::size_t, fm::Formula& f) {
    return dialogs::add_reference_ingredients(f, codes, matrix, definitions, prompt).result;
  });
}

std::string INCREMENT(const std::string& value) { return four_decimal_text(text_to_number(fm::trim(value)) + 0.0001); }

int similar_code(op::SetParts set, int source, const fm::ReferenceMatrix& matrix, std::string* why) {
  const int code = source + 100;
  std::set<int> used = codes_in_set(set);
  for (const fm::ReferenceIngredient& r : matrix.records) used.insert(r.KOD);
  std::string reason;
  if (code > 999)
    reason = "Kodu 899'dan büyük bir yem maddesinin benzeri oluşturulamaz: benzer yem maddesi, kaynağının "
             "kodunun 100 fazlasını alır...";
  else if (used.count(code))
    reason = "Bu yem maddesinin benzeri oluşturulamaz: benzer yem maddesinin alacağı " + std::to_string(code) +
             " kodu (kaynağın kodu + 100) başka bir yem maddesinde kullanılıyor...";
  if (why) *why = reason;
  return reason.empty() ? code : 0;
}

SetAddition add_similar_ingredient(op::SetParts set, const SimilarIngredient& similar,
                                   const fm::ReferenceMatrix& matrix, const fm::NutrientDefinitions& definitions,
                                   dialogs::MatchPrompt prompt, std::string* why) {
  const int code = similar_code(set, similar.source, matrix, why);
  const std::string name = fm::trim(similar.name);
  if (code == 0) return {};
  const std::optional<std::string> price = typed_number(similar.price, 3, 3, false, why);
  if (name.empty() || !price) return {};
  SetAddition out = add_everywhere(set, [&](std::size_t, fm::Formula& f) {
    long src = -1;
    for (std::size_t j = 0; j < f.ingredients.size(); ++j)
      if (fm::row_code(f.ingredients[j].cells) == similar.source) {
        src = long(j);
        break;
      }
    if (src < 0) return AddResult::NothingNew;
    const std::size_t s = std::size_t(src);
    // The values to raise: the source's reference record, else the formula's own column.
    fm::ReferenceIngredient rec;
    rec.KOD = code;
    rec.YM_ADI = name;
    rec.FIATI = *price;
    rec.STOKDA = true;
    const std::string source_name = f.ingredients[s].name;
    const auto ref = std::find_if(matrix.records.begin(), matrix.records.end(),
                                  [&](const fm::ReferenceIngredient& r) { return r.YM_ADI == source_name; });
    for (std::size_t k = 0; k < matrix.fields.size(); ++k) {
      std::string v;
      if (ref != matrix.records.end()) {
        v = k < ref->values.size() ? ref->values[k] : std::string();
      } else {
        const long row = f.find_constraint(matrix.fields[k]);
        v = row >= 0 && s < f.ACFMATRIX[std::size_t(row)].size() ? f.ACFMATRIX[std::size_t(row)][s] : std::string();
      }
      // The weight row holds the mass balance: 1 kg of an ingredient weighs 1 kg.
      rec.values.push_back(matrix.fields[k] == fm::kWeightRow ? four_decimal_text(fm::cell_value(v)) : INCREMENT(v));
    }
    fm::ReferenceMatrix one{matrix.fields, {rec}};
    const std::string source_max = f.ingredients[s].cells[fm::YMULIMIT];
    const dialogs::AddOutcome r = dialogs::add_reference_ingredients(f, {code}, one, definitions, prompt);
    if (r.result != AddResult::Added) return r.result;
    // The new ingredient is the last one; it joins the source's groups and takes its maximum.
    const std::size_t col = f.ingredients.size() - 1;
    f.ingredients[col].cells[fm::YMULIMIT] = source_max;
    for (std::size_t i = 0; i < f.constraints.size() && i < f.ACFMATRIX.size(); ++i) {
      if (f.constraints[i].kind != fm::RowKind::Group || s >= f.ACFMATRIX[i].size()) continue;
      const bool member = !fm::is_blank(f.ACFMATRIX[i][s]) && fm::cell_value(f.ACFMATRIX[i][s]) != 0;
      f.ACFMATRIX[i][col] = four_decimal_text(member ? 1.0 : 0.0);
    }
    return AddResult::Added;
  });
  out.code = code;
  return out;
}

} // namespace zeva::editors
