#pragma once
// The open set as one document (SetDocument): its formulas (each a row of the
// set file with its formula object), the merged rows the multi-mix solve reads,
// the set-wide ingredient rows with the set's totals, and the outcome of the
// set's last solve. The session holds the program's one document (mbset());
// the functions below, the set file's (set_file.h), the merge's (merge.h) and
// the optimizer's set solve are handed the document they work on.
//
// The set-wide ingredient rows: one row per distinct ingredient code of the set,
// with the price the set shares, the set-wide amount limits and the solutions
// and costs summed over every formula in tons and money. The all-ingredient
// window shows them, the multi-mix solve reads their limits and fills their
// solution cells, the multi-mix reports print them.
//
// Money: an amount in tons times a price per weight unit, times the factor of
// the set's currency and weight unit (cost_units), gives money in the currency
// of the cost columns. Every cost of the multi-mix mode uses this one rule, and
// so does a single-formula report whose units are not the formula's
// (price_conversion).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/formula_model.h"

namespace zeva::formula {

class SFD_MANUPLATION;  // formula object, formula/formula_object.h

// --- the set's formulas -----------------------------------------------------

// One formula of the set file.
struct SetRow {
  std::string KNAME;    // formula code (trimmed; may hold "_")
  std::string PAMOUNT;  // production amount, text number (trimmed)
  std::string DFPAN;    // data-file name: a single file name inside DATAFOLDER
  bool missing = false; // its data file was not found when the set was read:
                        // kept in the set, but the set cannot be solved
  bool unreadable = false;  // its formula could not be read and the user went on:
                            // kept in the set (and its file), left out of the solve
  // The record's stored bytes of KNAME, PAMOUNT, DFPAN and DESCRI as the set
  // file held them; empty for a row made in memory. An unreadable row is
  // written back from them, as it was.
  std::vector<std::string> record{};
};

// One formula of the open set: its row of the set file and its formula object
// (the entries of AMBSETDATA and AFASOBJARR). The object is null until the
// set's formulas are read; a row whose formula could not be read (its file is
// missing or unreadable) has a placeholder object (placeholder()).
struct SetMember : SetRow {
  std::shared_ptr<SFD_MANUPLATION> object{};
};

// A record of the set file that is no formula of the set: refused when the set
// was read (its amount, its code), told and passed over, but kept in the set
// file as it was. `at` is its place (0-based) among the records a save writes.
struct RefusedRecord {
  std::size_t at = 0;
  std::vector<std::string> record;  // its stored bytes, as SetRow::record
};

// --- merged multi-mix arrays (built by AUGMENTATION) ------------------------

// One merged ingredient row: its stored cells (cell YMNAME reads
// "<code>_<name>"), its trimmed merged name, its stock flag and the code of the
// formula it belongs to.
struct MergedIngredient {
  static constexpr std::size_t kNameCell = YMNAME;
  static constexpr std::size_t kCellCount = YM_CELLS;
  Row cells;
  std::string name;
  bool in_stock = true;
  std::string formula;

  bool operator==(const MergedIngredient&) const = default;
};

// One merged constraint row: its stored cells, trimmed merged name, trimmed
// unit and the code of its formula.
struct MergedConstraint {
  static constexpr std::size_t kNameCell = BMNAME;
  static constexpr std::size_t kCellCount = BM_CELLS;
  Row cells;
  std::string name;
  std::string unit;
  std::string formula;
  RowKind kind = RowKind::Nutrient;

  bool operator==(const MergedConstraint&) const = default;
};

// Rows are grouped by formula in set order. Names read "<code>_<name>"; since a
// code may itself hold "_", the formula of a merged row is its `formula` (its
// code), never a split of its name.
//
// Invariants (checked by invariants_hold()): MB_ACMATRIX has one row per
// constraint row, and every matrix row one cell per ingredient. A row is one
// record, so its own parts cannot fall out of step; the row operations keep the
// matrix in step with the rows.
struct MultiMixArrays {
  std::vector<MergedIngredient> ingredients;  // the merged ingredient rows (MB_ACYMGIR)
  std::vector<MergedConstraint> constraints;  // the merged constraint rows (MB_ACBMGIR)
  Matrix MB_ACMATRIX;       // [constraint row][ingredient], block diagonal; cells outside
                            // a formula's block hold the 11-character text number "     0.0000"
  Texts MB_ADEFPARMS;       // 4 texts: company, preparer, currency, weight unit

