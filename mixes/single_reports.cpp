// The single-mix solve command, the PDF of the summary report, and the
// active-matrix and price-list reports.
#include <cstdio>
#include <system_error>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/report_file.h"
#include "common/turkish_text.h"
#include "common/work_folder.h"
#include "formula/data_file.h"
#include "formula/set_file.h"
#include "platform/checked_folder.h"
#include "formula/reference_data.h"
#include "optimizer/result_copy.h"
#include "optimizer/roptimizer.h"
#include "reports/pdf_report.h"
#include "reports/report_text.h"
#include "reports/sb_reporter.h"
#include "platform/cp1254.h"
#include "mixes/formula_editors.h"
#include "mixes/single_mix.h"

namespace zeva::mixes {

using formula::sb;

namespace {

constexpr std::size_t kLine = 100;
const char* const kEol = "\r\n";

std::string line(const std::string& s) { return reports::left(s, kLine) + kEol; }

// Trimmed, right-aligned in 11; a longer text keeps its first 11 characters.
std::string cell(const std::string& s) { return reports::right(trim(s), 11); }

std::string two(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%2d", n);
  return b;
}

} // namespace

// ---- solve and report ----------------------------------------------------------------

ReportShown SingleMix::COZUM() {
  // The report is of what the editors hold: they write back, then close.
  formula_editors().run(Occasion::Report, nullptr, [this] {
    hooks.close_children();
    return WorkOutcome::Changed;
  });
  hooks.close_pads();
  optimizer::OptimizerState& results = optimizer::state();
  optimizer::SolveResult solve =
      optimizer::solve(sb(), optimizer::SolveMode::Report, {owner, nullptr, &results.alert_counter});
  optimizer::take_solve(solve, sb(), results);
  hooks.solve_outcome(solve.outcome());
  // Without the report data the solve leaves no results.
  reports::RAPORVERI params;
  if (!solve.awaits_report() || !reports::PARMGIR(owner, &params)) return ReportShown::None;
  optimizer::finish_solve(solve, sb(), results);
  Notice failure;
  // The text report goes beside the formula, into the data folder.
  const fs::path folder = SBDATAFILE.empty() ? folder_set().DATAFOLDER : SBDATAFILE.parent_path();
  const bool written = report_written(
      folder, hooks.tell, &failure, [&] { return reports::write_solve_report(solve, sb(), params, &failure); },
      params.NRTIPI == ReportType::Summary && params.NFORMAT == ReportFormat::Pdf);
  if (!written) {
    tell(failure);
    return ReportShown::None;
  }
  optimizer::DOCOZAKTAR(sb(), results);
  if (params.NRTIPI == ReportType::Detailed || (params.NRTIPI == ReportType::Summary && params.NFORMAT == ReportFormat::Text)) {
    hooks.show_report();
    return ReportShown::Pad;
  }
  if (params.NRTIPI == ReportType::Summary && params.NFORMAT == ReportFormat::Pdf) {
    if (!TOPDF_OZET()) return ReportShown::None;
    return ReportShown::Pdf;
  }
  return ReportShown::None;
}

bool SingleMix::TOPDF_OZET() {
  return make_and_show_report_pdf(report_state().APDFCHAPTERS, folder_set().PROGFOLDER, folder_set().DATAROOT,
                                  hooks.open_pdf, hooks.tell);
}

// ---- list reports --------------------------------------------------------------------

fs::path temp_data_folder(const NoticeFn& tell) {
  // Made when missing (a change of the data root); a link in its place or
  // another user's folder is refused.
  CheckedFolder dir;
  std::string why;
  if (!open_work_folder(dir, folder_set().DATAROOT / "Temp_Data", &why, tell)) {
    pass_on(tell, error_notice("Geçici dizin oluşturulamadı...\r\n\r\n" + why));
    return {};
  }
  return dir.path();
}

bool report_written(const fs::path& folder, const NoticeFn& tell, Notice* failure, const std::function<bool()>& write,
                    bool pdf) {
  if (pdf) pdf_out_folder(folder_set().DATAROOT);  // a failure is told by the write
  FolderChange change(tell);
  std::string why;
  if (!begin_change_of(change, folder, &why)) {
    *failure = {"Hata...", "Rapor dosyası oluşturma başarısız!\r\n\r\n" + why, MsgIcon::Stop};
    return false;
  }
  return write();
}

std::string active_matrix_text(const formula::Texts& ingredients, const formula::Texts& rows,
                               const formula::Matrix& matrix, const std::string& file_base) {
  std::string out;
  const std::size_t n = ingredients.size();
  std::size_t first = 0;  // first ingredient of the block
  int block = 0;
  while (first < n || (block == 0 && n == 0)) {
    ++block;
    const bool b1 = block == 1;
    const std::size_t cols = b1 ? 6 : 7;
    std::string header = b1 ? "  " + reports::left("Besin Maddesi", 15) : "   ";
    for (std::size_t c = 0; c < cols; ++c) {
      if (b1 || c > 0) header += " ";
      const std::size_t k = first + c;
      header += k < n ? cell(ingredients[k]) : std::string(11, ' ');
    }
    int page = 0;
    int count = 59;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (count > 58) {
        ++page;
        if (page > 1) out += '\f';
        out += line("");
        if (b1 && page == 1) {
          out += line(reports::centre("ZEVA_Tuvo S 1.2 AKTİF MATRİS RAPORU", kLine));
          out += line("");
          out += line("  " + reports::left(file_base + ".QXD MATRİSİ", 73) + "Sayfa " + two(block) + "." +
                      std::to_string(page));
        } else {
          out += line(std::string(75, ' ') + "Sayfa " + two(block) + "." + std::to_string(page));
        }
        out += line("");
        out += line(page == 1 ? header : "");
        count = 6;
      }
      std::string l = "  ";
      if (b1) l += reports::left(rows[r], 15);
      for (std::size_t c = 0; c < cols; ++c) {
        const std::size_t k = first + c;
        const formula::Row* mrow = r < matrix.size() ? &matrix[r] : nullptr;
        l += " ";
        l += (k < n && mrow && k < mrow->size()) ? cell((*mrow)[k]) : std::string(11, ' ');
      }
      out += line(l);
      ++count;
    }
    out += '\f';
    first += cols;
    if (n == 0) break;
  }
  return out;
}

