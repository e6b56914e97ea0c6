#include "common/text_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zeva {
namespace {

constexpr double kTwo52 = 4503599627370496.0; // 2^52: doubles above carry no fraction

std::string_view trimmed_view(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string pad_left(std::string_view s, size_t width) {
  if (s.size() > width) return std::string(width, '*');
  return std::string(width - s.size(), ' ') + std::string(s);
}

// Steps shared by the SDAYA family; returns the normalised text before it is
// padded, or "" when the entry holds no number character.
std::string normalise(std::string_view input, unsigned decimals) {
  std::string t(trimmed_view(input));
  if (t.empty()) return {};
  for (char& c : t)
    if (c == ',') c = '.';

  // A minus sign counts only as the first character.
  if (size_t m = t.find('-'); m != std::string::npos) {
    std::string rest;
    for (char c : t)
      if (c != '-') rest += c;
    t = (m == 0 ? "-" : "") + rest;
  }
  std::string kept;
  for (char c : t)
    if (c == '-' || c == '.' || (c >= '0' && c <= '9')) kept += c;
  t = std::move(kept);
  if (t.empty()) return {};

  // Leading zeros go; a leading minus sign stops this.
  size_t z = 0;
  while (z < t.size() && t[z] == '0') ++z;
  if (z > 0) t = z == t.size() ? "0" : t.substr(z);

  if (decimals > 0) {
    size_t point = t.find('.');
    if (point == std::string::npos) {
      t += '.' + std::string(decimals, '0');
    } else {
      std::string frac;
      for (char c : t.substr(point + 1))
        if (c != '.') frac += c;
      frac.resize(decimals, '0');
      t = t.substr(0, point) + '.' + frac;
    }
  } else {
    // Whole numbers: the digits after the point are dropped, not joined.
    t = t.substr(0, t.find('.'));
    if (t.empty()) t = "0";
    else if (t == "-") t = "-0";
  }

  if (t[0] == '.') t = "0" + t;
  else if (t.size() >= 2 && t[0] == '-' && t[1] == '.') t = "-0." + t.substr(2);
  return t;
}

std::string sdaya_rounded(std::string_view text, unsigned decimals, int shown) {
  std::string t = normalise(text, decimals);
  if (t.empty()) return std::string(kTextNumberWidth, ' ');
  if (shown < 0) shown = 0;
  int places = int(decimals) > shown ? shown : int(decimals);
  return format_number(MROUND(text_to_number(t), places), kTextNumberWidth, shown);
}

double pow10(int n) {
  // Every power up to 1e22 is exact, so the table holds what the products give.
  static constexpr double kTable[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int a = n < 0 ? -n : n;
  if (a <= 22) return kTable[a];
  double f = 1.0;
  for (int i = 0; i < a; ++i) f *= 10.0;
  return f;
}

} // namespace

std::string SDAYA(std::string_view text, unsigned decimals) {
  return pad_left(normalise(text, decimals), kTextNumberWidth);
}

std::string SDAYA2(std::string_view text, unsigned decimals, int shown) {
  return sdaya_rounded(text, decimals, shown);
}

std::string SDAYA3(std::string_view text, unsigned decimals, int shown) {
  return sdaya_rounded(text, decimals, shown);
}

namespace {

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "1.250,50", "12.345.678,5": groups of three digits after the first, joined
// by points, and a decimal comma. Gives the plain number, else "".
std::string thousands_form(std::string_view t) {
  const std::size_t comma = t.find(',');
  if (comma == std::string_view::npos || t.find(',', comma + 1) != std::string_view::npos) return {};
  const std::string_view whole = t.substr(0, comma), fraction = t.substr(comma + 1);
  if (!all_digits(fraction)) return {};
  std::string digits;
  std::size_t start = 0, groups = 0;
  for (;;) {
    const std::size_t point = whole.find('.', start);
    const std::string_view group = whole.substr(start, point == std::string_view::npos ? std::string_view::npos : point - start);
    if (group.empty() || !all_digits(group)) return {};
    if (groups == 0 ? group.size() > 3 : group.size() != 3) return {};
    digits += group;
    ++groups;
    if (point == std::string_view::npos) break;
    start = point + 1;
  }
  if (groups < 2) return {};
  return fraction.empty() ? digits : digits + "." + std::string(fraction);
}

} // namespace

std::optional<std::string> plain_typed_number(std::string_view typed, bool negative_allowed, std::string* error) {
  const std::string_view all = trimmed_view(typed);
  auto refuse = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  const std::string shown(all);
  std::string_view t = all;
  const bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  if (negative && !negative_allowed) return refuse("Bu hücreye eksi değer girilemez: " + shown);
  std::size_t marks = 0;
  bool digit = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.' || c == ',') ++marks;
    else return refuse("Girilen değer bir sayı değil: " + shown);
  }
  if (!digit) {
    // Only an entry of blanks is no value; a lone mark or sign would empty the cell unseen.
    if (marks > 0 || negative) return refuse("Girilen değer bir sayı değil: " + shown);
    return std::string();
  }
  std::string plain;
  if (marks <= 1) {
    plain = std::string(t);
    for (char& c : plain)
      if (c == ',') c = '.';
  } else {
    plain = thousands_form(t);
    if (plain.empty())
      return refuse("Girilen değer okunamadı: " + shown + " (ondalık işareti bir kez yazılır; binlikler 1.250,50 gibi)");
  }
  return negative ? "-" + plain : plain;
}

std::string CHGALPHA1(std::string_view text) {
  std::string out;
  for (char c : trimmed_view(text))
    if (c == '-' || c == '.' || c == ',' || (c >= '0' && c <= '9')) out += c;
  return out;
}

std::string CHGALPHA2(std::string_view text) {
  std::string out;
  for (char c : trimmed_view(text))
    if (c == '.' || c == ',' || (c >= '0' && c <= '9')) out += c;
  return out;
}

double MROUND(double value, int decimals) {
  if (value == 0.0 || !std::isfinite(value)) return value == 0.0 ? 0.0 : value;
  // Scale by multiplying for positive decimals and dividing for negative ones,
  // so that the factor itself is exact.
  double factor = pow10(decimals);
  double scaled = decimals >= 0 ? value * factor : value / factor;
  double a = std::fabs(scaled);
  if (!std::isfinite(a) || a >= kTwo52) return value;
  double whole = std::floor(a);
  double frac = a - whole;
  if (frac - 0.5 > 0.0 || std::fabs(frac - 0.5) < 1e-10) whole += 1.0;
  if (whole == 0.0) return 0.0;
  double r = decimals >= 0 ? whole / factor : whole * factor;
  return value < 0 ? -r : r;
}

namespace {
// |a-b| rounded, and one unit of the last decimal.
void diff_and_unit(double a, double b, int decimals, double& diff, double& unit) {
  unit = MROUND(1.0 / pow10(decimals), decimals);
  diff = MROUND(std::fabs(a - b), decimals);
}
} // namespace

bool FEQUAL(double a, double b, int decimals) {
  double d, u;
  diff_and_unit(a, b, decimals, d, u);
  return d < u;
}

bool FLOWER(double a, double b, int decimals) {
  double d, u;
  diff_and_unit(a, b, decimals, d, u);
  return d - u < 0.0;
}

bool FGREATER(double a, double b, int decimals) {
  double d, u;
  diff_and_unit(a, b, decimals, d, u);
  return d - u > 0.0;
}

std::string format_number(double value, int width, int decimals) {
  if (width < 1) width = 1;
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(size_t(width), '*');
  double r = MROUND(value, decimals);
  if (r == 0.0) r = 0.0; // no "-0.00"
  // Beyond 2^52 MROUND leaves the value alone; printf rounds it then.
  if (std::fabs(r) >= 1e20) return std::string(size_t(width), '*');
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals > 30 ? 30 : decimals, r);
  if (n < 0 || n >= int(sizeof buf)) return std::string(size_t(width), '*');
  std::string s(buf, size_t(n));
  if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) {
    if (s[0] == '-') s.erase(0, 1); // a tiny negative value rounded to zero
  }
  return pad_left(s, size_t(width));
}

