// Two programs on one data folder, one of them saving a set (IKINCI) of the
// formulas of the other's set (BIRINCI): the saving program is a child
// process stopped at a step of its Kaydet. A live save holds the data folder
// from its first check to its end: this program's actions wait for it within
// their one allowance, the windows told, and are refused in the folder's busy
// words; once the save ends within the allowance, what it saved is read, and
// asked about before it is written over; once it is killed after its commit
// point, the next action settles it first, tells it and asks before writing
// over what it saved. While the saving program asks its user, it holds
// nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "support/allowance.h"
#include "startup/startup.h"
#include "support/other_program.h"
#include "support/test_env.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr int kWait = 500;
constexpr const char* kSaving = " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
// The windows told of one wait, its beginning and its end.
const std::vector<bool> kOneWait = {true, false};

class BesideALiveSave : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    first = saved_set("BIRINCI", {1, 2, 3}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}});
    second = saved_set("IKINCI", {1, 2, 3}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}});
    before = now();
    file_guard_testing::save_wait_ms = kWait;
    set_save_wait_notice([this](bool waiting) {
      told.push_back(waiting);
      if (waiting && let_go_on_wait) let_go_on_wait();
    });
  }
  void TearDown() override {
    set_save_wait_notice(nullptr);
    file_guard_testing::save_wait_ms = 5000;
    MultiMixTest::TearDown();
  }

  std::vector<fs::path> files() const {
    return {first, second, data_folder() / "BR1.QXD", data_folder() / "BR2.QXD", data_folder() / "BR3.QXD"};
  }
  // The files as they were before any save of the test.
  void restore() {
    for (const auto& [f, bytes] : before) std::ofstream(f, std::ios::binary) << bytes;
  }
  // The files as they are now.
  std::map<fs::path, std::string> now() const {
    std::map<fs::path, std::string> bytes;
    for (const fs::path& f : files()) bytes[f] = test::read_file(f);
    return bytes;
  }

  // The other program, its set IKINCI open and changed (corn at 17.250 in
  // every formula), whose save (Kaydet, Evet: the formulas too; a question
  // whether to overwrite a formula changed on disk answered by `overwrite`,
  // yes) stops at `stop` (also "removing <lock file>": the removal of a lock
  // file by its last holder; "temporary of <file>": a writer's temporary made,
  // not yet locked; "waiting": a wait for another program begun). Its job is that save and whether `saved` holds
  // then (unset: whether it saved).
  std::unique_ptr<test::OtherProgram> other_program(
      const std::string& stop, FileGuard::OverwriteChanged overwrite = test::OtherProgram::overwrite_question(),
      std::function<bool()> saved = {}) {
    auto other = std::make_unique<test::OtherProgram>(test::OtherProgram::Job{
        [saved] { return mm().FILESAVE() && (!saved || saved()); }, stop, [this, overwrite] {
          script->clear();
          if (!mm().DOOPENFILE_MB(second.string())) ::_exit(5);
          change_set("9", "17.250");
          script->clear();
          script->answer(MsgAnswer::Yes);  // the formulas
          mm().hooks.overwrite_changed = overwrite;
          file_guard_testing::removing_lock_file = [](const fs::path& lock) {
            test::OtherProgram::step("removing " + lock.filename().string());
          };
          atomic_file_testing::made_temporary = [](const fs::path& temporary) {
            test::OtherProgram::step("temporary of " + atomic_temp_target(temporary.filename().string()));
          };
          set_save_wait_notice([](bool waiting) {
            if (waiting) test::OtherProgram::step("waiting");
          });
        }});
    EXPECT_TRUE(other->there());
    return other;
  }

  // This program's set BIRINCI open and changed (corn at 18.500).
  void open_and_change_first() {
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(first.string())) << testing::PrintToString(box_texts());
    change_set("11", "18.500");
  }

  // A set DORDUNCU of four formulas: the other program's three and BR4.QXD.
  fs::path set_of_four() {
    set_formula("BR4.QXD", 1, 22.0, "BR-4");
    return saved_set("DORDUNCU", {1, 2, 3, 4}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}});
  }

  // The writers' temporaries of BR1.QXD in the data folder.
  std::vector<std::string> temporaries_of_br1() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data_folder()))
      if (atomic_temp_target(e.path().filename().string()) == "BR1.QXD") names.push_back(e.path().filename().string());
    return names;
  }

  // Runs `action`, told's record of the waits cleared first; how long its
  // waits took (counted by their looks: test::WaitTime).
  std::chrono::milliseconds timed(const std::function<void()>& action) {
    told.clear();
    script->clear();
    const test::WaitTime time;
    action();
    return time.taken();
  }

  // Corn's price in a formula.
  static double corn(formula::Formula& f) {
    return text_to_number(formula::trim(ingredient(f, "Mısır").cells[formula::YMPRICE]));
  }
  // Corn's price in each formula on disk.
  std::vector<double> corn_on_disk() const {
    std::vector<double> prices;
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD"}) {
      DbfTable t;
      EXPECT_TRUE(t.open(data_folder() / f, OpenOptions{true, true})) << f;
      formula::ReadResult r;
      EXPECT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r)) << f;
      prices.push_back(corn(r.formula));
    }
    return prices;
  }

  fs::path first, second;
  std::map<fs::path, std::string> before;
  std::vector<bool> told;
  std::function<void()> let_go_on_wait;
};

// The windows were told that a wait began and that it ended, each wait as a pair.
bool waits_told(const std::vector<bool>& told) {
  if (told.empty() || told.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < told.size(); ++i)
    if (told[i] != (i % 2 == 0)) return false;
  return true;
}

} // namespace

