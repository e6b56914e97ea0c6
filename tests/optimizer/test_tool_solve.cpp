// The developer tool's solves of set files (.QEN) and data files (.QXD), opened as
// the program opens them, against glpsol on the programme they built.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "glpk_judge.h"
#include "platform/message_service.h"
#include "realistic_feed.h"
#include "solve_files.h"
#include "support/test_env.h"

namespace zeva::tools {
namespace {

struct ToolSolve : ::testing::Test {
  ScopedScriptedMessages msgs;
  test::RealisticFeeds feeds{test::source_dir() / "data" / "starter"};
  void SetUp() override { ASSERT_TRUE(feeds.ok()) << feeds.error(); }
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
