// Filter expressions given as text: what they accept and what they refuse.
#include <gtest/gtest.h>

#include "common/filter_expr.h"

using namespace zeva;

namespace {

// The memo field is named NOT, the same word as the .NOT. operator; LEN(NOT) shows it is still
// read as a field.
const std::vector<FieldDesc> kFields = {
    {"KOD", "N", 3, 0}, {"AD", "C", 10, 0}, {"FIYAT", "N", 11, 2}, {"STK", "L", 1, 0}, {"TARIH", "D", 8, 0}, {"NOT", "M", 10, 0}};

// AD has two leading blanks and is padded to 10. NOT holds 5 characters, but ü takes two bytes in
// UTF-8.
const Row kRow = {7.0, std::string("  SOYA    "), 12.5, true, Date::from_ymd(2023, 6, 15), std::string("küspe")};

}  // namespace

TEST(FilterExpr, EvaluatesConditions) {
  struct Case {
    const char* text;
    bool expected;
  } cases[] = {
      {"KOD = 7", true},
      {"kod == 7", true},
      {"KOD != 7", false},
      {"KOD <> 8", true},
      {"KOD # 7", false},
      {"KOD > 6 .AND. KOD < 8", true},
      {"KOD >= 8 .OR. FIYAT <= 12.5", true},
      {".NOT. STK", false},
      {"!STK .OR. KOD=7", true},
      {"STK .and. .not. KOD = 1", true},
      {"STK = .T.", true},
      {"(KOD + 3) * 2 = 20", true},
      {"FIYAT / 2 = 6.25", true},
      {"-KOD < 0", true},
      {"AD = '  SO'", true},               // non-exact: begins with
      {"AD == '  SO'", false},             // exact
      {"ALLTRIM(AD) == \"SOYA\"", true},
      {"TRIM(AD) == '  SOYA'", true},
      {"LTRIM(AD) = 'SOYA'", true},
      {"'OY' $ AD", true},
      {"'oy' $ AD", false},                // case counts
      {"UPPER('soya') $ AD", true},
      {"SUBSTR(LTRIM(AD), 1, 1) == 'S'", true},
      {"LEFT(ALLTRIM(AD), 2) + RIGHT(ALLTRIM(AD), 1) == 'SOA'", true},
      {"LEN(AD) = 10", true},
      {"LEN(NOT) = 5", true},              // characters, not bytes
      {"VAL(' 12.50') = FIYAT", true},
      {"EMPTY(AD)", false},
      {"EMPTY('   ')", true},
      {"TARIH - TARIH = 0", true},
      {"AD = ''", true},
      {"", true},
  };
  for (const auto& c : cases) {
    // Each text is compiled against kFields and then tested on kRow.
    const FilterExpr e = FilterExpr::compile(c.text, kFields);
    EXPECT_EQ(e.test(kRow), c.expected) << c.text;
  }
}

// Compiling must throw FilterSyntaxError with a message containing the given part. If compiling
// succeeds, the case is a failure.
TEST(FilterExpr, RefusesWhatItCannotRead) {
  struct Case {
    const char* text;
    const char* message_part;
  } cases[] = {
      {"NOSUCH = 1", "unknown field 'NOSUCH'"},
      {"KOD = ", "ends too early"},
      {"KOD = 1)", "unexpected ')'"},
      {"(KOD = 1", "')' expected"},
      {"FERASE('x')", "FERASE() is not available"},
      {"KOD := 1", "':' is not allowed"},
      {"Server:RecNo % 2 > 0", "':' is not allowed"},
      {"A->KOD = 1", "unknown field 'A'"},
      {"{|| .T.}", "'{' is not allowed"},
      {"&AD", "'&' is not allowed"},
      {"AD = 1", "cannot compare a text with a number"},
      {"KOD + 'A' = 1", "cannot add"},
      {"KOD", "must be a condition"},
      {"STK .AND. KOD", ".AND. needs a logical"},
      {"'unterminated", "unterminated text"},
      {"SUBSTR(AD)", "SUBSTR() takes 2 to 3 arguments"},
  };
  for (const auto& c : cases) {
    try {
      FilterExpr::compile(c.text, kFields);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const FilterSyntaxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.text << " -> " << e.what();
    }
  }
}

