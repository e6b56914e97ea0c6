#include "platform/process.h"
#include "reports/pdf_report.h"

namespace zeva {

// The desktop's default program for PDF files stands in for the viewer that
// the registry named; the path is one argument, no shell sees it.
bool open_pdf_viewer(const std::filesystem::path& pdf) { return open_document(pdf.string()); }

} // namespace zeva
