// Every writer of the formulation program's folders whose files change
// together (the farm's folder with its feed-code table, Temp_Data, the data
// folder) holds the folder's write lock through a change: it waits for another
// program's change of the folder, and Dosya > Yeni registers its code only
// together with its file.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/report_file.h"
#include "platform/atomic_file.h"
#include "formula/set_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/table/dbf_table.h"
#include "reports/sb_reporter.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_servers.h"
#include "single_fixture.h"
#include "support/allowance.h"
#include "support/held_folder.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/short_waits.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
using formula::sb;

namespace {

// The codes of the feed-code table, each with its file.
std::vector<std::pair<std::string, std::string>> codes() { return GETFKODLIST(nullptr); }

std::string busy_text(const fs::path& folder) {
  return folder.string() + " klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
}

} // namespace

// Another program's change of either folder, or its hold of the flag table the
// rows are read from: Dosya > Yeni is refused with nothing written, neither the
// code nor a file (let alone one without rows), and goes through once the
// other program is done.
TEST_F(SingleMixTest, NewFileBesideAnotherProgramWritesNothingAndTheRetryGoesThrough) {
  struct Case {
    const char* what;
    std::function<std::shared_ptr<void>()> hold;
    std::string box;
  };
  const fs::path flags = folder_set().FARMFOLDER / kFlagTable;
  const std::vector<Case> cases = {
      {"the farm's folder (the feed-code table's)",
       [] { return std::make_shared<test::HeldFolder>(feed_code_folder()); },
       "KUZU.QXD dosyası oluşturulamadı: " + busy_text(feed_code_folder())},
      {"the data folder", [this] { return std::make_shared<test::HeldFolder>(data_folder()); },
       "KUZU.QXD dosyası oluşturulamadı: " + busy_text(data_folder())},
      {"the flag table, open for writing",
       [&] {
         auto table = std::make_shared<DbfTable>();
         EXPECT_TRUE(table->open(flags));
         return table;
       },
       kFlagTable},
  };
  const fs::path file = data_folder() / "KUZU.QXD";
  const fs::path table = feed_code_names().table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sm().FILECLOSE_SB();
    script->clear();
    const std::string table_before = test::read_file(table);
    {
      const std::shared_ptr<void> held = c.hold();
      const test::ShortWaits waits(50);
      EXPECT_FALSE(sm().YENIDOSYAGIR({"kuzu", "YN-1", "Kuzu yemi", kBroilerGrower}));
    }
    EXPECT_EQ(test::read_file(table), table_before) << "no code registered";
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(script->shown().size(), 1u) << testing::PrintToString(script->texts());
    EXPECT_NE(script->shown()[0].text.find(c.box), std::string::npos) << script->shown()[0].text;

    ASSERT_TRUE(sm().YENIDOSYAGIR({"kuzu", "YN-1", "Kuzu yemi", kBroilerGrower}));
    EXPECT_EQ(codes(), (std::vector<std::pair<std::string, std::string>>{{"YN-1", "KUZU.QXD"}}));
    EXPECT_GE(sb().find_constraint("HP"), 0) << "the animal type's rows";
    // Back as it was for the next case.
    sm().FILECLOSE_SB();
    {
      const test::OutsideWrites user;
      fs::remove(file);
      SFDELETE(table);
      fs::remove(feed_code_names().index);
      ASSERT_TRUE(DbfTable::create(table, feed_code_structure()));
    }
  }
}

// A code left registered for the very file asked for (an earlier version
// registered the code before it wrote the file) is the same registration to
// the next try, not a code taken: the file missing, or still the one the user
// agrees to replace.
TEST_F(SingleMixTest, ACodeLeftWithoutItsNewFileIsTakenOverByTheRetry) {
  ASSERT_TRUE(mixes::ADDFEEDKOD("YN-1", "Kuzu yemi", "KUZU.QXD", test::scripted_notices()));
  ASSERT_TRUE(sm().YENIDOSYAGIR({"kuzu", "yn-1", "Kuzu yemi", kBroilerGrower}));
  EXPECT_TRUE(script->shown().empty()) << script->texts()[0];
  EXPECT_EQ(sm().SBDATAFILE, data_folder() / "KUZU.QXD");
  EXPECT_GE(sb().find_constraint("HP"), 0);

  const fs::path old = example("VAR.QXD");
  ASSERT_TRUE(mixes::ADDFEEDKOD("V-1", "", "VAR.QXD", test::scripted_notices()));
  script->answer(MsgAnswer::Yes);  // "VAR.QXD dosyası mevcut! Üzerine yazılsın mı?"
  ASSERT_TRUE(sm().YENIDOSYAGIR({"var", "V-1", "", {}}));
  EXPECT_TRUE(sb().ingredients.empty()) << "the file replaced by the new one";
  EXPECT_EQ(codes(), (std::vector<std::pair<std::string, std::string>>{{"YN-1", "KUZU.QXD"}, {"V-1", "VAR.QXD"}}))
      << "registered once each";
}

