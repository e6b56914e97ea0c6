#pragma once
// Copying the results of a solve into the solution columns of the formula rows,
// and the per-formula view of a multi-mix solution.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"

namespace zeva::optimizer {

// Single-mix, the results of `results` into the formula `f` they were solved
// for: ADDRESULTS_YM when LYMAKTAR, then ADDRESULTS_BM when LBMAKTAR.
void DOCOZAKTAR(formula::OpenFormula& f, OptimizerState& results);
// The single-mix results waiting to be copied are dropped (the formula closed):
// LYMAKTAR and LBMAKTAR are set by the solve and cleared here and by the copies only.
void drop_waiting_results(OptimizerState& results);
void ADDRESULTS_YM(formula::OpenFormula& f, OptimizerState& results);  // SBYMRESULTS -> f's ingredient rows, cells 7..12
void ADDRESULTS_BM(formula::OpenFormula& f, OptimizerState& results);  // SBBMRESULTS -> f's constraint rows, cells 7..13

// Multi-mix, the results of `results` into the merged rows of the set they were
// solved for (with its solve record): MB_ADDRESULTS_YM when LMBYMAKTAR, then
// MB_ADDRESULTS_BM when LMBBMAKTAR.
void MB_DOCOZAKTAR(formula::SetDocument& set, OptimizerState& results);
void MB_ADDRESULTS_YM(formula::SetDocument& set, OptimizerState& results);  // MBRESULTS1 -> merged ingredient rows
void MB_ADDRESULTS_BM(formula::SetDocument& set, OptimizerState& results);  // MBRESULTS2 -> merged constraint rows
void MB_ADDRESULTS_MB(formula::SetDocument& set, const OptimizerState& results);  // MBRESULTS3 -> set-wide row cells 7..12

// Every formula object of `set` takes its share of the set's last solution
// (GETSFAFROMMBSOL into the object itself), with the share's cost as its cost,
// and is marked to be written; the set is marked changed.
void GETFRMLSFROMMBSOL(formula::SetDocument& set, const OptimizerState& results);
// What a set about to be saved keeps of its last solve: after an optimum that is
// still the set's, every formula its share (GETFRMLSFROMMBSOL); after a solve the
// set changed since, the formulas to be written drop their current solution
// (they keep their saved one); otherwise nothing changes.
void take_set_solution(formula::SetDocument& set, const OptimizerState& results);

// One formula of a set, cut out of the set's merged multi-mix rows (with the
// set's solve record and the results of `results`) into the formula `into`
// with its solution columns in per-formula units (percent of the formula,
// values per unit of mix). `into` is the formula's own object (the set's save),
// a copy (a report) or the set formula shown in the windows; its matrix, report
// parameters, flags and costs are the object's. A production amount of 0 leaves
// the divided cells blank. After a solve without optimum only the values and
// their marks are shown: no entering or shadow prices, no differences.
class GETSFAFROMMBSOL {
public:
  // nFormula: 1-based position in set.members.
  GETSFAFROMMBSOL(std::size_t nFormula, formula::Formula& into, const formula::SetDocument& set,
                  const OptimizerState& results);
  void GETADATA();
  void GET_ACYMGIR();
  void GET_ACBMGIR();
  void GET_ACMATRIX();
  const std::string& GETACTFKOD() const { return CACTFKOD_; }
  const std::string& GETACTDFILE() const { return CACTDFILE_; }
  double GETPRDAMOUNT() const { return NPRDAMOUNT_; }
  // After GET_ACBMGIR: per constraint row of the formula, the shadow prices of its
  // lower and its upper limit when it has both (blank otherwise); BMSPRICE holds
  // the one the row lies at.
  struct LimitShadows {
    std::string lower, upper;
  };
  const std::vector<LimitShadows>& limit_shadows() const { return limit_shadows_; }

private:
  formula::Formula& F_;
  const formula::SetDocument& S_;
  const OptimizerState& G_;
  // The object's matrix and parameters, taken by GETADATA before `into` (which
  // may be the object) changes.
  std::optional<std::pair<formula::Matrix, formula::Texts>> taken_;
  std::string CACTFKOD_;
  std::size_t NFSIRA_ = 0;
  std::string CACTDFILE_;
  double NPRDAMOUNT_ = 0;
  std::vector<LimitShadows> limit_shadows_;
};

} // namespace zeva::optimizer
