#pragma once
// The basis inverse of the revised simplex (simplex.cpp), held one of two ways
// with the same numbers: densely by rows, or by sparse columns. Each pivot
// multiplies it by one eta matrix, every product rounded to 14 decimals and
// entries below the zero tolerance cut; the multipliers and the pivot column are
// sums over it in ascending basis order. The dense form spreads its larger loops
// over a work pool: every entry, multiplier and pivot entry is computed by one
// thread with the same operations in the same order as on one thread.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "optimizer/simplex.h"
#include "optimizer/simplex_kernels.h"
#include "optimizer/work_pool.h"

namespace zeva::lp::detail {

// Up to this many rows the inverse is held densely from the start.
constexpr int kDenseRows = 128;
// Rows (or columns) per block of the work spread over threads.
constexpr int kBlockRows = 64;
// An eta entry and an entry of the leaving row both smaller than this make a
// product below 0.4e-14, which rounds to zero at 14 decimals and changes nothing
// in the update; such pairs are skipped.
constexpr double kSmallFactor = 6e-8;

// The pairs (i[t], v[t]) whose value is at least kSmallFactor in size, in order.
inline void large_entries(const std::vector<int>& i, const std::vector<double>& v, std::vector<int>& large_i,
                          std::vector<double>& large_v) {
  large_i.clear();
  large_v.clear();
  for (size_t t = 0; t < i.size(); ++t)
    if (std::fabs(v[t]) >= kSmallFactor) {
      large_i.push_back(i[t]);
      large_v.push_back(v[t]);
    }
}

// Arrays from 16 MB on are asked for on huge pages (2 MB, where the system's
// transparent huge pages allow it when asked): a dense inverse that large (a set
// of 100 formulas: 28 MB, 7,000 small pages) is more than the processor's address
// translation cache reaches in small pages, and each pivot runs over hundreds of
// its rows. The numbers are the same either way; smaller arrays, and systems
// without huge pages, get ordinary memory.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  static constexpr std::size_t kHuge = std::size_t(2) << 20, kFrom = std::size_t(16) << 20;
  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kFrom) {
      if (void* p = std::malloc(bytes ? bytes : 1)) return static_cast<T*>(p);
      throw std::bad_alloc();
    }
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, rounded);
    if (!p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
};

// Scratch arrays shared by the inverse and the engine, sized for the programme.
// Each participant of a work pool has its own.
struct Scratch {
  std::vector<double> a, b, u;  // gathered factors and values, rounded products
  std::vector<int> idx;
  void size_for(int m) {
    if (a.size() < size_t(m)) {
      a.resize(size_t(m));
      b.resize(size_t(m));
      u.resize(size_t(m));
      idx.resize(size_t(m));
    }
  }
};

// What the inverse's loops run with: the kernels, one scratch per participant, and
// the pool (none: one thread). A loop goes to the pool only when it has more than
// one block and at least `min_work` products.
struct Work {
  const kernels::Table* kern = nullptr;
  Scratch* scratch = nullptr;
  WorkPool* pool = nullptr;
  std::size_t min_work = 0;
  bool parallel(int blocks, std::size_t products) const {
    return pool && blocks > 1 && products >= min_work;
  }
};

// Sum over the gathered pairs of R14(a_t * b_t), t ascending.
inline double ordered_sum(const kernels::Table& kern, Scratch& w, size_t n) {
  kern.mul(w.a.data(), w.b.data(), w.u.data(), n);
  double s = 0.0;
  for (size_t t = 0; t < n; ++t) s += w.u[t];
  return s;
}

