#pragma once
// The least-cost optimizers. SB_ROPTIMIZER solves the open formula
// (formula::sb()), MB_ROPTIMIZER the open multi-mix set (formula::mb() with the
// set-wide ingredient rows of optimizer::state()). Each object does its whole job
// in its constructor: it builds the linear programme, solves it by the two-phase
// revised simplex, and leaves the results in the result rows of
// optimizer::state(). The caller reads RESULT() and LOPTI_ and drops the object.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "optimizer/optimizer_state.h"
#include "optimizer/simplex.h"
#include "platform/message_service.h"

namespace zeva::optimizer {

// --- windows the solve talks to (implemented by optimizer/ui) ----------------

// The progress dialog of a solve: ALERT (counter line and stop button) for the
// single-mix optimizer, ACTALERT (progress bar and stop button) for the multi-mix one.
class SolveDialog {
public:
  virtual ~SolveDialog() = default;
  virtual bool LCANCEL() const = 0;   // the stop button was pressed
  virtual void ITERATION() = 0;       // one step: counter or bar, then pending events
  virtual void SHOWPBAR(int /*unit_size*/, int /*start*/, int /*max*/) {}  // ACTALERT only
  virtual void PROCEND() {}           // ACTALERT only: bar to its end
  virtual void close() = 0;           // hide and destroy
};
enum class DialogKind { Alert, ActAlert };
using SolveDialogFactory = std::function<std::unique_ptr<SolveDialog>(WindowHandle owner, DialogKind kind)>;
// Installs the factory (the GUI installs the real dialogs; without one a solve
// runs without a dialog and cannot be stopped). Returns the previous factory.
SolveDialogFactory set_solve_dialog_factory(SolveDialogFactory f);

class SB_ROPTIMIZER;
// The report step of the single-mix report mode (the solution reports implement it).
class SingleMixReporter {
public:
  virtual ~SingleMixReporter() = default;
  // The report-data dialog: fills CMCAPA_..CHAZIR_, NRTIPI_, NFORMAT_; false when cancelled.
  virtual bool PARMGIR(SB_ROPTIMIZER& opt) = 0;
  // Report header lines about the farm and the feed.
  virtual std::vector<std::string> URETICIDETAYI() { return {}; }
  virtual bool SONUCDOSYA(SB_ROPTIMIZER& opt) = 0;  // detailed report
  virtual bool SONUCOZET(SB_ROPTIMIZER& opt) = 0;   // summary report
};
std::shared_ptr<SingleMixReporter> set_single_mix_reporter(std::shared_ptr<SingleMixReporter> r);

// --- the linear programme of a formula or a set ------------------------------

struct Limits {
  std::optional<double> fix, min, max;
  // 1 fixed, 2 minimum, 3 maximum, 0 none: the first that is set.
  int kind() const { return fix ? 1 : min ? 2 : max ? 3 : 0; }
  std::optional<double> value() const { return fix ? fix : min ? min : max; }
};

// One row of the row catalogue: the formula's constraint rows (a), the maximum
// copies of rows with two limits (b), the group rows added for combination rows
// (c), the ingredient limit rows (d) and, in multi-mix mode, the set-wide
// ingredient rows (e). A row with a limit is a row of the programme.
struct CatalogueRow {
  enum Part { Constraint = 0, MaxCopy, CombinationGroup, IngredientLimit, SetWide };
  Part part = Constraint;
  std::string name;        // as the formula (or set) names it; in a set prefixed "<code>_"
  std::string own_name;    // without the formula prefix
  std::string type;        // "Sabit", "Alt", "Üst" or "Yok"
  Limits entered;          // the limits as entered (group/combination limits as fractions)
  Limits lp;               // the limit in the programme (exactly one set, or none)
  std::vector<double> coef;  // one per ingredient column
  long code = 0;           // unique within the programme
  int source = -1;         // (a) row a maximum copy or group row came from
  int column = -1;         // ingredient column of an ingredient limit row
  int formula = 0;         // formula index in a set (0 in single-mix mode)
  int lp_row = -1;         // row of the programme, -1 when it has no limit
  Limits combination_limits;  // a combination row's limits before it was held at 0
};

struct LpColumn {
  std::string code;        // ingredient code
  std::string name;        // name as the formula (or set) holds it
  std::optional<double> price;
  bool in_stock = true;
  Limits limits;           // shares (single-mix) or amounts (multi-mix)
  int formula = 0;
  int source_row = -1;     // the ingredient row it was read from
};

// Common part of both optimizers: the build steps, the solve and the extraction.
class OptimizerBase {
public:
  virtual ~OptimizerBase() = default;

