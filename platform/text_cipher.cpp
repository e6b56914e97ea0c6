/*
 * Ciphers printable ASCII text with a per-position substitution derived from a key, and tests
 * whether text reads as a plain number. For each of 64 positions, the key seeds shuffles that pair
 * every character from '!' to '~' with exactly one partner. Each table is therefore its own
 * inverse, and ciphering twice with the same key restores the text. Digits, minus and point always
 * pair with letters, so a ciphered number no longer passes reads_as_text_number.
 */
#include "platform/text_cipher.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/cp1254.h"

namespace zeva {
namespace {

constexpr char32_t kFirst = 0x21;  // '!'
constexpr char32_t kLast = 0x7E;   // '~'
// 94 characters, an even count, so the pairing leaves none without a partner.
constexpr std::size_t kAlphabet = kLast - kFirst + 1;
constexpr std::size_t kPeriod = 64;  // positions with their own pairing

using Pairing = std::array<char, kAlphabet>;

struct KeyTables {
  std::string key;
  std::array<Pairing, kPeriod> at{};
};

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

template <class Seq>
void shuffle(Seq& s, std::uint64_t& state) {
  for (std::size_t i = s.size(); i > 1; --i) {
    // Each step draws from the shared state, so later shuffles continue the same sequence.
    std::size_t j = static_cast<std::size_t>(splitmix(state) % i);
    std::swap(s[i - 1], s[j]);
  }
}

void pair(Pairing& p, char a, char b) {
  p[static_cast<unsigned char>(a) - kFirst] = b;
  p[static_cast<unsigned char>(b) - kFirst] = a;
}

void build(KeyTables& t, std::string_view key) {
  t.key.assign(key);
  std::uint64_t seed = 0xCBF29CE484222325ULL;  // FNV-1a over the key
  for (unsigned char c : key) {
    seed ^= c;
    seed *= 0x100000001B3ULL;
  }
  const std::string numeric = "0123456789-.";
  std::string letters, others;
  for (char32_t c = kFirst; c <= kLast; ++c) {
    char ch = static_cast<char>(c);
    bool alpha = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    if (alpha)
      letters += ch;
    else if (numeric.find(ch) == std::string::npos)
      others += ch;
  }
  for (std::size_t pos = 0; pos < kPeriod; ++pos) {
    // Mixing the position index into the seed gives each position its own pairing, while the same
    // key always rebuilds the same tables.
    std::uint64_t state = seed ^ (0xD6E8FEB86659FD93ULL * (pos + 1));
    std::string num = numeric, let = letters;
    shuffle(num, state);
    shuffle(let, state);
    Pairing& p = t.at[pos];
    // Digits, minus and point each pair with a letter.
    for (std::size_t i = 0; i < num.size(); ++i) pair(p, num[i], let[i]);
    // The other 40 letters and 30 signs pair among themselves.
    std::string rest = let.substr(num.size()) + others;
    shuffle(rest, state);
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2) pair(p, rest[i], rest[i + 1]);
  }
}

const KeyTables& tables_for(std::string_view key) {
  // The programs use one key; keep the tables of the last one per thread.
  thread_local KeyTables cached;
  thread_local bool ready = false;
  // The tables are rebuilt only when the key changes on this thread, and the returned reference
  // holds until such a rebuild.
  if (!ready || cached.key != key) {
    build(cached, key);
    ready = true;
  }
  return cached;
}

} // namespace

std::string text_cipher(std::string_view text, std::string_view key) {
  const KeyTables& t = tables_for(key);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // pos counts characters, not bytes, so position 64 reuses the pairing of position 0.
  for (std::size_t i = 0; i < text.size(); ++pos) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= kFirst && c <= kLast) {
      out += t.at[pos % kPeriod][c - kFirst];
      ++i;
      continue;
    }
    // Anything else passes unchanged, a multi-byte character as one position.
    std::size_t start = i;
    if (c < 0x80)
      ++i;
    else
      next_utf8(text, i);
    out.append(text.substr(start, i - start));
  }
  return out;
}

bool reads_as_text_number(std::string_view text) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i < n && text[i] == '-') ++i;
  bool digit = false, point = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else
      break;
  }
  while (i < n && text[i] == ' ') ++i;
  // "  -12.5 " gives true. "1.2.3" stops at the second point and "-" has no digit, so both give
  // false, as does empty text.
  return digit && i == n;
}

} // namespace zeva
