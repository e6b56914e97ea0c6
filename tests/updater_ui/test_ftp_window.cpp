// The update window driven as a user drives it, against loopback FTP and HTTP
// servers, with scripted message boxes.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

#include "common/folder_set.h"
#include "platform/file_guard.h"
#include "platform/folders.h"
#include "platform/message_service.h"
#include "platform/settings.h"
#include "platform/ui/save_wait_screen.h"
#include "support/io_fault.h"
#include "support/loopback_server.h"
#include "support/not_a_file.h"
#include "support/screenshot.h"
#include "support/test_env.h"
#include "updater/ftp_setup.h"
#include "updater/ui/ftp_window.h"

namespace zeva::ui {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;
using updater::kSetupFileName;

constexpr std::int64_t kRemoteTime = 1710497472;  // 2024-03-15 10:11:12 UTC
constexpr const char* kUser = "zevaguncel";
constexpr const char* kPassword = "KoTeLiM#5270%";

QString q(const std::string& s) { return QString::fromStdString(s); }

struct UpdateWindow : ::testing::Test {
  fs::path prefix = test::fresh_dir("prefix");
  fs::path server_root = test::fresh_dir("server");
  fs::path downloads = setup_download_dir();
  std::string content = test::pattern_bytes(3 * 2500 + 17);
  ScopedScriptedMessages boxes;

  void SetUp() override {
    folder_set().PROGFOLDER = prefix / "share" / "zeva";
    fs::create_directories(folder_set().PROGFOLDER);
    fs::remove_all(downloads);
    fs::remove(settings_file());  // no setting of an earlier test of this process
    test::put_file(server_root, std::string("public_html/") + kSetupFileName, content, kRemoteTime);
    ASSERT_TRUE(write_setting(updater::kUserSetting, kUser));
  }
  void TearDown() override { fs::remove_all(downloads); }

  // The built-in server; plain transfers allowed for it, as the loopback
  // servers speak no TLS, unless `plain` is false.
  void use_server(const std::string& address, bool plain = true) {
    ASSERT_TRUE(write_setting(updater::kServerSetting, address));
    ASSERT_TRUE(write_setting(updater::kPlainServersSetting, plain ? address : ""));
  }
  fs::path installed_program() const { return prefix / "bin" / "ZEVA_Tuvo12"; }

  // Clicks a button and waits until the connection or transfer it started has ended.
  static void click_and_wait(FTPWIN& w, QAbstractButton* button) {
    QSignalSpy idle(&w, &FTPWIN::idle);
    QTest::mouseClick(button, Qt::LeftButton);
    if (w.busy()) {
      ASSERT_TRUE(idle.wait(20000)) << "the job did not end";
    }
  }
  static void context_menu(MYLISTVIEW* list) {
    const QPoint at = list->visualItemRect(list->topLevelItem(0)).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &e);
  }
  static void choose(QMenu* menu) {
    ASSERT_TRUE(menu->isVisible());
    QAction* item = menu->actions().front();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  }
  std::vector<MessageBoxRequest> shown() { return boxes->shown(); }
  // Lets the window's loop run until the condition holds (10 seconds at most).
  static bool wait_for(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(10);
    return condition();
  }
};

TEST_F(UpdateWindow, OpensWithTheBuiltInsAndTheDownloadFolder) {
  use_server("ftp.example.com");
  FTPWIN w(nullptr);
  w.show();
  EXPECT_EQ(w.windowTitle(), "Program Güncelleme Arayüzü");
  EXPECT_EQ(w.FTPSERVER->text(), "ftp.example.com");
  EXPECT_EQ(w.FTPUSER->text(), kUser);
  EXPECT_EQ(w.FTPPASSWORD->echoMode(), QLineEdit::Password);
  for (QLineEdit* e : {w.FTPSERVER, w.FTPUSER, w.FTPPASSWORD}) EXPECT_FALSE(e->isReadOnly());
  EXPECT_TRUE(w.plain_warning->isVisible());  // the settings allow plain transfers to this server
  EXPECT_EQ(w.CURDIR_FIELD->text(), "public_html");
  EXPECT_EQ(w.FTPSTATUS()->text(), "Bağlanı yok");
  EXPECT_TRUE(w.FTPCONNECT_BUTTON->isEnabled());
  EXPECT_FALSE(w.FTPDISCONNECT_BUTTON->isEnabled());
  EXPECT_FALSE(w.FTPGUNCELLE_BUTTON->isEnabled());
  // The download folder is made; its path is shown by its end.
  EXPECT_TRUE(fs::is_directory(downloads));
  EXPECT_EQ(w.LOCALDIR(), downloads.string());
  EXPECT_EQ(w.LOCALDIR_FIELD->text().toStdString(), updater::ADJUSTNAME_(downloads.string(), 40));
  EXPECT_EQ(w.LOCALBOX->topLevelItemCount(), 0);
  EXPECT_FALSE(fs::exists(w.settings_file()));  // opening writes no settings file
  test::save_screenshot(&w, "updater_window_opened");

  // A caption click sorts by its column; a second click on it turns the order round.
  QHeaderView* header = w.FILEBOX->header();
  const auto click_caption = [&](int column) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  };
  click_caption(2);
  EXPECT_EQ(w.FILEBOX->sort_column(), updater::ListColumn::SIZE);
  EXPECT_TRUE(w.FILEBOX->ascending());
  click_caption(2);
  EXPECT_FALSE(w.FILEBOX->ascending());
}