// At each step of the other program's save, from its first write to its end,
// it holds the data folder: this program's Kaydet and Kapat of its own set of
// the formulas wait once and are refused in the folder's busy words, nothing
// written and the set open with its changes; the opens of that set, of the set
// being saved and of one of the formulas wait once and are refused alike,
// nothing read.
TEST_F(BesideALiveSave, WaitsForItOnceAndRefusesInTheFoldersBusyWords) {
  file_guard_testing::save_wait_ms = 100;
  const std::string busy = data_folder_busy();
  // Kapat settles before its questions: the refusal of that settling, once
  // the user asked to save.
  const std::string refused_close = "Set kaydedilemedi: " + busy;
  for (const char* stop : {"io 1", "intent", "new BR3.QXD", "commit", "put BR1.QXD", "put BR3.QXD", "clean", "done"}) {
    SCOPED_TRACE(std::string("the other program stopped at ") + stop);
    restore();
    const auto other = other_program(stop);
    open_and_change_first();
    ASSERT_TRUE(other->begin());
    const auto at_stop = now();

    timed([] { EXPECT_FALSE(mm().FILESAVE()); });
    EXPECT_EQ(told, kOneWait);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Set kaydedilemedi: " + busy});
    EXPECT_TRUE(now() == at_stop) << "nothing written";
    EXPECT_TRUE(mm().loaded() && formula::mbset().LSETDEG()) << "the set stays open with its changes";

    timed([this] {
      script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // the set file, the formulas
      EXPECT_FALSE(mm().FILECLOSE());
    });
    EXPECT_EQ(told, kOneWait);
    ASSERT_FALSE(box_texts().empty());
    EXPECT_EQ(box_texts().back(), refused_close);
    EXPECT_TRUE(now() == at_stop) << "nothing written";
    EXPECT_TRUE(mm().loaded() && formula::mbset().LSETDEG());
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());

    for (const fs::path& set : {first, second}) {
      timed([&] { EXPECT_FALSE(mm().DOOPENFILE_MB(set.string())); });
      EXPECT_EQ(told, kOneWait);
      EXPECT_EQ(box_texts(), std::vector<std::string>{set.filename().string() + " seti açılamadı: " + busy})
          << "no question about an unreadable formula";
      EXPECT_FALSE(mm().loaded());
      EXPECT_TRUE(formula::mbset().members.empty());
    }
    timed([this] { EXPECT_FALSE(sm().DOOPENFILE_SB((data_folder() / "BR3.QXD").string())); });
    EXPECT_EQ(told, kOneWait);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"BR3.QXD veri dosyası açılamadı! : " + busy});
    EXPECT_FALSE(sm().is_open());
    EXPECT_TRUE(now() == at_stop) << "nothing written";
    EXPECT_TRUE(other->let_go());
  }
}

// The other program's save ends while this program waits for it: the open
// goes on and reads what it saved, whether it waited for a formula's table
// (before the save's record) or for the change of the set's formulas. (The
// allowance is long here: the rest of the save, syncs and all, fits in it.)
TEST_F(BesideALiveSave, ReadsWhatItSavedOnceItEndsWithinTheWait) {
  file_guard_testing::save_wait_ms = 20000;
  struct Case {
    const char* stop;
    bool set;  // the set's open, else the open of one formula
  };
  for (const Case c : {Case{"io 1", true}, Case{"put BR1.QXD", true}, Case{"new BR1.QXD", false}}) {
    SCOPED_TRACE(std::string(c.set ? "the set's open" : "a formula's open") + ", the other program at " + c.stop);
    restore();
    const auto other = other_program(c.stop);
    ASSERT_TRUE(other->begin());
    let_go_on_wait = [&] { other->go(); };
    timed([&] {
      if (c.set) {
        EXPECT_TRUE(mm().DOOPENFILE_MB(first.string())) << testing::PrintToString(box_texts());
      } else {
        EXPECT_TRUE(sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string())) << testing::PrintToString(box_texts());
      }
    });
    let_go_on_wait = nullptr;
    EXPECT_TRUE(other->let_go());
    EXPECT_TRUE(waits_told(told)) << testing::PrintToString(told);
    if (c.set) {
      ASSERT_TRUE(mm().loaded());
      EXPECT_TRUE(box_texts().empty()) << testing::PrintToString(box_texts());
      for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(corn(*formula::mbset().formula(i)), 17.25) << i;
      script->clear();
      script->answer({MsgAnswer::No, MsgAnswer::No});
      EXPECT_TRUE(mm().FILECLOSE());
    } else {
      EXPECT_DOUBLE_EQ(corn(formula::sb()), 17.25);
      sm().CLOSEDATA();
    }
  }
}

