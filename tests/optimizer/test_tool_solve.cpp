// The developer tool's solves of set files (.QEN) and data files (.QXD), opened
// and solved through the windows' own code, against glpsol on the programme
// they built, and against the figures the multi-mix window shows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "common/text_numbers.h"
#include "formula/set_document.h"
#include "formula/text_util.h"
#include "glpk_judge.h"
#include "mixes/multi_mix.h"
#include "mixes/quiet_hooks.h"
#include "mixes/single_mix.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "realistic_feed.h"
#include "solve_files.h"
#include "support/test_env.h"

namespace zeva::tools {
namespace {

struct ToolSolve : ::testing::Test {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds{test::source_dir() / "data" / "starter"};
  void SetUp() override {
    ASSERT_TRUE(feeds.ok()) << feeds.error();
    // The documents' boxes go to the script; no window opens.
    mixes::single_mix().hooks.tell = mixes::multi_mix().hooks.tell = test::scripted_notices();
    mixes::single_mix().hooks.ask = mixes::multi_mix().hooks.ask = test::scripted_questions();
    mixes::set_quiet_hooks();
  }
};

// The outcome and cost agree with glpsol; an optimum's shares make up each formula.
void expect_agrees_with_glpsol(const SolvedFile& s, const std::string& what) {
  ASSERT_EQ(s.error, "") << what;
  auto g = test::glpsol_solve(s.programme);
  ASSERT_TRUE(g.ran) << what << g.output;
  EXPECT_EQ(test::glpk_word(s.status), g.status) << what;
  if (s.status != lp::Status::Optimal) return;
  EXPECT_NEAR(s.cost, g.objective, 1e-6 * std::max(1.0, std::fabs(g.objective))) << what;
  for (const FormulaShares& f : s.formulas) {
    double total = 0;
    for (const auto& share : f.shares) total += share.second;
    EXPECT_NEAR(total, 100.0, 1e-6) << what << " formula " << f.code;
  }
}

TEST_F(ToolSolve, SetFilesWithTheirDataFilesBesideThem) {
  std::mt19937 rng(160);
  for (int count : {2, 4, 7}) {
    const auto dir = test::fresh_dir("set");
    const test::RealisticSet set = feeds.set(rng, count);
    ASSERT_TRUE(test::write_set_files(set, dir, "KARMA")) << count;
    const SolvedFile s = solve_set_file(dir / "KARMA.QEN", test::fresh_dir("empty"));
    ASSERT_EQ(s.formulas.size(), size_t(count));
    EXPECT_EQ(s.formulas[0].code, "F01");
    EXPECT_DOUBLE_EQ(s.formulas[0].amount, std::stod(set.amounts[0]));
    expect_agrees_with_glpsol(s, "set of " + std::to_string(count));
  }
}

TEST_F(ToolSolve, SetFileElsewhereTakesTheDataFolder) {
  std::mt19937 rng(161);
  const auto data = test::fresh_dir("data");
  ASSERT_TRUE(test::write_set_files(feeds.set(rng, 3), data, "KARMA"));
  const auto sets = test::fresh_dir("sets");
  std::filesystem::rename(data / "KARMA.QEN", sets / "KARMA.QEN");
  expect_agrees_with_glpsol(solve_set_file(sets / "KARMA.QEN", data), "set in another folder");
}

TEST_F(ToolSolve, SetWithAMissingDataFileIsNotSolved) {
  std::mt19937 rng(162);
  const auto dir = test::fresh_dir("set");
  ASSERT_TRUE(test::write_set_files(feeds.set(rng, 3), dir, "KARMA"));
  std::filesystem::remove(dir / "F02.QXD");
  const SolvedFile s = solve_set_file(dir / "KARMA.QEN", dir);
  EXPECT_NE(s.error.find("veri dosyası bulunamıyor"), std::string::npos) << s.error;
  EXPECT_TRUE(s.formulas.empty());
}

// A price or stock flag of an ingredient in a formula (it must hold it).
formula::FormulaIngredient& ingredient(formula::Formula& f, const std::string& name) {
  const long i = f.find_ingredient(name);
  EXPECT_GE(i, 0) << f.SFKOD << " has no " << name;
  return f.ingredients[std::size_t(std::max(0L, i))];
}
void scale_price(formula::Formula& f, const std::string& name, double by) {
  std::string& price = ingredient(f, name).cells[formula::YMPRICE];
  price = format_number(text_to_number(formula::trim(price)) * by, 11, 3);
}

// A set whose formulas disagree: the first has wheat out of stock and maize
// cheaper, the later ones maize dearer, soybean meal at another price and wheat
// in stock. The tool's figures are the window's (the set's one price and flag
// per ingredient), which are not those of each formula's own file.
TEST_F(ToolSolve, ASetWhoseFormulasDisagreeIsSolvedAsTheWindowSolvesIt) {
  std::mt19937 rng(164);
  test::RealisticSet set = feeds.set(rng, 4);
  set.set_rows.clear();  // kept in no file
  // The first formula holds wheat and maize.
  for (std::size_t f = 1; f < set.formulas.size(); ++f)
    if (set.formulas[f].find_ingredient("Buğday") >= 0 && set.formulas[f].find_ingredient("Mısır") >= 0 &&
        set.formulas[0].find_ingredient("Buğday") < 0) {
      std::swap(set.formulas[0], set.formulas[f]);
      std::swap(set.formulas[0].SFKOD, set.formulas[f].SFKOD);
    }
  for (std::size_t f = 0; f < set.formulas.size(); ++f) {
    formula::Formula& F = set.formulas[f];
    if (F.find_ingredient("Mısır") >= 0) scale_price(F, "Mısır", f == 0 ? 0.9 : 1.05);
    if (f == 0) {
      ingredient(F, "Buğday").in_stock = false;
    } else {
      if (F.find_ingredient("Soya Küs. %48") >= 0) scale_price(F, "Soya Küs. %48", 1.1);
      if (F.find_ingredient("Buğday") >= 0) ingredient(F, "Buğday").in_stock = true;
    }
  }
  const auto dir = test::fresh_dir("set");
  ASSERT_TRUE(test::write_set_files(set, dir, "KARMA"));
  const auto qen = dir / "KARMA.QEN";

  const SolvedFile tool = solve_set_file(qen, dir);
  ASSERT_EQ(tool.error, "");
  ASSERT_EQ(tool.status, lp::Status::Optimal);
  expect_agrees_with_glpsol(tool, "disagreeing set");
  EXPECT_FALSE(mixes::multi_mix().loaded()) << "the tool leaves no set open";

  // The window: the set opened with Aç and solved with its Çözüm.
  msgs->clear();
  ASSERT_TRUE(mixes::multi_mix().DOOPENFILE_MB(qen.string()));
  ASSERT_EQ(msgs->shown().size(), 1u) << "the formulas that took the set's prices are told";
  ASSERT_EQ(mixes::multi_mix().solve_set(), mixes::SetSolve::Optimal);
  const formula::SetDocument& window = formula::mbset();
  // The window's cost box is the programme's cost in the set's money, summed
  // over its rows from the amounts as the results write them: within a cent.
  // The tons are as their cells show them (3 decimals).
  EXPECT_NEAR(tool.cost * formula::set_cost_units(window.merged).factor, window.NMBMALIYETI, 0.01);
  std::map<std::string, double> tons;  // per ingredient, over the formulas
  for (const FormulaShares& f : tool.formulas)
    for (const auto& [name, share] : f.shares) tons[name] += share / 100.0 * f.amount;
  for (const formula::SetWideRow& r : window.set_rows) {
    const std::string name = formula::trim(r.cells[formula::YMNAME]);
    const std::string shown = formula::trim(r.cells[formula::YMACOZUM]);
    EXPECT_NEAR(tons[name], shown.empty() ? 0.0 : text_to_number(shown), 5e-4 + 1e-12) << name;
  }
  for (std::size_t f = 0; f < tool.formulas.size(); ++f) EXPECT_EQ(tool.formulas[f].code, window.members[f].KNAME);
  EXPECT_EQ(tons["Buğday"], 0.0) << "wheat is out of stock for the whole set";

  // Each formula as its own file says (the set's merge without the one price
  // and flag) costs another figure: the set measured is the window's.
  mixes::multi_mix().MB_MI_DISABLE();
  test::open_realistic_set(set);
  const optimizer::SolveResult own = optimizer::solve_set(formula::mbset());
  ASSERT_EQ(own.status(), lp::Status::Optimal);
  EXPECT_GT(std::fabs(own.cost() - tool.cost), 1.0) << "the fixture shows no disagreement";
}

TEST_F(ToolSolve, DataFileSolvedAsTheProgramDoes) {
  std::mt19937 rng(163);
  const auto dir = test::fresh_dir("qxd");
  for (int kind : {1, 4, 7}) {
    const auto file = dir / ("R" + std::to_string(kind) + ".QXD");
    ASSERT_TRUE(test::write_formula_file(feeds.formula(rng, kind, "R"), file));
    const SolvedFile s = solve_formula_file(file);
    ASSERT_EQ(s.formulas.size(), 1u);
    expect_agrees_with_glpsol(s, feeds.kind_name(kind));
  }
}

} // namespace
} // namespace zeva::tools