// The guide's picture of the window: what a user sees on opening it, with the
// server the program ships with and the download folder in the user's home
// (a home that does not exist here, so the window cannot make its folder and
// nothing is written outside the test's own folders). The picture can only be
// true before connecting; the guide says what it shows.
TEST_F(UpdateWindow, TheGuidesPictureIsTheWindowAsItOpensForAUser) {
  const fs::path user_home = "/home/kullanici";
  if (fs::exists(user_home)) GTEST_SKIP() << user_home << " exists; the picture would make a folder in it";
  test::ScopedEnv home("HOME", user_home.c_str());
  FTPWIN w(nullptr);
  w.show();
  EXPECT_EQ(w.FTPSERVER->text(), updater::kDefaultServer);
  EXPECT_EQ(w.FTPUSER->text(), updater::kDefaultUser);
  EXPECT_FALSE(w.plain_warning->isVisible());
  EXPECT_EQ(w.FTPSTATUS()->text(), "Bağlanı yok");
  EXPECT_EQ(w.LOCALDIR_FIELD->text(), "/home/kullanici/ZVA-Setup");
  EXPECT_EQ(w.CURDIR_FIELD->text(), "public_html");
  EXPECT_EQ(w.LOCALBOX->topLevelItemCount(), 0);
  EXPECT_EQ(w.FILEBOX->topLevelItemCount(), 0);
  EXPECT_TRUE(w.FTPCONNECT_BUTTON->isEnabled());
  EXPECT_FALSE(w.FTPGUNCELLE_BUTTON->isEnabled());
  EXPECT_TRUE(shown().empty());
  test::save_guide_picture(&w, "d_guncelle");
  EXPECT_FALSE(fs::exists(user_home));

  // What the guide says of the picture.
  const std::string guide = test::guide_text("ZEVA_Zov12.html");
  for (const char* words :
       {"Şekil pencereyi açıldığı gibi, bağlanmadan önce gösterir",
        "Server alanında programla gelen sunucu adı (şekilde ftp.korvane.example) bulunur",
        "Lokal Dosyalar indirme klasörünü (şekilde /home/kullanici/ZVA-Setup) ve oradaki kurulum dosyasını listeler",
        "Durum \"Bağlanı yok\" der; Uzak Dosyalar listesi bağlanınca dolar"})
    EXPECT_NE(guide.find(words), std::string::npos) << "the guide does not say \"" << words << "\"";
}

// Server, user and password typed into the window are kept by "Ayarları
// Sakla" with the proxy and the HTTP choice, and the next window opens with
// them and connects with them; the password only ever ciphered, in a file of
// its owner's, and never shown in clear.
TEST_F(UpdateWindow, TheServerSettingsTypedAreKeptAndComeBack) {
  const std::string password = "Yeni#Parola-7";
  auto server = LoopbackServer::http(server_root, {"--auth", std::string("yenikullanici:") + password});
  use_server("ftp.example.com");
  ASSERT_TRUE(write_setting(updater::kPlainServersSetting, server->address()));
  {
    FTPWIN w(nullptr);
    w.show();
    EXPECT_FALSE(w.plain_warning->isVisible());
    for (auto [field, text] : {std::pair{w.FTPSERVER, server->address()}, {w.FTPUSER, std::string("yenikullanici")},
                               {w.FTPPASSWORD, password}, {w.FTPPROXY, std::string("")}}) {
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Delete);
      QTest::keyClicks(field, q(text));
    }
    EXPECT_TRUE(w.plain_warning->isVisible());  // the typed server is one the settings allow plain transfers to
    QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
    QTest::mouseClick(w.SAVESETUP_BUTTON, Qt::LeftButton);
    EXPECT_TRUE(shown().empty());
    test::save_screenshot(&w, "updater_window_settings_typed");
  }
  const fs::path file = folder_set().PROGFOLDER / "ZVAFTP.INI";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = test::read_file(file);
  EXPECT_EQ(text.find(password), std::string::npos);
  EXPECT_NE(text.find("SERVER=" + server->address() + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("USER=yenikullanici\r\n"), std::string::npos) << text;
  EXPECT_EQ(test::read_file(settings_file()).find(password), std::string::npos);  // nor among the settings

  FTPWIN w(nullptr);
  w.show();
  EXPECT_EQ(w.FTPSERVER->text().toStdString(), server->address());
  EXPECT_EQ(w.FTPUSER->text(), "yenikullanici");
  EXPECT_EQ(w.FTPPASSWORD->text().toStdString(), password);
  EXPECT_EQ(w.FTPPASSWORD->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.FTPPASSWORD->displayText().toStdString().find(password), std::string::npos);
  EXPECT_TRUE(w.USEHTTP->isChecked());
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  EXPECT_TRUE(w.connected()) << (shown().empty() ? "" : shown().back().text);
  EXPECT_EQ(w.FILEBOX->topLevelItemCount(), 1);
}