  // Row operations, 0-based: each inserts or erases one row with its matrix
  // column (an ingredient) or matrix row (a constraint row). Matrix cells the
  // caller gives none for (past the end of `column` / `cells`) are
  // merged_filler(). An insert past the end appends; an erase out of range
  // does nothing.
  std::size_t insert_ingredient(std::size_t at, MergedIngredient e, const Row& column = {});
  void erase_ingredient(std::size_t at);
  std::size_t insert_constraint(std::size_t at, MergedConstraint e, Row cells = {});
  void erase_constraint(std::size_t at);

  void clear();
  bool invariants_hold(std::string* why = nullptr) const;
};

// --- set-wide ingredient rows -----------------------------------------------

// 15 texts: the cells of an ingredient row (YmCell: YMKOD, YMNAME, ...; a row
// with a blank name is skipped) with YMFIX, YMLLIMIT and YMULIMIT the set-wide
// fixed, minimum and maximum amount in tons (blank = no limit) and the solution
// cells in tons, then the cost cells below.
using UltRow = std::vector<std::string>;
enum UltCell : std::size_t {
  YMTONMAL = YM_CELLS,  // cost of the current amount
  YMKTONMAL,            // cost of the saved amount
  YMMALFARKI,           // current cost - saved cost
  ULT_CELLS = 15
};

// Cell c of a set-wide row, the row completed to its 15 cells first.
std::string& set_row_cell(UltRow& row, std::size_t c);

// One set-wide ingredient row: entry j of what the set's data files and reports
// know as MB_ULTYMGIR (cells), MB_ULTYMSTK (valid flag) and MB_ULTYMNAME (name).
// Its cost cells are written whole, in as many characters as the figure needs
// (at least 11), and their money is kept as numbers beside them: the cost
// difference is worked out from those, never read back from a text.
struct SetWideRow {
  UltRow cells;        // its 15 cells (UltCell)
  bool valid = true;   // valid for the set; an invalid row stays out of the solve
  std::string name{};  // the ingredient's name, not cut to the name cell's width
  double cost = 0;        // YMTONMAL's money: the current amount's cost (0 when blank)
  double saved_cost = 0;  // YMKTONMAL's money: the saved amount's cost (0 when blank)
  bool operator==(const SetWideRow&) const = default;
};

// --- the document -------------------------------------------------------------

struct SetDocument {
  std::vector<SetMember> members;  // the set's formulas in set order
  // The records of its file that the set refused, in file order; a save writes
  // them back at their places.
  std::vector<RefusedRecord> refused;
  std::string CMBSETTANIM;         // set description ("Tanımsız..." when none)

  MultiMixArrays merged;           // the merged rows of the formulas (MB_AC...)

  std::vector<SetWideRow> set_rows;  // the set-wide ingredient rows
  // The set's costs and the totals of the set-wide rows (tons and money of the
  // whole set).
  double NMBMALIYETI = 0;   // cost of the set's current solution
  double NMBOMALIYETI = 0;  // cost of the solution before
  double NMBCOZTON = 0;     // tons of the current solution
  double NMBOCOZTON = 0;    // tons of the solution before
  double NMBCOFARKI = 0;    // NMBCOZTON - NMBOCOZTON
  double NMBKCOZTON = 0;    // tons of the saved solutions
  double NMBKCFARKI = 0;    // NMBCOZTON - NMBKCOZTON
  double NMBKMALIYETI = 0;  // cost of the saved solutions
  // Current cost - saved cost: set_cost_difference().

  // The outcome of the last multi-mix solve, changed by the members below only.
  const SolveRecord& set_solve() const { return set_solve_; }
  int NMBCOZSAY() const { return set_solve_.count; }                 // multi-mix solves since the set was opened
  const std::string& CMBOPTI() const { return set_solve_.optimum; }  // "E" optimum, "H" none, "" before any solve
  // A multi-mix solve has ended. `uncertain`: it ended without an answer the
  // optimizer could certify.
  void record_set_solve(bool optimal, bool uncertain = false) { set_solve_.solved(optimal, uncertain); }
  // The set changed after its last solve: its solution no longer belongs to it.
  void outdate_set_solve() { set_solve_.outdate(); }
  // A set loaded or closed: no solve yet.
  void forget_set_solve() { set_solve_ = {}; }

