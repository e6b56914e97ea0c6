#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QKeySequence>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/folder_set.h"
#include "formula/formula_model.h"
#include "platform/message_service.h"
#include "platform/settings.h"
#include "platform/ui/command.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/user_table.h"
#include "reports/ui/pad_host.h"
#include "startup/logon.h"
#include "mixes/multi_mix.h"
#include "mixes/single_mix.h"
#include "shell/setup.h"
#include "startup/startup.h"
#include "startup/ui/dialog_parts.h"
#include "shell/ui/program.h"
#include "shell/ui/about_box.h"
#include "startup/ui/user_dialogs.h"
#include "shell/ui/shell_menus.h"
#include "shell/ui/shell_window.h"
#include "support/screenshot.h"
#include "platform/ui/message_box.h"
#include "support/test_env.h"

namespace zeva::ui {
namespace {

namespace fs = std::filesystem;

class ShellUiTest : public ::testing::Test {
protected:
  void SetUp() override {
    home = zeva::test::use_fresh_home();
    ASSERT_TRUE(write_setting("QENpath", (home / "prog").string()));
    ASSERT_TRUE(startup::read_folders(nullptr));
    ASSERT_TRUE(startup::APP_INITIALIZE(notices_in(nullptr)));
  }
  void TearDown() override { QApplication::processEvents(); }

  std::vector<std::string> box_texts() { return script->texts(); }

  fs::path home;
  ScopedScriptedMessages script;
};

// ---- start dialog -------------------------------------------------------------------

TEST_F(ShellUiTest, StartDialogListsFarmsAndUsersAndOpensThePadlock) {
  ISLETMEGIRDLG dlg(nullptr);
  dlg.show();
  ASSERT_EQ(dlg.CB_ISLSEC->count(), 1);
  EXPECT_EQ(dlg.CB_ISLSEC->currentText(), "Temel");
  ASSERT_EQ(dlg.CB_UNAME->count(), 1);
  EXPECT_EQ(dlg.CB_UNAME->currentText(), "KOVR");
  EXPECT_TRUE(dlg.LOCKEDBMP->isVisible());
  EXPECT_FALSE(dlg.UNLOCKEDBMP->isVisible());
  zeva::test::save_screenshot(&dlg, "ISLETMEGIRDLG");

  dlg.SLE_PWORD->setText("mv5");
  QTest::qWait(2 * parts::PasswordWatch::kPauseMs);
  EXPECT_TRUE(dlg.LOCKEDBMP->isVisible());
  dlg.SLE_PWORD->setText("mv57");  // lower case: the padlock opens once typing pauses
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.UNLOCKEDBMP->isVisible(); }, 10000));
  EXPECT_FALSE(dlg.LOCKEDBMP->isVisible());
  EXPECT_FALSE(dlg.is_ended());
}

TEST_F(ShellUiTest, ThreeWrongPasswordsThenTheRightOneOpensTheBaseFarm) {
  ISLETMEGIRDLG dlg(nullptr);
  dlg.show();
  dlg.PBTAMAM();  // empty: nothing counted
  EXPECT_TRUE(script->shown().empty());
  for (int i = 0; i < 3; ++i) {
    dlg.SLE_PWORD->setText("yanlis");
    dlg.PBTAMAM();
    EXPECT_EQ(dlg.SLE_PWORD->text(), QString(15, ' '));
  }
  EXPECT_EQ(box_texts(), std::vector<std::string>(3, "Geçersiz parola!"));
  EXPECT_EQ(script->shown()[0].title, "Hata...");
  EXPECT_EQ(script->shown()[0].owner, static_cast<void*>(&dlg));
  EXPECT_FALSE(dlg.is_ended());

  dlg.SLE_PWORD->setText("MV57");
  dlg.PBTAMAM();
  ASSERT_TRUE(dlg.is_ended());
  EXPECT_EQ(dlg.result_code(), 1);
  EXPECT_TRUE(dlg.LOGONOK);
  EXPECT_EQ(startup::state().CURRENTUSER, "KOVR");
  EXPECT_EQ(folder_set().FARMCODE, "Temel");
  EXPECT_EQ(folder_set().FARMFOLDER, folder_set().DATAROOT);
  EXPECT_EQ(folder_set().DATAFOLDER, folder_set().DATAROOT / "Data");
}

