#include "optimizer/set_table.h"

#include <map>
#include <set>

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "platform/cp1254.h"

namespace zeva::optimizer {

namespace fm = zeva::formula;

namespace {

// Cells of a set-wide row beyond the ingredient-row cells.
constexpr std::size_t kCurrentCost = YMTONMAL;
constexpr std::size_t kSavedCost = YMKTONMAL;
constexpr std::size_t kCostDiff = YMKTONMAL + 1;  // current cost - saved cost
constexpr std::size_t kCells = ULT_CELLS;

const std::string kBlank(11, ' ');

std::string& ult_cell(UltRow& row, std::size_t c) {
  if (row.size() < kCells) row.resize(kCells, kBlank);
  return row[c];
}

// A cell's number with its violation marks removed; blank gives 0.
double value_of(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '*') t += c;
  return text_to_number(fm::trim(t));
}

std::string name25(const std::string& name) {
  std::string n = fm::trim(name);
  n.resize(utf8_prefix_bytes(n, 25));
  return fm::pad_right(n, 25);
}

// The saved solution of one ingredient code over the set: tons, and their cost
// at each formula's own price.
struct SavedSum {
  double tons = 0, cost = 0;
};

// The saved share of merged ingredient row `m` in tons of its formula (0 when it has none).
double saved_tons(const fm::MergedIngredient& m, const std::map<std::string, double>& amount_of) {
  const fm::Row& r = m.cells;
  if (r.size() <= fm::YMKCOZUM || fm::is_blank(r[fm::YMKCOZUM])) return 0;
  const std::string formula = fm::trim(m.formula);
  auto amount = amount_of.find(formula);
  return amount == amount_of.end() ? value_of(r[fm::YMKCOZUM])
                                   : MROUND(value_of(r[fm::YMKCOZUM]) / 100.0 * amount->second, 6);
}

std::map<std::string, double> amounts_by_formula(const fm::SetState& set) {
  std::map<std::string, double> out;  // production amount by formula code
  for (const fm::SetRow& r : set.AMBSETDATA) out.emplace(fm::trim(r.KNAME), text_to_number(r.PAMOUNT));
  return out;
}

// Saved tons and cost per ingredient code, from the merged rows.
std::map<std::string, SavedSum> saved_sums(const fm::MultiMixArrays& M, const fm::SetState& set,
                                           const CostUnits& units) {
  const std::map<std::string, double> amount_of = amounts_by_formula(set);
  std::map<std::string, SavedSum> out;
  for (const fm::MergedIngredient& m : M.ingredients) {
    const fm::Row& r = m.cells;
    SavedSum& s = out[fm::trim(r.size() > fm::YMKOD ? r[fm::YMKOD] : std::string())];
    const double tons = saved_tons(m, amount_of);
    if (tons == 0) continue;
    s.tons += tons;
    s.cost += MROUND(tons * value_of(r[fm::YMPRICE]) * units.factor, 5);
  }
  return out;
}

// The saved cells of a set-wide row and the totals of the saved solution.
void put_saved(UltRow& row, const SavedSum& s) {
  ult_cell(row, fm::YMKCOZUM) = s.tons != 0 ? format_number(MROUND(s.tons, 3), 11, 3) : kBlank;
  ult_cell(row, kSavedCost) = s.cost != 0 ? format_number(MROUND(s.cost, 2), 11, 2) : kBlank;
}

} // namespace

CostUnits cost_units(const std::string& currency, const std::string& weight) {
  CostUnits u;
  u.currency = fm::trim(currency).empty() ? "Krş" : fm::trim(currency);
  u.weight = fm::trim(weight).empty() ? "Kg" : fm::trim(weight);
  u.price_unit = u.currency + "/" + u.weight;
  if (u.currency == "Cent" || u.currency == "$") u.cost_unit = "$";
  else if (u.currency == "Krş" || u.currency == "TL") u.cost_unit = "TL";
  else u.cost_unit = u.currency;
  // Money per ton of the cost unit that one unit of price stands for.
  const bool minor = u.currency == "Krş" || u.currency == "Cent";  // a hundredth of the cost unit
  const bool major = u.currency == "TL" || u.currency == "$";
  if (u.weight == "Ton") u.factor = minor ? 0.01 : 1;
  else if (minor) u.factor = 10;
  else if (major) u.factor = 1000;
  return u;
}

