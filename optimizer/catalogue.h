#pragma once
// The linear programme of a formula or a set: its ingredient columns, its row
// catalogue, and the build steps both optimizers share. The catalogue holds the
// formula's constraint rows (a), the maximum copies of rows with two limits (b),
// the group rows added for combination rows (c), the ingredient limit rows (d)
// and, in multi-mix mode, the set-wide ingredient rows (e). A row with a limit
// is a row of the programme.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formula/formula_model.h"
#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/simplex.h"
#include "platform/message_service.h"

namespace zeva::optimizer {

using formula::LimitKind;

struct Limits {
  std::optional<double> fix, min, max;
  // The first that is set: fixed, minimum, maximum.
  LimitKind kind() const {
    return fix ? LimitKind::Fixed : min ? LimitKind::Minimum : max ? LimitKind::Maximum : LimitKind::None;
  }
  std::optional<double> value() const { return fix ? fix : min ? min : max; }
};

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
  int source = -1;         // (b), (c), the maximum copy of an (e) row: the catalogue row it came from
  int row = -1;            // (a): the formula (merged) constraint row; (e): the set-wide ingredient row
  int column = -1;         // (d): its ingredient column
  int formula = 0;         // formula index in a set (0 in single-mix mode)
  // (a), (b): the kind of its formula (merged) row; (c): a group row.
  formula::RowKind kind = formula::RowKind::Nutrient;
  int lp_row = -1;         // row of the programme, -1 when it has no limit
  Limits combination_limits;  // a combination row's limits before it was held at 0
  int companion = -1;      // a combination row with a limit: the group row that carries it

  // The programme's dual `dual` per unit of the limit as the windows and reports
  // show it: the change of the formula's unit cost. One formula's ingredient
  // limits and group and combination rows are shown in percent but held as
  // shares, so their shadow price per percentage point is a hundredth of the
  // dual. A set holds a formula's limits times its production amount and costs
  // its tons, so a dual is the set's cost per ton of the formula, the same
  // figure, and the same hundredth goes for its percent rows. Set-wide rows
  // are tons, as shown: their dual is the set's cost per ton.
  double shadow_price(double dual) const;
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

// Why a solve was refused before the simplex ran.
enum class Refusal {
  None,
  TooFewInStock,      // fewer than two ingredients in stock
  TooFewPriced,       // fewer than two priced ingredients
  TooFewLimits,       // fewer than two constraint rows with a limit
  RatioPartMissing,   // a ratio row names a row the formula lacks
  SetFormulaMissing,  // a formula of the set has no data file
};

// A limit that the values a solve without optimum ended with do not meet (the
// rows its result texts mark with "*").
struct UnmetLimit {
  int formula = 0;   // the formula of a set (0-based); -1 for a set-wide row
  std::string name;  // the constraint row or ingredient, as the programme names it
  std::string type;  // "Sabit", "Alt" or "Üst"
};

// The note and the reports' line on an ending the optimizer could not certify.
inline constexpr const char* kUncertainEnding =
    "Optimizasyon güvenilir bir çözüme ulaşamadı; bulunan değerler kullanılmamalı...";
inline constexpr const char* kUncertainStatus = "§ ÇÖZÜM DURUMU: Güvenilir Çözüm Bulunamadı.";

// What a solve leaves for its caller, who tells the user (shell::show_solve_outcome).
struct SolveOutcome {
  Refusal refusal = Refusal::None;
  std::string refusal_text;  // the message for the refusal; "" when none
  bool ran = false;          // the simplex ran
  lp::Status status = lp::Status::Stopped;  // how it ended, when it ran
  bool optimum = false;
  double cost = 0;           // of an optimum, 3 decimals; 0 otherwise
  // The method's own ending did not hold up when checked afresh and the safeguarded
  // re-solve decided the ending (lp::Solution::safeguarded).
  bool safeguarded = false;
  // The solve ended without an answer the optimizer could certify (lp::Status::Inaccurate:
  // neither the method's ending nor the safeguarded one held up when checked): not a
  // sign of limits that cannot be met.
  bool uncertain = false;
  // The note on an unbounded end, an iteration limit, an ending that could not be
  // certified or (multi-mix) a stop; "" when none.
  std::string end_note;
  // Without an optimum: the limits its last values do not meet, in catalogue order.
  std::vector<UnmetLimit> unmet;
};

// The progress dialog of a solve (optimizer/ui): ALERT (counter line and stop
// button) for the single-mix optimizer, ACTALERT (progress bar and stop button)
// for the multi-mix one.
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

// The modes of a formula's solve.
enum class SolveMode {
  Silent,       // results into the result rows only; no progress dialog
  CopyResults,  // results also copied into the formula rows (DOCOZAKTAR)
  Report,       // solved and stopped before the results: the caller asks for the
                // report data and then finishes it (finish_solve)
  BuildOnly,    // the programme built (problem(), columns(), catalogue()) and not
                // solved: for callers that solve it themselves, as the price sweep
                // does with lp::sweep_prices. RESULT() stays 0; a refusal is in outcome().
};

// What a solve reads beyond its formula (or set).
struct SolveOptions {
  WindowHandle owner = nullptr;       // owns the progress dialog
  // A solver kept between the solves of one formula (the editors'), so that a
  // solve after a price change starts from the last optimal basis.
  lp::Solver* warm = nullptr;
  // The single-mix progress dialog's step counter, shared by the solves
  // (OptimizerState::alert_counter); null: this solve's own.
  unsigned* alert_counter = nullptr;
};

// What a solve hands back: the programme it built, how it ended and the result
// texts of its last basis. It writes nothing; take_solve / take_set_solve put it
// into the formula and the result rows.
class SolveResult {
public:
  int RESULT() const { return NRESULT_; }
  WindowHandle owner() const { return owner_; }
  bool LOPTI_ = false;
  const SolveOutcome& outcome() const { return outcome_; }
  SolveMode mode() const { return mode_; }
  // Report mode: solved, and waiting for finish_solve after the report data.
  bool awaits_report() const { return awaits_report_; }
  // Formula codes of the set, in set order (a set's solve).
  const std::vector<std::string>& formula_codes() const { return codes_; }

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
  const Results& AULTRESULTS_() const { return ultres_; }
  double cost() const { return cost_; }
  // The shadow price of catalogue row i's own limit (0-based), as the windows and
  // reports show it: the change of the cost when that limit, in the unit it is
  // entered in, is lowered by one unit (a set's: per ton of the row's formula).
  // A combination row's limit is the one its group row carries; a ratio row's is
  // the ratio, not its rewritten row's right-hand side. Nothing for a row without
  // a limit of its own, and before the results of a solve.
  std::optional<double> limit_shadow_price(std::size_t i) const;

