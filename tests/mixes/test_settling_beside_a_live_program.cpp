// Two programs on one data folder: one settles a save that a killed program
// left (its set file on a stick), the other opens the set and saves it at the
// same time. The settling is stopped before each of its file calls while the
// other program opens, changes and saves the set: the settling holds the data
// folder, its record and the locks a live save takes on the files it checks
// and puts, so the other program's open or save is refused with true words and
// nothing changed, or, once the settling has let go, every file it saved keeps
// its bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/change_record.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "support/allowance.h"
#include "support/killed_child.h"
#include "support/other_program.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

using FolderBytes = std::map<fs::path, std::string>;

// Every regular file of the folders, hidden ones too, byte for byte.
FolderBytes folder_bytes(const std::vector<fs::path>& folders) {
  FolderBytes all;
  for (const fs::path& folder : folders)
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file() && !e.is_symlink()) all[e.path()] = test::read_file(e.path());
  return all;
}

// The folders as the snapshot holds them, nothing else in them (but the lock
// files there, with `keep_lock_files`: those of a set this program has open).
void restore_folders(const std::vector<fs::path>& folders, const FolderBytes& all, bool keep_lock_files = false) {
  for (const fs::path& folder : folders)
    for (const auto& e : fs::directory_iterator(folder))
      if (!(keep_lock_files && is_lock_file_name(e.path().filename().string()))) fs::remove_all(e.path());
  for (const auto& [path, bytes] : all)
    if (!(keep_lock_files && is_lock_file_name(path.filename().string()) && fs::exists(path)))
      std::ofstream(path, std::ios::binary) << bytes;
}

// Whether the folder holds a change's record.
bool holds_a_record(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (is_intent_name(e.path().filename().string())) return true;
  return false;
}

// A box says that another program has the file or is saving it.
bool said_by_another_program(const std::vector<std::string>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(),
                     [](const std::string& b) { return b.find("başka bir program") != std::string::npos; });
}

class SettlingBesideALiveProgram : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    file_guard_testing::save_wait_ms = 50;
  }
  void TearDown() override {
    file_guard_testing::save_wait_ms = 5000;
    io_testing::fault = nullptr;
    MultiMixTest::TearDown();
  }

  // The start's settling of the data folder in a child, stopped before its
  // file call `stop` (0: never) until the parent writes to `go`; it writes to
  // `stopped` when it stops, and the number of its file calls when it ends.
  pid_t settle_in_child(int stop, int stopped, int go) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    int calls = 0;
    io_testing::fault = [&](io_testing::Step, const fs::path&) {
      char c = 's';
      if (++calls == stop && (::write(stopped, &c, 1) != 1 || ::read(go, &c, 1) != 1)) _exit(3);
      return 0;
    };
    std::string error;
    formula::settle_data_folder(data_folder(), &error);
    io_testing::fault = nullptr;
    const std::string count = std::to_string(calls) + "\n";
    _exit(::write(stopped, count.data(), count.size()) == ssize_t(count.size()) ? 0 : 2);
  }

  // A child settling the data folder, stopped before its file call `stop`
  // until go() (when it stops at all).
  struct StoppedSettling {
    int stopped[2] = {-1, -1}, go[2] = {-1, -1};
    pid_t pid = -1;
    bool at_stop = false;
    StoppedSettling(SettlingBesideALiveProgram& test, int stop) {
      EXPECT_EQ(::pipe(stopped), 0);
      EXPECT_EQ(::pipe(go), 0);
      pid = test.settle_in_child(stop, stopped[1], go[0]);
      char c = 0;
      at_stop = ::read(stopped[0], &c, 1) == 1 && c == 's';
    }
    // Lets it go on to its end, which must be a clean one.
    void finish() {
      if (pid < 0) return;
      if (at_stop) {
        EXPECT_EQ(::write(go[1], "g", 1), 1);
      }
      int status = 0;
      ::waitpid(std::exchange(pid, -1), &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ~StoppedSettling() {
      finish();
      for (int fd : {stopped[0], stopped[1], go[0], go[1]}) ::close(fd);
    }
  };

  // A set of the three formulas whose set file lies on a stick, and its save
  // killed before it put any formula; the data folder's settling then puts
  // them and writes the set file. `settled`: the folders as that leaves them.
  void killed_save_on_a_stick(FolderBytes* settled) {
    stick = test::fresh_dir("USB");
    set_file = stick / "MILL.QEN";
    fs::rename(saved_set("MILL", {1, 2, 3}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}}), set_file);
    second_set = saved_set("IKINCI", {1, 2, 3}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}});
    kill_set_save_at(set_file, "put BR1.QXD", "8", "16.000");
    folders = {data_folder(), stick};
    formulas = {data_folder() / "BR1.QXD", data_folder() / "BR2.QXD", data_folder() / "BR3.QXD"};
    killed_left = folder_bytes(folders);
    std::string error;
    ASSERT_TRUE(formula::settle_data_folder(data_folder(), &error)) << error;
    *settled = folder_bytes(folders);
    for (const fs::path& f : formulas) ASSERT_NE(settled->at(f), killed_left.at(f)) << f << ": the save changes it";
    restore_folders(folders, killed_left);
  }

  // How many of the formulas the settling has put.
  int formulas_put(const FolderBytes& settled) const {
    int put = 0;
    for (const fs::path& f : formulas) put += test::read_file(f) == settled.at(f);
    return put;
  }

  fs::path stick, set_file, second_set;
  std::vector<fs::path> folders, formulas;
  FolderBytes killed_left;
};

} // namespace

