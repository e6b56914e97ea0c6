#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "common/turkish_text.h"

namespace zeva {
namespace {

TEST(TurkishText, UpperCaseKnowsDottedAndDotlessI) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"istanbul ılık", "İSTANBUL ILIK"},
      {"çğıöşü", "ÇĞIÖŞÜ"},
      {"ÇĞIİÖŞÜ", "ÇĞIİÖŞÜ"},
      {"  yem maddesi  ", "  YEM MADDESİ  "}, // blanks stay at both ends
      {"âêîûé œšÿ", "ÂÊÎÛÉ ŒŠŸ"},
      {"ab12-_x", "AB12-_X"},
      {"ß×÷", "ß×÷"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TRUPPERXQ(c.in), c.out) << c.in;
    EXPECT_EQ(TRUPPER1(c.in), c.out) << c.in;
  }
  EXPECT_NE(TRUPPERXQ("ali "), TRUPPERXQ("ali"));
  EXPECT_EQ(trlower("İSTANBUL ILIK ÇĞÖŞÜ"), "istanbul ılık çğöşü");
  // Bytes that are no UTF-8 pass through untouched.
  EXPECT_EQ(TRUPPERXQ(std::string("a\xFF" "b")), std::string("A\xFF" "B"));
}

TEST(TurkishText, FoldingToPlainLetters) {
  EXPECT_EQ(TRENDIRECT2("Şeker ğıda İçin ÇÖÜ çöü 123"), "Seker gida Icin COU cou 123");
  EXPECT_EQ(TRENUPPER("çiğ"), "CIG");
  EXPECT_EQ(TRENUPPER("Işık Şöğüt"), "ISIK SOGUT");
}

TEST(TurkishText, SortKeyGivesTurkishOrder) {
  EXPECT_EQ(TURKCE("çay"), "C[AY");
  // Byte order of the keys: C < CZ < Ç < D, ı < i, o < ö, s < ş, u < ü.
  std::vector<std::string> words = {"dere", "çay", "cz", "ca", "inek", "ılık", "öküz", "ot", "şeker", "su",
                                    "üzüm", "un", "gaz", "ğ"};
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return TURKCE(a) < TURKCE(b); });
  const std::vector<std::string> expected = {"ca", "cz", "çay", "dere", "gaz", "ğ", "ılık", "inek",
                                             "ot", "öküz", "su", "şeker", "un", "üzüm"};
  EXPECT_EQ(words, expected);
}

TEST(TurkishText, StuffAndFileNameCleaning) {
  EXPECT_EQ(TRENSTUFF("a-b-c", "-", "+"), "a+b+c");
  // A replacement holding the character itself ends after one pass.
  EXPECT_EQ(TRENSTUFF("a-b", "-", "--"), "a--b");
  EXPECT_EQ(CHRCONT(" a.b/c "), "a_b_c");
  EXPECT_EQ(CHRCONT("x|y:z\\w*v<u>t"), "x_y_z_w_v_u_t");
  EXPECT_EQ(CHRCONT("soru?\"tırnak\""), "soru?\"tırnak\""); // ? and " stay
  EXPECT_EQ(CHRCONTAMPLE(" a.b "), "a_b");
}

} // namespace
} // namespace zeva