// The other program's save stopped at a step while it holds the data folder
// (at its first write, before its commit, between its puts, at its clean-up)
// or at its last step (removing a formula's lock file after its puts, holding
// its locks for that moment): this program's Kaydet, Kapat, Farklı Kaydet and
// the opens of a formula and of a set of the formulas wait for it and go on
// once it ends. A save then finds the formulas changed by the other program,
// and is asked about them.
TEST_F(BesideALiveSave, ItsLastStepAndItsHeldLocksAreWaitedForAndTheActionGoesOn) {
  // Long enough for the rest of the save, syncs and all.
  file_guard_testing::save_wait_ms = 20000;
  const fs::path br1 = data_folder() / "BR1.QXD";
  const fs::path third = data_folder() / "UCUNCU.QEN";
  struct Action {
    const char* what;
    bool set_open_first;  // BIRINCI open and changed before
    std::function<bool()> run;
    bool must_wait;  // it meets the other program's locks
  };
  const Action actions[] = {
      {"Kaydet", true, [] { return mm().FILESAVE(); }, true},
      {"Kapat", true,
       [this] {
         script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // the set file, the formulas
         return mm().FILECLOSE();
       },
       true},
      {"Farklı Kaydet", true,
       [&] {
         mm().hooks.choose_save_as = [&](const std::string&) { return third.string(); };
         return mm().FILESAVEAS();
       },
       true},
      {"a formula's open", false, [&] { return sm().DOOPENFILE_SB(br1.string()); }, true},
      {"a set's open", false, [this] { return mm().DOOPENFILE_MB(first.string()); }, false},
  };
  for (const std::string stop : {"io 1", "commit", "put BR1.QXD", "clean", "removing .~BR1.QXD.lock"}) {
    for (const Action& a : actions) {
      SCOPED_TRACE(std::string(a.what) + ", the other program at " + stop);
      restore();
      std::error_code ec;
      fs::remove(third, ec);
      const auto other = other_program(stop);
      if (a.set_open_first) open_and_change_first();
      // The formulas the other program saved are overwritten when asked.
      std::vector<fs::path> asked;
      mm().hooks.overwrite_changed = [&](const std::vector<fs::path>& files) {
        asked.insert(asked.end(), files.begin(), files.end());
        return true;
      };
      ASSERT_TRUE(other->begin());
      let_go_on_wait = [&] { other->go(); };
      timed([&] { EXPECT_TRUE(a.run()) << testing::PrintToString(box_texts()); });
      let_go_on_wait = nullptr;
      EXPECT_TRUE(other->let_go()) << "its save went through";
      EXPECT_TRUE(!a.must_wait || waits_told(told)) << testing::PrintToString(told);
      for (const std::string& box : box_texts())
        EXPECT_EQ(box.find("kaydediyor"), std::string::npos) << box;
      if (a.set_open_first) {
        EXPECT_FALSE(asked.empty()) << "the formulas it saved are asked about";
        for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD"}) {
          DbfTable t;
          ASSERT_TRUE(t.open(data_folder() / f, OpenOptions{true, true})) << f;
          formula::ReadResult r;
          ASSERT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &r)) << f;
          EXPECT_DOUBLE_EQ(corn(r.formula), 18.5) << f;
        }
      }
      mm().hooks.overwrite_changed = nullptr;
      script->clear();
      script->answer({MsgAnswer::No, MsgAnswer::No});
      if (mm().loaded()) {
        EXPECT_TRUE(mm().FILECLOSE());
      }
      if (sm().is_open()) sm().CLOSEDATA();
    }
  }
}

// Two programs open sets of the same formulas again and again for a while,
// and, apart, open, change and save them: each reads each formula's table
// alone for a moment, and the other's reads and saves are waited for. No
// formula is ever asked about as unreadable, nothing is refused in a save's
// words where nothing saves, and every open and save goes through.
TEST_F(BesideALiveSave, TwoProgramsOpeningAndSavingSetsOfTheSameFormulasMeetNoRefusal) {
  file_guard_testing::save_wait_ms = 5000;
  constexpr auto kRace = std::chrono::milliseconds(1500);
  // One round of a program's open (and, when it saves, change and Kaydet) of
  // `set` and its Kapat: the boxes it showed, "failed" first when an open or
  // save did not go through.
  const auto round = [this](const fs::path& set, bool saves, const std::string& price) {
    std::vector<std::string> seen;
    script->clear();
    if (!mm().DOOPENFILE_MB(set.string())) seen.push_back("failed: the open");
    if (saves && mm().loaded()) {
      change_set("9", price);
      script->answer(MsgAnswer::Yes);  // the formulas
      if (!mm().FILESAVE()) seen.push_back("failed: the save");
    }
    for (const std::string& box : box_texts()) seen.push_back(box);
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    if (mm().loaded() && !mm().FILECLOSE()) seen.push_back("failed: the close");
    return seen;
  };
  // What no round may show.
  const auto wrong = [](const std::string& box) {
    return box.starts_with("failed") || box.find("okunamadı") != std::string::npos ||
           box.find("kaydediyor") != std::string::npos || box.find("kullanımda") != std::string::npos ||
           box.find("sürüyor") != std::string::npos;
  };
  for (const bool saves : {false, true}) {
    SCOPED_TRACE(saves ? "opening and saving" : "opening only");
    restore();
    test::OtherProgram other(test::OtherProgram::Job{
        [&] {
          mm().hooks.overwrite_changed = [](const std::vector<fs::path>&) { return true; };
          int rounds = 0;
          for (const auto until = std::chrono::steady_clock::now() + kRace;
               rounds < 3 || std::chrono::steady_clock::now() < until;)
            for (const std::string& box : round(second, saves, ++rounds % 2 ? "17.250" : "17.500"))
              if (wrong(box)) return false;
          return true;
        }});
    ASSERT_TRUE(other.there());
    mm().hooks.overwrite_changed = [](const std::vector<fs::path>&) { return true; };
    ASSERT_TRUE(other.begin());
    int rounds = 0;
    std::vector<std::string> seen;
    for (const auto until = std::chrono::steady_clock::now() + kRace;
         rounds < 3 || std::chrono::steady_clock::now() < until;)
      for (const std::string& box : round(first, saves, ++rounds % 2 ? "18.250" : "18.500"))
        if (wrong(box)) seen.push_back(box);
    EXPECT_EQ(seen, std::vector<std::string>{});
    EXPECT_TRUE(other.let_go()) << "the other program met no refusal either";
    mm().hooks.overwrite_changed = nullptr;
  }
}

