#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "common/turkish_text.h"
#include "maint_fixture.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "startup/startup.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/farm_table.h"
#include "shared_tables/reference_tables.h"
#include "support/held_folder.h"
#include "support/io_fault.h"
#include "support/not_a_file.h"
#include "support/other_program.h"
#include "support/short_waits.h"
#include "support/test_env.h"
#include "support/write_guard.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> column(const fs::path& table, const char* field) {
  std::vector<std::string> values;
  DbfTable t;
  if (!t.open(table, {true, true})) return values;
  t.set_deleted_hidden(true);
  for (t.go_top(); !t.eof(); t.skip()) values.push_back(trim(t.get_text(field)));
  return values;
}

maint::FarmDetails details(const std::string& code) {
  return {code, "Ayşe Yılmaz", "Köy yolu 3", "", "Bolu", "14100", "0374 1", "", "ayse@example.org"};
}

TEST_F(MaintTest, StartUpMakesTheUserAndFarmTablesAndAnEmptyFarmTableGetsTheBaseFarm) {
  ASSERT_TRUE(maint::STATUSLAST(nullptr));
  EXPECT_EQ(fs::current_path(), prog());
  maint::INITIALIZE(tell());
  EXPECT_TRUE(fs::exists(prog() / "KULLANICIID.DBF"));
  EXPECT_TRUE(fs::exists(prog() / "KULLIDX.CDX"));
  EXPECT_EQ(column(data_root() / kFarmTable, "OPERCODE"), std::vector<std::string>{"Temel"});
  EXPECT_EQ(folder_set().SEARCHPATH.find("PDF_Data"), std::string::npos);

  // A farm table emptied by hand gets the base farm back when the dialog lists it.
  {
    const test::OutsideWrites user;
    DbfTable t;
    ASSERT_TRUE(t.open(data_root() / kFarmTable));
    ASSERT_TRUE(t.zap());
  }
  bool opened = false;
  Notice failure;
  EXPECT_EQ(maint::farm_list(&opened, &failure), std::vector<std::string>{"Temel"});
  EXPECT_TRUE(opened);
  EXPECT_TRUE(failure.empty());
  EXPECT_TRUE(told.empty());
}

// A folder in the settings file's place: the box names the file and why,
// instead of sending the user to install the program again.
TEST_F(MaintTest, AnUnreadableSettingsFileIsNamedWithItsReason) {
  const fs::path file = settings_file();
  fs::remove(file);
  fs::create_directory(file);
  Notice failure;
  EXPECT_FALSE(maint::STATUSLAST(&failure));
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_EQ(failure.text, "Program ayarları okunamıyor!\r\n\r\n" + file.string() + ": bir klasör");
  failure = {};
  EXPECT_FALSE(startup::read_folders(&failure));
  EXPECT_EQ(failure.text, "Program ayarları okunamıyor!\r\n\r\n" + file.string() + ": bir klasör");
}

