// Farklı Kaydet onto a formula another program saves while this program asks
// "… Dosyası mevcut!": the question about the other program's change fits a
// file this program never opened.
#include <gtest/gtest.h>

#include <fstream>

#include "formula/data_file.h"
#include "platform/folder_lock.h"
#include "single_fixture.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

TEST_F(SingleMixTest, SaveAsOntoAFileChangedSinceItWasAskedAboutSaysSoInWordsThatFit) {
  const fs::path ornek = example("ORNEK.QXD"), ornek2 = example("ORNEK2.QXD");
  ASSERT_TRUE(sm().DOOPENFILE_SB(ornek.string()));
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     99.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  std::vector<std::string> asked;
  sm().hooks.ask = [&](const Notice& question, MsgButtons) {
    asked.push_back(question.text);
    // Another program saves ORNEK2 while the user reads the question.
    std::string bytes = test::read_file(ornek2);
    bytes[3] = bytes[3] == 1 ? 2 : 1;
    const test::OutsideWrites other_program;
    std::ofstream(ornek2, std::ios::binary | std::ios::trunc) << bytes;
    return MsgAnswer::Yes;
  };
  sm().hooks.overwrite_changed = [&](const std::vector<fs::path>& files) {
    asked.push_back(formula::changed_on_disk_question(files));
    return true;
  };
  ASSERT_TRUE(sm().FKAYDET(ornek2.string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(asked, (std::vector<std::string>{"ORNEK2.QXD Dosyası mevcut!\n\nÜzerine yazılsın mı?",
                                             "ORNEK2.QXD dosyası, bu program ona son baktığından beri başka bir "
                                             "programca değiştirildi!\r\n\r\nDeğişikliklerinizi onun üzerine "
                                             "kaydetmek istiyor musunuz?"}));
}

} // namespace
