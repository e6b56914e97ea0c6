#include "platform/cp1254.h"

#include <array>

namespace zeva {
namespace {
// 0x80..0x9F; zero marks an undefined byte (kept as its C1 control).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0,      0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178};
} // namespace

char32_t cp1254_code_point(unsigned char b) {
  if (b < 0x80) return b;
  if (b < 0xA0) return kHigh[b - 0x80] ? kHigh[b - 0x80] : char32_t(b);
  switch (b) {
  case 0xD0: return 0x011E; // Ğ
  case 0xDD: return 0x0130; // İ
  case 0xDE: return 0x015E; // Ş
  case 0xF0: return 0x011F; // ğ
  case 0xFD: return 0x0131; // ı
  case 0xFE: return 0x015F; // ş
  default: return b;
  }
}

int cp1254_byte(char32_t cp) {
  if (cp < 0x80) return int(cp);
  if (cp < 0xA0) return kHigh[cp - 0x80] == 0 ? int(cp) : -1;
  if (cp <= 0xFF) {
    switch (cp) {
    case 0xD0: case 0xDD: case 0xDE: case 0xF0: case 0xFD: case 0xFE: return -1;
    default: return int(cp);
    }
  }
  switch (cp) {
  case 0x011E: return 0xD0;
  case 0x0130: return 0xDD;
  case 0x015E: return 0xDE;
  case 0x011F: return 0xF0;
  case 0x0131: return 0xFD;
  case 0x015F: return 0xFE;
  default: break;
  }
  for (size_t k = 0; k < kHigh.size(); ++k)
    if (kHigh[k] != 0 && kHigh[k] == cp) return int(0x80 + k);
  return -1;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

char32_t next_utf8(std::string_view s, size_t& i, bool* valid) {
  auto bad = [&]() -> char32_t {
    ++i;
    if (valid) *valid = false;
    return 0xFFFD;
  };
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  else return bad();
  if (i + size_t(len) > s.size()) return bad();
  for (int k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
    if ((d & 0xC0) != 0x80) return bad();
    cp = (cp << 6) | (d & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are invalid.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return bad();
  i += size_t(len);
  return cp;
}

std::string cp1254_to_utf8(std::string_view bytes) {
  // Every field of every table read passes here: sized first, then written in place, not
  // appended character by character.
  std::size_t size = bytes.size();
  for (char ch : bytes)
    if (const auto b = static_cast<unsigned char>(ch); b >= 0x80) size += cp1254_code_point(b) < 0x800 ? 1 : 2;
  if (size == bytes.size()) return std::string(bytes);
  std::string out(size, '\0');
  char* p = out.data();
  for (char ch : bytes) {
    const char32_t cp = cp1254_code_point(static_cast<unsigned char>(ch));
    if (cp < 0x80) {
      *p++ = char(cp);
    } else if (cp < 0x800) {
      *p++ = char(0xC0 | (cp >> 6));
      *p++ = char(0x80 | (cp & 0x3F));
    } else {  // the code page's characters all lie below U+10000
      *p++ = char(0xE0 | (cp >> 12));
      *p++ = char(0x80 | ((cp >> 6) & 0x3F));
      *p++ = char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string utf8_to_cp1254(std::string_view utf8, bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  bool ok = true;
  size_t i = 0;
  while (i < utf8.size()) {
    bool valid = true;
    char32_t cp = next_utf8(utf8, i, &valid);
    int b = valid ? cp1254_byte(cp) : -1;
    if (b < 0) {
      ok = false;
      out += '?';
    } else {
      out += char(b);
    }
  }
  if (lossless) *lossless = ok;
  return out;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    bool valid = true;
    next_utf8(s, i, &valid);
    if (!valid) return false;
  }
  return true;
}

size_t utf8_length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

size_t utf8_prefix_bytes(std::string_view s, size_t n) {
  size_t i = 0;
  while (n > 0 && i < s.size()) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    --n;
  }
  return i;
}

bool is_control_char(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

bool has_control_chars(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();)
    if (is_control_char(next_utf8(utf8, i))) return true;
  return false;
}

std::string replace_control_chars(std::string_view utf8, char with) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t start = i;
    if (is_control_char(next_utf8(utf8, i))) out += with;
    else out.append(utf8.substr(start, i - start));
  }
  return out;
}

} // namespace zeva
