#pragma once
// The formula model: the open formula (single-mix), the formula type that the
// formula objects of a set share with it, the set rows and the merged multi-mix
// arrays. Everything here belongs to the GUI thread.
//
// The formula layer's part of the session (platform/session.h) is FormulaState,
// reached through formula::state() or the shortcuts sb(), mb(), mbset(), reader().
//
// Cells. Every row is a vector of UTF-8 texts. Number cells hold text numbers:
// right-aligned, 11 characters, "." as decimal point; a cell of blanks (or an
// empty text) means "no value". Cell YMKOD / BMKOD holds the row's code as a
// plain decimal whole number ("12", "105"), read with row_code().
//
// Positions. The cell enums below are 0-based C++ indices. Functions that carry
// the historic upper-case names (DELMATROW, DELAKTYMSATS, ...) take 1-based row
// and column numbers, as their callers count them.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formula/row_rules.h"

namespace zeva::formula {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;
using Matrix = std::vector<Row>;          // Matrix[constraint row][ingredient column]
using Texts = std::vector<std::string>;
using Flags = std::vector<bool>;

// Ingredient row (ACFYMGIR), 12 cells.
enum YmCell : std::size_t {
  YMKOD = 0,     // ingredient code, whole number 0..999 (reference code; >100: a similar ingredient of the one 100 below)
  YMNAME,        // name (padded as stored; the record's `name` holds it trimmed)
  YMPRICE,       // price per unit of weight; blank = unpriced
  YMFIX,         // fixed inclusion %, or blank
  YMLLIMIT,      // minimum inclusion %, or blank
  YMULIMIT,      // maximum inclusion %, or blank
  YMACOZUM,      // current solution %
  YMAZFIAT,      // highest entering price; "< 0.000" right-aligned when negative
  YMOCOZUM,      // previous solution
  YMCFARKI,      // current - previous, 3 decimals
  YMKCOZUM,      // saved solution (the one in the data file)
  YMKCFARKI,     // current - saved, 3 decimals
  YM_CELLS       // = 12
};

// Constraint row (ACFBMGIR), 13 cells.
enum BmCell : std::size_t {
  BMKOD = 0,     // row code: 1..100 reference nutrients, >100 ratio/group/combination rows
  BMNAME,        // name, padded to 25 where the system builds it
  BMUNIT,        // unit ("Oran" for ratio rows, "%" for group/combination rows)
  BMFIX,         // fixed value, or blank
  BMLLIMIT,      // minimum, or blank
  BMULIMIT,      // maximum, or blank
  BMACOZUM,      // value in the current solution
  BMSPRICE,      // shadow price
  BMKMYYUZ,      // current value on 100 % dry matter
  BMOCOZUM,      // previous value
  BMCFARKI,      // current - previous
  BMKCOZUM,      // saved value (the one in the data file)
  BMKCFARKI,     // current - saved
  BM_CELLS       // = 13
};

// Report parameters (AFDEFPARMS), 8 texts, 0-based.
enum ParmIndex : std::size_t {
  PRM_KIND = 0,     // one-letter text, "K"
  PRM_MIXER,        // mixer capacity, "1000.00"
  PRM_CURRENCY,     // "Krş", "TL", "Cent" or "$"
  PRM_WEIGHT,       // "Kg" or "Ton"
  PRM_COMPANY,      // 40 characters
  PRM_FEED,         // 40 characters
  PRM_PREPARER,     // 40 characters
  PRM_SAVEDCOST,    // saved cost, 11 wide with 3 decimals, or 11 blanks
  PRM_COUNT         // = 8
};

// Row-name conventions.
inline constexpr const char* kWeightRow = "AGIRLIK";
inline constexpr const char* kDryMatterRow = "KM";
inline constexpr std::size_t kBmNameWidth = 25;       // BMADI field width
inline constexpr std::size_t kMaxMatrixColumns = 107; // what the YMBMAT field of a data file holds

// --- small helpers on cells -------------------------------------------------

// 11 blanks: an empty text-number cell.
const std::string& blank11();
// Filler of the merged matrix cells outside a formula's block: a full-width text number.
const std::string& merged_filler();
// True for an empty text or one of blanks only.
bool is_blank(const std::string& cell);
// The code cell of a row as a whole number (0 when blank or not a number).
int row_code(const Row& row);
void set_row_code(Row& row, int code);
// Numeric value of a text-number cell; blank or unreadable gives 0.
double cell_value(const std::string& cell);
// A fresh ingredient / constraint row of blank cells.
Row blank_ingredient_row();
Row blank_constraint_row();
// {"K", "1000.00", "Krş", "Kg", 40 blanks x3, 11 blanks}
Texts default_parameters();
// A mixer capacity (AFDEFPARMS element 2) the reports can use: a number above 0.
// The reports compute every mixer amount from it, so any other text (a file
// once held "TL" there) is replaced by the default when read or entered.
bool is_mixer_capacity(const std::string& text);

// What kind a constraint row is: formula/row_rules.h.

// --- the formula type -------------------------------------------------------

// One ingredient of a formula: its stored row (12 cells), its trimmed name and
// its stock flag. The data file and the reports know the three as the entries
// of ACFYMGIR, ACFYMNAME and ALFYMSTK. The name is kept beside the cells, not
// derived from them: the data-file reader and the add dialog set it apart.
struct FormulaIngredient {
  Row cells;
  std::string name;
  bool in_stock = true;  // may enter the mix

