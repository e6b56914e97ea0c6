// Commands chosen from the shell's menu, with the program's windows installed,
// beside another program that holds the tables of the formulas they open: the
// waits of one command share one allowance, however many formulas it opens,
// and the next command starts with a fresh one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mixes/multi_fixture.h"
#include "platform/file_guard.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/feed_code_table.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "support/allowance.h"
#include "support/other_program.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr int kCommandWait = 400;  // the allowance, shortened

class OneAllowancePerCommand : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    ui::install_program_windows();
    file_guard_testing::save_wait_ms = kCommandWait;
  }
  void TearDown() override {
    file_guard_testing::save_wait_ms = 5000;
    MultiMixTest::TearDown();
  }

  // The item `id` of the shell's menu clicked in its popup, as a user clicks
  // it; the time the command's waits took (counted by their looks).
  static std::chrono::milliseconds click_menu_item(ui::SSHELLWINDOW& shell, int id) {
    QAction* item = shell.menu()->action(id);
    EXPECT_TRUE(item && item->isEnabled()) << id;
    if (!item) return {};
    QMenu* popup = nullptr;
    for (QMenu* m : shell.menu()->popups())
      if (m->actions().contains(item)) popup = m;
    EXPECT_NE(popup, nullptr) << id;
    if (!popup) return {};
    popup->popup(shell.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QPoint at = popup->actionGeometry(item).center();
    const test::WaitTime time;
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    return time.taken();
  }

  std::vector<fs::path> formulas() const {
    std::vector<fs::path> files;
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"}) files.push_back(data_folder() / f);
    return files;
  }
};

// Another program that has the tables of `files` open for itself (as its
// start or its read of a moment has them), until it is let go.
test::OtherProgram::Job holding_the_tables(std::vector<fs::path> files) {
  return {[] { return true; }, {}, [files] {
            static std::vector<std::unique_ptr<DbfTable>> held;
            for (const fs::path& f : files)
              if (!held.emplace_back(std::make_unique<DbfTable>())->open(f)) ::_exit(5);
          }};
}

} // namespace

// Dosya > Yeni: five formulas chosen, each of whose tables the other program
// holds; the set's open waits for them within one allowance (not one each),
// and a second Yeni waits again, a whole allowance of its own.
TEST_F(OneAllowancePerCommand, YeniOverFiveHeldFormulasEndsWithinOneAllowanceEachTime) {
  five_formulas();
  script_prompts();
  chosen = mixes::NewSetChoice{{1, 2, 3, 4, 5}, "Besli"};
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}};
  test::OtherProgram other(holding_the_tables(formulas()));
  ASSERT_TRUE(other.there());
  ui::SSHELLWINDOW shell;
  shell.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
  shell.MB_SOLUTION();
  for (int round = 1; round <= 2; ++round) {
    script->clear();
    EXPECT_EQ(click_menu_item(shell, mixes::mb_id::kNew), std::chrono::milliseconds(kCommandWait))
        << "round " << round << ": one allowance, whole";
    EXPECT_FALSE(box_texts().empty()) << "round " << round << ": the formulas in use are not said";
  }
  EXPECT_TRUE(other.let_go());
}

// Formül Ekle-Çıkar: the open set of two formulas takes in three more whose
// tables the other program holds, as it holds the two of the set.
TEST_F(OneAllowancePerCommand, FormulEkleCikarOverFiveHeldFormulasEndsWithinOneAllowance) {
  const std::vector<mixes::AmountRow> rows = five_formulas();
  script_prompts();
  const fs::path set_file = saved_set("IKILI", {1, 2}, {rows[0], rows[1]});
  ui::SSHELLWINDOW shell;
  shell.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell));
  shell.MB_SOLUTION();
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string())) << testing::PrintToString(box_texts());
  std::vector<mixes::ListRow> all;
  Notice failure;
  for (const auto& [code, file] : GETFKODLIST(&failure)) all.push_back({code, file});
  ASSERT_EQ(all.size(), 5u);
  add_remove = mixes::AddRemoveChoice{all, true, false};
  amounts = rows;
  test::OtherProgram other(holding_the_tables(formulas()));
  ASSERT_TRUE(other.there());
  script->clear();
  EXPECT_EQ(click_menu_item(shell, mixes::mb_id::kAddRemove), std::chrono::milliseconds(kCommandWait))
      << "one allowance, whole";
  EXPECT_TRUE(other.let_go());
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});
  mm().FILECLOSE();
}