// A formula open in a window of another program stays in use there: a set's
// Kaydet is refused at once in a save's words, saying where it is open and
// what to do, nothing written; the set's open names it so before the
// question about the formula it cannot read.
TEST_F(BesideALiveSave, AFormulaOpenInAnotherProgramsWindowIsNamedAsOpenThere) {
  const fs::path br1 = data_folder() / "BR1.QXD";
  test::OtherProgram other(test::OtherProgram::Job{[&] {
                                                     if (!sm().DOOPENFILE_SB(br1.string())) return false;
                                                     test::OtherProgram::step("opened");
                                                     return true;
                                                   },
                                                   "opened"});
  ASSERT_TRUE(other.there());
  open_and_change_first();
  ASSERT_TRUE(other.begin());
  const std::string open_there = "BR1.QXD dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.";

  auto took = timed([this] {
    script->answer(MsgAnswer::Yes);  // the formulas
    EXPECT_FALSE(mm().FILESAVE());
  });
  EXPECT_LT(took, std::chrono::milliseconds(kWait)) << "not waited for";
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?",
                                                   "BR1.QXD dosyası kaydedilemedi! : " + open_there +
                                                       "\r\n\r\nSetin dosyalarından hiçbiri değiştirilmedi."}));
  EXPECT_TRUE(now() == before) << "nothing written";
  EXPECT_TRUE(mm().loaded() && formula::mbset().LSETDEG());
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());

  took = timed([this] {
    script->answer(MsgAnswer::No);  // not without BR1
    EXPECT_FALSE(mm().DOOPENFILE_MB(first.string()));
  });
  EXPECT_LT(took, std::chrono::milliseconds(kWait)) << "not waited for";
  EXPECT_EQ(box_texts(), std::vector<std::string>{formula::unreadable_question({{{"BR-1", "10", "BR1.QXD"}, open_there}})});
  EXPECT_TRUE(other.let_go());
}

// While the other program's user is asked whether to overwrite a formula
// changed on disk, its save holds nothing: this program opens the formulas at
// once, one alone or a set of them, in the versions on disk, and its Kaydet of
// them saves without a wait. The other program's save then begins again, finds
// them changed once more and asks again before it writes over them.
TEST_F(BesideALiveSave, HoldsNothingWhileItsUserIsAsked) {
  static int asked = 0;  // the other program's questions
  const auto other = other_program(
      "question",
      [](const std::vector<fs::path>&) {
        ++asked;
        test::OtherProgram::step("question");
        return true;
      },
      [] { return asked == 2; });
  // Another change of BR1 since the other program read it: its save asks.
  edit_formula_file("BR1.QXD", [](formula::OpenFormula& f) { ingredient(f, "Mısır").cells[formula::YMPRICE] = "     12.500"; });
  ASSERT_TRUE(other->begin());
  timed([this] {
    EXPECT_TRUE(sm().DOOPENFILE_SB((data_folder() / "BR2.QXD").string())) << testing::PrintToString(box_texts());
  });
  EXPECT_TRUE(told.empty()) << "no wait";
  sm().CLOSEDATA();
  timed([this] { EXPECT_TRUE(mm().DOOPENFILE_MB(first.string())) << testing::PrintToString(box_texts()); });
  EXPECT_TRUE(told.empty()) << "no wait";
  ASSERT_TRUE(mm().loaded());
  for (std::size_t i = 0; i < 3; ++i) {
    const formula::SFD_MANUPLATION* read = formula::mbset().formula(i);
    ASSERT_TRUE(read && read->read_identity());
    EXPECT_TRUE(*read->read_identity() == identity_of(data_folder() / formula::mbset().members[i].DFPAN)) << i;
  }
  change_set("11", "18.500");
  timed([this] {
    script->answer(MsgAnswer::Yes);  // the formulas
    EXPECT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
  });
  EXPECT_TRUE(told.empty()) << "no wait";
  EXPECT_EQ(corn_on_disk(), (std::vector<double>{18.5, 18.5, 18.5}));
  EXPECT_TRUE(other->let_go()) << "asked again, then saved";
  EXPECT_EQ(corn_on_disk(), (std::vector<double>{17.25, 17.25, 17.25}));
  script->clear();
  EXPECT_TRUE(mm().FILECLOSE());
}

