#include "common/usual.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zeva {

namespace {

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
std::int32_t days_from_civil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int>(doe) - 719468;
}

void civil_from_days(std::int32_t z, int& y, int& m, int& d) {
  z += 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int yy = static_cast<int>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yy + (m <= 2);
}

bool date_digits_only(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int to_int(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string_view trim_view(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool Date::leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Date::days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

Date Date::from_ymd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
    return Date();
  return from_days(days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
}

Date Date::today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return from_ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int Date::year() const {
  if (!valid_) return 0;
  int y, m, d;
  civil_from_days(days_, y, m, d);
  return y;
}

int Date::month() const {
  if (!valid_) return 0;
  int y, m, d;
  civil_from_days(days_, y, m, d);
  return m;
}

int Date::day() const {
  if (!valid_) return 0;
  int y, m, d;
  civil_from_days(days_, y, m, d);
  return d;
}

int Date::dow() const {
  if (!valid_) return 0;
  // 1970-01-01 was a Thursday (5 when Sunday is 1).
  int r = (days_ + 4) % 7;  // 0 = Sunday
  if (r < 0) r += 7;
  return r + 1;
}

std::string DTOS(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
  return buf;
}

std::string DTOC(const Date& d) {
  if (d.empty()) return "  .  .    ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
  return buf;
}

Date CTOD(std::string_view text) {
  text = trim_view(text);
  if (text.size() == 8 && date_digits_only(text))
    return Date::from_ymd(to_int(text.substr(0, 4)), to_int(text.substr(4, 2)), to_int(text.substr(6, 2)));
  // Three digit groups separated by '.', '/' or '-'.
  std::string_view parts[3];
  int n = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '.' || text[i] == '/' || text[i] == '-') {
      if (n == 3) return Date();
      parts[n++] = text.substr(start, i - start);
      start = i + 1;
    }
  }
  if (n != 3) return Date();
  for (auto& p : parts)
    if (!date_digits_only(p) || p.size() > 4) return Date();
  if (parts[0].size() == 4)  // yyyy.mm.dd
    return Date::from_ymd(to_int(parts[0]), to_int(parts[1]), to_int(parts[2]));
  if (parts[2].size() != 4) return Date();
  return Date::from_ymd(to_int(parts[2]), to_int(parts[1]), to_int(parts[0]));
}

std::string STR(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  if (width < 0) width = 0;
  char buf[400];
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  double shown = value;
  if (std::isfinite(scaled) && std::fabs(scaled) < 4503599627370496.0) {  // 2^52
    const double whole = std::trunc(scaled);
    const double frac = std::fabs(scaled - whole);
    double r = whole;
    if (frac >= 0.5 - 1e-9) r += scaled < 0 ? -1.0 : 1.0;
    shown = r / scale;
  }
  if (!std::isfinite(shown)) return std::string(static_cast<std::size_t>(width), '*');
  std::snprintf(buf, sizeof buf, "%.*f", decimals, shown);
  std::string s = buf;
  if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos))
    s.erase(0, 1);  // no "-0.00"
  if (width == 0) return s;
  if (static_cast<int>(s.size()) > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

double VAL(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string num;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) num += text[i++];
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      num += c;
      digits = true;
    } else if (c == '.' && !point) {
      num += c;
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0.0;
  return std::strtod(num.c_str(), nullptr);
}

std::string AsString(const Usual& u) {
  struct V {
    std::string operator()(const Nil&) const { return "NIL"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(double d) const {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return std::string(buf, r.ptr);
    }
    std::string operator()(bool b) const { return b ? ".T." : ".F."; }
    std::string operator()(const Date& d) const { return DTOC(d); }
  };
  return std::visit(V{}, u);
}

std::weak_ordering compare_usual(const Usual& a, const Usual& b) {
  if (a.index() != b.index()) return a.index() <=> b.index();
  if (const auto* s = std::get_if<std::string>(&a)) {
    const int c = s->compare(std::get<std::string>(b));
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
  }
  if (const auto* d = std::get_if<double>(&a)) {
    const double e = std::get<double>(b);
    return *d < e ? std::weak_ordering::less : *d > e ? std::weak_ordering::greater : std::weak_ordering::equivalent;
  }
  if (const auto* l = std::get_if<bool>(&a)) return *l <=> std::get<bool>(b);
  if (const auto* dt = std::get_if<Date>(&a)) return *dt <=> std::get<Date>(b);
  return std::weak_ordering::equivalent;
}

bool usual_equal_nonexact(const Usual& left, const Usual& right) {
  if (const auto* r = std::get_if<std::string>(&right)) {
    const auto* l = std::get_if<std::string>(&left);
    return l && l->compare(0, r->size(), *r) == 0 && l->size() >= r->size();
  }
  if (left.index() != right.index()) return false;
  return compare_usual(left, right) == 0;
}

}  // namespace zeva
