#pragma once
// A small pool of worker threads for the solver's loops over the rows or columns
// of a large basis inverse. One pool serves one solve: the workers start with it
// and end with it. A job is a number of blocks; the caller takes part, and every
// participant takes the next block left until none is, so a worker that the
// system does not run at the moment delays nothing but the block it holds.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace zeva::lp::detail {

class WorkPool {
public:
  // `participants` threads work on each job: the caller and participants - 1 workers.
  explicit WorkPool(int participants);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int participants() const { return int(workers_.size()) + 1; }

  // Calls job(block, participant) once for every block in [0, blocks), spread over
  // the participants (the caller is participant 0), and returns when every call
  // has returned.
  template <class Job>
  void run(int blocks, Job&& job) {
    if (blocks <= 0) return;
    if (workers_.empty() || blocks == 1 || blocks > kMaxBlocks) {
      for (int b = 0; b < blocks; ++b) job(b, 0);
      return;
    }
    using J = std::remove_reference_t<Job>;
    dispatch(blocks, [](void* ctx, int b, int who) { (*static_cast<J*>(ctx))(b, who); }, &job);
  }

  // Whether the caller has spent more time waiting for blocks that workers held
  // than working on its own over the runs so far (at least kJudgeRuns of them):
  // the workers do not get processors of their own (a loaded machine), and one
  // thread does better.
  bool waiting_more_than_working() const { return runs_ >= kJudgeRuns && waited_ns_ > worked_ns_; }

  // How many threads a solve may use here: the processors this process may run on.
  static int processors();

private:
  using Fn = void (*)(void*, int, int);
  void dispatch(int blocks, Fn fn, void* ctx);
  void work(int who);
  // Takes the next block of run `gen`; -1 when none is left (or the run is over).
  int take(std::uint32_t gen);

  static constexpr long kJudgeRuns = 64;
  static constexpr int kMaxBlocks = 0xFFFF;
  long runs_ = 0;
  long long worked_ns_ = 0, waited_ns_ = 0;
  std::vector<std::thread> workers_;
  // The current run: its number (bumped per run; workers wait on it), its job, and
  // in one word the run's number, its blocks and the next block to take, so that a
  // worker late from an earlier run never takes a block of a later one. A worker
  // reads the job only after it has taken a block: the run cannot end (and the job
  // change) while one of its blocks is held.
  std::atomic<std::uint32_t> gen_{0};
  std::atomic<Fn> fn_{nullptr};
  std::atomic<void*> ctx_{nullptr};
  std::atomic<std::uint64_t> next_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
};

} // namespace zeva::lp::detail
