#pragma once
// A set of realistic formulas open in the shell's all-ingredient window, for
// the marginal price sweep of a large set (tests/editors_ui/test_sweep_under_load.cpp
// and the times of bench/with_fixtures/bench_window_times.cpp), and every core
// kept busy meanwhile.
#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "editor_driver.h"
#include "editors/editor_state.h"
#include "editors/set_sweep.h"
#include "editors/ui/all_ingredient_window.h"
#include "optimizer/realistic_feed.h"
#include "optimizer/work_pool.h"
#include "set_driver.h"
#include "shell/ui/shell_window.h"
#include "support/test_env.h"

namespace zeva::test {

// The set's size: 25 formulas, or ZEVA_SWEEP_FORMULAS of them.
inline int big_set_size() {
  const char* v = std::getenv("ZEVA_SWEEP_FORMULAS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 2 ? n : 25;
}

// A spinning thread on every processor the program may run on, while it lives.
class EveryCoreBusy {
public:
  EveryCoreBusy() {
    for (int i = 0; i < std::max(1, lp::detail::WorkPool::processors()); ++i)
      load_.emplace_back([this] {
        volatile unsigned long n = 0;
        while (busy_.load(std::memory_order_relaxed)) n = n + 1;
      });
  }
  ~EveryCoreBusy() {
    busy_ = false;
    for (std::thread& t : load_) t.join();
  }
  EveryCoreBusy(const EveryCoreBusy&) = delete;
  EveryCoreBusy& operator=(const EveryCoreBusy&) = delete;

private:
  std::atomic<bool> busy_{true};
  std::vector<std::thread> load_;
};

// The set "Büyük set" of big_set_size() realistic formulas, new in the shown
// shell, its all-ingredient window `w_` open.
class BigSet : public FourFeeds {
protected:
  void SetUp() override {
    FourFeeds::SetUp();
    RealisticFeeds feeds(source_dir() / "data" / "starter");
    ASSERT_TRUE(feeds.ok()) << feeds.error();
    std::mt19937 rng(60);
    const RealisticSet s = feeds.set(rng, big_set_size());
    std::vector<formula::SetRow> rows;
    for (std::size_t f = 0; f < s.formulas.size(); ++f) {
      const std::string file = s.formulas[f].SFKOD + ".QXD";
      ASSERT_TRUE(write_formula_file(s.formulas[f], data_folder() / file));
      rows.push_back({s.formulas[f].SFKOD, s.amounts[f], file, false});
    }
    shell_ = std::make_unique<ui::SSHELLWINDOW>();
    shell_->resize(1280, 800);
    shell_->show();
    QApplication::processEvents();
    shell_->MB_SOLUTION();
    std::string why;
    ASSERT_TRUE(mm().new_set(rows, "Büyük set", &why)) << why;
    w_ = qobject_cast<ui::OALL_ING_WIN*>(shell_->GETDWINDOW("OALL_ING_WIN"));
    ASSERT_NE(w_, nullptr);
  }
  void TearDown() override {
    editors::state().sweep_pace = {};
    editors::state().sweep_phase = {};
    shell_.reset();
    FourFeeds::TearDown();
  }

  // Where a sweep is when "Durdur" comes: while its formulas are solved,
  // while their results are collected, or while the result window is built.
  enum class StopWhile { Solving, Collecting, Showing };
  static constexpr const char* kStopNames[] = {"solving", "collecting", "building the result window"};
  // The sweeps to come are stopped by `click` at `when` (the 2001st solve),
  // the workers held meanwhile until the stop is seen.
  void stop_while(StopWhile when, std::function<void()> click) {
    auto solves = std::make_shared<std::atomic<std::size_t>>(0);
    editors::state().sweep_pace = [this, when, click, solves](lp::SweepControl& c) {
      if (when != StopWhile::Solving || solves->fetch_add(1) != 2000) return;
      click();
      hold_until_stopped(c);
    };
    editors::state().sweep_phase = [this, when, click](editors::SweepPhase phase, lp::SweepControl& c) {
      if (phase == editors::SweepPhase::Collecting && when == StopWhile::Collecting) {
        click();
        hold_until_stopped(c);
      }
      if (phase == editors::SweepPhase::Showing && when == StopWhile::Showing) click();
    };
  }

  // Holds a worker until the sweep is stopped (20 s at most: then the stop
  // went unseen, `held_out_`).
  void hold_until_stopped(const lp::SweepControl& c) {
    for (int waited = 0; !c.stop && waited < 20000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!c.stop) held_out_ = true;
  }

  std::unique_ptr<ui::SSHELLWINDOW> shell_;
  ui::OALL_ING_WIN* w_ = nullptr;
  std::atomic<bool> held_out_{false};
};

} // namespace zeva::test
