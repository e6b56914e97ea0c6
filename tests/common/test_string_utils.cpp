#include <gtest/gtest.h>

#include "common/string_utils.h"

namespace zeva {
namespace {

using Strings = std::vector<std::string>;

TEST(StringUtils, ArrayPositionsAndDimensions) {
  EXPECT_EQ(AMAX(std::vector<double>{3, 7, 7, 1}), 2u);
  EXPECT_EQ(AMIN(std::vector<double>{3, 1, 1, 9}), 2u);
  EXPECT_EQ(AMAX(std::vector<double>{}), 0u);
  EXPECT_EQ(AMIN(std::vector<int>{}), 0u);
  EXPECT_EQ(AMAX(std::vector<int>{-4}), 1u);

  EXPECT_EQ(ADIMENS(std::vector<int>{}), std::vector<size_t>{});
  EXPECT_EQ(ADIMENS(std::vector<int>{1, 2, 3, 4}), std::vector<size_t>{4});
  EXPECT_EQ(ADIMENS(std::vector<std::vector<int>>(3, std::vector<int>(5))), (std::vector<size_t>{3, 5}));
  EXPECT_EQ(ADIMENS(std::vector<std::vector<int>>(1)), (std::vector<size_t>{1, 0}));

  Strings abc = {"a", "b", "c"};
  EXPECT_EQ(AKILL(abc, 2), (Strings{"a", "c"}));
  EXPECT_EQ(abc.size(), 3u);
  EXPECT_EQ(AKILL(abc, 0), abc);
  EXPECT_EQ(AKILL(abc, 4), abc);
}

TEST(StringUtils, SplittingNamesIntoWordsAndLines) {
  const std::string seps = " .,;:";
  EXPECT_EQ(ASEPPOSINSTR("a,b c,d", " ,"), (std::vector<size_t>{2, 4, 6}));
  EXPECT_EQ(STRING2ARRAYUSINGSEPS("Ham protein", seps), (Strings{"Ham ", "protein"}));
  EXPECT_EQ(STRING2ARRAYUSINGSEPS("Lizin", seps), Strings{});
  EXPECT_EQ(STRING2ARRAYUSINGSEPS("  Ham  protein, oranı ", seps), (Strings{"Ham ", "protein,", "oranı"}));
  EXPECT_EQ(STRING2ARRAYUSINGSEPS("a..b", seps), (Strings{"a.", ".", "b"}));
  // The rest is not appended when an equal piece is already there.
  EXPECT_EQ(STRING2ARRAYUSINGSEPS("x;x;", ";"), (Strings{"x;", "x;"}));

  EXPECT_EQ(SPLITARRAYASASTRING({"Ham", "protein", "oranı"}, 2), (Strings{"Ham ", "protein oranı"}));
  EXPECT_EQ(SPLITARRAYASASTRING({"a", "b", "c", "d"}, 2), (Strings{"a b ", "c d"}));
  EXPECT_EQ(SPLITARRAYASASTRING({"a", "b"}, 3), Strings{});
  EXPECT_EQ(SPLITARRAYASASTRING({"a", "b"}, 1), Strings{});

  EXPECT_EQ(XQSTRING2ARRAY("a,,b", ","), (Strings{"a", "", "b"}));
  EXPECT_EQ(XQSTRING2ARRAY("a,b, ", ","), (Strings{"a", "b"}));
  EXPECT_EQ(XQSTRING2ARRAY("a::b", "::"), (Strings{"a", "b"}));
  EXPECT_EQ(XQSTRING2ARRAY("", ","), Strings{});
  EXPECT_EQ(XQSTRING2ARRAY("ab", ""), Strings{"ab"});
}


} // namespace
} // namespace zeva
