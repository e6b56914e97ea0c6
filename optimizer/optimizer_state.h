#pragma once
// What the optimizer leaves for the editors, the reports and the copy into the
// formula rows: the result rows of the last solve of each mode, the multi-mix
// costs and counters, the copy flags, and the set-wide ingredient rows that the
// all-ingredient window hands to the multi-mix solve. The optimizer's part of
// the session (platform/session.h), reached through optimizer::state().
// The single-mix costs and counters (NFCMALIYETI, NFOCMALIYETI, NCOZUMSAY,
// CSBOPTI) live with the open formula (formula::sb().solve()).
#include <memory>
#include <string>

#include "formula/formula_model.h"
#include "optimizer/simplex.h"
#include <vector>

namespace zeva::optimizer {

// One result of a solve: two 11-character texts and the row they belong to.
struct ResultPair {
  std::string value;  // solution share or row value, with its violation mark
  // Entering price, or the shadow price of the row's limit; of a row with a lower
  // and an upper limit, the one the row lies at (the other's is 0).
  std::string price;
  // The row it was computed for: the ingredient or constraint row of the formula
  // (of the merged arrays in multi-mix mode) or the set-wide ingredient row;
  // -1 for a row the programme added (the maximum copy of a row with two limits).
  int row = -1;
  // A row with a lower and an upper limit: the shadow price of each of them (the
  // reports print each limit on its line); blank otherwise.
  std::string lower_price{};
  std::string upper_price{};
  bool operator==(const ResultPair&) const = default;
};
using Results = std::vector<ResultPair>;

// Set-wide ingredient row of the open set: 15 texts, the cells of an ingredient
// row (formula::YmCell: YMKOD, YMNAME, ...; a row with a blank name is skipped)
// with YMFIX, YMLLIMIT and YMULIMIT the set-wide fixed, minimum and maximum
// amount in tons (blank = no limit) and the solution cells in tons, then the
// cost cells below.
using UltRow = std::vector<std::string>;
enum UltCell : std::size_t {
  YMTONMAL = formula::YM_CELLS,  // cost of the current amount
  YMKTONMAL,                     // cost of the saved amount
  ULT_CELLS = 15
};

// One set-wide ingredient row: entry j of what the set's data files and reports
// know as MB_ULTYMGIR (cells), MB_ULTYMSTK (valid flag) and MB_ULTYMNAME (name).
struct SetWideRow {
  UltRow cells;        // its 15 cells (UltCell)
  bool valid = true;   // valid for the set; an invalid row stays out of the solve
  std::string name{};  // the ingredient's name, not cut to the name cell's width
  bool operator==(const SetWideRow&) const = default;
};

struct OptimizerState {
  Results SBYMRESULTS;   // per ingredient column of the single-mix programme
  Results SBBMRESULTS;   // per catalogue constraint row (rows, then maximum copies)
  Results MBRESULTS1;    // per column of the multi-mix programme
  Results MBRESULTS2;    // per catalogue constraint row of the set
  Results MBRESULTS3;    // per catalogue set-wide ingredient row (rows, then maximum copies)

  double NMBMALIYETI = 0;   // cost of the set's current solution
  double NMBOMALIYETI = 0;  // cost of the solution before
  // Totals of the set-wide ingredient rows (tons and money of the whole set).
  double NMBCOZTON = 0;     // tons of the current solution
  double NMBOCOZTON = 0;    // tons of the solution before
  double NMBCOFARKI = 0;    // NMBCOZTON - NMBOCOZTON
  double NMBKCOZTON = 0;    // tons of the saved solutions
  double NMBKCFARKI = 0;    // NMBCOZTON - NMBKCOZTON
  double NMBKMALIYETI = 0;  // cost of the saved solutions
  double NMBMALFARKI = 0;   // current cost - saved cost, summed over the rows
  // The outcome of the last multi-mix solve (formula::SolveRecord), changed by
  // the members below only.
  const formula::SolveRecord& set_solve() const { return set_solve_; }
  int NMBCOZSAY() const { return set_solve_.count; }                 // multi-mix solves since the set was opened
  const std::string& CMBOPTI() const { return set_solve_.optimum; }  // "E" optimum, "H" none, "" before any solve
  // A multi-mix solve has ended.
  // `uncertain`: it ended without an answer the optimizer could certify.
  void record_set_solve(bool optimal, bool uncertain = false) { set_solve_.solved(optimal, uncertain); }
  // The set changed after its last solve: its solution no longer belongs to it.
  void outdate_set_solve() { set_solve_.outdate(); }
  // A set loaded or closed: no solve yet.
  void forget_set_solve() { set_solve_ = {}; }

  bool LYMAKTAR = false;    // single-mix ingredient results wait to be copied
  bool LBMAKTAR = false;    // single-mix constraint results wait to be copied
  bool LMBYMAKTAR = false;  // multi-mix ingredient results wait to be copied
  bool LMBBMAKTAR = false;  // multi-mix constraint results wait to be copied

  // The set-wide ingredient rows (optimizer/set_table.h builds them).
  std::vector<SetWideRow> set_rows;

  // What the last marginal price sweep left: one row per price step {price,
  // cost of the varied ingredient, cost of the set, tons of the set}, one row per
  // set-wide ingredient row {code, name, price, one amount per step}, and the
  // name of the varied ingredient.
  std::vector<std::vector<std::string>> AMEKOANAL;
  std::vector<std::vector<std::string>> AMEKOYMLIST;
  std::string CMEKOYMADI;

  // Iteration counter of the single-mix progress dialog, shared by all solves.
  unsigned alert_counter = 0;

  // The solver of the single-formula editors' solves, kept between them: a solve
  // after a change of prices only starts from the last optimal basis.
  std::shared_ptr<lp::Solver> editor_solver = std::make_shared<lp::Solver>();

private:
  formula::SolveRecord set_solve_;
};

OptimizerState& state();

} // namespace zeva::optimizer
