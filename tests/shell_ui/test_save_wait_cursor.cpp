// Kaydet held up by another program that holds the formulas' locks (a
// settling of a killed save holds them as a live save does), driven through
// the shell's menu with the program's windows installed: the refusal comes
// within one save wait however many files the save locks, and the wait cursor
// is on while the program waits and off once it is done. The same for the
// settlings of a killed save that the log-on, the set's open and Kapat run.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>

#include "formula/text_util.h"
#include "mixes/multi_fixture.h"
#include "platform/file_guard.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "startup/startup.h"
#include "support/io_fault.h"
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

namespace {

// The set BESLI of five formulas, saved in the data folder, with its save
// killed after its commit point or left half-done by this program.
class SettlingWaitCursor : public SaveWaitCursor {
protected:
  // The wait of these tests: longer, so that the work before the first wait
  // stays well within it.
  static constexpr int kSettlingWait = 1000;

  void SetUp() override {
    SaveWaitCursor::SetUp();
    file_guard_testing::save_wait_ms = kSettlingWait;
    const std::vector<mixes::AmountRow> rows = five_formulas();
    script_prompts();
    set_file = saved_set("BESLI", {1, 2, 3, 4, 5}, rows);
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"}) formulas.push_back(data_folder() / f);
  }

  // The open set's amounts and corn's price in every formula changed.
  void change(const std::string& tons, const std::string& price) {
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", tons}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}}, &why))
        << why;
    int corn = 0;
    for (const formula::SetWideRow& r : formula::mbset().set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(formula::mbset(), corn, price), 5u);
  }
  // Corn's price in each formula file.
  std::set<std::string> corn_prices_on_disk() const {
    std::set<std::string> prices;
    for (const fs::path& f : formulas) {
      DbfTable t;
      EXPECT_TRUE(t.open(f, OpenOptions{true, true})) << f;
      formula::ReadResult r;
      EXPECT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r)) << f;
      for (const formula::FormulaIngredient& g : r.formula.ingredients)
        if (g.name == "Mısır") prices.insert(formula::trim(g.cells[formula::YMPRICE]));
    }
    return prices;
  }
  void reset_waits() { waits = waits_without_wait_cursor = cursors_left_after_a_wait = 0; }
  // The other program that lets go of the five formulas one after another,
  // each a little before a wait of its own would end.
  test::OtherProgram letting_go_one_by_one() const {
    return test::OtherProgram(formulas, FileGuard::Use::Shared, true, kSettlingWait * 8 / 10);
  }
  // `text` is `head` and then the refusal of a formula another program still
  // saved: with the advice to try again later, unless (`retried`) the box
  // says that the program tries again itself.
  void says_a_formula_was_still_saved(const std::string& text, const std::string& head, bool retried = false) const {
    const std::string tail = retried ? " dosyasını başka bir program kaydediyor."
                                     : " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
    ASSERT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    const std::string name = text.substr(head.size(), text.size() - head.size() - tail.size());
    EXPECT_TRUE(std::any_of(formulas.begin() + 1, formulas.end(), [&](const fs::path& f) { return f.filename() == name; }))
        << text;
  }

  fs::path set_file;
  std::vector<fs::path> formulas;
};

} // namespace

