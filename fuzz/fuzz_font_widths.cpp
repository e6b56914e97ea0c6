// A font width table (.ftb) of the PDF writer: loaded by choosing its font, then
// used to measure and set text.
#include "fuzz_support.h"
#include "reports/pdf_writer.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  fuzz::put_file("helvetica.ftb", fuzz::bytes(data, size));
  std::string all(256, ' ');
  for (int c = 0; c < 256; ++c) all[std::size_t(c)] = char(c);
  try {
    pdf::VEDUZ doc("P", "mm", fuzz::scratch().string() + "/");
    doc.OPEN();
    doc.ADDPAGE();
    doc.SETFONT("Helvetica", "", 12);
    doc.GETSTRINGWIDTH(all);
    doc.MULTICELL(60, 5, all + "\n" + all, 1, "J");
    doc.CELL(0, 5, all, 1, 1, "C");
    doc.CLOSE();
  } catch (const pdf::PdfAbort&) {
  }
  return 0;
}
