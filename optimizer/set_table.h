#pragma once
// The set-wide ingredient rows of a set (OptimizerState::set_rows):
// one row per distinct ingredient code of the set, with the price the set
// shares, the set-wide amount limits and the solutions and costs summed over
// every formula in tons and money. The all-ingredient window shows them, the
// multi-mix solve reads their limits and fills their solution cells, the
// multi-mix reports print them.
//
// Money: an amount in tons times a price per weight unit, times the factor of
// the set's currency and weight unit (cost_units), gives money in the currency
// of the cost columns. Every cost of the multi-mix mode uses this one rule, and
// so does a single-formula report whose units are not the formula's
// (price_conversion).
#include <cstddef>
#include <optional>
#include <string>

#include "formula/formula_model.h"
#include "optimizer/optimizer_state.h"

namespace zeva::optimizer {

// What the set-wide commands work on: a set's formulas and rows, the merged rows
// of its formulas, and its set-wide rows with the set's totals. The program's
// open set hands in the session's (mixes::open_set_parts()).
struct SetParts {
  formula::SetState& set;
  formula::MultiMixArrays& merged;
  OptimizerState& table;
};

struct CostUnits {
  std::string currency;    // the set's currency; "Krş" when it has none
  std::string weight;      // the set's weight unit; "Kg" when it has none
  std::string price_unit;  // currency + "/" + weight
  std::string cost_unit;   // currency of the cost columns: "TL" for Krş and TL, "$" for Cent and $
  double factor = 1;       // tons x price x factor = money in cost_unit
};
// From a currency and a weight unit as the formulas store them (blanks trimmed).
CostUnits cost_units(const std::string& currency, const std::string& weight);
// What a price (or a cost per weight unit) in `from` units is multiplied by to
// be the same money in `to` units (Krş/Kg to TL/Ton: 10). Nothing when the two
// are different money: Krş and TL are one, Cent and $ another.
std::optional<double> price_conversion(const CostUnits& from, const CostUnits& to);
// The set's units: elements 3 and 4 of MB_ADEFPARMS.
CostUnits set_cost_units(const formula::MultiMixArrays& merged);

// Builds the set-wide rows (cells, valid flag and name) from the merged ingredient
// rows and the set rows, with the saved solutions in tons and their costs, and
// sets NMBKCOZTON and NMBKMALIYETI. A code takes its name, price and valid flag
// from its first row in merged order (formulas in set order). Set-wide limits
// start blank.
void build_set_table(SetParts set, const CostUnits& units);

// After the set's formulas were written: the merged rows take each formula's
// saved solution again, and the set-wide rows their saved tons and cost (and the
// current solution's differences to them), with NMBKCOZTON and NMBKMALIYETI.
void refresh_saved_solution(SetParts set, const CostUnits& units);

// The codes of a formula that the set-wide rows lack (a formula of the set
// gained ingredients) become rows at their end: code, name and price, valid as
// the formula's stock flag says, no set-wide amount. Nothing when the table is not built yet. Returns the
// number of rows added.
std::size_t add_set_rows(OptimizerState& table, const formula::Formula& f);

// The set-wide row of an ingredient is the one owner of its price and valid flag
// in the set. The price (or flag) of ingredient `code` becomes `price` (`valid`)
// in its set-wide row, in every row of that code of every formula (marked to be
// written when it changed) and of the merged rows. Returns the formulas changed.
std::size_t set_shared_price(SetParts set, int code, const std::string& price);
std::size_t set_shared_validity(SetParts set, int code, bool valid);
// Every formula and merged row takes the price and valid flag of its
// ingredient's set-wide row (a set is opened or formulas join it). Returns the
// number of changes made to formulas (0: they agreed with the set already).
std::size_t share_set_prices(SetParts set);
// A formula that comes back from its own windows: a price or valid flag typed
// there that differs from the set's becomes the set's, for every formula.
// Returns the ingredients whose price or flag the set took from it.
std::size_t take_prices_of(SetParts set, const formula::Formula& f);

// A formula about to join the open set (before the set is merged again) takes
// the set's price (when it is a number) and valid flag of every ingredient the
// set has already, and is marked to be written when that changed.
bool join_set_prices(SetParts set, formula::SFD_MANUPLATION& o);

// The set-wide rows whose ingredient no formula of the set holds any more go,
// with their set-wide amounts, valid flags and names. Returns how many went.
std::size_t drop_unused_set_rows(SetParts set);

// Puts the results of a multi-mix solve (MBRESULTS3, each naming its row) into
// the set-wide rows: current tons, shadow price, previous tons and
// the differences, costs; and the current totals (NMBCOZTON, NMBCOFARKI,
// NMBKCFARKI, NMBMALIYETI, NMBMALFARKI). Run after the solve was recorded
// (take_set_solve). A solve without optimum (`optimal` false) leaves only the
// amounts with their marks: shadow prices, differences and costs are blank, the
// cost totals 0. The previous amounts (and NMBOCOZTON) are the last optimum's:
// the solution a solve replaces becomes the previous one only when it was an
// optimum, and without one they and their differences are blank.
void add_set_solution(OptimizerState& table, const CostUnits& units, bool optimal = true);

// The set's current cost minus its saved cost, as its two totals show them (2
// decimals): NMBMALFARKI, the Fark III footer, and the difference box.
double set_cost_difference(const OptimizerState& table);

// Empties the set-wide rows and sets every multi-mix total to 0.
void clear_set_table(OptimizerState& table);

} // namespace zeva::optimizer
