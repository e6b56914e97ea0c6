// Timed methods: registrations, due ticks, and the process-wide container.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "common/method_timer.h"
#include "support/test_env.h"

using namespace zeva;
using namespace std::chrono_literals;
using zeva::test::wait_until;

namespace {

struct Counter : MethodTableClient {
  int calls = 0;
  explicit Counter(const std::string& method = "JSTIMEREVENT") { Define(method, [this] { ++calls; }); }
};

void ticks(JSTIMERCONTAINER& c, int n) {
  for (int i = 0; i < n; ++i) c.RECEIVETIMER();
}

}  // namespace

TEST(MethodTimer, Registrations) {
  JSTIMERCONTAINER c(JSTIMERCONTAINER::Ticks::Manual);
  auto client = std::make_shared<Counter>();
  EXPECT_FALSE(c.REGISTERCLIENT(nullptr, std::string("X")));
  EXPECT_EQ(c.EntryCount(), 0u);

  ASSERT_TRUE(c.REGISTERCLIENT(client));  // defaults: JSTIMEREVENT, 1.0 seconds, on
  EXPECT_EQ(c.GETOBJECTELEMENT(client, "jstimerevent"), 1u);
  EXPECT_DOUBLE_EQ(c.GETCOUNTDOWN(client, "JSTIMEREVENT"), 1.0);
  ticks(c, 10);  // ten ticks make the second
  EXPECT_EQ(client->calls, 0);
  EXPECT_NEAR(c.GETCOUNTDOWN(client, "JSTIMEREVENT"), 0.0, 1e-9);
  ticks(c, 1);
  EXPECT_EQ(client->calls, 1);
  EXPECT_DOUBLE_EQ(c.GETCOUNTDOWN(client, "JSTIMEREVENT"), 1.0);

  auto stranger = std::make_shared<Counter>();
  EXPECT_DOUBLE_EQ(c.GETCOUNTDOWN(stranger, "JSTIMEREVENT"), 0.0);
  c.ENABLETIMER(stranger, "JSTIMEREVENT", false);
  JSTIMEDMETHOD m;
  EXPECT_FALSE(c.UNREGISTERCLIENT(stranger, m));
  EXPECT_TRUE(c.UNREGISTERCLIENT(client, m));
  EXPECT_EQ(c.EntryCount(), 0u);

  // No duplicate check: the same method twice is two entries, each called.
  c.REGISTERCLIENT(client, std::string("JSTIMEREVENT"), 0.0);
  c.REGISTERCLIENT(client, std::string("JSTIMEREVENT"), 0.0);
  client->calls = 0;
  ticks(c, 3);
  EXPECT_EQ(client->calls, 6);
}

TEST(MethodTimer, IntervalsAndSwitching) {
  JSTIMERCONTAINER c(JSTIMERCONTAINER::Ticks::Manual);
  struct Case {
    double interval;
    int ticks;
    int calls;
  } cases[] = {{0.0, 5, 5}, {-1.0, 3, 3}, {0.3, 12, 3}, {0.1, 10, 5}, {2.0, 20, 0}, {2.0, 21, 1}};
  for (const auto& k : cases) {
    auto client = std::make_shared<Counter>("Tick");
    c.REGISTERCLIENT(client, std::string("tick"), k.interval);
    ticks(c, k.ticks);
    EXPECT_EQ(client->calls, k.calls) << k.interval << " x " << k.ticks;
    c.UNREGISTERCLIENT(client, [] {
      JSTIMEDMETHOD m;
      m.METHODNAME("TICK");
      return m;
    }());
  }

  // Switched off: no calls, a countdown of 0 and an elapsed count that stands still.
  auto client = std::make_shared<Counter>();
  c.REGISTERCLIENT(client, std::nullopt, 0.5, false);
  ticks(c, 20);
  EXPECT_EQ(client->calls, 0);
  EXPECT_DOUBLE_EQ(c.GETCOUNTDOWN(client, "JSTIMEREVENT"), 0.0);
  c.ENABLETIMER(client, "JSTIMEREVENT", true);
  EXPECT_DOUBLE_EQ(c.GETCOUNTDOWN(client, "JSTIMEREVENT"), 0.5);
  ticks(c, 3);
  c.ENABLETIMER(client, "JSTIMEREVENT", false);
  ticks(c, 10);
  c.ENABLETIMER(client, "JSTIMEREVENT", true);
  EXPECT_NEAR(c.GETCOUNTDOWN(client, "JSTIMEREVENT"), 0.2, 1e-9);
  ticks(c, 3);
  EXPECT_EQ(client->calls, 1);
}

