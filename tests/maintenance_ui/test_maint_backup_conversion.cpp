#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "common/turkish_text.h"
#include "maint_ui_fixture.h"
#include "maintenance/backup.h"
#include "maintenance/conversion.h"
#include "maintenance/ui/dialogs.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_messages.h"
#include "support/write_guard.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
using maint_ui::XQFDLGFORRMDONUS;
using maint_ui::XQFOLDERDIALOGWINDOW;
namespace id = maint_ui::menu_id;

const char* const kFarmTables[] = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};

std::string first_ingredient() {
  CRYPTDBSERVER m(folder_set().FARMFOLDER / kMatrixTable, true, true);
  m.NOENCRYPTKEYS();
  m.go_top();
  return trim(std::get<std::string>(m.FIELDGET("YM_ADI")));
}

void rename_first_ingredient(const std::string& name) {
  const test::OutsideWrites user;
  CRYPTDBSERVER m(folder_set().FARMFOLDER / kMatrixTable, false, false);
  m.NOENCRYPTKEYS();
  m.go_top();
  ASSERT_TRUE(m.FIELDPUT("YM_ADI", FieldValue(name)));
  ASSERT_TRUE(m.commit());
}

TEST_F(MaintUiTest, BackupThroughTheMenuThenAFailedBackupKeepsTheFirst) {
  auto shell = start_with_base_farm();
  const fs::path target = zeva::test::fresh_dir("yedek");
  files->answer(target);
  on_modal<XQFOLDERDIALOGWINDOW>([&](XQFOLDERDIALOGWINDOW* d) {
    EXPECT_EQ(d->windowTitle(), "Veri Tabanı (dBF) Yedekleme Servisi");
    EXPECT_EQ(d->SLEYEDDIZ->text().toStdString(), (kdata_dir() / "VTYed_Tuvo12").string());
    zeva::test::save_screenshot(d, "maint_XQFOLDERDIALOGWINDOW");
    QTest::mouseClick(d->SLEYEDDIZ->OPB, Qt::LeftButton);  // the magnifier: the folder chooser
    EXPECT_EQ(d->SLEYEDDIZ->text().toStdString(), target.string());
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(id::kBackup));
  ASSERT_EQ(files->asked().size(), 1u);
  EXPECT_EQ(files->asked()[0].title, "Tüm ZEVA Veritabanlarını Yedeklemek İstediğiniz Dizini Seçiniz:");
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Veritabanı yedekleme işlemi tamamlandı...\r\n\r\n" + target.string()});
  for (const char* name : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable, "ZVAFEEDKOD.DBF"})
    EXPECT_EQ(zeva::test::read_file(target / name), zeva::test::read_file(data_root() / name)) << name;
  const std::string first = zeva::test::read_file(target / kMatrixTable);

  rename_first_ingredient("Değişti");
  maint::table_copy_hooks().fail = [](const fs::path& source) { return source.filename() == kAnimalTypeTable; };
  on_modal<XQFOLDERDIALOGWINDOW>([&](XQFOLDERDIALOGWINDOW* d) {
    d->SLEYEDDIZ->clear();
    type(d->SLEYEDDIZ, QString::fromStdString(target.string()));
    QTest::keyClick(d->SLEYEDDIZ, Qt::Key_Return);
  });
  script->clear();
  ASSERT_TRUE(shell->menu()->trigger(id::kBackup));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"ZVAHATUKOD.DBF veritabanı dosyasını yedekleme başarısız...\r\n\r\n" +
                                                  (data_root() / kAnimalTypeTable).string() + ": disk okuma/yazma hatası"});
  EXPECT_EQ(zeva::test::read_file(target / kMatrixTable), first) << "the earlier backup is whole";
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_TRUE(!qobject_cast<maint_ui::ALERT*>(w) || !w->isVisible()) << "the wait notice has gone";
}

TEST_F(MaintUiTest, RestoreThroughTheMenuWithAFailureHalfWay) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(maint::backup_farm(maint::default_backup_folder().string(), {{}, {}, notices_in(nullptr), questions_in(nullptr)}));
  script->clear();
  rename_first_ingredient("Değişti");
  std::map<std::string, std::string> changed;
  for (const char* name : kFarmTables) changed[name] = zeva::test::read_file(data_root() / name);

  auto confirm = [](bool shot) {
    on_modal<XQFDLGFORRMDONUS>([shot](XQFDLGFORRMDONUS* d) {
      EXPECT_EQ(d->windowTitle(), "Veritabanı Yedekli Dizini Seçiniz");
      EXPECT_EQ(d->SLE_ORMAT->text().toStdString(), (kdata_dir() / "VTYed_Tuvo12" / "ZVAREFMAT.DBF").string());
      if (shot) zeva::test::save_screenshot(d, "maint_XQFDLGFORRMDONUS");
      QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
    });
  };
  // The nutrient table's copy back fails after the matrix was replaced.
  maint::table_copy_hooks().fail = [](const fs::path& source) {
    return source == kdata_dir() / "VTYed_Tuvo12" / kNutrientTable;
  };
  confirm(true);
  ASSERT_TRUE(shell->menu()->trigger(id::kRestore));
  EXPECT_EQ(box_texts(), std::vector<std::string>{
                             "BM kontrol VT dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geri alacağım..."});
  for (const char* name : kFarmTables) EXPECT_EQ(zeva::test::read_file(data_root() / name), changed[name]) << name;
  EXPECT_TRUE(!fs::exists(maint::work_folder()) || fs::is_empty(maint::work_folder())) << "no copies are made there";

  maint::table_copy_hooks().fail = nullptr;
  script->clear();
  confirm(false);
  ASSERT_TRUE(shell->menu()->trigger(id::kRestore));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."});
  EXPECT_EQ(first_ingredient(), "Mısır");
  EXPECT_TRUE(!fs::exists(maint::work_folder()) || fs::is_empty(maint::work_folder()));
}