// A file that cannot be written takes its code out again: no code without its
// file.
TEST_F(SingleMixTest, ANewFileThatCannotBeWrittenLeavesNoCode) {
  ASSERT_TRUE(mixes::ADDFEEDKOD("A-1", "", "A.QXD", test::scripted_notices()));
  const fs::path file = data_folder() / "BOZUK.QXD";
  {
    const test::ScopedIoFault full([&](io_testing::Step step, const fs::path& p) {
      return step == io_testing::Step::Rename && p == file ? ENOSPC : 0;
    });
    EXPECT_FALSE(sm().YENIDOSYAGIR({"bozuk", "B-1", "", kBroilerGrower}));
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(codes(), (std::vector<std::pair<std::string, std::string>>{{"A-1", "A.QXD"}}));
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].text.rfind("BOZUK.QXD dosyası kaydedilemedi! : ", 0), 0u) << script->shown()[0].text;
  // Nothing in the way of the next try.
  ASSERT_TRUE(sm().YENIDOSYAGIR({"bozuk", "B-1", "", kBroilerGrower}));
  EXPECT_TRUE(fs::exists(file));
}

// A code that cannot be registered takes its new file back: what stood at
// its name stands there again, or nothing does.
TEST_F(SingleMixTest, ANewFileWhoseCodeCannotBeRegisteredIsTakenBack) {
  const fs::path table = feed_code_names().table;
  const fs::path kept = example("VAR.QXD");
  const std::string kept_bytes = test::read_file(kept);
  for (const bool stood : {false, true}) {
    SCOPED_TRACE(stood ? "over a file of that name" : "a new name");
    script->clear();
    if (stood) script->answer(MsgAnswer::Yes);  // "VAR.QXD dosyası mevcut! Üzerine yazılsın mı?"
    {
      // The append is tried again for a while on a clock that does not wait.
      std::chrono::steady_clock::time_point clock{};
      append_retry_hooks().now = [&] { return clock; };
      append_retry_hooks().sleep = [&](std::chrono::milliseconds ms) { clock += ms; };
      const test::ScopedIoFault full([&](io_testing::Step step, const fs::path& p) {
        return step == io_testing::Step::Write && p == table ? ENOSPC : 0;
      });
      EXPECT_FALSE(sm().YENIDOSYAGIR({stood ? "var" : "yok", "C-1", "", kBroilerGrower}));
      append_retry_hooks() = AppendRetryHooks{};
    }
    EXPECT_TRUE(codes().empty());
    EXPECT_FALSE(fs::exists(data_folder() / "YOK.QXD"));
    EXPECT_EQ(test::read_file(kept), kept_bytes) << "the file that stood there is back";
  }
}

// Dosya > Yeni killed at any step of its files, as a new name and over a file
// of that name: never a code without its file; the next try goes through.
TEST_F(SingleMixTest, ANewFileKilledAnywhereLeavesNoCodeWithoutItsFile) {
  const fs::path table = feed_code_names().table, index = feed_code_names().index;
  const fs::path old = example("VAR.QXD");
  const std::string table_bytes = test::read_file(table), old_bytes = test::read_file(old);
  const bool had_index = fs::exists(index);
  const std::string index_bytes = had_index ? test::read_file(index) : std::string();
  const auto put_back = [&] {
    sm().FILECLOSE_SB();
    const test::OutsideWrites user;
    ASSERT_TRUE(write_file_atomically(table, table_bytes));
    if (had_index) {
      ASSERT_TRUE(write_file_atomically(index, index_bytes));
    }
    ASSERT_TRUE(write_file_atomically(old, old_bytes));
    fs::remove(data_folder() / "YENI.QXD");
  };
  for (const std::string name : {"YENI", "VAR"}) {
    SCOPED_TRACE(name);
    const mixes::NewFileAnswers asked{name, "K-1", "Kuzu", kBroilerGrower};
    bool killed = false;
    const auto answer = [&] {
      script->clear();
      script->answer(MsgAnswer::Yes);  // over a file of that name
    };
    put_back();
    const test::ChildSteps whole = test::run_killed_child([&] { sm().YENIDOSYAGIR(asked); }, 0, 0, &killed, answer);
    ASSERT_FALSE(killed);
    ASSERT_GT(whole.io, 0);
    for (int io = 1, stride = test::kill_stride(); io <= whole.io; ++io) {
      if ((io - 1) % stride != 0 && io != whole.io) continue;
      SCOPED_TRACE("killed before file step " + std::to_string(io));
      put_back();
      test::run_killed_child([&] { sm().YENIDOSYAGIR(asked); }, io, 0, &killed, answer);
      ASSERT_TRUE(killed);
      for (const auto& [code, file] : codes())
        EXPECT_TRUE(fs::exists(data_folder() / file)) << code << " without its file " << file;
      answer();
      ASSERT_TRUE(sm().YENIDOSYAGIR(asked)) << testing::PrintToString(script->texts());
      std::size_t registered = 0;
      for (const auto& [code, file] : codes()) registered += code == "K-1" && file == name + ".QXD";
      EXPECT_EQ(registered, 1u);
    }
  }
  put_back();
}

