#include "formula/row_rules.h"

#include <cmath>
#include <cstdio>

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/text_util.h"

namespace zeva::formula {

namespace {

bool ends_with(const std::string& s, const char* suffix) {
  const std::string suf(suffix);
  return s.size() >= suf.size() && s.compare(s.size() - suf.size(), suf.size(), suf) == 0;
}

// First n characters (UTF-8 aware, so a cut never splits a letter).
std::string first_chars(const std::string& s, std::size_t n) {
  std::size_t count = 0, i = 0;
  while (i < s.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    i += len;
    ++count;
  }
  return s.substr(0, i);
}

} // namespace

RowKind constraint_kind(int code, const std::string& name, const std::string& unit) {
  const bool slash = name.find('/') != std::string::npos;
  if (slash && unit == kRatioUnit) return RowKind::Ratio;
  if (ends_with(name, kCombinationSuffix)) return RowKind::Combination;
  if (ends_with(name, kGroupSuffix)) return RowKind::Group;
  if (slash && !(code >= 1 && code <= 100)) return RowKind::Ratio;
  return RowKind::Nutrient;
}

std::string companion_group_name(const std::string& n) {
  const std::size_t cut = std::char_traits<char>::length(kCombinationSuffix);
  return (n.size() >= cut ? n.substr(0, n.size() - cut) : std::string()) + kGroupSuffix;
}

bool split_ratio(const std::string& name, std::string* numerator, std::string* denominator) {
  auto slash = name.find('/');
  if (slash == std::string::npos) return false;
  if (numerator) *numerator = name.substr(0, slash);
  if (denominator) *denominator = name.substr(slash + 1);
  return true;
}

bool ratio_part_matches(const std::string& part, const std::string& row_name) {
  return first_chars(part, kRatioPartWidth) == first_chars(row_name, kRatioPartWidth);
}

long find_ratio_part(const std::string& part, std::size_t count,
                     const std::function<RatioPartCandidate(std::size_t)>& row_at) {
  for (std::size_t i = 0; i < count; ++i)
    if (const RatioPartCandidate r = row_at(i); r.name && *r.name == part) return long(i);
  for (std::size_t i = 0; i < count; ++i)
    if (const RatioPartCandidate r = row_at(i); r.name && !r.ratio && ratio_part_matches(part, *r.name)) return long(i);
  return -1;
}

const char* limit_type_text(LimitKind kind) {
  switch (kind) {
  case LimitKind::Fixed: return "Sabit";
  case LimitKind::Minimum: return "Alt";
  case LimitKind::Maximum: return "Üst";
  case LimitKind::None: break;
  }
  return "Yok";
}

bool limit_broken(LimitKind kind, double value, double limit, int decimals) {
  const double v = MROUND(value, decimals), l = MROUND(limit, decimals);
  switch (kind) {
  case LimitKind::Fixed: return v != l;
  case LimitKind::Minimum: return v < l;
  case LimitKind::Maximum: return v > l;
  case LimitKind::None: break;
  }
  return false;
}

double row_value(const std::vector<double>& coef, const std::vector<double>& x) {
  double s = 0.0;
  for (std::size_t m = 0; m < x.size() && m < coef.size(); ++m)
    if (x[m] != 0.0 && coef[m] != 0.0) s += MROUND(coef[m] * x[m], 14);
  return s;
}

CombinationValue combination_value(const std::vector<double>& coef, const std::vector<double>& x) {
  CombinationValue c;
  for (std::size_t m = 0; m < x.size() && m < coef.size(); ++m)
    if (x[m] != 0.0 && coef[m] != 0.0) {
      c.activity += coef[m] * x[m];
      c.share += MROUND(x[m], 14);
    }
  return c;
}

std::string pad_left(const std::string& s, std::size_t width) {
  std::size_t n = char_count(s);
  return n >= width ? s : std::string(width - n, ' ') + s;
}

namespace {

// "%.*f" of v, where v = MROUND(x, d) is a whole number of 10^-d and |v| 10^d is
// below 2^40: the digits of that whole number with the point put in. Returns the
// length, or 0 when v is not such a number (snprintf then writes it).
int fixed_text(double v, int d, char* out) {
  static constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (d < 0 || d > 8) return 0;
  const double scaled = std::fabs(v) * kPow10[d];
  if (!(scaled < 1099511627776.0)) return 0;  // 2^40: far from where doubles are coarser than 10^-d
  const double whole = std::nearbyint(scaled);
  if (std::fabs(scaled - whole) > 1e-6) return 0;
  unsigned long long w = static_cast<unsigned long long>(whole);
  char digits[24];
  int n = 0;
  do {
    digits[n++] = char('0' + w % 10);
    w /= 10;
  } while (w != 0 || n <= d);  // at least one digit before the point
  int len = 0;
  if (v < 0) out[len++] = '-';
  for (int i = n - 1; i >= 0; --i) {
    out[len++] = digits[i];
    if (i == d && d > 0) out[len++] = '.';
  }
  return len;
}

} // namespace

std::string fit_number(double value, int decimals, int width, const std::string& prefix) {
  for (int d = decimals; d >= 0; --d) {
    double v = MROUND(value, d);
    if (v == 0.0) v = 0.0;  // no "-0"
    char buf[64];
    int len = fixed_text(v, d, buf);
    if (len == 0) len = std::snprintf(buf, sizeof buf, "%.*f", d, v);
    if (int(prefix.size()) + len <= width) {
      std::string s;
      s.reserve(std::size_t(width));
      s.append(prefix).append(buf, std::size_t(len));
      return pad_left(s, std::size_t(width));
    }
    if (d == 0) break;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4g", value);
  return pad_left(prefix + buf, std::size_t(width));
}

double result_value(const std::string& text) {
  std::string t;
  for (char c : text)
    if (c != '*') t += c;
  if (is_blank(t)) return 0.0;
  return text_to_number(t);
}

std::string shadow_price_text(double p) {
  if (std::fabs(p) < 1e-9) p = 0.0;
  if (p < 0) return pad_left("< 0.0000");
  if (p > 0) return fit_number(p, 4);
  return pad_left("0.0000");
}

std::string entering_price_text(double p, int width) {
  const std::size_t w = std::size_t(width);
  if (p > 0) return fit_number(p, 3, width);
  return pad_left(p < 0 ? "< 0.000" : "0.000", w);
}

} // namespace zeva::formula