  int RESULT() const { return NRESULT_; }
  WindowHandle owner() const { return owner_; }
  bool LOPTI_ = false;

  // After the solve (kept for the reports).
  const std::vector<LpColumn>& columns() const { return cols_; }
  const std::vector<CatalogueRow>& catalogue() const { return cat_; }
  const lp::Problem& problem() const { return lp_; }
  const lp::Solution& solution() const { return sol_; }
  lp::Status status() const { return sol_.status; }
  std::size_t NYMSAY_() const { return cols_.size(); }
  std::size_t NBMSAY_() const { return nbmsay_; }
  const Results& AYMRESULTS_() const { return ymres_; }
  const Results& ABMRESULTS_() const { return bmres_; }
  double cost() const { return cost_; }

  // The entered limit of catalogue row nRow (1-based): fixed, else minimum, else maximum.
  std::optional<double> ACTSINVALUE(std::size_t nRow) const;
  // Violation mark of a value on catalogue row nRow (1-based): " *", two blanks,
  // or "" for a row without a limit.
  std::string ISARETVARMI(std::size_t nRow, double nValue, double nLimit, int nDecimals) const;

protected:
  // Build steps shared by both modes.
  void BMUSTLIMADD();
  void ADDBMTYPE();
  bool SINKONTROL();  // false: a ratio part was not found (message shown)
  void YEMMADADD();
  void finish_programme();  // rows without limit out, LP rows numbered, lp_ filled
  void run_solve(SolveDialog* dialog, bool single_mix);
  void extract(bool multi);

  virtual int find_row_for_part(const std::string& part, int formula) const = 0;
  virtual void refuse_ratio(const std::string& row_name) = 0;

  WindowHandle owner_ = nullptr;
  int NRESULT_ = 0;
  std::vector<LpColumn> cols_;
  std::vector<CatalogueRow> cat_;
  std::size_t nbmsay_ = 0;
  lp::Problem lp_;
  lp::Solution sol_;
  Results ymres_, bmres_, ultres_;
  double cost_ = 0;
  long next_code_ = 1;
  std::vector<double> amounts_;  // production amount per formula (multi-mix)
};

class SB_ROPTIMIZER : public OptimizerBase {
public:
  // lMode: nullopt = silent (results into the result rows only), true = results
  // also copied into the formula rows, false = report mode.
  SB_ROPTIMIZER(WindowHandle oOwner, std::optional<bool> lMode = std::nullopt);

  // Report fields (filled by the report-data dialog).
  std::string CMCAPA_, CPBIRI_, CABIRI_, CSKADI_, CKYADI_, CHAZIR_;
  int NRTIPI_ = 0;
  int NFORMAT_ = 0;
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
  void refuse_ratio(const std::string& row_name) override;
  std::vector<std::vector<double>> matrix_;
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
  void refuse_ratio(const std::string& row_name) override;
  std::vector<std::string> codes_;
  struct Ult {
    std::string name;
    std::vector<double> coef;
    Limits limits;
  };
  std::vector<Ult> ult_;
};

// --- result texts --------------------------------------------------------------

// value formatted in `width` characters with `decimals` decimals after MROUND; a
// value that does not fit is shown with fewer decimals, never cut.
std::string fit_number(double value, int decimals, int width = 11, const std::string& prefix = "");
std::string pad_left(const std::string& s, std::size_t width = 11);
// Number of a result text: every "*" removed; blank gives 0.
double result_value(const std::string& text);

} // namespace zeva::optimizer