// The basis inverse held densely by rows: B^-1[i][k] = b_[i * m + k] (row i =
// basis position i, column k = LP row k), with the span of columns each row may
// have entries in. For small programmes, where it stays in the first-level cache,
// and for those whose inverse fills in. Its larger loops go to the pool by blocks
// of rows (the row update, the pivot column) or of columns (the multipliers).
class DenseInverse {
public:
  void reset(int m) {
    m_ = m;
    b_.assign(size_t(m) * size_t(m), 0.0);
    lo_.resize(size_t(m));
    hi_.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
      b_[size_t(i) * size_t(m) + size_t(i)] = 1.0;
      lo_[size_t(i)] = hi_[size_t(i)] = i;
    }
  }

  // Takes over a sparse inverse's entries: column k's (row, value) pairs.
  template <class Columns>
  void assign(int m, const Columns& cols) {
    m_ = m;
    b_.assign(size_t(m) * size_t(m), 0.0);
    lo_.assign(size_t(m), m);
    hi_.assign(size_t(m), -1);
    for (int k = 0; k < m; ++k) {
      const auto& c = cols[size_t(k)];
      for (size_t t = 0; t < c.i.size(); ++t) {
        const int i = c.i[t];
        b_[size_t(i) * size_t(m) + size_t(k)] = c.v[t];
        lo_[size_t(i)] = std::min(lo_[size_t(i)], k);
        hi_[size_t(i)] = std::max(hi_[size_t(i)], k);
      }
    }
  }

  // Takes over a whole inverse, m x m by rows.
  void load(int m, const std::vector<double>& rows) {
    m_ = m;
    b_.assign(rows.begin(), rows.end());
    lo_.assign(size_t(m), m);
    hi_.assign(size_t(m), -1);
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < m; ++k)
        if (b_[size_t(i) * size_t(m) + size_t(k)] != 0.0) {
          lo_[size_t(i)] = std::min(lo_[size_t(i)], k);
          hi_[size_t(i)] = k;
        }
  }

  // The non-zero entries of row r, ascending.
  void row_entries(int r, std::vector<int>& ks, std::vector<double>& vs) {
    const int lo = lo_[size_t(r)], hi = hi_[size_t(r)];
    const size_t span = hi >= lo ? size_t(hi - lo + 1) : 0;
    ks.resize(span);
    vs.resize(span);
    const double* br = row(r);
    size_t n = 0;
    for (int k = lo; k <= hi; ++k) {
      ks[n] = k;
      vs[n] = br[k];
      n += br[k] != 0.0;
    }
    ks.resize(n);
    vs.resize(n);
  }

  // Column k's multiplier: R14(-c_B,i B^-1[i][k]) over the positions i with
  // c_B,i != 0 (`costed`, ascending; the others add nothing). A column is walked
  // with a stride of m, one cache line per entry, so only those positions are read.
  double column_pi(int k, const std::vector<int>& costed, const double* cb, const kernels::Table& kern,
                   Scratch& w) const {
    const double* col = b_.data() + k;
    size_t n = 0;
    for (const int i : costed) {
      const double v = col[size_t(i) * size_t(m_)];
      w.a[n] = -cb[i];
      w.b[n] = v;
      n += v != 0.0;
    }
    return ordered_sum(kern, w, n);
  }

  // out[t] = column ks[t]'s multiplier; blocks of columns spread over the pool.
  void column_pis(const int* ks, size_t n, const std::vector<int>& costed, const double* cb, double* out,
                  const Work& x) const {
    constexpr size_t kCols = 8;
    const int blocks = int((n + kCols - 1) / kCols);
    auto job = [&](int blk, int who) {
      for (size_t t = size_t(blk) * kCols; t < std::min(n, size_t(blk + 1) * kCols); ++t)
        out[t] = column_pi(ks[t], costed, cb, *x.kern, x.scratch[who]);
    };
    if (x.parallel(blocks, 2 * n * costed.size())) x.pool->run(blocks, job);
    else job_all(blocks, job);
  }

  // All multipliers, row by row (every multiplier gets its terms in row order; a
  // zero entry adds nothing); blocks of columns spread over the pool. The spans of
  // the rows summed are first narrowed to their first and last entries (entries
  // cancelled or cut at the ends of a span leave zeros there).
  void all_pi(const double* cb, double* pi, const Work& x) {
    for (int j = 0; j < m_; ++j)
      if (cb[j] != 0.0) narrow(j);
    // The multipliers of columns [c0, c1]. The rows go by twos: over the columns
    // both spans hold (when they are more than a few), each multiplier takes the first
    // row's term, then the second's, in one pass; over the others, each row's own.
    auto sweep = [&](int c0, int c1) {
      std::fill(pi + c0, pi + c1 + 1, 0.0);
      auto one = [&](int j, int a, int e) {
        if (a <= e) x.kern->accumulate(-cb[j], row(j) + a, pi + a, size_t(e - a + 1));
      };
      int held = -1, ha = 0, he = -1;  // a row waiting for the next one
      for (int j = 0; j < m_; ++j) {
        if (cb[j] == 0.0) continue;
        const int a = std::max(lo_[size_t(j)], c0), e = std::min(hi_[size_t(j)], c1);
        if (a > e) continue;
        if (held < 0) {
          held = j;
          ha = a;
          he = e;
          continue;
        }
        const int o0 = std::max(ha, a), o1 = std::min(he, e);
        if (o1 - o0 < kPairColumns) {  // too little shared: the held row alone, this one held
          one(held, ha, he);
          held = j;
          ha = a;
          he = e;
          continue;
        } else {
          one(held, ha, o0 - 1);
          one(held, o1 + 1, he);
          one(j, a, o0 - 1);
          one(j, o1 + 1, e);
          x.kern->accumulate2(-cb[held], row(held) + o0, -cb[j], row(j) + o0, pi + o0, size_t(o1 - o0 + 1));
        }
        held = -1;
      }
      if (held >= 0) one(held, ha, he);
    };
    const int blocks = (m_ + kBlockRows - 1) / kBlockRows;
    if (x.parallel(blocks, size_t(m_) * size_t(m_) / 4))
      x.pool->run(blocks, [&](int blk, int) { sweep(blk * kBlockRows, std::min(m_, (blk + 1) * kBlockRows) - 1); });
    else
      sweep(0, m_ - 1);
  }

  // alpha_i += R14(B^-1[i][k_t] a_t) for every i, t ascending: the pivot column
  // from the entered column's entries (k ascending); blocks of rows spread over the
  // pool. A zero entry adds a zero, which changes no sum.
  void pivot_column(const int* k, const double* a, size_t n, double* alpha, const Work& x) const {
    // Rows [i0, i1).
    auto rows = [&](int i0, int i1, Scratch& w) {
      const size_t len = size_t(i1 - i0);
      for (size_t t = 0; t < n; ++t) {
        for (int i = i0; i < i1; ++i) w.b[size_t(i - i0)] = b_[size_t(i) * size_t(m_) + size_t(k[t])];
        x.kern->scale(a[t], w.b.data(), w.u.data(), len);
        for (size_t e = 0; e < len; ++e) alpha[size_t(i0) + e] += w.u[e];
      }
    };
    const int blocks = (m_ + kBlockRows - 1) / kBlockRows;
    if (x.parallel(blocks, n * size_t(m_)))
      x.pool->run(blocks, [&](int blk, int who) {
        rows(blk * kBlockRows, std::min(m_, (blk + 1) * kBlockRows), x.scratch[who]);
      });
    else
      rows(0, m_, x.scratch[0]);
  }

  // B^-1 := E B^-1 for the eta column (eta_r at r, ev at rows ei, ascending), given
  // the old row r's entries (ks ascending, vs): over a span of the leaving row when
  // its entries fill half of it, else entry by entry. A row whose eta entry is
  // small takes only the leaving row's large entries (the other products round to
  // zero). The rows of ei are updated in blocks spread over the pool.
  void update(int r, double eta_r, const std::vector<int>& ei, const std::vector<double>& ev,
              const std::vector<int>& ks, const std::vector<double>& vs, double zero, const Work& x) {
    if (ks.empty()) return;
    const kernels::Table& kern = *x.kern;
    all_.k = ks;
    all_.v = vs;
    all_.lay_out();
    large_entries(ks, vs, large_.k, large_.v);
    large_.lay_out();
    double* br = row(r);
    for (int k : ks) br[k] = 0.0;
    Scratch& w0 = x.scratch[0];
    kern.scale(eta_r, vs.data(), w0.u.data(), vs.size());
    for (size_t t = 0; t < ks.size(); ++t) {
      const double u = w0.u[t];
      if (u != 0.0 && std::fabs(u) >= zero) br[ks[t]] = u;
    }
    lo_[size_t(r)] = ks.front();
    hi_[size_t(r)] = ks.back();
    // The rows of ei by blocks of kBlockRows: where each block's rows begin in ei.
    starts_.clear();
    for (size_t e = 0; e < ei.size(); ++e)
      if (e == 0 || ei[e] / kBlockRows != ei[e - 1] / kBlockRows) starts_.push_back(e);
    starts_.push_back(ei.size());
    const int blocks = int(starts_.size()) - 1;
    // Two rows in a row that take the same entries go in one pass (the entries and
    // their columns loaded once); every row gets the same operations either way.
    auto job = [&](int blk, int) {
      const size_t end = starts_[size_t(blk) + 1];
      for (size_t e = starts_[size_t(blk)]; e < end; ++e) {
        const int i = ei[e];
        const LeavingRow& from = std::fabs(ev[e]) < kSmallFactor ? large_ : all_;
        if (from.k.empty()) continue;
        const int k0 = from.k.front(), k1 = from.k.back();
        const bool pair = e + 1 < end && (std::fabs(ev[e + 1]) < kSmallFactor ? &large_ : &all_) == &from;
        const int i2 = pair ? ei[e + 1] : i;
        if (pair && from.by_span)
          kern.span_update2(ev[e], ev[e + 1], from.span.data(), from.span.size(), row(i) + k0, row(i2) + k0, zero);
        else if (pair)
          kern.row_update2(ev[e], ev[e + 1], from.v.data(), from.k.data(), from.k.size(), row(i), row(i2), zero);
        else if (from.by_span)
          kern.span_update(ev[e], from.span.data(), from.span.size(), row(i) + k0, zero);
        else
          kern.row_update(ev[e], from.v.data(), from.k.data(), from.k.size(), row(i), zero);
        for (const int j : {i, i2}) {
          lo_[size_t(j)] = std::min(lo_[size_t(j)], k0);
          hi_[size_t(j)] = std::max(hi_[size_t(j)], k1);
        }
        e += pair;
      }
    };
    size_t products = 0;
    for (double v : ev) products += std::fabs(v) < kSmallFactor ? large_.k.size() : ks.size();
    if (x.parallel(blocks, products)) x.pool->run(blocks, job);
    else job_all(blocks, job);
  }

  // What summing the columns ks over `costed` positions costs, and what the full
  // sweep over the rows `costed` costs, in the time of one product of the sweep
  // (measured from single formulas to sets of 50): a column entry is a cache line
  // of its own, about eight products' time; each column and each row costs a start.
  size_t columns_cost(const std::vector<int>& ks, size_t costed) const {
    return ks.size() * (kColumnStart + kColumnEntry * costed);
  }
  size_t sweep_cost(const std::vector<int>& costed) const {
    size_t c = kSweepPerRow * size_t(m_);
    for (const int j : costed) c += kRowStart + size_t(std::max(0, hi_[size_t(j)] - lo_[size_t(j)] + 1));
    return c;
  }

