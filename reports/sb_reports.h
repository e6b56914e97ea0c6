#pragma once
// The single-formula solution reports: the detailed report (SONUCDOSYA) and the
// summary report (SONUCOZET), for a solve or for the formula's saved solution.
// The text builders are pure; the writers put the text where it belongs.
#include <filesystem>
#include <string>

#include "platform/message_service.h"
#include "reports/report_text.h"
#include "reports/report_view.h"

namespace zeva::reports {

// The detailed report's lines.
ReportText detailed_report(const SolveView& view, const ReportClock& clock);

// The summary report: the text report (with its title block) and the PDF text
// (without it), which differ only there and in the blank line before the end mark.
struct SummaryTexts {
  ReportText report;
  ReportText pdf;
  std::string title;      // the trimmed company: the PDF's title
  std::string date_line;  // "Tarih: <date> - Saat: <time>"

  // Both texts empty, then the text report's title block: the program line,
  // the title and the date line centred, and an empty line.
  SummaryTexts(std::string title_text, std::string date);
  SummaryTexts() = default;
  // A line of both texts.
  void both(std::string_view line) {
    report.line(line);
    pdf.line(line);
  }
};
SummaryTexts summary_report(const SolveView& view, const ReportClock& clock);

// The report file beside the data file: its path without extension plus ".TXT";
// "Adsız.TXT" in the data folder when no data file is open.
std::filesystem::path report_file_for(const SolveView& view);

// Writes the detailed report through RFILEANDTEXT; true when written.
// False with the box in *failure.
bool write_detailed_report(const SolveView& view, const ReportClock& clock, Notice* failure);

// Writes the summary by view.params.NFORMAT: 1 the text report through
// RFILEANDTEXT, 2 the PDF text into <data root>/PDF_Out/pdfteks1.txt (and the
// chapter into APDFCHAPTERS); any other format writes nothing. APDFCHAPTERS is
// rebuilt either way (title and date line; the chapter only after a written PDF text).
// A failed text report gives its box in *failure.
bool write_summary_report(const SolveView& view, const ReportClock& clock, const std::filesystem::path& data_root,
                          Notice* failure);

// Texts of the reports.
inline constexpr const char* kProgramLine = "ZEVA_Tuvo S 1.2";
inline constexpr const char* kProgramTitle = "ENDÜŞÜK MALİYETLİ TEKLİ ve ÇOKLU KARMA YEM FORMÜLÜ HAZIRLAMA PROGRAMI";
inline constexpr const char* kSummaryChapter = "ÖZET ÇÖZÜM SONUÇLARI:";
inline constexpr const char* kSavedSummaryChapter = "ÖZET KAYITLI ÇÖZÜM SONUÇLARI:";

} // namespace zeva::reports
