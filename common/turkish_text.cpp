#include "common/turkish_text.h"

#include "platform/cp1254.h"

namespace zeva {
namespace {

// Ordinary upper case of the letters code page 1254 holds, without the Turkish
// rules for i and ı.
char32_t plain_upper(char32_t c) {
  // ASCII letters and the Latin-1 block from 0xE0 each differ from their capitals by 32; 0xF7 is
  // the division sign and has no case.
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
  case 0xFF: return 0x178;   // ÿ
  case 0x161: return 0x160;  // š
  case 0x153: return 0x152;  // œ
  case 0x11F: return 0x11E;  // ğ
  case 0x15F: return 0x15E;  // ş
  case 0x131: return U'I';   // ı
  default: return c;
  }
}

char32_t plain_lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // 0xD7 is the multiplication sign and has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
  case 0x178: return 0xFF;
  case 0x160: return 0x161;
  case 0x152: return 0x153;
  case 0x11E: return 0x11F;
  case 0x15E: return 0x15F;
  case 0x130: return U'i';
  default: return c;
  }
}

template <typename F>
std::string map_chars(std::string_view text, F f) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    bool valid = true;
    char32_t c = next_utf8(text, i, &valid);
    if (!valid) {
      out.append(text.substr(start, i - start)); // keep bytes we cannot read
      continue;
    }
    f(out, c);
  }
  return out;
}

} // namespace

std::string TRUPPERXQ(std::string_view text) {
  return map_chars(text, [](std::string& out, char32_t c) {
    // Checked before plain_upper, which would turn a dotted i into a plain I.
    if (c == U'i') c = 0x130;
    else c = plain_upper(c);
    append_utf8(out, c);
  });
}

std::string TRUPPER1(std::string_view text) { return TRUPPERXQ(text); }

std::string trlower(std::string_view text) {
  return map_chars(text, [](std::string& out, char32_t c) {
    if (c == U'I') c = 0x131;
    else c = plain_lower(c);
    append_utf8(out, c);
  });
}

namespace {
// The plain letter of a Turkish letter, or 0.
char32_t plain_letter(char32_t c) {
  switch (c) {
  case 0xE7: return U'c';  case 0xC7: return U'C';
  case 0x11F: return U'g'; case 0x11E: return U'G';
  case 0x131: return U'i'; case 0x130: return U'I';
  case 0xF6: return U'o';  case 0xD6: return U'O';
  case 0x15F: return U's'; case 0x15E: return U'S';
  case 0xFC: return U'u';  case 0xDC: return U'U';
  default: return 0;
  }
}
} // namespace

std::string TRENDIRECT2(std::string_view text) {
  return map_chars(text, [](std::string& out, char32_t c) {
    char32_t p = plain_letter(c);
    append_utf8(out, p ? p : c);
  });
}

std::string TRENUPPER(std::string_view text) {
  return map_chars(text, [](std::string& out, char32_t c) {
    char32_t p = plain_letter(c);
    // The letter is made plain first and then upper-cased, so ş gives S and ı gives I.
    append_utf8(out, plain_upper(p ? p : c));
  });
}

std::string TURKCE(std::string_view text) {
  return map_chars(text, [](std::string& out, char32_t c) {
    // Dotted i keys as İ and dotless ı as I, as Turkish orders them.
    if (c == U'i' || c == 0x130) {
      // '[' follows 'Z' in byte order, so ç keys as "C[" and sorts after "CZ" and before "D".
      // Lower case is folded to capitals, so keys ignore case.
      out += "I[";
      return;
    }
    char32_t p = plain_letter(c);
    if (p && c != 0x131) {
      append_utf8(out, plain_upper(p));
      out += '[';
      return;
    }
    append_utf8(out, plain_upper(c));
  });
}

std::string TRENSTUFF(std::string_view text, std::string_view what, std::string_view replacement) {
  // An empty pattern would be found at the same position forever, so the text comes back
  // unchanged.
  if (what.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t f = text.find(what, pos);
    if (f == std::string_view::npos) break;
    out.append(text.substr(pos, f - pos));
    out.append(replacement);
    // The search resumes after the match in the original text, so a replacement is never
    // rescanned: "aaa" with "aa" -> "a" gives "aa".
    pos = f + what.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string CHRCONT(std::string_view text) {
  // Only spaces at the ends are trimmed; tabs and inner spaces stay in the name.
  std::string out = trim(text);
  for (char& c : out) {
    switch (c) {
    case '|': case ':': case '.': case '\\': case '*': case '/': case '<': case '>':
      c = '_';
      break;
    default:
      break;
    }
  }
  return out;
}

std::string CHRCONTAMPLE(std::string_view text) { return CHRCONT(text); }

std::string trim_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

std::string trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

} // namespace zeva