// A restore killed while it puts the farm's tables in place (the matrix is the
// one table whose bytes change): the next opening of the farm finishes it and
// says so once, so the user knows the restore happened.
TEST_F(MaintUiTest, AnOpeningAfterAKilledRestoreSaysThatItWasFinished) {
  auto shell = start_with_base_farm();
  rename_first_ingredient("Yedekteki");
  std::string why;
  ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
  rename_first_ingredient("Değişti");
  const pid_t pid = ::fork();
  if (pid == 0) {
    replace_set_testing::step = [](const std::string& step) {
      if (step == std::string("put ") + kMatrixTable) ::raise(SIGKILL);
    };
    const maint::ConversionCommand& c = *maint::find_conversion_command("OK_12DONUS");
    maint::run_conversion_command(c, maint::default_source_text(c), {});
    _exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  log_on();
  ASSERT_TRUE(shell->ISLETMEAC());
  ASSERT_EQ(script->shown().size(), 1u);
  const MessageBoxRequest& box = script->shown()[0];
  EXPECT_EQ(box.title, "Bilgi...");
  EXPECT_EQ(box.text.rfind("Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış bir "
                           "geri yükleme (Yedekten Al) tamamlandı: " + data_root().string() + " klasöründeki ZVAREFMAT.DBF",
                           0),
            0u)
      << box.text;
  std::unique_ptr<QMessageBox> shown(ui::make_message_box(box));
  shown->show();
  zeva::test::save_screenshot(shown.get(), "maint_settled_box");
  EXPECT_EQ(first_ingredient(), "Yedekteki");
  script->clear();
  log_on();
  ASSERT_TRUE(shell->ISLETMEAC());
  EXPECT_TRUE(script->shown().empty()) << "said once";
}

// Another farm's restore proposes that farm's own backups, not the base farm's:
// accepting the proposal must not bring the base farm's tables into it.
TEST_F(MaintUiTest, RestoreProposesTheOpenFarmsOwnBackups) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(maint::YENIISLETME({"Kuzey", "Ali"}, notices_in(nullptr), {}));
  shell->MENUENABLES();
  script->clear();
  rename_first_ingredient("Kuzey Mısırı");  // the farm's tables, then its own backup
  std::string why;
  ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
  rename_first_ingredient("Değişti");
  on_modal<XQFDLGFORRMDONUS>([](XQFDLGFORRMDONUS* d) {
    EXPECT_EQ(d->SLE_ORMAT->text().toStdString(), (kdata_dir() / "Kuzey" / kMatrixTable).string());
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(id::kRestore));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Veritabanı yedekten alma işlemi tamamlandı..."});
  EXPECT_EQ(first_ingredient(), "Kuzey Mısırı");
}

// A backup folder holds its farm's feed-code table: another farm's backup is
// restored only after a question that names both farms; No keeps the open
// farm's tables.
TEST_F(MaintUiTest, AnotherFarmsBackupIsRestoredOnlyWhenTheUserSaysSo) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(maint::YENIISLETME({"YEMFAB", "Ali"}, notices_in(nullptr), {}));
  rename_first_ingredient("Yemfab Mısırı");
  ASSERT_TRUE(maint::backup_farm(maint::default_backup_folder().string(), {{}, {}, notices_in(nullptr), questions_in(nullptr)}));
  ASSERT_TRUE(maint::open_farm("Temel", nullptr));
  shell->MENUENABLES();
  const QString yemfab = QString::fromStdString((kdata_dir() / "YEMFAB" / kMatrixTable).string());
  auto choose = [&] {
    on_modal<XQFDLGFORRMDONUS>([yemfab](XQFDLGFORRMDONUS* d) {
      d->SLE_ORMAT->clear();
      type(d->SLE_ORMAT, yemfab);
      QTest::keyClick(d->SLE_ORMAT, Qt::Key_Return);
    });
  };
  const std::string question =
      "Seçilen yedek \"YEMFAB\" işletmesine ait; açık işletme \"Temel\".\r\n\r\n\"YEMFAB\" işletmesinin veritabanı "
      "dosyaları \"Temel\" işletmesinin dosyalarının yerine alınsın mı?";
  script->clear();
  script->answer(MsgAnswer::No);
  choose();
  ASSERT_TRUE(shell->menu()->trigger(id::kRestore));
  EXPECT_EQ(box_texts(), std::vector<std::string>{question});
  EXPECT_EQ(script->shown().at(0).title, "Duyuru...");
  EXPECT_EQ(first_ingredient(), "Mısır");

  script->clear();
  script->answer(MsgAnswer::Yes);
  choose();
  ASSERT_TRUE(shell->menu()->trigger(id::kRestore));
  EXPECT_EQ(box_texts(), (std::vector<std::string>{question, "Veritabanı yedekten alma işlemi tamamlandı..."}));
  EXPECT_EQ(first_ingredient(), "Yemfab Mısırı");
}