  bool operator==(const FormulaIngredient&) const = default;
};

// One constraint row of a formula: its stored row (13 cells), its trimmed name
// and its trimmed unit (entries of ACFBMGIR, ACFBMNAME and ACFBMUNIT), and its
// kind. The kind is not stored in the data file: it is worked out from code,
// name and unit when the record is built from them (read or made), and copies of
// the record carry it.
struct FormulaConstraint {
  Row cells;
  std::string name;
  std::string unit;
  RowKind kind = RowKind::Nutrient;

  FormulaConstraint() = default;
  FormulaConstraint(Row row, std::string trimmed_name, std::string trimmed_unit);
  // A new name (and name cell, padded to 25): the kind follows it (a group row
  // changed into a combination row becomes one).
  void rename(const std::string& trimmed_name);

  bool operator==(const FormulaConstraint&) const = default;
};

// One field of each record, in order: row_names(rows) gives the trimmed names,
// row_cells(rows) the stored cells of formula and merged rows alike.
template <class Record, class Field>
std::vector<Field> record_fields(const std::vector<Record>& rows, Field Record::*field) {
  std::vector<Field> out;
  out.reserve(rows.size());
  for (const Record& r : rows) out.push_back(r.*field);
  return out;
}
template <class Record>
Texts row_names(const std::vector<Record>& rows) { return record_fields(rows, &Record::name); }
template <class Record>
Rows row_cells(const std::vector<Record>& rows) { return record_fields(rows, &Record::cells); }

// The position of the k-th (0-based) of `rows` (formula or merged rows) named
// `name`, or -1: rows of one name are matched by their order.
template <class Record>
long find_nth(const std::vector<Record>& rows, const std::string& name, std::size_t k = 0) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name && k-- == 0) return long(i);
  return -1;
}

// One formula: the rows, matrix, costs and changed flags that the open formula
// and every formula object of a set carry under the same names.
//
// An ingredient is one record and its matrix column; a constraint row is one
// record and its matrix row. The row operations below insert or erase a record
// and its matrix cells at once; nothing else changes the lengths once a formula
// is built, so that the matrix cannot fall out of step with the rows.
//
// Invariants (checked by invariants_hold()):
//  1. ACFMATRIX has one row per constraint row, and every matrix row has one cell per
//     ingredient (it may be empty while the formula has no ingredient).
//  2. Ingredient rows have 12 cells, constraint rows 13.
// The row operations keep them and set the changed flags of what they touch.
struct Formula {
  std::vector<FormulaIngredient> ingredients;
  std::vector<FormulaConstraint> constraints;
  Matrix ACFMATRIX;   // nutrient matrix, [constraint row][ingredient]
  Texts AFDEFPARMS;   // report parameters, 8 texts once read or saved

  double NFCMALIYETI = 0;   // cost of the current solution, 0 when none
  double NFKCMALIYETI = 0;  // cost of the saved solution (AFDEFPARMS element 8), 0 when none
  std::string SFKOD;        // code of the formula in the open set

  bool LFKCOZUM1 = false;   // some ingredient row has a saved solution
  bool LFKCOZUM2 = false;   // some constraint row has a saved solution
  bool LFRENABLED = false;  // set formula: saved solution and a matrix of at least 2 x 2

