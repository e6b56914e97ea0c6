#pragma once
// Copying the results of a solve into the solution columns of the formula rows,
// and the per-formula view of a multi-mix solution.
#include <string>
#include <vector>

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

// Multi-mix, the results of `results` into the merged rows `merged` of the set
// they were solved for: MB_ADDRESULTS_YM when LMBYMAKTAR, then MB_ADDRESULTS_BM
// when LMBBMAKTAR.
void MB_DOCOZAKTAR(formula::MultiMixArrays& merged, OptimizerState& results);
void MB_ADDRESULTS_YM(formula::MultiMixArrays& merged, OptimizerState& results);  // MBRESULTS1 -> merged ingredient rows
void MB_ADDRESULTS_BM(formula::MultiMixArrays& merged, OptimizerState& results);  // MBRESULTS2 -> merged constraint rows
void MB_ADDRESULTS_MB(OptimizerState& results);  // MBRESULTS3 -> set-wide row cells 7..12

// One formula of a set, cut out of the set's merged multi-mix rows (`merged`,
// with the results and solve record of `results`) into the formula `into` (the
// set formula shown in the windows) with its solution columns in per-formula
// units (percent of the formula, values per unit of mix). A production amount
// of 0 leaves the divided cells blank.
class GETSFAFROMMBSOL {
public:
  // nFormula: 1-based position in set.AMBSETDATA.
  GETSFAFROMMBSOL(std::size_t nFormula, formula::OpenFormula& into, const formula::SetState& set,
                  const formula::MultiMixArrays& merged, const OptimizerState& results);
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
  formula::OpenFormula& F_;
  const formula::SetState& S_;
  const formula::MultiMixArrays& M_;
  const OptimizerState& G_;
  std::string CACTFKOD_;
  std::size_t NFSIRA_ = 0;
  std::string CACTDFILE_;
  double NPRDAMOUNT_ = 0;
  std::vector<LimitShadows> limit_shadows_;
};

} // namespace zeva::optimizer