TEST_F(ShellUiTest, FourthWrongPasswordEndsTheProgram) {
  ISLETMEGIRDLG dlg(nullptr);
  for (int i = 0; i < 4; ++i) {
    dlg.SLE_PWORD->setText("yanlis");
    dlg.PBTAMAM();
  }
  ASSERT_TRUE(dlg.is_ended());
  EXPECT_EQ(dlg.result_code(), 0);
  EXPECT_FALSE(dlg.LOGONOK);
  EXPECT_EQ(script->shown().size(), 3u) << "no message for the fourth";
  EXPECT_TRUE(startup::state().CURRENTUSER.empty());
}

TEST_F(ShellUiTest, CancelEndsTheStartDialogWithZero) {
  ISLETMEGIRDLG dlg(nullptr);
  dlg.PBIPTAL();
  EXPECT_TRUE(dlg.is_ended());
  EXPECT_EQ(dlg.result_code(), 0);
}

// ---- menus ----------------------------------------------------------------------------

std::set<int> enabled_at_creation(const MenuTable& t) {
  std::set<int> ids;
  for (const MenuEntry& e : t.entries)
    if (e.kind == MenuKind::Item && e.enabled) ids.insert(e.id);
  return ids;
}

std::set<int> enabled_on_shell(SSHELLWINDOW& s, const MenuTable& t) {
  std::set<int> ids;
  for (const MenuEntry& e : t.entries)
    if (e.kind == MenuKind::Item && s.menu()->is_enabled(e.id)) ids.insert(e.id);
  return ids;
}

// On the shell an item is enabled only when it is enabled at creation and its
// command is answered; `answered` are the commands this shell always answers.
void expect_enabled(const std::set<int>& on_shell, const std::set<int>& at_creation, const std::set<int>& answered) {
  for (int id : on_shell) EXPECT_TRUE(at_creation.count(id)) << id << " is enabled against its table";
  for (int id : answered) EXPECT_TRUE(on_shell.count(id)) << id << " should be enabled";
}

TEST_F(ShellUiTest, MenuEnableRulesPerMode) {
  // The states at creation, as the tables carry them.
  EXPECT_EQ(enabled_at_creation(EMPTYSHELLMENU()), (std::set<int>{28370, 32001, 28378, 28393, 28399, 28400, 32031}));
  EXPECT_EQ(enabled_at_creation(EMPTYSHELLMENU_SB()), (std::set<int>{871, 873, 879, 892, 894, 896, 898, 899, 901}));

  // On the shell, items whose command does not exist yet stay disabled.
  SSHELLWINDOW s;
  s.show();
  EXPECT_EQ(s.mode(), SSHELLWINDOW::Mode::Start);
  EXPECT_EQ(s.windowTitle().toStdString(), startup::kShellCaption);
  expect_enabled(enabled_on_shell(s, QEN_MAIN_MENU()), enabled_at_creation(QEN_MAIN_MENU()),
                 {28445, 28447, 28449, 28451, 28453, 28455, 28457, 28458, 28462, 28464});
  zeva::test::save_screenshot(&s, "SSHELLWINDOW_start");

  s.MB_SOLUTION();
  EXPECT_TRUE(startup::state().MBMODEFLAG);
  EXPECT_EQ(s.menu()->name(), "EMPTYSHELLMENU");
  expect_enabled(enabled_on_shell(s, EMPTYSHELLMENU()), enabled_at_creation(EMPTYSHELLMENU()),
                 {28378, 28393, 28399, 28400, 32031});
  zeva::test::save_screenshot(&s, "SSHELLWINDOW_multi");
  s.ENDOFSOLAPP();
  EXPECT_FALSE(startup::state().MBMODEFLAG);
  EXPECT_EQ(s.menu()->name(), "QEN_MAIN_MENU");

  s.SB_SOLUTION();
  EXPECT_EQ(s.menu()->name(), "EMPTYSHELLMENU_SB");
  EXPECT_EQ(s.windowTitle(), "ZEVA_Tuvo 1.2 - VOD Tekli Karma Yem Formülü Hazırlama Uygulaması");
  expect_enabled(enabled_on_shell(s, EMPTYSHELLMENU_SB()), enabled_at_creation(EMPTYSHELLMENU_SB()),
                 {879, 894, 898, 899, 901});
  zeva::test::save_screenshot(&s, "SSHELLWINDOW_single");
  s.ENDOFSOLAPP();
  EXPECT_EQ(s.mode(), SSHELLWINDOW::Mode::Start);
}

