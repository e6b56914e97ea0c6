// Kaydet held up by another program that holds the formulas' locks (a
// settling of a killed save holds them as a live save does), driven through
// the shell's menu with the program's windows installed: the refusal comes
// within one save wait however many files the save locks, and the wait cursor
// is on while the program waits and off once it is done.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <map>

#include "formula/text_util.h"
#include "mixes/multi_fixture.h"
#include "platform/file_guard.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "support/other_program.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr int kWait = 500;  // the save wait, shortened

class SaveWaitCursor : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    ui::install_program_windows();  // as the program does before its shell opens
    file_guard_testing::save_wait_ms = kWait;
    // What the cursor is once the program has been told that a wait begins,
    // and once it has been told that it ends.
    set_save_wait_notice([this, shown = save_wait_notice()](bool waiting) {
      if (shown) shown(waiting);
      const QCursor* c = QApplication::overrideCursor();
      if (waiting) {
        ++waits;
        if (!c || c->shape() != Qt::WaitCursor) ++waits_without_wait_cursor;
      } else if (c) {
        ++cursors_left_after_a_wait;
      }
    });
  }
  void TearDown() override {
    set_save_wait_notice(nullptr);
    file_guard_testing::save_wait_ms = 5000;
    MultiMixTest::TearDown();
  }

  // Triggers the menu item `id` of the shell; the time it took.
  static std::chrono::milliseconds timed_trigger(ui::SSHELLWINDOW& shell, int id) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(shell.menu()->trigger(id));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }

  // The program waited, with the wait cursor from the start of each wait to
  // its end, and it is off now.
  void expect_waited_with_the_wait_cursor() {
    EXPECT_GT(waits, 0) << "no wait";
    EXPECT_EQ(waits_without_wait_cursor, 0) << "of " << waits << " waits";
    EXPECT_EQ(cursors_left_after_a_wait, 0) << "the wait cursor stays after a wait";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor stays after the wait";
  }

  int waits = 0, waits_without_wait_cursor = 0, cursors_left_after_a_wait = 0;
};

} // namespace

TEST_F(SaveWaitCursor, ASingleFormulasKaydetIsRefusedWithinOneWait) {
  three_formulas();
  const fs::path file = data_folder() / "BR1.QXD";
  const std::string before = test::read_file(file);
  test::OtherProgram other({file}, FileGuard::Use::Shared, true);
  ASSERT_TRUE(other.there());
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ASSERT_TRUE(ui::single_mix_commands(&shell)->DOOPENFILE_SB(QString::fromStdString(file.string()), "E"));
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     13.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  script->clear();
  EXPECT_LT(timed_trigger(shell, mixes::sb_id::kSave), std::chrono::milliseconds(2 * kWait));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"BR1.QXD dosyası kaydedilemedi! : BR1.QXD dosyasını başka bir "
                                                  "program kaydediyor; biraz sonra tekrar deneyiniz."});
  expect_waited_with_the_wait_cursor();
  EXPECT_TRUE(test::read_file(file) == before);
  EXPECT_TRUE(formula::sb().LFYMDEG()) << "the change stays to be saved";
  EXPECT_TRUE(other.let_go());
  script->clear();
  script->answer(MsgAnswer::No);
  ui::single_mix_commands(&shell)->FILECLOSE_SB();
}

// The other program lets go of the five formulas one by one, each a little
// before a wait of its own would end: the save's waits share one allowance, so
// it is refused within one wait, not saved after five.
TEST_F(SaveWaitCursor, ASetsKaydetOverFiveFormulasIsRefusedWithinOneWait) {
  const std::vector<mixes::AmountRow> rows = five_formulas();
  script_prompts();
  const fs::path set_file = saved_set("BESLI", {1, 2, 3, 4, 5}, rows);
  std::vector<fs::path> formulas;
  for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"}) formulas.push_back(data_folder() / f);
  std::map<fs::path, std::string> before;
  for (const fs::path& f : formulas) before[f] = test::read_file(f);
  before[set_file] = test::read_file(set_file);
  test::OtherProgram other(formulas, FileGuard::Use::Shared, true, kWait * 8 / 10);
  ASSERT_TRUE(other.there());

  ui::SSHELLWINDOW shell;
  shell.show();
  shell.MB_SOLUTION();
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  std::string why;
  ASSERT_TRUE(mm().set_amounts({{"BR-1", "9"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}}, &why))
      << why;
  int corn = 0;
  for (const formula::SetWideRow& r : formula::mbset().set_rows)
    if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
  ASSERT_GE(formula::set_shared_price(formula::mbset(), corn, "17.250"), 5u);
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  other.go();
  EXPECT_LT(timed_trigger(shell, mixes::mb_id::kSave), std::chrono::milliseconds(2 * kWait));
  ASSERT_EQ(box_texts().size(), 2u) << testing::PrintToString(box_texts());
  const std::string refused = box_texts()[1];
  EXPECT_NE(refused.find("dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz."), std::string::npos)
      << refused;
  EXPECT_TRUE(refused.ends_with("\r\n\r\nSetin dosyalarından hiçbiri değiştirilmedi.")) << refused;
  expect_waited_with_the_wait_cursor();
  for (const auto& [f, bytes] : before) EXPECT_TRUE(test::read_file(f) == bytes) << f;
  EXPECT_TRUE(other.let_go());
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});  // nothing saved
  mm().FILECLOSE();
}
