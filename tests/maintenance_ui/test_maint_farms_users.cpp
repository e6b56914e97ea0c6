#include "common/turkish_text.h"
#include "maint_ui_fixture.h"
#include "maintenance/ui/dialogs.h"
#include "platform/folders.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/farm_table.h"
#include "shared_tables/reference_tables.h"
#include "startup/logon.h"
#include "startup/ui/user_dialogs.h"
#include "support/io_fault.h"
#include "platform/ui/message_box.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
using maint_ui::ISLETME_DETAY_DLG;
using maint_ui::OPOPENDLG;
namespace id = maint_ui::menu_id;

std::vector<std::string> farm_codes(const fs::path& root) {
  std::vector<std::string> codes;
  DbfTable t;
  if (!t.open(root / kFarmTable, {true, true})) return codes;
  for (t.go_top(); !t.eof(); t.skip()) codes.push_back(trim(t.get_text("OPERCODE")));
  return codes;
}

void retype(QLineEdit* e, const QString& text) {
  e->clear();
  type(e, text);
}

TEST_F(MaintUiTest, NewFarmWithGoodAndBadCodes) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(maint::YENIISLETME({"kuzey", "Ali"}, notices_in(nullptr), {}));
  script->clear();
  std::vector<std::vector<std::string>> boxes;
  bool shot = false;
  on_modal<ISLETME_DETAY_DLG>([&](ISLETME_DETAY_DLG* d) {
    EXPECT_EQ(d->windowTitle(), "Yeni İşletme Aç");
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);  // empty code: stays
    EXPECT_FALSE(d->is_ended());
    retype(d->SLE_ISL_KODU(), "Çiftlik-2");
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);  // no producer: stays
    EXPECT_FALSE(d->is_ended());
    retype(d->SLE_ADSOYAD(), "Ayşe Yılmaz");
    // Enter and the arrow keys move between the fields.
    d->SLE_ADSOYAD()->setFocus();
    QTest::keyClick(d->SLE_ADSOYAD(), Qt::Key_Return);
    type(d->focusWidget(), "Köy yolu 3");
    EXPECT_EQ(d->edits[2]->text(), "Köy yolu 3");
    for (const char* bad : {"Temel", "temel", "KUZEY", "a b", "x/y", "çiftlik*"}) {
      script->clear();
      retype(d->SLE_ISL_KODU(), QString::fromUtf8(bad));
      QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
      EXPECT_FALSE(d->is_ended()) << bad;
      boxes.push_back(script->texts());
    }
    retype(d->SLE_ISL_KODU(), "Çiftlik-2");
    zeva::test::save_screenshot(d, "maint_ISLETME_DETAY_DLG");
    shot = true;
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(id::kNew));
  ASSERT_TRUE(shot);
  const std::vector<std::string> taken{"Girilen işletme kodu mevcut!"}, malformed{maint::kMalformedFarmCode};
  EXPECT_EQ(boxes, (std::vector<std::vector<std::string>>{taken, taken, taken, malformed, malformed, malformed}));
  EXPECT_EQ(farm_codes(data_root()), (std::vector<std::string>{"Temel", "kuzey", "Çiftlik-2"}));
  EXPECT_EQ(shell->windowTitle(), "ZEVA_Dav 1.2 - Çiftlik-2 İşletme Verileri");
  EXPECT_EQ(folder_set().FARMFOLDER, data_root() / "OPERATIONS" / "Çiftlik-2");
  EXPECT_TRUE(fs::exists(folder_set().FARMFOLDER / "Çiftlik-2X.CDX"));
  EXPECT_TRUE(fs::exists(kdata_dir() / "Çiftlik-2" / kMatrixTable));
  EXPECT_TRUE(shell->menu()->is_enabled(id::kBackup));
  EXPECT_EQ(shell->status_text().toStdString(), (data_root() / kAnimalTypeTable).string() +
                                                    " DBF'ye ait dosya başarıyla kopyalandı...");
  // The farm made says so in one box, once the dialog has closed.
  ASSERT_FALSE(script->texts().empty());
  EXPECT_EQ(script->texts().back().rfind("\"Çiftlik-2\" işletmesi oluşturuldu.\r\n", 0), 0u) << script->texts().back();
}