TEST_F(ShellUiTest, AcceleratorsOfTheThreeMenus) {
  SSHELLWINDOW s;
  EXPECT_EQ(s.menu()->id_for_key(QKeySequence("Alt+F4")), 28447);
  EXPECT_EQ(s.menu()->command(28447), "FILEEXIT");
  EXPECT_EQ(s.menu()->id_for_key(QKeySequence("F1")), 28457);
  s.MB_SOLUTION();
  EXPECT_EQ(s.menu()->id_for_key(QKeySequence("Alt+F4")), 28378);
  EXPECT_EQ(s.menu()->command(28378), "ENDOFSOLAPP");
  EXPECT_EQ(s.menu()->id_for_key(QKeySequence("Ctrl+O")), 32001);
  s.SB_SOLUTION();
  EXPECT_EQ(s.menu()->id_for_key(QKeySequence("Alt+F4")), 0) << "Alt+F4 closes the shell in single-mix mode";
  EXPECT_EQ(s.menu()->id_for_key(QKeySequence("Ctrl+X")), 879);
  EXPECT_EQ(s.menu()->id_for_key(QKeySequence("F4")), 901);
  EXPECT_EQ(s.menu()->command(901), "QENHAKKINDA");
  // Ctrl+X returns to the start menu without ending the program.
  EXPECT_TRUE(s.menu()->trigger(879));
  EXPECT_EQ(s.mode(), SSHELLWINDOW::Mode::Start);
}

// A later command appears: its item is enabled again.
class ShellWithSetCommands : public SSHELLWINDOW {
  Q_OBJECT
public slots:
  void FILENEW() {}
  void FILECLOSE() {}
};

TEST_F(ShellUiTest, ItemsOfCommandsThatExistAreEnabled) {
  ShellWithSetCommands s;
  s.MB_SOLUTION();
  EXPECT_TRUE(s.menu()->is_enabled(mixes::mb_id::kNew));
  namespace mb_id = mixes::mb_id;
  for (int id : {mb_id::kClose, mb_id::kSave, mb_id::kSaveAs, mb_id::kAllIngredients, mb_id::kAddRemove, mb_id::kAmounts,
                 mb_id::kSavedReport, mb_id::kReport})
    EXPECT_FALSE(s.menu()->is_enabled(id)) << id << ": disabled at creation until a set is open";
}

// ---- closing ---------------------------------------------------------------------------

TEST_F(ShellUiTest, ExitQuestionDecidesAndLeavesTheStartMenuOnNo) {
  SSHELLWINDOW s;
  s.show();
  s.SB_SOLUTION();
  script->answer(MsgAnswer::No);
  s.FILEEXIT();
  ASSERT_EQ(script->shown().size(), 1u);
  const MessageBoxRequest& q = script->shown()[0];
  EXPECT_EQ(q.title, "Çıkış...");
  EXPECT_EQ(q.text, "ZEVA_Tuvo 1.2'den çıkmak istediğinizden emin misiniz?");
  EXPECT_EQ(q.buttons, MsgButtons::YesNo);
  EXPECT_EQ(q.icon, MsgIcon::Question);
  EXPECT_TRUE(s.isVisible());
  EXPECT_EQ(s.mode(), SSHELLWINDOW::Mode::Start);
  EXPECT_EQ(s.menu()->name(), "QEN_MAIN_MENU");

  script->answer(MsgAnswer::Yes);
  EXPECT_TRUE(s.menu()->trigger(menu_id::kStartExit));
  EXPECT_FALSE(s.isVisible());
}

