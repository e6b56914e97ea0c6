/*
 * Checks the helpers that turn typed or stored numbers into fixed-width text and back. The SDAYA
 * family, CHGALPHA, MROUND, the tolerance comparisons, format_number, format_whole,
 * text_to_number, is_text_number and plain_typed_number are each driven by a table of inputs and
 * expected results. Most results are 11-character fields padded with blanks on the left. A field
 * with no digits reads as all blanks, and one too wide for its field reads as all stars. A random
 * round trip compares text_to_number bit for bit with std::from_chars reading the same digits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "common/text_numbers.h"

namespace zeva {
namespace {

// Pads a visible result on the left to the 11-character field every SDAYA case expects; callers
// pass at most 11 characters.
std::string right(const std::string& visible) { return std::string(11 - visible.size(), ' ') + visible; }
// An all-blank field is the answer when the entry holds no digit at all.
const std::string kBlank11(11, ' ');
// Eleven stars is the answer when the number needs more than the 11 characters of the field.
const std::string kOverflow(11, '*');

// A comma reads as the decimal point, leading blanks and zeros go, letters and later points are
// skipped, and extra decimals are cut. Worked: "12345678" at 2 decimals is 8 + 1 + 2 = 11
// characters and fits, while "123456789" would need 12 and gives stars.
TEST(TextNumbers, SdayaNormalisesTypedEntries) {
  struct Case {
    const char* in;
    unsigned dec;
    std::string out;
  };
  const Case cases[] = {
      {"12,5", 2, right("12.50")},
      {" 007.125", 2, right("7.12")}, // cut, not rounded
      {"-,5", 2, right("-0.50")},
      {"5-3", 2, right("53.00")},     // a minus sign inside the number is dropped
      {"1.2.3", 2, right("1.23")},
      {"0", 2, right("0.00")},
      {"-", 2, right("-0.00")},
      {"12a.5", 2, right("12.50")},
      {"abc", 2, kBlank11},
      {"", 2, kBlank11},
      {"     ", 4, kBlank11},
      {"-1,2345", 3, right("-1.234")},
      {"12.5", 0, right("12")},        // the digits after the point are dropped, not joined
      {"-12,99", 0, right("-12")},
      {".5", 0, right("0")},
      {"12345678", 2, right("12345678.00")},   // exactly 11 characters
      {"123456789", 2, kOverflow},             // 12 characters do not fit
      {"1234567890123", 0, kOverflow},
  };
  for (const auto& c : cases) EXPECT_EQ(SDAYA(c.in, c.dec), c.out) << '"' << c.in << "\" dec " << c.dec;
}

// Both functions cut the entry to dec decimals and then round to shown decimals. Worked:
// "1.23456789" is cut to 1.234567 and rounded to 1.2346, while "2.5" shown with 0 decimals becomes
// 3 and "-2.5" becomes -3.
TEST(TextNumbers, Sdaya2And3RoundOnlyPastTheShownDecimals) {
  struct Case {
    const char* in;
    unsigned dec;
    int shown;
    std::string sdaya2;
    std::string sdaya3;
  };
  const Case cases[] = {
      {"12,3456", 3, 3, right("12.345"), right("12.345")},  // cut to 3, nothing to round
      {"1.23456789", 6, 4, right("1.2346"), right("1.2346")}, // cut to 6, rounded to 4
      {"-5", 3, 3, right("-5.000"), right("-5.000")},       // the minus sign is kept
      {"-1,23456", 6, 4, right("-1.2346"), right("-1.2346")}, // rounded away from zero
      {"12a.5", 4, 4, right("12.5000"), right("12.5000")},
      {"2.5", 1, 0, right("3"), right("3")},
      {"-2.5", 1, 0, right("-3"), right("-3")},
      {"12.5", 0, 0, right("12"), right("12")},
      {"abc", 3, 3, kBlank11, kBlank11},
      {"99999999999.9", 1, 1, kOverflow, kOverflow},
      {"12345.123456", 6, 4, right("12345.1235"), right("12345.1235")}, // long entry, short result
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SDAYA2(c.in, c.dec, c.shown), c.sdaya2) << c.in;
    EXPECT_EQ(SDAYA3(c.in, c.dec, c.shown), c.sdaya3) << c.in;
  }
  // Called with two arguments, SDAYA3 shows 4 decimals.
  EXPECT_EQ(SDAYA3("1.5", 2), right("1.5000")); // 4 shown decimals by default
}

// CHGALPHA1 keeps digits, comma, point and minus and drops blanks and letters; CHGALPHA2 also
// drops the minus; Turkish letters alone leave an empty string.
TEST(TextNumbers, ChgalphaKeepsNumberCharacters) {
  EXPECT_EQ(CHGALPHA1("  -1,2a.3 x "), "-1,2.3");
  EXPECT_EQ(CHGALPHA2("  -1,2a.3 x "), "1,2.3");
  EXPECT_EQ(CHGALPHA1("şğü"), "");
}

// A value within 1e-10 of a half counts as the half, so 2.4999999999995 gives 3. 1.005 scaled by
// 100 is 100.49999999999999 and still gives 1.01. A negative dec rounds to tens or hundreds:
// 1234.5678 at -2 gives 1200.
TEST(TextNumbers, MroundRoundsHalfAwayFromZero) {
  struct Case {
    double v;
    int dec;
    double out;
  };
  const Case cases[] = {
      {2.5, 0, 3},          {-2.5, 0, -3},
      {2.4999999999995, 0, 3}, {-2.4999999999995, 0, -3}, // within 1e-10 of one half
      {2.4999, 0, 2},       {-2.4999, 0, -2},
      {0.125, 2, 0.13},     {-0.125, 2, -0.13},
      {1.005, 2, 1.01},     {-1.005, 2, -1.01},          // 100.49999999999999 when scaled
      {12.3456, 3, 12.346}, {-1.235, 2, -1.24},
      {-2.7, 0, -3},        {-2.2, 0, -2},
      {0.0, 2, 0.0},        {1234.5678, -2, 1200},
      {0.12345678901234, 14, 0.12345678901234},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(MROUND(c.v, c.dec), c.out) << c.v << " at " << c.dec;
}

TEST(TextNumbers, MroundLeavesValuesBeyondDoublePrecisionAlone) {
  // value * 10^14 far past 2^52 (and past the 64-bit integer range).
  for (double v : {1e10, -1e10, 1234.56789012345678, -98765.4321012345, 1e300, -1e300})
    EXPECT_EQ(MROUND(v, 14), v) << v;
  // NaN and infinity come back as they went in.
  EXPECT_TRUE(std::isnan(MROUND(std::numeric_limits<double>::quiet_NaN(), 2)));
  EXPECT_EQ(MROUND(std::numeric_limits<double>::infinity(), 2), std::numeric_limits<double>::infinity());
  // -0.0001 at 2 decimals rounds to zero, and the zero must carry a positive sign.
  double z = MROUND(-0.0001, 2);
  EXPECT_EQ(z, 0.0);
  EXPECT_FALSE(std::signbit(z));
}

// The tolerance is one unit of the last decimal. 1.004 and 1.0 at 2 decimals differ by less than
// 0.01 and count as equal, and FLOWER also holds for equal values. 1.01 against 1.0 counts as
// neither equal, lower nor greater.
TEST(TextNumbers, ToleranceComparisons) {
  struct Case {
    double a, b;
    int dec;
    bool equal, lower, greater;
  };
  const Case cases[] = {
      {1.004, 1.0, 2, true, true, false},
      {1.02, 1.0, 2, false, false, true},
      {1.01, 1.0, 2, false, false, false}, // exactly one unit apart
      {5.0, 5.0, 0, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FEQUAL(c.a, c.b, c.dec), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(FLOWER(c.a, c.b, c.dec), c.lower) << c.a << " " << c.b;
    EXPECT_EQ(FGREATER(c.a, c.b, c.dec), c.greater) << c.a << " " << c.b;
  }
}

// Short numbers are read without from_chars; every text must give its value to the bit.
TEST(TextNumbers, ReadsWhatFromCharsReads) {
  // A fixed seed gives the same 50000 texts on every run.
  std::mt19937_64 rng(5);
  std::vector<std::string> texts = {"0", "-0", "0.0000", "-0.0000", "      12.3456", "99999999999999.9",
                                    "123456789012345", "1234567890123456", "0.1", "0.3", "2.675", "1e5",
                                    "0.00000000000000000000001", "9007199254740993", "     -0.0000000001",
                                    "123456789012345678901234567890.5"};
  // Each text has a minus one time in four, 0 to 11 digits before and after the point, a point
  // only when decimals follow or no digit precedes it, and 0 to 3 leading blanks. With no digits
  // before the point it still gets at least one after, as in ".7".
  for (int i = 0; i < 50000; ++i) {
    std::string t = rng() % 4 == 0 ? "-" : "";
    const int before = int(rng() % 12), after = int(rng() % 12);
    for (int d = 0; d < before; ++d) t += char('0' + rng() % 10);
    if (after > 0 || before == 0) t += '.';
    for (int d = 0; d < after || (before == 0 && d == 0); ++d) t += char('0' + rng() % 10);
    texts.push_back(std::string(rng() % 4, ' ') + t);
  }
  // The expected value is built without text_to_number. Leading blanks and one minus are skipped,
  // the text is cut at the first character that is neither digit nor point, and it is read with
  // from_chars in fixed format, which stops at a second point. Negating afterwards keeps "-0" as
  // negative zero.
  for (const std::string& t : texts) {
    std::string_view v = t;
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    const bool negative = !v.empty() && v.front() == '-';
    if (negative) v.remove_prefix(1);
    const std::size_t end = v.find_first_not_of("0123456789.");
    v = v.substr(0, end);
    double want = 0.0;
    std::from_chars(v.data(), v.data() + v.size(), want, std::chars_format::fixed);
    if (negative) want = -want;
    // Comparing the 64-bit patterns makes a sign-of-zero or one-ulp difference fail.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(text_to_number(t)), std::bit_cast<std::uint64_t>(want)) << "'" << t << "'";
  }
}

// format_number rounds half away from zero and shows -0.001 as an unsigned 0.00. Text too wide for
// its width, and NaN, give stars.
TEST(TextNumbers, FormatAndReadBack) {
  EXPECT_EQ(format_number(1.005, 11, 2), right("1.01"));
  EXPECT_EQ(format_number(-0.001, 11, 2), right("0.00"));
  EXPECT_EQ(format_number(-12.5, 6, 0), "   -13");
  EXPECT_EQ(format_number(1234567.891, 11, 3), "1234567.891");
  EXPECT_EQ(format_number(12345678.891, 11, 3), kOverflow);
  EXPECT_EQ(format_number(1e300, 11, 2), kOverflow);
  EXPECT_EQ(format_number(std::numeric_limits<double>::quiet_NaN(), 5, 1), "*****");
  // Money is written whole: wider than its width when it needs to be.
  EXPECT_EQ(format_whole(-216, 11, 2), "    -216.00");
  EXPECT_EQ(format_whole(156906000, 11, 2), "156906000.00");
  EXPECT_EQ(format_whole(-99999999980000000.0, 11, 2), "-99999999980000000.00");
  EXPECT_EQ(format_whole(std::numeric_limits<double>::quiet_NaN(), 11, 2), kOverflow);

  // Reading stops at the second point, and a bare trailing or leading point is accepted; empty
  // text, letters and the star field all read as 0.
  EXPECT_DOUBLE_EQ(text_to_number("      12.50"), 12.5);
  EXPECT_DOUBLE_EQ(text_to_number("     -0.50"), -0.5);
  EXPECT_DOUBLE_EQ(text_to_number("1.2.3"), 1.2);
  EXPECT_DOUBLE_EQ(text_to_number("5."), 5.0);
  EXPECT_DOUBLE_EQ(text_to_number(".25"), 0.25);
  EXPECT_EQ(text_to_number(""), 0.0);
  EXPECT_EQ(text_to_number("abc"), 0.0);
  EXPECT_EQ(text_to_number(kOverflow), 0.0);

  // Only a single signed number counts: a lone minus, two points or letters are refused.
  EXPECT_TRUE(is_text_number("     -12.50"));
  EXPECT_FALSE(is_text_number("  -  "));
  EXPECT_FALSE(is_text_number("1.2.3"));
  EXPECT_FALSE(is_text_number("Ab1x"));
}

// Typed numbers either read as the number the user meant or are refused with
// the typed text named; nothing typed is dropped on the way.
TEST(TextNumbers, TypedNumbersReadAsMeantOrAreRefused) {
  // plain is the expected normalised text, and reason is a piece of the refusal text written to
  // why.
  struct Case {
    const char* typed;
    bool negative_allowed;
    const char* plain;   // nullptr: refused
    const char* reason;  // a piece of the refusal
  };
  // A lone comma or point is the decimal point. With both, the points must split the digits before
  // the one comma into groups of three, so "1.250,50" gives 1250.50 while "12.50,5", "1,250.50"
  // and "1.250.000" are refused. Blank entries give empty text; a minus is refused when not
  // allowed or when not in front, and exponents and nan are not numbers.
  for (const Case& c : {
           Case{" 12,5 ", false, "12.5", nullptr},
           Case{"12.5", false, "12.5", nullptr},
           Case{",5", false, ".5", nullptr},
           Case{"5,", false, "5.", nullptr},
           Case{"", false, "", nullptr},
           Case{"   ", false, "", nullptr},
           Case{".", false, nullptr, "sayı değil: ."},
           Case{" , ", true, nullptr, "sayı değil: ,"},
           Case{"-2,5", true, "-2.5", nullptr},
           Case{"-2,5", false, nullptr, "Bu hücreye eksi değer girilemez: -2,5"},
           Case{"-5", false, nullptr, "eksi değer girilemez: -5"},
           Case{"-", false, nullptr, "eksi"},
           Case{"-", true, nullptr, "sayı değil: -"},
           Case{"1-2", true, nullptr, "sayı değil: 1-2"},
           Case{"--2", true, nullptr, "sayı değil: --2"},
           Case{"1.2.3", true, nullptr, "okunamadı: 1.2.3"},
           Case{"7,,5", false, nullptr, "okunamadı: 7,,5"},
           Case{"1,5.7", false, nullptr, "okunamadı: 1,5.7"},
           Case{"1,250.50", false, nullptr, "okunamadı: 1,250.50"},
           Case{"1.250.000", false, nullptr, "okunamadı: 1.250.000"},
           Case{"12.50,5", false, nullptr, "okunamadı"},
           Case{"1.250,50", false, "1250.50", nullptr},
           Case{"-12.345.678,5", true, "-12345678.5", nullptr},
           Case{"1.250,", false, "1250", nullptr},
           Case{"1e3", false, nullptr, "sayı değil: 1e3"},
           Case{"nan", true, nullptr, "sayı değil: nan"},
       }) {
    SCOPED_TRACE(c.typed);
    std::string why;
    const std::optional<std::string> got = plain_typed_number(c.typed, c.negative_allowed, &why);
    if (c.plain) {
      ASSERT_TRUE(got) << why;
      EXPECT_EQ(*got, c.plain);
    } else {
      // gtest streams the message only when the check fails, that is when got holds a value, so
      // *got is read only then.
      EXPECT_FALSE(got) << *got;
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
  }
}

} // namespace
} // namespace zeva
