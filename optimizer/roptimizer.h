#pragma once
// The least-cost optimizers. SB_ROPTIMIZER solves the open formula
// (formula::sb()), MB_ROPTIMIZER the open multi-mix set (formula::mb() with the
// set-wide ingredient rows of optimizer::state()). Each object does its job in
// its constructor: it builds the linear programme, solves it by the two-phase
// revised simplex and leaves the results in the result rows of
// optimizer::state(). It shows no message: outcome() says what the caller tells
// the user. The caller reads RESULT(), LOPTI_ and outcome() and drops the object.
#include <string>
#include <vector>

#include "common/report_file.h"
#include "optimizer/catalogue.h"

namespace zeva::optimizer {

enum class SolveMode {
  Silent,       // results into the result rows only; no progress dialog
  CopyResults,  // results also copied into the formula rows (DOCOZAKTAR)
  Report,       // solved and stopped before the results: the caller asks for the
                // report data and then calls finish() (shell/single_reports.cpp)
  BuildOnly,    // the programme built (problem(), columns(), catalogue()) and not
                // solved: for callers that solve it themselves, as the price sweep
                // does with lp::sweep_prices. RESULT() stays 0; a refusal is in outcome().
};

class SB_ROPTIMIZER : public OptimizerBase {
public:
  // `warm`: a solver kept between the solves of one formula (the editors'), so
  // that a solve after a price change starts from the last optimal basis.
  SB_ROPTIMIZER(WindowHandle oOwner, SolveMode mode = SolveMode::Silent, lp::Solver* warm = nullptr);

  // Report mode, after the report data: the results into the result rows and the
  // open formula's costs and counter. RESULT() becomes 1.
  void finish();
  // True in report mode when the solve waits for finish().
  bool awaits_report() const { return awaits_report_; }

  // Report fields (filled from the report-data dialog).
  std::string CMCAPA_, CPBIRI_, CABIRI_, CSKADI_, CKYADI_, CHAZIR_;
  ReportType NRTIPI_ = ReportType::None;
  ReportFormat NFORMAT_ = ReportFormat::None;
  std::vector<std::string> AURETICI_;

  // Position (1-based) of the row named cName: exact name first, then the
  // 12-character rule of ratio parts; 0 when none.
  std::size_t SCANEXTRUNC(const std::string& cName) const;
  // Non-zero coefficients of the named constraint row as whole-number texts.
  std::vector<std::string> KATBUL(const std::string& cName) const;

private:
  bool SINDIZOLUSUMU();
  bool STKKONTROL();
  bool FIATSIZYEM();
  bool DELBMSINSIZ();
  void AUTOSOLUTION();
  void GETGLOBARRAYS();
  void SETEXIT();
  int find_row_for_part(const std::string& part, int formula) const override;
  SolveMode mode_;
  bool awaits_report_ = false;
};

class MB_ROPTIMIZER : public OptimizerBase {
public:
  explicit MB_ROPTIMIZER(WindowHandle oOwner);
  const Results& AULTRESULTS_() const { return ultres_; }
  // Formula codes of the set, in set order.
  const std::vector<std::string>& formula_codes() const { return codes_; }

private:
  bool SINDIZOLUSUMU();
  void STOKKONTROL();
  void FIATSIZYEM();
  void ULTYEMMADADD();
  void AUTOSOLUTION();
  void GETRESULTS();
  int find_row_for_part(const std::string& part, int formula) const override;
  std::vector<std::string> codes_;
  struct Ult {
    std::string name;
    std::string code;  // ingredient code: 1.0 in every column of that code
    std::vector<double> coef;
    Limits limits;
    int row = -1;  // its row in MB_ULTYMGIR; -1 for the maximum copy of a split row
  };
  std::vector<Ult> ult_;
};

} // namespace zeva::optimizer