TEST_F(ShellUiTest, ClosingWithAReportPadOpenStillClosesTheDataFile) {
  SSHELLWINDOW s;
  s.show();
  s.SB_SOLUTION();
  // The single-mix close (which asks about unsaved formula changes) starts by closing the windows.
  int closes = 0;
  zeva::mixes::single_mix().hooks.close_children = [&] { ++closes; };
  s.REPORTPAD();
  ASSERT_EQ(s.pads()->pads().size(), 1u);
  EXPECT_NE(s.shown_menu()->name(), "EMPTYSHELLMENU_SB") << "the pad's menu is on the shell";
  script->answer(MsgAnswer::No);
  EXPECT_FALSE(s.ask_to_close());
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(s.pads()->pads().empty());
  EXPECT_EQ(s.mode(), SSHELLWINDOW::Mode::Start);
}

TEST_F(ShellUiTest, FilesDroppedOnTheShellOpenInReportPads) {
  SSHELLWINDOW s;
  s.show();
  const fs::path folder = zeva::test::fresh_dir("dropped");
  std::ofstream(folder / "HAFTA.TXT") << "Rapor";
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString((folder / "HAFTA.TXT").string())),
                QUrl::fromLocalFile(QString::fromStdString((folder / "YOK.TXT").string()))});
  EXPECT_TRUE(s.acceptDrops());
  const QPoint at = s.mdi_area()->geometry().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&s, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&s, &drop);
  // The report opens in a pad; the missing file is told, by its name.
  ASSERT_EQ(s.pads()->pads().size(), 1u);
  EXPECT_EQ(box_texts(), std::vector<std::string>{(folder / "YOK.TXT").string() + " dosyası bulunamıyor..."});
  zeva::test::save_screenshot(&s, "shell_dropped_report");
}

// ---- matrix source, position, help -----------------------------------------------------

TEST_F(ShellUiTest, MatrixSourceToggleMovesTheCheckAndWritesTheSetting) {
  ASSERT_TRUE(write_setting("QENrmdo", "0"));
  ASSERT_TRUE(startup::read_folders(nullptr));
  SSHELLWINDOW s;
  EXPECT_FALSE(s.menu()->ISCHECKED(menu_id::kReferenceMatrix));
  EXPECT_TRUE(s.menu()->ISCHECKED(menu_id::kDataFile));
  // Either item swaps the source, also the one that carries the mark.
  for (int id : {menu_id::kDataFile, menu_id::kDataFile, menu_id::kReferenceMatrix}) {
    const bool was_reference = formula::reader().MATSOURCEFLAG;
    ASSERT_TRUE(s.menu()->trigger(id));
    EXPECT_EQ(formula::reader().MATSOURCEFLAG, !was_reference);
    EXPECT_EQ(read_setting("QENrmdo"), was_reference ? "0" : "1");
    EXPECT_EQ(s.menu()->ISCHECKED(menu_id::kReferenceMatrix), !was_reference);
    EXPECT_EQ(s.menu()->ISCHECKED(menu_id::kDataFile), was_reference);
  }
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(ShellUiTest, SavedRectangleIsRestoredAndNonsenseIgnored) {
  SSHELLWINDOW s;
  s.show();
  s.move(30, 40);
  s.resize(700, 500);
  QApplication::processEvents();
  s.SAVESCREENSIZEPOS();
  const std::string saved = read_setting("QENScrPos");
  startup::ScreenRect r;
  ASSERT_TRUE(startup::parse_screen_rect(saved, &r)) << saved;
  EXPECT_EQ(r.x, s.frameGeometry().x());
  EXPECT_EQ(r.width, s.frameGeometry().width());

  SSHELLWINDOW other;
  other.show();
  other.RESETSHELLPOSITION();
  QApplication::processEvents();
  EXPECT_EQ(other.frameGeometry().topLeft(), QPoint(r.x, r.y));
  EXPECT_EQ(other.frameGeometry().size(), QSize(r.width, r.height));

  ASSERT_TRUE(write_setting("QENScrPos", "1,2,tilt,4"));
  const QRect before = other.frameGeometry();
  other.RESETSHELLPOSITION();
  EXPECT_EQ(other.frameGeometry(), before);
  ASSERT_TRUE(write_setting("QENScrPos", "90000,90000,400,300"));
  other.RESETSHELLPOSITION();
  EXPECT_EQ(other.frameGeometry(), before) << "a rectangle on no screen is ignored";
}

// ---- about box and user dialogs -----------------------------------------------------------

TEST_F(ShellUiTest, AboutBoxOpensFromItsCommand) {
  ASSERT_TRUE(WindowRegistry::instance().contains("QENHAKKINDA"));
  SSHELLWINDOW s;
  s.show();
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* about = qobject_cast<QENHAKKINDA*>(QApplication::activeModalWidget());
    seen = about != nullptr;
    if (!about) return;
    EXPECT_EQ(about->windowTitle(), "Hakkında...");
    EXPECT_TRUE(about->FIXEDTEXT8->text().startsWith(" Bu programda;"));
    zeva::test::save_screenshot(about, "QENHAKKINDA");
    about->PBTAMAM();
  });
  EXPECT_EQ(s.dispatch("QENHAKKINDA"), Dispatched::Opened);
  EXPECT_TRUE(seen);
}

