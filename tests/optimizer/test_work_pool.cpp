// The solver's work pool: every block of every job runs exactly once, on a valid
// participant, and the job is over when run() returns, however many jobs follow
// one another and whether or not the workers keep up.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "optimizer/work_pool.h"

namespace zeva::lp::detail {
namespace {

TEST(WorkPool, RunsEveryBlockOnceAndFinishesBeforeReturning) {
  for (int participants : {1, 2, 8}) {
    WorkPool pool(participants);
    ASSERT_LE(pool.participants(), participants);
    std::mt19937 rng{unsigned(participants)};
    for (int job = 0; job < 2000; ++job) {
      const int blocks = int(rng() % 40);
      std::vector<std::atomic<int>> hits(std::size_t(blocks) + 1);
      std::atomic<int> bad_participant{0};
      pool.run(blocks, [&](int b, int who) {
        if (who < 0 || who >= pool.participants()) ++bad_participant;
        if (job % 97 == 0) std::this_thread::yield();  // a worker that falls behind
        hits[std::size_t(b)].fetch_add(1, std::memory_order_relaxed);
      });
      for (int b = 0; b < blocks; ++b)
        ASSERT_EQ(hits[std::size_t(b)].load(), 1) << participants << " participants, job " << job << ", block " << b;
      ASSERT_EQ(hits[std::size_t(blocks)].load(), 0);
      ASSERT_EQ(bad_participant.load(), 0);
    }
  }
}

} // namespace
} // namespace zeva::lp::detail