std::string price_list_text(const std::vector<PriceRecord>& records) {
  std::string out;
  out += line(std::string(10, ' ') + "ZEVA_Tuvo S 1.2 YEM MADDESİ FİYATLARI");
  out += line("");
  out += line(std::string(10, ' ') + reports::centre("YEM MADDESİ ADI", 25) + " " + reports::right("FİYATI", 11));
  out += line(std::string(5, ' ') + std::string(42, '-'));
  for (const PriceRecord& r : records)
    out += line(std::string(5, ' ') + reports::left(trim(r.KOD), 5) + reports::left(r.YM_ADI, 15) + " " +
                reports::right(trim(r.FIATI), 11));
  out += line(std::string(5, ' ') + std::string(42, '-'));
  std::string marks;
  for (int i = 0; i < 42; ++i) marks += "<>";
  out += line(std::string(5, ' ') + marks);
  return out;
}

bool SingleMix::DOAMATREPORT() {
  const auto& f = sb();
  const formula::Texts names = formula::row_names(f.ingredients);
  const formula::Texts rows = formula::row_names(f.constraints);
  const formula::Matrix matrix = f.ACFMATRIX;
  const std::string text = active_matrix_text(names, rows, matrix, SBDATAFILE.stem().string());
  const fs::path dir = temp_data_folder(hooks.tell);
  if (dir.empty()) return false;
  Notice failure;
  if (!report_written(dir, hooks.tell, &failure,
                      [&] { return RFILEANDTEXT(dir / "Aktif_Matris_Muhteva_Raporu.TXT", text, &failure); })) {
    tell(failure);
    return false;
  }
  hooks.show_report();
  return true;
}

bool SingleMix::DOHMFIATLIST() {
  formula::ReferenceMatrix rm;
  Notice failure;
  if (!formula::load_reference_matrix(rm, &failure)) {
    tell(failure);
    return false;
  }
  std::vector<PriceRecord> records;
  for (const auto& r : rm.records) records.push_back({std::to_string(r.KOD), r.YM_ADI, r.FIATI});
  const fs::path dir = temp_data_folder(hooks.tell);
  if (dir.empty()) return false;
  const std::string text = price_list_text(records);
  if (!report_written(dir, hooks.tell, &failure,
                      [&] { return RFILEANDTEXT(dir / "Yem_Maddesi_Fiyat_Listesi.TXT", text, &failure); })) {
    tell(failure);
    return false;
  }
  hooks.show_report();
  return true;
}

} // namespace zeva::mixes