// A settings file of damaged bytes is named as such, not taken for a program
// that was never installed; a relative program folder is refused as one (it
// would follow whatever the working folder is). Both programs say the same.
TEST_F(MaintTest, ADamagedSettingsFileOrARelativeProgramFolderIsToldAsSuch) {
  const fs::path file = settings_file();
  std::string random(4096, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : random) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = char(x & 0xFF);
  }
  const std::string unreadable = "Program ayarları okunamıyor!\r\n\r\n" + file.string() + ": ";
  const struct {
    const char* what;
    std::string bytes;
    std::string text;  // the box's text, or its beginning when it ends with "…"
  } cases[] = {
      {"4 KB of random bytes", random, unreadable + "ayar dosyası bozuk, 1. satır…"},
      {"a NUL in a value", std::string("[QENSetings]\nQENpath=/opt/z") + '\0' + "eva\n", unreadable + "ayar dosyası bozuk, 2. satırda denetim karakteri var"},
      {"Windows-1254 bytes", "[QENSetings]\nQENpath=/opt/Y\xFDl\n", unreadable + "ayar dosyası bozuk, 2. satır UTF-8 metin değil"},
      {"a line of no setting", "[QENSetings]\nQENpath=/opt/zeva\nbozuk\n", unreadable + "ayar dosyası bozuk, 3. satır bir ayar satırı değil"},
      {"a relative program folder", "[QENSetings]\nQENpath=  zeva/program \n",
       "Program ayarlarındaki program klasörü (QENpath) göreli bir yol: \"zeva/program\"!\r\n\r\n" + file.string() +
           " dosyasında program klasörü tam yoluyla (\"/\" ile başlayarak) yazılmalıdır."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(file, std::ios::binary | std::ios::trunc).write(c.bytes.data(), std::streamsize(c.bytes.size())); }
    Notice maintenance, formulation;
    EXPECT_FALSE(maint::STATUSLAST(&maintenance));
    EXPECT_FALSE(startup::read_folders(&formulation));
    for (const Notice* n : {&maintenance, &formulation}) {
      EXPECT_EQ(n->title, "Hata...");
      EXPECT_EQ(n->icon, MsgIcon::Stop);
      const std::string& want = c.text;
      if (want.size() > 3 && want.compare(want.size() - 3, 3, "…") == 0)
        EXPECT_EQ(n->text.rfind(want.substr(0, want.size() - 3), 0), 0u) << n->text;
      else
        EXPECT_EQ(n->text, want);
    }
  }
  // A settings file of comments and blank lines besides the values is one.
  { std::ofstream(file, std::ios::trunc) << "\xEF\xBB\xBF; ayarlar\n\n[QENSetings]\r\nQENpath=" << prog().string() << "\r\n# son\n"; }
  EXPECT_TRUE(maint::STATUSLAST(nullptr));
  EXPECT_EQ(folder_set().PROGFOLDER, prog());
}

