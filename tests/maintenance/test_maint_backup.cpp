#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "maintenance/backup.h"
#include "startup/startup.h"
#include "maint_fixture.h"
#include "platform/folders.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/feed_code_table.h"
#include "common/turkish_text.h"
#include "support/short_waits.h"
#include "support/test_env.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;

const char* const kSet[] = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable, "ZVAFEEDKOD.DBF"};

std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().filename().string()] = zeva::test::read_file(e.path());
  return files;
}

class Backup : public MaintTest {
protected:
  void SetUp() override {
    MaintTest::SetUp();
    install_and_open_base_farm();
    ASSERT_TRUE(maint::CREATEMISLFKODDBF(nullptr));
    startup::CREADEFYEDDIRS();  // the shell makes the backup folders
    notice = hooks();
    notice.show = [this] { events.push_back("show"); };
    notice.close = [this] { events.push_back("close"); };
  }
  maint::NoticeHooks notice;
  std::vector<std::string> events;
};

TEST_F(Backup, CopiesTheFiveFilesOfTheOpenFarm) {
  const fs::path target = maint::default_backup_folder();
  EXPECT_EQ(target, kdata_dir() / "VTYed_Tuvo12");
  ASSERT_TRUE(maint::backup_farm(target.string() + "/", notice)) << (told.empty() ? "" : told.back());
  for (const char* name : kSet) EXPECT_EQ(zeva::test::read_file(target / name), zeva::test::read_file(data_root() / name));
  EXPECT_EQ(zeva::test::read_file(target / "FEEDKODX.CDX"), zeva::test::read_file(data_root() / "FEEDKODX.CDX"));
  EXPECT_EQ(contents(target).size(), 6u) << "the five tables and the feed codes' index, nothing else";
  EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekleme işlemi tamamlandı...\r\n\r\n" + target.string() + "/"});
  EXPECT_EQ(events, (std::vector<std::string>{"show", "close"}));
}

TEST_F(Backup, AFailureHalfWayLeavesTheEarlierBackupWhole) {
  const fs::path target = zeva::test::fresh_dir("yedek");
  ASSERT_TRUE(maint::backup_farm(target.string(), notice));
  const auto first = contents(target);
  // The farm changes, then the third copy of the next backup fails.
  ASSERT_TRUE(fs::remove(data_root() / kNutrientTable));
  ASSERT_TRUE(fs::copy_file(data_root() / kAnimalTypeTable, data_root() / kNutrientTable));
  maint::table_copy_hooks().fail = [](const fs::path& source) { return source.filename() == kFlagTable; };
  told.clear();
  EXPECT_FALSE(maint::backup_farm(target.string(), notice));
  EXPECT_EQ(told, std::vector<std::string>{"ZVAHTBMSPEC.DBF veritabanı dosyasını yedekleme başarısız...\r\n\r\n" +
                                                  (data_root() / kFlagTable).string() + ": disk okuma/yazma hatası"});
  EXPECT_EQ(contents(target), first);
  EXPECT_EQ(events.back(), "close");
  maint::table_copy_hooks().fail = nullptr;

  // Nothing fails before the copies are put in place: a target name that is a
  // folder stops the set there, named, and the earlier backup stays whole.
  ASSERT_TRUE(fs::remove(target / kAnimalTypeTable));
  ASSERT_TRUE(fs::create_directory(target / kAnimalTypeTable));
  auto with_folder = first;
  with_folder.erase(kAnimalTypeTable);
  told.clear();
  EXPECT_FALSE(maint::backup_farm(target.string(), notice));
  EXPECT_EQ(told, std::vector<std::string>{"ZVAHATUKOD.DBF veritabanı dosyasını yedekleme başarısız...\r\n\r\n" +
                                                  (target / kAnimalTypeTable).string() + ": bir klasör"});
  EXPECT_EQ(contents(target), with_folder);
}

TEST_F(Backup, RefusedTargetsAndMissingTables) {
  const fs::path farm = folder_set().FARMFOLDER;
  const struct {
    std::string folder;
    std::vector<std::string> boxes;
  } cases[] = {
      {"", {}},
      {"yedek/klasor", {}},  // a relative path, as a folder without a drive was
      {farm.string(), {"Farklı bir sürücü/klasör seçilmedi..."}},
      {farm.string() + "/", {"Farklı bir sürücü/klasör seçilmedi..."}},
      {(farm / "Data" / "..").string(), {"Farklı bir sürücü/klasör seçilmedi..."}},
  };
  for (const auto& c : cases) {
    told.clear();
    EXPECT_FALSE(maint::backup_farm(c.folder, notice)) << c.folder;
    EXPECT_EQ(told, c.boxes) << c.folder;
  }
  EXPECT_TRUE(events.empty());

  fs::remove(data_root() / kFlagTable);
  told.clear();
  const fs::path target = zeva::test::fresh_dir("yedek");
  EXPECT_FALSE(maint::backup_farm(target.string(), notice));
  EXPECT_EQ(told, std::vector<std::string>{"ZVAHTBMSPEC.DBF veritabanı dosyası yok..."});
  EXPECT_TRUE(fs::is_empty(target));
}

