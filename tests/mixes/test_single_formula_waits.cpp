// One formula in the single-formula windows beside another program that is
// saving it: the waits of one command (Kaydet's save and its table opened
// again; an open's save of the file closed first and the open itself) share
// one allowance, so the command is refused within one wait, not two.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formula/formula_model.h"
#include "platform/file_guard.h"
#include "single_fixture.h"
#include "support/allowance.h"
#include "support/other_program.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr int kFormulaWait = 1000;
constexpr const char* kFormulaSaving = " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";

class SingleFormulaWaits : public SingleMixTest {
protected:
  void SetUp() override {
    SingleMixTest::SetUp();
    first = example("BIR.QXD");
    second = example("IKI.QXD");
    file_guard_testing::save_wait_ms = kFormulaWait;
  }
  void TearDown() override {
    file_guard_testing::save_wait_ms = 5000;
    SingleMixTest::TearDown();
  }

  // The formula open in the windows, with a change to save.
  void open_and_change(const fs::path& file) {
    script->clear();
    ASSERT_TRUE(sm().DOOPENFILE_SB(file.string())) << testing::PrintToString(box_texts());
    formula::sb().ingredients[0].cells[formula::YMPRICE] = "     13.000";
    formula::sb().mark_changed(formula::Formula::kIngredients);
  }

  fs::path first, second;
};

// Held by the other program's save while it lives: the save locks of the
// files it takes, and the tables it takes alone once it can have them.
struct HeldBySave {
  std::vector<SaveHold> holds;
  std::vector<int> tables;
};

// Takes the table of `file` alone as a save does, once this program's own
// use of it (the windows' table, closed by the save) lets it.
void take_table_when_free(HeldBySave& held, const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) ::_exit(6);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  held.tables.push_back(fd);
}

// In the other program: keeps what it holds until this program's test is done
// with it (makes the file `done`), a minute at most.
void hold_until(const fs::path& done) {
  for (int i = 0; i < 6000 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

// Kaydet meets another program's save of the file (its save lock, and its
// table once this program's windows let go of it): the save waits and is
// refused, and opening the table again after it waits within the same
// allowance.
TEST_F(SingleFormulaWaits, KaydetIsRefusedWithinOneWait) {
  static HeldBySave held;
  const fs::path done = data_folder() / "done";
  // Made before this program opens the file; its save begins once the file is open here.
  test::OtherProgram other(test::OtherProgram::Job{[&] {
    std::string why;
    if (!held.holds.emplace_back().take(first, FileGuard::Use::Shared, &why)) return false;
    std::thread([&] { take_table_when_free(held, first); }).detach();
    hold_until(done);
    return true;
  }});
  ASSERT_TRUE(other.there());
  open_and_change(first);
  ASSERT_TRUE(other.begin());
  // Its save lock taken.
  ASSERT_TRUE(test::wait_until([&] { return held_elsewhere(first) == HeldElsewhere::Saving; }));
  script->clear();
  {
    const test::WaitTime time;
    EXPECT_FALSE(sm().KAYDET());
    EXPECT_EQ(time.taken(), std::chrono::milliseconds(kFormulaWait)) << "one wait for the save and the table opened again";
  }
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().front(), "BIR.QXD dosyası kaydedilemedi! : BIR.QXD" + std::string(kFormulaSaving));
  EXPECT_TRUE(formula::sb().LFYMDEG()) << "the change stays to be saved";
  std::ofstream(done).close();
  EXPECT_TRUE(other.let_go());
  script->clear();
  script->answer(MsgAnswer::No);
  sm().FILECLOSE_SB();
}

// Another file opened while one with changes is open: its save (Yes) waits
// for the other program's save of it, which ends a little before a wait would,
// and the open then meets that program's save of the new file: the open is
// refused at the end of the one allowance of the command, not after a wait of
// its own.
TEST_F(SingleFormulaWaits, AnOpenAfterSavingTheFileOpenBeforeIsRefusedWithinOneWait) {
  static HeldBySave held;
  const fs::path done = data_folder() / "done";
  test::OtherProgram other(test::OtherProgram::Job{[&] {
    std::string why;
    // The file to open: its save lock and its table, which nobody has open here.
    if (!held.holds.emplace_back().take(second, FileGuard::Use::Shared, &why)) return false;
    take_table_when_free(held, second);
    if (!held.holds.emplace_back().take(first, FileGuard::Use::Shared, &why)) return false;
    test::OtherProgram::step("held");
    held.holds.back().release();
    hold_until(done);
    return true;
  }, "held"});
  ASSERT_TRUE(other.there());
  open_and_change(first);
  const std::string before = test::read_file(first);
  ASSERT_TRUE(other.begin());
  script->clear();
  script->answer(MsgAnswer::Yes);  // save the file open before
  {
    // The file open here is let go a little before a wait would end.
    bool gone_on = false;
    const test::WaitTime time([&](std::chrono::milliseconds taken) {
      if (gone_on || taken < std::chrono::milliseconds(kFormulaWait * 8 / 10)) return;
      gone_on = true;
      other.go();
      EXPECT_TRUE(test::wait_until([&] { return held_elsewhere(first) == HeldElsewhere::No; }));
    });
    EXPECT_FALSE(sm().DOOPENFILE_SB(second.string()));
    EXPECT_TRUE(gone_on);
    EXPECT_LE(time.taken(), std::chrono::milliseconds(kFormulaWait)) << "one wait for the save and the open";
  }
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), "IKI.QXD veri dosyası açılamadı! : IKI.QXD" + std::string(kFormulaSaving));
  EXPECT_FALSE(test::read_file(first) == before) << "the file open before saved";
  std::ofstream(done).close();
  EXPECT_TRUE(other.let_go());
}

// A formula open in another program's single-formula window is opened here
// too, and named so at once, not first at a save; once that window closes it,
// it opens without a word.
TEST_F(SingleFormulaWaits, AFormulaOpenInAnotherProgramsWindowIsNamedAtItsOpen) {
  test::OtherProgram other(test::OtherProgram::Job{[&] {
                                                     if (!sm().DOOPENFILE_SB(first.string())) return false;
                                                     test::OtherProgram::step("opened");
                                                     return true;
                                                   },
                                                   "opened"});
  ASSERT_TRUE(other.there());
  ASSERT_TRUE(other.begin());
  script->clear();
  ASSERT_TRUE(sm().DOOPENFILE_SB(first.string()));
  ASSERT_EQ(box_texts(), std::vector<std::string>{"BIR.QXD dosyası başka bir programda açık; burada da açıldı. "
                                                  "Dosyayı iki programda birden değiştirirseniz, sonra kaydeden "
                                                  "program öncekinin değişikliklerinin üzerine yazmadan önce sorar."});
  EXPECT_EQ(script->shown()[0].title, "Uyarı...");
  ASSERT_TRUE(sm().FILECLOSE_SB());
  EXPECT_TRUE(other.let_go());

  script->clear();
  ASSERT_TRUE(sm().DOOPENFILE_SB(first.string()));
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
}
