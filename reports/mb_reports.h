#pragma once
// The reports of a multi-mix set: the all-formula report (one row per
// ingredient of the set) and the detailed and summary reports of one formula of
// the set, each for the current multi-mix solution or for the saved solutions.
// The text builders are pure; the writers put the text where it belongs.
//
// Costs follow one rule in all of them: tons x price x the factor of the set's
// currency and weight unit, labelled with the currency of the cost columns
// (optimizer/set_table.h, cost_units).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_service.h"
#include "reports/report_text.h"
#include "reports/report_view.h"
#include "reports/sb_reports.h"

namespace zeva::reports {

// What the all-formula report reads.
struct SetReportView {
  bool saved = false;    // the saved solutions, not the current multi-mix solution
  bool optimum = true;   // the current solution is an optimum
  bool uncertain = false;  // no optimum: the optimizer could not certify its ending
  bool outdated = false; // the set changed after its current solution
  // Without an optimum: the limits its values break, one line each ("where - name (type)").
  std::vector<std::string> unmet;
  // The set-wide ingredient rows: 15 cells each (code, name, price, limits,
  // current tons, shadow price, previous tons and difference, saved tons,
  // current - saved, current cost, saved cost, cost difference).
  std::vector<std::vector<std::string>> rows;
  double current_tons = 0, saved_tons = 0, difference = 0;  // NMBCOZTON, NMBKCOZTON, NMBKCFARKI
  double current_cost = 0, saved_cost = 0;                  // NMBMALIYETI, NMBKMALIYETI
  std::string currency, weight;  // the set's (MB_ADEFPARMS elements 3 and 4)
  std::string description;       // CMBSETTANIM
  std::vector<std::string> producer_lines;
  std::string company, preparer;
  int format = 1;                // 1 text, 2 PDF
  std::string set_name;          // the set file's name without folder and extension; "" when it has none
  std::string data_folder;
};

// One ingredient and one constraint row of a formula of the set, as its rows hold them.
struct SetFormulaIngredient {
  long code = 0;
  std::string name, price;
  std::string solution;  // the share in percent (current or saved), blank when not in the solution
};
struct SetFormulaConstraint {
  long code = 0;
  std::string name, fix, min, max;
  std::string value;   // current value (or the saved one)
  std::string shadow;  // current shadow price (of the limit it lies at when it has two)
  // A row with a lower and an upper limit: the current shadow price of each.
  std::string lower_shadow{}, upper_shadow{};
};

// What the two reports of one formula read.
struct SetFormulaView {
  bool saved = false;
  bool has_solution = true;  // false: a saved-solution view of a formula without one
  bool optimum = true;       // the last multi-mix solve found an optimum (CMBOPTI is not "H")
  bool uncertain = false;    // no optimum: the optimizer could not certify its ending
  bool outdated = false;     // the set changed after its current solution
  std::vector<std::string> unmet;  // without an optimum: this formula's broken limits, "name (type)"
  std::vector<SetFormulaIngredient> ingredients;
  std::vector<SetFormulaConstraint> constraints;
  RAPORVERI params;          // currency and weight unit are the set's
  std::vector<std::string> producer_lines;
  std::string code;          // the formula's code in the set
  double amount = 0;         // its production amount, tons
  std::string data_file;     // its data-file entry in the set
  std::string set_name;      // the set file's name without folder and extension; "" when it has none
  std::string set_folder;    // the set file's folder (the data folder when it has none)
  std::string description;   // CMBSETTANIM
  std::string data_folder;
};

SummaryTexts all_formula_report(const SetReportView& view, const ReportClock& clock);
ReportText formula_detailed_report(const SetFormulaView& view, const ReportClock& clock);
SummaryTexts formula_summary_report(const SetFormulaView& view, const ReportClock& clock);

// The formula's unit cost from its shares and prices (the detailed report's).
double formula_unit_cost(const SetFormulaView& view);

// Report files: a single name in the data folder. The all-formula report takes
// the set file's name ("Adsız" without one); a formula's report its data-file
// entry with ".TXT" in place of its extension; a report of the saved solutions
// has kSavedReportSuffix after the name, so that it never replaces the report of
// the current one. Empty for an entry that is no single name.
inline constexpr const char* kSavedReportSuffix = "_KAYITLI";
std::filesystem::path all_formula_report_file(const SetReportView& view);
std::filesystem::path formula_report_file(const std::string& data_folder, const std::string& data_file,
                                          bool saved = false);

// The line a report of the current solution prints when the set changed after it.
inline constexpr const char* kOutdatedSolution =
    "Çözüm güncel değil: set, çözümden sonra değiştirildi; yeniden çözüm yapınız...";

// The writers: the text report through RFILEANDTEXT, or (format 2, for the
// all-formula report and the summary) the PDF text into <data root>/PDF_Out and
// the chapter into APDFCHAPTERS. True when the file was written; a text report
// that could not be written (or a data-file name that cannot name one) gives its
// box in *failure.
bool write_all_formula_report(const SetReportView& view, const ReportClock& clock,
                              const std::filesystem::path& data_root, Notice* failure);
bool write_formula_detailed_report(const SetFormulaView& view, const ReportClock& clock, Notice* failure);
bool write_formula_summary_report(const SetFormulaView& view, const ReportClock& clock,
                                  const std::filesystem::path& data_root, Notice* failure);

inline constexpr const char* kSetProgramTitleSaved = "ENDÜŞÜK MALİYETLİ TEKLİ VE ÇOKLU KARMA YEM FORMÜLÜ HAZIRLAMA PROGRAMI";

} // namespace zeva::reports