// A save that fails says so and why.
TEST_F(UpdateWindow, ASettingsFileThatCannotBeWrittenIsReported) {
  use_server("ftp.example.com");
  FTPWIN w(nullptr);
  w.show();
  {
    test::ScopedIoFault fault(test::fail_renames);
    QTest::mouseClick(w.SAVESETUP_BUTTON, Qt::LeftButton);
  }
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "Hata...");
  EXPECT_EQ(shown()[0].text, "Ayarlar saklanamadı: " + (folder_set().PROGFOLDER / "ZVAFTP.INI").string() +
                                 ": disk okuma/yazma hatası");
}

// A pasted server text of 40,000 characters stays whole in its field, and
// "Ayarları Sakla" refuses it with a message instead of keeping it cut short.
TEST_F(UpdateWindow, ATooLongValueIsRefusedByTheSaveNotCut) {
  use_server("ftp.example.com");
  FTPWIN w(nullptr);
  w.show();
  QApplication::clipboard()->setText(QString(40000, QLatin1Char('s')));
  w.FTPSERVER->selectAll();
  QTest::keySequence(w.FTPSERVER, QKeySequence::Paste);
  EXPECT_EQ(w.FTPSERVER->text().size(), 40000);
  QTest::mouseClick(w.SAVESETUP_BUTTON, Qt::LeftButton);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "Hata...");
  EXPECT_EQ(shown()[0].text, "Ayarlar saklanamadı: Server alanı 32767 karakterden uzun; ayarlar yazılmadı");
  EXPECT_FALSE(fs::exists(folder_set().PROGFOLDER / "ZVAFTP.INI") &&
               test::read_file(folder_set().PROGFOLDER / "ZVAFTP.INI").find("sssssssss") != std::string::npos);
}

TEST_F(UpdateWindow, SavedProxyAndHttpComeBackAndTheFileIsOwnerOnly) {
  use_server("ftp.example.com");
  {
    FTPWIN w(nullptr);
    w.show();
    QTest::keyClicks(w.FTPPROXY, "vekil:3128");
    QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
    QTest::mouseClick(w.SAVESETUP_BUTTON, Qt::LeftButton);
  }
  struct stat st {};
  ASSERT_EQ(::stat((folder_set().PROGFOLDER / "ZVAFTP.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::read_file(folder_set().PROGFOLDER / "ZVAFTP.INI").find(kPassword), std::string::npos);
  {
    FTPWIN w(nullptr);
    EXPECT_EQ(w.FTPPROXY->text(), "vekil:3128");
    EXPECT_TRUE(w.USEHTTP->isChecked());
  }
  // Another built-in server: the server the user kept stays.
  use_server("ftp.example.org");
  FTPWIN w(nullptr);
  EXPECT_EQ(w.FTPSERVER->text(), "ftp.example.com");
  EXPECT_EQ(w.FTPPROXY->text(), "vekil:3128");
}

TEST_F(UpdateWindow, ConnectsDownloadsAndThenFindsTheProgramUpToDate) {
  auto server = LoopbackServer::ftp(server_root, kUser, kPassword);
  use_server(server->address());
  FTPWIN w(nullptr);
  w.show();
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  ASSERT_TRUE(w.connected()) << (shown().empty() ? "" : shown().back().text);
  EXPECT_EQ(w.FTPSTATUS()->text(), "Bağlandı");
  EXPECT_EQ(w.CURDIR_FIELD->text(), "public_html");
  EXPECT_EQ(w.CURDIR(), "/public_html");
  EXPECT_FALSE(w.FTPCONNECT_BUTTON->isEnabled());
  EXPECT_TRUE(w.FTPDISCONNECT_BUTTON->isEnabled());
  ASSERT_EQ(w.FILEBOX->topLevelItemCount(), 1);
  EXPECT_EQ(w.FILEBOX->CURRENTITEMNO(), 1);
  const QTreeWidgetItem* row = w.FILEBOX->topLevelItem(0);
  EXPECT_EQ(row->text(0), "ZVA_Tuvo12-setup");
  EXPECT_EQ(row->text(1), "exe");
  EXPECT_EQ(row->text(2).toStdString(), std::to_string(content.size()));
  EXPECT_EQ(w.FILEBOX->GETITEMDATE(), kRemoteTime);
  EXPECT_TRUE(shown().empty());
  test::save_screenshot(&w, "updater_window_connected");

  // No downloaded setup yet: the file is fetched without looking at dates.
  click_and_wait(w, w.FTPGUNCELLE_BUTTON);
  EXPECT_EQ(test::read_file(downloads / kSetupFileName), content);
  EXPECT_EQ(w.FTPSTATUS()->text(), "Dosya alındı");
  EXPECT_EQ(w.FTPBAR()->value(), w.FTPBAR()->minimum() - 1);  // the bar is back at its start
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "Durum...");
  EXPECT_EQ(shown()[0].text, "İndirilen kur dosyası <" + (downloads / kSetupFileName).string() +
                                 "> olarak kaydedildi.\r\nDosya çalıştırılmadı; programı güncellemek için programdan "
                                 "çıktıktan sonra onu kendiniz kurunuz...");
  EXPECT_EQ(shown()[0].owner, static_cast<WindowHandle>(&w));
  ASSERT_EQ(w.LOCALBOX->topLevelItemCount(), 1);
  test::save_screenshot(&w, "updater_window_downloaded");

  // The downloaded copy is newer than the server's file.
  boxes->clear();
  click_and_wait(w, w.FTPGUNCELLE_BUTTON);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "Uyarı...");
  EXPECT_EQ(shown()[0].text, (downloads / kSetupFileName).string() + " kur dosyası güncel...");

  // The installed program as new as the server's setup file, to the second.
  test::put_file(prefix, "bin/ZEVA_Tuvo12", "program", kRemoteTime);
  boxes->clear();
  click_and_wait(w, w.FTPGUNCELLE_BUTTON);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].text, "Programınız güncel...");

  QTest::mouseClick(w.OKBUTTON_BUTTON, Qt::LeftButton);
  EXPECT_TRUE(w.is_ended());
  EXPECT_EQ(w.result_code(), 0);
  EXPECT_FALSE(w.connected());
  EXPECT_EQ(w.FTPSTATUS()->text(), "Bağlantı kesik");
}

