// The retrying append and the openers of the shared tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "common/folder_change.h"
#include "platform/folder_lock.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/openers.h"
#include "shared_tables/table_servers.h"
#include "support/not_a_file.h"
#include "tables_fixture.h"
#include "support/short_waits.h"

namespace zeva {
namespace {

using namespace std::chrono;
using tables_test::make_table;
using tables_test::TablesTest;

// A fake clock that moves only when the append sleeps, and a fault that makes
// the first `failures` tries fail (all of them when negative).
class AppendRetry : public TablesTest {
protected:
  void SetUp() override {
    TablesTest::SetUp();
    auto& h = append_retry_hooks();
    h.now = [this] { return clock; };
    h.sleep = [this](milliseconds ms) { clock += ms; };
    h.fault = [this]() -> std::optional<TableStatus> {
      ++tries;
      if (failures < 0 || tries <= failures)
        return make_table_status(TableError::Locked, "ZVABMDESC.DBF: başka bir kullanıcı ekliyor");
      return std::nullopt;
    };
    // A table of a folder of the user's: an append outside any change of its
    // folder is one of such a table only.
    std::filesystem::create_directories(table().parent_path());
    make_table(table(), {{"KOD", 'N', 3, 0}}, {});
    servers().BMSERVER = std::make_unique<DBSERVERR>(table(), false, false);
    ASSERT_TRUE(servers().BMSERVER->is_open());
  }
  void TearDown() override {
    append_retry_hooks() = AppendRetryHooks{};
    servers().BMSERVER.reset();
  }

