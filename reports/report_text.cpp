#include "reports/report_text.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/text_numbers.h"
#include "platform/cp1254.h"

namespace zeva::reports {

namespace {

} // namespace

std::size_t chars(std::string_view s) { return utf8_length(s); }

std::string blanks(std::size_t n) { return std::string(n, ' '); }
std::string rule(std::size_t n) { return std::string(n, '-'); }

std::string cut(std::string_view s, std::size_t w) { return std::string(s.substr(0, utf8_prefix_bytes(s, w))); }

std::string left(std::string_view s, std::size_t w) {
  std::string t = cut(s, w);
  return t + blanks(w - chars(t));
}

std::string right(std::string_view s, std::size_t w) {
  std::string t = cut(s, w);
  return blanks(w - chars(t)) + t;
}

std::string centre(std::string_view s, std::size_t w) {
  std::string t = cut(s, w);
  std::size_t free = w - chars(t);
  return blanks(free / 2) + t + blanks(free - free / 2);
}

std::string rtrim(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return rtrim(s.substr(b));
}

std::string num_plain(double x, int d) {
  double v = MROUND(x, d);
  if (v == 0.0) v = 0.0;  // no "-0.000"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  return buf;
}

std::string num(double x, std::size_t w, int d) {
  if (std::isfinite(x))
    for (int k = d; k >= 0; --k) {
      std::string s = num_plain(x, k);
      if (s.size() <= w) return right(s, w);
    }
  return std::string(w, '*');
}

ReportClock ReportClock::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char d[32], h[32];
  std::strftime(d, sizeof d, "%d/%m/%Y", &tm);
  std::strftime(h, sizeof h, "%H:%M:%S", &tm);
  return {d, h};
}

void ReportText::line(std::string_view s) { lines_.push_back(left(s, kLineWidth)); }
void ReportText::centred(std::string_view s) { lines_.push_back(centre(s, kLineWidth)); }

std::string ReportText::text() const {
  std::string out;
  out.reserve(lines_.size() * (kLineWidth + 1) + 64);
  for (const std::string& l : lines_) {
    out += l;
    out += '\n';
  }
  return out;
}

std::string decode_report_bytes(std::string_view bytes) {
  std::string u = is_valid_utf8(bytes) ? std::string(bytes) : cp1254_to_utf8(bytes);
  std::string out;
  out.reserve(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (u[i] == '\r') {
      out += '\n';
      if (i + 1 < u.size() && u[i + 1] == '\n') ++i;
    } else {
      out += u[i];
    }
  }
  return out;
}

bool read_report_file(const std::filesystem::path& file, std::string* text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  *text = decode_report_bytes(bytes);
  return true;
}

} // namespace zeva::reports
