// The start dialog of a farm whose data folder holds a set's save that waits
// for its set file's folder (the save killed after its commit point, the
// folder away since): signing in says what was finished, only in the folders
// found, and asks once whether to be reminded, in a real box whose default is
// Evet; the set named on the command line in that start is not asked about
// again. The next start asks again, Hayır stops the asking, and once the folder
// is back the next start finishes the save.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs_ui/driver.h"
#include "formula/set_document.h"
#include "mixes/multi_fixture.h"
#include "mixes/quiet_hooks.h"
#include "platform/atomic_file.h"
#include "platform/session.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "startup/ui/user_dialogs.h"
#include "support/killed_child.h"
#include "support/real_boxes.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class WaitingSaveLogon : public MultiMixTest {
protected:
  // The program started afresh: a new session whose boxes `script` records,
  // its folders and tables read and its windows installed as start-up does;
  // the set's boxes scripted until a shell window takes them.
  struct NextStart {
    NextStart() {
      EXPECT_TRUE(startup::read_folders(nullptr));
      EXPECT_TRUE(startup::APP_INITIALIZE(test::scripted_notices()));
      ui::install_program_windows();
      mm().hooks.tell = test::scripted_notices();
      mm().hooks.ask = test::scripted_questions();
      mixes::set_quiet_hooks();
      script->clear();
    }
    Session session;
    ScopedScriptedMessages script;
  };

  // Signs in through the start dialog as a user does: the farm and user it
  // offers, the password typed, Tamam clicked; questions answered `answer`.
  // The boxes shown.
  static std::vector<MessageBoxRequest> sign_in(ScriptedMessages& boxes, MsgAnswer answer) {
    boxes.clear();
    boxes.answer(answer);
    ui::ISLETMEGIRDLG dlg(nullptr);
    const int result = test::run_modal<ui::ISLETMEGIRDLG>(dlg, [&](ui::ISLETMEGIRDLG& d) {
      EXPECT_EQ(d.CB_ISLSEC->currentText(), "Temel");
      EXPECT_EQ(d.CB_UNAME->currentText(), "KOVR");
      d.SLE_PWORD->setFocus();
      QTest::keyClicks(d.SLE_PWORD, "MV57");
      test::click(d.PBTAMAM_BUTTON);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(dlg.LOGONOK);
    return boxes.shown();
  }
  static std::vector<std::string> texts_of(const std::vector<MessageBoxRequest>& boxes) {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& b : boxes) texts.push_back(b.text);
    return texts;
  }
  // A text as a Qt box shows it (its line ends without "\r").
  static std::string shown_as(std::string text) {
    std::erase(text, '\r');
    return text;
  }
  static std::vector<MessageBoxRequest> questions_of(const std::vector<MessageBoxRequest>& boxes) {
    std::vector<MessageBoxRequest> asked;
    for (const MessageBoxRequest& b : boxes)
      if (b.buttons != MsgButtons::Ok) asked.push_back(b);
    return asked;
  }
};

} // namespace

