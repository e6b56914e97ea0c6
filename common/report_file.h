#pragma once
// Writing a text report and remembering it as the last report, which the
// report pad opens.
#include <filesystem>
#include <string>

#include "platform/message_service.h"

namespace zeva {

// The report the report-data dialog asks for (NRTIPI) and, for a summary, its
// format (NFORMAT).
enum class ReportType { None = 0, Detailed = 1, Summary = 2 };
enum class ReportFormat { None = 0, Text = 1, Pdf = 2 };

struct LastReport {
  std::string CLASTREPFILE;  // full path of the last report file written
  std::string CLASTREPTEXT;  // its text, exactly as written
};
LastReport& last_report();

// Writes the whole text into the file (beside it first, then renamed over it,
// so a failure keeps an existing file whole) and remembers both. On failure
// keeps the last report as it was and returns false, with the box "Hata..." /
// "Rapor dosyası oluşturma başarısız!..." in *failure.
bool RFILEANDTEXT(const std::filesystem::path& file, const std::string& text, Notice* failure);

} // namespace zeva
