#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shared_tables/farm_table.h"
#include "common/folder_set.h"
#include "formula/formula_model.h"
#include "common/turkish_text.h"
#include "shared_tables/user_table.h"
#include "platform/instance_lock.h"
#include "platform/settings.h"
#include "platform/table/dbf_table.h"
#include "startup/startup.h"
#include "shell_fixture.h"
#include "common/settled_sets.h"
#include "platform/atomic_file.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/not_a_file.h"
#include "support/platform_change.h"

namespace zeva::shell_test {
namespace {

namespace fs = std::filesystem;
using namespace zeva::startup;

TEST_F(ShellTest, FirstStartCreatesUserAndFarmTablesAndFolders) {
  ASSERT_TRUE(write_setting("QENpath", prog().string()));
  ASSERT_EQ(start_program(tell()), StartOutcome::Ready);
  EXPECT_TRUE(told.empty()) << told.front().text;

  const FolderSet& f = folder_set();
  EXPECT_EQ(f.PROGFOLDER, prog());
  EXPECT_EQ(f.DATAROOT, data_root());
  EXPECT_EQ(f.DATAFOLDER, data_root() / "Data");
  EXPECT_TRUE(fs::is_directory(f.DATAFOLDER));
  EXPECT_TRUE(fs::is_directory(home / "ZEVA_KData" / "VTYed_Tuvo12"));

  // The user table with its index and the default user, who can log on.
  EXPECT_TRUE(fs::exists(prog() / "KULLIDX.CDX"));
  KSERVER users(prog());
  ASSERT_TRUE(users.is_open());
  EXPECT_EQ(users.reccount(), 1u);
  ASSERT_TRUE(users.find_user("kovr"));
  EXPECT_TRUE(users.verify_password("mv57"));

  // The farm table with the base farm alone.
  DbfTable farms;
  ASSERT_TRUE(farms.open(data_root() / kFarmTable, {true, true}));
  ASSERT_EQ(farms.reccount(), 1u);
  farms.go_top();
  EXPECT_EQ(trim(farms.get_text("OPERCODE")), "Temel");
  EXPECT_FALSE(f.MOREFARMS);

  // Five search-path elements, the program's own first after PATH.
  const std::string path = f.SEARCHPATH;
  EXPECT_EQ(path, f.STARTPATH + ";" + prog().string() + ";" + data_root().string() + ";" +
                      (data_root() / "Data").string() + ";" + (prog() / "PDF_Data").string());

  // Same process again: the instance is taken.
  EXPECT_EQ(start_program(tell()), StartOutcome::AlreadyRunning);
}

TEST_F(ShellTest, SecondInstanceIsRefusedBeforeAnyTableIsTouched) {
  // Another process takes the program's lock file, as a running copy does.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    close(done[1]);
    int fd = open(instance_lock_file(kInstanceName).c_str(), O_RDWR | O_CREAT, 0600);
    char c = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pollfd p{done[0], POLLIN, 0};
    poll(&p, 1, 30000);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  // ('n' only when this test program already holds the lock itself.)

  ASSERT_TRUE(write_setting("QENpath", prog().string()));
  EXPECT_EQ(start_program(tell()), StartOutcome::AlreadyRunning);
  ASSERT_EQ(told.size(), 1u);
  const Notice& box = told[0];
  EXPECT_EQ(box.title, "Uyarı...");
  EXPECT_EQ(box.icon, MsgIcon::Exclamation);
  EXPECT_EQ(box.text, "ZEVA_Tuvo 1.2 programı sisteminizde halen çalışıyor.\r\nGörev çubuğunda olabilir.");
  EXPECT_FALSE(fs::exists(prog() / kUserTable));
  EXPECT_FALSE(fs::exists(data_root()));

  (void)!write(done[1], "x", 1);
  close(done[1]);
  int status = 0;
  waitpid(child, &status, 0);
  // The maintenance program's name is another lock.
  EXPECT_EQ(acquire_instance_lock("ZEVA_Zov12"), InstanceLock::Acquired);
}

TEST_F(ShellTest, MissingProgramFolderSettingEndsTheStart) {
  for (const char* value : {"", "   "}) {
    if (*value) {
      ASSERT_TRUE(write_setting("QENpath", value));
    }
    Notice failure;
    EXPECT_FALSE(read_folders(&failure));
    EXPECT_EQ(failure.title, "Hata...");
    EXPECT_EQ(failure.icon, MsgIcon::Stop);
    EXPECT_EQ(failure.text.rfind("Program tam kurulu değil!", 0), 0u);
  }
  EXPECT_FALSE(fs::exists(data_root()));
}

TEST_F(ShellTest, UnusableUserTableStopsTheStartWithItsMessages) {
  ASSERT_TRUE(write_setting("QENpath", (prog() / "missing" / "deeper").string()));
  ASSERT_TRUE(read_folders(nullptr));
  EXPECT_FALSE(APP_INITIALIZE(tell()));
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front().title, "Hata...");
  told.clear();
  EXPECT_EQ(start_program(tell()), StartOutcome::CannotStart);
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told.front().title, "Hata...");
  EXPECT_EQ(told.back().text, "ZEVA_Tuvo 1.2 programı başlatılamadı!\r\nSonra tekrar deneyin...");
  EXPECT_EQ(told.back().icon, MsgIcon::Exclamation);
  EXPECT_TRUE(script->shown().empty());
}