TEST_F(MaintUiTest, BaseFarmDetailsKeepTheCode) {
  auto shell = start_with_base_farm();
  on_modal<ISLETME_DETAY_DLG>([](ISLETME_DETAY_DLG* d) {
    EXPECT_EQ(d->windowTitle(), "Temel İşletme Bilgileri");
    EXPECT_EQ(d->SLE_ISL_KODU()->text(), "Temel");
    EXPECT_TRUE(d->SLE_ISL_KODU()->isReadOnly());
    EXPECT_EQ(d->focusWidget(), d->SLE_ADSOYAD());
    retype(d->SLE_ADSOYAD(), "Zeynep Kaya");
    retype(d->edits[8], "zeynep@example.org");
    zeva::test::save_screenshot(d, "maint_ISLETME_DETAY_DLG_base");
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(id::kBaseFarm));
  maint::FarmDetails d;
  ASSERT_TRUE(maint::read_base_farm(&d, nullptr));
  EXPECT_EQ(d[0], "Temel");
  EXPECT_EQ(d[1], "Zeynep Kaya");
  EXPECT_EQ(d[8], "zeynep@example.org");
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(MaintUiTest, FailedSaveOfTheBaseFarmDetailsIsReported) {
  auto shell = start_with_base_farm();
  on_modal<ISLETME_DETAY_DLG>([](ISLETME_DETAY_DLG* d) {
    retype(d->SLE_ADSOYAD(), "Zeynep Kaya");
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
  });
  {
    zeva::test::ScopedIoFault full([](io_testing::Step step, const fs::path& file) {
      return step == io_testing::Step::Write && file.filename() == kFarmTable ? ENOSPC : 0;
    });
    ASSERT_TRUE(shell->menu()->trigger(id::kBaseFarm));
  }
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].title, "Hata...");
  EXPECT_EQ(script->shown()[0].text.rfind("Temel işletme bilgileri kaydedilemedi! : ", 0), 0u) << script->shown()[0].text;
  maint::FarmDetails d;
  ASSERT_TRUE(maint::read_base_farm(&d, nullptr));
  EXPECT_NE(d[1], "Zeynep Kaya");
}

TEST_F(MaintUiTest, LogonToAFarmThatDoesNotOpenKeepsTheFormerUser) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(maint::YENIISLETME({"kuzey", "Ali"}, notices_in(nullptr), {}));
  fs::remove(data_root() / "OPERATIONS" / "kuzey" / kMatrixTable);
  startup::state().CURRENTUSER = "AYŞE";
  script->clear();
  log_on("kuzey");
  EXPECT_FALSE(shell->ISLETMEAC());
  EXPECT_EQ(script->texts(), std::vector<std::string>{"ZVAREFMAT.DBF dosyası bulunamadı..!"});
  EXPECT_EQ(startup::state().CURRENTUSER, "AYŞE");
}

TEST_F(MaintUiTest, AddAUserThenChangeTheLoggedOnUsersNameAndPassword) {
  auto shell = start_with_base_farm();
  auto fill = [](const char* current, const char* password, const char* name) {
    on_modal<ui::NEWPASSWORDDIALOG>([=](ui::NEWPASSWORDDIALOG* d) {
      d->CURRENTPASSWORDSLE->setFocus();  // its focus empties the fields: before the typing
      QApplication::processEvents();
      type(d->CURRENTPASSWORDSLE, current);
      EXPECT_TRUE(QTest::qWaitFor([d] { return d->unlocked(); }, 10000));
      type(d->NEWPASSWORDSLE, password);
      type(d->RETYPEPASSWORDSLE, password);
      type(d->SLENEWUSER, QString::fromUtf8(name));
      zeva::test::save_screenshot(d, "maint_NEWPASSWORDDIALOG");
      QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
      EXPECT_TRUE(d->is_ended());
    });
  };
  fill("mv57", "gizli", "Ayşe");
  ASSERT_TRUE(shell->menu()->trigger(id::kAddUser));
  fill("MV57", "yeni57", "Yönetici");
  ASSERT_TRUE(shell->menu()->trigger(id::kChangeUser));
  // Each ends by saying that it is done.
  EXPECT_EQ(script->texts(), (std::vector<std::string>{"Yeni kullanıcı başarıyla eklendi...",
                                                        "Kullanıcı adı ve parola başarıyla değiştirildi..."}));
  for (const auto& box : script->shown()) EXPECT_EQ(box.title, "Bilgi...");
  EXPECT_EQ(startup::state().CURRENTUSER, "YÖNETİCİ") << "the change follows the logged-on user";

  // Both log on through the farm-open dialog; the old name is gone.
  on_modal<OPOPENDLG>([](OPOPENDLG* d) {
    EXPECT_EQ(d->CB_UNAME->count(), 2);
    d->CB_UNAME->setCurrentText("AYŞE");
    type(d->SLE_PWORD, "GİZLİ");
    QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
  });
  ASSERT_TRUE(shell->ISLETMEAC());
  EXPECT_EQ(startup::state().CURRENTUSER, "AYŞE");
  startup::StartLogon users;
  EXPECT_EQ(users.PBTAMAM(nullptr, "YÖNETİCİ", "yeni57"), startup::StartLogon::Verdict::Accepted);
  startup::StartLogon old;
  EXPECT_EQ(old.PBTAMAM(nullptr, "KOVR", "MV57"), startup::StartLogon::Verdict::Rejected);
}

TEST_F(MaintUiTest, UserCommandsNeedALogon) {
  install();
  ASSERT_TRUE(maint::STATUSLAST(nullptr));
  maint_ui::SSHELLWINDOW shell;
  ASSERT_TRUE(shell.menu()->trigger(id::kChangeUser));
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].title, "Hata...");
}

} // namespace
} // namespace zeva::maint_ui_test