  // The entered limit of catalogue row nRow (1-based): fixed, else minimum, else maximum.
  std::optional<double> ACTSINVALUE(std::size_t nRow) const;
  // Violation mark of a value on catalogue row nRow (1-based): " *", two blanks,
  // or "" for a row without a limit.
  std::string ISARETVARMI(std::size_t nRow, double nValue, double nLimit, int nDecimals) const;

protected:
  friend void take_solve(SolveResult& r, formula::OpenFormula& f, OptimizerState& results);
  friend void finish_solve(SolveResult& r, formula::OpenFormula& f, OptimizerState& results);
  friend void take_set_solve(SolveResult& r, formula::SetDocument& set, OptimizerState& results);
  WindowHandle owner_ = nullptr;
  int NRESULT_ = 0;
  SolveMode mode_ = SolveMode::Silent;
  bool ended_ = false;  // the simplex ran to an end (not refused, not stopped, not only built)
  bool awaits_report_ = false;
  std::vector<std::string> codes_;
  SolveOutcome outcome_;
  std::vector<LpColumn> cols_;
  std::vector<CatalogueRow> cat_;
  std::size_t nbmsay_ = 0;
  lp::Problem lp_;
  lp::Solution sol_;
  Results ymres_, bmres_, ultres_;
  std::vector<std::optional<double>> limit_prices_;  // per catalogue row (limit_shadow_price)
  double cost_ = 0;
  std::vector<double> amounts_;  // production amount per formula (multi-mix)
};

// Common part of both optimizers: the build steps, the solve and the result texts.
class OptimizerBase : public SolveResult {
public:
  virtual ~OptimizerBase() = default;

protected:
  // Build steps shared by both modes.
  void BMUSTLIMADD();
  void ADDBMTYPE();
  bool SINKONTROL();  // false: a ratio part was not found (refused)
  void YEMMADADD();
  void finish_programme();  // rows without limit out, LP rows numbered, lp_ filled
  // Runs the simplex under the progress dialog (when one is installed and wanted)
  // and notes how it ended; false when the user stopped it.
  bool run_solve(DialogKind kind, bool with_dialog);
  void refuse(Refusal why, std::string text);
  void extract(bool multi);  // result texts, result_texts.cpp

  virtual int find_row_for_part(const std::string& part, int formula) const = 0;

  long next_code_ = 1;
  lp::Solver* warm_ = nullptr;    // re-solves from its last basis when only costs changed
  unsigned* alert_counter_ = nullptr;
};

// The ingredient column of ingredient row i (its cells, name and stock flag):
// code, name, price, stock and its limits as shares of the mix, each times
// scale (the production amount in multi-mix mode). Rows with a blank name are
// no column.
LpColumn ingredient_column(const formula::Row& row, std::size_t i, const std::string& name, bool in_stock,
                           double scale);
// The limit in a cell: blank gives none.
std::optional<double> cell_limit(const formula::Row& row, std::size_t cell);
const std::string& cell_at(const formula::Row& row, std::size_t cell);
// A matrix cell's value; missing or blank gives 0.
double matrix_value(const formula::Matrix& m, std::size_t r, std::size_t c);

} // namespace zeva::optimizer
