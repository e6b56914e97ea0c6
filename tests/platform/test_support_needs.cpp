// The test support's rule for outside judges: skipped on a developer's machine,
// a failure under CI.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_env.h"

namespace {

void needs_missing_judge() { ZEVA_NEEDS(false, "judge"); }

TEST(TestSupport, MissingJudgeFailsUnderCi) {
  const char* before = std::getenv("CI");
  const std::string saved = before ? before : "";
  setenv("CI", "true", 1);
  EXPECT_FATAL_FAILURE(needs_missing_judge(), "judge is missing");
  setenv("CI", "1", 1);  // only "true" counts
  EXPECT_FALSE(zeva::test::in_ci());
  if (before) setenv("CI", saved.c_str(), 1);
  else unsetenv("CI");
}

} // namespace
