// Another program (a child process running the program's own commands) saves
// the formulas that this program has open, solved with its own figures; this
// program's save over them, once its user says Evet to the question about
// them, writes each formula file as this program writes its formula alone:
// none of the other program's bytes (its solution columns, its saved cost)
// stay beside this program's rows.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formula/data_file.h"
#include "formula/set_document.h"
#include "multi_fixture.h"
#include "optimizer/result_copy.h"
#include "optimizer/optimizer_state.h"
#include "support/other_program.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

const char* const kFormulas[] = {"BR1.QXD", "BR2.QXD", "BR3.QXD"};

class WrittenWholeOverAnotherSave : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    const std::vector<mixes::AmountRow> rows{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}};
    mine = saved_set("BIRINCI", {1, 2, 3}, rows);
    theirs = saved_set("KILL2", {1, 2, 3}, rows);
    for (const fs::path& f : files()) before[f] = test::read_file(f);
  }

  std::vector<fs::path> files() const {
    std::vector<fs::path> all{mine, theirs};
    for (const char* f : kFormulas) all.push_back(data_folder() / f);
    return all;
  }
  void restore() {
    for (const auto& [f, bytes] : before) std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
  }

  // Corn's row code in the open set.
  static int corn_code() {
    for (const formula::SetWideRow& r : formula::mbset().set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") return formula::row_code(r.cells);
    return 0;
  }

  // The other program: KILL2 opened, BR-1's amount and corn's price changed,
  // the set solved and saved with its formulas (Kaydet, Evet).
  test::OtherProgram::Job set_saved_by_the_other_program() {
    return {[] { return mm().FILESAVE(); }, "", [this] {
              script->clear();
              if (!mm().DOOPENFILE_MB(theirs.string())) ::_exit(5);
              std::string why;
              if (!mm().set_amounts({{"BR-1", "14"}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) ::_exit(6);
              if (formula::set_shared_price(formula::mbset(), corn_code(), "     17.250") < 2) ::_exit(7);
              if (mm().solve_set() != mixes::SetSolve::Optimal) ::_exit(8);
              script->clear();
              script->answer(MsgAnswer::Yes);  // the formulas
            }};
  }

  // What this program writes of each changed formula of its open set, alone:
  // the formula object written whole into a file of its own (the set's save
  // first takes the set's solution into the objects, as here).
  std::map<std::string, std::string> set_formulas_written_alone() {
    optimizer::take_set_solution(formula::mbset(), optimizer::state());
    const fs::path scratch = test::fresh_dir("alone");
    std::map<std::string, std::string> alone;
    formula::SetDocument& set = formula::mbset();
    for (std::size_t i = 0; i < set.members.size(); ++i) {
      const formula::SFD_MANUPLATION* o = set.formula(i);
      if (!o || !o->LFDEG()) continue;
      formula::Formula copy = *o;
      const fs::path file = scratch / set.members[i].DFPAN;
      EXPECT_TRUE(formula::save_formula_as(file, copy, o->has_solution()));
      alone[set.members[i].DFPAN] = test::read_file(file);
    }
    return alone;
  }

  fs::path mine, theirs;
  std::map<fs::path, std::string> before;
};

} // namespace

// The other program's save of the formulas changes every part of them on disk
// (its prices, its solution, its saved cost); this program, its own set of
// them open with only corn's price changed, saves them over it after the
// question: by Kaydet, by Kapat and by Farklı Kaydet over the other program's
// set file. Each formula file is byte for byte the formula this program
// writes alone, and no formula keeps a changed flag.
TEST_F(WrittenWholeOverAnotherSave, ASetsSaveWritesItsFormulasAsItWritesThemAlone) {
  struct Action {
    const char* what;
    std::function<bool()> run;
  };
  const Action actions[] = {
      {"Kaydet",
       [this] {
         script->answer(MsgAnswer::Yes);  // the formulas
         return mm().FILESAVE();
       }},
      {"Kapat, Evet",
       [this] {
         script->answer(MsgAnswer::Yes);  // the formulas
         return mm().FILECLOSE();
       }},
      {"Farklı Kaydet over the other program's set",
       [this] {
         mm().hooks.choose_save_as = [this](const std::string&) { return theirs.string(); };
         script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // overwrite KILL2.QEN; the formulas
         return mm().FILESAVEAS();
       }},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    restore();
    test::OtherProgram other(set_saved_by_the_other_program());
    ASSERT_TRUE(other.there());
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(mine.string())) << testing::PrintToString(box_texts());
    ASSERT_GE(formula::set_shared_price(formula::mbset(), corn_code(), "     18.500"), 2u);
    ASSERT_TRUE(other.begin());
    ASSERT_TRUE(other.let_go()) << "the other program saved the formulas";
    for (const char* f : kFormulas)
      ASSERT_NE(test::read_file(data_folder() / f), before[data_folder() / f]) << f << ": saved by the other program";

    const std::map<std::string, std::string> alone = set_formulas_written_alone();
    ASSERT_EQ(alone.size(), 3u);
    std::vector<fs::path> asked;
    mm().hooks.overwrite_changed = [&](const std::vector<fs::path>& changed) {
      asked.insert(asked.end(), changed.begin(), changed.end());
      return true;
    };
    script->clear();
    EXPECT_TRUE(a.run()) << testing::PrintToString(box_texts());
    mm().hooks.overwrite_changed = nullptr;
    EXPECT_EQ(asked.size(), 3u) << "asked about the formulas the other program saved";
    for (const auto& [name, bytes] : alone)
      EXPECT_TRUE(test::read_file(data_folder() / name) == bytes) << name << " as this program writes it alone";
    if (mm().loaded()) {
      for (std::size_t i = 0; i < formula::mbset().members.size(); ++i) {
        const formula::SFD_MANUPLATION* o = formula::mbset().formula(i);
        ASSERT_NE(o, nullptr);
        EXPECT_FALSE(o->any_changed() || o->LFDEG()) << i << ": written, its flags cleared";
      }
      script->clear();
      script->answer({MsgAnswer::No, MsgAnswer::No});
      EXPECT_TRUE(mm().FILECLOSE());
    }
    script->clear();
  }
}