TEST_F(SettlingBesideALiveProgram, NeverPutsAFileOverOneTheOtherProgramSaved) {
  const fs::path stick = test::fresh_dir("USB");
  const fs::path file = stick / "MILL.QEN";
  fs::rename(saved_set("MILL", {1, 2, 3}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}}), file);
  kill_set_save_at(file, "put BR1.QXD", "8", "16.000");
  const std::vector<fs::path> folders = {data_folder(), stick};
  const std::vector<fs::path> files = {file, data_folder() / "BR1.QXD", data_folder() / "BR2.QXD",
                                       data_folder() / "BR3.QXD"};
  const FolderBytes killed_left = folder_bytes(folders);

  // The settling of a save killed half-way, and of one that waited for its
  // stick since an earlier start (only its set file is left to write).
  for (const bool waited : {false, true}) {
    SCOPED_TRACE(waited ? "a save that waited" : "a save killed half-way");
    restore_folders(folders, killed_left);
    if (waited) {
      const fs::path away = stick.parent_path() / "cekildi";
      fs::rename(stick, away);
      std::string error;
      std::vector<WaitingSave> waiting;
      ASSERT_TRUE(formula::settle_data_folder(data_folder(), &error, nullptr, &waiting)) << error;
      ASSERT_EQ(waiting.size(), 1u);
      fs::rename(away, stick);
    }
    const FolderBytes before_settling = folder_bytes(folders);
    int refused = 0, saved = 0;
    for (int stop = 1;; ++stop) {
      SCOPED_TRACE("the settling stopped before its file call " + std::to_string(stop));
      restore_folders(folders, before_settling);
      int stopped[2], go[2];
      ASSERT_EQ(::pipe(stopped), 0);
      ASSERT_EQ(::pipe(go), 0);
      const pid_t pid = settle_in_child(stop, stopped[1], go[0]);
      char c = 0;
      const bool at_stop = ::read(stopped[0], &c, 1) == 1 && c == 's';
      if (at_stop) {
        // The other program opens the set, changes it and saves it.
        const FolderBytes before = folder_bytes({stick, data_folder()});
        std::map<fs::path, std::string> now;
        script->clear();
        script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // reminded again; were any other question asked
        if (mm().DOOPENFILE_MB(file.string())) {
          change_set("9", "17.250");
          script->clear();
          script->answer(MsgAnswer::Yes);  // the formulas
          const bool ok = mm().FILESAVE();
          for (const fs::path& f : files) now[f] = test::read_file(f);
          if (ok) {
            ++saved;
          } else {
            ++refused;
            for (const fs::path& f : files) EXPECT_TRUE(now[f] == before.at(f)) << f << ": a refused save changes nothing";
            EXPECT_TRUE(said_by_another_program(box_texts()))
                << testing::PrintToString(box_texts());
          }
          script->clear();
          script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});  // nothing more saved
          EXPECT_TRUE(mm().FILECLOSE());
        } else {
          ++refused;
          EXPECT_TRUE(said_by_another_program(box_texts()))
              << testing::PrintToString(box_texts());
        }
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        for (const auto& [f, bytes] : now) {
          if (bytes != before.at(f)) {
            EXPECT_TRUE(test::read_file(f) == bytes) << f << ": saved by the other program, then written over";
          }
        }
      } else {
        int status = 0;
        ::waitpid(pid, &status, 0);
      }
      ::close(stopped[0]);
      ::close(stopped[1]);
      ::close(go[0]);
      ::close(go[1]);
      if (!at_stop) break;
    }
    EXPECT_GT(refused, 0);
    std::cout << "[ stops    ] " << (waited ? "waited" : "killed") << ": " << refused << " saves refused, " << saved
              << " saved after the settling let go\n";
  }
}

