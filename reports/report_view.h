#pragma once
// What the single-formula reports read: a read-only snapshot of a solve (or of
// the saved solution of the open formula) in the terms of the reports, so that
// the writers depend neither on the optimizer's nor on the formula model's
// types. Adapters build it (reports/sb_reporter.h).
#include <optional>
#include <string>
#include <vector>

#include "common/report_file.h"
#include "formula/row_rules.h"

namespace zeva::reports {

// Report parameters (RAPORVERI), as the report-data dialog leaves them.
struct RAPORVERI {
  std::string CMCAPAX = "1000.00";  // mixer capacity, a number text
  std::string CABIRIX = "Kg";       // weight unit
  std::string CPBIRIX = "Krş";      // currency
  std::string CSKADIX;              // company
  std::string CKYADIX;              // feed name
  std::string CHAZIRX;              // preparer
  ReportType NRTIPI = ReportType::Detailed;
  ReportFormat NFORMAT = ReportFormat::None;  // a summary's: text or PDF
};

// One ingredient column of the programme (unpriced and out-of-stock ingredients
// are not among them).
struct ReportColumn {
  long code = 0;
  std::string name;
  double price = 0;
  bool basic = false;        // in the final basis (possibly at level 0)
  double value = 0;          // share of the mix as a fraction; 0 when not basic
  double reduced_cost = 0;   // for a column that is not basic
  // The cost the solve worked with when it ended, when it differs from the
  // price: 0 after an end in phase 1 (no mix meets the limits). The unit cost
  // and the entering prices are computed from it.
  std::optional<double> cost;
  double working_cost() const { return cost.value_or(price); }
};

// One row of the row list: the constraint rows (the formula's, then the copies
// that carry the maximum of rows with two limits), then the other rows of the
// programme (ingredient limits, the group rows of combinations).
struct ReportRow {
  std::string name;
  long code = 0;
  formula::RowKind row_kind = formula::RowKind::Nutrient;  // of the formula's row; ingredient limits: nutrient
  std::string type;              // "Sabit", "Alt", "Üst" or "Yok"
  formula::LimitKind kind = formula::LimitKind::None;
  std::optional<double> limit;   // group, combination and ingredient limits as fractions
  std::vector<double> coef;      // one per column
  std::optional<double> shadow;  // rows with a limit (none in a saved-solution view)
  int column = -1;               // ingredient-limit row: its column, else -1
  // A combination row is held at 0; this is the limit it was entered with
  // (as a fraction), which its group row carries in the programme.
  formula::LimitKind combination_kind = formula::LimitKind::None;
  std::optional<double> combination_limit;
};

struct SolveView {
  bool saved = false;            // the formula's saved solution, not a solve
  bool has_solution = true;      // false: a saved-solution view of a formula without one
  bool optimum = false;
  bool uncertain = false;        // no optimum: the optimizer could not certify its ending
  std::vector<ReportColumn> columns;
  std::vector<ReportRow> rows;
  std::size_t constraint_rows = 0;  // rows 0..constraint_rows-1 are constraint rows
  std::vector<std::string> producer_lines;  // URETICIDETAYI
  RAPORVERI params;
  // The units of the formula's prices (its currency and weight unit). Money is
  // reported in the units of `params`, converted from these; empty: the same.
  std::string price_currency, price_weight;
  std::vector<std::string> bm_names;  // the names of the formula's constraint rows
  std::vector<std::string> bm_units;  // and their units
  std::string data_file;         // full path of the open data file, "" when none
  std::string data_folder;       // DATAFOLDER
};

} // namespace zeva::reports