// The program's own work folders (Temp_Data and PDF_Out in the data root, the
// program folder) and every folder inside them are refused before anything is
// asked, made or copied: what the programs write or clean there would meet the
// copies.
TEST_F(Backup, TheProgramsWorkFoldersAreNoTargets) {
  const fs::path temp = data_root() / "Temp_Data", pdf = data_root() / "PDF_Out", prog = folder_set().PROGFOLDER;
  fs::create_directories(temp);
  fs::create_directories(pdf / "eski");
  std::ofstream(temp / "Yem_Maddesi_Fiyat_Listesi.TXT") << "liste";
  const struct {
    fs::path folder;
    fs::path work;
  } cases[] = {
      {temp, temp},
      {fs::path(temp.string() + "/"), temp},
      {temp / "yedek", temp},  // not there yet: not made either
      {pdf, pdf},
      {pdf / "eski", pdf},
      {pdf / "eski" / ".." / "eski" / "yeni", pdf},
      {prog, prog},
      {prog / "PDF_Data", prog},
      {prog / "yedek", prog},
  };
  auto listing = [](const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto temp_before = listing(temp), pdf_before = listing(pdf), prog_before = listing(prog);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    told.clear();
    answers = {MsgAnswer::Yes};
    EXPECT_FALSE(maint::backup_farm(c.folder.string(), notice));
    EXPECT_EQ(told, std::vector<std::string>{"Seçilen klasör programın kendi çalışma klasöründe (" + c.work.string() +
                                             "), yedek oraya alınamaz..."});
  }
  EXPECT_EQ(listing(temp), temp_before);
  EXPECT_EQ(listing(pdf), pdf_before);
  EXPECT_EQ(listing(prog), prog_before);
  EXPECT_TRUE(events.empty());
  // A folder beside them is a target.
  told.clear();
  answers = {MsgAnswer::Yes};
  EXPECT_TRUE(maint::backup_farm((data_root() / "Temp_Data2").string(), notice));
}