TEST_F(UpdateWindow, AnInterruptedHttpDownloadIsReportedAndTheOldSetupFileStays) {
  auto server = LoopbackServer::http(server_root, {"--break-after", "3000"});
  use_server("http://" + server->address());
  test::put_file(downloads, kSetupFileName, "eski kurulum", kRemoteTime - 86400);
  test::put_file(prefix, "bin/ZEVA_Tuvo12", "program", kRemoteTime - 3600);  // same day, an hour older
  FTPWIN w(nullptr);
  w.show();
  ASSERT_EQ(w.LOCALBOX->topLevelItemCount(), 1);
  QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  ASSERT_TRUE(w.connected());
  ASSERT_EQ(w.FILEBOX->topLevelItemCount(), 1);
  EXPECT_EQ(w.FILEBOX->GETITEMDATE(), kRemoteTime);
  EXPECT_EQ(dynamic_cast<MYHTTP*>(w.session())->FTPREQUEST, true);

  click_and_wait(w, w.FTPGUNCELLE_BUTTON);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "Hata...");
  EXPECT_NE(shown()[0].text.find("eksik"), std::string::npos) << shown()[0].text;
  EXPECT_EQ(w.FTPSTATUS()->text(), "Dosya ZVA_Tuvo12-setup.exe alınamıyor");
  EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
  EXPECT_EQ(w.LOCALBOX->topLevelItemCount(), 1);
  test::save_screenshot(&w, "updater_window_interrupted");
}

TEST_F(UpdateWindow, ARefusedLoginIsReportedWithoutThePassword) {
  auto server = LoopbackServer::ftp(server_root, kUser, "başka-parola");
  use_server(server->address());
  FTPWIN w(nullptr);
  w.show();
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  EXPECT_FALSE(w.connected());
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "FTP hatası 67");
  EXPECT_NE(shown()[0].text.find("Kullanıcı adı veya parola kabul edilmedi"), std::string::npos);
  EXPECT_EQ(shown()[0].text.find(kPassword), std::string::npos);
  EXPECT_EQ(w.FTPSTATUS()->text(), "Bağlantı kesik");
  EXPECT_TRUE(w.FTPCONNECT_BUTTON->isEnabled());
  EXPECT_FALSE(w.FTPGUNCELLE_BUTTON->isEnabled());
  EXPECT_EQ(w.FILEBOX->topLevelItemCount(), 0);
  test::save_screenshot(&w, "updater_window_refused");
}

// Over HTTP the error box names HTTP, and the program names itself to the
// server in plain ASCII letters.
TEST_F(UpdateWindow, AnHttpErrorIsCaptionedHttpAndTheAgentIsAscii) {
  const fs::path log = test::fresh_dir("log") / "http.log";
  auto server = LoopbackServer::recorder(log);
  use_server("http://" + server->address());
  FTPWIN w(nullptr);
  w.show();
  QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "HTTP hatası 22");
  EXPECT_EQ(shown()[0].text, "Server isteği reddetti (HTTP 502)");
  EXPECT_EQ(w.FILEBOX->topLevelItemCount(), 0);
  const std::string heard = test::read_file(log);
  EXPECT_NE(heard.find("\r\nUser-Agent: ZEVA FTP Alicisi\r\n"), std::string::npos) << heard;
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n'; }))
      << heard;
}