  std::size_t ingredient_count() const { return ingredients.size(); }
  std::size_t constraint_count() const { return constraints.size(); }
  // Parts of a formula whose changes since the last save are flagged.
  enum Part : unsigned {
    kIngredients = 1,  // LFYMDEG: ingredient rows
    kConstraints = 2,  // LFBMDEG: constraint rows
    kMatrix = 4,       // LFMATDEG: the matrix
    kParameters = 8,   // LFPARMDEG: report parameters (and the saved cost)
    kStock = 16,       // LFSTKDEG: stock flags
    kAllParts = 31
  };
  bool LFYMDEG() const { return changed_ & kIngredients; }
  bool LFSTKDEG() const { return changed_ & kStock; }
  bool LFBMDEG() const { return changed_ & kConstraints; }
  bool LFMATDEG() const { return changed_ & kMatrix; }
  bool LFPARMDEG() const { return changed_ & kParameters; }
  bool any_changed() const { return changed_ != 0; }
  // The changed flags of `parts` are set / cleared (a save clears what it wrote).
  void mark_changed(unsigned parts) { changed_ |= parts & kAllParts; }
  void clear_changed(unsigned parts = kAllParts) { changed_ &= ~parts; }
  // Takes the changed flags of `parts` from `other` (a copy of the formula).
  void copy_changed(const Formula& other, unsigned parts = kAllParts) {
    changed_ = (changed_ & ~parts) | (other.changed_ & parts);
  }
  // Adds the changed flags of `other` (merged into this one) to its own.
  void merge_changed(const Formula& other) { changed_ |= other.changed_; }

  // True when the invariants above hold; otherwise *why (if given) says which fails.
  bool invariants_hold(std::string* why = nullptr) const;

  // Position (0-based) of the first ingredient / constraint row of that exact
  // trimmed name, or -1.
  long find_ingredient(const std::string& name) const;
  long find_constraint(const std::string& name) const;

  // --- row operations, 0-based ---
  // Inserts an ingredient before `at` (at the end when `at` is past it): the row
  // (completed to 12 cells), its trimmed name taken from it, its stock flag and
  // its matrix column (`column`, one cell per constraint row; blank cells where
  // it has none). Returns its position. Sets LFYMDEG, LFSTKDEG, LFMATDEG.
  std::size_t insert_ingredient(std::size_t at, const Row& row, bool in_stock, const Row& column = {});
  // Erases ingredient `at` with its matrix column; nothing when out of range.
  // Sets LFYMDEG, LFSTKDEG (and LFMATDEG when a column went).
  void erase_ingredient(std::size_t at);
  // Inserts a constraint row before `at` (at the end when past it): the row
  // (completed to 13 cells), its trimmed name and unit taken from it, and its
  // matrix row (`cells`, one per ingredient; blank where it has none). Returns
  // its position. Sets LFBMDEG, LFMATDEG.
  std::size_t insert_constraint(std::size_t at, const Row& row, const Row& cells = {});
  // Erases constraint row `at` with its matrix row; nothing when out of range.
  // Sets LFBMDEG (and LFMATDEG when a matrix row went).
  void erase_constraint(std::size_t at);
  // No ingredient (no constraint row) any more: the records and the matrix
  // cells (rows) that belonged to them. No changed flag is set:
  // the caller builds the rows again.
  void clear_ingredients();
  void clear_constraints();

  // The same under the names the program uses, 1-based. Out-of-range numbers
  // change nothing.
  void DELFMATROW(std::size_t nRow);     // matrix row only; sets LFMATDEG
  void DELFMATCOL(std::size_t nCol);     // matrix column only; sets LFMATDEG
  void DELLAKTBMSATS(std::size_t nRow) { if (nRow > 0) erase_constraint(nRow - 1); }
  void DELAKTYMSATS(std::size_t nIndex) { if (nIndex > 0) erase_ingredient(nIndex - 1); }

  // Adds an ingredient (a constraint row) at the end with blank matrix cells;
  // returns its 0-based position.
  std::size_t add_ingredient(const Row& row, bool in_stock) { return insert_ingredient(ingredient_count(), row, in_stock); }
  std::size_t add_constraint(const Row& row) { return insert_constraint(constraint_count(), row); }

