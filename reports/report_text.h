#pragma once
// Building the 100-character lines of the text reports. Texts are UTF-8; widths
// count characters, not bytes. A centred text gives its odd blank to the right.
// A number wider than its field is shown with fewer decimals, never cut; when
// it does not fit even without decimals the field is filled with '*'.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::reports {

inline constexpr std::size_t kLineWidth = 100;

std::size_t chars(std::string_view s);
std::string blanks(std::size_t n);
std::string rule(std::size_t n);                 // n hyphens
std::string cut(std::string_view s, std::size_t w);
std::string left(std::string_view s, std::size_t w);    // padded on the right or cut
std::string right(std::string_view s, std::size_t w);   // padded on the left or cut
std::string centre(std::string_view s, std::size_t w);  // odd blank to the right, or cut
std::string rtrim(std::string_view s);
std::string trim(std::string_view s);
// x rounded with MROUND to d decimals, right-aligned in w.
std::string num(double x, std::size_t w, int d);
// x with d decimals and no leading blanks.
std::string num_plain(double x, int d);

// Date and time of the report's title: "dd/mm/yyyy" and "hh:mm:ss".
struct ReportClock {
  std::string date;
  std::string time;
  static ReportClock now();
};

// The lines of one report; every line is cut or padded to 100 characters.
class ReportText {
public:
  void line(std::string_view s = {});
  void centred(std::string_view s);
  const std::vector<std::string>& lines() const { return lines_; }
  // The file text: every line followed by LF.
  std::string text() const;

private:
  std::vector<std::string> lines_;
};

// A report file's bytes as UTF-8 text with LF line ends: UTF-8 is taken as it
// is, anything else is read as Windows-1254; CR LF and lone CR become LF.
std::string decode_report_bytes(std::string_view bytes);
// Reads a report file that way; false when it cannot be read.
bool read_report_file(const std::filesystem::path& file, std::string* text);

} // namespace zeva::reports
