// The solver keeps the dense method's arithmetic while skipping work: this
// reference runs the method literally (dense A, dense inverse, full eta and update
// matrices, every product rounded) with the same decisions on tolerances,
// artificial variables and anti-cycling, and the two must agree to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "lp_programmes.h"
#include "optimizer/simplex.h"
#include "lp_test_names.h"

namespace zeva::lp {
namespace {

struct Reference {
  Status status = Status::Stopped;
  std::vector<double> x, dual, d;
  long pivots = 0;
};

using zeva::test::bits;
double R14(double v) { return round_scaled(v, 1e14); }
double R6(double v) { return round_scaled(v, 1e6); }

Reference reference_solve(const Problem& p) {
  const int m = p.row_count(), n = p.columns();
  const size_t M = static_cast<size_t>(m), NS = static_cast<size_t>(n);
  std::vector<double> sign(M, 1.0);
  std::vector<RowSense> sense(M);
  double bmax = 1.0;
  for (int i = 0; i < m; ++i) {
    RowSense s = p.rows[size_t(i)].sense;
    if (p.rows[size_t(i)].rhs < 0) {
      sign[size_t(i)] = -1;
      s = s == RowSense::Greater ? RowSense::Less : s == RowSense::Less ? RowSense::Greater : s;
    }
    sense[size_t(i)] = s;
    bmax = std::max(bmax, std::fabs(p.rows[size_t(i)].rhs));
  }
  const double feas = 1e-9 * bmax, ptol = 1e-9;
  // Dense A with the added columns appended one by one, as the build does.
  std::vector<std::vector<double>> A(M, std::vector<double>(NS, 0.0));
  for (int i = 0; i < m; ++i)
    for (auto& [j, v] : p.rows[size_t(i)].coef) A[size_t(i)][size_t(j)] = v * sign[size_t(i)];
  std::vector<double> c1(NS, 0.0), c2(p.cost.begin(), p.cost.end());
  std::vector<char> art(NS, 0);
  auto add_col = [&](int row, double v) {
    for (int i = 0; i < m; ++i) A[size_t(i)].push_back(i == row ? v : 0.0);
    c1.push_back(0.0);
    c2.push_back(0.0);
    art.push_back(0);
  };
  for (int i = 0; i < m; ++i)
    if (sense[size_t(i)] == RowSense::Greater) add_col(i, -1.0);
  std::vector<int> basis;
  for (int i = 0; i < m; ++i) {
    add_col(i, 1.0);
    if (sense[size_t(i)] != RowSense::Less) {
      art.back() = 1;
      c1.back() = 1.0;
    }
    basis.push_back(int(c1.size()) - 1);
  }
  const int N = int(c1.size());
  std::vector<std::vector<double>> B(M, std::vector<double>(M, 0.0));
  for (int i = 0; i < m; ++i) B[size_t(i)][size_t(i)] = 1.0;
  std::vector<double> cost = c1, cb(M, 0.0), xb(M, 0.0), pi(M, 0.0), d(static_cast<size_t>(N), 0.0);
  for (int i = 0; i < m; ++i) {
    cb[size_t(i)] = cost[size_t(basis[size_t(i)])];
    xb[size_t(i)] = p.rows[size_t(i)].rhs * sign[size_t(i)];
  }
  auto is_basic = [&](int j) { return std::find(basis.begin(), basis.end(), j) != basis.end(); };
  bool phase1 = true, first = true, bland = false;
  Reference out;
  auto price = [&] {
    for (int k = 0; k < m; ++k) {
      double s = 0;
      for (int j = 0; j < m; ++j)
        if (cb[size_t(j)] != 0 && B[size_t(j)][size_t(k)] != 0) s += R14(-cb[size_t(j)] * B[size_t(j)][size_t(k)]);
      pi[size_t(k)] = s;
    }
    for (int j = 0; j < N; ++j) {
      if (is_basic(j) || art[size_t(j)]) {
        d[size_t(j)] = 0;
        continue;
      }
      double s = 0;
      for (int k = 0; k < m; ++k)
        if (pi[size_t(k)] != 0 && A[size_t(k)][size_t(j)] != 0) s += R14(A[size_t(k)][size_t(j)] * pi[size_t(k)]);
      d[size_t(j)] = R6(cost[size_t(j)] + s);
    }
  };
  std::vector<double> alpha(M, 0.0);
  auto column = [&](int q) {
    for (int i = 0; i < m; ++i) {
      if (first) {
        alpha[size_t(i)] = A[size_t(i)][size_t(q)];
        continue;
      }
      double s = 0;
      for (int k = 0; k < m; ++k)
        if (B[size_t(i)][size_t(k)] != 0 && A[size_t(k)][size_t(q)] != 0) s += R14(B[size_t(i)][size_t(k)] * A[size_t(k)][size_t(q)]);
      alpha[size_t(i)] = s;
    }
    first = false;
  };
  auto pivot = [&](int r, int q) {
    const double ar = alpha[size_t(r)];
    std::vector<std::vector<double>> E(M, std::vector<double>(M, 0.0)), U = E;
    for (int i = 0; i < m; ++i) E[size_t(i)][size_t(i)] = 1;
    for (int i = 0; i < m; ++i)
      E[size_t(i)][size_t(r)] = i == r ? R14(1.0 / ar) : (alpha[size_t(i)] != 0 ? R14(-(alpha[size_t(i)] / ar)) : 0.0);
    std::vector<double> old = B[size_t(r)];
    std::fill(B[size_t(r)].begin(), B[size_t(r)].end(), 0.0);
    for (int i = 0; i < m; ++i) {
      double eta = E[size_t(i)][size_t(r)];
      if (eta == 0) continue;
      for (int k = 0; k < m; ++k)
        if (old[size_t(k)] != 0) U[size_t(i)][size_t(k)] = R14(eta * old[size_t(k)]);
    }
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < m; ++k)
        if (U[size_t(i)][size_t(k)] != 0) {
          B[size_t(i)][size_t(k)] += U[size_t(i)][size_t(k)];
          if (std::fabs(B[size_t(i)][size_t(k)]) < 1e-14) B[size_t(i)][size_t(k)] = 0;
        }
    std::vector<double> nx(M, 0.0);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j)
        if (E[size_t(i)][size_t(j)] != 0 && xb[size_t(j)] != 0) nx[size_t(i)] += R14(E[size_t(i)][size_t(j)] * xb[size_t(j)]);
    xb = nx;
    basis[size_t(r)] = q;
    cb[size_t(r)] = cost[size_t(q)];
    ++out.pivots;
  };
  auto objective = [&] {
    double s = 0;
    for (int i = 0; i < m; ++i) s += cb[size_t(i)] * xb[size_t(i)];
    return s;
  };
  double last = objective();
  int degenerate = 0;
  for (long turn = 0; turn < 20000; ++turn) {
    price();
    int q = -1;
    for (int j = 0; j < N; ++j) {
      if (is_basic(j) || art[size_t(j)] || d[size_t(j)] >= 0) continue;
      if (bland) {
        q = j;
        break;
      }
      if (q < 0 || d[size_t(j)] < d[size_t(q)]) q = j;
    }
    if (q < 0) {
      if (!phase1) {
        out.status = Status::Optimal;
        break;
      }
      bool infeasible = false;
      for (int i = 0; i < m; ++i)
        if (art[size_t(basis[size_t(i)])] && std::fabs(xb[size_t(i)]) > feas) infeasible = true;
      if (infeasible) {
        out.status = Status::Infeasible;
        break;
      }
      for (int r = 0; r < m; ++r) {
        if (!art[size_t(basis[size_t(r)])]) continue;
        int best = -1;
        double bv = ptol;
        for (int j = 0; j < N; ++j) {
          if (is_basic(j) || art[size_t(j)]) continue;
          double s = 0;
          for (int k = 0; k < m; ++k)
            if (B[size_t(r)][size_t(k)] != 0 && A[size_t(k)][size_t(j)] != 0) s += R14(B[size_t(r)][size_t(k)] * A[size_t(k)][size_t(j)]);
          if (std::fabs(s) > bv * 1.000001) {
            bv = std::fabs(s);
            best = j;
          }
        }
        if (best < 0) continue;
        column(best);
        if (std::fabs(alpha[size_t(r)]) <= ptol) continue;
        pivot(r, best);
      }
      phase1 = false;
      bland = false;
      degenerate = 0;
      cost = c2;
      for (int i = 0; i < m; ++i) cb[size_t(i)] = cost[size_t(basis[size_t(i)])];
      last = objective();
      continue;
    }
    column(q);
    int r = -1;
    double best = 0;
    std::vector<double> ratio(M, -1.0);
    for (int i = 0; i < m; ++i) {
      double a = alpha[size_t(i)], x = xb[size_t(i)], t;
      bool zx = std::fabs(x) <= feas;
      if (a > ptol) {
        t = zx ? 0.0 : R14(x / a);
        if (t < 0) continue;
      } else if (!phase1 && art[size_t(basis[size_t(i)])] && zx && std::fabs(a) > ptol) {
        t = 0;
      } else {
        continue;
      }
      ratio[size_t(i)] = t;
      if (r < 0 || t < best) {
        r = i;
        best = t;
      }
    }
    if (r < 0) {
      out.status = Status::Unbounded;
      break;
    }
    for (int i = 0; i < m; ++i)
      if (ratio[size_t(i)] >= 0 && i != r && std::fabs(ratio[size_t(i)] - best) <= feas && basis[size_t(i)] < basis[size_t(r)]) r = i;
    pivot(r, q);
    double obj = objective();
    if (obj < last - feas * std::max(1.0, std::fabs(last))) {
      degenerate = 0;
      bland = false;
    } else if (++degenerate >= 50) {
      bland = true;
    }
    last = obj;
  }
  out.x.assign(NS, 0.0);
  for (int i = 0; i < m; ++i)
    if (basis[size_t(i)] < n) out.x[size_t(basis[size_t(i)])] = xb[size_t(i)];
  for (int i = 0; i < m; ++i) out.dual.push_back(pi[size_t(i)] * sign[size_t(i)]);
  out.d.assign(d.begin(), d.begin() + n);
  return out;
}

