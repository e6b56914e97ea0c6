#pragma once
// What the optimizer leaves for the editors, the reports and the copy into the
// formula rows: the result rows of the last solve of each mode, the copy flags
// and the sweep's results. The optimizer's part of the session
// (platform/session.h), reached through optimizer::state(). The single-mix
// costs and counters (NFCMALIYETI, NFOCMALIYETI, NCOZUMSAY, CSBOPTI) live with
// the open formula (formula::sb().solve()); the set's costs, totals, set-wide
// rows and solve record with the open set (formula/set_document.h).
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

struct OptimizerState {
  Results SBYMRESULTS;   // per ingredient column of the single-mix programme
  Results SBBMRESULTS;   // per catalogue constraint row (rows, then maximum copies)
  Results MBRESULTS1;    // per column of the multi-mix programme
  Results MBRESULTS2;    // per catalogue constraint row of the set
  Results MBRESULTS3;    // per catalogue set-wide ingredient row (rows, then maximum copies)

  bool LYMAKTAR = false;    // single-mix ingredient results wait to be copied
  bool LBMAKTAR = false;    // single-mix constraint results wait to be copied
  bool LMBYMAKTAR = false;  // multi-mix ingredient results wait to be copied
  bool LMBBMAKTAR = false;  // multi-mix constraint results wait to be copied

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
};

OptimizerState& state();

} // namespace zeva::optimizer
