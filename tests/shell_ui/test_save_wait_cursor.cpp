// Kaydet held up by another program that holds the formulas' locks (a
// settling of a killed save holds them as a live save does), driven through
// the shell's menu with the program's windows installed: the refusal comes
// within one save wait however many files the save locks, and the wait cursor
// is on while the program waits and off once it is done. The same for the
// settlings of a killed save that the log-on, the set's open and Kapat run.
// Meanwhile the windows are painted, the box or file dialog just answered gone,
// and a click or key press reaches no window, then or after the wait.
#include <gtest/gtest.h>

#include "save_wait_fixture.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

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
  trigger(shell, mixes::sb_id::kSave);
  EXPECT_EQ(waits, 1) << "the save and the table opened again wait within one allowance";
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
  test::OtherProgram other(formulas, FileGuard::Use::Shared, true);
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
  {
    // Refused: the five formulas' waits together, and not after one each.
    const test::WaitTime time(
        test::every(std::chrono::milliseconds(kWait * 8 / 10), [&other] { EXPECT_TRUE(other.let_go_of_next()); }));
    trigger(shell, mixes::mb_id::kSave);
  }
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
       "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nVeri klasöründe yarıda kalmış bir "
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
    test::OtherProgram other = holding_the_formulas();
    ASSERT_TRUE(other.there());
    script->clear();
    reset_waits();
    const std::vector<std::string> told = [&] {
      const test::WaitTime time = letting_go_one_by_one(other);
      return c.settle();
    }();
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
    test::OtherProgram other = holding_the_formulas();
    ASSERT_TRUE(other.there());
    script->clear();
    for (const MsgAnswer a : c.answers) script->answer(a);
    reset_waits();
    {
      const test::WaitTime time = letting_go_one_by_one(other);
      EXPECT_FALSE(c.command());
    }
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

// Kaydet of the set BESLI whose formulas changed: the question whether they
// are saved too, answered Evet with the mouse, then the wait for the formulas'
// save locks.
TEST_F(ScreenDuringAWait, AfterTheFormulasQuestionOfASetsKaydet) {
  open_in_the_shell();
  change("9", "17.250");
  close_the_all_ingredient_window();
  {
    test::RealBoxes boxes(click_evet);
    choose_while_held("&Dosya", "Kay&det", formulas, "wait_after_the_formulas_question");
    EXPECT_EQ(boxes.texts, std::vector<QString>{"Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"});
  }
  expect_the_screen_of_a_wait();
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"17.250"}) << "the save went on after the wait";
  ASSERT_TRUE(mm().FILECLOSE());
}

// Farklı Kaydet of BESLI, whose last save failed half-way (its undo could not
// finish, settled before the file dialog), onto BESLI2.QEN, a set file another
// program is saving: the new name typed into the file dialog and Enter, then
// the wait for that program's save of the file; once it ends, the questions
// whether to replace it and whether the changed formulas are saved too, Evet.
TEST_F(ScreenDuringAWait, AfterTheFileDialogOfFarkliKaydet) {
  ASSERT_NO_FATAL_FAILURE(open_after_a_failed_save());
  const fs::path besli2 = data_folder() / "BESLI2.QEN";
  ASSERT_TRUE(fs::copy_file(set_file, besli2));
  {
    TypedFileName name("BESLI2");
    test::RealBoxes boxes(click_evet);
    struct {
      bool seen = false, typed = false;
      std::size_t boxes = 0;
    } first_wait;
    as_the_wait_begins = [&] {
      if (!std::exchange(first_wait.seen, true)) first_wait = {true, name.typed(), boxes.texts.size()};
    };
    choose_while_held("&Dosya", "&Farklı Kaydet", {besli2}, "wait_after_the_file_dialog");
    EXPECT_TRUE(first_wait.typed && first_wait.boxes == 0) << "the wait did not come right after the file dialog";
    EXPECT_EQ(boxes.texts, (std::vector<QString>{"BESLI2.QEN Dosyası mevcut!\n\nÜzerine yazılsın mı?",
                                                 "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"}));
  }
  expect_the_screen_of_a_wait();
  EXPECT_NE(test::read_file(besli2), test::read_file(set_file)) << "the save went on after the wait";
  EXPECT_EQ(corn_prices_on_disk(), std::set<std::string>{"17.250"});
  ASSERT_TRUE(mm().FILECLOSE());
}