// A program folder that cannot be used, or a user table that lies about its
// records: the box says why, with the path, and the start stops there instead
// of offering a log-on that cannot succeed.
TEST_F(ShellTest, ADamagedProgramFolderOrUserTableStopsTheStartWithTheReason) {
  install();
  const fs::path table = prog() / "KULLANICIID.DBF";
  {
    // The header claims 50 records; the file holds one.
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    const char fifty[4] = {50, 0, 0, 0};
    f.write(fifty, 4);
  }
  const fs::path plain_file = home / "dosya";
  std::ofstream(plain_file) << "x";
  const std::string long_name = (home / std::string(100000, 'k')).string();
  const struct {
    const char* what;
    std::string folder;
    std::string reason;  // part of the box's text
  } cases[] = {
      {"table shorter than its header", prog().string(), "dosya başlıktaki 50 kayıttan kısa"},
      {"folder under a regular file", (plain_file / "prog").string(), (plain_file / "prog").string()},
      {"folder name of 100,000 characters", long_name, "dosya adı çok uzun"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    told.clear();
    ASSERT_TRUE(write_setting("QENpath", c.folder));
    ASSERT_TRUE(read_folders(nullptr));
    EXPECT_FALSE(APP_INITIALIZE(tell()));  // the start ends with "başlatılamadı" (above)
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().title, "Hata...");
    EXPECT_EQ(told.front().text.rfind("Koruma dosyası", 0), 0u) << told.front().text;
    EXPECT_NE(told.front().text.find(c.reason), std::string::npos) << told.front().text;
    EXPECT_LT(told.front().text.size(), 1000u) << "a long path is shortened";
  }
}

// A FIFO, a device or a socket in the user table's place stops the start with
// what it is; in the farm table's place it is reported and the start dialog
// finds no farm. Neither is waited on, replaced or touched: no start makes a
// user table with the default account over something that is there.
TEST_F(ShellTest, AUserOrFarmTableThatIsNoFileStopsTheStartAndIsLeftAsItWas) {
  ASSERT_TRUE(write_setting("QENpath", prog().string()));
  const struct {
    fs::path table;
    bool starts;            // APP_INITIALIZE goes on after the box
    const char* box_start;  // the box that names the thing
  } places[] = {
      {prog() / kUserTable, false, "Koruma dosyası açma başarısız..."},
      {data_root() / kFarmTable, true, "QEN12OPRSVTD.DBF veri dosyası açılamadı! : "},
  };
  for (const auto& place : places) {
    for (const auto& thing : zeva::test::things_that_are_no_file()) {
      SCOPED_TRACE(std::string(thing.what) + " as " + place.table.filename().string());
      fs::remove_all(prog());
      fs::remove_all(data_root());
      fs::create_directories(prog());
      fs::create_directories(data_root());
      ASSERT_TRUE(thing.make(place.table));
      const std::string look = zeva::test::look_of(place.table);
      told.clear();
      bool started = !place.starts;
      ASSERT_TRUE(read_folders(nullptr));
      EXPECT_TRUE(zeva::test::returns_without_waiting(place.table, [&] { started = APP_INITIALIZE(tell()); }));
      EXPECT_EQ(started, place.starts) << "a start that stops ends with \"başlatılamadı\"";
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].text.rfind(place.box_start, 0), 0u) << told[0].text;
      EXPECT_NE(told[0].text.find(thing.reason), std::string::npos) << told[0].text;
      EXPECT_EQ(zeva::test::look_of(place.table), look);
      if (place.starts) {
        bool opened = true;
        Notice failure;
        EXPECT_TRUE(farm_codes(&opened, &failure).empty());
        EXPECT_FALSE(opened);
      } else {
        EXPECT_FALSE(fs::exists(prog() / "KULLIDX.CDX"));
      }
    }
  }
}

