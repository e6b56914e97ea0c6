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
                              const std::filesystem::path& data_root, std::string* viewer_error,
                              Notice* failure) {
  std::filesystem::path pdf;
  if (!make_report_pdf(chapters, prog_folder, data_root, &pdf, failure)) return false;
  last_report().CLASTREPFILE = pdf.string();
  std::string why;
  if (!open_pdf_viewer(pdf, &why) && viewer_error) *viewer_error = why;
  return true;
}

std::string viewer_failure_text(const std::filesystem::path& pdf, const std::string& reason) {
  return pdf.string() + " dosyası yazıldı, fakat PDF görüntüleyici açılamadı.\r\n\r\n" + reason;
}

} // namespace zeva
