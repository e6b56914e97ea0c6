#pragma once
// A fresh home for each test of the maintenance program: its own settings,
// documents folder and program folder, the starter reference database in the
// data root, the base farm open, and scripted message boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/folder_set.h"
#include "maintenance/backup.h"
#include "common/turkish_text.h"
#include "maintenance/farms.h"
#include "maintenance/matrix_table.h"
#include "maintenance/startup.h"
#include "maintenance/state.h"
#include "maintenance/table_copy.h"
#include "platform/folder_lock.h"
#include "platform/message_service.h"
#include "platform/settings.h"
#include "platform/table/dbf_table.h"
#include "shell/setup.h"
#include "support/test_env.h"

namespace zeva::maint_test {

// The open farm's matrix as stored now: the value of an ingredient's field
// ("-" when there is none, "?" when the matrix does not open).
inline std::string stored_matrix_value(const std::string& ingredient, const std::string& field) {
  maint::MatrixData m;
  if (!maint::load_matrix(&m, nullptr)) return "?";
  for (std::size_t f = 0; f < m.fields.size(); ++f)
    if (m.fields[f].name == field)
      for (const Row& r : m.rows)
        if (trim(std::get<std::string>(r[1])) == ingredient) return std::get<std::string>(r[f]);
  return "-";
}

class MaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    home = zeva::test::use_fresh_home();
    ASSERT_TRUE(write_setting("QENpath", prog().string()));
  }

  std::filesystem::path prog() const { return home / "prog"; }
  std::filesystem::path data_root() const { return folder_set().DATAROOT; }

  // The install step with the starter reference database: the setup program's
  // work, done before the maintenance program acts.
  void install() {
    std::ostringstream log;
    ASSERT_EQ(shell::run_setup({prog(), zeva::test::source_dir() / "data"}, log), 0) << log.str();
  }

  // The installed program with its starter database, started, the base farm open.
  void install_and_open_base_farm() {
    install();
    ASSERT_TRUE(maint::STATUSLAST(nullptr));
    maint::INITIALIZE(tell());
    Notice failure;
    ASSERT_TRUE(maint::open_farm("Temel", &failure)) << failure.text;
    script->clear();
    clear_told();
  }
  void clear_told() {
    told.clear();
    told_notices.clear();
  }

  std::vector<std::string> box_texts() { return script->texts(); }

  // The texts a job told and asked through tell() and ask(), in order; ask()
  // answers from `answers`, then No.
  std::vector<std::string> told;
  std::vector<Notice> told_notices;  // the notices only
  std::deque<MsgAnswer> answers;
  NoticeFn tell() {
    return [this](const Notice& n) {
      told.push_back(n.text);
      told_notices.push_back(n);
    };
  }
  AskFn ask() {
    return [this](const Notice& q, MsgButtons) {
      told.push_back(q.text);
      if (answers.empty()) return MsgAnswer::No;
      const MsgAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  // Hooks that record into `told`, with no wait notice.
  maint::NoticeHooks hooks() { return {{}, {}, tell(), ask()}; }

  // A table's field names in order; none when it does not open.
  static std::vector<std::string> field_names(const std::filesystem::path& table) {
    DbfTable t;
    std::vector<std::string> names;
    if (!t.open(table, {true, true})) return names;
    for (int i = 1; i <= t.field_count(); ++i) names.push_back(t.field_name(i));
    return names;
  }

  // Runs a Python snippet with the system python (dbf, dbfread); its output.
  static std::string python(const std::string& code, int* status = nullptr) {
    std::string out;
    const int rc = zeva::test::run_capture({zeva::test::system_python(), "-c", code}, &out);
    if (status) *status = rc;
    return out;
  }

  std::filesystem::path home;
  ScopedScriptedMessages script;
};

} // namespace zeva::maint_test