TEST(MethodTimer, InvalidClientsAreDroppedWhenDue) {
  JSTIMERCONTAINER c(JSTIMERCONTAINER::Ticks::Manual);
  auto no_method = std::make_shared<Counter>("Other");
  auto gone = std::make_shared<Counter>();
  auto kept = std::make_shared<Counter>();
  c.REGISTERCLIENT(no_method, std::string("Missing"), 0.2);
  c.REGISTERCLIENT(gone, std::nullopt, 0.0);
  c.REGISTERCLIENT(kept, std::nullopt, 0.0);
  gone.reset();
  ticks(c, 1);
  EXPECT_EQ(c.EntryCount(), 2u);  // the vanished client went at its due tick
  EXPECT_EQ(kept->calls, 1);
  ticks(c, 1);
  EXPECT_EQ(c.EntryCount(), 2u);  // the one without the method is not due yet
  ticks(c, 1);
  EXPECT_EQ(c.EntryCount(), 1u);
  EXPECT_EQ(no_method->calls, 0);
  EXPECT_EQ(kept->calls, 3);
}

TEST(MethodTimer, CalledMethodsMayChangeTheRegistrations) {
  JSTIMERCONTAINER c(JSTIMERCONTAINER::Ticks::Manual);
  auto late = std::make_shared<Counter>();
  auto self = std::make_shared<MethodTableClient>();
  int self_calls = 0;
  self->Define("ONCE", [&] {
    if (++self_calls == 1) {
      c.REGISTERCLIENT(late, std::nullopt, 0.0);
    } else {
      JSTIMEDMETHOD m;
      m.METHODNAME("once");
      c.UNREGISTERCLIENT(self, m);
    }
  });
  c.REGISTERCLIENT(self, std::string("Once"), 0.0);
  ticks(c, 1);
  EXPECT_EQ(self_calls, 1);
  EXPECT_EQ(late->calls, 1);  // appended during the tick and reached by it
  ticks(c, 1);
  EXPECT_EQ(self_calls, 2);  // gone now; the entry that moved into its place waits a tick
  EXPECT_EQ(late->calls, 1);
  ticks(c, 1);
  EXPECT_EQ(self_calls, 2);
  EXPECT_EQ(late->calls, 2);
}

TEST(MethodTimer, EveryTickReachesTheFirstContainer) {
  {
    std::deque<std::function<void()>> queued;
    std::mutex m;
    JSTIMERCONTAINER first(JSTIMERCONTAINER::Ticks::Timer, [&](std::function<void()> tick) {
      std::lock_guard<std::mutex> lock(m);
      queued.push_back(std::move(tick));
    });
    EXPECT_EQ(OTIMERCONTAINER(), &first);
    JSTIMERCONTAINER second;  // ticks on its own thread, all of them for `first`
    EXPECT_EQ(OTIMERCONTAINER(), &first);
    auto client = std::make_shared<Counter>();
    second.REGISTERCLIENT(client, std::nullopt, 0.0);
    // Five ticks of the second container's timer, each counted by the first and queued in its dispatcher.
    EXPECT_TRUE(wait_until([&] {
      std::lock_guard<std::mutex> lock(m);
      return first.TickCount() >= 5 && queued.size() >= 5;
    }));
    EXPECT_EQ(second.TickCount(), 0);
    EXPECT_EQ(client->calls, 0);  // registered in a container that never ticks
    const long long direct = first.TickCount();
    EXPECT_GE(direct, 5);  // from the second container's timer
    std::size_t pending;
    {
      std::lock_guard<std::mutex> lock(m);
      pending = queued.size();  // the first container's own ticks wait in its dispatcher
    }
    EXPECT_GE(pending, 5u);
    for (;;) {
      std::function<void()> tick;
      {
        std::lock_guard<std::mutex> lock(m);
        if (queued.empty()) break;
        tick = std::move(queued.front());
        queued.pop_front();
      }
      tick();
    }
    EXPECT_GE(first.TickCount(), direct + static_cast<long long>(pending));
  }
  // Once the process-wide container is gone, ticks reach nobody; the next one takes its place.
  EXPECT_EQ(OTIMERCONTAINER(), nullptr);
  TIMERPROC();
  JSTIMERCONTAINER next(JSTIMERCONTAINER::Ticks::Manual);
  EXPECT_EQ(OTIMERCONTAINER(), &next);
  TIMERPROC();
  EXPECT_EQ(next.TickCount(), 1);
}
