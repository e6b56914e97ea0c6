// The report pad's RTF reader; what it read, written again by our writer, must
// read back.
#include <cstdlib>

#include "fuzz_support.h"
#include "reports/ui/rtf_text.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rtf::Document doc;
  rtf::read(fuzz::bytes(data, size), &doc);
  doc.text();
  rtf::Document again;
  if (!rtf::read(rtf::write(doc), &again)) std::abort();
  return 0;
}