private:
  template <class Job>
  static void job_all(int blocks, Job& job) {
    for (int b = 0; b < blocks; ++b) job(b, 0);
  }
  // Narrows row j's span to its first and last entries (empty: lo m, hi -1).
  void narrow(int j) {
    const double* b = row(j);
    int a = lo_[size_t(j)], e = hi_[size_t(j)];
    while (a <= e && b[a] == 0.0) ++a;
    while (e > a && b[e] == 0.0) --e;
    if (a > e) {
      a = m_;
      e = -1;
    }
    lo_[size_t(j)] = a;
    hi_[size_t(j)] = e;
  }
  // Two rows of the multiplier sum are taken in one pass from this many shared columns on.
  static constexpr int kPairColumns = 8;
  static constexpr size_t kColumnStart = 80, kColumnEntry = 8, kRowStart = 60, kSweepPerRow = 8;
  double* row(int i) { return &b_[size_t(i) * size_t(m_)]; }
  const double* row(int i) const { return &b_[size_t(i) * size_t(m_)]; }
  // Entries of the old leaving row that an update adds from, and whether by span
  // (then span holds row r over [k.front(), k.back()], zeros elsewhere).
  struct LeavingRow {
    std::vector<int> k;
    std::vector<double> v, span;
    bool by_span = false;
    // Lays the entries out over their span when they fill half of it (a span column
    // costs about half an entry taken one by one).
    void lay_out() {
      by_span = false;
      span.clear();
      if (k.empty()) return;
      const size_t len = size_t(k.back() - k.front() + 1);
      by_span = len <= 2 * k.size();
      if (!by_span) return;
      span.assign(len, 0.0);
      for (size_t t = 0; t < k.size(); ++t) span[size_t(k[t] - k.front())] = v[t];
    }
  };
  int m_ = 0;
  std::vector<double, HugePageAllocator<double>> b_;
  LeavingRow all_, large_;
  std::vector<int> lo_, hi_;  // the span of columns row i may have entries in
  std::vector<size_t> starts_;
};

