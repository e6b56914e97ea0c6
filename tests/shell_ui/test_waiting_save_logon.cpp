// The start dialog of a farm whose data folder holds a set's save that waits
// for its set file's folder (the save killed after its first formula was put,
// the folder away since): signing in asks once whether to wait for the folder,
// Hayır gives the waiting part up, and the next start asks nothing.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs_ui/driver.h"
#include "formula/set_document.h"
#include "mixes/multi_fixture.h"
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
  // Signs in through the start dialog as a user does: the farm and user it
  // offers, the password typed, Tamam clicked; questions answered `answer`.
  // The boxes shown. A screenshot of the dialog as Tamam is clicked when
  // `screenshot` names one.
  std::vector<MessageBoxRequest> sign_in(MsgAnswer answer, const std::string& screenshot = "") {
    script->clear();
    script->answer(answer);
    ui::ISLETMEGIRDLG dlg(nullptr);
    const int result = test::run_modal<ui::ISLETMEGIRDLG>(dlg, [&](ui::ISLETMEGIRDLG& d) {
      EXPECT_EQ(d.CB_ISLSEC->currentText(), "Temel");
      EXPECT_EQ(d.CB_UNAME->currentText(), "KOVR");
      d.SLE_PWORD->setFocus();
      QTest::keyClicks(d.SLE_PWORD, "MV57");
      if (!screenshot.empty()) test::save_screenshot(&d, screenshot);
      test::click(d.PBTAMAM_BUTTON);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(dlg.LOGONOK);
    return script->shown();
  }
  static std::vector<MessageBoxRequest> questions_of(const std::vector<MessageBoxRequest>& boxes) {
    std::vector<MessageBoxRequest> asked;
    for (const MessageBoxRequest& b : boxes)
      if (b.buttons != MsgButtons::Ok) asked.push_back(b);
    return asked;
  }
};

} // namespace

TEST_F(WaitingSaveLogon, TheStartAsksOnceAboutASetWaitingForItsFolderAndHayirGivesItUp) {
  set_formula("BR1.QXD", 1, 21.0, "BR-1");
  set_formula("BR2.QXD", 2, 19.5, "BR-2");
  script_prompts();
  chosen = mixes::NewSetChoice{{1, 2}, "IKILI"};
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}};
  ASSERT_TRUE(mm().FILENEW());
  set_name = "IKILI";
  script->answer(MsgAnswer::Yes);  // the set file
  ASSERT_TRUE(mm().FILECLOSE());
  const fs::path sets = data_folder().parent_path() / "Setler";
  fs::create_directory(sets);
  const fs::path ikili = sets / "IKILI.QEN";
  fs::rename(data_folder() / "IKILI.QEN", ikili);

  // The save dies before the set file is put, its formulas' first one put.
  bool killed = false;
  test::run_killed_at_step([] { mm().FILESAVE(); }, "put " + ikili.string(), &killed, [&] {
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
  });
  ASSERT_TRUE(killed);
  const fs::path away = test::fresh_dir("cekilen") / "Setler";
  fs::rename(sets, away);

  // The boxes as a user sees them: what was settled, then the question, whose
  // default is to go on waiting; Enter takes it.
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
    EXPECT_TRUE(boxes.texts[0].contains("tamamlandı")) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[1].contains("Klasör beklensin mi?")) << boxes.texts[1].toStdString();
    EXPECT_EQ(boxes.buttons[1], (QStringList{"Evet", "Hayır"}));
    EXPECT_EQ(boxes.defaults[1], "Evet");
  }
  EXPECT_FALSE(fs::exists(sets)) << "nothing made at the folder's path";

  // Asked again at the next start; Hayır gives the part up.
  const std::vector<MessageBoxRequest> first = sign_in(MsgAnswer::No);
  const std::vector<MessageBoxRequest> asked = questions_of(first);
  ASSERT_EQ(asked.size(), 1u);
  const MessageBoxRequest& q = asked[0];
  EXPECT_EQ(q.title, "Uyarı...");
  EXPECT_EQ(q.buttons, MsgButtons::YesNo);
  EXPECT_TRUE(q.text.starts_with("Yarıda kalmış bir set kaydı (set dosyası ve formülleri) şu klasörü bekliyor: " +
                                 sets.string() + "\r\n"))
      << q.text;
  EXPECT_NE(q.text.find(data_folder().string() + " klasöründeki BR1.QXD, BR2.QXD yeni halleriyle kaydedildi; "
                                                 "IKILI.QEN ise klasör yerine gelince"),
            std::string::npos)
      << q.text;
  EXPECT_TRUE(q.text.ends_with("Klasör beklensin mi? (Hayır: bekleyen kısım bırakılır.)")) << q.text;
  EXPECT_EQ(first.size(), 1u) << "what was settled is said once";

  // Given up: the next start, with the folder still away, asks nothing.
  const std::vector<MessageBoxRequest> second = sign_in(MsgAnswer::Yes);
  EXPECT_EQ(questions_of(second).size(), 0u);
  EXPECT_EQ(second.size(), 0u) << second.front().text;
}