  steady_clock::time_point clock{};
  int tries = 0;
  int failures = 0;
  std::filesystem::path table() const { return root / "kullanici" / "ZVABMDESC.DBF"; }
};

TEST_F(AppendRetry, FailingForLessThanFiveSecondsThenSucceedingAsksNothing) {
  failures = 40;  // 4 seconds of 100 ms waits
  int asked = 0;
  questions().retry = [&](const Notice&) { return ++asked, true; };
  EXPECT_TRUE(servers().BMSERVER->APPEND());
  EXPECT_EQ(tries, 41);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(servers().BMSERVER->reccount(), 1u);
}

TEST_F(AppendRetry, KeepsFailingAsksAfterFiveSecondsThenAtEveryTryUntilCancel) {
  failures = -1;
  std::vector<steady_clock::time_point> asked;
  std::vector<Notice> questions_asked;
  questions().retry = [&](const Notice& n) {
    asked.push_back(clock);
    questions_asked.push_back(n);
    return asked.size() < 3;
  };
  EXPECT_FALSE(servers().BMSERVER->APPEND());
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_GT(asked[0] - steady_clock::time_point{}, seconds(5));
  EXPECT_LE(asked[0] - steady_clock::time_point{}, milliseconds(5100));
  EXPECT_EQ(asked[1] - asked[0], milliseconds(100));  // no new 5-second grace
  EXPECT_EQ(asked[2] - asked[1], milliseconds(100));
  const Notice& box = questions_asked.front();
  EXPECT_EQ(box.title, "ZVABMDESC");
  EXPECT_EQ(box.icon, MsgIcon::Stop);
  EXPECT_EQ(box.text, "Kayıt Ekleme:\r\n\r\nHata: " + std::string(table_error_caption(TableError::Locked)) +
                          "\r\nZVABMDESC.DBF: başka bir kullanıcı ekliyor");
  EXPECT_EQ(servers().BMSERVER->reccount(), 0u);  // nothing added
}

TEST_F(AppendRetry, RetryAfterTheDeadlineCanStillSucceed) {
  failures = 53;
  int asked = 0;
  questions().retry = [&](const Notice&) { return ++asked, true; };
  EXPECT_TRUE(servers().BMSERVER->APPEND());
  EXPECT_EQ(asked, 2);  // tries 52 and 53 fail past the deadline
  EXPECT_EQ(servers().BMSERVER->reccount(), 1u);
}

// A change that holds its folder asks nothing before it ends: the append
// gives up at the deadline, and a read lock (which a box lets go) does not
// count.
TEST_F(AppendRetry, NoQuestionWhileAFoldersWriteLockIsHeld) {
  failures = -1;
  int asked = 0;
  questions().retry = [&](const Notice&) { return ++asked, false; };
  {
    FolderLock writing;
    std::string why;
    ASSERT_TRUE(writing.take(test::lock_entry(), folder_set().FARMFOLDER, FolderLock::Use::Write, &why)) << why;
    EXPECT_FALSE(servers().BMSERVER->APPEND());
    EXPECT_EQ(asked, 0);
    EXPECT_GT(clock - steady_clock::time_point{}, seconds(5)) << "it still tried for the whole grace";
    EXPECT_EQ(servers().BMSERVER->append_status()->description, "ZVABMDESC.DBF: başka bir kullanıcı ekliyor")
        << "the reason stays for the change to tell";
  }
  FolderLock reading;
  std::string why;
  ASSERT_TRUE(reading.take(test::lock_entry(), folder_set().FARMFOLDER, FolderLock::Use::Read, &why)) << why;
  EXPECT_FALSE(servers().BMSERVER->APPEND());
  EXPECT_EQ(asked, 1);
}

// A failure that leaves no status behind.
class NoStatusServer : public DBSERVERR {
  using DBSERVERR::DBSERVERR;
  bool try_append() override { return false; }
};

TEST_F(AppendRetry, FailureWithoutStatusShowsQuestionMark) {
  servers().BMSERVER.reset();
  NoStatusServer s(table(), false, false);
  std::vector<Notice> asked;
  questions().retry = [&](const Notice& n) { return asked.push_back(n), false; };
  EXPECT_FALSE(s.APPEND());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Kayıt Ekleme:\r\n\r\n?");
  // No window to ask: the append gives up at the deadline.
  questions().retry = nullptr;
  EXPECT_FALSE(s.APPEND());
  EXPECT_TRUE(script->shown().empty());
}

struct FixedOpener {
  const char* file;
  bool (*open)(Notice*);
  std::unique_ptr<DBSERVERR> TableServers::*global;
  bool in_data_root;
};

const FixedOpener kOpeners[] = {
    {"QEN12OPRSVTD.DBF", IDSERVEROPEN, &TableServers::FARMSERVER, true},
    {"ZVABMDESC.DBF", BMDATAFOPEN, &TableServers::BMSERVER, false},
    {"ZVAHTBMSPEC.DBF", HTBMSDFOPEN, &TableServers::HTBMSSERVER, false},
    {"ZVAHATUKOD.DBF", HTKDATAFOPEN, &TableServers::HTKSERVER, false},
};

class Openers : public TablesTest {
protected:
  void SetUp() override {
    TablesTest::SetUp();
    // A farm other than the base farm, so that DATAROOT and FARMFOLDER differ.
    folder_set().FARMCODE = "CIFTLIK";
    folder_set().FARMFOLDER = folder_set().DATAROOT / "OPERATIONS" / "CIFTLIK";
    std::filesystem::create_directories(folder_set().FARMFOLDER);
  }
  void TearDown() override { servers() = TableServers{}; }
  std::filesystem::path path_of(const FixedOpener& o) {
    return (o.in_data_root ? folder_set().DATAROOT : folder_set().FARMFOLDER) / o.file;
  }
};

TEST_F(Openers, MissingTableIsReportedAndNothingIsCreated) {
  for (const FixedOpener& o : kOpeners) {
    Notice box;
    EXPECT_FALSE(o.open(&box)) << o.file;
    EXPECT_EQ(box.title, "Uyarı...");
    EXPECT_EQ(box.icon, MsgIcon::Information);
    EXPECT_EQ(box.text, std::string(o.file) + " dosyası yok..!");
    EXPECT_TRUE(script->shown().empty());
    EXPECT_FALSE(std::filesystem::exists(path_of(o)));
  }
}

TEST_F(Openers, OpenExclusivelyFromTheirFolders) {
  for (const FixedOpener& o : kOpeners) {
    make_table(path_of(o), {{"KOD", 'N', 3, 0}}, {{1.0}, {2.0}});
    ASSERT_TRUE(o.open(nullptr)) << o.file;
    DBSERVERR& s = *(servers().*o.global);
    EXPECT_TRUE(s.is_open());
    EXPECT_FALSE(s.is_shared());
    EXPECT_FALSE(s.is_read_only());
    EXPECT_EQ(s.recno(), 1u);
    // A second open of the same table from elsewhere is refused while it is open.
    DbfTable other;
    EXPECT_FALSE(other.open(path_of(o), OpenOptions{true, true})) << o.file;
    // Opening again replaces (and first closes) the previous server.
    EXPECT_TRUE(o.open(nullptr)) << o.file;
  }
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(Openers, WriteProtectedTableIsMadeWritableAndOpens) {
  const std::filesystem::path p = folder_set().FARMFOLDER / "ZVABMDESC.DBF";
  make_table(p, {{"KOD", 'N', 3, 0}}, {{7.0}});
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  ASSERT_TRUE(BMDATAFOPEN(nullptr));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  // Written as an editor writes it: in a change of the farm's folder.
  FolderChange change;
  std::string why;
  ASSERT_TRUE(change.begin(folder_set().FARMFOLDER, &why)) << why;
  EXPECT_TRUE(servers().BMSERVER->put_number("KOD", 8));
  servers().BMSERVER.reset();
}

TEST_F(Openers, FailedOpenShowsTheErrorAndLeavesTheTableAlone) {
  const std::filesystem::path p = folder_set().FARMFOLDER / "ZVAHATUKOD.DBF";
  make_table(p, {{"KOD", 'N', 3, 0}}, {{1.0}});
  Notice failure;
  {
    DbfTable holder;  // the other program holds the table
    ASSERT_TRUE(holder.open(p));
    const test::ShortWaits held_past_the_wait;
    EXPECT_FALSE(HTKDATAFOPEN(&failure));
  }
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_EQ(failure.icon, MsgIcon::Stop);
  EXPECT_TRUE(failure.text.starts_with("ZVAHATUKOD.DBF veri dosyası açılamadı! : "));
  EXPECT_GT(failure.text.size(), std::string("ZVAHATUKOD.DBF veri dosyası açılamadı! : ").size());
  EXPECT_TRUE(script->shown().empty());

  // A damaged file: reported the same way, and its bytes are not touched.
  const std::filesystem::path bad = folder_set().FARMFOLDER / "ZVAHTBMSPEC.DBF";
  std::ofstream(bad) << "not a table";
  EXPECT_FALSE(HTBMSDFOPEN(&failure));
  EXPECT_TRUE(failure.text.starts_with("ZVAHTBMSPEC.DBF veri dosyası açılamadı! : "));
  std::ifstream in(bad);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a table");
}

// A FIFO, a device or a socket where a table should be is there, not missing:
// every opener refuses it at once, saying what it is, and leaves it as it was
// (no write protection cleared, nothing created over it).
TEST_F(Openers, WhatIsNoFileIsRefusedWithWhatItIsAndLeftAsItWas) {
  struct Opener {
    const char* file;
    bool in_data_root;
    std::function<bool(Notice*)> open;
  };
  const Opener openers[] = {
      {"QEN12OPRSVTD.DBF", true, IDSERVEROPEN},
      {"ZVABMDESC.DBF", false, BMDATAFOPEN},
      {"ZVAHTBMSPEC.DBF", false, HTBMSDFOPEN},
      {"ZVAHATUKOD.DBF", false, HTKDATAFOPEN},
      {"ZVAFEEDKOD.DBF", true, FKDATAFOPEN},
      {"ZVAREFMAT.DBF", false, [](Notice* n) { return RMDATAFOPEN(MatrixProgram::Formulation, n); }},
      {"ZVAREFMAT.DBF", false, [](Notice* n) { return RMDATAFOPEN(MatrixProgram::Maintenance, n); }},
      {"ZVAREFMAT.DBF", false, [](Notice* n) { return REFMATCRYPT(MatrixProgram::Formulation, n); }},
  };
  for (const auto& thing : zeva::test::things_that_are_no_file()) {
    for (const Opener& o : openers) {
      SCOPED_TRACE(std::string(thing.what) + " as " + o.file);
      const std::filesystem::path p = (o.in_data_root ? folder_set().DATAROOT : folder_set().FARMFOLDER) / o.file;
      std::filesystem::remove(p);
      std::filesystem::remove(p.parent_path() / (".fifo-of-" + p.filename().string()));
      ASSERT_TRUE(thing.make(p));
      const std::string look = zeva::test::look_of(p);
      Notice failure;
      bool opened = true;
      EXPECT_TRUE(zeva::test::returns_without_waiting(p, [&] { opened = o.open(&failure); }));
      EXPECT_FALSE(opened);
      EXPECT_EQ(failure.title, "Hata...");
      EXPECT_TRUE(failure.text.starts_with(std::string(o.file) + " veri dosyası açılamadı! : ")) << failure.text;
      EXPECT_NE(failure.text.find(thing.reason), std::string::npos) << failure.text;
      EXPECT_EQ(zeva::test::look_of(p), look);
    }
  }
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(Openers, FeedCodeTableNamesFollowFarmAndMoreFarms) {
  struct Case {
    bool more_farms;
    const char* code;
    const char* table;  // relative to the data root
    const char* index;
  };
  const Case cases[] = {
      {false, "CIFTLIK", "ZVAFEEDKOD.DBF", "FEEDKODX.CDX"},
      {true, "Temel", "ZVAFEEDKOD.DBF", "FEEDKODX.CDX"},
      {true, "CIFTLIK", "OPERATIONS/CIFTLIK/CIFTLIK.DBF", "OPERATIONS/CIFTLIK/CIFTLIKX.CDX"},
  };
  for (const Case& c : cases) {
    folder_set().MOREFARMS = c.more_farms;
    folder_set().FARMCODE = c.code;
    FeedCodeNames n = feed_code_names();
    EXPECT_TRUE(n.valid);
    EXPECT_EQ(n.table, folder_set().DATAROOT / c.table) << c.code << c.more_farms;
    EXPECT_EQ(n.index, folder_set().DATAROOT / c.index) << c.code << c.more_farms;
  }
}

TEST_F(Openers, FeedCodeTableWithoutIndexOpensInRecordOrder) {
  folder_set().MOREFARMS = true;
  const std::filesystem::path p = folder_set().FARMFOLDER / "CIFTLIK.DBF";
  make_table(p, {{"FEED_KOD", 'C', 15, 0}, {"FEED_NAME", 'C', 20, 0}, {"DATA_FNAME", 'C', 50, 0}},
             {{std::string("ZZ"), std::string("z"), std::string("Z.QXD")},
              {std::string("AA"), std::string("a"), std::string("A.QXD")}});
  ASSERT_TRUE(FKDATAFOPEN(nullptr));
  EXPECT_EQ(servers().FKSERVER->order(), 0);
  EXPECT_EQ(GETFKODLIST(nullptr),
            (std::vector<std::pair<std::string, std::string>>{{"ZZ", "Z.QXD"}, {"AA", "A.QXD"}}));

  // With the index file (write-protected, too) the records come in code order.
  ASSERT_TRUE(KONTFKODDF(nullptr));
  const std::filesystem::path idx = folder_set().FARMFOLDER / "CIFTLIKX.CDX";
  ASSERT_EQ(::chmod(idx.c_str(), 0444), 0);
  EXPECT_EQ(GETFKODLIST(nullptr),
            (std::vector<std::pair<std::string, std::string>>{{"AA", "A.QXD"}, {"ZZ", "Z.QXD"}}));
  struct stat st {};
  ASSERT_EQ(::stat(idx.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(Openers, FarmCodesThatAreNotSingleNamesAreRefused) {
  folder_set().MOREFARMS = true;
  // A table where a bad code would point, to prove nothing is deleted.
  make_table(folder_set().DATAROOT / "victim.DBF", {{"KOD", 'N', 3, 0}}, {});
  for (const char* code : {"../victim", "a/b", "..", ".", "", "x\\y"}) {
    folder_set().FARMCODE = code;
    EXPECT_FALSE(feed_code_names().valid) << code;
    Notice boxes[3];
    EXPECT_FALSE(FKDATAFOPEN(&boxes[0])) << code;
    EXPECT_FALSE(KONTFKODDF(&boxes[1])) << code;
    FEEDKDBFSIL(&boxes[2]);
    for (const auto& box : boxes) {
      EXPECT_EQ(box.title, "Hata...");
      EXPECT_NE(box.text.find("dosya adı olarak kullanılamaz"), std::string::npos) << code;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(folder_set().DATAROOT / "victim.DBF"));
  std::size_t files = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace zeva