// A save of the set killed after its commit point, and another program holding
// the five formulas' locks that lets go of them one after another, each a little
// before a wait of its own would end, all together much longer: the log-on (the
// farm chosen in the start dialog, the same in both programs) and the set's open
// settle within one wait, with the wait cursor, and say that the save could not
// be finished now; the next open finishes it.
TEST_F(SettlingWaitCursor, TheLogOnAndTheSetsOpenWaitForAKilledSavesFilesWithinOneWait) {
  struct Case {
    const char* what;
    std::function<std::vector<std::string>()> settle;  // what the user is told
    std::string head;  // of what it says, before the formula that could not be had
    bool retried;      // it says that the program tries again itself
  };
  const Case cases[] = {
      {"the log-on",
       [] {
         Notice failure, settled;
         std::vector<WaitingSave> waiting;
         EXPECT_TRUE(startup::choose_farm(kBaseFarm, &failure, &settled, &waiting)) << failure.text;
         EXPECT_TRUE(waiting.empty());
         return std::vector<std::string>{settled.text};
       },
       "Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.\r\n\r\nVeri klasöründe yarıda kalmış bir "
       "set kaydı şimdilik sonuçlandırılamadı; programın ya da bir setin bir sonraki açılışında yeniden denenecek.\r\n",
       true},
      {"the set's open",
       [this] {
         EXPECT_FALSE(mm().DOOPENFILE_MB(set_file.string()));
         return box_texts();
       },
       "BESLI.QEN seti açılamadı: yarım kalmış bir kaydetme tamamlanamadı!\r\n\r\n", false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string price = formula::trim(format_number(15 + ++round, 11, 3));
    kill_set_save_at(set_file, "put BR1.QXD", "9", price);
    test::OtherProgram other = letting_go_one_by_one();
    ASSERT_TRUE(other.there());
    script->clear();
    reset_waits();
    other.go();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> told = c.settle();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kSettlingWait));
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
    says_a_formula_was_still_saved(told[0], c.head, c.retried);
    expect_waited_with_the_wait_cursor();
    EXPECT_NE(corn_prices_on_disk(), std::set<std::string>{price}) << "the killed save not finished";
    EXPECT_TRUE(other.let_go());

    // Tried again: the set's next open finishes the save.
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string())) << testing::PrintToString(box_texts());
    ASSERT_EQ(box_texts().size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_NE(box_texts()[0].find(" tamamlandı: "), std::string::npos) << box_texts()[0];
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price});
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// Kapat's save and Farklı Kaydet first settle what this program's own save,
// failed half-way, left (its undo could not finish), while another program
// lets go of the five formulas one after another: the settling and the save
// wait within one wait in all; the set stays open with its changes, told why,
// and the next try saves it.
TEST_F(SettlingWaitCursor, KapatAndFarkliKaydetSettlingTheProgramsOwnFailedSaveWaitWithinOneWait) {
  const fs::path saved_as = data_folder() / "BESLI2.QEN";
  mm().hooks.choose_save_as = [&](const std::string&) { return saved_as.string(); };
  struct Case {
    const char* what;
    std::function<bool()> command;
    std::vector<MsgAnswer> answers;  // to its questions
  };
  const Case cases[] = {
      {"Kapat", [] { return mm().FILECLOSE(); }, {MsgAnswer::Yes, MsgAnswer::Yes}},  // the set file, the formulas
      {"Farklı Kaydet", [] { return mm().FILESAVEAS(); }, {MsgAnswer::Yes}},          // the formulas
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string price = formula::trim(format_number(15 + ++round, 11, 3));
    ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
    change(std::to_string(8 + round), price);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    {
      bool failed = false;
      test::ScopedIoFault fault(test::undo_cannot_finish(formulas[1], formulas[0], &failed));
      EXPECT_FALSE(mm().FILESAVE());
      ASSERT_TRUE(failed);
    }
    // (This program has only the set file open.)
    test::OtherProgram other = letting_go_one_by_one();
    ASSERT_TRUE(other.there());
    script->clear();
    for (const MsgAnswer a : c.answers) script->answer(a);
    reset_waits();
    other.go();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.command());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2 * kSettlingWait));
    ASSERT_FALSE(box_texts().empty());
    says_a_formula_was_still_saved(box_texts().back(),
                                   "Set kaydedilemedi: daha önce yarıda kalan kaydetme sonuçlandırılamadı!\r\n\r\n");
    expect_waited_with_the_wait_cursor();
    EXPECT_TRUE(mm().loaded());
    EXPECT_TRUE(other.let_go());

    script->clear();
    for (const MsgAnswer a : c.answers) script->answer(a);
    ASSERT_TRUE(c.command()) << testing::PrintToString(box_texts());
    EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{price});
    script->clear();
    if (mm().loaded()) {
      ASSERT_TRUE(mm().FILECLOSE());
    }
  }
  EXPECT_TRUE(fs::exists(saved_as));
}