// A user's xBase tool that has a formula's table open alone looks like
// another program's read of a moment: it is waited for within the action's
// one allowance, and told in the table layer's words when it stays (at a
// set's Kaydet, in a save's words). A set's save that cannot open the
// formula's table changes no file and leaves no lock file; the set's open
// asks about the formula it cannot read.
TEST_F(BesideALiveSave, AUsersToolHoldingATableIsWaitedForAsARead) {
  const fs::path br1 = data_folder() / "BR1.QXD";
  open_and_change_first();
  const int tool = ::open(br1.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(tool, 0);
  ASSERT_EQ(::flock(tool, LOCK_EX | LOCK_NB), 0);
  const std::string in_use = "BR1.QXD dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.";
  const auto within_one_wait = [](std::chrono::milliseconds took) {
    return took >= std::chrono::milliseconds(kWait) && took < std::chrono::milliseconds(2 * kWait);
  };

  EXPECT_TRUE(within_one_wait(timed([] { EXPECT_FALSE(mm().FILESAVE()); })));
  EXPECT_TRUE(waits_told(told)) << testing::PrintToString(told);
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), "BR1.QXD dosyası kaydedilemedi! : " + in_use +
                                    "\r\n\r\nSetin dosyalarından hiçbiri değiştirilmedi.");
  EXPECT_TRUE(now() == before) << "nothing written";
  EXPECT_FALSE(fs::exists(FileGuard::lock_file_of(br1)));
  EXPECT_TRUE(mm().loaded() && formula::mbset().LSETDEG());
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());

  EXPECT_TRUE(within_one_wait(timed([&] { EXPECT_FALSE(sm().DOOPENFILE_SB(br1.string())); })));
  EXPECT_TRUE(waits_told(told)) << testing::PrintToString(told);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"BR1.QXD veri dosyası açılamadı! : " + in_use});

  EXPECT_TRUE(within_one_wait(timed([this] {
    script->answer(MsgAnswer::No);  // not without BR1
    EXPECT_FALSE(mm().DOOPENFILE_MB(first.string()));
  })));
  EXPECT_EQ(box_texts(), std::vector<std::string>{formula::unreadable_question({{{"BR-1", "10", "BR1.QXD"}, in_use}})});
  ::close(tool);
}

// The other program's save is killed at each step after its commit point, its
// record left saying forward. This program's Kaydet, Kapat (Evet) and Farklı
// Kaydet over the set the other program saved settle that save as they begin
// and tell it, then check each file against it: the formulas it put are asked
// about, and Hayır leaves every file as the settled save left it. A formula
// opened after the kill is opened in the version that save put: its open
// settles it and tells it, and its Kaydet asks nothing.
TEST_F(BesideALiveSave, AKilledSavePastItsCommitIsSettledFirstAndAskedAbout) {
  struct Step {
    const char* at;
    bool told;  // the settling puts a file in place (else it only removes the record)
  };
  const Step steps[] = {
      {"put IKINCI.QEN", true}, {"put BR1.QXD", true}, {"put BR3.QXD", true}, {"clean", true}, {"done", false}};
  std::vector<fs::path> asked;
  overwrite_answered_hayir(&asked);
  struct Action {
    const char* what;
    std::vector<MsgAnswer> answers;  // to its questions before the overwrite question
    std::function<bool()> run;
  };
  mm().hooks.choose_save_as = [&](const std::string&) { return second.string(); };
  const Action actions[] = {
      {"Kaydet", {MsgAnswer::Yes}, [] { return mm().FILESAVE(); }},                        // the formulas
      {"Kapat", {MsgAnswer::Yes, MsgAnswer::Yes}, [] { return mm().FILECLOSE(); }},         // the set file, the formulas
      {"Farklı Kaydet", {MsgAnswer::Yes, MsgAnswer::Yes}, [] { return mm().FILESAVEAS(); }},  // IKINCI replaced, the formulas
      {"a formula's open and Kaydet", {}, nullptr},
  };
  const std::vector<double> theirs = {17.25, 17.25, 17.25};
  const auto settled_told = [](const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [](const std::string& b) { return b.find(" tamamlandı: ") != std::string::npos; });
  };
  for (const Action& action : actions)
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(action.what) + " after the other program was killed at " + step.at);
      restore();
      const auto other = other_program(step.at);
      if (action.run) open_and_change_first();
      ASSERT_TRUE(other->begin());
      ASSERT_TRUE(other->kill());
      const std::string first_before = test::read_file(first);
      script->clear();
      asked.clear();
      if (action.run) {
        for (const MsgAnswer a : action.answers) script->answer(a);
        EXPECT_FALSE(action.run());
        EXPECT_EQ(settled_told(box_texts()), step.told) << "the settling is told: " << testing::PrintToString(box_texts());
        EXPECT_NE(std::find(asked.begin(), asked.end(), "BR1.QXD"), asked.end())
            << "asked about: " << testing::PrintToString(asked);
        EXPECT_EQ(corn_on_disk(), theirs);
      } else {
        ASSERT_TRUE(sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string()));
        EXPECT_EQ(settled_told(box_texts()), step.told) << "the settling is told: " << testing::PrintToString(box_texts());
        EXPECT_DOUBLE_EQ(corn(formula::sb()), 17.25) << "the version the other program saved";
        ingredient(formula::sb(), "Mısır").cells[formula::YMPRICE] = format_number(18.5, 11, 3);
        formula::sb().mark_changed(formula::Formula::kIngredients);
        EXPECT_TRUE(sm().KAYDET()) << testing::PrintToString(box_texts());
        EXPECT_TRUE(asked.empty()) << testing::PrintToString(asked);
        EXPECT_EQ(corn_on_disk(), (std::vector<double>{18.5, 17.25, 17.25}));
      }
      const std::vector<std::string> rows = rows_of(second);
      EXPECT_EQ(rows.empty() ? "" : rows.front(), "BR-1 9 BR1.QXD") << "IKINCI as the other program saved it";
      EXPECT_EQ(test::read_file(first), first_before);
      const std::string second_now = test::read_file(second);
      // The settled save holds: nothing is settled again or left over.
      std::string why;
      std::vector<SettledSet> settled;
      EXPECT_TRUE(formula::settle_data_folder(data_folder(), &why, &settled)) << why;
      EXPECT_TRUE(settled.empty());
      EXPECT_EQ(test::read_file(second), second_now);

      script->clear();
      if (action.run) {
        script->answer({MsgAnswer::No, MsgAnswer::No});
        ASSERT_TRUE(mm().FILECLOSE());
      } else {
        sm().CLOSEDATA();
      }
    }
}

