// The farm table (creation, start-up clean-up, report header) and the
// feed-code tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "shared_tables/farm_table.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/openers.h"
#include "common/turkish_text.h"
#include "platform/cp1254.h"
#include "tables_fixture.h"
#include "platform/folder_lock.h"
#include "support/short_waits.h"
#include "support/test_env.h"

namespace zeva {
namespace {

using tables_test::make_table;
using tables_test::run_python;
using tables_test::TablesTest;

std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) next_utf8(s, i);
  return n;
}

std::size_t regular_files(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

class FarmTable : public TablesTest {
protected:
  std::filesystem::path farms() { return folder_set().DATAROOT / "QEN12OPRSVTD.DBF"; }
  void TearDown() override { servers() = TableServers{}; }
  void farm_rows(const std::vector<std::string>& codes) {
    std::vector<std::vector<FieldValue>> rows;
    for (const auto& c : codes) rows.push_back({c, std::string("Üretici ") + c});
    make_table(farms(), ISLTMLRDBFSTRUCT(), rows);
  }
};

TEST_F(FarmTable, FirstStartCreatesTheTableWithTheBaseFarm) {
  Notice failure;
  EXPECT_TRUE(ISISLETMEEXIST(formulation_farm_table_texts(), &failure));
  EXPECT_FALSE(folder_set().MOREFARMS);
  EXPECT_TRUE(failure.empty());
  EXPECT_TRUE(script->shown().empty());
  EXPECT_EQ(regular_files(folder_set().DATAROOT), 1u);
  int rc = 0;
  std::string out = run_python("import dbfread\nt=dbfread.DBF('" + farms().string() +
                                   "')\nprint(t.encoding,[f.name+f.type+str(f.length) for f in t.fields])\n"
                                   "print([r['OPERCODE'] for r in t])",
                               &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "cp1254 ['OPERCODEC15', 'PRODUCERC35', 'ADRESS1C35', 'ADRESS2C35', 'ADRESS3C35', 'POSTCODEC15', "
            "'TELNUMBRC15', 'FAXNUMBRC15', 'EMAILC35']\n['Temel']\n");
}

TEST_F(FarmTable, CreationFailureIsReportedAndLeavesNothing) {
  folder_set().DATAROOT = root / "missing-folder";
  Notice failure;
  EXPECT_FALSE(ISISLETMEEXIST(formulation_farm_table_texts(), &failure));
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_EQ(failure.text, "İşletmeler veritabanı oluşturulamadı...\r\n\r\nSonra tekrar deneyiniz...");
  EXPECT_TRUE(script->shown().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_set().DATAROOT));
}

TEST_F(FarmTable, StartUpDropsBlankCodesAndCountsFarms) {
  struct Case {
    std::vector<std::string> codes;
    std::size_t left;
    bool more_farms;
  };
  const Case cases[] = {
      {{"Temel"}, 1, false},
      {{"Temel", "CIFTLIK"}, 2, true},
      {{"Temel", "", "   "}, 1, false},
      {{"Temel", "", "CIFTLIK", ""}, 2, true},
  };
  for (const Case& c : cases) {
    farm_rows(c.codes);
    EXPECT_TRUE(ISISLETMEEXIST(formulation_farm_table_texts(), nullptr));
    EXPECT_EQ(folder_set().MOREFARMS, c.more_farms) << c.codes.size();
    DbfTable t;
    ASSERT_TRUE(t.open(farms()));
    EXPECT_EQ(t.reccount(), c.left);
    for (t.go_top(); !t.eof(); t.skip()) EXPECT_FALSE(trim(t.get_text("OPERCODE")).empty());
  }
}