TEST_F(ShellUiTest, UserDialogNeedsALoggedOnUser) {
  SSHELLWINDOW s;
  s.ADDNEWUSER();
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].title, "Hata...");
}

TEST_F(ShellUiTest, AddUserThroughTheDialog) {
  startup::state().CURRENTUSER = "KOVR";
  NEWPASSWORDDIALOG dlg(nullptr, "Yeni Kullanıcı Ekle", true);
  dlg.show();
  QApplication::processEvents();
  EXPECT_EQ(dlg.windowTitle(), "Yeni Kullanıcı Ekle");
  EXPECT_FALSE(dlg.unlocked());
  dlg.CURRENTPASSWORDSLE->setText("mv57");
  EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.unlocked(); }, 10000));
  zeva::test::save_screenshot(&dlg, "NEWPASSWORDDIALOG");
  dlg.NEWPASSWORDSLE->setText("gul");
  dlg.RETYPEPASSWORDSLE->setText("GUL");
  dlg.SLENEWUSER->setText("Ayşe");
  dlg.PBTAMAM();
  ASSERT_TRUE(dlg.is_ended());
  startup::StartLogon logon;
  EXPECT_EQ(logon.PBTAMAM(nullptr, "AYŞE", "gul"), startup::StartLogon::Verdict::Accepted);
}

TEST_F(ShellUiTest, LogonDialogThirdFailureNeverLogsOn) {
  LOGONDIALOG dlg(nullptr);
  dlg.show();
  zeva::test::save_screenshot(&dlg, "LOGONDIALOG");
  for (int i = 0; i < 3; ++i) {
    dlg.NAME->setText("KOVR");
    dlg.PASSWORD->setText("yanlis");
    dlg.PBTAMAM();
  }
  ASSERT_TRUE(dlg.is_ended());
  EXPECT_EQ(dlg.result_code(), 0);
  EXPECT_FALSE(dlg.LOGONOK);
  EXPECT_EQ(box_texts(), std::vector<std::string>(2, "Geçersiz giriş teşebbüsü!"));
}

// The passwords hashed while it lives, and those of them hashed on the
// windows' thread (a slow hash there would hold the windows up).
class Hashes {
public:
  Hashes() {
    password_testing::hashing = [this] {
      ++all;
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++on_the_windows_thread;
    };
  }
  ~Hashes() { password_testing::hashing = {}; }
  std::atomic<int> all{0}, on_the_windows_thread{0};
};