std::optional<double> price_conversion(const CostUnits& from, const CostUnits& to) {
  if (from.cost_unit != to.cost_unit || from.factor == 0 || to.factor == 0) return std::nullopt;
  return from.factor / to.factor;
}

CostUnits set_cost_units(const fm::MultiMixArrays& merged) {
  const fm::Texts& p = merged.MB_ADEFPARMS;
  return cost_units(p.size() > 2 ? p[2] : std::string(), p.size() > 3 ? p[3] : std::string());
}

void build_set_table(SetParts set, const CostUnits& units) {
  OptimizerState& G = set.table;
  const fm::MultiMixArrays& M = set.merged;
  const std::map<std::string, SavedSum> saved = saved_sums(M, set.set, units);

  std::set<std::string> seen;
  double tons_total = 0, cost_total = 0;
  G.set_rows.clear();
  for (const fm::MergedIngredient& m : M.ingredients) {
    const fm::Row& r = m.cells;
    const std::string code = fm::trim(r.size() > fm::YMKOD ? r[fm::YMKOD] : std::string());
    if (!seen.insert(code).second) continue;
    // The first row of a code gives its name, price and valid flag.
    const std::string name = fm::own_name(fm::trim(m.name), fm::trim(m.formula));
    UltRow row(kCells, kBlank);
    row[fm::YMKOD] = code;
    row[fm::YMNAME] = name25(name);
    row[fm::YMPRICE] = r.size() > fm::YMPRICE ? r[fm::YMPRICE] : kBlank;
    const SavedSum& s = saved.at(code);
    put_saved(row, s);
    tons_total += s.tons;
    cost_total += s.cost;
    G.set_rows.push_back({std::move(row), m.in_stock, name});
  }
  G.NMBKCOZTON = MROUND(tons_total, 3);
  G.NMBKMALIYETI = MROUND(cost_total, 2);
}

void refresh_saved_solution(SetParts set, const CostUnits& units) {
  OptimizerState& G = set.table;
  fm::MultiMixArrays& M = set.merged;
  // The merged rows take each formula's saved shares, row by row of the same name.
  std::map<std::string, const fm::SFD_MANUPLATION*> by_code;
  for (const auto& o : set.set.AFASOBJARR)
    if (o && !o->missing()) by_code.emplace(fm::trim(o->SFKOD), o.get());
  auto carry = [&](auto& rows, std::size_t cell, const auto fm::Formula::*own_rows) {
    std::map<std::pair<std::string, std::string>, std::size_t> seen;
    for (auto& merged : rows) {
      const std::string code = fm::trim(merged.formula);
      const std::string name = fm::own_name(fm::trim(merged.name), code);
      const std::size_t k = seen[{code, name}]++;
      auto it = by_code.find(code);
      if (it == by_code.end()) continue;
      std::size_t n = 0;
      for (const auto& own : it->second->*own_rows)
        if (fm::trim(own.name) == name && n++ == k) {
          if (own.cells.size() > cell && merged.cells.size() > cell) merged.cells[cell] = own.cells[cell];
          break;
        }
    }
  };
  carry(M.ingredients, fm::YMKCOZUM, &fm::Formula::ingredients);
  carry(M.constraints, fm::BMKCOZUM, &fm::Formula::constraints);

  // The set-wide rows: saved tons and cost, and the current solution's differences to them.
  const std::map<std::string, SavedSum> saved = saved_sums(M, set.set, units);
  double tons_total = 0, cost_total = 0;
  for (SetWideRow& r : G.set_rows) {
    UltRow& row = r.cells;
    auto it = saved.find(fm::trim(row.empty() ? std::string() : row[fm::YMKOD]));
    const SavedSum s = it == saved.end() ? SavedSum{} : it->second;
    put_saved(row, s);
    tons_total += s.tons;
    cost_total += s.cost;
    if (fm::is_blank(ult_cell(row, fm::YMACOZUM))) continue;
    const double a = value_of(ult_cell(row, fm::YMACOZUM)), saved_amount = value_of(ult_cell(row, fm::YMKCOZUM));
    ult_cell(row, fm::YMKCFARKI) = a == 0 && saved_amount == 0 ? kBlank : format_number(a - saved_amount, 11, 3);
    ult_cell(row, kCostDiff) =
        format_number(value_of(ult_cell(row, kCurrentCost)) - value_of(ult_cell(row, kSavedCost)), 11, 2);
  }
  G.NMBKCOZTON = MROUND(tons_total, 3);
  G.NMBKMALIYETI = MROUND(cost_total, 2);
  if (G.NMBCOZSAY() > 0) {
    G.NMBKCFARKI = G.NMBCOZTON - G.NMBKCOZTON;
    G.NMBMALFARKI = set_cost_difference(G);
  }
}