  // Some formula objects differ from their data files (each marked LFDEG).
  bool LSETDEG() const { return changed_; }
  void mark_changed() { changed_ = true; }
  // Every changed formula object was written to its data file.
  void mark_written() { changed_ = false; }

  // The rows of the members, and members of these rows (no formula read yet;
  // a set made of them, without refused records).
  std::vector<SetRow> rows() const;
  void take_rows(const std::vector<SetRow>& rows);
  // A set can be solved only when no formula's file is missing.
  bool has_missing() const;
  // The formula object of member i (0-based), null for none or a placeholder.
  SFD_MANUPLATION* formula(std::size_t i) const;

private:
  SolveRecord set_solve_;
  bool changed_ = false;  // LSETDEG
};

// The session's open set.
SetDocument& mbset();

// --- cost units ---------------------------------------------------------------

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
CostUnits set_cost_units(const MultiMixArrays& merged);

// --- the set-wide rows ----------------------------------------------------------

// Builds the set-wide rows (cells, valid flag and name) from the merged ingredient
// rows and the set rows, with the saved solutions in tons and their costs, and
// sets NMBKCOZTON and NMBKMALIYETI. A code takes its name, price and valid flag
// from its first row in merged order (formulas in set order). Set-wide limits
// start blank.
void build_set_table(SetDocument& set, const CostUnits& units);

// After the set's formulas were written: the merged rows take each formula's
// saved solution again, and the set-wide rows their saved tons and cost (and the
// current solution's differences to them), with NMBKCOZTON and NMBKMALIYETI.
void refresh_saved_solution(SetDocument& set, const CostUnits& units);

// The codes of a formula that the set-wide rows lack (a formula of the set
// gained ingredients) become rows at their end: code, name and price, valid as
// the formula's stock flag says, no set-wide amount. Nothing when the table is
// not built yet. Returns the number of rows added.
std::size_t add_set_rows(SetDocument& set, const Formula& f);

// The set-wide row of an ingredient is the one owner of its price and valid flag
// in the set. The price (or flag) of ingredient `code` becomes `price` (`valid`)
// in its set-wide row, in every row of that code of every formula (marked to be
// written when it changed) and of the merged rows. Returns the formulas changed.
std::size_t set_shared_price(SetDocument& set, int code, const std::string& price);
std::size_t set_shared_validity(SetDocument& set, int code, bool valid);

// A row of a formula that took the set's price or stock flag in place of its
// own: what the user is told when a set is opened or a formula joins it.
struct TakenPrice {
  std::string formula;     // the formula's code
  int code = 0;            // the ingredient's code
  std::string ingredient;  // its name in the formula
  std::string had_price;   // the formula's own price (trimmed; "" for none)
  std::string price;       // the set's, now the formula's (had_price when that stayed)
  bool had_valid = true;   // the formula's own stock flag
  bool valid = true;       // the set's, now the formula's

  bool price_changed() const { return had_price != price; }
  bool operator==(const TakenPrice&) const = default;
};

// Every formula and merged row takes the price and valid flag of its
// ingredient's set-wide row (a set is opened or formulas join it). A price is
// the formula's already when it is the same number (or the same text). Returns
// the rows of formulas that changed, formula by formula in set order (none:
// they agreed with the set already); those formulas are marked to be written.
std::vector<TakenPrice> share_set_prices(SetDocument& set);
// A formula that comes back from its own windows: a price or valid flag typed
// there that differs from the set's becomes the set's, for every formula.
// Returns the ingredients whose price or flag the set took from it.
std::size_t take_prices_of(SetDocument& set, const Formula& f);

// A formula about to join the open set (before the set is merged again) takes
// the set's price (when it is a number) and valid flag of every ingredient the
// set has already, and is marked to be written when that changed. Returns its
// rows that changed.
std::vector<TakenPrice> join_set_prices(SetDocument& set, SFD_MANUPLATION& o);

// The set-wide rows whose ingredient no formula of the set holds any more go,
// with their set-wide amounts, valid flags and names. Returns how many went.
std::size_t drop_unused_set_rows(SetDocument& set);

// The set's current cost minus its saved cost, as its two totals show them (2
// decimals): the Fark III footer and the difference box.
double set_cost_difference(const SetDocument& set);

// Empties the set-wide rows and sets every multi-mix total to 0.
void clear_set_table(SetDocument& set);

} // namespace zeva::formula
