// The matrix string cipher: self-inverse, length-preserving, keyed, and never
// turning a text number into something that still reads as a number.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cp1254.h"
#include "platform/text_cipher.h"

namespace zeva {
namespace {

std::string random_text(std::mt19937& rng, std::size_t len) {
  // Mostly printable ASCII, some blanks and some Turkish letters.
  static const char* extras[] = {"ç", "Ğ", "ı", "İ", "ş", "Ö", "ü", " ", "\t"};
  std::string s;
  for (std::size_t i = 0; i < len; ++i) {
    unsigned r = rng() % 100;
    if (r < 85)
      s += static_cast<char>(0x20 + rng() % 95);
    else
      s += extras[rng() % 9];
  }
  return s;
}

std::string random_text_number(std::mt19937& rng) {
  // Right-aligned in 11 characters like the matrix writes them, or loose.
  std::string digits;
  int before = 1 + rng() % 6, after = rng() % 5;
  for (int i = 0; i < before; ++i) digits += static_cast<char>('0' + rng() % 10);
  if (after > 0 || rng() % 3 == 0) digits += '.';
  for (int i = 0; i < after; ++i) digits += static_cast<char>('0' + rng() % 10);
  if (rng() % 4 == 0) digits = "-" + digits;
  if (rng() % 5 == 0) return digits + std::string(rng() % 3, ' ');
  return std::string(digits.size() < 11 ? 11 - digits.size() : 0, ' ') + digits;
}

bool has_letter(const std::string& s) {
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

bool is_blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

TEST(TextCipher, RandomTextsRoundTripKeepLengthAndNeverTurnBlank) {
  std::mt19937 rng(12345);
  for (int n = 0; n < 20000; ++n) {
    std::string plain = random_text(rng, rng() % 40);
    std::string key = n % 7 == 0 ? "WUNF" : random_text(rng, 1 + rng() % 8);
    std::string c = text_cipher(plain, key);
    ASSERT_EQ(text_cipher(c, key), plain) << "key " << key;
    ASSERT_EQ(c.size(), plain.size());
    ASSERT_EQ(utf8_to_cp1254(c).size(), utf8_to_cp1254(plain).size());
    if (!is_blank(plain)) {
      ASSERT_FALSE(is_blank(c)) << plain;
    }
  }
}

TEST(TextCipher, TextNumbersCipherToLettersAndBlanksOnly) {
  std::mt19937 rng(777);
  for (int n = 0; n < 20000; ++n) {
    std::string num = random_text_number(rng);
    ASSERT_TRUE(reads_as_text_number(num)) << num;
    for (std::string key : {"WUNF", "another key", ""}) {
      std::string c = text_cipher(num, key);
      ASSERT_TRUE(has_letter(c)) << num;
      ASSERT_FALSE(reads_as_text_number(c)) << num;
      for (std::size_t i = 0; i < c.size(); ++i) {
        if (num[i] == ' ')
          ASSERT_EQ(c[i], ' ');
        else
          ASSERT_TRUE((c[i] >= 'A' && c[i] <= 'Z') || (c[i] >= 'a' && c[i] <= 'z')) << c;
      }
    }
  }
}

TEST(TextCipher, CipheredTextIsNotThePlainTextAndDependsOnKey) {
  const std::string v = "    12.5000";
  EXPECT_NE(text_cipher(v, "WUNF"), v);
  EXPECT_NE(text_cipher(v, "WUNF"), text_cipher(v, "WUNG"));
  // Position matters: the same digit does not always give the same letter.
  std::string same = text_cipher("11111111111", "WUNF");
  EXPECT_NE(same.find_first_not_of(same[0]), std::string::npos);
}

TEST(TextCipher, PaddingWithBlanksCommutes) {
  // A short value stored in an 11-wide field reads back padded; deciphering the
  // padded text must give the value plus the same blanks.
  for (std::string v : {"12.5", "-3", "Mısır", "abc def"}) {
    std::string padded = text_cipher(v, "WUNF") + std::string(11 - v.size(), ' ');
    EXPECT_EQ(text_cipher(padded, "WUNF"), v + std::string(11 - v.size(), ' '));
  }
}

TEST(TextCipher, ReadsAsTextNumber) {
  struct Case {
    const char* text;
    bool number;
  };
  const Case cases[] = {
      {"12.5000", true},     {"     1.0000", true}, {"-0.25", true},   {"  -12", true},
      {"7.", true},          {".5", true},          {"12.5  ", true},  {"", false},
      {"   ", false},        {"-", false},          {".", false},      {"1.2.3", false},
      {"1,5", false},        {"- 5", false},        {"12a", false},    {"+5", false},
      {"1 2", false},        {"--1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(reads_as_text_number(c.text), c.number) << '"' << c.text << '"';
}

}  // namespace
}  // namespace zeva
