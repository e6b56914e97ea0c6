// A set's save killed half-way: a child process opens a set of five formulas,
// changes an ingredient's price for the whole set and a production amount,
// solves it and saves the set with its formulas, and is killed (SIGKILL) before the N-th file step of the
// save (each write, sync and rename), for every N, and at every named step of
// putting the files in place. After each kill the set is opened again, as the
// next start does: its set file and five formula files must be all as before
// the save or all as after it, and once the set is closed nothing of the save
// (temporaries, second names, intent records, lock files) may be left in the
// data folder.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

#include "formula/formula_object.h"
#include "formula/set_document.h"
#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "support/killed_child.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class KilledSetSave : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    set_formula("BR1.QXD", 1, 21.0, "BR-1");
    set_formula("BR2.QXD", 2, 19.5, "BR-2");
    set_formula("BR3.QXD", 3, 18.0, "BR-3");
    set_formula("BR4.QXD", 1, 22.0, "BR-4");
    set_formula("BR5.QXD", 2, 20.5, "BR-5");
    script_prompts();
    chosen = mixes::NewSetChoice{{1, 2, 3, 4, 5}, "Etlik Seti"};
    amounts = std::vector<mixes::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}, {"BR-4", "8"}, {"BR-5", "12"}};
    ASSERT_TRUE(mm().FILENEW());
    set_name = "ETLIK";
    script->answer(MsgAnswer::Yes);  // the set file
    ASSERT_TRUE(mm().FILECLOSE());
    script->clear();
    files = {data_folder() / "ETLIK.QEN"};
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD", "BR4.QXD", "BR5.QXD"}) files.push_back(data_folder() / f);
    for (const fs::path& f : files) before[f] = test::read_file(f);
  }

  // The child's work before the save: the set opened, a formula's amount and
  // corn's price changed for every formula, the set solved.
  void open_change_and_solve() {
    ASSERT_TRUE(mm().DOOPENFILE_MB(files[0].string()));
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "6"}, {"BR-4", "8"}, {"BR-5", "12"}}, &why))
        << why;
    formula::SetDocument& set = formula::mbset();
    int corn = 0;
    for (const formula::SetWideRow& r : set.set_rows)
      if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
    ASSERT_NE(corn, 0);
    ASSERT_GE(formula::set_shared_price(set, corn, "     13.750"), 2u);
    ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas are saved with the set
  }

  // Which state the files are in: "old", "new" or a mixture named file by file.
  std::string state_of_files() const {
    bool old_state = true, new_state = true;
    std::string mixed;
    for (const fs::path& f : files) {
      const std::string now = test::read_file(f);
      const bool o = now == before.at(f), n = now == after.at(f);
      old_state = old_state && o;
      new_state = new_state && n;
      mixed += f.filename().string() + (o ? ":old " : n ? ":new " : ":other ");
    }
    return old_state ? "old" : new_state ? "new" : mixed;
  }

  // What a save left in the data folder: our names begin with ".".
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data_folder()))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
  }

  void put_back() {
    for (const auto& [f, bytes] : before) {
      if (test::read_file(f) != bytes) {
        ASSERT_TRUE(write_file_atomically(f, bytes)) << f;
      }
    }
  }

  std::vector<fs::path> files;  // the set file, then its five formula files
  std::map<fs::path, std::string> before, after;
};

} // namespace

TEST_F(KilledSetSave, EveryKillLeavesTheSetAllOldOrAllNewAndNothingBehind) {
  auto prepare = [this] { open_change_and_solve(); };
  auto save = [this] { mm().FILESAVE(); };
  bool killed = false;
  const test::ChildSteps whole = test::run_killed_child(save, 0, 0, &killed, prepare);
  ASSERT_FALSE(killed);
  ASSERT_GT(whole.io, 20);
  ASSERT_FALSE(whole.named.empty());
  for (const fs::path& f : files) after[f] = test::read_file(f);
  for (const fs::path& f : files) EXPECT_NE(after[f], before[f]) << f << ": the save changes every file of the set";

  std::vector<std::pair<int, int>> rounds;  // (file step, named step)
  for (int io = 1; io <= whole.io; ++io) rounds.push_back({io, 0});
  for (std::size_t i = 0; i < whole.named.size(); ++i) rounds.push_back({0, int(i + 1)});
  int old_state = 0, new_state = 0;
  for (const auto& [io, named] : rounds) {
    const std::string where =
        named ? "named step " + whole.named[std::size_t(named - 1)] : "file step " + std::to_string(io);
    put_back();
    test::run_killed_child(save, io, named, &killed, prepare);
    EXPECT_TRUE(killed) << where;
    // The next start opens the set: what the dead save left is settled first.
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(files[0].string())) << where << ": " << testing::PrintToString(box_texts());
    const std::string state = state_of_files();
    EXPECT_TRUE(state == "old" || state == "new") << "a kill at " << where << " left a mixed set: " << state;
    old_state += state == "old";
    new_state += state == "new";
    // The reopened set holds one price of corn in every formula.
    std::set<std::string> corn_prices;
    for (const formula::SetMember& m : formula::mbset().members)
      for (const formula::FormulaIngredient& g : m.object->ingredients)
        if (g.name == "Mısır") corn_prices.insert(g.cells[formula::YMPRICE]);
    EXPECT_EQ(corn_prices.size(), 1u) << where;
    ASSERT_TRUE(mm().FILECLOSE());  // its questions answered No
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after a kill at " << where;
  }
  // Kills before and after the moment the set is done both came.
  EXPECT_GT(old_state, 0);
  EXPECT_GT(new_state, 0);
  std::cout << "[ kills    ] " << rounds.size() << " (" << whole.io << " file steps, " << whole.named.size()
            << " named steps): " << old_state << " old, " << new_state << " new\n";
}