TEST_F(MaintTest, NotInstalledAndSecondCopyEndTheStart) {
  ASSERT_TRUE(write_setting("QENpath", "   "));
  EXPECT_EQ(maint::start_program(tell()), maint::StartOutcome::NotInstalled);
  ASSERT_EQ(told_notices.size(), 1u);
  EXPECT_EQ(told_notices[0].title, "Hata...");
  EXPECT_EQ(told_notices[0].icon, MsgIcon::Stop);
  EXPECT_EQ(told_notices[0].text,
            "Program tam kurulu değil!\r\n\r\nÖnce CD/Flash Disk'ten ZVA_Tuvo12-setup.EXE ile programı kurunuz.");
  clear_told();
  // This process now holds the program's name: another start is a second copy.
  EXPECT_EQ(maint::start_program(tell()), maint::StartOutcome::AlreadyRunning);
  ASSERT_EQ(told_notices.size(), 1u);
  EXPECT_EQ(told_notices[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(told_notices[0].text, "ZEVA_Dav 1.2 programı sisteminizde halen çalışıyor.\r\nGörev çubuğunda olabilir!");
  EXPECT_FALSE(fs::exists(prog() / "KULLANICIID.DBF"));
}

// A program folder under a regular file: no user table can be made, so no log-on could
// succeed; the start ends with the reason instead of offering one.
TEST_F(MaintTest, AnUnusableUserTableEndsTheStartWithItsReason) {
  const fs::path blocker = prog() / "dosya";
  std::ofstream(blocker) << "x";
  ASSERT_TRUE(write_setting("QENpath", (blocker / "program").string()));
  EXPECT_EQ(maint::start_program(tell()), maint::StartOutcome::CannotStart);
  ASSERT_EQ(told_notices.size(), 2u);
  EXPECT_EQ(told_notices[0].title, "Hata...");
  EXPECT_NE(told_notices[0].text.find("KULLANICIID.DBF"), std::string::npos) << told_notices[0].text;
  EXPECT_EQ(told_notices[1].text, "ZEVA_Dav 1.2 programı başlatılamadı!\r\nSonra tekrar deneyin...");
  EXPECT_EQ(told_notices[1].icon, MsgIcon::Exclamation);
  EXPECT_FALSE(fs::exists(data_root() / kFarmTable));
}

// A FIFO, a device or a socket in the place of the user table ends the start,
// in the farm table's place it is reported and no farm can be listed, in the
// matrix's place the farm does not open: each says what the thing is, none is
// waited on, and each is left as it was (no user table with the default
// account is made over it).
TEST_F(MaintTest, AUserFarmOrReferenceTableThatIsNoFileStopsTheStartOrTheOpening) {
  install_and_open_base_farm();
  const FolderSet opened_farm = folder_set();
  const fs::path users = prog() / "KULLANICIID.DBF", farms = data_root() / kFarmTable,
                 matrix = data_root() / kMatrixTable;
  const auto keep_users = zeva::test::read_file(users), keep_farms = zeva::test::read_file(farms),
             keep_matrix = zeva::test::read_file(matrix);
  for (const auto& thing : zeva::test::things_that_are_no_file()) {
    SCOPED_TRACE(thing.what);
    const struct {
      fs::path path;
      std::function<std::string()> run;  // the box that names the thing
      const char* box_start;
    } places[] = {
        {users,
         [&] {
           clear_told();
           EXPECT_FALSE(maint::INITIALIZE(tell()));
           return told.empty() ? std::string() : told.front();
         },
         "Koruma dosyası açma başarısız..."},
        {farms,
         [&] {
           clear_told();
           EXPECT_TRUE(maint::INITIALIZE(tell()));
           bool listed = true;
           Notice failure;
           EXPECT_TRUE(maint::farm_list(&listed, &failure).empty());
           EXPECT_FALSE(listed);
           EXPECT_EQ(failure.text, told.empty() ? std::string() : told.front());
           return failure.text;
         },
         "QEN12OPRSVTD.DBF veri dosyası açılamadı! : "},
        {matrix,
         [&] {
           Notice failure;
           EXPECT_FALSE(maint::open_farm("Temel", &failure));
           EXPECT_EQ(folder_set().FARMFOLDER, opened_farm.FARMFOLDER);
           return failure.text;
         },
         "ZVAREFMAT.DBF veri dosyası açılamadı! : "},
    };
    for (const auto& place : places) {
      SCOPED_TRACE(place.path.filename().string());
      fs::remove(place.path);
      ASSERT_TRUE(thing.make(place.path));
      const std::string look = zeva::test::look_of(place.path);
      std::string box;
      EXPECT_TRUE(zeva::test::returns_without_waiting(place.path, [&] { box = place.run(); }));
      EXPECT_EQ(box.rfind(place.box_start, 0), 0u) << box;
      EXPECT_NE(box.find(thing.reason), std::string::npos) << box;
      EXPECT_EQ(zeva::test::look_of(place.path), look);
      fs::remove(place.path);
      fs::remove(place.path.parent_path() / (".fifo-of-" + place.path.filename().string()));
      const test::OutsideWrites user;
      ASSERT_TRUE(write_file_atomically(place.path, place.path == users   ? keep_users
                                                    : place.path == farms ? keep_farms
                                                                          : keep_matrix));
    }
  }
}

TEST_F(MaintTest, OpeningAFarmWithoutMatrixKeepsTheFormerFolderSet) {
  install_and_open_base_farm();
  const FolderSet before = folder_set();
  fs::create_directories(data_root() / "OPERATIONS" / "Bos");
  Notice failure;
  EXPECT_FALSE(maint::open_farm("Bos", &failure));
  EXPECT_EQ(failure.text, "ZVAREFMAT.DBF dosyası bulunamadı..!");
  EXPECT_EQ(folder_set().FARMFOLDER, before.FARMFOLDER);
  EXPECT_EQ(folder_set().FARMCODE, "Temel");
  EXPECT_EQ(folder_set().DATAFOLDER, before.DATAFOLDER);
}

TEST_F(MaintTest, NewFarmGetsItsRecordFoldersFeedCodesAndCopiesOfTheBaseTables) {
  install_and_open_base_farm();
  std::vector<std::string> status;
  ASSERT_TRUE(maint::YENIISLETME(details("Kuzey-1"), tell(), [&](const std::string& s) { status.push_back(s); }));

  EXPECT_EQ(column(data_root() / kFarmTable, "OPERCODE"), (std::vector<std::string>{"Temel", "Kuzey-1"}));
  EXPECT_EQ(column(data_root() / kFarmTable, "EMAIL").back(), "ayse@example.org");
  const fs::path farm = data_root() / "OPERATIONS" / "Kuzey-1";
  EXPECT_TRUE(fs::is_directory(farm / "Data"));
  const FolderSet& f = folder_set();
  EXPECT_EQ(f.FARMCODE, "Kuzey-1");
  EXPECT_EQ(f.FARMFOLDER, farm);
  EXPECT_EQ(f.DATAFOLDER, farm / "Data");
  EXPECT_TRUE(f.MOREFARMS);
  EXPECT_TRUE(maint::state().FARMOPEN);

  // Its feed-code table with a unique index, empty.
  EXPECT_TRUE(fs::exists(farm / "Kuzey-1X.CDX"));
  EXPECT_TRUE(column(farm / "Kuzey-1.DBF", "FEED_KOD").empty());
  // The four tables as the base farm has them, in the farm and in the backup root.
  for (const char* name : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable}) {
    EXPECT_EQ(zeva::test::read_file(farm / name), zeva::test::read_file(data_root() / name)) << name;
    EXPECT_EQ(zeva::test::read_file(kdata_dir() / "Kuzey-1" / name), zeva::test::read_file(data_root() / name)) << name;
  }
  ASSERT_EQ(status.size(), 4u);
  EXPECT_EQ(status[0], (data_root() / kMatrixTable).string() + " DBF'ye ait dosya başarıyla kopyalandı...");
  // One box, of the farm's own copies.
  EXPECT_EQ(told, std::vector<std::string>{"\"Kuzey-1\" işletmesi oluşturuldu.\r\n\r\n"
                                           "ZVAREFMAT.DBF dosyası başarıyla kopyalandı...\r\n"
                                           "ZVABMDESC.DBF dosyası başarıyla kopyalandı...\r\n"
                                           "ZVAHTBMSPEC.DBF dosyası başarıyla kopyalandı...\r\n"
                                           "ZVAHATUKOD.DBF dosyası başarıyla kopyalandı..."});
  EXPECT_EQ(told_notices[0].title, "Bilgi...");

  // A code that differs only in letter case is the same farm.
  EXPECT_EQ(maint::check_new_farm_code("KUZEY-1", nullptr), maint::FarmCodeFault::Taken);
}

TEST_F(MaintTest, NewFarmWhoseRecordCannotBeWrittenIsReportedAndNotMade) {
  install_and_open_base_farm();
  const std::string before = zeva::test::read_file(data_root() / kFarmTable);
  struct Case {
    const char* what;
    io_testing::Step step;
    int error;
  };
  for (const Case& c : {Case{"full disk", io_testing::Step::Write, ENOSPC},
                        Case{"broken disk at the commit", io_testing::Step::Rename, EIO}}) {
    clear_told();
    {
      zeva::test::ScopedIoFault fault([&](io_testing::Step step, const fs::path& file) {
        const std::string name = file.filename().string();
        return step == c.step && (name == kFarmTable || name.rfind(std::string(".") + kFarmTable, 0) == 0) ? c.error
                                                                                                           : 0;
      });
      EXPECT_FALSE(maint::YENIISLETME(details("Kuzey-1"), tell(), {})) << c.what;
    }
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_EQ(told[0].rfind("İşletme kaydı yapılamadı! Sonra tekrar deneyin...\r\n\r\n", 0), 0u) << told[0];
    EXPECT_EQ(zeva::test::read_file(data_root() / kFarmTable), before) << c.what;
    EXPECT_FALSE(fs::exists(data_root() / "OPERATIONS" / "Kuzey-1")) << c.what;
    EXPECT_EQ(folder_set().FARMCODE, "Temel") << c.what;
  }
  // Once the disk takes it, the same code is made.
  EXPECT_TRUE(maint::YENIISLETME(details("Kuzey-1"), tell(), {}));
  EXPECT_EQ(column(data_root() / kFarmTable, "OPERCODE"), (std::vector<std::string>{"Temel", "Kuzey-1"}));
}

TEST_F(MaintTest, NewFarmWhoseBaseFarmLacksATableGetsTheOthers) {
  install_and_open_base_farm();
  fs::remove(data_root() / kFlagTable);
  std::vector<std::string> status;
  ASSERT_TRUE(maint::YENIISLETME(details("Guney"), tell(), [&](const std::string& s) { status.push_back(s); }));
  EXPECT_EQ(status[2], "ZVAHTBMSPEC.DBF DBF dosyası bulunamadı...");
  EXPECT_FALSE(fs::exists(data_root() / "OPERATIONS" / "Guney" / kFlagTable));
  EXPECT_TRUE(fs::exists(data_root() / "OPERATIONS" / "Guney" / kAnimalTypeTable));
  ASSERT_EQ(told_notices.size(), 1u);
  EXPECT_EQ(told_notices[0].title, "Uyarı...");
  EXPECT_EQ(told_notices[0].text, "\"Guney\" işletmesi oluşturuldu.\r\n\r\n"
                                  "ZVAREFMAT.DBF dosyası başarıyla kopyalandı...\r\n"
                                  "ZVABMDESC.DBF dosyası başarıyla kopyalandı...\r\n"
                                  "ZVAHTBMSPEC.DBF dosyası bulunamadı...\r\n"
                                  "ZVAHATUKOD.DBF dosyası başarıyla kopyalandı...");
}

// A farm made whole: listed, its folders, its feed-code table with its index,
// and the base farm's four tables in its folder and in its backup folder.
void expect_whole_farm(const fs::path& root, const std::string& code) {
  SCOPED_TRACE("the farm " + code);
  const std::vector<std::string> codes = column(root / kFarmTable, "OPERCODE");
  EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end());
  const fs::path farm = root / "OPERATIONS" / code, backup = kdata_dir() / code;
  EXPECT_TRUE(fs::is_directory(farm / "Data"));
  DbfTable feeds;
  EXPECT_TRUE(feeds.open(farm / (code + ".DBF"), {true, true}) && feeds.set_index(farm / (code + "X.CDX")));
  for (const char* name : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable}) {
    EXPECT_EQ(zeva::test::read_file(farm / name), zeva::test::read_file(root / name)) << name;
    EXPECT_EQ(zeva::test::read_file(backup / name), zeva::test::read_file(root / name)) << name;
  }
}