  // The parts whose changed flags are set (Part bits).
  unsigned changed_parts() const { return changed_; }

private:
  unsigned changed_ = 0;  // Part bits changed since the last save
};

// While it lives, the row operations on a formula leave its changed flags as
// they were: the formula is being read or built, not edited.
class KeepChangedFlags {
public:
  explicit KeepChangedFlags(Formula& f) : f_(f), was_(f.changed_parts()) {}
  ~KeepChangedFlags() {
    f_.clear_changed();
    f_.mark_changed(was_);
  }
  KeepChangedFlags(const KeepChangedFlags&) = delete;
  KeepChangedFlags& operator=(const KeepChangedFlags&) = delete;

private:
  Formula& f_;
  unsigned was_;
};

// The highest constraint-row code above 100 in a formula (100 when none).
int highest_bm_code(const Formula& f);
// Sets LFKCOZUM1 (LFKCOZUM2) when some ingredient (constraint) row holds a saved
// solution; never clears them.
void mark_saved_solutions(Formula& f);

// --- the outcome of a solve ---------------------------------------------------

// The outcome of the last solve of the open formula or of the set: one value,
// held by its owner (OpenFormula, optimizer::OptimizerState), read under the
// names the program uses (NCOZUMSAY, CSBOPTI, NFOCMALIYETI; NMBCOZSAY, CMBOPTI;
// whether it is out of date) and changed by the owner's members only, so that
// the status picture, the cost boxes, the save and the reports never see a mix
// of two solves.
struct SolveRecord {
  int count = 0;             // solves since the formula (the set) was loaded
  std::string optimum;       // "E" optimum, "H" none, "" before any solve
  int outdated_at = -1;      // `count` when an edit put the solution columns out of
                             // date (until the next solve); -1 while they are not
  double previous_cost = 0;  // a formula's cost of the solve before
  std::string before;        // how the solve before the last ended ("E", "H", "")
  bool uncertain = false;    // the last solve ended without an answer the optimizer could
                             // certify (its figures are no plan, and the limits may be right)
  bool previous_optimum = false;  // a solve has replaced an optimum (has_previous)

  // The record after `count` solves, the last ending `optimum`; a previous cost
  // is that of an optimum before.
  static SolveRecord after(int count, std::string optimum = {}, double previous_cost = 0) {
    SolveRecord r;
    r.count = count;
    r.optimum = std::move(optimum);
    r.previous_cost = previous_cost;
    r.previous_optimum = previous_cost != 0;
    return r;
  }

  bool outdated() const { return count > 0 && outdated_at == count; }
  // The solution columns the last solve replaced held an optimum: they are the
  // previous solution now. A point of a solve without optimum never is, so the
  // previous solution and its cost (kept only for an optimum) are one solve's.
  bool replaced_an_optimum() const { return count >= 2 && before == "E"; }
  // The previous-solution columns hold an optimum (the last one before the current
  // solve); without one they are blank, and so are their differences.
  bool has_previous() const { return previous_optimum; }
  // A solve has ended.
  void solved(bool optimal, bool uncertified = false) {
    ++count;
    before = optimum;
    previous_optimum = previous_optimum || before == "E";
    optimum = optimal ? "E" : "H";
    uncertain = !optimal && uncertified;
  }
  // An edit has put the solution out of date (until the next solve).
  void outdate() {
    if (count > 0) outdated_at = count;
  }
};

// --- the open formula (single-mix globals) ----------------------------------

struct OpenFormula : Formula {
  // The outcome of the formula's last solve (with NFCMALIYETI, the current cost).
  const SolveRecord& solve() const { return solve_; }
  int NCOZUMSAY() const { return solve_.count; }                 // solves since the formula was loaded
  const std::string& CSBOPTI() const { return solve_.optimum; }  // "E" optimum, "H" none, "" before any solve
  double NFOCMALIYETI() const { return solve_.previous_cost; }   // cost of the previous solution

  // Set mode: the formula changed since it was taken from its object of the
  // set, and must go back into it (LSETFDEG); set by changed() only, cleared
  // by set_object_current() only.
  bool LSETFDEG() const { return set_changed_; }
  // The editors' write-back or a solve changed `parts`: their changed flags
  // are set, and LSETFDEG.
  void changed(unsigned parts);
  // The formula and its object of the set hold the same: it went back into it,
  // or was taken from it or from the set's solution.
  void set_object_current() { set_changed_ = false; }