std::size_t add_set_rows(OptimizerState& G, const fm::Formula& f) {
  if (G.set_rows.empty()) return 0;
  std::set<int> in_table;
  for (const SetWideRow& r : G.set_rows) in_table.insert(fm::row_code(r.cells));
  std::size_t added = 0;
  for (const fm::FormulaIngredient& g : f.ingredients) {
    const fm::Row& r = g.cells;
    const int code = fm::row_code(r);
    if (!in_table.insert(code).second) continue;
    const std::string& name = g.name;
    UltRow row(kCells, kBlank);
    row[fm::YMKOD] = std::to_string(code);
    row[fm::YMNAME] = name25(name);
    row[fm::YMPRICE] = r.size() > fm::YMPRICE ? r[fm::YMPRICE] : kBlank;
    G.set_rows.push_back({std::move(row), g.in_stock, name});
    ++added;
  }
  return added;
}

namespace {

// The set-wide row of an ingredient code; null when the table has none.
long shared_row(const OptimizerState& G, int code) {
  for (std::size_t j = 0; j < G.set_rows.size(); ++j)
    if (fm::row_code(G.set_rows[j].cells) == code) return long(j);
  return -1;
}

// Row i of formula object `o` takes the set's price and/or flag; true when it
// changed (the object is then marked to be written).
bool give_shared(fm::SFD_MANUPLATION& o, std::size_t i, const std::string* price, const bool* valid) {
  bool touched = false;
  fm::Row& r = o.ingredients[i].cells;
  if (price && r[fm::YMPRICE] != *price) {
    r[fm::YMPRICE] = *price;
    o.mark_changed(fm::Formula::kIngredients);
    touched = true;
  }
  if (valid && o.ingredients[i].in_stock != *valid) {
    o.ingredients[i].in_stock = *valid;
    o.mark_changed(fm::Formula::kStock);
    touched = true;
  }
  if (touched) o.mark_object_changed();
  return touched;
}

// Sets the price and/or flag of every row of `code` in the formulas and the
// merged rows; the formulas that changed are marked to be written. The one
// place where the set's price and flag reach their copies.
std::size_t spread(SetParts set, int code, const std::string* price, const bool* valid) {
  std::size_t changed = 0;
  for (const auto& o : set.set.AFASOBJARR) {
    if (!o || o->missing()) continue;
    bool touched = false;
    for (std::size_t i = 0; i < o->ingredients.size(); ++i)
      if (fm::row_code(o->ingredients[i].cells) == code) touched = give_shared(*o, i, price, valid) || touched;
    changed += touched;
  }
  fm::MultiMixArrays& M = set.merged;
  for (fm::MergedIngredient& m : M.ingredients) {
    if (fm::row_code(m.cells) != code) continue;
    if (price) m.cells[fm::YMPRICE] = *price;
    if (valid) m.in_stock = *valid;
  }
  if (changed > 0) set.set.mark_changed();
  return changed;
}

} // namespace