// The other program is killed past its commit point while this program's
// Kaydet waits for it: the Kaydet settles that save at once and tells it,
// before its question, then asks before writing over the formulas it put, and
// Hayır leaves them as that save made them.
TEST_F(BesideALiveSave, ASaveKilledWhileThisSaveWaitsForItIsSettledToldAndAskedAbout) {
  std::vector<fs::path> asked;
  overwrite_answered_hayir(&asked);
  const auto other = other_program("put BR1.QXD");
  open_and_change_first();
  ASSERT_TRUE(other->begin());
  const std::string first_before = test::read_file(first);
  bool killed = false;
  let_go_on_wait = [&] {
    if (!killed) killed = other->kill();
  };
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  EXPECT_FALSE(mm().FILESAVE());
  let_go_on_wait = nullptr;
  ASSERT_TRUE(killed);
  const std::vector<std::string> boxes = box_texts();
  ASSERT_EQ(boxes.size(), 2u) << testing::PrintToString(boxes);
  EXPECT_NE(boxes[0].find(" tamamlandı: "), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1], "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?");
  EXPECT_NE(std::find(asked.begin(), asked.end(), "BR1.QXD"), asked.end()) << testing::PrintToString(asked);
  EXPECT_EQ(corn_on_disk(), (std::vector<double>{17.25, 17.25, 17.25})) << "as the other program saved them";
  EXPECT_EQ(test::read_file(first), first_before);
  EXPECT_TRUE(mm().loaded() && formula::mbset().LSETDEG()) << "the set stays open with its changes";
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
}

// The other program's save held after it made a writer's temporary and before
// it locks it: no program stopped there, and no save was cut off. The log-on's
// settling of the farm's folders and this program's Kaydet wait for it, say
// nothing of it and remove nothing of it, and the save then ends whole.
TEST_F(BesideALiveSave, ATemporaryNotYetLockedIsNoSaveCutOff) {
  file_guard_testing::save_wait_ms = 100;
  const auto other = other_program("temporary of BR1.QXD");
  open_and_change_first();
  ASSERT_TRUE(other->begin());
  const std::vector<std::string> made = temporaries_of_br1();
  ASSERT_EQ(made.size(), 1u);
  const auto told_as_cut_off = [](const std::string& text) {
    return text.find("kapanmıştı") != std::string::npos || text.find("kesilmişti") != std::string::npos;
  };

  Notice failure, settled;
  told.clear();
  EXPECT_TRUE(startup::choose_farm(folder_set().FARMCODE, &failure, &settled)) << failure.text;
  EXPECT_EQ(told, kOneWait);
  EXPECT_FALSE(told_as_cut_off(settled.text)) << settled.text;
  EXPECT_EQ(temporaries_of_br1(), made);

  timed([this] {
    script->answer(MsgAnswer::Yes);  // the formulas
    EXPECT_FALSE(mm().FILESAVE());
  });
  EXPECT_EQ(told, kOneWait);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Set kaydedilemedi: " + data_folder_busy()});
  EXPECT_EQ(temporaries_of_br1(), made);

  EXPECT_TRUE(other->let_go()) << "its save went through";
  EXPECT_EQ(corn_on_disk(), (std::vector<double>{17.25, 17.25, 17.25}));
  EXPECT_EQ(rows_of(second).front(), "BR-1 9 BR1.QXD");
  EXPECT_EQ(temporaries_of_br1(), std::vector<std::string>{});
  std::string why;
  std::vector<SettledSet> after;
  EXPECT_TRUE(formula::settle_data_folder(data_folder(), &why, &after)) << why;
  EXPECT_TRUE(after.empty()) << "nothing left to settle";
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  EXPECT_TRUE(mm().FILECLOSE());
}

