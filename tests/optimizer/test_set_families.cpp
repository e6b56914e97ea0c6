// The generators of the hard set families (set_families.h) make what the solver
// tests and the benchmark take them for, judged by glpsol.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "common/text_numbers.h"
#include "glpk_judge.h"
#include "platform/message_service.h"
#include "set_families.h"
#include "support/test_env.h"

namespace zeva::test {
namespace {

RealisticFeeds starter_feeds() {
  RealisticFeeds feeds(source_dir() / "data" / "starter");
  EXPECT_TRUE(feeds.ok()) << feeds.error();
  return feeds;
}

// Each scarce ingredient's set-wide maximum is below what the set uses of it
// unlinked, and together they bind: the set costs more with them than without.
TEST(SetFamilies, ScarceMaximaBindBelowTheUnlinkedUse) {
  ScopedScriptedMessages msgs;
  const RealisticFeeds feeds = starter_feeds();
  std::mt19937 rng(2);
  const RealisticSet s = scarce_set(feeds, rng, 20, 7, [](const lp::Problem& p) {
    return glpsol_solve(p).status == "OPTIMAL";
  });
  ASSERT_EQ(s.set_rows.size(), 7u);
  const lp::Problem linked = set_programme(s);
  RealisticSet open = s;
  open.set_rows.clear();
  const lp::Problem unlinked = set_programme(open);
  ASSERT_EQ(linked.row_count(), unlinked.row_count() + int(s.set_rows.size()));
  const GlpkVerdict with = glpsol_solve(linked), without = glpsol_solve(unlinked);
  ASSERT_EQ(with.status, "OPTIMAL");
  ASSERT_EQ(without.status, "OPTIMAL");
  EXPECT_GT(with.objective, without.objective * (1 + 1e-6));
  for (int r = unlinked.row_count(); r < linked.row_count(); ++r) {
    const lp::Row& row = linked.rows[size_t(r)];
    EXPECT_EQ(row.sense, lp::RowSense::Less);
    double use = 0;
    for (const auto& [j, a] : row.coef) use += a * without.x[size_t(j)];
    EXPECT_LT(row.rhs, use * (1 - 1e-6)) << "set-wide row " << r;
  }
}

// Production amounts spread over five orders of magnitude, within 0.01-2000 t, and
// the stock rows follow the new total.
TEST(SetFamilies, AmountsSpanFiveOrders) {
  const RealisticFeeds feeds = starter_feeds();
  std::mt19937 a(11), b(11);
  const RealisticSet plain = feeds.set(a, 20);
  const RealisticSet s = spread_amount_set(feeds, b, 20);
  ASSERT_EQ(s.amounts.size(), 20u);
  double lo = 1e300, hi = 0, before = 0, after = 0;
  for (std::size_t f = 0; f < s.amounts.size(); ++f) {
    const double t = text_to_number(s.amounts[f]);
    lo = std::min(lo, t);
    hi = std::max(hi, t);
    after += t;
    before += text_to_number(plain.amounts[f]);
  }
  EXPECT_GE(lo, 0.01);
  EXPECT_LE(hi, 2000.0);
  EXPECT_GE(hi / lo, 1e3);
  ASSERT_EQ(s.set_rows.size(), plain.set_rows.size());
  for (std::size_t r = 0; r < s.set_rows.size(); ++r) {
    const double was = text_to_number(plain.set_rows[r][formula::YMULIMIT]);
    EXPECT_NEAR(text_to_number(s.set_rows[r][formula::YMULIMIT]), was * after / before, 0.5 + 1e-9 * was);
  }
}

// Scaled rows keep the programme's optimum; every row's factor lies within
// 1e-4 .. 1e4 and they spread over most of that range.
TEST(SetFamilies, ScaledRowsKeepTheOptimum) {
  const RealisticFeeds feeds = starter_feeds();
  std::mt19937 rng(5);
  const lp::Problem p = set_programme(feeds.set(rng, 3));
  lp::Problem q = p;
  scale_rows(q, rng);
  double lo = 1e300, hi = 0;
  for (int i = 0; i < p.row_count(); ++i) {
    const auto& a = p.rows[size_t(i)].coef;
    const auto& b = q.rows[size_t(i)].coef;
    ASSERT_EQ(a.size(), b.size());
    if (a.empty()) continue;
    const double f = b[0].second / a[0].second;
    lo = std::min(lo, f);
    hi = std::max(hi, f);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(b[k].second / a[k].second, f, 1e-12 * f);
    EXPECT_NEAR(q.rows[size_t(i)].rhs, f * p.rows[size_t(i)].rhs, 1e-12 * f * std::fabs(p.rows[size_t(i)].rhs));
  }
  EXPECT_GE(lo, 1e-4 * (1 - 1e-12));
  EXPECT_LE(hi, 1e4 * (1 + 1e-12));
  EXPECT_GE(hi / lo, 1e5);
  const GlpkVerdict g = glpsol_solve(p), h = glpsol_solve(q);
  ASSERT_EQ(g.status, "OPTIMAL");
  ASSERT_EQ(h.status, "OPTIMAL");
  EXPECT_NEAR(h.objective, g.objective, 1e-6 * g.objective);
}

} // namespace
} // namespace zeva::test