std::size_t set_shared_price(SetParts set, int code, const std::string& price) {
  const long j = shared_row(set.table, code);
  if (j >= 0) set.table.set_rows[std::size_t(j)].cells[fm::YMPRICE] = price;
  return spread(set, code, &price, nullptr);
}

std::size_t set_shared_validity(SetParts set, int code, bool valid) {
  OptimizerState& G = set.table;
  const long j = shared_row(G, code);
  if (j >= 0) G.set_rows[std::size_t(j)].valid = valid;
  return spread(set, code, nullptr, &valid);
}

std::size_t share_set_prices(SetParts set) {
  const OptimizerState& G = set.table;
  std::size_t changed = 0;
  for (const SetWideRow& r : G.set_rows) {
    const std::string price = r.cells[fm::YMPRICE];
    changed += spread(set, fm::row_code(r.cells), &price, &r.valid);
  }
  return changed;
}

std::size_t take_prices_of(SetParts set, const fm::Formula& f) {
  const OptimizerState& G = set.table;
  std::size_t taken = 0;
  for (const fm::FormulaIngredient& g : f.ingredients) {
    const int code = fm::row_code(g.cells);
    const long j = shared_row(G, code);
    if (j < 0) continue;
    const std::string& price = g.cells[fm::YMPRICE];
    const bool valid = g.in_stock;
    const bool set_valid = G.set_rows[std::size_t(j)].valid;
    bool took = false;
    if (G.set_rows[std::size_t(j)].cells[fm::YMPRICE] != price) {
      set_shared_price(set, code, price);
      took = true;
    }
    if (set_valid != valid) {
      set_shared_validity(set, code, valid);
      took = true;
    }
    taken += took;
  }
  return taken;
}

bool join_set_prices(SetParts set, fm::SFD_MANUPLATION& o) {
  const OptimizerState& G = set.table;
  bool changed = false;
  for (std::size_t i = 0; i < o.ingredients.size(); ++i) {
    const long j = shared_row(G, fm::row_code(o.ingredients[i].cells));
    if (j < 0) continue;
    const std::string& price = G.set_rows[std::size_t(j)].cells[fm::YMPRICE];
    const bool valid = G.set_rows[std::size_t(j)].valid;
    changed = give_shared(o, i, is_text_number(fm::trim(price)) ? &price : nullptr, &valid) || changed;
  }
  if (changed) set.set.mark_changed();
  return changed;
}

std::size_t drop_unused_set_rows(SetParts set) {
  OptimizerState& G = set.table;
  std::set<int> held;
  for (const auto& o : set.set.AFASOBJARR)
    if (o)
      for (const fm::FormulaIngredient& g : o->ingredients) held.insert(fm::row_code(g.cells));
  std::size_t dropped = 0;
  for (std::size_t j = G.set_rows.size(); j-- > 0;) {
    if (held.count(fm::row_code(G.set_rows[j].cells))) continue;
    G.set_rows.erase(G.set_rows.begin() + long(j));
    ++dropped;
  }
  return dropped;
}

double set_cost_difference(const OptimizerState& G) { return MROUND(G.NMBMALIYETI - G.NMBKMALIYETI, 2); }

