#pragma once
// Building the 100-character lines of the text reports. Texts are UTF-8; widths
// count characters, not bytes. A centred text gives its odd blank to the right.
// A control character (of a name read from a file) becomes a blank.
// A number wider than its field is shown with fewer decimals, never cut; when
// it does not fit even without decimals the field is filled with '*'.
#include <cstdint>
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

// The largest file the report pad opens; a real report is well under a megabyte.
inline constexpr std::uint64_t kMaxReportFileSize = std::uint64_t(4) << 20;

enum class ReportKind { Text, Rtf };

// True when the bytes can be a report of that kind: a text report has no
// control characters but tab, line ends, form feed and a closing ^Z; an RTF
// one begins with "{\rtf".
bool looks_like_report(std::string_view bytes, ReportKind kind);

// A dropped name the pad cannot open because nothing is there: true, with the
// reason naming the file in *why, for a name that does not exist ("...
// bulunamıyor...") or a link whose target does not ("... gösterdiği dosya
// yok..."), and for one that cannot even be looked at.
bool dropped_file_missing(const std::filesystem::path& file, std::string* why);

// Reads a file for the report pad: only a regular file (a FIFO or a device,
// also behind a link, is refused without waiting on it), at most `limit`
// bytes, and only what looks like a report of that kind. False with the
// reason, naming the file, otherwise.
bool load_report_file(const std::filesystem::path& file, ReportKind kind, std::string* bytes, std::string* reason,
                      std::uint64_t limit = kMaxReportFileSize);

} // namespace zeva::reports
