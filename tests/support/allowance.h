#pragma once
// Whether the allowance of waits for other programs that lives on this thread
// (SaveWaits, platform/file_guard.h) has time left, seen without a clock: a
// wait begins only while it has, and one that is never over spends all of it.
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "platform/file_guard.h"

namespace zeva::test {

// Counts the waits for other programs begun while it lives (each told as it
// begins); the notice set before still hears of them.
class WaitsBegun {
public:
  WaitsBegun() : before_(save_wait_notice()) {
    set_save_wait_notice([this, before = before_](bool waiting) {
      if (waiting) ++count_;
      if (before) before(waiting);
    });
  }
  ~WaitsBegun() { set_save_wait_notice(std::move(before_)); }
  WaitsBegun(const WaitsBegun&) = delete;
  WaitsBegun& operator=(const WaitsBegun&) = delete;
  int count() const { return count_; }

private:
  std::function<void(bool)> before_;
  int count_ = 0;
};

// The time of the waits for other programs kept by the test while it lives:
// each pause between two looks of a wait counts its length (and still lasts
// it, so that other programs go on meanwhile), so that an allowance is spent by
// the looks a wait makes however slowly the machine makes them. `after_pause`
// hears, after each pause, the time the waits have taken in all (to let
// another program go on at a chosen moment of a wait).
class WaitTime {
public:
  explicit WaitTime(std::function<void(std::chrono::milliseconds)> after_pause = {})
      : after_pause_(std::move(after_pause)) {
    file_guard_testing::wait_clock = [this] { return start_ + taken_; };
    file_guard_testing::wait_pause = [this](std::chrono::milliseconds pause) {
      std::this_thread::sleep_for(pause);
      taken_ += pause;
      if (after_pause_) after_pause_(taken_);
    };
  }
  ~WaitTime() {
    file_guard_testing::wait_clock = {};
    file_guard_testing::wait_pause = {};
  }
  WaitTime(const WaitTime&) = delete;
  WaitTime& operator=(const WaitTime&) = delete;
  // The time the waits have taken.
  std::chrono::milliseconds taken() const { return taken_; }

private:
  std::function<void(std::chrono::milliseconds)> after_pause_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::milliseconds taken_{0};
};

// A WaitTime's `after_pause` that runs `act` each time the waits have taken
// `step` more: another program that lets go of one file after another, each
// a little before a wait of its own would end, as the waits count time.
inline std::function<void(std::chrono::milliseconds)> every(std::chrono::milliseconds step, std::function<void()> act) {
  return [step, act = std::move(act), next = step](std::chrono::milliseconds taken) mutable {
    for (; taken >= next; next += step) act();
  };
}

// Whether a wait would begin now; one that begins ends at its first look, and
// nothing is told to the notice set meanwhile.
inline bool allowance_left() {
  const auto notice = save_wait_notice();
  bool began = false;
  set_save_wait_notice([&began](bool waiting) { began = began || waiting; });
  int looks = 0;
  wait_for_other_saves([&looks] { return ++looks > 1; });
  set_save_wait_notice(notice);
  return began;
}

} // namespace zeva::test