TEST_F(UpdateWindow, NoSecondCommandRunsWhileAConnectionWaits) {
  auto server = LoopbackServer::silent();
  use_server(server->address());
  test::put_file(downloads, kSetupFileName, "eski kurulum", kRemoteTime);
  FTPWIN w(nullptr);
  w.show();
  QSignalSpy idle(&w, &FTPWIN::idle);
  QTest::mouseClick(w.FTPCONNECT_BUTTON, Qt::LeftButton);
  ASSERT_TRUE(w.busy());
  // The connection's own status texts reach the label while the worker waits for the server.
  EXPECT_TRUE(wait_for([&] { return w.FTPSTATUS()->text() == "Server'e Bağlanılıyor ..."; }))
      << w.FTPSTATUS()->text().toStdString();
  for (QWidget* c : std::initializer_list<QWidget*>{w.OKBUTTON_BUTTON, w.FTPCONNECT_BUTTON, w.SAVESETUP_BUTTON,
                                                    w.FTPGUNCELLE_BUTTON, w.FTPSERVER, w.FTPUSER, w.FTPPASSWORD,
                                                    w.FTPPROXY, w.USEHTTP})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  EXPECT_TRUE(w.FTPDISCONNECT_BUTTON->isEnabled());  // the stop button
  test::save_screenshot(&w, "updater_window_busy");
  QTest::keyClick(&w, Qt::Key_Escape);
  w.close();
  EXPECT_FALSE(w.is_ended());
  context_menu(w.LOCALBOX);
  EXPECT_FALSE(w.LBMENU->isVisible());
  w.DELETEFILE();
  EXPECT_TRUE(fs::exists(downloads / kSetupFileName));
  EXPECT_TRUE(shown().empty());

  server.reset();  // the server goes away: the attempt fails
  ASSERT_TRUE(idle.wait(20000));
  EXPECT_FALSE(w.connected());
  EXPECT_TRUE(w.OKBUTTON_BUTTON->isEnabled());
  EXPECT_EQ(w.FTPSTATUS()->text(), "Bağlantı kesik");
}

// A command of this program that waits for another program's save paints the
// windows meanwhile but starts nothing: the progress and status texts the
// worker hands to the window during such a wait show once it is over.
TEST_F(UpdateWindow, WhatTheWorkerReportsDuringAWaitShowsOnceTheWaitIsOver) {
  auto server = LoopbackServer::ftp(server_root, kUser, kPassword);
  use_server(server->address());
  FTPWIN w(nullptr);
  w.show();
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  ASSERT_TRUE(w.connected());
  install_save_wait_cursor();
  const struct Installed {
    ~Installed() {
      set_save_wait_notice(nullptr);
      set_save_wait_tick(nullptr);
      file_guard_testing::save_wait_ms = 5000;
    }
  } uninstall;
  file_guard_testing::save_wait_ms = 60000;  // ends once the download has
  std::vector<int> bar;
  QObject::connect(w.FTPBAR(), &QProgressBar::valueChanged, &w, [&](int value) { bar.push_back(value); });
  QSignalSpy idle(&w, &FTPWIN::idle);

  // A status word of the connection, handed over from another thread before
  // the download's work begins, so that it comes before the download's own.
  std::thread([&w] { dynamic_cast<MYFTP*>(w.session())->INTERNETSTATUS(41); }).join();
  QTest::mouseClick(w.FTPGUNCELLE_BUTTON, Qt::LeftButton);
  ASSERT_TRUE(w.busy());
  bar.clear();
  const QString status = w.FTPSTATUS()->text();
  const fs::path downloaded = downloads / kSetupFileName;
  std::vector<QString> shown;
  int rounds_after = 0;
  wait_for_other_program([&]() -> std::optional<HeldElsewhere> {
    shown.push_back(w.FTPSTATUS()->text());
    // A few rounds of painting after the worker's last word.
    if (fs::exists(downloaded) && ++rounds_after > 3) return std::nullopt;
    return HeldElsewhere::Saving;
  });
  ASSERT_TRUE(fs::exists(downloaded)) << "the download did not end within the wait";
  EXPECT_EQ(bar, std::vector<int>{}) << "progress shown inside the waiting command";
  EXPECT_EQ(std::count(shown.begin(), shown.end(), status), std::ptrdiff_t(shown.size()))
      << "a status text shown inside the waiting command";
  EXPECT_TRUE(w.busy()) << "the download's end taken inside the waiting command";

  ASSERT_TRUE(idle.count() > 0 || idle.wait(20000));
  EXPECT_EQ(bar, (std::vector<int>{2, 3, 4, 5})) << "each block, in its order";
  EXPECT_EQ(w.FTPSTATUS()->text(), "Dosya alındı");
  EXPECT_EQ(test::read_file(downloaded), content);
}

// "Bağlantıyı Kes" stops the work at any point: while the server keeps the
// connection waiting, and in a download that drips one byte a minute. The
// window then stands disconnected, with no box, and the old setup file as it was.
TEST_F(UpdateWindow, TheStopButtonEndsAWaitingConnectionAndADripFeedDownload) {
  test::put_file(downloads, kSetupFileName, "eski kurulum", kRemoteTime - 86400);
  const auto stop = [](FTPWIN& w) {
    QSignalSpy idle(&w, &FTPWIN::idle);
    QTest::mouseClick(w.FTPDISCONNECT_BUTTON, Qt::LeftButton);
    EXPECT_EQ(w.FTPSTATUS()->text(), "Durduruluyor ...");
    ASSERT_TRUE(idle.wait(3000)) << "the stop was not seen";
    EXPECT_FALSE(w.connected());
    EXPECT_EQ(w.FTPSTATUS()->text(), "Bağlantı kesik");
    EXPECT_TRUE(w.FTPCONNECT_BUTTON->isEnabled());
    EXPECT_FALSE(w.FTPDISCONNECT_BUTTON->isEnabled());
  };
  {
    auto silent = LoopbackServer::silent();
    use_server(silent->address());
    FTPWIN w(nullptr);
    w.show();
    QTest::mouseClick(w.FTPCONNECT_BUTTON, Qt::LeftButton);
    ASSERT_TRUE(w.busy());
    QTest::qWait(300);
    stop(w);
  }
  auto server = LoopbackServer::http(server_root, {"--drip", "60"});
  use_server("http://" + server->address());
  FTPWIN w(nullptr);
  w.show();
  QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  ASSERT_TRUE(w.connected());
  QTest::mouseClick(w.FTPGUNCELLE_BUTTON, Qt::LeftButton);  // the old copy is older than the server's
  ASSERT_TRUE(w.busy());
  EXPECT_TRUE(wait_for([&] { return w.FTPSTATUS()->text() == "Dosya alınıyor ..."; }));
  QTest::qWait(300);
  test::save_screenshot(&w, "updater_window_downloading");
  stop(w);
  EXPECT_TRUE(shown().empty()) << shown()[0].text;
  EXPECT_EQ(test::read_file(downloads / kSetupFileName), "eski kurulum");
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads), fs::directory_iterator()), 1);
}