// A formula's Farklı Kaydet onto a formula of the other program's set save,
// which begins while this program asks "Dosyası mevcut!" and is held before it
// puts that formula, past its commit point. Let go on while this Farklı Kaydet
// waits, its save of the formula is asked about before it is written over; killed
// there instead, it is settled here first and told, then asked about; ended
// whole while the question was open, it is asked about too (the user agreed to
// write over the file as it was). Hayır leaves the other program's formula, and
// the Farklı Kaydet is not said to be done.
TEST_F(BesideALiveSave, AFarkliKaydetOntoAFormulaAnotherProgramSavesAsksAboutItsSave) {
  file_guard_testing::save_wait_ms = 20000;
  set_formula("BR4.QXD", 1, 22.0, "BR-4");
  const fs::path br1 = data_folder() / "BR1.QXD", br4 = data_folder() / "BR4.QXD";
  std::vector<fs::path> asked;
  overwrite_answered_hayir(&asked);
  std::vector<std::string> statuses;
  sm().hooks.status = [&](const std::string& text) { statuses.push_back(text); };
  enum class Other { GoesOnDuringTheWait, KilledDuringTheWait, EndsDuringTheQuestion };
  for (const Other how : {Other::GoesOnDuringTheWait, Other::KilledDuringTheWait, Other::EndsDuringTheQuestion}) {
    const bool killed = how == Other::KilledDuringTheWait, waits = how != Other::EndsDuringTheQuestion;
    SCOPED_TRACE(killed  ? "killed while this Farklı Kaydet waits"
                 : waits ? "let go on while this Farklı Kaydet waits"
                         : "ended whole while this Farklı Kaydet asked");
    restore();
    const auto other = other_program("put BR1.QXD");
    ASSERT_TRUE(sm().DOOPENFILE_SB(br4.string())) << testing::PrintToString(box_texts());
    const AskFn ask = sm().hooks.ask;
    bool begun = false;
    sm().hooks.ask = [&](const Notice& question, MsgButtons buttons) {
      if (question.text.starts_with("BR1.QXD Dosyası mevcut!")) {
        begun = other->begin();
        if (!waits) {
          EXPECT_TRUE(other->let_go()) << "its save went through";
        }
      }
      return ask(question, buttons);
    };
    let_go_on_wait = [&] {
      if (killed) EXPECT_TRUE(other->kill());
      else other->go();
    };
    script->clear();
    asked.clear();
    statuses.clear();
    told.clear();
    script->answer(MsgAnswer::Yes);  // over BR1.QXD
    EXPECT_FALSE(sm().FKAYDET(br1.string()));
    let_go_on_wait = nullptr;
    sm().hooks.ask = ask;
    EXPECT_TRUE(begun);
    EXPECT_EQ(told, waits ? kOneWait : std::vector<bool>{});
    EXPECT_EQ(asked, std::vector<fs::path>{"BR1.QXD"});
    const std::vector<std::string> boxes = box_texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], "BR1.QXD Dosyası mevcut!\n\nÜzerine yazılsın mı?");
    EXPECT_EQ(std::any_of(boxes.begin(), boxes.end(),
                          [](const std::string& b) { return b.find(" tamamlandı: ") != std::string::npos; }),
              killed)
        << "the settling told: " << testing::PrintToString(boxes);
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Dosya başarıyla farklı kaydedildi..."), statuses.end());
    EXPECT_EQ(corn_on_disk(), (std::vector<double>{17.25, 17.25, 17.25})) << "as the other program saved them";
    EXPECT_EQ(sm().SBDATAFILE, br4) << "the open formula stays";
    sm().CLOSEDATA();
  }
}

// The other program's save killed past its commit point: each action of this
// program that may save its set settles that save and tells it before it asks
// anything (Farklı Kaydet before its file dialog), so that the user answers
// knowing the files as they are; it then asks before writing over them.
TEST_F(BesideALiveSave, EveryActionThatMaySaveTellsWhatItSettledBeforeItsQuestions) {
  const fs::path third = data_folder() / "UCUNCU.QEN";
  std::vector<fs::path> asked;
  overwrite_answered_hayir(&asked);
  std::vector<std::string> shown_at_dialog;
  mm().hooks.choose_save_as = [&](const std::string&) {
    shown_at_dialog = box_texts();
    return third.string();
  };
  struct Action {
    const char* what;
    std::vector<MsgAnswer> answers;
    std::function<bool()> run;
  };
  const Action actions[] = {
      {"Kaydet", {MsgAnswer::Yes}, [] { return mm().FILESAVE(); }},                          // the formulas
      {"Kapat", {MsgAnswer::Yes, MsgAnswer::Yes}, [] { return mm().FILECLOSE(); }},           // the set file, the formulas
      {"Farklı Kaydet", {MsgAnswer::Yes}, [] { return mm().FILESAVEAS(); }},                  // the formulas
      {"a set formula window's save", {MsgAnswer::Yes}, [] { return mm().TSETVERIKAYDET(); }},  // the formulas
  };
  const auto settled_box = [](const std::string& box) { return box.find(" tamamlandı: ") != std::string::npos; };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    restore();
    std::error_code ec;
    fs::remove(third, ec);
    const auto other = other_program("put BR1.QXD");
    open_and_change_first();
    ASSERT_TRUE(other->begin());
    ASSERT_TRUE(other->kill());
    script->clear();
    asked.clear();
    shown_at_dialog.clear();
    for (const MsgAnswer answer : a.answers) script->answer(answer);
    EXPECT_FALSE(a.run());
    const std::vector<std::string> boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1 + a.answers.size()) << testing::PrintToString(boxes);
    EXPECT_TRUE(settled_box(boxes[0])) << "told first: " << testing::PrintToString(boxes);
    EXPECT_EQ(boxes.back(), "Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?");
    if (std::string(a.what) == "Farklı Kaydet") {
      EXPECT_EQ(shown_at_dialog, std::vector<std::string>{boxes[0]}) << "told before the file dialog";
    }
    EXPECT_NE(std::find(asked.begin(), asked.end(), "BR1.QXD"), asked.end()) << testing::PrintToString(asked);
    EXPECT_EQ(corn_on_disk(), (std::vector<double>{17.25, 17.25, 17.25}));
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// The set's open reads its files under the data folder's read lock: the other
// program's save, begun while this program waits to read the fourth formula
// (held by a user's xBase tool for a moment), waits until the set is read, so
// the set is read as it was before that save, and the save then goes through.
TEST_F(BesideALiveSave, ASaveBegunWhileASetIsReadWaitsUntilItIsRead) {
  file_guard_testing::save_wait_ms = 20000;
  const fs::path fourth = set_of_four();
  const std::vector<double> read_before = corn_on_disk();
  const auto other = other_program("waiting");
  const int tool = ::open((data_folder() / "BR4.QXD").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(tool, 0);
  ASSERT_EQ(::flock(tool, LOCK_EX | LOCK_NB), 0);
  bool waited_for_the_read = false;
  let_go_on_wait = [&] {
    waited_for_the_read = other->begin();
    ::close(tool);
    let_go_on_wait = nullptr;
  };
  timed([&] { EXPECT_TRUE(mm().DOOPENFILE_MB(fourth.string())) << testing::PrintToString(box_texts()); });
  let_go_on_wait = nullptr;
  EXPECT_TRUE(waited_for_the_read) << "the other program's save waits for the read";
  EXPECT_EQ(told, kOneWait) << "this program's wait for the fourth formula";
  ASSERT_TRUE(mm().loaded());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(corn(*formula::mbset().formula(i)), read_before[i]) << i;
  EXPECT_TRUE(other->let_go()) << "its save went through once the set was read";
  EXPECT_EQ(corn_on_disk(), (std::vector<double>{17.25, 17.25, 17.25}));
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  EXPECT_TRUE(mm().FILECLOSE());
}

// A box shown while a set is read (a formula that cannot be read) lets the
// data folder's read lock go: when the other program saves the formulas read
// before it meanwhile, or is killed past the commit point of that save before
// it put them (the formulas as read, but the save a save that happened),
// the set is not opened with what it read, and the user is told to open it
// again; when nothing changed, it opens.
TEST_F(BesideALiveSave, WhatAnotherProgramSavedWhileABoxWaitedDuringASetsReadIsNotOpened) {
  const fs::path fourth = set_of_four();
  // The fourth formula cannot be read: its question comes after the others are read.
  std::ofstream(data_folder() / "BR4.QXD", std::ios::binary) << "bozuk";
  // The one question about it.
  const auto about_br4 = [](const std::string& text) { return text.starts_with("BR-4(BR4.QXD) Kod'lu formül okunamadı"); };
  enum class Meanwhile { Nothing, Saved, KilledPastItsCommit };
  // Killed last: what it left is settled by the next open.
  for (const Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Saved, Meanwhile::KilledPastItsCommit}) {
    SCOPED_TRACE(meanwhile == Meanwhile::Nothing ? "nothing changes during the box"
                 : meanwhile == Meanwhile::Saved ? "the other program saves during the box"
                                                 : "the other program is killed past its commit point during the box");
    restore();
    const bool killed = meanwhile == Meanwhile::KilledPastItsCommit;
    const auto other = other_program(killed ? "put BR1.QXD" : "removing .~BR1.QXD.lock");
    bool begun = false;
    script->on_show = [&](const MessageBoxRequest& box) -> std::optional<MsgAnswer> {
      if (meanwhile != Meanwhile::Nothing && about_br4(box.text)) {
        begun = other->begin();
        if (killed) {
          EXPECT_TRUE(other->kill());
        }
      }
      return std::nullopt;
    };
    script->clear();
    script->answer(MsgAnswer::Yes);  // on without the fourth formula
    const bool changed = meanwhile != Meanwhile::Nothing;
    EXPECT_EQ(mm().DOOPENFILE_MB(fourth.string()), !changed) << testing::PrintToString(box_texts());
    script->on_show = nullptr;
    EXPECT_EQ(begun, changed);
    if (killed) {
      for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD"})
        EXPECT_EQ(test::read_file(data_folder() / f), before[data_folder() / f]) << f << " is as the set read it";
    }
    const std::vector<std::string> boxes = box_texts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), about_br4)) << testing::PrintToString(boxes);
    if (changed) {
      EXPECT_EQ(boxes.back(), "DORDUNCU.QEN seti açılamadı: set okunurken başka bir program dosyalarını değiştirdi; "
                              "seti yeniden açınız.");
      EXPECT_FALSE(mm().loaded());
      EXPECT_TRUE(formula::mbset().members.empty());
    } else {
      EXPECT_TRUE(mm().loaded());
      script->clear();
      script->answer({MsgAnswer::No, MsgAnswer::No});
      EXPECT_TRUE(mm().FILECLOSE());
    }
    EXPECT_TRUE(other->let_go());
  }
}

