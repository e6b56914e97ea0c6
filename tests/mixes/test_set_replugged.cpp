// A set file on a removable disk pulled and plugged back while its set is open:
// the new mount gives its files new device and inode numbers but the same
// bytes. Kaydet saves without asking about another program's change, leaves no
// lock file on the disk, and another program's real change is still found. And
// the disk pulled while Kaydet writes the set file: nothing saved, told.
#include <gtest/gtest.h>

#include <fstream>

#include <map>

#include "formula/set_document.h"
#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "support/io_fault.h"
#include "support/record_copies.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

std::vector<std::string> lock_and_hidden_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
  return names;
}

class SetReplugged : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    mm().hooks.overwrite_changed = [this](const std::vector<fs::path>& files) {
      asked.insert(asked.end(), files.begin(), files.end());
      return false;
    };
    set_name = "HAFTA";
    ASSERT_TRUE(mm().FILENEW());
    script->answer(MsgAnswer::Yes);  // the set file
    ASSERT_TRUE(mm().FILECLOSE());
    script->clear();
    fs::rename(data_folder() / "HAFTA.QEN", file);
  }

  const fs::path stick = test::fresh_dir("disk") / "Setler";
  const fs::path file = (fs::create_directories(stick), stick / "HAFTA.QEN");
  std::vector<fs::path> asked;
};

TEST_F(SetReplugged, KaydetSavesWithoutAQuestionAndLeavesNoLockFile) {
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
  change_set("12", "15.5");
  const std::string before = test::read_file(file);
  test::renumber(stick);  // pulled and plugged back: new numbers, the same bytes
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  EXPECT_TRUE(mm().FILESAVE());
  EXPECT_EQ(asked, std::vector<fs::path>{});
  EXPECT_NE(test::read_file(file), before);
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(lock_and_hidden_in(stick), std::vector<std::string>{});
}

TEST_F(SetReplugged, AnotherProgramsChangeIsStillFound) {
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
  change_set("13", "16.5");
  // Plugged back, then changed elsewhere: one byte of the description.
  test::renumber(stick);
  std::string theirs = test::read_file(file);
  const std::size_t at = theirs.find("Etlik Seti");
  ASSERT_NE(at, std::string::npos);
  theirs[at] = 'e';
  ASSERT_TRUE(write_file_atomically(file, theirs));
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(asked, std::vector<fs::path>{file});
  EXPECT_EQ(test::read_file(file), theirs);
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(lock_and_hidden_in(stick), std::vector<std::string>{});
}

// The disk pulled while Kaydet writes the set file (after the formulas, from
// the data folder's copy): the formulas are put back, the box says nothing was
// saved, and the set keeps its changes for the next Kaydet.
TEST_F(SetReplugged, ADiskPulledWhileTheSetFileIsWrittenLeavesEverythingOld) {
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
  change_set("14", "17.5");
  std::map<fs::path, std::string> before;
  for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD"}) before[data_folder() / f] = test::read_file(data_folder() / f);
  before[file] = test::read_file(file);
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  {
    test::ScopedIoFault pulled([&](io_testing::Step step, const fs::path& p) {
      return step == io_testing::Step::Rename && p == file ? EIO : 0;
    });
    EXPECT_FALSE(mm().FILESAVE());
  }
  for (const auto& [f, bytes] : before) EXPECT_EQ(test::read_file(f), bytes) << f;
  ASSERT_FALSE(box_texts().empty());
  EXPECT_NE(box_texts().back().find("Setin dosyalarından hiçbiri değiştirilmedi."), std::string::npos)
      << box_texts().back();
  EXPECT_TRUE(formula::mbset().LSETDEG());
  EXPECT_EQ(lock_and_hidden_in(data_folder()), std::vector<std::string>{});
  script->clear();
  script->answer(MsgAnswer::Yes);
  EXPECT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
  EXPECT_NE(test::read_file(file), before.at(file));
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(lock_and_hidden_in(stick), std::vector<std::string>{});
}

// A writer's temporary of the set file that a write cut off by a pulled disk
// (or a kill) left on it, found when the disk is back: the set's close removes
// it, and so does its open; another file's temporary there is left alone.
TEST_F(SetReplugged, ATemporaryOfTheSetFileLeftOnItsDiskGoesWhenTheSetIsClosedOrOpened) {
  const std::string left = "." + file.filename().string() + ".~zvAbC123", other = ".BASKA.QEN.~zvXyZ789";
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
  for (const std::string& name : {left, other}) std::ofstream(stick / name, std::ios::binary) << "yarım";
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
  EXPECT_FALSE(fs::exists(stick / left)) << "closed";
  EXPECT_TRUE(fs::exists(stick / other));
  std::ofstream(stick / left, std::ios::binary) << "yarım";
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string()));
  EXPECT_FALSE(fs::exists(stick / left)) << "opened";
  EXPECT_TRUE(fs::exists(stick / other));
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
}

} // namespace