// There are no drives to get ready: a folder that is not there is made when
// the user says so. A link in the folder's place is no backup folder.
TEST_F(Backup, AMissingFolderIsMadeWhenTheUserSaysSoAndALinkIsRefused) {
  const fs::path folder = home / "yedekler" / "bugun";
  const std::string question = folder.string() + " klasörü yok.\r\n\r\nKlasör oluşturulsun mu?";
  answers = {MsgAnswer::No};
  EXPECT_FALSE(maint::backup_farm(folder.string(), notice));
  EXPECT_EQ(told, std::vector<std::string>{question});
  EXPECT_FALSE(fs::exists(folder));

  told.clear();
  answers = {MsgAnswer::Yes};
  EXPECT_TRUE(maint::backup_farm(folder.string(), notice));
  EXPECT_EQ(told, (std::vector<std::string>{question, "Veritabanı yedekleme işlemi tamamlandı...\r\n\r\n" +
                                                                 folder.string()}));
  for (const char* name : kSet) EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;

  const fs::path elsewhere = zeva::test::fresh_dir("baska");
  fs::create_directory_symlink(elsewhere, home / "bagli");
  told.clear();
  EXPECT_FALSE(maint::backup_farm((home / "bagli").string(), notice));
  EXPECT_EQ(told, std::vector<std::string>{"Yedekleme yapılamadı!\r\n\r\n" + (home / "bagli").string() +
                                                  ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı."});
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Held past the wait: refused in the holder's words, nothing copied.
TEST_F(Backup, ATableTheOtherProgramHoldsIsNotCopied) {
  const fs::path target = zeva::test::fresh_dir("yedek");
  DbfTable held;
  ASSERT_TRUE(held.open(data_root() / kMatrixTable));  // exclusive, as the other program opens it
  {
    const zeva::test::ShortWaits waits(100);
    EXPECT_FALSE(maint::backup_farm(target.string(), notice));
  }
  EXPECT_EQ(told, std::vector<std::string>{"ZVAREFMAT.DBF veritabanı dosyasını yedekleme başarısız...\r\n\r\n"
                                           "ZVAREFMAT.DBF dosyası başka bir programda açık; o programda kapatıp yeniden "
                                           "deneyiniz."});
  EXPECT_TRUE(fs::is_empty(target));
  held.close();
  told.clear();
  EXPECT_TRUE(maint::backup_farm(target.string(), notice));
}

TEST_F(Backup, AnotherFarmBacksUpItsOwnFeedCodeTable) {
  ASSERT_TRUE(maint::YENIISLETME({"Bati", "Ali"}, tell(), {}));
  told.clear();
  EXPECT_EQ(maint::default_backup_folder(), kdata_dir() / "Bati");
  const fs::path target = zeva::test::fresh_dir("yedek");
  ASSERT_TRUE(maint::backup_farm(target.string(), notice));
  EXPECT_TRUE(fs::exists(target / "Bati.DBF"));
  EXPECT_TRUE(fs::exists(target / "BatiX.CDX"));
  EXPECT_FALSE(fs::exists(target / "ZVAFEEDKOD.DBF"));
  EXPECT_EQ(zeva::test::read_file(target / kMatrixTable),
            zeva::test::read_file(data_root() / "OPERATIONS" / "Bati" / kMatrixTable));
}

// The base farm's folder (the data root) and another farm's folder hold that
// farm's live tables: a backup there would replace them with the open farm's.
// The feed-code table's index goes with the backup: a farm whose folder is put
// back from it finds its feeds by code.
TEST_F(Backup, TheFeedCodeIndexGoesWithTheBackupAndFindsFeedsByCodeWhenPutBack) {
  const fs::path target = zeva::test::fresh_dir("yedek");
  ASSERT_TRUE(maint::backup_farm(target.string(), notice));
  ASSERT_TRUE(fs::is_regular_file(target / "FEEDKODX.CDX"));
  // The farm's feed codes lost, then put back from the backup.
  fs::remove(data_root() / "ZVAFEEDKOD.DBF");
  fs::remove(data_root() / "FEEDKODX.CDX");
  for (const char* name : {"ZVAFEEDKOD.DBF", "FEEDKODX.CDX"}) fs::copy_file(target / name, data_root() / name);
  Notice failure;
  const auto codes = GETFKODLIST(&failure);
  ASSERT_FALSE(codes.empty()) << failure.text;
  DbfTable t;
  ASSERT_TRUE(t.open(data_root() / "ZVAFEEDKOD.DBF", OpenOptions{true, true}));
  ASSERT_TRUE(t.set_index(data_root() / "FEEDKODX.CDX"));
  for (const auto& [code, file] : codes) {
    ASSERT_TRUE(t.seek(code)) << code;
    EXPECT_EQ(trim(t.get_text("DATA_FNAME")), file) << code;
  }
  EXPECT_FALSE(t.seek("YOKBOYLEKOD"));
}

TEST_F(Backup, AnotherFarmsFolderIsNoTarget) {
  ASSERT_TRUE(maint::YENIISLETME({"Bati", "Ali"}, tell(), {}));
  const fs::path bati = data_root() / "OPERATIONS" / "Bati";
  {
    const test::OutsideWrites user;
    DbfTable m;  // Bati's matrix differs from the base farm's
    ASSERT_TRUE(m.open(bati / kMatrixTable));
    m.go_top();
    ASSERT_TRUE(m.put_text("YM_ADI", "Bati Mısırı"));
    ASSERT_TRUE(m.commit());
  }
  const std::map<std::string, std::string> base = contents(data_root()), own = contents(bati);
  const std::string refused = "Seçilen klasör başka bir işletmenin veri klasörü, yedek oraya alınamaz...";
  for (const fs::path& target : {data_root(), data_root() / "OPERATIONS" / ".." / "."}) {
    told.clear();
    EXPECT_FALSE(maint::backup_farm(target.string(), notice)) << target;
    EXPECT_EQ(told, std::vector<std::string>{refused}) << target;
  }
  EXPECT_EQ(contents(data_root()), base);

  ASSERT_TRUE(maint::open_farm("Temel", nullptr));
  fs::create_directories(data_root() / "OPERATIONS" / "Guney");  // a farm folder not made yet
  for (const fs::path& target : {bati, data_root() / "OPERATIONS" / "Guney"}) {
    told.clear();
    EXPECT_FALSE(maint::backup_farm(target.string(), notice)) << target;
    EXPECT_EQ(told, std::vector<std::string>{refused}) << target;
  }
  EXPECT_EQ(contents(bati), own);
  EXPECT_TRUE(maint::backup_farm((bati / "Data").string(), notice)) << "a farm's data sets folder is no farm folder";
}

} // namespace
} // namespace zeva::maint_test

namespace zeva::maint_test {
namespace {

// A table copied from Windows in lower case keeps the target's own name, its
// index comes along under the target's base name, and an index the source lacks
// does not stay beside the new table.
TEST(TableCopy, TargetNamesAndCompanions) {
  const std::filesystem::path dir = zeva::test::fresh_dir("copy");
  ASSERT_TRUE(DbfTable::create(dir / "eski.dbf", {{"KOD", 'N', 3, 0}}));
  {
    DbfTable t;
    ASSERT_TRUE(t.open(dir / "eski.dbf"));
    ASSERT_TRUE(t.create_order(dir / "eski.cdx", "KOD"));
  }
  ASSERT_TRUE(maint::copy_table(dir / "ESKI.DBF", dir / "YENI.DBF"));
  EXPECT_TRUE(std::filesystem::exists(dir / "YENI.DBF"));
  EXPECT_TRUE(std::filesystem::exists(dir / "YENI.CDX"));
  std::filesystem::remove(dir / "eski.cdx");
  ASSERT_TRUE(maint::copy_table(dir / "eski.dbf", dir / "YENI.DBF"));
  EXPECT_FALSE(std::filesystem::exists(dir / "YENI.CDX")) << "a stale index would not match the table";
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "no temporary stays behind";
}

} // namespace
} // namespace zeva::maint_test
