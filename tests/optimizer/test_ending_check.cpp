// The check of a solve's ending on its own: the fresh factorisation against dense
// arithmetic, and each kind of ending claimed on small programmes whose every
// basis is known, where it holds and where it must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "optimizer/ending_check.h"

namespace zeva::lp::detail {
namespace {

constexpr RowSense EQ = RowSense::Equal, GE = RowSense::Greater, LE = RowSense::Less;

Problem make(std::vector<double> cost, std::vector<std::tuple<RowSense, double, std::vector<double>>> rows) {
  Problem p;
  p.cost = std::move(cost);
  for (auto& [s, b, a] : rows) p.add_dense_row("r", s, b, a);
  return p;
}

// B x = v and y B = w on bases of every mix of structural and added columns, each
// against the same products formed densely (a wrong index is off by whole units;
// the tolerance allows what ill-conditioned random bases leave).
TEST(FreshBasis, SolvesAgreeWithTheBasisMatrix) {
  std::mt19937 rng(34);
  int checked = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 2 + int(rng() % 8), m = 2 + int(rng() % 8);
    Problem p;
    p.cost.assign(size_t(n), 1.0);
    for (int i = 0; i < m; ++i) {
      std::vector<double> a(static_cast<size_t>(n));
      for (double& v : a) v = rng() % 3 == 0 ? 0.0 : double(int(rng() % 19) - 9) * std::pow(10.0, int(rng() % 7) - 3);
      p.add_dense_row("r", RowSense(rng() % 3), double(int(rng() % 21) - 10), a);
    }
    Form f;
    f.build(p);
    std::vector<int> cols(static_cast<size_t>(f.N));
    for (int j = 0; j < f.N; ++j) cols[size_t(j)] = j;
    std::shuffle(cols.begin(), cols.end(), rng);
    const std::vector<int> basis(cols.begin(), cols.begin() + m);
    FreshBasis fb;
    if (!fb.factor(f, basis.data())) continue;
    const size_t mm = static_cast<size_t>(m);
    std::vector<long double> B(mm * mm, 0.0L), v(mm), x(mm), w(mm), y(mm);
    for (int i = 0; i < m; ++i) {
      const int j = basis[size_t(i)];
      for (int q = f.cstart[size_t(j)]; q < f.cstart[size_t(j) + 1]; ++q)
        B[size_t(f.ridx[size_t(q)] * m + i)] = f.cval[size_t(q)];
    }
    for (auto& e : v) e = double(int(rng() % 11) - 5);
    for (auto& e : w) e = double(int(rng() % 11) - 5);
    fb.solve(v.data(), x.data());
    fb.solve_transpose(w.data(), y.data());
    for (int k = 0; k < m; ++k) {
      long double s = 0.0L, mag = 0.0L;
      for (int i = 0; i < m; ++i) {
        s += B[size_t(k * m + i)] * x[size_t(i)];
        mag += std::fabs(B[size_t(k * m + i)] * x[size_t(i)]);
      }
      EXPECT_LE(std::fabs(s - v[size_t(k)]), 1e-10L * (1.0L + mag)) << t << " row " << k;
    }
    for (int i = 0; i < m; ++i) {
      long double s = 0.0L, mag = 0.0L;
      for (int k = 0; k < m; ++k) {
        s += y[size_t(k)] * B[size_t(k * m + i)];
        mag += std::fabs(y[size_t(k)] * B[size_t(k * m + i)]);
      }
      EXPECT_LE(std::fabs(s - w[size_t(i)]), 1e-10L * (1.0L + mag)) << t << " column " << i;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);  // most random bases are not singular
}

// Two added columns on one row, or a basis whose columns are dependent: no
// factorisation, and no ending on such a basis holds.
TEST(FreshBasis, SingularBasesAreRefused) {
  // x1 + x2 >= 1 (surplus column 2, artificial 3), x1 + x2 <= 3 (slack 4).
  const Problem p = make({1, 1}, {{GE, 1, {1, 1}}, {LE, 3, {1, 1}}});
  Form f;
  f.build(p);
  FreshBasis fb;
  const int two_on_row_one[] = {2, 3};
  EXPECT_FALSE(fb.factor(f, two_on_row_one));
  const int dependent[] = {0, 1};  // the two rows have the same coefficients
  EXPECT_FALSE(fb.factor(f, dependent));
  const int fine[] = {0, 4};
  EXPECT_TRUE(fb.factor(f, fine));
  CheckWork w;
  EXPECT_FALSE(ending_holds(f, {Status::Optimal, false, dependent}, Options{}, w));
}

// min x1 + 2 x2  s.t.  x1 + x2 >= 1,  x1 <= 3.  Columns: x1 0, x2 1, surplus 2,
// artificial 3, slack 4. Optimum x1 = 1 (basis {x1, slack}), cost 1.
TEST(EndingCheck, OptimumHoldsOnlyAtAFeasibleBasisWithoutNegativeReducedCost) {
  const Problem p = make({1, 2}, {{GE, 1, {1, 1}}, {LE, 3, {1, 0}}});
  Form f;
  f.build(p);
  ASSERT_EQ(f.N, 5);
  const Options opt;
  CheckWork w;
  std::string why;
  const int optimal[] = {0, 4};
  const double values[] = {1.0, 2.0};
  EXPECT_TRUE(ending_holds(f, {Status::Optimal, false, optimal, -1, values}, opt, w, &why)) << why;
  // x2 instead of x1: feasible, but x1 would lower the cost.
  const int dearer[] = {1, 4};
  EXPECT_FALSE(ending_holds(f, {Status::Optimal, false, dearer}, opt, w, &why));
  EXPECT_NE(why.find("reduced cost of column 1"), std::string::npos) << why;
  // Reported values that are not the basis's.
  const double drifted[] = {1.0 + 1e-5, 2.0};
  EXPECT_FALSE(ending_holds(f, {Status::Optimal, false, optimal, -1, drifted}, opt, w, &why));
  EXPECT_NE(why.find("reported value"), std::string::npos) << why;
  // An optimum in phase 1, or any other ending, never holds.
  EXPECT_FALSE(ending_holds(f, {Status::Optimal, true, optimal}, opt, w));
  EXPECT_FALSE(ending_holds(f, {Status::Inaccurate, false, optimal}, opt, w));

  // Tightened to x1 + x2 >= 4 with x1 <= 3: the basis {x1, slack} puts the slack
  // at -1, a row broken; the relative tolerance does not hide it however small the
  // data: the same programme scaled by 1e-6 fails the same way.
  for (const double scale : {1.0, 1e-6}) {
    const Problem q = make({1, 2}, {{GE, 4 * scale, {scale, scale}}, {LE, 3 * scale, {scale, 0}}});
    Form g;
    g.build(q);
    EXPECT_FALSE(ending_holds(g, {Status::Optimal, false, optimal}, opt, w, &why)) << scale;
    EXPECT_NE(why.find("value of column 5 below zero"), std::string::npos) << why;
  }
}

// x1 + x2 = 1 and x1 + x2 >= 2: infeasible. Phase 1 ends with the second row's
// artificial at 1 (basis {x1, artificial of row 2}); its multipliers (0 on row 1
// after pricing out, 1 on row 2 ... ) prove it: y = (-1, 1), y A = 0, y b = 1.
TEST(EndingCheck, InfeasibleNeedsACertificate) {
  const Problem p = make({1, 1}, {{EQ, 1, {1, 1}}, {GE, 2, {1, 1}}});
  Form f;
  f.build(p);  // columns: x1 0, x2 1, surplus 2, artificial 3 (row 1), artificial 4 (row 2)
  const Options opt;
  CheckWork w;
  std::string why;
  const int proven[] = {0, 4};
  EXPECT_TRUE(ending_holds(f, {Status::Infeasible, true, proven}, opt, w, &why)) << why;
  // The starting basis is no phase-1 optimum: x1 still lowers the phase-1 sum.
  const int start[] = {3, 4};
  EXPECT_FALSE(ending_holds(f, {Status::Infeasible, true, start}, opt, w, &why));
  EXPECT_NE(why.find("reduced cost"), std::string::npos) << why;
  // Claimed outside phase 1.
  EXPECT_FALSE(ending_holds(f, {Status::Infeasible, false, proven}, opt, w));

  // x1 + x2 = 1 and x1 + x2 >= 1: feasible; at the phase-1 end both artificial
  // values are 0, and no certificate exists.
  const Problem q = make({1, 1}, {{EQ, 1, {1, 1}}, {GE, 1, {1, 1}}});
  Form g;
  g.build(q);
  EXPECT_FALSE(ending_holds(g, {Status::Infeasible, true, proven}, opt, w, &why));
  EXPECT_NE(why.find("artificial values are zero"), std::string::npos) << why;
}

// min -x1 + x2  s.t.  x1 - x2 <= 1: unbounded along x1 = x2 = t (basis {x1} with
// x2 entering). The same rows with costs at or above zero cannot be unbounded, and
// neither can phase 1.
TEST(EndingCheck, UnboundedNeedsARayAndANegativeCost) {
  const Problem p = make({-1, 0.5}, {{LE, 1, {1, -1}}});
  Form f;
  f.build(p);  // columns: x1 0, x2 1, slack 2
  const Options opt;
  CheckWork w;
  std::string why;
  const int basis[] = {0};
  EXPECT_TRUE(ending_holds(f, {Status::Unbounded, false, basis, 1}, opt, w, &why)) << why;
  // The slack as entering column: its ray breaks x1 >= 0 (x1 falls as it rises).
  EXPECT_FALSE(ending_holds(f, {Status::Unbounded, false, basis, 2}, opt, w, &why));
  EXPECT_FALSE(ending_holds(f, {Status::Unbounded, true, basis, 1}, opt, w, &why));
  EXPECT_EQ(why, "phase 1 cannot be unbounded");

  const Problem q = make({0, 2}, {{LE, 1, {1, -1}}});
  Form g;
  g.build(q);
  EXPECT_FALSE(ending_holds(g, {Status::Unbounded, false, basis, 1}, opt, w, &why));
  EXPECT_EQ(why, "no cost is negative");
}

} // namespace
} // namespace zeva::lp::detail