// Another setup file named in the settings is the one listed, downloaded and
// named in the closing box.
TEST_F(UpdateWindow, TheSetupFileIsTheOneTheSettingNames) {
  ASSERT_TRUE(write_setting(updater::kSetupFileSetting, "zeva-kur.tar.gz"));
  test::put_file(server_root, "public_html/zeva-kur.tar.gz", "yeni kurulum", kRemoteTime);
  auto server = LoopbackServer::ftp(server_root, kUser, kPassword);
  use_server(server->address());
  FTPWIN w(nullptr);
  w.show();
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  ASSERT_TRUE(w.connected());
  ASSERT_EQ(w.FILEBOX->topLevelItemCount(), 1);
  EXPECT_EQ(w.FILEBOX->GETITEMVALUE(), "zeva-kur.tar.gz");
  click_and_wait(w, w.FTPGUNCELLE_BUTTON);
  EXPECT_EQ(test::read_file(downloads / "zeva-kur.tar.gz"), "yeni kurulum");
  EXPECT_FALSE(fs::exists(downloads / kSetupFileName));
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_NE(shown()[0].text.find("<" + (downloads / "zeva-kur.tar.gz").string() + ">"), std::string::npos);
  EXPECT_EQ(w.LOCALBOX->topLevelItemCount(), 1);
}

// A server folder without the setup file: "Güncellemeleri Al" says so. A
// setup file listed without a size shows that the size is unknown.
TEST_F(UpdateWindow, AMissingSetupFileIsSaidAndAnUnknownSizeShown) {
  {
    fs::remove(server_root / "public_html" / kSetupFileName);
    auto server = LoopbackServer::ftp(server_root, kUser, kPassword);
    use_server(server->address());
    FTPWIN w(nullptr);
    w.show();
    click_and_wait(w, w.FTPCONNECT_BUTTON);
    ASSERT_TRUE(w.connected());
    EXPECT_EQ(w.FILEBOX->topLevelItemCount(), 0);
    click_and_wait(w, w.FTPGUNCELLE_BUTTON);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, "Uyarı...");
    EXPECT_EQ(shown()[0].text, "Server'deki klasörde kur dosyası (ZVA_Tuvo12-setup.exe) yok...");
  }
  boxes->clear();
  test::put_file(server_root, std::string("public_html/") + kSetupFileName, content, kRemoteTime);
  auto server = LoopbackServer::http(server_root, {"--no-length"});
  use_server("http://" + server->address());
  FTPWIN w(nullptr);
  w.show();
  QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  ASSERT_TRUE(w.connected()) << (shown().empty() ? "" : shown().back().text);
  ASSERT_EQ(w.FILEBOX->topLevelItemCount(), 1);
  EXPECT_EQ(w.FILEBOX->topLevelItem(0)->text(2), "Bilinmiyor");
  test::save_screenshot(&w, "updater_window_size_unknown");
}

// Without plain transfers allowed for the server, a server that refuses TLS
// never gets the password; the box says why in Turkish, libcurl's words after.
TEST_F(UpdateWindow, AServerRefusingTlsNeverGetsThePassword) {
  const fs::path log = test::fresh_dir("log") / "ftp.log";
  auto server = LoopbackServer::ftp(server_root, kUser, kPassword, false, {"--log", log.string()});
  use_server(server->address(), /*plain*/ false);
  FTPWIN w(nullptr);
  w.show();
  EXPECT_FALSE(w.plain_warning->isVisible());
  click_and_wait(w, w.FTPCONNECT_BUTTON);
  EXPECT_FALSE(w.connected());
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "FTP hatası 64");
  EXPECT_EQ(shown()[0].text.rfind("Server güvenli bağlantı (TLS) sunmuyor (", 0), 0u) << shown()[0].text;
  const std::string heard = test::read_file(log);
  EXPECT_NE(heard.find("AUTH"), std::string::npos);
  EXPECT_EQ(heard.find("PASS"), std::string::npos) << heard;
}