// The same for a formula open alone: another program opens it too, changes
// and solves it and saves it; this program's Kaydet of its own change (corn's
// price) after Evet writes the file as it writes this formula alone, and
// clears the formula's changed flags.
TEST_F(WrittenWholeOverAnotherSave, AFormulasKaydetWritesItAsItWritesItAlone) {
  const fs::path br1 = data_folder() / "BR1.QXD";
  test::OtherProgram other(test::OtherProgram::Job{[] { return sm().KAYDET(); }, "", [&] {
                                                     if (!sm().DOOPENFILE_SB(br1.string())) ::_exit(5);
                                                     ingredient(formula::sb(), "Mısır").cells[formula::YMPRICE] =
                                                         "     17.250";
                                                     formula::sb().mark_changed(formula::Formula::kIngredients);
                                                     mixes::SB_ROPTIMIZER solve(nullptr,
                                                                                optimizer::SolveMode::CopyResults);
                                                     if (!solve.LOPTI_) ::_exit(6);
                                                   }});
  ASSERT_TRUE(other.there());
  script->clear();
  ASSERT_TRUE(sm().DOOPENFILE_SB(br1.string())) << testing::PrintToString(box_texts());
  ingredient(formula::sb(), "Mısır").cells[formula::YMPRICE] = "     18.500";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  ASSERT_TRUE(other.begin());
  ASSERT_TRUE(other.let_go()) << "the other program saved the formula";
  ASSERT_NE(test::read_file(br1), before[br1]);

  const fs::path alone = test::fresh_dir("alone") / "BR1.QXD";
  formula::Formula copy = formula::sb();
  ASSERT_TRUE(formula::save_formula_as(alone, copy, formula::has_solution_to_save(formula::sb())));
  std::vector<fs::path> asked;
  sm().hooks.overwrite_changed = [&](const std::vector<fs::path>& changed) {
    asked.insert(asked.end(), changed.begin(), changed.end());
    return true;
  };
  script->clear();
  EXPECT_TRUE(sm().KAYDET()) << testing::PrintToString(box_texts());
  sm().hooks.overwrite_changed = nullptr;
  EXPECT_EQ(asked, std::vector<fs::path>{br1});
  EXPECT_TRUE(test::read_file(br1) == test::read_file(alone)) << "as this program writes it alone";
  EXPECT_FALSE(formula::sb().any_changed());
  sm().CLOSEDATA();
}