// KOVR's password stored with the slow hash the programs use (the suite's own
// hashes are quick).
void store_the_programs_hash() {
  const std::string quick = std::getenv(kQuickHashVariable) ? std::getenv(kQuickHashVariable) : "";
  unsetenv(kQuickHashVariable);
  Notice failure;
  EXPECT_TRUE(change_user_table(
      [](KSERVER& users, Notice*) {
        EXPECT_TRUE(users.find_user("KOVR") && users.set_password("MV57") && users.commit());
        EXPECT_EQ(std::string(users.PASSWORD()).rfind("$2", 0), 0u) << "not the slow hash";
        return true;
      },
      "", &failure))
      << failure.text;
  if (!quick.empty()) setenv(kQuickHashVariable, quick.c_str(), 1);
}

// Each check of the padlock costs a slow hash. Typing never waits for one: no
// hash runs on the windows' thread while keys are typed, and the padlock opens
// once typing has paused.
TEST_F(ShellUiTest, ThePadlockNeverMakesTypingWait) {
  store_the_programs_hash();
  const auto type = [](QLineEdit* field, const QString& text) {
    for (QChar c : text) {
      QTest::keyClick(field, c.toLatin1());
      QApplication::processEvents();
    }
  };
  startup::state().CURRENTUSER = "KOVR";
  {
    ISLETMEGIRDLG start(nullptr);
    start.show();
    const Hashes hashes;
    type(start.SLE_PWORD, "mv57");
    EXPECT_TRUE(QTest::qWaitFor([&] { return start.UNLOCKEDBMP->isVisible(); }, 10000));
    EXPECT_GT(hashes.all, 0);
    EXPECT_EQ(hashes.on_the_windows_thread, 0);
  }
  {
    LOGONDIALOG logon(nullptr);
    logon.show();
    logon.NAME->setText("KOVR");
    const Hashes hashes;
    type(logon.PASSWORD, "mv57");
    EXPECT_TRUE(QTest::qWaitFor([&] { return logon.UNLOCKEDBMP->isVisible(); }, 10000));
    EXPECT_GT(hashes.all, 0);
    EXPECT_EQ(hashes.on_the_windows_thread, 0);
  }
  {
    NEWPASSWORDDIALOG change(nullptr, "", false);
    change.show();
    change.CURRENTPASSWORDSLE->setFocus();  // its focus empties the fields: before the typing
    QApplication::processEvents();
    const Hashes hashes;
    type(change.CURRENTPASSWORDSLE, "mv57");
    // On to the next field at once, before the padlock has answered: what was typed stays.
    change.NEWPASSWORDSLE->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return change.unlocked(); }, 10000));
    EXPECT_EQ(hashes.on_the_windows_thread, 0);
    EXPECT_EQ(change.CURRENTPASSWORDSLE->text(), "mv57");
    EXPECT_TRUE(change.NEWPASSWORDSLE->hasFocus());
  }
}

// Enter in the start dialog's password field signs in as Tamam does; once the
// padlock has checked the typed text, signing in takes its verdict and does not
// run the slow hash a second time.
TEST_F(ShellUiTest, EnterInThePasswordFieldSignsInWithThePadlocksVerdict) {
  std::ostringstream log;
  ASSERT_EQ(shell::run_setup({home / "prog", zeva::test::source_dir() / "data"}, log), 0) << log.str();
  store_the_programs_hash();

  ISLETMEGIRDLG dlg(nullptr);
  dlg.show();
  QApplication::processEvents();
  // A wrong password: Enter is Tamam's refusal.
  QTest::keyClicks(dlg.SLE_PWORD, "yanlis");
  QTest::keyClick(dlg.SLE_PWORD, Qt::Key_Return);
  EXPECT_FALSE(dlg.is_ended());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Geçersiz parola!"});
  // The right one, once the padlock has opened.
  dlg.SLE_PWORD->clear();
  QTest::keyClicks(dlg.SLE_PWORD, "mv57");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.UNLOCKEDBMP->isVisible(); }, 10000));
  const Hashes hashes;
  QTest::keyClick(dlg.SLE_PWORD, Qt::Key_Return);
  ASSERT_TRUE(dlg.is_ended());
  EXPECT_EQ(dlg.result_code(), 1);
  EXPECT_TRUE(dlg.LOGONOK);
  EXPECT_EQ(hashes.all, 0) << "the slow hash ran again";
}