void add_set_solution(OptimizerState& G, const CostUnits& units, bool optimal) {
  // Each result names its set-wide row; the maximum copies of split rows name none.
  std::vector<const ResultPair*> result_of(G.set_rows.size(), nullptr);
  for (const ResultPair& r : G.MBRESULTS3)
    if (r.row >= 0 && std::size_t(r.row) < result_of.size() && !result_of[std::size_t(r.row)])
      result_of[std::size_t(r.row)] = &r;
  // The solution this solve replaced becomes the previous one only when it was an
  // optimum: the previous amounts and their total are always the last optimum's.
  const fm::SolveRecord& solve = G.set_solve();
  const bool replaced = solve.replaced_an_optimum(), previous = solve.has_previous();
  if (replaced) G.NMBOCOZTON = G.NMBCOZTON;
  double tons_total = 0, cost_total = 0;
  for (std::size_t j = 0; j < G.set_rows.size(); ++j) {
    UltRow& row = G.set_rows[j].cells;
    const bool is_valid = G.set_rows[j].valid;
    if (replaced) ult_cell(row, fm::YMOCOZUM) = ult_cell(row, fm::YMACOZUM);
    // Invalid rows were left out of the programme; unpriced ones show no amount.
    if (!is_valid || !result_of[j] || fm::is_blank(ult_cell(row, fm::YMPRICE))) {
      ult_cell(row, fm::YMACOZUM) = ult_cell(row, kCurrentCost) = ult_cell(row, kCostDiff) = kBlank;
      if (solve.count >= 2) ult_cell(row, fm::YMCFARKI) = kBlank;
      continue;
    }
    const std::string& text = result_of[j]->value;
    const bool marked = text.find('*') != std::string::npos;
    const double a = value_of(text) / 100.0;
    tons_total += MROUND(a, 6);
    std::string shown = format_number(a, 11, 3);
    if (marked) {
      const std::string m = "*" + fm::trim(shown);
      shown = std::string(m.size() < 11 ? 11 - m.size() : 0, ' ') + m;
    }
    ult_cell(row, fm::YMACOZUM) = shown;
    if (!optimal) {
      // The values a solve without optimum stopped at are no result: no prices,
      // differences or costs are shown for them, only the amounts and their marks.
      for (std::size_t c : {std::size_t(fm::YMAZFIAT), std::size_t(fm::YMCFARKI), std::size_t(fm::YMKCFARKI),
                            kCurrentCost, kCostDiff})
        ult_cell(row, c) = kBlank;
      continue;
    }
    ult_cell(row, fm::YMAZFIAT) = result_of[j]->price;
    // The differences are those of the amounts as the cells show them (3 decimals):
    // an amount that did not change differs by 0.000, not by its rounding.
    const double shown_a = MROUND(a, 3);
    if (solve.count >= 2) {
      const double p = value_of(ult_cell(row, fm::YMOCOZUM));
      ult_cell(row, fm::YMCFARKI) = !previous || (a == 0 && p == 0) ? kBlank : format_number(shown_a - p, 11, 3);
    }
    const double s = value_of(ult_cell(row, fm::YMKCOZUM));
    ult_cell(row, fm::YMKCFARKI) = a == 0 && s == 0 ? kBlank : format_number(shown_a - s, 11, 3);
    const double c = MROUND(a * value_of(ult_cell(row, fm::YMPRICE)) * units.factor, 14);
    cost_total += c;
    ult_cell(row, kCurrentCost) = format_number(c, 11, 2);
    ult_cell(row, kCostDiff) = format_number(c - value_of(ult_cell(row, kSavedCost)), 11, 2);
  }
  G.NMBCOZTON = MROUND(tons_total, 3);
  if (!optimal) {
    G.NMBCOFARKI = G.NMBKCFARKI = G.NMBMALIYETI = G.NMBMALFARKI = 0;
    return;
  }
  G.NMBCOFARKI = previous ? G.NMBCOZTON - G.NMBOCOZTON : 0;
  G.NMBKCFARKI = G.NMBCOZTON - G.NMBKCOZTON;
  G.NMBMALIYETI = cost_total;
  G.NMBMALFARKI = set_cost_difference(G);
}

void clear_set_table(OptimizerState& G) {
  G.set_rows.clear();
  G.NMBMALIYETI = G.NMBOMALIYETI = 0;
  G.NMBCOZTON = G.NMBOCOZTON = G.NMBCOFARKI = 0;
  G.NMBKCOZTON = G.NMBKCFARKI = G.NMBKMALIYETI = G.NMBMALFARKI = 0;
}

} // namespace zeva::optimizer
