/*
 * Solves each programme once per price, in step order, on one solver, so every step after the
 * first restarts from the previous basis through resolve. Programmes are shared out to threads by
 * an atomic counter, and each thread writes only its own results slots. An optional SweepControl,
 * shared by every thread, can stop the sweep, counts finished solves and can take solutions in
 * place of the results.
 */
#include "optimizer/price_sweep.h"

#include <algorithm>
#include <thread>

#include "optimizer/work_pool.h"

namespace zeva::lp {

namespace {

std::vector<Solution> sweep_one(std::size_t index, const SweepItem& item, const std::vector<double>& prices,
                                const Options& opt, SweepControl* control) {
  std::vector<Solution> out;
  out.reserve(prices.size());
  Solver solver;
  // A copy, so the caller's programme stays as it was; each step's cost carries over to the next
  // step.
  Problem p = item.programme;
  for (std::size_t s = 0; s < prices.size(); ++s) {
    if (control && control->before_solve) control->before_solve(*control);
    if (control && control->stop.load(std::memory_order_relaxed)) break;
    // An out-of-range column such as -1 leaves the costs unchanged, so every step solves the same
    // programme.
    if (item.column >= 0 && item.column < p.columns()) p.cost[std::size_t(item.column)] = prices[s];
    Solution sol = s == 0 ? solver.solve(p, nullptr, opt) : solver.resolve(p, nullptr, opt);
    if (control && control->on_solution) control->on_solution(index, s, sol);
    else out.push_back(std::move(sol));
    if (control) control->solved.fetch_add(1, std::memory_order_relaxed);
  }
  return out;
}

} // namespace

std::vector<std::vector<Solution>> sweep_prices(const std::vector<SweepItem>& items, const std::vector<double>& prices,
                                                unsigned threads, const Options& opt, SweepControl* control) {
  std::vector<std::vector<Solution>> results(items.size());
  // As many as the processors the process may run on (its CPU set), as a solve's pool.
  if (threads == 0) threads = unsigned(detail::WorkPool::processors());
  // For example, 8 threads with 3 items gives 3 threads; with 0 items the loop below runs nothing.
  threads = unsigned(std::min<std::size_t>(threads, items.size()));
  if (threads <= 1) {
    for (std::size_t i = 0; i < items.size(); ++i) results[i] = sweep_one(i, items[i], prices, opt, control);
    return results;
  }
  // The sweep's threads are the solves' threads: each solve runs on one.
  Options one = opt;
  // A solve's 0 (a pool of its own) becomes 1, so sweep threads are not multiplied by solve
  // threads; an explicit count is kept.
  if (one.threads == 0) one.threads = 1;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // Each fetch_add hands out a distinct index, so no two threads write the same slot and no lock
    // is needed.
    for (std::size_t i; (i = next.fetch_add(1)) < items.size();)
      results[i] = sweep_one(i, items[i], prices, one, control);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  return results;
}

} // namespace zeva::lp
