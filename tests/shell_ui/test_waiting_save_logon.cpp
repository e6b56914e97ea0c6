// The start dialog of a farm whose data folder holds a set's save whose set
// file waits (the save killed after its commit point, the set file's folder
// away since): signing in says what was finished and asks whether to be
// reminded, in a real box whose default is Evet; the set named on the command
// line in that start is not asked about again. The same formulas saved again
// through another set change nothing of it: every start asks again until
// Hayır, which stops the asking, and once the folder is back the next start
// writes the set file and says so. Several waiting saves are all named, a line
// each (past six, the first five and how many more), the box's details hold
// each whole, and Escape or its close button reminds again. With its details
// shown, the box stays within a laptop's screen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/settled_sets.h"

#include "dialogs_ui/driver.h"
#include "formula/set_document.h"
#include "mixes/multi_fixture.h"
#include "mixes/quiet_hooks.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/session.h"
#include "platform/ui/message_box.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "startup/ui/user_dialogs.h"
#include "support/killed_child.h"
#include "support/real_boxes.h"
#include "support/screenshot.h"
#include "support/test_env.h"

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

  // A set of BR-1 and BR-2 saved as `name` in the data folder, closed.
  fs::path new_set(const std::string& name) { return saved_set(name, {1, 2}, {{"BR-1", "10"}, {"BR-2", "20"}}); }
  // The set `file` opened and changed so that it and its formulas are to be
  // saved: BR-2's amount `tons`, corn's price `price` in both formulas, solved;
  // the formulas' question answered Evet.
  void open_and_change(const fs::path& file, const std::string& tons, const std::string& price) {
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", "10"}, {"BR-2", tons}}, &why)) << why;
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(set, corn, price), 2u);
    ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
  }
  // The save of `file`, changed as above, killed after its commit point,
  // before its first formula was put.
  void killed_save(const fs::path& file, const std::string& tons, const std::string& price) {
    bool killed = false;
    test::run_killed_at_step([] { mm().FILESAVE(); }, "put BR1.QXD", &killed,
                             [&] { open_and_change(file, tons, price); });
    ASSERT_TRUE(killed);
  }
  // `count` sets, each on a stick of its own pulled after its save was killed
  // past its commit point: `count` saves whose set files wait. Their set files.
  std::vector<fs::path> saves_waiting_on_pulled_sticks(int count) {
    set_formula("BR1.QXD", 1, 21.0, "BR-1");
    set_formula("BR2.QXD", 2, 19.5, "BR-2");
    script_prompts();
    std::vector<fs::path> set_files;
    for (int i = 1; i <= count; ++i) {
      const fs::path stick = test::fresh_dir("USB") / "Setler";
      fs::create_directory(stick);
      const std::string name = "SET" + std::to_string(i);
      set_files.push_back(stick / (name + ".QEN"));
      fs::rename(new_set(name), set_files.back());
    }
    for (std::size_t i = 0; i < set_files.size(); ++i) {
      killed_save(set_files[i], std::to_string(21 + i), "     1" + std::to_string(3 + i) + ".250");
      fs::rename(set_files[i].parent_path(), set_files[i].parent_path().parent_path() / "cekildi");
    }
    return set_files;
  }
  std::vector<std::pair<fs::path, std::string>> formulas_on_disk() {
    std::vector<std::pair<fs::path, std::string>> formulas;
    for (const char* f : {"BR1.QXD", "BR2.QXD"})
      formulas.emplace_back(data_folder() / f, test::read_file(data_folder() / f));
    return formulas;
  }
};

} // namespace

