#include "reports/pdf_report.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/turkish_text.h"
#include "common/work_folder.h"
#include "platform/checked_folder.h"
#include "platform/cp1254.h"
#include "platform/session.h"
#include "reports/report_text.h"

namespace fs = std::filesystem;

namespace zeva {

ReportState& report_state() { return session().part<ReportState>(); }

namespace {
const char* const kProgramName = "ZEVA_Tuvo S 1.2";

} // namespace

fs::path pdf_out_folder(const fs::path& data_root, std::error_code* ec, std::string* why) {
  if (ec) ec->clear();
  // Made when missing (a change of the data root); a link in its place or
  // another user's folder is refused.
  CheckedFolder folder;
  std::string refusal;
  if (!open_work_folder(folder, data_root / kPdfOutFolder, &refusal)) {
    if (ec) *ec = std::error_code(errno ? errno : ENOTDIR, std::generic_category());
    if (why) *why = refusal;
    return {};
  }
  return folder.path();
}

fs::path pdf_text_file(const fs::path& data_root) { return data_root / kPdfOutFolder / kPdfTextName; }

fs::path pdf_report_file(const fs::path& data_root) {
  return data_root / kPdfOutFolder / kPdfReportName;
}

std::string pdf_font_folder(const fs::path& prog_folder) {
  return (prog_folder / kPdfDataFolder).string() + "/";
}

std::string pdf_text(std::string_view utf8) { return utf8_to_cp1254(TRENDIRECT2(utf8)); }

std::string pdf_report_body(std::string_view bytes) {
  std::string folded = pdf_text(reports::decode_report_bytes(bytes));
  // The cells break lines at CR and drop LF: give every line end both.
  std::string out;
  out.reserve(folded.size() + folded.size() / 50);
  for (const char c : folded) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

namespace pdf {

void XQPDF::HEADER() {
  SETFONT("Arial", "B", 10);
  const double w1 = GETSTRINGWIDTH(kProgramName) + 6;
  SETX((210 - w1) / 2);
  SETDRAWCOLOR(255, 255, 255);
  SETFILLCOLOR(255, 255, 255);
  CELL(w1, 9, kProgramName, 1, 1, "C", 1);

  // A title wider than the space between the margins is set smaller, and
  // wrapped when even 6 pt does not fit.
  const double avail = NW - 2 * NLMARGIN;
  SETFONT("Arial", "B", 12);
  double w = GETSTRINGWIDTH(CTITLE) + 6;
  if (w > avail) {
    const double text_w = w - 6;
    SETFONTSIZE(std::max(6.0, 12 * (avail - 6) / text_w * 0.99));
    w = GETSTRINGWIDTH(CTITLE) + 6;
  }
  SETDRAWCOLOR(255, 255, 255);
  SETFILLCOLOR(200, 220, 255);
  SETLINEWIDTH(1);
  if (w <= avail) {
    SETX((210 - w) / 2);
    CELL(w, 9, CTITLE, 1, 1, "C", 1);
  } else {
    w = avail;
    SETX(NLMARGIN);
    MULTICELL(w, 5, CTITLE, 0, "C", 1);
  }
  SETFONT("Arial", "B", 8);
  SETFILLCOLOR(255, 255, 255);
  SETX(w >= avail ? NLMARGIN : (210 - w) / 2);
  CELL(w, 9, date_line, 1, 1, "C", 1);
  LN(1);
}

void XQPDF::FOOTER() {
  SETY(-15);
  SETFONT("Arial", "I", 8);
  SETTEXTCOLOR(128, -1, -1);
  CELL(0, 10, "Sayfa " + std::to_string(PAGENO()), 0, 0, "C", 0);
}

void XQPDF::CHAPTERTITLE(int /*number*/, const std::string& title) {
  SETFONT("Arial", "B", 10);
  SETFILLCOLOR(200, 220, 255);
  CELL(0, 6, "$ " + title, 0, 1, "L", 1);
  LN(1);
}

void XQPDF::CHAPTERBODY(const std::string& path) {
  // A report text that cannot be read is an error: no PDF without its body.
  NHFILE = std::fopen(path.c_str(), "rb");
  if (!NHFILE) ERROR("Error opening file: " + path);
  std::string bytes;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, NHFILE)) > 0) bytes.append(buf, got);
  const bool failed = std::ferror(NHFILE) != 0;
  std::fclose(NHFILE);
  NHFILE = nullptr;
  if (failed) ERROR("Error reading file: " + path);
  SETFONT("courierB", "", 8);
  MULTICELL(0, 5, pdf_report_body(bytes), 0, "J", 0);
}

void XQPDF::PRINTCHAPTER(int number, const std::string& title, const std::string& path) {
  ADDPAGE();
  CHAPTERTITLE(number, title);
  CHAPTERBODY(path);
}

} // namespace pdf

bool make_report_pdf(const PdfChapters& chapters, const fs::path& prog_folder,
                     const fs::path& data_root, fs::path* written, Notice* failure) {
  std::error_code ec;
  std::string why;
  const fs::path folder = pdf_out_folder(data_root, &ec, &why);
  const fs::path target = pdf_report_file(data_root);
  try {
    const std::string fonts = pdf_font_folder(prog_folder);
    pdf::XQPDF doc(std::nullopt, std::nullopt, fonts, fonts);
    if (folder.empty()) doc.ERROR("Unable to create output file: " + target.string() + " (" + why + ")");
    if (!chapters.has_chapter) doc.ERROR("Document contains no page");
    doc.OPEN();
    doc.SETTITLE(pdf_text(chapters.title));
    doc.date_line = pdf_text(chapters.date_line);
    doc.PRINTCHAPTER(1, pdf_text(chapters.chapter_title), chapters.text_file.string());
    doc.OUTPUT(target.string());
    doc.DESTROY();
  } catch (const pdf::PdfAbort& e) {
    if (failure) *failure = e.notice();
    return false;
  }
  if (written) *written = target;
  return true;
}

} // namespace zeva