// No farm of the code: no record, no folder, and no table in its backup folder.
void expect_no_farm(const fs::path& root, const std::string& code) {
  SCOPED_TRACE("the farm " + code);
  const std::vector<std::string> codes = column(root / kFarmTable, "OPERCODE");
  EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end());
  EXPECT_FALSE(fs::exists(root / "OPERATIONS" / code));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kdata_dir() / code, ec)) ADD_FAILURE() << "left: " << e.path();
}

// A new farm beside another program: a base table that program reads for a
// moment is waited for and the farm made whole; one it keeps open past the
// wait, or a backup folder its change holds, refuse the farm in one box that
// names the table or folder, and nothing of it is left, so that the same code
// is made once that program is done.
TEST_F(MaintTest, ANewFarmBesideAnotherProgramIsMadeWholeOrNotAtAll) {
  install_and_open_base_farm();
  const fs::path flags = data_root() / kFlagTable;
  {
    zeva::test::ReadOfAMoment other(flags);
    EXPECT_TRUE(maint::YENIISLETME(details("Kuzey"), tell(), {})) << testing::PrintToString(told);
    EXPECT_EQ(other.waits, (std::vector<bool>{true, false})) << "made beside the other program's read, not after it";
    EXPECT_TRUE(other.let_go());
  }
  expect_whole_farm(data_root(), "Kuzey");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told_notices[0].title, "Bilgi...");

  static DbfTable held;  // the other program's, in its own process
  const std::string not_made = "\r\n\r\n\"Guney\" işletmesi oluşturulmadı.";
  const fs::path backup = kdata_dir() / "Guney";
  struct Case {
    const char* what;
    std::function<std::shared_ptr<void>()> hold;  // the other program, until it ends
    std::string box;
  };
  const Case cases[] = {
      {"the flag table open in another program past the wait",
       [&] {
         return std::make_shared<zeva::test::OtherProgram>(zeva::test::OtherProgram::Job{
             [] { return true; }, "", [&] {
               if (!held.open(flags)) ::_exit(5);
             }});
       },
       "ZVAHTBMSPEC.DBF dosyası kopyalanamadı...\r\n\r\nZVAHTBMSPEC.DBF dosyası başka bir programda açık; o "
       "programda kapatıp yeniden deneyiniz." + not_made},
      {"its backup folder held by another program's change",
       [&] {
         fs::create_directories(backup);
         return std::make_shared<zeva::test::HeldFolder>(backup);
       },
       backup.string() + " klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz." + not_made},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(maint::open_farm("Temel", nullptr));
    clear_told();
    {
      const std::shared_ptr<void> other = c.hold();
      const zeva::test::ShortWaits waits(100);
      EXPECT_FALSE(maint::YENIISLETME(details("Guney"), tell(), {}));
    }
    EXPECT_EQ(told, std::vector<std::string>{c.box});
    EXPECT_EQ(folder_set().FARMCODE, "Temel");
    expect_no_farm(data_root(), "Guney");
    clear_told();
    EXPECT_TRUE(maint::YENIISLETME(details("Guney"), tell(), {})) << testing::PrintToString(told);
    expect_whole_farm(data_root(), "Guney");
    // The next case makes it again.
    ASSERT_TRUE(maint::open_farm("Temel", nullptr));
    const test::OutsideWrites user;
    ASSERT_TRUE(replace_table_file(data_root() / kFarmTable, TableStart::Copy, ISLTMLRDBFSTRUCT(), [](DbfTable& t) {
      t.go_bottom();
      return t.delete_record() && t.pack();
    }));
    fs::remove_all(data_root() / "OPERATIONS" / "Guney");
    fs::remove_all(backup);
  }
}