// Another program, with a second set of the same formulas open (its set file in
// the data folder, a price changed), saves it while the settling holds them
// before it has put any: the save is refused in the folder's busy words after
// one wait, and nothing is put over anything: at the end the killed save's set
// is whole with its formulas, and the second set is as it was before its
// refused save.
TEST_F(SettlingBesideALiveProgram, HoldsTheFormulasAgainstASaveOfAnotherSetOfThem) {
  FolderBytes settled;
  killed_save_on_a_stick(&settled);
  file_guard_testing::save_wait_ms = 100;
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes});
  // Open before the other program's settling begins (a set of formulas at work
  // is not opened); its open settled the killed save, which is put back.
  ASSERT_TRUE(mm().DOOPENFILE_MB(second_set.string())) << testing::PrintToString(box_texts());
  restore_folders(folders, killed_left, true);
  change_set("9", "17.250");
  {
    StoppedSettling settling(*this, 1);
    ASSERT_TRUE(settling.at_stop);
    ASSERT_EQ(formulas_put(settled), 0) << "stopped before it puts a formula";
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    const test::WaitsBegun waits;
    EXPECT_FALSE(mm().FILESAVE());
    EXPECT_EQ(waits.count(), 1) << "one wait";
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Set kaydedilemedi: " + data_folder_busy()});
    for (const fs::path& f : formulas) EXPECT_TRUE(test::read_file(f) == killed_left.at(f)) << f;
    EXPECT_TRUE(test::read_file(second_set) == killed_left.at(second_set));
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});  // nothing more saved
    EXPECT_TRUE(mm().FILECLOSE());
  }
  for (const fs::path& f : formulas) EXPECT_TRUE(test::read_file(f) == settled.at(f)) << f << ": as the killed save made it";
  EXPECT_TRUE(test::read_file(set_file) == settled.at(set_file));
  EXPECT_TRUE(test::read_file(second_set) == killed_left.at(second_set));
}

// Neither the set whose save is being settled nor another set of the same
// formulas is opened while the settling holds the data folder: before it puts
// a formula, with some put and others not, and after. Nothing of either set
// is read.
TEST_F(SettlingBesideALiveProgram, TheSetWhoseSaveIsSettledIsNotOpenedHalfWay) {
  FolderBytes settled;
  killed_save_on_a_stick(&settled);
  std::set<int> put_when_refused;
  for (int stop = 1;; ++stop) {
    SCOPED_TRACE("the settling stopped before its file call " + std::to_string(stop));
    restore_folders(folders, killed_left);
    StoppedSettling settling(*this, stop);
    if (!settling.at_stop) break;
    if (!holds_a_record(data_folder())) continue;
    const int put = formulas_put(settled);
    for (const fs::path& set : {second_set, set_file}) {
      script->clear();
      EXPECT_FALSE(mm().DOOPENFILE_MB(set.string()));
      EXPECT_EQ(box_texts(), std::vector<std::string>{set.filename().string() + " seti açılamadı: " +
                                                      data_folder_busy()});
      EXPECT_FALSE(mm().loaded());
      EXPECT_TRUE(formula::mbset().members.empty());
      if (mm().loaded()) {
        script->clear();
        script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});
        mm().FILECLOSE();
      }
    }
    put_when_refused.insert(put);
  }
  EXPECT_TRUE(put_when_refused.count(0)) << "before it puts a formula";
  EXPECT_TRUE(put_when_refused.count(1) || put_when_refused.count(2)) << "with some formulas put and others not";
  EXPECT_TRUE(put_when_refused.count(3)) << "with every formula put";
}

