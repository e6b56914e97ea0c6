#include "common/report_file.h"
#include "platform/process.h"
#include "reports/pdf_report.h"

namespace zeva {

// The desktop's default program for PDF files stands in for the viewer that
// the registry named; the path is one argument, no shell sees it.
bool open_pdf_viewer(const std::filesystem::path& pdf, std::string* error) {
  return open_document(pdf.string(), error);
}

bool make_and_show_report_pdf(const PdfChapters& chapters, const std::filesystem::path& prog_folder,
                              const std::filesystem::path& data_root, const PdfViewer& viewer,
                              const NoticeFn& tell) {
  std::filesystem::path pdf;
  Notice failure;
  if (!make_report_pdf(chapters, prog_folder, data_root, &pdf, &failure)) {
    pass_on(tell, failure);
    return false;
  }
  last_report().CLASTREPFILE = pdf.string();
  last_report().CLASTREPTEXT.clear();
  std::string why;
  // A viewer that fails after the first wait is reported when it does, naming the file.
  const LateFailure late = [pdf, tell](const std::string& reason) {
    pass_on(tell, warning_notice(viewer_failure_text(pdf, reason)));
  };
  const bool shown = viewer ? viewer(pdf, &why) : open_document(pdf.string(), &why, kOpenDocumentWaitMs, late);
  if (!shown) pass_on(tell, warning_notice(viewer_failure_text(pdf, why)));
  return true;
}

std::string viewer_failure_text(const std::filesystem::path& pdf, const std::string& reason) {
  return pdf.string() + " dosyası yazıldı, fakat PDF görüntüleyici açılamadı.\r\n\r\n" + reason;
}

} // namespace zeva
