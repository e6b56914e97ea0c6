// Copying single-mix results into the formula rows: current, previous and saved
// columns, differences and the dry-matter basis.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "support/formula_builder.h"
#include "optimizer/result_copy.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "lp_test_names.h"

namespace zeva::optimizer {
namespace {

using mixes::SB_ROPTIMIZER;

using zeva::test::p11;
// Tests how a single-formula solve copies its results into the open formula's ingredient and
// constraint rows, and the number-to-text helpers that copy uses. Each test opens a built formula
// in formula::sb(), runs SB_ROPTIMIZER in CopyResults mode, then reads the current, previous,
// difference and dry-matter cells. A first solve leaves the previous column blank, a second moves
// the current shares there, and a copy with no new solve between changes nothing. kB is the
// 11-blank text of an empty cell.
const std::string kB(11, ' ');

struct ResultCopy : ::testing::Test {
  ScopedScriptedMessages msgs;
};

// Corn has a saved share of 70 and protein a saved value of 19, so the first solve's differences
// are taken against these.
formula::Formula feed() {
  auto f = test::make_formula({{"MISIR", "2"}, {"SOYA", "5"}, {"ARPA", "4"}, {"KEPEK", ""}},
                              {{"AGIRLIK", "1", "", "", {1, 1, 1, 1}},
                               {"HP", "", "20", "", {8, 44, 30, 15}},
                               {"KM", "", "", "", {88, 90, 89, 87}}});
  f.ingredients[0].cells[formula::YMKCOZUM] = p11("70.000");  // saved solution
  f.LFKCOZUM1 = true;
  f.constraints[1].cells[formula::BMKCOZUM] = p11("19.0000");
  f.LFKCOZUM2 = true;
  f.ingredients[3].cells[formula::YMOCOZUM] = p11("4.000");  // an old share of the unpriced row stays
  return f;
}

TEST_F(ResultCopy, FirstAndSecondSolveFillCurrentPreviousAndDifferences) {
  test::open_formula(feed());
  SB_ROPTIMIZER first(nullptr, SolveMode::CopyResults);
  ASSERT_TRUE(first.LOPTI_);
  auto& Y = formula::sb().ingredients;
  auto& B = formula::sb().constraints;
  EXPECT_EQ(Y[0].cells[formula::YMACOZUM], p11("66.667"));
  EXPECT_EQ(Y[0].cells[formula::YMOCOZUM], kB);  // first solve: no previous column yet
  // Current 66.667 minus saved 70.000 gives -3.333.
  EXPECT_EQ(Y[0].cells[formula::YMKCFARKI], p11("-3.333"));
  EXPECT_EQ(Y[3].cells[formula::YMACOZUM], kB);
  EXPECT_EQ(Y[3].cells[formula::YMOCOZUM], p11("4.000"));
  // Dry matter: KM = 88.6667; protein 20 on 100 % dry matter = 22.5564.
  EXPECT_EQ(B[2].cells[formula::BMACOZUM], p11("88.6667"));
  EXPECT_EQ(B[2].cells[formula::BMKMYYUZ], p11("88.6667"));
  EXPECT_EQ(B[0].cells[formula::BMKMYYUZ], p11("1.0000"));
  EXPECT_EQ(B[1].cells[formula::BMKMYYUZ], format_number(20 / 88.6667 * 100, 11, 4));
  // Current protein 20 minus saved 19 gives 1.000.
  EXPECT_EQ(B[1].cells[formula::BMKCFARKI], p11("1.000"));
  EXPECT_FALSE(state().LYMAKTAR);
  EXPECT_FALSE(state().LBMAKTAR);
  EXPECT_TRUE(formula::sb().LFYMDEG());

  // A dearer soy: the second solve moves the shares to the previous column.
  Y[1].cells[formula::YMPRICE] = p11("5.50");
  SB_ROPTIMIZER second(nullptr, SolveMode::CopyResults);
  ASSERT_TRUE(second.LOPTI_);
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 2);
  EXPECT_EQ(Y[0].cells[formula::YMOCOZUM], p11("66.667"));
  double now = formula::result_value(Y[0].cells[formula::YMACOZUM]);
  // The difference is blank when the share did not move, otherwise current minus the previous
  // 66.667.
  EXPECT_EQ(Y[0].cells[formula::YMCFARKI], now == 66.667 ? kB : format_number(now - 66.667, 11, 3));
  EXPECT_DOUBLE_EQ(formula::sb().NFOCMALIYETI(), 3.0);
  // A second copy right after does nothing.
  Y[0].cells[formula::YMACOZUM] = "x";
  DOCOZAKTAR(formula::sb(), state());
  EXPECT_EQ(Y[0].cells[formula::YMACOZUM], "x");
}

TEST_F(ResultCopy, MarkedTextsCountByTheirDigits) {
  // Leading marks such as '*' or '<' are skipped and only the digits count; an all-blank cell
  // reads as zero.
  EXPECT_DOUBLE_EQ(formula::result_value("    *12.000"), 12.0);
  EXPECT_DOUBLE_EQ(formula::result_value(kB), 0.0);
  EXPECT_DOUBLE_EQ(formula::result_value("   < 0.000"), 0.0);
}

TEST_F(ResultCopy, WideValuesLoseDecimalsNotDigits) {
  // Each value keeps its integer digits and drops decimals to fit 11 characters: 12345678.9 keeps
  // two decimals, 1234567890.4 keeps none, and 123456789012 is too wide even then, so it falls
  // back to exponent form.
  EXPECT_EQ(formula::fit_number(123456.789, 3), p11("123456.789"));
  EXPECT_EQ(formula::fit_number(12345678.9, 3), p11("12345678.90"));
  EXPECT_EQ(formula::fit_number(1234567890.4, 3), p11("1234567890"));
  EXPECT_EQ(formula::fit_number(123456789012.0, 3), p11("1.235e+11"));
  // The "*" prefix counts toward the width, so only two decimals fit.
  EXPECT_EQ(formula::fit_number(1234567.5, 4, 11, "*"), "*1234567.50");
  // A value that rounds to zero is written without a minus sign.
  EXPECT_EQ(formula::fit_number(-0.0000001, 3), p11("0.000"));
}

// The texts are written without printf; they must be the ones "%.*f" writes.
TEST_F(ResultCopy, ValueTextsAreThoseOfPrintf) {
  // Reference text: tries decimals from the asked count down to zero and returns the first one
  // that fits the width with its prefix, else "%.4g".
  auto with_printf = [](double value, int decimals, int width, const std::string& prefix) {
    for (int d = decimals; d >= 0; --d) {
      double v = MROUND(value, d);
      // Turns -0.0 into 0.0 so rounding a tiny negative never prints "-0".
      if (v == 0.0) v = 0.0;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", d, v);
      if (int(prefix.size() + std::strlen(buf)) <= width) return formula::pad_left(prefix + buf, size_t(width));
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4g", value);
    return formula::pad_left(prefix + buf, size_t(width));
  };
  // A fixed seed gives the same values on every run; magnitudes run from 1e-12 to 1e13 with a
  // mantissa in (-1, 1).
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mant(-1, 1);
  // Signed zeros, halves and values just below or at a rounding step test the rounding edges.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 0.0005, -0.0005, 0.00049999, 1e-7, 999.9995, 99999.99995,
                                4503599627.3704, 1e15, -1e15, 123456789012.5};
  for (int i = 0; i < 4000; ++i) values.push_back(mant(rng) * std::pow(10.0, double(int(rng() % 26)) - 12));
  for (double v : values)
    for (int d : {0, 1, 3, 4, 6})
      for (int width : {8, 11, 14})
        for (const char* prefix : {"", "*"})
          ASSERT_EQ(formula::fit_number(v, d, width, prefix), with_printf(v, d, width, prefix)) << v << " " << d;
}

TEST_F(ResultCopy, NoSolutionIsNeitherCostedNorMarkedForSaving) {
  auto f = test::make_formula({{"A", "1", "", "60"}, {"B", "2", "", "60"}},
                              {{"AGIRLIK", "1", "", "", {1, 1}}, {"HP", "", "2", "", {1, 2}}});
  test::open_formula(f);
  // Clears the change flags so the later checks see only what the failed solve changed.
  formula::sb().clear_changed();
  SB_ROPTIMIZER opt(nullptr, SolveMode::CopyResults);
  ASSERT_EQ(opt.RESULT(), 1);
  ASSERT_FALSE(opt.LOPTI_);
  EXPECT_FALSE(formula::sb().LFYMDEG());
  EXPECT_FALSE(formula::sb().LFBMDEG());
  EXPECT_EQ(formula::sb().NFCMALIYETI, 0.0);
  // The figures are shown with their marks.
  bool marked = false;
  for (auto& g : formula::sb().ingredients) marked = marked || g.cells[formula::YMACOZUM].find('*') != std::string::npos;
  EXPECT_TRUE(marked);
}

} // namespace
} // namespace zeva::optimizer