// The farm table is changed (made, its records without a code packed away)
// only by the one writer of its folder: while another program changes that
// folder past the wait, the start reads the table and changes nothing.
TEST_F(FarmTable, WhileAnotherProgramChangesItsFolderTheTableIsOnlyRead) {
  farm_rows({"Temel", "", "CIFTLIK"});
  const std::string before = test::read_file(farms());
  std::atomic<bool> held = false, done = false;
  std::thread other([&] {
    FolderLock lock;
    std::string why;
    held = lock.take(test::lock_entry(), folder_set().DATAROOT, FolderLock::Use::Write, &why);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    const test::ShortWaits waits(50);
    EXPECT_TRUE(ISISLETMEEXIST(formulation_farm_table_texts(), nullptr));
  }
  done = true;
  other.join();
  EXPECT_TRUE(folder_set().MOREFARMS);
  EXPECT_EQ(test::read_file(farms()), before) << "nothing packed";
  EXPECT_TRUE(ISISLETMEEXIST(formulation_farm_table_texts(), nullptr));
  DbfTable t;
  ASSERT_TRUE(t.open(farms()));
  EXPECT_EQ(t.reccount(), 2u) << "packed by the next start";
}

TEST_F(FarmTable, RecordsDeletedEarlierAreNotPackedAndStillCount) {
  farm_rows({"Temel", "ESKI"});
  {
    // Deleted by an earlier version, which packed nothing.
    const test::OutsideWrites earlier_version;
    DbfTable t;
    ASSERT_TRUE(t.open(farms()));
    t.go_to(2);
    t.delete_record();
  }
  EXPECT_TRUE(ISISLETMEEXIST(formulation_farm_table_texts(), nullptr));
  EXPECT_TRUE(folder_set().MOREFARMS);
  int rc = 0;
  std::string out = run_python("import dbfread\nt=dbfread.DBF('" + farms().string() +
                                   "')\nprint(len(t.records),[r['OPERCODE'] for r in t.deleted])",
                               &rc);
  EXPECT_EQ(out, "1 ['ESKI']\n");
}

class ReportHeader : public FarmTable {
protected:
  void SetUp() override {
    FarmTable::SetUp();
    make_table(farms(), ISLTMLRDBFSTRUCT(),
               {{std::string("Temel"), std::string("Temel işletme")},
                {std::string("CIFTLIK"), std::string("Ali Veli Çiftliği"),
                 std::string("Çok uzun bir adres satırı, otuz beş harfi aşar")}});
    folder_set().FARMCODE = "CIFTLIK";
    folder_set().FARMFOLDER = folder_set().DATAROOT / "OPERATIONS" / "CIFTLIK";
    std::filesystem::create_directories(folder_set().FARMFOLDER);
    folder_set().MOREFARMS = true;
    make_table(folder_set().FARMFOLDER / "CIFTLIK.DBF",
               {{"FEED_KOD", 'C', 15, 0}, {"FEED_NAME", 'C', 20, 0}, {"DATA_FNAME", 'C', 50, 0}},
               {{std::string("BY1"), std::string("Besi yemi"), std::string("BESI.QXD")}});
  }
  std::string blanks(std::size_t n) { return std::string(n, ' '); }
  std::string pad(const std::string& s) { return chars(s) >= 35 ? s : s + blanks(35 - chars(s)); }
};

TEST_F(ReportHeader, FarmOnTheLeftFeedOnTheRight) {
  producer_globals() = {};
  std::vector<std::string> h = URETICIDETAYI(false, "BESI.QXD", nullptr);
  ASSERT_EQ(h.size(), 9u);
  for (const auto& line : h) EXPECT_EQ(chars(line), 71u) << line;
  // Values as stored (full field width), each side cut or padded to 35.
  EXPECT_EQ(h[0], pad("İşletme kodu: CIFTLIK" + blanks(8)) + " " + pad("Karma yem kodu: BY1"));
  EXPECT_EQ(h[1], pad("İşletmeci: Ali Veli Çiftliği") + " " + pad("Karma yem adı: Besi yemi"));
  EXPECT_EQ(h[2], "Adres-1: Çok uzun bir adres satırı, " + pad("Dosya adı: BESI.QXD"));
  EXPECT_EQ(h[8], "e-mail: " + blanks(27) + " " + blanks(35));
  EXPECT_EQ(producer_globals().CPRODUCER, "Ali Veli Çiftliği");
  EXPECT_EQ(producer_globals().CFEEDNAME, "Besi yemi");
}

TEST_F(ReportHeader, MultiMixHasNoFeedLines) {
  std::vector<std::string> h = URETICIDETAYI(true, "BESI.QXD", nullptr);
  ASSERT_EQ(h.size(), 9u);
  for (const auto& line : h) EXPECT_TRUE(line.ends_with(blanks(36))) << line;
}

TEST_F(ReportHeader, UnregisteredFeedAndUnknownFarm) {
  std::vector<std::string> h = URETICIDETAYI(false, "BASKA.QXD", nullptr);
  ASSERT_EQ(h.size(), 9u);
  EXPECT_TRUE(h[0].ends_with(" " + pad("Bu karma yem'in kaydı Yok...")));
  EXPECT_TRUE(h[1].ends_with(blanks(36)));

  folder_set().FARMCODE = "YOK";
  folder_set().MOREFARMS = false;  // the base farm's feed table, which is missing
  producer_globals().CPRODUCER = "önceki";
  Notice failure;
  EXPECT_TRUE(URETICIDETAYI(false, "BESI.QXD", &failure).empty());
  EXPECT_EQ(failure.text, "ZVAFEEDKOD.DBF dosyası yok..!");  // the opener's
  EXPECT_EQ(producer_globals().CPRODUCER, "önceki");

  make_table(folder_set().DATAROOT / "ZVAFEEDKOD.DBF", {{"FEED_KOD", 'C', 15, 0}, {"DATA_FNAME", 'C', 50, 0}},
             {{std::string("BY1"), std::string("BESI.QXD")}});
  h = URETICIDETAYI(false, "BESI.QXD", nullptr);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0], blanks(36) + pad("Karma yem kodu: BY1"));
  EXPECT_EQ(h[1], blanks(36) + pad("Karma yem adı: Belirsiz..."));
  EXPECT_EQ(producer_globals().CFEEDNAME, "Belirsiz...");
}

class FeedCodes : public FarmTable {};