// A download whose size nobody told is kept beside the old setup file, and
// the box says so; a size beyond the largest download is refused at once.
TEST_F(UpdateWindow, UnverifiedAndOversizedDownloadsAreReported) {
  // Connects a window by HTTP to a loopback server and runs "Güncellemeleri Al".
  const auto download = [&](const std::vector<std::string>& options, const std::function<void(FTPWIN&)>& check) {
    auto server = LoopbackServer::http(server_root, options);
    use_server("http://" + server->address());
    boxes->clear();
    FTPWIN w(nullptr);
    w.show();
    QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
    click_and_wait(w, w.FTPCONNECT_BUTTON);
    ASSERT_TRUE(w.connected());
    click_and_wait(w, w.FTPGUNCELLE_BUTTON);
    ASSERT_EQ(shown().size(), 1u);
    check(w);
  };
  download({"--no-length"}, [&](FTPWIN& w) {
    const fs::path kept = downloads / "ZVA_Tuvo12-setup.exe.dogrulanmadi";
    EXPECT_EQ(test::read_file(kept), content);
    EXPECT_FALSE(fs::exists(downloads / kSetupFileName));
    EXPECT_EQ(w.FTPSTATUS()->text(), "Dosya alındı, doğrulanamadı");
    EXPECT_EQ(shown()[0].title, "Uyarı...");
    EXPECT_EQ(shown()[0].text, "Server dosyanın boyunu bildirmediği için eksiksiz geldiği doğrulanamadı.\r\n"
                               "İndirilen dosya <" + kept.string() + "> olarak kaydedildi; eski kur dosyası olduğu "
                               "gibi duruyor.\r\nDosya çalıştırılmadı; programı güncellemek için programdan çıktıktan "
                               "sonra onu kendiniz kurunuz...");
    EXPECT_EQ(shown()[0].owner, static_cast<WindowHandle>(&w));
    fs::remove(kept);
  });
  ASSERT_TRUE(write_setting(updater::kMaxSizeSetting, "5000"));
  download({}, [&](FTPWIN& w) {
    EXPECT_EQ(shown()[0].title, "Hata...");
    EXPECT_EQ(shown()[0].text, "Dosyanın boyu (7517 bayt) indirme sınırını (5000 bayt) aşıyor");
    EXPECT_EQ(w.FTPSTATUS()->text(), "Dosya ZVA_Tuvo12-setup.exe alınamıyor");
    EXPECT_TRUE(fs::is_empty(downloads));
  });
}

TEST_F(UpdateWindow, ContextMenusEraseTheDownloadedFileAndRefuseWithoutAConnection) {
  use_server("ftp.example.com");
  test::put_file(downloads, kSetupFileName, "eski kurulum", kRemoteTime);
  test::put_file(downloads, "notlar.txt", "kalır", kRemoteTime);
  FTPWIN w(nullptr);
  w.show();
  ASSERT_EQ(w.LOCALBOX->topLevelItemCount(), 1);  // only the setup file is listed
  context_menu(w.LOCALBOX);
  EXPECT_EQ(w.LBMENU->actions().front()->text(), "&Kur Dosyasını Sil...");
  choose(w.LBMENU);
  EXPECT_FALSE(fs::exists(downloads / kSetupFileName));
  EXPECT_TRUE(fs::exists(downloads / "notlar.txt"));
  EXPECT_EQ(w.LOCALBOX->topLevelItemCount(), 0);
  EXPECT_TRUE(shown().empty());  // no question before erasing

  w.FILEBOX->FILLUSING({{kSetupFileName, 1, kRemoteTime, "N"}});
  w.FILEBOX->set_CURRENTITEMNO(1);
  context_menu(w.FILEBOX);
  EXPECT_EQ(w.FBMENU->actions().front()->text(), "&Günceli Al...");
  choose(w.FBMENU);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "Hata...");
  EXPECT_EQ(shown()[0].text, "Bağlantı kurulamadı...");
  EXPECT_EQ(shown()[0].owner, nullptr);
}

// An erase that fails says why, never with an earlier error of the connection;
// a file already gone is simply no longer listed.
TEST_F(UpdateWindow, AFailedEraseIsReportedWithItsOwnReason) {
  auto server = LoopbackServer::ftp(server_root, kUser, "başka-parola");
  use_server(server->address());
  test::put_file(downloads, kSetupFileName, "eski kurulum", kRemoteTime);
  FTPWIN w(nullptr);
  w.show();
  click_and_wait(w, w.FTPCONNECT_BUTTON);  // refused: the session keeps that error
  ASSERT_EQ(shown().size(), 1u);
  boxes->clear();
  ASSERT_EQ(w.LOCALBOX->topLevelItemCount(), 1);
  // The listed file has become a folder with something in it: it cannot be erased.
  fs::remove(downloads / kSetupFileName);
  test::put_file(downloads / kSetupFileName, "icerik", "x", kRemoteTime);
  context_menu(w.LOCALBOX);
  choose(w.LBMENU);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0].title, "Hata...");
  EXPECT_EQ(shown()[0].text.rfind(std::string("Dosya ") + kSetupFileName + " silinemedi: ", 0), 0u) << shown()[0].text;
  EXPECT_TRUE(fs::exists(downloads / kSetupFileName / "icerik"));

  // Gone before the erase: nothing to say, the list follows the folder.
  boxes->clear();
  fs::remove_all(downloads / kSetupFileName);
  test::put_file(downloads, kSetupFileName, "eski kurulum", kRemoteTime);
  w.FILLLOCALBOX_("");
  ASSERT_EQ(w.LOCALBOX->topLevelItemCount(), 1);
  fs::remove(downloads / kSetupFileName);
  context_menu(w.LOCALBOX);
  choose(w.LBMENU);
  EXPECT_TRUE(shown().empty()) << shown()[0].text;
  EXPECT_EQ(w.LOCALBOX->topLevelItemCount(), 0);
}

