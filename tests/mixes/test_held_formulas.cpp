// A new set (Dosya > Yeni) of five formulas beside another program that has
// some of their tables in use: the formulas it cannot read are told in one box
// for the command, each named once with why in held_elsewhere_text's words. A
// set file another program reads for a moment is waited for at the set's open.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/file_guard.h"
#include "platform/table/dbf_table.h"
#include "support/other_program.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr const char* kOpenThere = " dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.";

class HeldFormulas : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    amounts = five_formulas();
    script_prompts();
    chosen = mixes::NewSetChoice{{1, 2, 3, 4, 5}, "Besli"};
    file_guard_testing::save_wait_ms = 300;
  }
  void TearDown() override {
    file_guard_testing::save_wait_ms = 5000;
    MultiMixTest::TearDown();
  }

  // Dosya > Yeni, its waits sharing one allowance as a command's do.
  static bool yeni() {
    const SaveWaits command;
    return mm().FILENEW();
  }

  // A formula's line in the box: its code and file, and why it was not read.
  static std::string line(int n) {
    const std::string file = "BR" + std::to_string(n) + ".QXD";
    return "BR-" + std::to_string(n) + "(" + file + "): " + file + kOpenThere;
  }
};

// Another program that has the tables of formulas `numbers` open for itself
// (a user's xBase tool, a read that outlasts the wait), until it is let go.
test::OtherProgram::Job holding(std::vector<int> numbers, fs::path folder) {
  return {[] { return true; }, {}, [numbers, folder] {
            static std::vector<std::unique_ptr<DbfTable>> held;
            for (const int n : numbers)
              if (!held.emplace_back(std::make_unique<DbfTable>())->open(folder / ("BR" + std::to_string(n) + ".QXD")))
                ::_exit(5);
          }};
}

} // namespace

TEST_F(HeldFormulas, EveryFormulaHeldIsOneBoxThatNamesThemAll) {
  test::OtherProgram other(holding({1, 2, 3, 4, 5}, data_folder()));
  ASSERT_TRUE(other.there());
  script->clear();
  EXPECT_FALSE(yeni());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Yeter sayıda formül okunmadı...\r\n\r\n" + line(1) + "\r\n" + line(2) +
                                                  "\r\n" + line(3) + "\r\n" + line(4) + "\r\n" + line(5)});
  EXPECT_FALSE(mm().loaded());
  EXPECT_TRUE(other.let_go());
}

TEST_F(HeldFormulas, TwoFormulasHeldAreOneQuestionAndEvetOpensTheSetWithoutThem) {
  test::OtherProgram other(holding({2, 4}, data_folder()));
  ASSERT_TRUE(other.there());
  script->clear();
  script->answer(MsgAnswer::Yes);
  EXPECT_TRUE(yeni());
  const std::string question = "2 formül okunamadı:\r\n\r\n" + line(2) + "\r\n" + line(4) +
                               "\r\n\r\nDevam edilirse bu formüller sette kalır: okunamadıkları sürece çözüme katılmaz, "
                               "set kaydedilince set dosyasına okundukları gibi yazılır (setten Formül Ekle-Çıkar ile "
                               "çıkarılabilir).\r\n\r\nBuna rağmen, devam edilsin mi?";
  EXPECT_EQ(box_texts(), std::vector<std::string>{question});
  ASSERT_TRUE(mm().loaded());
  const formula::SetDocument& set = formula::mbset();
  ASSERT_EQ(set.members.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(set.members[i].unreadable, i == 1 || i == 3) << i;

  // Hayır to the same question: nothing more is said, and no set opens.
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
  script->clear();
  script->answer(MsgAnswer::No);
  EXPECT_FALSE(yeni());
  EXPECT_EQ(box_texts(), std::vector<std::string>{question});
  EXPECT_FALSE(mm().loaded());
  EXPECT_TRUE(other.let_go());
}

TEST_F(HeldFormulas, ASetFileAnotherProgramReadsForAMomentIsWaitedForAtItsOpen) {
  script->clear();
  script->answer(MsgAnswer::Yes);  // the set file
  set_name = "BESLI";
  ASSERT_TRUE(mm().FILENEW());
  ASSERT_TRUE(mm().FILECLOSE());
  const fs::path set_file = data_folder() / "BESLI.QEN";
  test::ReadOfAMoment other(set_file);
  script->clear();
  EXPECT_TRUE(mm().DOOPENFILE_MB(set_file.string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(other.waits, (std::vector<bool>{true, false}));
  EXPECT_TRUE(mm().loaded());
  EXPECT_TRUE(other.let_go());
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  EXPECT_TRUE(mm().FILECLOSE());
}
