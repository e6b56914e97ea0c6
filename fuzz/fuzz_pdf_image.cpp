// The PDF writer's image readers: the input as a PNG and as a JPEG file placed
// on a page, and the document closed (the image streams written).
#include "fuzz_support.h"
#include "platform/jpeg_info.h"
#include "reports/pdf_writer.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  const std::string_view in = fuzz::bytes(data, size);
  const auto png = fuzz::put_file("I.PNG", in);
  const auto jpg = fuzz::put_file("I.JPG", in);
  JpegInfo info;
  MDGETJPEGINFO(jpg.string(), &info);
  for (const auto& file : {png, jpg}) {
    try {
      pdf::VEDUZ doc;
      doc.OPEN();
      doc.ADDPAGE();
      doc.IMAGE(file.string(), 10, 10, 50);
      doc.IMAGE(file.string(), 10, 80, 20, 30);
      doc.CLOSE();
    } catch (const pdf::PdfAbort&) {
    }
  }
  return 0;
}