// A data root whose lock cannot be had (its lock file, which this user cannot
// open) refuses the farm as what it is, not as another program's change.
TEST_F(MaintTest, ANewFarmWhoseFolderCannotBeLockedIsRefusedAsSuch) {
  install_and_open_base_farm();
  const fs::path lock = FolderLock::lock_file_of(data_root());
  folder_lock_testing::fault = [&](const fs::path& file, bool opening) { return file == lock && opening ? EACCES : 0; };
  EXPECT_FALSE(maint::YENIISLETME(details("Guney"), tell(), {}));
  folder_lock_testing::fault = {};
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(data_root().string() + " klasörü kilitlenemedi: gizli kilit dosyası " + lock.string(), 0), 0u)
      << told[0];
  EXPECT_TRUE(told[0].ends_with("\r\n\r\n\"Guney\" işletmesi oluşturulmadı.")) << told[0];
  expect_no_farm(data_root(), "Guney");
}

// A farm's folder is where its tables are written and its interrupted saves
// settled: a link planted in its place (or in place of OPERATIONS) is refused
// when the farm is made and when it is opened, and nothing is written through it.
TEST_F(MaintTest, FarmFoldersThatAreLinksAreRefused) {
  install_and_open_base_farm();
  const fs::path elsewhere = zeva::test::fresh_dir("baska");
  const std::string link_text = ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı.";
  fs::create_directories(data_root() / "OPERATIONS");
  fs::create_directory_symlink(elsewhere, data_root() / "OPERATIONS" / "Kuzey");
  EXPECT_FALSE(maint::YENIISLETME(details("Kuzey"), tell(), {}));
  EXPECT_EQ(told, std::vector<std::string>{(data_root() / "OPERATIONS" / "Kuzey").string() + link_text +
                                           "\r\n\r\n\"Kuzey\" işletmesi oluşturulmadı."});
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A farm made before its folder was swapped for a link does not open.
  ASSERT_TRUE(maint::open_farm("Temel", nullptr));
  ASSERT_TRUE(maint::YENIISLETME(details("Bati"), tell(), {}));
  ASSERT_TRUE(maint::open_farm("Temel", nullptr));
  fs::rename(data_root() / "OPERATIONS" / "Bati", elsewhere / "Bati");
  fs::create_directory_symlink(elsewhere / "Bati", data_root() / "OPERATIONS" / "Bati");
  Notice failure;
  EXPECT_FALSE(maint::open_farm("Bati", &failure));
  EXPECT_EQ(failure.text, "İşletme veritabanı dosyaları kullanılamıyor!\r\n\r\n" +
                              (data_root() / "OPERATIONS" / "Bati").string() + link_text);
  EXPECT_EQ(folder_set().FARMCODE, "Temel");
}