TEST_F(ShellTest, MatrixSourceIsTheReferenceMatrixOnlyForExactlyOne) {
  const std::pair<const char*, bool> cases[] = {{"1", true}, {"0", false}, {"", false}, {"11", false}, {"yes", false}};
  ASSERT_TRUE(write_setting("QENpath", prog().string()));
  EXPECT_TRUE(read_folders(nullptr));
  EXPECT_FALSE(formula::reader().MATSOURCEFLAG) << "missing value";
  for (const auto& [value, expected] : cases) {
    ASSERT_TRUE(write_setting("QENrmdo", value));
    ASSERT_TRUE(read_folders(nullptr));
    EXPECT_EQ(formula::reader().MATSOURCEFLAG, expected) << "QENrmdo=" << value;
  }
  ASSERT_TRUE(ACTMATKAYCONT(true, nullptr));
  EXPECT_EQ(read_setting("QENrmdo"), "1");
  ASSERT_TRUE(ACTMATKAYCONT(false, nullptr));
  EXPECT_EQ(read_setting("QENrmdo"), "0");
}

TEST_F(ShellTest, FailedSettingsWriteIsReported) {
  // A folder where the settings file should be: the write cannot replace it.
  fs::create_directories(settings_file());
  Notice failure;
  EXPECT_FALSE(ACTMATKAYCONT(true, &failure));
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_NE(failure.text.find("QENrmdo"), std::string::npos);
}

TEST_F(ShellTest, ChoosingAFarmSetsItsFolders) {
  install();
  const std::string startup_path = folder_set().SEARCHPATH;

  ASSERT_TRUE(choose_farm("Temel ", nullptr));
  EXPECT_EQ(folder_set().FARMCODE, "Temel");
  EXPECT_EQ(folder_set().FARMFOLDER, data_root());
  EXPECT_EQ(folder_set().DATAFOLDER, data_root() / "Data");
  EXPECT_EQ(folder_set().SEARCHPATH, startup_path);

  ASSERT_TRUE(choose_farm("CIFTLIK2", nullptr));
  const fs::path farm = data_root() / "OPERATIONS" / "CIFTLIK2";
  EXPECT_EQ(folder_set().FARMFOLDER, farm);
  EXPECT_EQ(folder_set().DATAFOLDER, farm / "Data");
  EXPECT_EQ(folder_set().SEARCHPATH,
            folder_set().STARTPATH + ";" + farm.string() + ";" + (farm / "Data").string() + ";");
}

TEST_F(ShellTest, FarmCodeThatIsNoFolderNameIsRefused) {
  install();
  const FolderSet before = folder_set();
  for (const char* code : {"..", "a/b", ""}) {
    Notice failure;
    EXPECT_FALSE(choose_farm(code, &failure)) << code;
    EXPECT_FALSE(failure.empty()) << code;
    EXPECT_EQ(folder_set().DATAFOLDER, before.DATAFOLDER);
  }
}

