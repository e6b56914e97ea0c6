// The report pad's reader of report files (size and type checks, then the
// UTF-8 or Windows-1254 decoder): a file within the limit loads exactly when
// it looks like a report of its kind, a larger one never, and what loads is
// the file's bytes; the decoded text must be UTF-8, and the line functions of
// the reports must take it.
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/cp1254.h"
#include "reports/report_text.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::bytes(data, size);
  const std::filesystem::path file = fuzz::put_file("RAPOR.TXT", input);
  for (const auto kind : {reports::ReportKind::Text, reports::ReportKind::Rtf}) {
    std::string loaded, reason;
    const bool ok = reports::load_report_file(file, kind, &loaded, &reason);
    if (ok != reports::looks_like_report(input, kind)) std::abort();
    if (ok ? (loaded != input || !reason.empty()) : (!loaded.empty() || reason.empty())) std::abort();
    // Below the file's size: always refused.
    if (size > 0 && reports::load_report_file(file, kind, &loaded, &reason, size - 1)) std::abort();
  }
  const std::string text = reports::decode_report_bytes(input);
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