// Two programs open at once where something is left to settle in the data
// folder (a lock file a killed program left), each holding the folder's read
// lock when it goes on to settle it first: neither waits for the other's read
// lock, and both open, a set of the formulas or one formula alike.
TEST_F(BesideALiveSave, TwoOpensThatSettleAtOnceBothOpen) {
  file_guard_testing::save_wait_ms = 20000;
  struct Case {
    const char* what;
    std::function<bool()> theirs, ours;
  };
  const Case cases[] = {
      {"sets", [this] { return mm().DOOPENFILE_MB(second.string()); },
       [this] { return mm().DOOPENFILE_MB(first.string()); }},
      {"formulas", [this] { return sm().DOOPENFILE_SB((data_folder() / "BR2.QXD").string()); },
       [this] { return sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const test::OutsideWrites killed;
      ASSERT_TRUE(write_file_atomically(FileGuard::lock_file_of(data_folder() / "BR9.QXD"), ""));
    }
    // The other program stops as it has taken the data folder's read lock
    // (after the farm folder's), before its settling.
    test::OtherProgram other(test::OtherProgram::Job{c.theirs, "read", [] {
                                                       test::lock_steps = [](const std::string& what) {
                                                         if (what == "read " + folder_set().DATAFOLDER.string())
                                                           test::OtherProgram::step("read");
                                                       };
                                                     }});
    ASSERT_TRUE(other.there());
    ASSERT_TRUE(other.begin());
    let_go_on_wait = [&] { other.go(); };
    timed([&] { EXPECT_TRUE(c.ours()) << testing::PrintToString(box_texts()); });
    let_go_on_wait = nullptr;
    EXPECT_TRUE(other.let_go()) << "the other program opened too";
    EXPECT_EQ(told, kOneWait);
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    if (mm().loaded()) {
      EXPECT_TRUE(mm().FILECLOSE());
    }
    if (sm().is_open()) sm().CLOSEDATA();
  }
}