TEST_F(ShellTest, FarmListFollowsTheFarmTable) {
  install();
  EXPECT_EQ(farm_codes(nullptr, nullptr), std::vector<std::string>{"Temel"});
  std::error_code ec;
  fs::remove(data_root() / kFarmTable, ec);
  bool opened = true;
  Notice failure;
  EXPECT_TRUE(farm_codes(&opened, &failure).empty());
  EXPECT_FALSE(opened);
  EXPECT_EQ(failure.text, std::string(kFarmTable) + " dosyası yok..!");
}

TEST(CommandLine, KindFollowsTheExtensionInAnyCase) {
  struct Case {
    std::vector<std::string> argv;
    CommandLineKind kind;
    std::string path;
  } cases[] = {
      {{"ZEVA_Tuvo12"}, CommandLineKind::None, ""},
      {{"ZEVA_Tuvo12", "/d/Yem 1.QXD"}, CommandLineKind::SingleMix, "/d/Yem 1.QXD"},
      {{"ZEVA_Tuvo12", "\"/d/yem.qxd\""}, CommandLineKind::SingleMix, "/d/yem.qxd"},
      {{"ZEVA_Tuvo12", "/d/set.Qen"}, CommandLineKind::MultiMix, "/d/set.Qen"},
      {{"ZEVA_Tuvo12", "/d/rapor.txt"}, CommandLineKind::None, "/d/rapor.txt"},
      {{"ZEVA_Tuvo12", "  "}, CommandLineKind::None, ""},
  };
  for (const Case& c : cases) {
    CommandLineFile f = command_line_file(c.argv);
    EXPECT_EQ(f.kind, c.kind) << c.path;
    EXPECT_EQ(f.path.string(), c.path);
  }
}

TEST(ScreenRect, SavedFormAndWhatIsIgnored) {
  EXPECT_EQ(format_screen_rect({0, 0, 1024, 738}), "0,0,1024,738");
  EXPECT_EQ(format_screen_rect({-8, -8, 1296, 1000}), "0,0,1296,1000");
  ScreenRect r;
  ASSERT_TRUE(parse_screen_rect("10,20,800,600", &r));
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.height, 600);
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "1,2,0,4", "1,,3,4", "1,2,3,4x"})
    EXPECT_FALSE(parse_screen_rect(bad, &r)) << bad;
}

} // namespace
} // namespace zeva::shell_test

