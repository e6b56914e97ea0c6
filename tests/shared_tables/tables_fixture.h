#pragma once
// Shared set-up of the shared-table tests: a fresh data root, farm folder and
// program folder, scripted message boxes, and the outside readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/folder_set.h"
#include "platform/folder_lock.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"
#include "support/test_env.h"

namespace zeva::tables_test {

class TablesTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = zeva::test::fresh_dir("tables");
    FolderSet& f = folder_set();
    f = FolderSet{};
    f.PROGFOLDER = root / "prog";
    f.DATAROOT = root / "data";
    f.DATAFOLDER = f.DATAROOT / "Data";
    f.FARMCODE = "Temel";
    f.FARMFOLDER = f.DATAROOT;
    std::filesystem::create_directories(f.PROGFOLDER);
    std::filesystem::create_directories(f.DATAFOLDER);
  }

  // Texts of the boxes shown so far.
  std::vector<std::string> box_texts() { return script->texts(); }

  std::filesystem::path root;
  ScopedScriptedMessages script;
};

// Runs a Python snippet with the system python (dbfread, dbf); returns its output.
inline std::string run_python(const std::string& code, int* status = nullptr) {
  std::string out;
  int rc = zeva::test::run_capture({zeva::test::system_python(), "-c", code}, &out);
  if (status) *status = rc;
  return out;
}

// Creates a table with the given rows of texts (by field number, raw values for
// non-text fields go through put()).
inline void make_table(const std::filesystem::path& path, const TableStructure& s,
                       const std::vector<std::vector<FieldValue>>& rows) {
  // Laid before the program under test acts.
  const test::OutsideWrites fixture;
  ASSERT_TRUE(DbfTable::create(path, s));
  DbfTable t;
  ASSERT_TRUE(t.open(path));
  for (const auto& row : rows) {
    ASSERT_TRUE(t.append());
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!std::holds_alternative<std::monostate>(row[i])) {
        ASSERT_TRUE(t.put(static_cast<int>(i + 1), row[i]));
      }
    }
  }
  ASSERT_TRUE(t.commit());
  t.close();
}

} // namespace zeva::tables_test