// The basis inverse held by sparse columns: for each column k (LP row k) its
// non-zero entries, ascending by basis position, and for each basis position the
// columns where it may have an entry (a list that may hold columns whose entry has
// since gone, and repeats; it is cleaned when the row leaves). For large
// programmes, whose inverse is sparse: memory and work follow its entries.
class SparseInverse {
public:
  void reset(int m) {
    m_ = m;
    cols_.resize(size_t(m));
    rows_.resize(size_t(m));
    for (int k = 0; k < m; ++k) {
      cols_[size_t(k)].i.assign(1, k);
      cols_[size_t(k)].v.assign(1, 1.0);
      rows_[size_t(k)].assign(1, k);
    }
    mark_.assign(size_t(m), 0);
    nnz_ = size_t(m);
  }

  void load(int m, const std::vector<double>& rows) {
    m_ = m;
    cols_.resize(size_t(m));
    rows_.resize(size_t(m));
    for (int k = 0; k < m; ++k) {
      cols_[size_t(k)].i.clear();
      cols_[size_t(k)].v.clear();
      rows_[size_t(k)].clear();
    }
    nnz_ = 0;
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < m; ++k)
        if (const double v = rows[size_t(i) * size_t(m) + size_t(k)]; v != 0.0) {
          cols_[size_t(k)].i.push_back(i);
          cols_[size_t(k)].v.push_back(v);
          rows_[size_t(i)].push_back(k);
          ++nnz_;
        }
    mark_.assign(size_t(m), 0);
  }

  void row_entries(int r, std::vector<int>& ks, std::vector<double>& vs) {
    ks.clear();
    vs.clear();
    for (int k : rows_[size_t(r)]) {
      if (mark_[size_t(k)]) continue;
      mark_[size_t(k)] = 1;
      const Col& c = cols_[size_t(k)];
      auto at = std::lower_bound(c.i.begin(), c.i.end(), r);
      if (at != c.i.end() && *at == r) {
        ks.push_back(k);
        vs.push_back(c.v[size_t(at - c.i.begin())]);
      }
    }
    for (int k : rows_[size_t(r)]) mark_[size_t(k)] = 0;
    rows_[size_t(r)] = ks;
  }

  double column_pi(int k, const double* cb, const kernels::Table& kern, Scratch& w) {
    const Col& c = cols_[size_t(k)];
    size_t n = 0;
    for (size_t t = 0; t < c.i.size(); ++t) {
      const double f = cb[c.i[t]];
      if (f == 0.0) continue;
      w.a[n] = -f;
      w.b[n++] = c.v[t];
    }
    return ordered_sum(kern, w, n);
  }

  void column_pis(const int* ks, size_t n, const std::vector<int>&, const double* cb, double* out, const Work& x) {
    for (size_t t = 0; t < n; ++t) out[t] = column_pi(ks[t], cb, *x.kern, x.scratch[0]);
  }

  void all_pi(const double* cb, double* pi, const Work& x) {
    for (int k = 0; k < m_; ++k) pi[k] = column_pi(k, cb, *x.kern, x.scratch[0]);
  }

  // alpha_i += R14(B^-1[i][k_t] a_t) for every i, t ascending.
  void pivot_column(const int* k, const double* a, size_t n, double* alpha, const Work& x) {
    Scratch& w = x.scratch[0];
    for (size_t t = 0; t < n; ++t) {
      const Col& c = cols_[size_t(k[t])];
      x.kern->scale(a[t], c.v.data(), w.u.data(), c.v.size());
      for (size_t e = 0; e < c.i.size(); ++e) alpha[c.i[e]] += w.u[e];
    }
  }

  // Each column k of the old row r's support is merged with the eta column: the
  // rows of ei gain R14(eta_i * B^-1[r][k]) (cut below `zero`, zeros dropped), row r
  // becomes R14(eta_r * B^-1[r][k]). A small entry B^-1[r][k] is merged with the
  // large eta entries only (the other products round to zero).
  void update(int r, double eta_r, const std::vector<int>& ei, const std::vector<double>& ev,
              const std::vector<int>& ks, const std::vector<double>& vs, double zero, const Work& x) {
    const kernels::Table& kern = *x.kern;
    Scratch& w = x.scratch[0];
    large_entries(ei, ev, large_i_, large_v_);
    std::vector<int>& new_r = rows_[size_t(r)];
    new_r.clear();
    for (size_t t = 0; t < ks.size(); ++t) {
      const int k = ks[t];
      const double s = vs[t];
      const bool small = std::fabs(s) < kSmallFactor;
      const std::vector<int>& ri = small ? large_i_ : ei;
      const std::vector<double>& rv = small ? large_v_ : ev;
      const size_t ne = ri.size();
      kern.scale(s, rv.data(), w.u.data(), ne);
      const double ur = r14(eta_r * s);
      const bool keep_r = ur != 0.0 && std::fabs(ur) >= zero;
      Col& c = cols_[size_t(k)];
      const size_t on = c.i.size();
      // The merge is written into out_, which only grows, and copied back: a column
      // keeps its own buffer, so merges seldom allocate.
      if (out_.i.size() < on + ne) {
        out_.i.resize(on + ne);
        out_.v.resize(on + ne);
      }
      int* oi = out_.i.data();
      double* ov = out_.v.data();
      const int* ci = c.i.data();
      const double* cv = c.v.data();
      const int* bi = ri.data();
      const double* bu = w.u.data();
      size_t a = 0, b = 0, o = 0;
      while (a < on || b < ne) {
        const int ia = a < on ? ci[a] : m_, ib = b < ne ? bi[b] : m_;
        if (ia < ib) {
          if (ia != r) {
            oi[o] = ia;
            ov[o++] = cv[a];
          } else if (keep_r) {
            oi[o] = r;
            ov[o++] = ur;
          }
          ++a;
        } else if (ib < ia) {
          const double u = bu[b];
          if (u != 0.0 && std::fabs(u) >= zero) {
            oi[o] = ib;
            ov[o++] = u;
            rows_[size_t(ib)].push_back(k);
          }
          ++b;
        } else {
          const double u = bu[b], was = cv[a];
          double nb = was;
          if (u != 0.0) {
            nb = was + u;
            if (std::fabs(nb) < zero) nb = 0.0;
          }
          if (nb != 0.0) {
            oi[o] = ia;
            ov[o++] = nb;
          }
          ++a;
          ++b;
        }
      }
      nnz_ += o;
      nnz_ -= on;
      c.i.assign(oi, oi + o);
      c.v.assign(ov, ov + o);
      if (keep_r) new_r.push_back(k);
    }
  }

  // The entries of the columns ks; every column for each row of `costed`.
  size_t columns_cost(const std::vector<int>& ks, size_t) const {
    size_t c = 0;
    for (const int k : ks) c += cols_[size_t(k)].i.size();
    return c;
  }
  size_t sweep_cost(const std::vector<int>& costed) const { return costed.size() * size_t(m_); }

  struct Col {
    std::vector<int> i;
    std::vector<double> v;
  };
  const std::vector<Col>& columns() const { return cols_; }
  size_t entries() const { return nnz_; }

