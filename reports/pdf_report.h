#pragma once
// Report-to-PDF conversion: XQPDF turns one report text file into an A4 PDF
// with a page header (program name, title, date line), a chapter title bar on
// the first page, the report text in Courier-Bold 8 pt and "Sayfa n" footers.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "reports/pdf_writer.h"

namespace zeva {

// What the next PDF is made of. The report writers that offer PDF output clear
// it, fill the title and date line, write the PDF text file and only then set
// the chapter (has_chapter). Texts are UTF-8.
struct PdfChapters {
  std::string title;      // document title (the report's company, trimmed)
  std::string date_line;  // "Tarih: ... - Saat: ..."
  std::string chapter_title;
  std::filesystem::path text_file;
  bool has_chapter = false;
  void clear() { *this = PdfChapters{}; }
};

// The reports' part of the session (platform/session.h).
struct ReportState {
  PdfChapters APDFCHAPTERS;  // the chapters of the next PDF
};
ReportState& report_state();

inline constexpr const char* kPdfOutFolder = "PDF_Out";
inline constexpr const char* kPdfDataFolder = "PDF_Data";
inline constexpr const char* kPdfTextName = "pdfteks1.txt";
inline constexpr const char* kPdfReportName = "ZEVA_Tuvo_Cozum_Sonuclari.pdf";

// <data root>/PDF_Out, created when missing (the report writers call this
// before they write the PDF text). Empty, with *ec set and *why saying why in
// the program's words, when it cannot be made, or is a link or another user's
// folder (platform/checked_folder.h).
std::filesystem::path pdf_out_folder(const std::filesystem::path& data_root, std::error_code* ec = nullptr,
                                     std::string* why = nullptr);
std::filesystem::path pdf_text_file(const std::filesystem::path& data_root);   // PDF_Out/pdfteks1.txt
std::filesystem::path pdf_report_file(const std::filesystem::path& data_root); // PDF_Out/ZEVA_Tuvo_...pdf
// <program folder>/PDF_Data/, with its closing "/": the width tables' folder.
std::string pdf_font_folder(const std::filesystem::path& prog_folder);

// A UTF-8 text as it goes into a PDF: Turkish letters folded to plain ones
// (TRENDIRECT2), then Windows-1254 bytes ('?' for what the code page lacks).
std::string pdf_text(std::string_view utf8);
// A report file's bytes (UTF-8 or Windows-1254, LF or CR LF line ends) as PDF
// text with CR LF line ends.
std::string pdf_report_body(std::string_view file_bytes);

namespace pdf {

class XQPDF : public VEDUZ {
public:
  using VEDUZ::VEDUZ;

  // The header's date line, already PDF text.
  std::string date_line;

  void HEADER() override;
  void FOOTER() override;
  void CHAPTERTITLE(int number, const std::string& title);
  void CHAPTERBODY(const std::string& path);
  void PRINTCHAPTER(int number, const std::string& title, const std::string& path);
};

} // namespace pdf

// Writes the PDF of `chapters` to <data root>/PDF_Out/ZEVA_Tuvo_Cozum_Sonuclari.pdf,
// with the width tables of <program folder>/PDF_Data. True when the file was
// written. On failure *failure holds the writer's "PDF Error" box, the previous
// PDF (if any) is left as it was and no partial file remains.
bool make_report_pdf(const PdfChapters& chapters, const std::filesystem::path& prog_folder,
                     const std::filesystem::path& data_root, std::filesystem::path* written = nullptr,
                     Notice* failure = nullptr);

// Starts a viewer on a PDF; false with the reason when it cannot be started.
using PdfViewer = std::function<bool(const std::filesystem::path& pdf, std::string* why)>;

// The whole PDF report command of both modes: writes the PDF of `chapters`,
// records it as the last report (CLASTREPFILE the PDF; CLASTREPTEXT empty, as
// a PDF has no text for the pad) and opens it with `viewer` (open_pdf_viewer
// when unset). False, with nothing recorded and no viewer started, when the
// PDF could not be written (the writer's notice to `tell`). True once it is
// written; a viewer that could not be started gives the "Uyarı..." notice of
// viewer_failure_text.
bool make_and_show_report_pdf(const PdfChapters& chapters, const std::filesystem::path& prog_folder,
                              const std::filesystem::path& data_root, const PdfViewer& viewer,
                              const NoticeFn& tell);

// Opens a PDF in the desktop's default viewer (xdg-open, started with an
// argument vector). False, with the reason, when no viewer could be started.
bool open_pdf_viewer(const std::filesystem::path& pdf, std::string* error = nullptr);

// The warning's text when a written PDF could not be shown: it names the file,
// so the user can open it by hand.
std::string viewer_failure_text(const std::filesystem::path& pdf, const std::string& reason);

} // namespace zeva
