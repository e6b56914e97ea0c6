/*
 * Keeps the open set's document consistent: its member rows and formula objects, the merged
 * multi-mix rows with their block matrix, and the set-wide ingredient table with its
 * saved-solution totals. The merged row operations keep MB_ACMATRIX at one row per constraint and
 * one column per ingredient. build_set_table derives one set-wide row per ingredient code from the
 * merged rows; refresh_saved_solution later copies each formula's saved shares back into the
 * merged rows and recomputes saved tons, costs and differences. The set-wide row owns an
 * ingredient's price and valid flag: share_set_prices and join_set_prices push it into formulas,
 * take_prices_of pulls a formula's edits into it, and spread keeps formulas and merged rows in
 * step.
 */
#include "formula/set_document.h"

#include <map>
#include <set>

#include "common/text_numbers.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/row_rules.h"
#include "formula/row_vectors.h"
#include "formula/text_util.h"
#include "platform/cp1254.h"
#include "platform/session.h"

namespace zeva::formula {

// The document lives in the session as one part, so every caller of mbset() gets the same
// SetDocument.
SetDocument& mbset() { return session().part<SetDocument>(); }

std::vector<SetRow> SetDocument::rows() const {
  std::vector<SetRow> out;
  out.reserve(members.size());
  // Each SetMember is sliced to its SetRow part; the formula objects stay behind.
  for (const SetMember& m : members) out.push_back(m);
  return out;
}

void SetDocument::take_rows(const std::vector<SetRow>& rows) {
  // Refused records are dropped too, so the result is a set made only of these rows, each with a
  // null object until its formula is read.
  members.clear();
  refused.clear();
  for (const SetRow& r : rows) members.push_back({r, nullptr});
}

bool SetDocument::has_missing() const {
  for (const SetMember& m : members)
    if (m.missing) return true;
  return false;
}

SFD_MANUPLATION* SetDocument::formula(std::size_t i) const {
  // Placeholder objects stand for formulas that could not be read, so they are reported as null,
  // the same as an index past the end.
  if (i >= members.size() || !members[i].object || members[i].object->placeholder()) return nullptr;
  return members[i].object.get();
}

std::string& set_row_cell(UltRow& row, std::size_t c) {
  // Grows a short row to ULT_CELLS with blank cells before indexing, so any c below 15 is valid; a
  // longer row is left as it is.
  if (row.size() < ULT_CELLS) row.resize(ULT_CELLS, blank11());
  return row[c];
}

// --- merged rows ----------------------------------------------------------------

namespace {
const std::string& given_or_filler_cell(const Row& cells, std::size_t i) {
  // A cell the caller did not give becomes merged_filler(), the zero cell outside a formula's
  // block.
  return i < cells.size() ? cells[i] : merged_filler();
}
} // namespace

std::size_t MultiMixArrays::insert_ingredient(std::size_t at, MergedIngredient e, const Row& column) {
  // Clamping first makes the returned index the same place where the ingredient and its matrix
  // column both go.
  at = std::min(at, ingredients.size());
  insert_at(ingredients, at, std::move(e));
  // Every matrix row gains one cell at the same column; row j takes column[j] when given,
  // otherwise the filler.
  for (std::size_t j = 0; j < MB_ACMATRIX.size(); ++j) insert_at(MB_ACMATRIX[j], at, given_or_filler_cell(column, j));
  return at;
}

void MultiMixArrays::erase_ingredient(std::size_t at) {
  // Checked before any erase, so an out-of-range index leaves the ingredients and the matrix
  // untouched together.
  if (at >= ingredients.size()) return;
  erase_at(ingredients, at);
  for (Row& row : MB_ACMATRIX) erase_at(row, at);
}

std::size_t MultiMixArrays::insert_constraint(std::size_t at, MergedConstraint e, Row cells) {
  at = std::min(at, constraints.size());
  insert_at(constraints, at, std::move(e));
  // The new matrix row is cut or padded to exactly one cell per ingredient, so extra cells are
  // dropped and missing ones are filler.
  cells.resize(ingredients.size(), merged_filler());
  insert_at(MB_ACMATRIX, at, std::move(cells));
  return at;
}

void MultiMixArrays::erase_constraint(std::size_t at) {
  if (at >= constraints.size()) return;
  erase_at(constraints, at);
  erase_at(MB_ACMATRIX, at);
}

// Resetting to a default-built object empties all three arrays and MB_ADEFPARMS at once.
void MultiMixArrays::clear() { *this = MultiMixArrays{}; }

bool MultiMixArrays::invariants_hold(std::string* why) const {
  auto fail = [&](const std::string& w) {
    // The reason is written only when the caller asked for one; the first broken rule found is the
    // one reported.
    if (why) *why = w;
    return false;
  };
  if (MB_ACMATRIX.size() != constraints.size()) return fail("merged matrix rows differ from constraint rows");
  for (const Row& r : MB_ACMATRIX)
    if (r.size() != ingredients.size()) return fail("a merged matrix row differs from the ingredient count");
  return true;
}

// --- set-wide rows ---------------------------------------------------------------

namespace {

// Cells of a set-wide row.
constexpr std::size_t kCells = ULT_CELLS;

// Eleven spaces: the width of a blank cell in a set-wide row, so every cell limit and solution
// starts blank.
const std::string kBlank(11, ' ');

std::string name25(const std::string& name) {
  std::string n = trim(name);
  // Trims first, then cuts to the byte count utf8_prefix_bytes gives for 25, then pads with spaces
  // to 25.
  n.resize(utf8_prefix_bytes(n, 25));
  return pad_right(n, 25);
}

// The saved solution of one ingredient code over the set: tons, and their cost
// at each formula's own price.
struct SavedSum {
  // Tons summed over every merged row of one code, and the money of each row at its own price,
  // added before any totals are rounded.
  double tons = 0, cost = 0;
};

// The saved share of merged ingredient row `m` in tons of its formula (0 when it has none).
double saved_tons(const MergedIngredient& m, const std::map<std::string, double>& amount_of) {
  const Row& r = m.cells;
  // No saved solution cell, or a blank one, counts as 0 tons.
  if (r.size() <= YMKCOZUM || is_blank(r[YMKCOZUM])) return 0;
  const std::string formula = trim(m.formula);
  auto amount = amount_of.find(formula);
  // The cell is a share per hundred of the formula's production amount: 12.5 in a formula of 40
  // gives 12.5 / 100 × 40 = 5 tons. A formula with no amount entry keeps the cell's value as it
  // stands.
  return amount == amount_of.end() ? result_value(r[YMKCOZUM])
                                   : MROUND(result_value(r[YMKCOZUM]) / 100.0 * amount->second, 6);
}

std::map<std::string, double> amounts_by_formula(const SetDocument& set) {
  std::map<std::string, double> out;  // production amount by formula code
  // emplace keeps the first amount when two members carry the same trimmed code.
  for (const SetMember& r : set.members) out.emplace(trim(r.KNAME), text_to_number(r.PAMOUNT));
  return out;
}

// Saved tons and cost per ingredient code, from the merged rows.
std::map<std::string, SavedSum> saved_sums(const MultiMixArrays& M, const SetDocument& set,
                                           const CostUnits& units) {
  const std::map<std::string, double> amount_of = amounts_by_formula(set);
  std::map<std::string, SavedSum> out;
  for (const MergedIngredient& m : M.ingredients) {
    const Row& r = m.cells;
    // The entry is made before the zero check, so every code of the merged rows has one, even with
    // nothing saved; build_set_table relies on this when it calls saved.at(code).
    SavedSum& s = out[trim(r.size() > YMKOD ? r[YMKOD] : std::string())];
    const double tons = saved_tons(m, amount_of);
    if (tons == 0) continue;
    s.tons += tons;
    // Each row's cost is its tons times its own price times the units factor, so one code priced
    // differently in two formulas sums each at its own price.
    s.cost += MROUND(tons * result_value(r[YMPRICE]) * units.factor, 5);
  }
  return out;
}

// The saved cells of a set-wide row: tons, and their cost written whole.
void put_saved(SetWideRow& r, const SavedSum& s) {
  // A zero sum leaves both cells blank rather than writing 0.
  set_row_cell(r.cells, YMKCOZUM) = s.tons != 0 ? format_whole(MROUND(s.tons, 3), 11, 3) : kBlank;
  // The rounded money is kept as a number so the cost difference in refresh_saved_solution never
  // has to parse the text cell back.
  r.saved_cost = s.cost != 0 ? MROUND(s.cost, 2) : 0;
  set_row_cell(r.cells, YMKTONMAL) = s.cost != 0 ? format_whole(r.saved_cost, 11, 2) : kBlank;
}

} // namespace

CostUnits cost_units(const std::string& currency, const std::string& weight) {
  CostUnits u;
  // Blanks fall back to Krş and Kg; the trimmed text is what the unit comparisons below see.
  u.currency = trim(currency).empty() ? "Krş" : trim(currency);
  u.weight = trim(weight).empty() ? "Kg" : trim(weight);
  u.price_unit = u.currency + "/" + u.weight;
  // Any other currency is its own cost unit, so price_conversion can only pair it with the same
  // currency.
  if (u.currency == "Cent" || u.currency == "$") u.cost_unit = "$";
  else if (u.currency == "Krş" || u.currency == "TL") u.cost_unit = "TL";
  else u.cost_unit = u.currency;
  // Money per ton of the cost unit that one unit of price stands for.
  const bool minor = u.currency == "Krş" || u.currency == "Cent";  // a hundredth of the cost unit
  // For Krş/Kg the factor is 10: 1 ton is 1000 kg, times 5 Krş is 5000 Krş, which is 50 TL, the
  // same as 1 × 5 × 10. TL/Kg gives 1000, Krş/Ton 0.01, TL/Ton and $/Ton 1.
  const bool major = u.currency == "TL" || u.currency == "$";
  // A currency that is neither minor nor major keeps the default factor 1 with any weight unit.
  if (u.weight == "Ton") u.factor = minor ? 0.01 : 1;
  else if (minor) u.factor = 10;
  else if (major) u.factor = 1000;
  return u;
}

std::optional<double> price_conversion(const CostUnits& from, const CostUnits& to) {
  // Prices in different cost units cannot be compared, and a zero factor would divide by zero, so
  // both give no value.
  if (from.cost_unit != to.cost_unit || from.factor == 0 || to.factor == 0) return std::nullopt;
  // Krş/Kg (factor 10) to TL/Ton (factor 1) gives 10: 5 Krş/Kg is 50 TL/Ton.
  return from.factor / to.factor;
}

CostUnits set_cost_units(const MultiMixArrays& merged) {
  const Texts& p = merged.MB_ADEFPARMS;
  // Missing parameters become empty texts, which cost_units turns into Krş and Kg.
  return cost_units(p.size() > 2 ? p[2] : std::string(), p.size() > 3 ? p[3] : std::string());
}

void build_set_table(SetDocument& G, const CostUnits& units) {
  const MultiMixArrays& M = G.merged;
  // Computed before the loop so each new row can take its code's saved tons and cost.
  const std::map<std::string, SavedSum> saved = saved_sums(M, G, units);

  std::set<std::string> seen;
  double tons_total = 0, cost_total = 0;
  G.set_rows.clear();
  for (const MergedIngredient& m : M.ingredients) {
    const Row& r = m.cells;
    const std::string code = trim(r.size() > YMKOD ? r[YMKOD] : std::string());
    // A repeated code is skipped, so the first formula in set order decides the row's name, price
    // and valid flag.
    if (!seen.insert(code).second) continue;
    // The first row of a code gives its name, price and valid flag.
    const std::string name = own_name(trim(m.name), trim(m.formula));
    UltRow row(kCells, kBlank);
    row[YMKOD] = code;
    row[YMNAME] = name25(name);
    row[YMPRICE] = r.size() > YMPRICE ? r[YMPRICE] : kBlank;
    // at() cannot miss here: saved_sums made an entry for every code the merged rows hold, keyed
    // by the same trimmed cell.
    const SavedSum& s = saved.at(code);
    G.set_rows.push_back({std::move(row), m.in_stock, name});
    put_saved(G.set_rows.back(), s);
    tons_total += s.tons;
    cost_total += s.cost;
  }
  // The totals are summed unrounded and rounded once, so they can differ slightly from the sum of
  // the rounded cells.
  G.NMBKCOZTON = MROUND(tons_total, 3);
  G.NMBKMALIYETI = MROUND(cost_total, 2);
}

void refresh_saved_solution(SetDocument& G, const CostUnits& units) {
  MultiMixArrays& M = G.merged;
  // The merged rows take each formula's saved shares, row by row of the same name.
  std::map<std::string, const SFD_MANUPLATION*> by_code;
  for (std::size_t i = 0; i < G.members.size(); ++i)
    if (const SFD_MANUPLATION* o = G.formula(i)) by_code.emplace(trim(o->SFKOD), o);
  auto carry = [&](auto& rows, std::size_t cell, const auto Formula::*own_rows) {
    std::map<std::pair<std::string, std::string>, std::size_t> seen;
    for (auto& merged : rows) {
      const std::string code = trim(merged.formula);
      const std::string name = own_name(trim(merged.name), code);
      // k counts earlier merged rows with the same formula and name, so the second merged "Corn"
      // of a formula takes the cell of the formula's second own row named "Corn".
      const std::size_t k = seen[{code, name}]++;
      auto it = by_code.find(code);
      if (it == by_code.end()) continue;
      std::size_t n = 0;
      for (const auto& own : it->second->*own_rows)
        if (trim(own.name) == name && n++ == k) {
          // A row too short on either side leaves the merged cell as it was, but still ends the
          // search.
          if (own.cells.size() > cell && merged.cells.size() > cell) merged.cells[cell] = own.cells[cell];
          break;
        }
    }
  };
  // The ingredient and constraint rows carry their saved-solution cells the same way, each through
  // its own cell index and own row list.
  carry(M.ingredients, YMKCOZUM, &Formula::ingredients);
  carry(M.constraints, BMKCOZUM, &Formula::constraints);

  // The set-wide rows: saved tons and cost, and the current solution's differences to them.
  const std::map<std::string, SavedSum> saved = saved_sums(M, G, units);
  // Only "H" means no optimum; an empty record, before any solve, counts as optimal here.
  const bool optimum = G.CMBOPTI() != "H";
  double tons_total = 0, cost_total = 0;
  for (SetWideRow& r : G.set_rows) {
    UltRow& row = r.cells;
    auto it = saved.find(trim(row.empty() ? std::string() : row[YMKOD]));
    // A code with no merged rows left gets an empty sum, which blanks its saved cells.
    const SavedSum s = it == saved.end() ? SavedSum{} : it->second;
    put_saved(r, s);
    tons_total += s.tons;
    cost_total += s.cost;
    // Without a current solution there is nothing to compare, so the old difference cells are left
    // as they are.
    if (is_blank(set_row_cell(row, YMACOZUM))) continue;
    // The amounts a solve without optimum stopped at differ from nothing.
    if (!optimum) {
      set_row_cell(row, YMKCFARKI) = set_row_cell(row, YMMALFARKI) = kBlank;
      continue;
    }
    const double a = result_value(set_row_cell(row, YMACOZUM)), saved_amount = result_value(set_row_cell(row, YMKCOZUM));
    // Both amounts zero gives a blank cell, not a written 0; otherwise the difference is current
    // minus saved tons.
    set_row_cell(row, YMKCFARKI) = a == 0 && saved_amount == 0 ? kBlank : format_whole(a - saved_amount, 11, 3);
    // Uses the numeric costs kept beside the cells, never the formatted texts.
    set_row_cell(row, YMMALFARKI) = format_whole(r.cost - r.saved_cost, 11, 2);
  }
  G.NMBKCOZTON = MROUND(tons_total, 3);
  G.NMBKMALIYETI = MROUND(cost_total, 2);
  // NMBKCFARKI is only set after at least one solve that reached an optimum; otherwise it keeps
  // its previous value.
  if (G.NMBCOZSAY() > 0 && optimum) G.NMBKCFARKI = G.NMBCOZTON - G.NMBKCOZTON;
}

double set_cost_difference(const SetDocument& set) { return MROUND(set.NMBMALIYETI - set.NMBKMALIYETI, 2); }

std::size_t add_set_rows(SetDocument& G, const Formula& f) {
  // An empty table means it was never built, and adding rows here would start a partial one.
  if (G.set_rows.empty()) return 0;
  std::set<int> in_table;
  for (const SetWideRow& r : G.set_rows) in_table.insert(row_code(r.cells));
  std::size_t added = 0;
  for (const FormulaIngredient& g : f.ingredients) {
    const Row& r = g.cells;
    const int code = row_code(r);
    // The set is seeded with the table's codes and grows as rows are added, so a code repeated
    // within f is added once.
    if (!in_table.insert(code).second) continue;
    const std::string& name = g.name;
    UltRow row(kCells, kBlank);
    row[YMKOD] = std::to_string(code);
    row[YMNAME] = name25(name);
    row[YMPRICE] = r.size() > YMPRICE ? r[YMPRICE] : kBlank;
    G.set_rows.push_back({std::move(row), g.in_stock, name});
    ++added;
  }
  return added;
}

namespace {

// The set-wide row of an ingredient code; null when the table has none.
long shared_row(const SetDocument& G, int code) {
  for (std::size_t j = 0; j < G.set_rows.size(); ++j)
    if (row_code(G.set_rows[j].cells) == code) return long(j);
  // -1 when no row has the code; the first matching row wins.
  return -1;
}

// Row i of formula object `o` takes the set's price and/or flag; true when it
// changed (the object is then marked to be written).
bool give_shared(SFD_MANUPLATION& o, std::size_t i, const std::string* price, const bool* valid) {
  bool touched = false;
  Row& r = o.ingredients[i].cells;
  if (price && r[YMPRICE] != *price) {
    r[YMPRICE] = *price;
    // Price and flag mark different parts of the object, so a write can tell which changed.
    o.mark_changed(Formula::kIngredients);
    touched = true;
  }
  if (valid && o.ingredients[i].in_stock != *valid) {
    o.ingredients[i].in_stock = *valid;
    o.mark_changed(Formula::kStock);
    touched = true;
  }
  if (touched) o.mark_object_changed();
  return touched;
}

// Sets the price and/or flag of every row of `code` in the formulas and the
// merged rows; the formulas that changed are marked to be written. Every row
// of a formula takes the set's price and flag through give_shared.
std::size_t spread(SetDocument& set, int code, const std::string* price, const bool* valid) {
  std::size_t changed = 0;
  for (std::size_t f = 0; f < set.members.size(); ++f) {
    SFD_MANUPLATION* o = set.formula(f);
    if (!o) continue;
    bool touched = false;
    for (std::size_t i = 0; i < o->ingredients.size(); ++i)
      if (row_code(o->ingredients[i].cells) == code) touched = give_shared(*o, i, price, valid) || touched;
    // Counts formulas, not rows: a formula with three rows of the code adds 1.
    changed += touched;
  }
  MultiMixArrays& M = set.merged;
  for (MergedIngredient& m : M.ingredients) {
    if (row_code(m.cells) != code) continue;
    // Merged rows follow without marking anything; only formula objects count as changed.
    if (price) m.cells[YMPRICE] = *price;
    if (valid) m.in_stock = *valid;
  }
  if (changed > 0) set.mark_changed();
  return changed;
}

} // namespace

std::size_t set_shared_price(SetDocument& set, int code, const std::string& price) {
  const long j = shared_row(set, code);
  // The set-wide row is updated when there is one, but the formulas and merged rows take the price
  // either way.
  if (j >= 0) set.set_rows[std::size_t(j)].cells[YMPRICE] = price;
  return spread(set, code, &price, nullptr);
}

std::size_t set_shared_validity(SetDocument& set, int code, bool valid) {
  const long j = shared_row(set, code);
  if (j >= 0) set.set_rows[std::size_t(j)].valid = valid;
  return spread(set, code, nullptr, &valid);
}

namespace {

// Two price cells that name the same price: the same text, or the same number
// written another way ("11.5" and "    11.5000").
bool same_price(const std::string& a, const std::string& b) {
  const std::string x = trim(a), y = trim(b);
  if (x == y) return true;
  // "11.5" and "    11.5000" trim to different texts but parse to the same number; two non-numeric
  // texts match only when identical.
  return is_text_number(x) && is_text_number(y) && text_to_number(x) == text_to_number(y);
}

// Row i of formula `o` (of code `formula`) takes the set's `price` (when given)
// and `valid`, unless it holds them already; the change goes into *taken.
void take_shared(SFD_MANUPLATION& o, const std::string& formula, std::size_t i, const std::string* price, bool valid,
                 std::vector<TakenPrice>* taken) {
  const FormulaIngredient& g = o.ingredients[i];
  const std::string own = trim(g.cells[YMPRICE]);
  const bool new_price = price && !same_price(own, *price);
  const bool new_flag = g.in_stock != valid;
  // A row that holds both already records nothing and is not marked.
  if (!new_price && !new_flag) return;
  taken->push_back({trim(formula), row_code(g.cells), trim(g.name), own, new_price ? trim(*price) : own, g.in_stock, valid});
  // Only the parts that differ are handed on, so an unchanged price or flag marks nothing.
  give_shared(o, i, new_price ? price : nullptr, new_flag ? &valid : nullptr);
}

} // namespace

std::vector<TakenPrice> share_set_prices(SetDocument& set) {
  std::map<int, const SetWideRow*> shared;
  // emplace keeps the first row of a code. The pointers stay valid because set_rows is not resized
  // in this function.
  for (const SetWideRow& r : set.set_rows) shared.emplace(row_code(r.cells), &r);
  std::vector<TakenPrice> taken;
  for (std::size_t f = 0; f < set.members.size(); ++f) {
    SFD_MANUPLATION* o = set.formula(f);
    if (!o) continue;
    for (std::size_t i = 0; i < o->ingredients.size(); ++i) {
      auto it = shared.find(row_code(o->ingredients[i].cells));
      // The member's KNAME, not the object's code, is recorded as the formula code.
      if (it != shared.end()) take_shared(*o, set.members[f].KNAME, i, &it->second->cells[YMPRICE], it->second->valid, &taken);
    }
  }
  for (MergedIngredient& m : set.merged.ingredients) {
    auto it = shared.find(row_code(m.cells));
    if (it == shared.end()) continue;
    // Merged rows are overwritten unconditionally and never counted in the result.
    m.cells[YMPRICE] = it->second->cells[YMPRICE];
    m.in_stock = it->second->valid;
  }
  if (!taken.empty()) set.mark_changed();
  return taken;
}

std::size_t take_prices_of(SetDocument& set, const Formula& f) {
  const SetDocument& G = set;
  std::size_t taken = 0;
  for (const FormulaIngredient& g : f.ingredients) {
    const int code = row_code(g.cells);
    const long j = shared_row(G, code);
    if (j < 0) continue;
    const std::string& price = g.cells[YMPRICE];
    const bool valid = g.in_stock;
    const bool set_valid = G.set_rows[std::size_t(j)].valid;
    bool took = false;
    // Plain text comparison here, unlike same_price: "11.5" and "11.50" count as different and the
    // formula's text wins.
    if (G.set_rows[std::size_t(j)].cells[YMPRICE] != price) {
      set_shared_price(set, code, price);
      took = true;
    }
    if (set_valid != valid) {
      set_shared_validity(set, code, valid);
      took = true;
    }
    // One ingredient counts once even when both its price and its flag were taken.
    taken += took;
  }
  return taken;
}

std::vector<TakenPrice> join_set_prices(SetDocument& set, SFD_MANUPLATION& o) {
  const SetDocument& G = set;
  std::vector<TakenPrice> taken;
  for (std::size_t i = 0; i < o.ingredients.size(); ++i) {
    const long j = shared_row(G, row_code(o.ingredients[i].cells));
    if (j < 0) continue;
    const std::string& price = G.set_rows[std::size_t(j)].cells[YMPRICE];
    // A set price that is not a text number is not offered, so only the valid flag can change for
    // that row.
    take_shared(o, o.SFKOD, i, is_text_number(trim(price)) ? &price : nullptr, G.set_rows[std::size_t(j)].valid, &taken);
  }
  if (!taken.empty()) set.mark_changed();
  return taken;
}

std::size_t drop_unused_set_rows(SetDocument& G) {
  std::set<int> held;
  for (const SetMember& m : G.members)
    if (m.object)
      for (const FormulaIngredient& g : m.object->ingredients) held.insert(row_code(g.cells));
  std::size_t dropped = 0;
  // Walking backward means erasing row j never shifts a row not yet visited.
  for (std::size_t j = G.set_rows.size(); j-- > 0;) {
    if (held.count(row_code(G.set_rows[j].cells))) continue;
    G.set_rows.erase(G.set_rows.begin() + long(j));
    ++dropped;
  }
  return dropped;
}

void clear_set_table(SetDocument& G) {
  G.set_rows.clear();
  // Totals are cleared with the rows, but the solve record and the changed flag are left as they
  // are.
  G.NMBMALIYETI = G.NMBOMALIYETI = 0;
  G.NMBCOZTON = G.NMBOCOZTON = G.NMBCOFARKI = 0;
  G.NMBKCOZTON = G.NMBKCFARKI = G.NMBKMALIYETI = 0;
}

} // namespace zeva::formula