// The samples' files are in the data folder (setup lays them): all five are registered.
void lay_sample_files(const std::vector<int>& numbers) {
  const std::filesystem::path data = folder_set().DATAROOT / "Data";
  std::filesystem::create_directories(data);
  for (int n : numbers) std::ofstream(data / ("ORNEK" + std::to_string(n) + ".QXD")) << "x";
}

TEST_F(FeedCodes, BaseTableStartsWithFiveSamplesAndItsIndex) {
  lay_sample_files({1, 2, 3, 4, 5});
  Notice failure;
  ASSERT_TRUE(KONTFKODDF(&failure));
  EXPECT_TRUE(failure.empty());
  const std::filesystem::path table = folder_set().DATAROOT / "ZVAFEEDKOD.DBF";
  const std::filesystem::path index = folder_set().DATAROOT / "FEEDKODX.CDX";
  int rc = 0;
  std::string out = run_python("import dbfread\nt=dbfread.DBF('" + table.string() +
                                   "')\nprint([f.name+str(f.length) for f in t.fields])\n"
                                   "print([(r['FEED_KOD'],r['FEED_NAME'],r['DATA_FNAME']) for r in t][::4])",
                               &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "['FEED_KOD15', 'FEED_NAME20', 'DATA_FNAME50']\n"
            "[('ORNEK1', 'ORNEK1', 'ORNEK1.QXD'), ('ORNEK5', 'ORNEK5', 'ORNEK5.QXD')]\n");
  std::string dump;
  ASSERT_EQ(zeva::test::run_capture({"index_dump", "-type", "char", index.string(), "FEEDKODX"}, &dump), 0) << dump;
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "ORNEK1 1");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 5);
  EXPECT_EQ(GETFKODLIST(nullptr).size(), 5u);
}

// A sample whose file is not there is not registered, so no code ever names a missing file.
TEST_F(FeedCodes, BaseTableRegistersOnlyTheSamplesWhoseFilesAreThere) {
  lay_sample_files({2, 5});
  ASSERT_TRUE(KONTFKODDF(nullptr));
  const auto list = GETFKODLIST(nullptr);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], std::make_pair(std::string("ORNEK2"), std::string("ORNEK2.QXD")));
  EXPECT_EQ(list[1], std::make_pair(std::string("ORNEK5"), std::string("ORNEK5.QXD")));
}

TEST_F(FeedCodes, OtherFarmGetsAnEmptyTableNamedAfterItsCode) {
  folder_set().MOREFARMS = true;
  folder_set().FARMCODE = "CIFTLIK";
  folder_set().FARMFOLDER = folder_set().DATAROOT / "OPERATIONS" / "CIFTLIK";
  std::filesystem::create_directories(folder_set().FARMFOLDER);
  Notice failure;
  ASSERT_TRUE(KONTFKODDF(&failure));
  EXPECT_TRUE(std::filesystem::exists(folder_set().FARMFOLDER / "CIFTLIKX.CDX"));
  EXPECT_TRUE(GETFKODLIST(&failure).empty());
  EXPECT_FALSE(std::filesystem::exists(folder_set().DATAROOT / "ZVAFEEDKOD.DBF"));
  FEEDKDBFSIL(&failure);
  EXPECT_EQ(regular_files(folder_set().DATAROOT), 0u);
  FEEDKDBFSIL(&failure);  // nothing there: nothing happens
  EXPECT_TRUE(failure.empty());

  // A farm code that cannot be a file name: refused, nothing made or deleted.
  folder_set().FARMCODE = "../x";
  EXPECT_FALSE(KONTFKODDF(&failure));
  EXPECT_EQ(failure.text.rfind("\"../x\" dosya adı olarak kullanılamaz!", 0), 0u) << failure.text;
  failure = {};
  FEEDKDBFSIL(&failure);
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(FeedCodes, ExistingTableWithoutIndexKeepsItsRecords) {
  const std::filesystem::path table = folder_set().DATAROOT / "ZVAFEEDKOD.DBF";
  make_table(table, feed_code_structure(),
             {{std::string("B"), std::string("b"), std::string("B.QXD")},
              {std::string("A"), std::string("a"), std::string("A.QXD")}});
  ASSERT_TRUE(KONTFKODDF(nullptr));
  EXPECT_EQ(GETFKODLIST(nullptr), (std::vector<std::pair<std::string, std::string>>{{"A", "A.QXD"}, {"B", "B.QXD"}}));
}

TEST_F(FeedCodes, UnopenableTableGivesAnEmptyListAfterTheMessage) {
  const std::filesystem::path table = folder_set().DATAROOT / "ZVAFEEDKOD.DBF";
  make_table(table, feed_code_structure(), {{std::string("A")}});
  DbfTable holder;
  ASSERT_TRUE(holder.open(table));
  const test::ShortWaits held_past_the_wait;
  Notice failure;
  EXPECT_TRUE(GETFKODLIST(&failure).empty());
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_EQ(failure.icon, MsgIcon::Stop);
  EXPECT_EQ(failure.text.rfind("ZVAFEEDKOD.DBF veri dosyası açılamadı! : ", 0), 0u);
  EXPECT_TRUE(script->shown().empty());
}

}  // namespace
}  // namespace zeva