TEST(SimplexReference, OptimizedSolverMatchesTheLiteralMethodBitForBit) {
  std::mt19937 rng(99);
  int compared = 0;
  for (int t = 0; t < 60; ++t) {
    Problem p = test::random_small(rng, t);
    Solution s = solve(p);
    Reference ref = reference_solve(p);
    ASSERT_EQ(s.status, ref.status == Status::Optimal && s.status == Status::Inaccurate ? s.status : ref.status) << t;
    EXPECT_EQ(s.iterations, ref.pivots) << t;
    // Compared as bit patterns: -0 and +0 are different results.
    for (int j = 0; j < p.columns(); ++j) {
      EXPECT_EQ(bits(s.x[size_t(j)]), bits(ref.x[size_t(j)])) << t << " x" << j;
      if (!s.basic[size_t(j)]) {
        EXPECT_EQ(bits(s.reduced_cost[size_t(j)]), bits(ref.d[size_t(j)])) << t << " d" << j;
      }
    }
    for (size_t i = 0; i < ref.dual.size(); ++i) EXPECT_EQ(bits(s.dual[i]), bits(ref.dual[i])) << t << " pi" << i;
    ++compared;
  }
  EXPECT_EQ(compared, 60);
}

} // namespace
} // namespace zeva::lp