private:
  int m_ = 0;
  size_t nnz_ = 0;
  std::vector<Col> cols_;
  std::vector<std::vector<int>> rows_;
  std::vector<char> mark_;
  Col out_;
  std::vector<int> large_i_;  // the eta column's large entries
  std::vector<double> large_v_;
};

// The inverse by sparse columns while it is sparse, densely once its entries fill a
// 64th of it (or from the start for small programmes): merging long columns costs
// more than running over dense rows (a 64th measured a tenth faster than a 16th on
// the set of 50 formulas, once small products were skipped in the dense update).
class HybridInverse {
public:
  void reset(int m, Options::Storage storage) {
    fixed_ = storage != Options::Storage::Auto;
    dense_mode_ = storage == Options::Storage::Dense || (storage == Options::Storage::Auto && m <= kDenseRows);
    if (dense_mode_) dense_.reset(m);
    else sparse_.reset(m);
    m_ = m;
  }
  void load(int m, const std::vector<double>& rows) {
    if (!dense_mode_) sparse_.load(m, rows);
    if (!dense_mode_ && !fixed_ && kDenseFill * sparse_.entries() > size_t(m) * size_t(m)) dense_mode_ = true;
    if (dense_mode_) dense_.load(m, rows);
  }
  bool dense() const { return dense_mode_; }
  void row_entries(int r, std::vector<int>& ks, std::vector<double>& vs) {
    if (dense_mode_) dense_.row_entries(r, ks, vs);
    else sparse_.row_entries(r, ks, vs);
  }
  // out[t] = column ks[t]'s multiplier; `costed` lists the positions with c_B != 0.
  void column_pis(const int* ks, size_t n, const std::vector<int>& costed, const double* cb, double* out,
                  const Work& x) {
    if (dense_mode_) dense_.column_pis(ks, n, costed, cb, out, x);
    else sparse_.column_pis(ks, n, costed, cb, out, x);
  }
  void all_pi(const double* cb, double* pi, const Work& x) {
    if (dense_mode_) dense_.all_pi(cb, pi, x);
    else sparse_.all_pi(cb, pi, x);
  }
  void pivot_column(const int* k, const double* a, size_t n, double* alpha, const Work& x) {
    if (dense_mode_) dense_.pivot_column(k, a, n, alpha, x);
    else sparse_.pivot_column(k, a, n, alpha, x);
  }
  void update(int r, double eta_r, const std::vector<int>& ei, const std::vector<double>& ev,
              const std::vector<int>& ks, const std::vector<double>& vs, double zero, const Work& x) {
    if (dense_mode_) {
      dense_.update(r, eta_r, ei, ev, ks, vs, zero, x);
      return;
    }
    sparse_.update(r, eta_r, ei, ev, ks, vs, zero, x);
    if (!fixed_ && kDenseFill * sparse_.entries() > size_t(m_) * size_t(m_)) {
      dense_.assign(m_, sparse_.columns());
      dense_mode_ = true;
    }
  }
  // What summing the multipliers of the columns ks costs, and what all of them
  // cost; `costed` lists the positions with c_B != 0.
  size_t columns_cost(const std::vector<int>& ks, size_t costed) const {
    return dense_mode_ ? dense_.columns_cost(ks, costed) : sparse_.columns_cost(ks, costed);
  }
  size_t sweep_cost(const std::vector<int>& costed) const {
    return dense_mode_ ? dense_.sweep_cost(costed) : sparse_.sweep_cost(costed);
  }

private:
  static constexpr size_t kDenseFill = 64;
  DenseInverse dense_;
  SparseInverse sparse_;
  bool dense_mode_ = true, fixed_ = false;
  int m_ = 0;
};

} // namespace zeva::lp::detail
