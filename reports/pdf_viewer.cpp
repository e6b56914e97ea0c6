#include "common/report_file.h"
#include "platform/process.h"
#include "reports/pdf_report.h"

namespace zeva {

// The desktop's default program for PDF files stands in for the viewer that
// the registry named; the path is one argument, no shell sees it.
bool open_pdf_viewer(const std::filesystem::path& pdf) { return open_document(pdf.string()); }

bool make_and_show_report_pdf(const PdfChapters& chapters, const std::filesystem::path& prog_folder,
                              const std::filesystem::path& data_root) {
  std::filesystem::path pdf;
  if (!make_report_pdf(chapters, prog_folder, data_root, &pdf)) return false;
  last_report().CLASTREPFILE = pdf.string();
  open_pdf_viewer(pdf); // a viewer that does not start is not reported
  return true;
}

} // namespace zeva