std::string format_whole(double value, int width, int decimals) {
  constexpr int kWidest = 32;  // past the widest figure format_number writes
  const std::string s = format_number(value, std::max(width, kWidest), decimals);
  const std::size_t digits = s.find_first_not_of(' ');
  if (digits == std::string::npos || s[digits] == '*') return format_number(value, width, decimals);
  const std::size_t length = s.size() - digits, w = std::size_t(std::max(width, 1));
  return std::string(length < w ? w - length : 0, ' ') + s.substr(digits);
}

double text_to_number(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Up to 15 significant digits the digits form a whole number exact in a double;
  // divided by an exact power of ten, that is one correctly rounded division: the
  // value from_chars gives. Longer numbers go to from_chars.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  long long whole = 0;
  int significant = 0, fraction = 0;
  bool digit = false, point = false, fits = true;
  std::size_t end = i;
  for (; end < n; ++end) {
    const char c = text[end];
    if (c >= '0' && c <= '9') {
      digit = true;
      if ((whole != 0 || c != '0') && ++significant > 15) fits = false;
      if (fits) whole = whole * 10 + (c - '0');
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return 0.0;
  if (fits && fraction <= 22) {
    const double v = double(whole) / kPow10[fraction];
    return negative ? -v : v;
  }
  double v = 0.0;
  auto res = std::from_chars(text.data() + i, text.data() + end, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return 0.0;
  return negative ? -v : v;
}

bool is_text_number(std::string_view text) {
  text = trimmed_view(text);
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.' && !point) point = true;
    else return false;
  }
  return digit;
}

std::optional<int> whole_number_in(double value, int lo, int hi) {
  const double whole = std::trunc(value);
  if (!(whole >= double(lo) && whole <= double(hi))) return std::nullopt;
  return static_cast<int>(whole);
}

} // namespace zeva