// A new farm makes none of its folders before its change holds the data root:
// while it waits for another program's change there, nothing of it stands
// where another attempt could take it over or remove it.
TEST_F(MaintTest, ANewFarmMakesItsFoldersOnlyInsideItsChange) {
  install_and_open_base_farm();
  const fs::path farm = data_root() / "OPERATIONS" / "Kuzey", backup = kdata_dir() / "Kuzey";
  std::vector<std::string> there_while_waiting;
  {
    zeva::test::HeldFolder other(data_root());
    set_save_wait_notice([&](bool waiting) {
      if (!waiting) return;
      for (const fs::path& folder : {farm, backup})
        if (fs::exists(folder)) there_while_waiting.push_back(folder.string());
      other.let_go();
    });
    EXPECT_TRUE(maint::YENIISLETME(details("Kuzey"), tell(), {})) << testing::PrintToString(told);
    set_save_wait_notice(nullptr);
  }
  EXPECT_EQ(there_while_waiting, std::vector<std::string>{});
  expect_whole_farm(data_root(), "Kuzey");
}

// Two programs making one farm at once: the one whose change comes second is
// refused with the true reason, while the other still makes it (another
// program makes it now) and once it is made (the code is taken); the other's
// folders are left to it, and its farm is made whole.
TEST_F(MaintTest, TwoProgramsMakingOneFarmMakeItOnce) {
  install_and_open_base_farm();
  // The other program, stopped as it puts the farm's first copies in place.
  zeva::test::OtherProgram other({[] { return maint::YENIISLETME(details("Kuzey"), {}, {}); }, "intent"});
  ASSERT_TRUE(other.there());
  ASSERT_TRUE(other.begin());
  const std::string not_made = "\r\n\r\n\"Kuzey\" işletmesi oluşturulmadı.";
  {
    const zeva::test::ShortWaits waits(100);
    EXPECT_FALSE(maint::YENIISLETME(details("Kuzey"), tell(), {}));
  }
  EXPECT_EQ(told, std::vector<std::string>{
                      "\"Kuzey\" işletmesini şu anda başka bir program oluşturuyor; biraz sonra tekrar deneyiniz." +
                      not_made});
  EXPECT_TRUE(fs::is_directory(data_root() / "OPERATIONS" / "Kuzey" / "Data")) << "the other program's folders went";
  EXPECT_TRUE(fs::is_directory(kdata_dir() / "Kuzey")) << "the other program's backup folder went";

  clear_told();
  set_save_wait_notice([&](bool waiting) {
    if (waiting) other.go();
  });
  EXPECT_FALSE(maint::YENIISLETME(details("KUZEY"), tell(), {}));
  set_save_wait_notice(nullptr);
  EXPECT_EQ(told, std::vector<std::string>{"Girilen işletme kodu mevcut!"});
  EXPECT_TRUE(other.let_go()) << "the other program's farm was not made";
  expect_whole_farm(data_root(), "Kuzey");
  EXPECT_EQ(column(data_root() / kFarmTable, "OPERCODE"), (std::vector<std::string>{"Temel", "Kuzey"}));
  EXPECT_EQ(folder_set().FARMCODE, "Temel");
}