TEST_F(WaitingSaveLogon, TheStartAsksAboutAWaitingSaveUntilHayirAndWritesItsSetFileWhenItsFolderIsBack) {
  set_formula("BR1.QXD", 1, 21.0, "BR-1");
  set_formula("BR2.QXD", 2, 19.5, "BR-2");
  script_prompts();
  const fs::path diger = new_set("DIGER");
  const fs::path data = data_folder(), sets = data.parent_path() / "Setler";
  fs::create_directory(sets);
  const fs::path ikili = sets / "IKILI.QEN";
  fs::rename(new_set("IKILI"), ikili);
  const std::string old_set_file = test::read_file(ikili);

  // The save: once whole, for the set file's new bytes; then, from the same
  // files, killed after its commit point.
  const auto formulas = formulas_on_disk();
  bool killed = false;
  test::run_killed_child([] { mm().FILESAVE(); }, 0, 0, &killed, [&] { open_and_change(ikili, "21", "     13.750"); });
  ASSERT_FALSE(killed);
  const std::string new_set_file = test::read_file(ikili);
  ASSERT_NE(new_set_file, old_set_file);
  {
    const test::OutsideWrites test_itself;
    ASSERT_TRUE(write_file_atomically(ikili, old_set_file));
    for (const auto& [f, bytes] : formulas) ASSERT_TRUE(write_file_atomically(f, bytes));
  }
  killed_save(ikili, "21", "     13.750");
  const fs::path away = test::fresh_dir("cekilen") / "Setler";
  fs::rename(sets, away);

  const std::string waits = sets.string() + " klasörü bulunamadı; klasör yerine gelince (programın ya da bir setin bir "
                                            "sonraki açılışında) IKILI.QEN yeni haline getirilecek.";
  const std::string question =
      "Bekleyen bir set kaydı (set dosyası ve formülleri) var; set dosyası henüz yazılamadı (ayrıntısı: Ayrıntıları "
      "Göster...):\r\n\r\n" +
      ikili.string() +
      ": klasörü bulunamadı\r\n\r\nBu uyarı açılışlarda yine gösterilsin mi? (Hayır yalnızca bu soruyu kapatır; "
      "kaydetme beklemeye devam eder ve set dosyası yazılabildiğinde tamamlanır.)";
  const std::string account = "Bekleyen bir set kaydı (set dosyası ve formülleri): " + data.string() +
                              " klasöründeki BR1.QXD, BR2.QXD bu kaydetmeyle kaydedildi, " + ikili.string() +
                              " ise henüz yazılamadı.\r\n" + waits;
  {
    NextStart start;
    // The boxes as a user sees them: what was settled, then the question,
    // whose default is to be reminded again, its details behind Qt's button;
    // Enter takes it.
    {
      const test::ScopedQtTurkish turkish;
      ASSERT_TRUE(turkish.loaded());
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
      // The formulas finished, the set file named with why it waits.
      EXPECT_EQ(boxes.texts[0].toStdString(),
                shown_as("Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış bir "
                         "set kaydı (set dosyası ve formülleri) " +
                         ikili.string() + " dışında tamamlandı: " + data.string() +
                         " klasöründeki BR1.QXD, BR2.QXD yeni halleriyle. " + waits));
      EXPECT_EQ(boxes.texts[1].toStdString(), shown_as(question));
      EXPECT_EQ(boxes.buttons[1], (QStringList{"Ayrıntıları Göster...", "Evet", "Hayır"}));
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
  const auto as_saved = formulas_on_disk();

  // Evet reminds again: the next start asks again. The same formulas are then
  // saved again through another set, which leaves the waiting save as it is.
  {
    NextStart start;
    const std::vector<MessageBoxRequest> shown = sign_in(*start.script, MsgAnswer::Yes);
    ASSERT_EQ(shown.size(), 1u) << "what was settled is said once: " << testing::PrintToString(texts_of(shown));
    EXPECT_EQ(shown[0].text, question);
    EXPECT_EQ(shown[0].details, account);
    start.script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(diger.string())) << testing::PrintToString(texts_of(start.script->shown()));
    EXPECT_TRUE(questions_of(start.script->shown()).empty());
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_GE(formula::set_shared_price(set, corn, "     12.500"), 2u);
    start.script->clear();
    start.script->answer(MsgAnswer::Yes);  // the formulas
    ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(texts_of(start.script->shown()));
    ASSERT_TRUE(mm().FILECLOSE());
  }
  const auto saved_again = formulas_on_disk();
  for (std::size_t i = 0; i < saved_again.size(); ++i) EXPECT_NE(saved_again[i], as_saved[i]);
  // It still waits, as it was: the next start names it and nothing more, and
  // Hayır stops the asking.
  {
    NextStart start;
    const std::vector<MessageBoxRequest> shown = sign_in(*start.script, MsgAnswer::No);
    ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(texts_of(shown));
    EXPECT_EQ(shown[0].title, "Uyarı...");
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(shown[0].text, question);
    EXPECT_EQ(shown[0].details, account);
  }
  {
    NextStart start;
    EXPECT_EQ(texts_of(sign_in(*start.script, MsgAnswer::Yes)), std::vector<std::string>{});
  }

  // Hayır only stopped the asking: with the folder back, the next start writes
  // the set file and says so, asking nothing; the formulas saved since stay.
  fs::rename(away, sets);
  {
    NextStart start;
    const std::vector<MessageBoxRequest> shown = sign_in(*start.script, MsgAnswer::Yes);
    EXPECT_TRUE(questions_of(shown).empty());
    EXPECT_EQ(texts_of(shown),
              std::vector<std::string>{"Önceki bir çalışmada yapılan ve bekleyen bir kaydetme şimdi "
                                       "sonuçlandırıldı.\r\n\r\nBekleyen bir set kaydı (set dosyası ve formülleri) "
                                       "tamamlandı: " +
                                       sets.string() + " klasöründeki IKILI.QEN yeni haliyle."});
    // Opened and closed, nothing of the save is left in either folder.
    start.script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(texts_of(start.script->shown()));
    EXPECT_TRUE(questions_of(start.script->shown()).empty());
    start.script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
  }
  EXPECT_EQ(test::read_file(ikili), new_set_file);
  EXPECT_EQ(formulas_on_disk(), saved_again);
  for (const fs::path& dir : {data, sets})
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left";
}

// Four sets, each on a stick of its own pulled after its save was killed: the
// start names all four saves in its one question.
TEST_F(WaitingSaveLogon, EveryWaitingSaveIsNamedInTheOneQuestion) {
  const std::vector<fs::path> set_files = saves_waiting_on_pulled_sticks(4);

  NextStart start;
  const std::vector<MessageBoxRequest> asked = questions_of(sign_in(*start.script, MsgAnswer::Yes));
  ASSERT_EQ(asked.size(), 1u);
  for (const fs::path& f : set_files) {
    EXPECT_NE(asked[0].text.find("\r\n" + f.string() + ": klasörü bulunamadı\r\n"), std::string::npos)
        << f << "\n" << asked[0].text;
    EXPECT_NE(asked[0].details.find(f.string() + " ise henüz yazılamadı.\r\n" + f.parent_path().string() +
                                    " klasörü bulunamadı"),
              std::string::npos)
        << f << "\n" << asked[0].details;
  }
  EXPECT_EQ(asked[0].text.find(" daha"), std::string::npos) << asked[0].text;
}

// Seven waiting saves, asked about in the real box with Qt's Turkish texts as
// the program loads them: the text names five and sends the user to
// Ayrıntıları Göster..., whose field holds all seven, the box still on the
// screen. Escape or the box's close button leaves the reminder on, so the next
// start asks again; Hayır stops it.
TEST_F(WaitingSaveLogon, ManyWaitingSavesAreAllInTheDetailsAndOnlyHayirStopsTheReminder) {
  const std::vector<fs::path> set_files = saves_waiting_on_pulled_sticks(7);
  const test::ScopedQtTurkish turkish;
  ASSERT_TRUE(turkish.loaded());

  struct Answer {
    const char* how;
    std::function<void(QMessageBox*)> act;
  };
  const Answer answers[] = {
      {"Escape", [](QMessageBox* mb) { QTest::keyClick(mb, Qt::Key_Escape); }},
      {"the box's close button", [](QMessageBox* mb) { mb->close(); }},
      {"Hayır", [](QMessageBox* mb) { QTest::mouseClick(mb->button(QMessageBox::No), Qt::LeftButton); }},
  };
  bool first = true;
  // Each start asks again after the answer of the one before.
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.how);
    NextStart start;
    int questions = 0;
    QString details, details_button, text;
    {
      // What was settled is said at the first start only, in a box of its own.
      test::RealBoxes boxes([&](QMessageBox* mb) {
        if (!mb->button(QMessageBox::No)) {
          QTest::keyClick(mb, Qt::Key_Return);
          return;
        }
        ++questions;
        text = mb->text();
        details = mb->detailedText();
        for (QAbstractButton* b : mb->buttons())
          if (mb->buttonRole(b) == QMessageBox::ActionRole) {
            details_button = b->text();
            QTest::mouseClick(b, Qt::LeftButton);  // the whole list, as a user opens it
          }
        QApplication::processEvents();
        test::expect_on_its_screen(mb);
        if (first) test::save_screenshot(mb, "waiting_saves_question_details");
        answer.act(mb);
      });
      ui::ISLETMEGIRDLG dlg(nullptr);
      const int result = test::run_modal<ui::ISLETMEGIRDLG>(dlg, [&](ui::ISLETMEGIRDLG& d) {
        d.SLE_PWORD->setFocus();
        QTest::keyClicks(d.SLE_PWORD, "MV57");
        test::click(d.PBTAMAM_BUTTON);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(boxes.texts.size(), first ? 2u : 1u);
    }
    first = false;
    ASSERT_EQ(questions, 1);
    EXPECT_EQ(details_button, "Ayrıntıları Göster...");
    EXPECT_TRUE(text.endsWith("\n... ve 2 kaydetme daha\n\nBu uyarı açılışlarda yine gösterilsin mi? (Hayır yalnızca "
                              "bu soruyu kapatır; kaydetme beklemeye devam eder ve set dosyası yazılabildiğinde "
                              "tamamlanır.)"))
        << text.toStdString();
    int in_text = 0;
    for (const fs::path& f : set_files) {
      in_text += text.contains(QString::fromStdString("\n" + f.string() + ": klasörü bulunamadı\n"));
      EXPECT_TRUE(details.contains(QString::fromStdString(f.string() + " ise henüz yazılamadı.\n" +
                                                          f.parent_path().string() + " klasörü bulunamadı")))
          << f << "\n" << details.toStdString();
    }
    EXPECT_EQ(in_text, 5) << text.toStdString();
  }
  // Hayır stopped the reminder: the next start asks nothing.
  NextStart start;
  EXPECT_EQ(texts_of(sign_in(*start.script, MsgAnswer::Yes)), std::vector<std::string>{});
}

namespace {

// The screen of a common laptop, for the program run again to show its boxes there.
constexpr int kLaptopWidth = 1366, kLaptopHeight = 768;
constexpr const char* kOnLaptop = "ZEVA_TEST_ON_LAPTOP_SCREEN";

// `count` saves of a farm's formulas whose set files, each on a stick of its
// own, wait for `reasons` in turn, each set file but one whose folder is away
// at hand in the data folder. `tag` makes their ids.
std::vector<WaitingSave> waiting_saves(const std::string& tag, int count, const std::vector<WaitReason>& reasons) {
  const fs::path data = "/home/ayse/Belgeler/ZEVA/Temel";
  std::vector<WaitingSave> saves;
  for (int i = 1; i <= count; ++i) {
    const std::string name = "BROYLER-" + std::to_string(i);
    const fs::path folder = "/media/ayse/USB-" + std::to_string(i) + "/Setler";
    WaitingSave w;
    w.id = tag + std::to_string(i);
    w.kind = kSetSaveKind;
    w.forward = w.main_done = true;
    w.main_folder = data;
    w.main_files = {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD"};
    w.waiting = {{folder, {name + ".QEN"}}};
    w.reason = reasons[std::size_t(i - 1) % reasons.size()];
    if (w.reason == WaitReason::Failed) w.failure = (folder / (name + ".QEN")).string() + ": Girdi/çıktı hatası";
    if (w.reason != WaitReason::FolderMissing) w.copy = data / (name + "_KAYDEDILEMEYEN.QEN");
    saves.push_back(std::move(w));
  }
  return saves;
}

} // namespace

// The start's question about four set files gone from their folders, six
// folders away and seven saves waiting for every reason there is, its details
// opened as a user opens them: the box stays within its screen with Evet and
// Hayır on it, its question shown whole, and the details field, a few lines
// high at least, scrolls through every save. On this program's screen, and on
// a laptop's 1366×768 in this program run again with such a screen.
TEST(WaitingSavesQuestion, WithItsDetailsShownTheBoxStaysOnItsScreen) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const bool on_laptop = screen == QSize(kLaptopWidth, kLaptopHeight);
  if (std::getenv(kOnLaptop)) {
    ASSERT_TRUE(on_laptop) << screen.width() << "x" << screen.height();
  } else if (!on_laptop) {
    const fs::path config = test::fresh_dir("ekran") / "laptop.json";
    std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": )" << kLaptopWidth
                          << R"(, "height": )" << kLaptopHeight << R"(, "logicalDpi": 96, "dpr": 1.0}]})";
    const std::string platform = "offscreen:configfile=" + config.string();
    const test::ScopedEnv qpa("QT_QPA_PLATFORM", platform.c_str()), marked(kOnLaptop, "1");
    std::string out;
    const int rc = test::run_capture(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=WaitingSavesQuestion.*"}, &out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  }
  const test::ScopedQtTurkish turkish;
  ASSERT_TRUE(turkish.loaded());
  const std::string where = std::to_string(screen.width()) + "x" + std::to_string(screen.height());

  struct Case {
    const char* what;
    int count;
    std::vector<WaitReason> reasons;
  };
  const Case cases[] = {
      {"four set files gone", 4, {WaitReason::FileMissing}},
      {"six folders away", 6, {WaitReason::FolderMissing}},
      {"seven, every reason",
       7,
       {WaitReason::FolderMissing, WaitReason::EmptyFolder, WaitReason::FileMissing, WaitReason::FolderChanged,
        WaitReason::Differs, WaitReason::ReadOnly, WaitReason::Failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<WaitingSave> saves = waiting_saves(std::string(c.what).substr(0, 4), c.count, c.reasons);
    bool opened = false, text_whole = false, scrolls = false;
    int field_lines = 0;
    {
      test::RealBoxes boxes([&](QMessageBox* mb) {
        for (QAbstractButton* b : mb->buttons())
          if (mb->buttonRole(b) == QMessageBox::ActionRole && b->text() == "Ayrıntıları Göster...") {
            QTest::mouseClick(b, Qt::LeftButton);
            opened = true;
          }
        QApplication::processEvents();
        test::expect_on_its_screen(mb);
        text_whole = mb->findChild<QScrollArea*>() == nullptr;
        if (auto* field = mb->findChild<QTextEdit*>(); field && field->isVisible()) {
          field_lines = field->viewport()->height() / field->fontMetrics().lineSpacing();
          scrolls = field->verticalScrollBar()->maximum() > 0;
        }
        test::save_screenshot(mb, "waiting_saves_question_" + std::to_string(c.count) + "_" + where);
        QTest::mouseClick(mb->button(QMessageBox::Yes), Qt::LeftButton);
      });
      Notice failure;
      EXPECT_TRUE(ask_about_waiting_saves(saves, questions_in(nullptr), &failure));
      EXPECT_TRUE(failure.empty()) << failure.text;
      ASSERT_EQ(boxes.texts.size(), 1u);
    }
    EXPECT_TRUE(opened);
    EXPECT_TRUE(text_whole) << "the question scrolls";
    EXPECT_GE(field_lines, 6);
    EXPECT_TRUE(scrolls) << "every save in the details field";
  }
}
