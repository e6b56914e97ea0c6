// The report-text decoder (UTF-8 or Windows-1254 bytes of a report file): its
// text must be UTF-8, and the line functions of the reports must take it.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/cp1254.h"
#include "reports/report_text.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = reports::decode_report_bytes(fuzz::bytes(data, size));
  if (!is_valid_utf8(text)) std::abort();
  reports::chars(text);
  reports::centre(text, 100);
  reports::right(text, 40);
  reports::cut(text, 7);
  reports::ReportText r;
  r.line(text);
  r.centred(text);
  r.text();
  return 0;
}