// A new farm that fails at any step, the making of its folders included,
// leaves nothing of itself: no folder it made (OPERATIONS and the backup root
// among them, where it made them), no file, no record; and its box names the
// cause: a full disk at each of its writes, a read-only backup root.
TEST_F(MaintTest, ANewFarmThatFailsAnywhereLeavesNothingAndNamesTheCause) {
  install_and_open_base_farm();
  const fs::path ops = data_root() / "OPERATIONS", kroot = kdata_dir(), backup = kroot / "Kuzey";
  const std::string farms = zeva::test::read_file(data_root() / kFarmTable);
  // As before each attempt: no farm folder yet, and no backup root (the user removed it).
  const auto reset = [&] {
    ASSERT_TRUE(maint::open_farm("Temel", nullptr));
    const test::OutsideWrites user;
    std::string why;
    ASSERT_TRUE(write_file_atomically(data_root() / kFarmTable, farms, &why)) << why;
    fs::remove_all(ops);
    fs::remove_all(kroot);
  };
  reset();
  // Every write of a whole new farm, in order: its folders' makings among them.
  std::vector<fs::path> writes;
  {
    const zeva::test::ScopedIoFault count([&](io_testing::Step step, const fs::path& file) {
      if (step == io_testing::Step::Write) writes.push_back(file);
      return 0;
    });
    ASSERT_TRUE(maint::YENIISLETME(details("Kuzey"), tell(), {}));
  }
  ASSERT_GE(writes.size(), 5u);
  EXPECT_EQ(std::vector<fs::path>(writes.begin(), writes.begin() + 5),
            (std::vector<fs::path>{ops, kroot, ops / "Kuzey", backup, ops / "Kuzey" / "Data"}));
  struct Case {
    std::string what;
    std::size_t nth;      // the write that fails, counted from 0
    int error;
    bool root_there;      // the backup root there before
  };
  std::vector<Case> cases;
  for (std::size_t i = 0; i < writes.size(); ++i)
    cases.push_back({"a full disk at the write of " + writes[i].string(), i, ENOSPC, false});
  // Its backup folder is the third folder it makes there.
  cases.push_back({"a read-only backup root", 2, EROFS, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    if (c.root_there) fs::create_directory(kroot);
    clear_told();
    {
      std::size_t n = 0;
      const zeva::test::ScopedIoFault fault([&](io_testing::Step step, const fs::path&) {
        return step == io_testing::Step::Write && n++ == c.nth ? c.error : 0;
      });
      EXPECT_FALSE(maint::YENIISLETME(details("Kuzey"), tell(), {}));
    }
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find(os_error_text(c.error)), std::string::npos) << told.back();
    EXPECT_FALSE(fs::exists(ops)) << "left behind";
    EXPECT_EQ(fs::exists(kroot), c.root_there);
    EXPECT_FALSE(fs::exists(backup)) << "left behind";
    EXPECT_EQ(zeva::test::read_file(data_root() / kFarmTable), farms);
    EXPECT_EQ(folder_set().FARMCODE, "Temel");
  }
  // Once the disk takes it, the same code is made.
  reset();
  EXPECT_TRUE(maint::YENIISLETME(details("Kuzey"), tell(), {})) << testing::PrintToString(told);
  expect_whole_farm(data_root(), "Kuzey");
}