TEST_F(MaintUiTest, ConvertAVersion25DatabaseThroughTheMenu) {
  auto shell = start_with_base_farm();
  const fs::path source = zeva::test::fresh_dir("mose25");
  std::string out;
  ASSERT_EQ(zeva::test::run_capture({zeva::test::system_python(), "-c", R"(
import dbf, sys
t = dbf.Table(sys.argv[1] + '/MATNRC', 'KOD N(3,0); YM_ADI C(30); FIATI C(11); STOKDA L; KM C(11); HP C(11)',
              dbf_type='db3', codepage='cp1254')
t.open(dbf.READ_WRITE)
t.append((0, 'BIRIM', '', False, '%', '%'))
t.append((3, 'Yonca', '2.750', False, '91.0000', '17.0000'))
t.close()
)", source.string()}, &out), 0) << out;
  files->answer(source);
  on_modal<XQFDLGFORRMDONUS>([&](XQFDLGFORRMDONUS* d) {
    EXPECT_EQ(d->SLE_ORMAT->text().toStdString(), (kdata_dir() / "RMD_Yed" / "MATNRC.DBF").string());
    QTest::mouseClick(d->SLE_ORMAT->OPB, Qt::LeftButton);
    EXPECT_EQ(d->SLE_ORMAT->text().toStdString(), (source / "MATNRC.DBF").string());
    QTest::keyClick(d->SLE_ORMAT, Qt::Key_Return);
  });
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(shell->menu()->trigger(id::kConvert25));
  EXPECT_EQ(files->asked().at(0).title, "Veritabanı Yedeklenmiş Dizini Seçiniz");
  const fs::path backup = kdata_dir() / "VTYed_Tuvo12";
  EXPECT_EQ(box_texts(), (std::vector<std::string>{
                             maint::conversion_question("OK_25", "Temel", source / "MATNRC.dbf", backup),
                             "ZEVA_Mose 2.5 veritabanı dönüştürme işlemi tamamlandı...\r\n\r\nİşletmenin önceki "
                             "veritabanı dosyaları şu klasörde:\r\n\r\n" + backup.string() +
                             "\r\n\r\n\"Yedekten Al\" ile geri alınabilir."}));
  // The two boxes as the program shows them: every line whole.
  int n = 0;
  for (const MessageBoxRequest& r : script->shown()) {
    std::unique_ptr<QMessageBox> box(ui::make_message_box(r));
    box->show();
    zeva::test::save_screenshot(box.get(), "maint_conversion_box_" + std::to_string(++n));
  }
  out.clear();
  ASSERT_EQ(zeva::test::run_capture({zeva::test::system_python(), "-c", R"(
import dbfread, sys
for r in dbfread.DBF(sys.argv[1], encoding='cp1254'): print(r['KOD'], r['ABRRE'].strip(), r['UNIT'].strip())
)", (data_root() / kNutrientTable).string()}, &out), 0) << out;
  EXPECT_EQ(out, "1 AGIRLIK Kg/Kg\n2 KM %\n3 HP %\n");
  EXPECT_EQ(first_ingredient(), "Yonca");
}

TEST_F(MaintUiTest, WaitNotice) {
  auto shell = start_with_base_farm();
  auto* notice = new maint_ui::ALERT(shell.get());
  notice->show_centred();
  EXPECT_EQ(notice->windowTitle(), "İşlem Mesajı...");
  EXPECT_EQ(notice->FIXEDTEXT1->text(), "İşlemler Yürütülüyor. Lütfen bekleyiniz!");
  zeva::test::save_screenshot(notice, "maint_ALERT");
  notice->EXECMODAL();  // returns at once
  notice->AMESS(QString());
  EXPECT_TRUE(notice->FIXEDTEXT1->text().isEmpty());
  notice->end_dialog(0);
}

} // namespace
} // namespace zeva::maint_ui_test
