#include "optimizer/work_pool.h"

#include <sched.h>

#include <chrono>
#include <system_error>

namespace zeva::lp::detail {

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A worker spins this many turns (some microseconds) for the next job before it
// sleeps: the caller starts each job at once and the workers join it, so a longer
// spin only takes processor time from the caller on a loaded machine. The caller
// spins longer for the blocks the workers hold, then yields.
constexpr int kWorkerSpins = 200;
constexpr int kCallerSpins = 4000;

} // namespace

WorkPool::WorkPool(int participants) {
  // A thread the system refuses leaves the pool smaller; one participant is the caller alone.
  try {
    for (int w = 1; w < participants; ++w) workers_.emplace_back([this, w] { work(w); });
  } catch (const std::system_error&) {
  }
}

WorkPool::~WorkPool() {
  stop_.store(true, std::memory_order_release);
  gen_.fetch_add(1, std::memory_order_acq_rel);
  gen_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int WorkPool::processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, int(std::thread::hardware_concurrency()));
}

// next_: the run's number in the high 32 bits, its blocks in the next 16, the next
// block to take in the low 16.
int WorkPool::take(std::uint32_t gen) {
  std::uint64_t v = next_.load(std::memory_order_acquire);
  for (;;) {
    const int blocks = int((v >> 16) & 0xFFFF), b = int(v & 0xFFFF);
    if (std::uint32_t(v >> 32) != gen || b >= blocks) return -1;
    if (next_.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) return b;
  }
}

void WorkPool::dispatch(int blocks, Fn fn, void* ctx) {
  const std::uint32_t gen = gen_.load(std::memory_order_relaxed) + 1;
  fn_.store(fn, std::memory_order_relaxed);
  ctx_.store(ctx, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  next_.store(std::uint64_t(gen) << 32 | std::uint64_t(blocks) << 16, std::memory_order_release);
  const auto t0 = std::chrono::steady_clock::now();
  gen_.store(gen, std::memory_order_release);
  gen_.notify_all();
  int mine = 0;
  for (int b; (b = take(gen)) >= 0; ++mine) fn(ctx, b, 0);
  if (mine) done_.fetch_add(mine, std::memory_order_acq_rel);
  const auto t1 = std::chrono::steady_clock::now();
  // The blocks that workers hold.
  for (int spin = 0; done_.load(std::memory_order_acquire) < blocks; ++spin) {
    if (spin < kCallerSpins) cpu_relax();
    else std::this_thread::yield();
  }
  const auto t2 = std::chrono::steady_clock::now();
  ++runs_;
  worked_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
  waited_ns_ += std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count();
}

void WorkPool::work(int who) {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t gen = gen_.load(std::memory_order_acquire);
    for (int spin = 0; gen == seen && spin < kWorkerSpins; ++spin) {
      cpu_relax();
      gen = gen_.load(std::memory_order_acquire);
    }
    if (gen == seen) {
      gen_.wait(seen, std::memory_order_acquire);
      continue;
    }
    seen = gen;
    if (stop_.load(std::memory_order_acquire)) return;
    int mine = 0;
    for (int b; (b = take(gen)) >= 0; ++mine)
      fn_.load(std::memory_order_relaxed)(ctx_.load(std::memory_order_relaxed), b, who);
    if (mine) done_.fetch_add(mine, std::memory_order_acq_rel);
  }
}

} // namespace zeva::lp::detail