// Another program's start settles the save a killed program left, and is held
// at each of its steps while it holds that save's record: before each of its
// file calls and as it takes each file's save lock. This program's Kaydet and
// Kapat (Evet) of another set of the same formulas, and its open of one of
// them, wait for it. Let go on from the wait, it ends that save, and this
// program then asks before writing over the formulas the save put (Hayır
// leaves them as the save made them), or opens the formula as the save made
// it and saves it asking nothing. Killed there instead, its settling is ended
// here first, told as a program's that stopped, and asked about alike.
TEST_F(SettlingBesideALiveProgram, ASettlingHeldAtEachStepIsWaitedForOrEndedHereAndItsSaveAskedAbout) {
  FolderBytes settled;
  killed_save_on_a_stick(&settled);
  // Long enough for the rest of the settling, syncs and all.
  file_guard_testing::save_wait_ms = 20000;
  std::vector<fs::path> asked;
  overwrite_answered_hayir(&asked);
  std::vector<bool> told;
  std::function<void()> on_wait;
  set_save_wait_notice([&](bool waiting) {
    told.push_back(waiting);
    if (waiting && on_wait) std::exchange(on_wait, nullptr)();
  });
  const auto stopped_program = [](const std::vector<std::string>& boxes) {
    return std::any_of(boxes.begin(), boxes.end(), [](const std::string& b) {
      return b.starts_with("Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin "
                           "ortasında kapanmıştı.");
    });
  };
  enum class Action { FormulaOpen, Kaydet, Kapat };
  std::set<std::string> held_at;
  for (const Action action : {Action::FormulaOpen, Action::Kaydet, Action::Kapat}) {
    if (action != Action::FormulaOpen && !mm().loaded()) {
      // The set is read as it was before the killed save (its record aside meanwhile).
      restore_folders(folders, killed_left);
      for (const auto& e : fs::directory_iterator(data_folder()))
        if (is_intent_name(e.path().filename().string())) fs::rename(e.path(), stick.parent_path() / "kayit");
      script->clear();
      ASSERT_TRUE(mm().DOOPENFILE_MB(second_set.string())) << testing::PrintToString(box_texts());
      change_set("9", "17.250");
    }
    std::vector<std::string> stops = {"save lock BR1.QXD", "save lock BR2.QXD", "save lock BR3.QXD",
                                      "save lock MILL.QEN"};
    for (int n = 1; n <= 60; ++n) stops.push_back("io " + std::to_string(n));
    // The file calls come in order: past the first that the settling does not
    // make while it holds the record, no later one holds it either.
    bool past_the_record = false;
    for (const std::string& stop : stops)
      for (const bool killed : {false, true}) {
        if (past_the_record) break;
        SCOPED_TRACE(std::string(action == Action::FormulaOpen ? "a formula's open" :
                                 action == Action::Kaydet      ? "Kaydet"
                                                               : "Kapat") +
                     ", the other program's settling " + (killed ? "killed" : "let go on") + " at " + stop);
        restore_folders(folders, killed_left, mm().loaded());
        test::OtherProgram other(test::OtherProgram::Job{
            [this] {
              std::string why;
              return formula::settle_data_folder(data_folder(), &why);
            },
            stop, [] {
              file_guard_testing::took_save_lock = [](const fs::path& file) {
                test::OtherProgram::step("save lock " + file.filename().string());
              };
            }});
        ASSERT_TRUE(other.there());
        if (!other.begin() || !holds_a_record(data_folder())) {
          past_the_record = stop.starts_with("io ");
          continue;  // no such step, or one past the record's removal
        }
        held_at.insert(stop);
        on_wait = [&] {
          if (!killed) other.go();
          else EXPECT_TRUE(other.kill());
        };
        told.clear();
        script->clear();
        asked.clear();
        if (action == Action::FormulaOpen) {
          ASSERT_TRUE(sm().DOOPENFILE_SB(formulas[0].string())) << testing::PrintToString(box_texts());
          EXPECT_DOUBLE_EQ(text_to_number(formula::trim(ingredient(formula::sb(), "Mısır").cells[formula::YMPRICE])),
                           16.0)
              << "as the save made it";
          ingredient(formula::sb(), "Mısır").cells[formula::YMPRICE] = "     18.500";
          formula::sb().mark_changed(formula::Formula::kIngredients);
          EXPECT_TRUE(sm().KAYDET()) << testing::PrintToString(box_texts());
          sm().CLOSEDATA();
          EXPECT_EQ(asked, std::vector<fs::path>{});
        } else {
          if (action == Action::Kaydet) {
            script->answer(MsgAnswer::Yes);  // the formulas
            EXPECT_FALSE(mm().FILESAVE());
          } else {
            script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // the set file, the formulas
            EXPECT_FALSE(mm().FILECLOSE());
          }
          EXPECT_EQ(asked, (std::vector<fs::path>{"BR1.QXD", "BR2.QXD", "BR3.QXD"})) << testing::PrintToString(box_texts());
          EXPECT_EQ(formulas_put(settled), 3) << "as the save made them";
          EXPECT_TRUE(test::read_file(second_set) == killed_left.at(second_set));
          EXPECT_TRUE(mm().loaded() && formula::mbset().LSETDEG()) << "the set stays open with its changes";
        }
        EXPECT_EQ(told, (std::vector<bool>{true, false})) << "one wait";
        EXPECT_EQ(stopped_program(box_texts()), killed) << testing::PrintToString(box_texts());
        EXPECT_TRUE(test::read_file(set_file) == settled.at(set_file)) << "the set file the save wrote";
        EXPECT_FALSE(holds_a_record(data_folder()));
        on_wait = nullptr;
      }
    EXPECT_TRUE(past_the_record) << "held up to the record's removal";
  }
  for (const char* lock : {"save lock BR1.QXD", "save lock BR2.QXD", "save lock BR3.QXD", "io 1"})
    EXPECT_TRUE(held_at.count(lock)) << lock;
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});
  EXPECT_TRUE(mm().FILECLOSE());
  set_save_wait_notice(nullptr);
}