// Each writer of the feed-code table, Temp_Data and the data folder waits for
// another program's change of its folder and writes once it is over.
TEST_F(SingleMixTest, EveryWriterWaitsForAnotherProgramsChangeOfItsFolder) {
  reports::report_context().ask_parameters = [](WindowHandle, reports::RAPORVERI& p) {
    p.NRTIPI = ReportType::Detailed;
    return true;
  };
  const fs::path codes_folder = feed_code_folder(), temp = data_folder().parent_path() / "Temp_Data";
  std::vector<mixes::CodeRow> rows;
  Notice failure;
  struct Case {
    const char* what;
    fs::path folder;
    std::function<void()> prepare;
    std::function<bool()> write;
    std::function<bool()> written;
  };
  const std::vector<Case> cases = {
      {"a code registered", codes_folder, [] {},
       [] { return mixes::ADDFEEDKOD("K-1", "", "K1.QXD", test::scripted_notices()); },
       [] { return mixes::KODBUL(folder_set().DATAFOLDER / "K1.QXD", {}) == "K-1"; }},
      {"codes whose files are missing taken out",
       codes_folder, [this] { script->answer(MsgAnswer::Yes); },
       [] {
         mixes::CODEANDDFCONT(test::scripted_notices(), test::scripted_questions());
         return true;
       },
       [] { return mixes::KODBUL(folder_set().DATAFOLDER / "K1.QXD", {}).empty(); }},
      {"codes entered for files without one", codes_folder,
       [&] {
         {
           const test::OutsideWrites user;
           ASSERT_TRUE(write_file_atomically(data_folder() / "KODSUZ.QXD", "x"));
         }
         ASSERT_TRUE(mixes::unregistered_code_rows(&rows, test::scripted_notices()));
         ASSERT_EQ(rows.size(), 1u);
         rows[0].FEED_KOD = "K-2";
       },
       [&] { return mixes::save_code_rows(rows, test::scripted_notices()) == 1; },
       [] { return mixes::KODBUL(folder_set().DATAFOLDER / "KODSUZ.QXD", {}) == "K-2"; }},
      {"the feed-code table made again", codes_folder,
       [] {
         const test::OutsideWrites user;
         SFDELETE(feed_code_names().table);
         fs::remove(feed_code_names().index);
       },
       [&] { return KONTFKODDF(&failure); }, [] { return fs::exists(feed_code_names().index); }},
      {"a list report into Temp_Data", temp, [&] { ASSERT_FALSE(mixes::temp_data_folder({}).empty()); },
       [] { return sm().DOHMFIATLIST(); }, [temp] { return fs::exists(temp / "Yem_Maddesi_Fiyat_Listesi.TXT"); }},
      {"a solve's report beside its formula", data_folder(),
       [this] { ASSERT_TRUE(sm().DOOPENFILE_SB(example().string())); },
       [] { return sm().COZUM() == mixes::ReportShown::Pad; },
       [this] {
         const fs::path report = last_report().CLASTREPFILE;
         return report.parent_path() == data_folder() && fs::exists(report);
       }},
      {"a set file written alone", data_folder(), [] {},
       [&] {
         return formula::save_set_file(formula::mbset(), {folder_set().DATAFOLDER / "YALNIZ.QEN", nullptr, nullptr, true},
                                       {}, &failure);
       },
       [this] { return fs::exists(data_folder() / "YALNIZ.QEN"); }},
      {"a new set file", data_folder(), [] {},
       [&] { return formula::CREATE_MB_DATAFILE(folder_set().DATAFOLDER / "BOS.QEN", &failure); },
       [this] { return fs::exists(data_folder() / "BOS.QEN"); }},
      {"a new formula", data_folder(), [] { sm().FILECLOSE_SB(); },
       [] { return sm().YENIDOSYAGIR({"kuzu", "YN-1", "", kBroilerGrower}); },
       [this] { return fs::exists(data_folder() / "KUZU.QXD"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    bool written = false;
    int waited = 0;
    {
      test::HeldFolder other(c.folder);
      set_save_wait_notice([&other](bool waiting) {
        if (waiting) other.let_go();
      });
      const test::WaitsBegun waits;
      written = c.write();
      waited = waits.count();
    }
    set_save_wait_notice({});
    EXPECT_TRUE(written) << failure.text;
    EXPECT_GE(waited, 1) << "the other program's change waited for";
    EXPECT_TRUE(c.written());
  }
}

// The tests' guard of writes: a write into a folder whose files change
// together (Temp_Data), made outside any change of it, fails the test and
// leaves the file as it was.
TEST_F(SingleMixTest, TheGuardFailsAWriteIntoAFolderOutsideItsChange) {
  ASSERT_TRUE(sm().DOHMFIATLIST());
  const fs::path file = data_folder().parent_path() / "Temp_Data" / "Yem_Maddesi_Fiyat_Listesi.TXT";
  const std::string before = test::read_file(file);
  bool written = true;
  EXPECT_NONFATAL_FAILURE(written = RFILEANDTEXT(file, "başka", nullptr), "outside a change of its folder");
  EXPECT_FALSE(written);
  EXPECT_EQ(test::read_file(file), before);
}