TEST_F(MaintTest, BaseFarmDetailsAreWrittenButItsCodeStays) {
  install_and_open_base_farm();
  maint::FarmDetails d = details("Başka");
  Notice failure;
  ASSERT_TRUE(maint::write_base_farm(d, &failure)) << failure.text;
  maint::FarmDetails read;
  ASSERT_TRUE(maint::read_base_farm(&read, &failure));
  EXPECT_EQ(read[0], "Temel");
  EXPECT_EQ(read[1], "Ayşe Yılmaz");
  EXPECT_EQ(read[8], "ayse@example.org");
}

TEST_F(MaintTest, FeedCodeTablesOfNewFarmsAndOfTheBaseFarm) {
  install_and_open_base_farm();
  const fs::path table = data_root() / "X.DBF";
  ASSERT_TRUE(maint::CREAISLFKODDBF(table, nullptr));
  const std::string before = zeva::test::read_file(data_root() / "XX.CDX");
  EXPECT_FALSE(before.empty());
  ASSERT_TRUE(maint::CREAISLFKODDBF(table, nullptr));  // both there: nothing changes
  EXPECT_EQ(zeva::test::read_file(data_root() / "XX.CDX"), before);

  fs::remove(data_root() / "ZVAFEEDKOD.DBF");
  fs::remove(data_root() / "FEEDKODX.CDX");
  ASSERT_TRUE(maint::CREATEMISLFKODDBF(nullptr));
  std::string out;
  int rc = 0;
  out = python("import dbfread\nfor r in dbfread.DBF(r'" + (data_root() / "ZVAFEEDKOD.DBF").string() +
                   "', encoding='cp1254'): print(r['FEED_KOD'], r['DATA_FNAME'])",
               &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "ORNEK1 ORNEK1.QXD\nORNEK2 ORNEK2.QXD\nORNEK3 ORNEK3.QXD\nORNEK4 ORNEK4.QXD\nORNEK5 ORNEK5.QXD\n");
  EXPECT_TRUE(fs::exists(data_root() / "FEEDKODX.CDX"));
  EXPECT_TRUE(script->shown().empty());
}

} // namespace
} // namespace zeva::maint_test
