// A formula written whole over another program's save of it (Evet to "…
// başka bir programca değiştirildi!") gets the bytes of the same save made
// alone, none of the other program's: a formula's Kaydet, and a set's save.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "multi_fixture.h"
#include "platform/folder_lock.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class WholeWrites : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    set = saved_set("IKILI", {1, 2, 3}, *amounts);
    before = on_disk();
  }

  // Every file of the data folder, byte for byte.
  std::map<fs::path, std::string> on_disk() const {
    std::map<fs::path, std::string> all;
    for (const auto& e : fs::directory_iterator(data_folder()))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') all[e.path()] = test::read_file(e.path());
    return all;
  }
  // Files as someone outside the programs leaves them.
  static void put(const std::map<fs::path, std::string>& files) {
    const test::OutsideWrites outside;
    for (const auto& [file, bytes] : files) std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Another program's save of `file`: the same table, another date in its head.
  static void saved_by_another_program(const fs::path& file) {
    std::string bytes = test::read_file(file);
    bytes[3] = bytes[3] == 1 ? 2 : 1;
    put({{file, bytes}});
  }
  fs::path br(int n) const { return data_folder() / ("BR" + std::to_string(n) + ".QXD"); }

  fs::path set;
  std::map<fs::path, std::string> before;
};

TEST_F(WholeWrites, AFormulasKaydetOverAnotherProgramsSaveHasTheBytesOfTheSaveMadeAlone) {
  const auto saved = [&](bool beside_another) {
    put(before);
    EXPECT_TRUE(sm().DOOPENFILE_SB(br(1).string()));
    formula::sb().ingredients[0].cells[formula::YMPRICE] = "     99.000";
    formula::sb().mark_changed(formula::Formula::kIngredients);
    int asked = 0;
    sm().hooks.overwrite_changed = [&](const std::vector<fs::path>&) { return ++asked > 0; };
    if (beside_another) saved_by_another_program(br(1));
    EXPECT_TRUE(sm().KAYDET()) << testing::PrintToString(box_texts());
    EXPECT_EQ(asked, beside_another ? 1 : 0);
    sm().FILECLOSE_SB();
    return test::read_file(br(1));
  };
  const std::string alone = saved(false);
  ASSERT_NE(alone, before.at(br(1)));
  EXPECT_EQ(saved(true), alone);
}

TEST_F(WholeWrites, ASetsSaveOverAnotherProgramsSavesHasTheBytesOfTheSaveMadeAlone) {
  const auto saved = [&](bool beside_another) {
    put(before);
    EXPECT_TRUE(mm().DOOPENFILE_MB(set.string())) << testing::PrintToString(box_texts());
    change_set("12", "16.250");
    int asked = 0;
    mm().hooks.overwrite_changed = [&](const std::vector<fs::path>&) { return ++asked > 0; };
    if (beside_another)
      for (const fs::path& f : {br(1), br(3)}) saved_by_another_program(f);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas
    EXPECT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
    EXPECT_EQ(asked, beside_another ? 1 : 0);
    script->clear();
    EXPECT_TRUE(mm().FILECLOSE());
    return on_disk();
  };
  const auto alone = saved(false);
  ASSERT_NE(alone.at(br(1)), before.at(br(1)));
  const auto written = saved(true);
  for (const auto& [file, bytes] : alone) EXPECT_EQ(written.at(file), bytes) << file;
}

} // namespace