  // A solve of this formula has ended: `cost` (0 without optimum) becomes the
  // current cost, the last non-zero one the previous, the counter rises.
  void record_solve(bool optimal, double cost);
  // An edit has put the solution columns out of date (until the next solve).
  void outdate_solution() { solve_.outdate(); }
  // The solution columns are the formula's as it was loaded.
  void solution_current() { solve_.outdated_at = -1; }
  // A set's formula shows the set's solve (its counter, "E"/"H" and whether it
  // is out of date) and, as its previous cost, its share of the solve before.
  void take_set_solve(const SolveRecord& set, double previous_cost);
  // The outcome as given (a formula loaded or built anew).
  void take_solve(const SolveRecord& r) { solve_ = r; }

private:
  SolveRecord solve_;
  bool set_changed_ = false;  // LSETFDEG
};

// What the data-file reader keeps beside the model.
struct ReaderState {
  Texts ACONVBMNAME;        // rows whose unit the last read converted
  int NSONBMKOD = 100;      // highest constraint-row code above 100 handed out
  bool MATSOURCEFLAG = false; // ingredient data from the reference matrix (setting
                              // QENrmdo "1"): set at start-up and by the shell's
                              // source command, read by every read and write
  // Next free code for a derived (ratio, group, combination) row: raises NSONBMKOD.
  int next_bm_code() { return ++NSONBMKOD; }
};

// --- the open set -----------------------------------------------------------

class SFD_MANUPLATION;  // formula object, formula/formula_object.h

// One formula of the set file.
struct SetRow {
  std::string KNAME;    // formula code (trimmed; may hold "_")
  std::string PAMOUNT;  // production amount, text number (trimmed)
  std::string DFPAN;    // data-file name: a single file name inside DATAFOLDER
  bool missing = false; // its data file was not found when the set was read:
                        // kept in the set, but the set cannot be solved
};

struct SetState {
  std::vector<SetRow> AMBSETDATA;
  // One object per row of AMBSETDATA, same order. A missing row has a placeholder
  // object with RESULT 0 and missing() true; merges skip it.
  std::vector<std::shared_ptr<SFD_MANUPLATION>> AFASOBJARR;
  std::string CMBSETTANIM;  // set description ("Tanımsız..." when none)

  // Some formula objects differ from their data files (each marked LFDEG).
  bool LSETDEG() const { return changed_; }
  // A formula object was changed (and marked LFDEG).
  void mark_changed() { changed_ = true; }
  // Every changed formula object was written to its data file.
  void mark_written() { changed_ = false; }

  // A set can be solved only when no formula is missing.
  bool has_missing() const;

private:
  bool changed_ = false;  // LSETDEG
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
// unit, the code of its formula and the kind of its formula's row.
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

// --- the formula layer's part of the session ---------------------------------

struct FormulaState {
  OpenFormula sb;       // the open formula
  ReaderState reader;   // reader bookkeeping and the ingredient-data source
  SetState set;         // the open set
  MultiMixArrays mb;    // merged arrays of the open set
};

FormulaState& state();
inline OpenFormula& sb() { return state().sb; }
inline ReaderState& reader() { return state().reader; }
inline SetState& mbset() { return state().set; }
inline MultiMixArrays& mb() { return state().mb; }

// Empties the open formula: arrays empty, costs 0, NCOZUMSAY 0, CSBOPTI "",
// changed flags, LFKCOZUM1/2, LFRENABLED and LSETFDEG FALSE. SFKOD and the reader's
// ACONVBMNAME stay.
void SB_MI_DISABLE(OpenFormula& m);

// Copies a formula (object) into the open formula `m`: arrays deep-copied, SFKOD,
// NFKCMALIYETI, NFCMALIYETI and the flags taken, LSETFDEG FALSE. NFOCMALIYETI,
// NCOZUMSAY and CSBOPTI stay. The reader's NSONBMKOD becomes the formula's
// highest code above 100, so that codes handed out next are not in use.
void GETSFORMULAARRS(OpenFormula& m, ReaderState& reader, const Formula& source);  // SFD_MANUPLATION is a Formula

} // namespace zeva::formula
