#pragma once
// The least-cost solves. solve() builds the linear programme of one formula,
// solves it by the two-phase revised simplex and hands back a SolveResult; it
// reads the formula and its options only and writes nothing. take_solve puts a
// result into the formula it solved and into the result rows of an
// OptimizerState; a report-mode solve is finished by finish_solve once the
// report data is known. Nothing here shows a message: outcome() says what the
// caller tells the user.
//
// SB_ROPTIMIZER and MB_ROPTIMIZER, the same solves over the program's open
// formula and open set, are mixes/open_formula_solves.h.
#include <string>
#include <vector>

#include "common/report_file.h"
#include "formula/set_document.h"
#include "optimizer/catalogue.h"

namespace zeva::optimizer {

// Solves formula `f` in `mode`. A refusal, a stop or a solve without optimum is
// in outcome(); RESULT() becomes 1 once take_solve (finish_solve in Report mode)
// has recorded an ending, never in BuildOnly mode.
SolveResult solve(const formula::Formula& f, SolveMode mode, const SolveOptions& options = {});

// What a solve of `f` leaves: the copy flags LYMAKTAR and LBMAKTAR set (every
// mode but BuildOnly); after an ending (not in Report mode) the cost and the
// counter recorded in `f`, the result rows SBYMRESULTS and SBBMRESULTS of
// `results` replaced, and in CopyResults mode the results copied into the
// rows of `f` (DOCOZAKTAR).
void take_solve(SolveResult& r, formula::OpenFormula& f, OptimizerState& results);
// Report mode, after the report data: the cost and the counter recorded in
// `f` and the result rows replaced, as take_solve does after an ending.
// RESULT() becomes 1.
void finish_solve(SolveResult& r, formula::OpenFormula& f, OptimizerState& results);

// Solves a set: the merged rows of the formulas of `set` (in its row order,
// each at its production amount) with its set-wide ingredient rows (an invalid
// row stays out). A set with a missing formula is refused; a formula that could
// not be read has no rows and no part in the solve.
SolveResult solve_set(const formula::SetDocument& set, const SolveOptions& options = {});
// What a set's solve leaves: the copy flags LMBYMAKTAR and LMBBMAKTAR of
// `results` set (unless a formula was missing); after an ending the set's costs
// NMBMALIYETI and NMBOMALIYETI and its solve record in `set`, the result rows
// MBRESULTS1..3 in `results`. RESULT() becomes 1 then.
void take_set_solve(SolveResult& r, formula::SetDocument& set, OptimizerState& results);

// Position (1-based) of the catalogue row named cName: exact name first, then
// the 12-character rule of ratio parts; 0 when none.
std::size_t SCANEXTRUNC(const std::vector<CatalogueRow>& catalogue, const std::string& cName);
// Non-zero coefficients of the named constraint row as whole-number texts.
std::vector<std::string> KATBUL(const SolveResult& r, const std::string& cName);

} // namespace zeva::optimizer
