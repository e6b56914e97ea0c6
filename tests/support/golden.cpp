#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/test_env.h"

namespace zeva::test {

void expect_golden(const std::filesystem::path& relative, const std::string& actual) {
  const std::filesystem::path golden = fixtures_dir() / relative;
  if (std::getenv("ZEVA_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
  if (read_file(golden) == actual) return;
  const std::filesystem::path got = fresh_dir("golden") / relative.filename();
  std::ofstream(got, std::ios::binary) << actual;
  std::string diff;
  run_capture({"diff", "-u", golden.string(), got.string()}, &diff);
  ADD_FAILURE() << "text differs from " << golden << ":\n" << diff;
}

} // namespace zeva::test
