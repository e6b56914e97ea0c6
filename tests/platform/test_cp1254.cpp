#include <gtest/gtest.h>

#include "platform/cp1254.h"

namespace zeva {
namespace {

TEST(Cp1254, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  std::string utf8 = cp1254_to_utf8(all);
  bool lossless = false;
  EXPECT_EQ(utf8_to_cp1254(utf8, &lossless), all);
  EXPECT_TRUE(lossless);
  // Each byte alone too, so no byte depends on its neighbours.
  for (int b = 0; b < 256; ++b) {
    std::string one(1, char(b));
    EXPECT_EQ(utf8_to_cp1254(cp1254_to_utf8(one)), one) << "byte " << b;
  }
}

TEST(Cp1254, TurkishLettersAndSpecials) {
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0xD0, "Ğ"}, {0xF0, "ğ"}, {0xDD, "İ"}, {0xFD, "ı"}, {0xDE, "Ş"}, {0xFE, "ş"},
      {0xC7, "Ç"}, {0xE7, "ç"}, {0xD6, "Ö"}, {0xF6, "ö"}, {0xDC, "Ü"}, {0xFC, "ü"},
      {0x80, "€"}, {0x96, "–"}, {0x9F, "Ÿ"}, {0xA0, "\u00A0"}, {0x81, "\u0081"}, {0x9E, "\u009E"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1254_to_utf8(std::string(1, char(c.byte))), c.utf8) << int(c.byte);
    EXPECT_EQ(utf8_to_cp1254(c.utf8), std::string(1, char(c.byte))) << c.utf8;
  }
  EXPECT_EQ(cp1254_to_utf8("\xDD\xE7\x65r\xFEi"), "İçerşi");
}

TEST(Cp1254, CharactersOutsideTheCodePageShowAsQuestionMarks) {
  bool lossless = true;
  // Latin-1 letters that 1254 replaced with Turkish ones, a Cyrillic letter, an emoji.
  EXPECT_EQ(utf8_to_cp1254("aÐbÝcþdЖe😀f", &lossless), "a?b?c?d?e?f");
  EXPECT_FALSE(lossless);
  utf8_to_cp1254("düz metin", &lossless);
  EXPECT_TRUE(lossless);
}

TEST(Cp1254, InvalidUtf8IsReplacedVisibly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\xFF" "b", "a?b"},           // never valid
      {"a\xC3", "a?"},                // truncated at the end
      {"\xC3(x", "?(x"},              // bad continuation keeps the next byte
      {"\xC0\xAF", "??"},             // overlong
      {"\xED\xA0\x80", "???"},        // surrogate
  };
  for (const auto& c : cases) {
    bool lossless = true;
    EXPECT_EQ(utf8_to_cp1254(c.in, &lossless), c.out);
    EXPECT_FALSE(lossless);
  }
}

} // namespace
} // namespace zeva
