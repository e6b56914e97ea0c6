#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/table/dbf_table.h"
#include "support/test_env.h"

namespace zeva::tabletest {

inline void write_bytes(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(data.data(), std::streamsize(data.size()));
}

// Runs a Python snippet with the Debian python (dbfread and dbf installed);
// returns its standard output, failing the test on a non-zero exit.
inline std::string python(const std::string& code) {
  std::string out;
  int rc = zeva::test::run_capture({zeva::test::system_python(), "-c", code}, &out, true);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

// A small table: CODE C(6), NAME C(20), QTY N(8,2), OK L, DAY D.
inline TableStructure sample_structure() {
  return {{"CODE", 'C', 6, 0}, {"NAME", 'C', 20, 0}, {"QTY", 'N', 8, 2}, {"OK", 'L', 1, 0}, {"DAY", 'D', 8, 0}};
}

inline std::vector<std::string> column(DbfTable& t, const std::string& field) {
  std::vector<std::string> v;
  for (t.go_top(); !t.eof(); t.skip()) v.push_back(t.get_text(field));
  return v;
}

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

} // namespace zeva::tabletest
