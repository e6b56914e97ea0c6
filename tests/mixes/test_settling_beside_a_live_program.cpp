// Two programs on one data folder: one settles a save that a killed program
// left (its set file on a stick), the other opens the set and saves it at the
// same time. The settling is stopped before each of its file calls while the
// other program opens, changes and saves the set: the settling holds its
// record and the locks a live save takes on the files it checks and puts, so
// the other program's open or save is refused with true words and nothing
// changed, or, once the settling has let go, every file it saved keeps its
// bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "support/killed_child.h"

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

// The folders as the snapshot holds them, nothing else in them.
void restore_folders(const std::vector<fs::path>& folders, const FolderBytes& all) {
  for (const fs::path& folder : folders)
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
  for (const auto& [path, bytes] : all) std::ofstream(path, std::ios::binary) << bytes;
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