// A row value of the wrong type passes compilation and raises FilterEvalError only in test(). The
// same happens when dividing by KOD - 7, which is zero for kRow.
TEST(FilterExpr, RowValuesOfAnotherTypeRaiseAnError) {
  const FilterExpr e = FilterExpr::compile("KOD > 1", kFields);
  Row odd = kRow;
  odd[0] = std::string("7");
  EXPECT_THROW(e.test(odd), FilterEvalError);
  EXPECT_THROW(FilterExpr::compile("KOD / (KOD - 7) > 1", kFields).test(kRow), FilterEvalError);
}

TEST(FilterExpr, DeepAndLongTextsAreRefusedNotOverflowed) {
  auto repeat = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  struct Case {
    std::string text;
    const char* message_part;
  } cases[] = {
      {repeat("(", 10000) + "KOD = 7" + repeat(")", 10000), "longer than 4096"},
      {repeat(".NOT. ", 100000) + "STK", "longer than 4096"},
      {repeat("-", 100000) + "KOD < 0", "longer than 4096"},
      {repeat("(", 300) + "KOD = 7" + repeat(")", 300), "nested too deeply"},
      {repeat(".NOT. ", 300) + "STK", "nested too deeply"},
      {repeat("-", 1000) + "KOD < 0", "nested too deeply"},
      {"KOD" + repeat(" + KOD", 400) + " > 0", "nested too deeply"},  // a chain evaluated recursively
      {"KOD < 1" + std::string(400, '0'), "too large"},
  };
  for (const auto& c : cases) {
    try {
      FilterExpr::compile(c.text, kFields);
      ADD_FAILURE() << "accepted: " << c.text.substr(0, 40);
    } catch (const FilterSyntaxError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      // Messages stay under 200 bytes, so a huge text is never echoed in full.
      EXPECT_LT(std::string(e.what()).size(), 200u);
    }
  }
  // Nesting a person writes is read.
  EXPECT_TRUE(FilterExpr::compile(repeat("(", 100) + "KOD = 7" + repeat(")", 100), kFields).test(kRow));
  EXPECT_TRUE(FilterExpr::compile(repeat(".NOT. ", 100) + "STK", kFields).test(kRow));
}

TEST(FilterExpr, NumbersOutOfRangeAreCountsOrErrors) {
  // 1e300 still fits in a double.
  const std::string big = "1" + std::string(300, '0');
  // Oversized counts are clamped to the text. From position 3, the rest of AD is "SOYA    ".
  EXPECT_TRUE(FilterExpr::compile("SUBSTR(AD, 3, " + big + ") == 'SOYA    '", kFields).test(kRow));
  EXPECT_TRUE(FilterExpr::compile("LEFT(AD, " + big + ") == AD", kFields).test(kRow));
  // A hugely negative length gives an empty RIGHT, and a hugely negative start gives SUBSTR the
  // whole text.
  EXPECT_TRUE(FilterExpr::compile("RIGHT(AD, -" + big + ") == ''", kFields).test(kRow));
  EXPECT_TRUE(FilterExpr::compile("SUBSTR(AD, -" + big + ") == AD", kFields).test(kRow));
  EXPECT_TRUE(FilterExpr::compile("TARIH + 1 - TARIH = 1", kFields).test(kRow));
  // Date arithmetic far out of range raises at evaluation instead of being clamped.
  EXPECT_THROW(FilterExpr::compile("TARIH + " + big + " > TARIH", kFields).test(kRow), FilterEvalError);
  EXPECT_THROW(FilterExpr::compile("TARIH - 3000000 > TARIH", kFields).test(kRow), FilterEvalError);
}