namespace zeva::shell_test {
namespace {

// A set's save that died after its commit point, before it put its formula and
// wrote its set file into a folder of its own (a stick): the start finishes it
// in the data folder
// and says that a program died; while the set file cannot be written each
// start says why (its folder not found, the file gone from a folder that is
// there, another file in its place, a read-only disk) and tells nothing more;
// the start that writes it says that a waiting save's set file was written.
TEST_F(ShellTest, TheStartSaysWhyASetFileWaitsAndThatItWasWrittenOnceItIs) {
  install();
  const fs::path data = data_root() / "Data";
  const fs::path sets = test::fresh_dir("USB") / "Setler";
  fs::create_directory(sets);
  const fs::path set_file = sets / "IKILI.QEN";
  {
    const test::OutsideWrites user;  // the files as a user laid them
    ASSERT_TRUE(write_file_atomically(set_file, "eski set"));
    ASSERT_TRUE(write_file_atomically(data / "BR1.QXD", "eski formül"));
  }
  bool killed = false;
  test::run_child_killed_at(
      [&] {
        ReplaceSet change;
        std::string why;
        ASSERT_TRUE(test::open_set(change, data, &why)) << why;
        change.set_kind(kSetSaveKind);
        AtomicFileWriter* formula = change.stage("BR1.QXD", &why);
        AtomicFileWriter* outbox = change.stage_outbox(set_file, &why);
        ASSERT_TRUE(formula && outbox) << why;
        ASSERT_TRUE(formula->write("yeni formül") && outbox->write("yeni set"));
        change.commit(&why);
      },
      0, [](const std::string& step, int) { return step == "put BR1.QXD"; }, &killed);
  ASSERT_TRUE(killed);
  const fs::path away = sets.parent_path() / "cekildi";
  fs::rename(sets, away);

  Notice failure, settled;
  std::vector<WaitingSave> waiting;
  ASSERT_TRUE(choose_farm("Temel", &failure, &settled, &waiting));
  EXPECT_EQ(settled.text, "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış "
                          "bir set kaydı (set dosyası ve formülleri) " +
                              set_file.string() + " dışında tamamlandı: " + data.string() +
                              " klasöründeki BR1.QXD yeni haliyle. " + sets.string() +
                              " klasörü bulunamadı; klasör yerine gelince (programın ya da bir setin bir sonraki "
                              "açılışında) IKILI.QEN yeni haline getirilecek.");
  EXPECT_EQ(test::read_file(data / "BR1.QXD"), "yeni formül");

  struct State {
    const char* what;
    std::function<void()> make;
    WaitReason reason;
    std::string said;      // in the details
    std::string in_short;  // in the question's line of the save
  };
  int read_only = 0;
  const State states[] = {
      {"its folder still away", [] {}, WaitReason::FolderMissing, sets.string() + " klasörü bulunamadı",
       "klasörü bulunamadı"},
      {"an empty mount point at its path", [&] { fs::create_directory(sets); }, WaitReason::EmptyFolder,
       sets.string() + " klasörü var, ama IKILI.QEN içinde yok", "klasörü boş (disk çıkarılmış olabilir)"},
      {"another file in its place", [&] { ASSERT_TRUE(write_file_atomically(set_file, "başka set")); },
       WaitReason::Differs, set_file.string() + " artık bu kaydetmenin beklediği dosya değil",
       "yerinde başka bir dosya var"},
      {"its disk read-only",
       [&] {
         fs::remove_all(sets);
         fs::rename(away, sets);
         read_only = EROFS;
       },
       WaitReason::ReadOnly, sets.string() + " klasörü salt okunur", "klasörü salt okunur"},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.what);
    s.make();
    test::ScopedIoFault fault([&](io_testing::Step step, const fs::path& p) {
      return step == io_testing::Step::Write && p.parent_path() == sets ? read_only : 0;
    });
    settled = {};
    waiting.clear();
    ASSERT_TRUE(choose_farm("Temel", &failure, &settled, &waiting));
    // Its version is written into the data folder once its folder is there,
    // and said then; nothing else was changed.
    const fs::path copy = data / "IKILI_KAYDEDILEMEYEN.QEN";
    if (s.reason == WaitReason::EmptyFolder) {
      EXPECT_NE(settled.text.find(copy.string() + " olarak da duruyor"), std::string::npos) << settled.text;
    } else {
      EXPECT_TRUE(settled.empty()) << settled.text;
    }
    EXPECT_EQ(fs::exists(copy), s.reason != WaitReason::FolderMissing);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].reason, s.reason);
    const Notice asked = waiting_saves_question(waiting);
    EXPECT_NE(asked.text.find("\r\n" + set_file.string() + ": " + s.in_short + "\r\n"), std::string::npos)
        << asked.text;
    EXPECT_NE(asked.details.find(s.said), std::string::npos) << asked.details;
    EXPECT_EQ(asked.details.find("bulunamadı") != std::string::npos, s.reason == WaitReason::FolderMissing)
        << asked.details;
    EXPECT_EQ(asked.text.find("bulunamadı") != std::string::npos, s.reason == WaitReason::FolderMissing)
        << asked.text;
  }
  EXPECT_EQ(test::read_file(set_file), "eski set");

  read_only = 0;
  settled = {};
  waiting.clear();
  ASSERT_TRUE(choose_farm("Temel", &failure, &settled, &waiting));
  EXPECT_EQ(settled.text, "Önceki bir çalışmada yapılan ve bekleyen bir kaydetme şimdi sonuçlandırıldı.\r\n\r\n"
                          "Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " +
                              sets.string() + " klasöründeki IKILI.QEN yeni haliyle.");
  EXPECT_EQ(waiting.size(), 0u);
  EXPECT_EQ(test::read_file(set_file), "yeni set");
  for (const fs::path& dir : {data, sets})
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path() << " left";
}

} // namespace
} // namespace zeva::shell_test
