#pragma once
// Golden files: a text compared byte for byte with a reviewed file under
// tests/fixtures. A difference fails the test with `diff -u`. With
// ZEVA_UPDATE_GOLDEN set the file is rewritten instead (review every change
// before keeping it).
#include <filesystem>
#include <string>

namespace zeva::test {

// `relative` is the golden file below tests/fixtures ("reports/small_summary.txt").
void expect_golden(const std::filesystem::path& relative, const std::string& actual);

} // namespace zeva::test
