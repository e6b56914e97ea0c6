#pragma once
// Internal to the PDF writer (pdf_writer.cpp, pdf_fonts.cpp, pdf_images.cpp):
// small text and number helpers of its own.
#include <cmath>
#include <string>

namespace zeva::pdf::detail {

inline std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

inline double round_to(double v, int decimals) {
  double f = std::pow(10.0, decimals);
  return std::round(v * f) / f;
}

inline std::string itos(long long v) { return std::to_string(v); }

// The numeric value of a text as the runtime's Val() reads it: leading blanks,
// an optional sign, digits; anything else ends the number.
inline bool parse_int(const std::string& text, long long* out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  long long v = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i++] - '0');
    if (v > 1000000) return false; // far beyond any width; keeps the sum exact
    ++digits;
  }
  *out = neg ? -v : v;
  return true;
}

} // namespace zeva::pdf::detail