TEST_F(ShellUiTest, DefaultUserOpensTheBaseFarmWithTheStarterDatabase) {
  std::ostringstream log;
  ASSERT_EQ(shell::run_setup({home / "prog", zeva::test::source_dir() / "data"}, log), 0) << log.str();
  ISLETMEGIRDLG dlg(nullptr);
  dlg.SLE_PWORD->setText("MV57");
  dlg.PBTAMAM();
  ASSERT_EQ(dlg.result_code(), 1);
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
  // The starter matrix was ciphered by the setup and is not ciphered again.
  CRYPTDBSERVER m(folder_set().FARMFOLDER / kMatrixTable, true, true);
  ASSERT_TRUE(m.is_open());
  m.NOENCRYPTKEYS();
  m.go_top();
  EXPECT_EQ(std::get<std::string>(m.FIELDGET("FIATI")), "      11.50");
  install_program_windows();  // as the program does before its shell opens
  auto s = open_shell({"ZEVA_Tuvo12"});
  EXPECT_EQ(s->mode(), SSHELLWINDOW::Mode::Start);
  zeva::test::save_screenshot(s.get(), "SSHELLWINDOW_after_logon");
}

// ---- command line ------------------------------------------------------------------------

TEST_F(ShellUiTest, CommandLineFileChoosesTheMode) {
  install_program_windows();  // as the program does before its shell opens
  const std::pair<const char*, SSHELLWINDOW::Mode> cases[] = {
      {"/tmp/a.QXD", SSHELLWINDOW::Mode::SingleMix},
      {"\"/tmp/b.qen\"", SSHELLWINDOW::Mode::MultiMix},
      {"/tmp/c.txt", SSHELLWINDOW::Mode::Start},
  };
  for (const auto& [arg, mode] : cases) {
    auto s = open_shell({"ZEVA_Tuvo12", arg});
    EXPECT_EQ(s->mode(), mode) << arg;
  }
  EXPECT_EQ(open_shell({"ZEVA_Tuvo12"})->mode(), SSHELLWINDOW::Mode::Start);
}

// The shell and the program's windows set every hook the documents call; one
// left unset stops the program as its shell opens, not a command half-way.
TEST_F(ShellUiTest, TheProgramsWiringLeavesNoHookUnset) {
  EXPECT_NE(unwired_hooks(), std::vector<std::string>{}) << "nothing is wired before the program's windows are";
  install_program_windows();
  auto s = open_shell({"ZEVA_Tuvo12"});
  EXPECT_EQ(unwired_hooks(), std::vector<std::string>{});
  // A second shell takes the documents over and gives them back when it goes.
  {
    SSHELLWINDOW second;
    EXPECT_EQ(mixes::single_mix().owner, &second);
    EXPECT_EQ(mixes::multi_mix().owner, &second);
  }
  EXPECT_EQ(mixes::single_mix().owner, s.get());
  EXPECT_EQ(mixes::multi_mix().owner, s.get());
  EXPECT_EQ(unwired_hooks(), std::vector<std::string>{});
  // The hooks go with the shell that set them.
  s.reset();
  EXPECT_NE(unwired_hooks(), std::vector<std::string>{});

  mixes::multi_mix().prompts.amounts = nullptr;
  try {
    open_shell({"ZEVA_Tuvo12"});
    ADD_FAILURE() << "the shell opened with a prompt unset";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "unset hooks: MultiMixPrompts.amounts");
  }
}

} // namespace
} // namespace zeva::ui

#include "test_shell_ui.moc"