TEST_F(WaitingSaveLogon, TheStartAsksAboutASaveWaitingForItsFolderUntilHayirAndFinishesItWhenTheFolderIsBack) {
  set_formula("BR1.QXD", 1, 21.0, "BR-1");
  set_formula("BR2.QXD", 2, 19.5, "BR-2");
  script_prompts();
  chosen = mixes::NewSetChoice{{1, 2}, "IKILI"};
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}};
  ASSERT_TRUE(mm().FILENEW());
  set_name = "IKILI";
  script->answer(MsgAnswer::Yes);  // the set file
  ASSERT_TRUE(mm().FILECLOSE());
  const fs::path data = data_folder(), sets = data.parent_path() / "Setler";
  fs::create_directory(sets);
  const fs::path ikili = sets / "IKILI.QEN";
  fs::rename(data / "IKILI.QEN", ikili);
  const std::string old_set_file = test::read_file(ikili);

  // The save: BR-2's amount and corn's price changed for the set, solved,
  // saved with the formulas. Once whole, for the set file's new bytes; then
  // killed before the set file is put, after the commit point.
  auto prepare = [&] {
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string()));
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", "10"}, {"BR-2", "21"}}, &why)) << why;
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(set, corn, "     13.750"), 2u);
    ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
  };
  std::vector<std::pair<fs::path, std::string>> formulas;
  for (const char* f : {"BR1.QXD", "BR2.QXD"}) formulas.emplace_back(data / f, test::read_file(data / f));
  bool killed = false;
  test::run_killed_child([] { mm().FILESAVE(); }, 0, 0, &killed, prepare);
  ASSERT_FALSE(killed);
  const std::string new_set_file = test::read_file(ikili);
  ASSERT_NE(new_set_file, old_set_file);
  ASSERT_TRUE(write_file_atomically(ikili, old_set_file));
  for (const auto& [f, bytes] : formulas) ASSERT_TRUE(write_file_atomically(f, bytes));
  // Killed after its commit point, before the first formula was put.
  test::run_killed_at_step([] { mm().FILESAVE(); }, "put " + (data / "BR1.QXD").string(), &killed, prepare);
  ASSERT_TRUE(killed);
  const fs::path away = test::fresh_dir("cekilen") / "Setler";
  fs::rename(sets, away);

  const std::string when_back = " klasör yerine gelince (programın ya da setin bir sonraki açılışında) yeni haline "
                                "getirilecek.";
  const std::string question =
      "Yarıda kalmış bir set kaydı (set dosyası ve formülleri) şu klasörü bekliyor: " + sets.string() + "\r\n" +
      data.string() + " klasöründeki BR1.QXD, BR2.QXD yeni halleriyle kaydedildi; IKILI.QEN ise" + when_back +
      "\r\n\r\nBu uyarı açılışlarda yine gösterilsin mi? (Hayır: bir daha sorulmaz; kaydetme klasör yerine gelince "
      "yine tamamlanır.)";
  {
    NextStart start;
    // The boxes as a user sees them: what was settled, then the question,
    // whose default is to be reminded again; Enter takes it.
    {
      test::RealBoxes boxes([](QMessageBox* mb) {
        if (mb->buttons().size() > 1) test::save_screenshot(mb, "waiting_save_question");
        QTest::keyClick(mb, Qt::Key_Return);
      });
      ui::ISLETMEGIRDLG dlg(nullptr);
      const int result = test::run_modal<ui::ISLETMEGIRDLG>(dlg, [&](ui::ISLETMEGIRDLG& d) {
        d.SLE_PWORD->setFocus();
        QTest::keyClicks(d.SLE_PWORD, "MV57");
        test::save_screenshot(&d, "ISLETMEGIRDLG_waiting_save");
        test::click(d.PBTAMAM_BUTTON);
      });
      EXPECT_EQ(result, 1);
      ASSERT_EQ(boxes.texts.size(), 2u);
      // Finished only where its folders were found; the folder not found is named with its file.
      EXPECT_EQ(boxes.texts[0].toStdString(),
                shown_as("Program bir önceki çalışmasında bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış bir set kaydı "
                "(set dosyası ve formülleri) yalnızca bulunan klasörlerde tamamlandı: " +
                    data.string() + " klasöründeki BR1.QXD, BR2.QXD yeni halleriyle. " + sets.string() +
                    " klasörü bulunamadı; oradaki IKILI.QEN" + when_back));
      EXPECT_EQ(boxes.texts[1].toStdString(), shown_as(question));
      EXPECT_EQ(boxes.buttons[1], (QStringList{"Evet", "Hayır"}));
      EXPECT_EQ(boxes.defaults[1], "Evet");
    }
    EXPECT_FALSE(fs::exists(sets)) << "nothing made at the folder's path";
    for (const auto& [f, bytes] : formulas) EXPECT_NE(test::read_file(f), bytes) << f;
    // The set named on the command line of the same start: not asked about a
    // second time, only said not to be found.
    start.script->clear();
    const std::unique_ptr<ui::SSHELLWINDOW> shell = ui::open_shell({"ZEVA_Tuvo12", ikili.string()});
    EXPECT_EQ(texts_of(start.script->shown()), std::vector<std::string>{"IKILI.QEN dosyası bulunamıyor..."});
  }

  // Evet reminds again: the next start asks again, and Hayır stops the asking.
  {
    NextStart start;
    const std::vector<MessageBoxRequest> shown = sign_in(*start.script, MsgAnswer::No);
    ASSERT_EQ(shown.size(), 1u) << "what was settled is said once: " << testing::PrintToString(texts_of(shown));
    EXPECT_EQ(shown[0].title, "Uyarı...");
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(shown[0].text, question);
  }
  {
    NextStart start;
    EXPECT_EQ(texts_of(sign_in(*start.script, MsgAnswer::Yes)), std::vector<std::string>{});
  }

  // Hayır only stopped the asking: with the folder back, the next start
  // finishes the save and says so, asking nothing.
  fs::rename(away, sets);
  {
    NextStart start;
    const std::vector<MessageBoxRequest> shown = sign_in(*start.script, MsgAnswer::Yes);
    EXPECT_TRUE(questions_of(shown).empty());
    EXPECT_EQ(texts_of(shown), std::vector<std::string>{"Program bir önceki çalışmasında bir işlemin ortasında "
                                                        "kapanmıştı.\r\n\r\nYarıda kalmış bir set kaydı (set dosyası "
                                                        "ve formülleri) tamamlandı: " +
                                                        sets.string() + " klasöründeki IKILI.QEN yeni haliyle."});
    // Opened and closed, nothing of the save is left in either folder.
    start.script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(texts_of(start.script->shown()));
    EXPECT_EQ(texts_of(start.script->shown()), std::vector<std::string>{});
    start.script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
  }
  EXPECT_EQ(test::read_file(ikili), new_set_file);
  for (const fs::path& dir : {data, sets})
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left";
}