// A server folder that cannot be entered or listed (an HTTP server answers 404,
// an FTP server refuses the change): the box says why, the status says that the
// folder could not be listed, never "Bağlandı", and the window is as after a
// failed connection, so the update command asks the server for nothing and
// never says that the setup file is missing there.
TEST_F(UpdateWindow, AFolderThatCannotBeListedIsNoConnection) {
  fs::rename(server_root / "public_html", server_root / "baska");
  for (const bool http : {true, false}) {
    SCOPED_TRACE(http ? "HTTP" : "FTP");
    boxes->clear();
    const fs::path log = test::fresh_dir("log") / "server.log";
    auto server = http ? LoopbackServer::http(server_root, {"--log", log.string()})
                       : LoopbackServer::ftp(server_root, kUser, kPassword, false, {"--log", log.string()});
    use_server(http ? "http://" + server->address() : server->address());
    FTPWIN w(nullptr);
    w.show();
    if (http) QTest::mouseClick(w.USEHTTP, Qt::LeftButton);
    click_and_wait(w, w.FTPCONNECT_BUTTON);
    EXPECT_FALSE(w.connected());
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title.rfind(http ? "HTTP hatası " : "FTP hatası ", 0), 0u) << shown()[0].title;
    if (http) {
      EXPECT_EQ(shown()[0].text.rfind("Uzak dosya veya klasör bulunamadı", 0), 0u) << shown()[0].text;
    }
    EXPECT_EQ(w.FTPSTATUS()->text().toStdString(), "Uzak klasör listelenemedi");
    EXPECT_TRUE(w.FTPCONNECT_BUTTON->isEnabled());
    EXPECT_FALSE(w.FTPDISCONNECT_BUTTON->isEnabled());
    EXPECT_FALSE(w.FTPGUNCELLE_BUTTON->isEnabled());
    EXPECT_EQ(w.FILEBOX->topLevelItemCount(), 0);
    if (http) test::save_screenshot(&w, "updater_window_folder_not_listed");

    // "Güncellemeleri Al" is off; the remote list's "Günceli Al..." refuses
    // without a connection. The server hears nothing more.
    const std::string heard = test::read_file(log);
    boxes->clear();
    QTest::mouseClick(w.FTPGUNCELLE_BUTTON, Qt::LeftButton);
    EXPECT_TRUE(shown().empty());
    const QPoint at(10, 10);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w.FILEBOX->viewport()->mapToGlobal(at));
    QApplication::sendEvent(w.FILEBOX->viewport(), &e);
    choose(w.FBMENU);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, "Bağlantı kurulamadı...");
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(test::read_file(log), heard);
    EXPECT_EQ(heard.find(kSetupFileName), std::string::npos) << heard;
  }
}

// A FIFO or a link to a device in the settings file's place: the window opens
// without waiting on it, says what it is, keeps its built-in values, and the
// save says the same; the thing is left as it was.
TEST_F(UpdateWindow, ASettingsFileThatIsNoFileIsNamedAndNeverWaitedOn) {
  use_server("ftp.example.com");
  const fs::path ini = folder_set().PROGFOLDER / updater::kSettingsFileName;
  for (const auto& thing : test::things_that_are_no_file()) {
    SCOPED_TRACE(thing.what);
    boxes->clear();
    fs::remove(ini);
    ASSERT_TRUE(thing.make(ini));
    const std::string look = test::look_of(ini);
    std::unique_ptr<FTPWIN> w;
    EXPECT_TRUE(test::runs_here_without_waiting(ini, [&] { w = std::make_unique<FTPWIN>(nullptr); }));
    w->show();
    const std::string named = ini.string() + ": " + thing.reason;
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].title, "Hata...");
    EXPECT_EQ(shown()[0].text, "Ayarlar okunamadı: " + named);
    EXPECT_EQ(w->FTPSERVER->text(), "ftp.example.com");
    EXPECT_EQ(w->FTPUSER->text(), kUser);
    boxes->clear();
    EXPECT_TRUE(test::runs_here_without_waiting(ini,
                                                [&] { QTest::mouseClick(w->SAVESETUP_BUTTON, Qt::LeftButton); }));
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text, "Ayarlar saklanamadı: " + named);
    EXPECT_EQ(test::look_of(ini), look);
    w.reset();
    fs::remove(ini);
  }
}

TEST_F(UpdateWindow, TheShellsCommandRunsItModallyUntilTamam) {
  use_server("ftp.example.com");
  QWidget shell;
  shell.resize(800, 600);
  shell.show();
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<FTPWIN*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    seen = true;
    EXPECT_EQ(w->parentWidget(), &shell);
    QTest::mouseClick(w->OKBUTTON_BUTTON, Qt::LeftButton);
  });
  EXPECT_EQ(FTPWIN::ZVAFTP(&shell), 0);
  EXPECT_TRUE(seen);
}

} // namespace
} // namespace zeva::ui
