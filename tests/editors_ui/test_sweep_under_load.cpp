// The marginal price sweep of a large set with every core busy: 991 price
// steps over a set of realistic formulas, started and stopped through the
// all-ingredient window as a user does while a spinning thread per processor
// the program may run on loads the machine. Throughout, the window's thread turns
// its event loop at least every half second, and "Durdur", clicked while the
// formulas are solved, while their results are collected or while the result
// window is built, ends the sweep within half a second with no result window.
// (On a machine so loaded, or under a build so slow, that drawing a window of
// the program holds its thread longer, the bound is twice the longest such
// drawing; a sanitizer build checks the flows without the times.)
//
// The set has 25 formulas; ZEVA_SWEEP_FORMULAS=150 sweeps a set of 150 (the
// 148,650 solves take longer than a test of the suite should on two cores).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <tuple>

#include "common/text_numbers.h"
#include "editor_driver.h"
#include "editors/editor_state.h"
#include "editors/set_sweep.h"
#include "editors/ui/all_ingredient_window.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/realistic_feed.h"
#include "optimizer/ui/progress_dialogs.h"
#include "optimizer/ui/sweep_window.h"
#include "optimizer/work_pool.h"
#include "set_driver.h"
#include "shell/ui/shell_window.h"
#include "support/screenshot.h"
#include "support/test_env.h"

using namespace zeva;
using test::when_shown;

namespace {

constexpr std::size_t kSteps = 991;  // corn from 6.00 to 15.90 by 0.01
constexpr qint64 kLimit = 500;       // ms, unless the machine is slower than that (see limit())
// A sanitizer build runs many times slower than the program and unevenly so:
// there the flows are checked, not the times.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

int set_size() {
  const char* v = std::getenv("ZEVA_SWEEP_FORMULAS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 2 ? n : 25;
}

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

private:
  std::atomic<bool> busy_{true};
  std::vector<std::thread> load_;
};

// The longest time the window's thread went without turning its event loop,
// from a timer due every 10 ms, up to the moment it is asked.
class StallWatch {
public:
  StallWatch() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void start() {
    clock_.start();
    last_ = longest_ = 0;
    timer_.start();
  }
  qint64 longest() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, longest_ = 0;
};

class SweepUnderLoad : public test::FourFeeds {
protected:
  void SetUp() override {
    FourFeeds::SetUp();
    test::RealisticFeeds feeds(test::source_dir() / "data" / "starter");
    ASSERT_TRUE(feeds.ok()) << feeds.error();
    std::mt19937 rng(60);
    const test::RealisticSet s = feeds.set(rng, set_size());
    std::vector<formula::SetRow> rows;
    for (std::size_t f = 0; f < s.formulas.size(); ++f) {
      const std::string file = s.formulas[f].SFKOD + ".QXD";
      ASSERT_TRUE(test::write_formula_file(s.formulas[f], data_folder() / file));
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

  // Sweeps corn's price through the context menu, the stall watch started
  // with the click on "Tamam"; returns the time from that click to the end.
  qint64 sweep() {
    w_->BROWSER->go_to_row(w_->BROWSER->row_of_recno(record_of(w_, "Mısır")));
    when_shown<ui::HMFIYAT_ARALIGI_WIN>([this](ui::HMFIYAT_ARALIGI_WIN& d) {
      test::retype(d.SLE_BFIYATI, "6");
      test::retype(d.SLE_SFIYAT, "15.9");
      test::retype(d.SLE_AARALIGI, "0.01");
      watch_.start();
      clock_.start();
      test::click(d.findChild<QPushButton*>("PB_TAMAM"));
    });
    EXPECT_TRUE(w_->context_menu()->trigger(9756));
    const qint64 took = clock_.elapsed();
    QApplication::processEvents();  // the result window drawn, when there is one
    return took;
  }

  // A click on "Durdur" as a user's click comes: queued on the window's thread,
  // taken when that thread next turns its event loop. Any thread may call it.
  void click_stop() {
    clicked_at_ = clock_.elapsed();
    QMetaObject::invokeMethod(
        w_,
        [this] {
          ASSERT_NE(w_->sweep_progress(), nullptr) << "no sweep to stop";
          test::click(w_->sweep_progress()->OCCPBDURDUR);
        },
        Qt::QueuedConnection);
  }

  // Half a second, or, on a machine so loaded (or a build so slow) that drawing
  // the program's windows already holds its thread for longer, twice the
  // longest of a few repaints of the program's window, of the first showing of
  // a small result window and of a progress dialog, under the same load: the sweep may hold the
  // window's thread no longer than drawing a window does.
  qint64 limit() {
    StallWatch repaints;
    repaints.start();
    for (int i = 0; i < 5; ++i) {
      shell_->repaint();
      QApplication::processEvents();
    }
    optimizer::OptimizerState& G = optimizer::state();
    const auto kept = std::make_tuple(G.AMEKOANAL, G.AMEKOYMLIST, G.CMEKOYMADI);
    G.AMEKOANAL.assign(3, std::vector<std::string>(4, "      12.34"));
    G.AMEKOYMLIST.clear();
    for (int i = 1; i <= 40; ++i)
      G.AMEKOYMLIST.push_back({std::to_string(i), "Yem " + std::to_string(i), "      10.00", "     12.345",
                               "     12.345", "      2.000"});
    G.CMEKOYMADI = "Yem 1";
    shell_->dispatch("MB_EKOANAL_WIN");
    QApplication::processEvents();
    if (auto* small = qobject_cast<ui::ChildWindow*>(shell_->GETDWINDOW("MEKO_ANAL_WIND"))) small->end_window();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::tie(G.AMEKOANAL, G.AMEKOYMLIST, G.CMEKOYMADI) = kept;
    {
      ui::ALERT progress(w_);  // a dialog window of its own
      progress.show_centred();
      QApplication::processEvents();
    }
    QApplication::processEvents();
    const qint64 longest = repaints.longest();
    std::printf("drawing the program's windows holds its thread for %lld ms at most\n", (long long)longest);
    return std::max(kLimit, 2 * longest);
  }

  int result_windows() const {
    int n = 0;
    for (QWidget* c : shell_->children_list()) n += c->objectName() == "MEKO_ANAL_WIND";
    return n;
  }

  std::unique_ptr<ui::SSHELLWINDOW> shell_;
  ui::OALL_ING_WIN* w_ = nullptr;
  StallWatch watch_;
  QElapsedTimer clock_;
  std::atomic<qint64> clicked_at_{-1};
};

// Holds a worker until the sweep is stopped (20 s at most).
void hold_until_stopped(const lp::SweepControl& c) {
  for (int waited = 0; !c.stop && waited < 20000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(SweepUnderLoad, TheWindowStaysAliveUntilTheResultIsUp) {
  EveryCoreBusy load;
  const qint64 most = limit();
  const qint64 took = sweep();
  std::printf("%d formulas x %zu steps: result up after %lld ms, longest stall %lld ms\n", set_size(), kSteps,
              (long long)took, (long long)watch_.longest());
  if (kTimed) {
    EXPECT_LT(watch_.longest(), most);
  }
  ASSERT_EQ(result_windows(), 1);
  auto* result = qobject_cast<ui::MEKO_ANAL_WIND*>(shell_->GETDWINDOW("MEKO_ANAL_WIND"));
  ASSERT_NE(result, nullptr);
  const auto& G = optimizer::state();
  ASSERT_EQ(G.AMEKOANAL.size(), kSteps);
  EXPECT_EQ(G.AMEKOANAL.front()[0], "       6.00");
  EXPECT_EQ(G.AMEKOANAL.back()[0], "      15.90");
  ASSERT_EQ(result->BROWSER()->column_count(), int(3 + kSteps));
  EXPECT_EQ(result->BROWSER()->GETCOLUMN(int(3 + kSteps))->name, "EANAL991");
  // The grid shows the rows the sweep left, the last step's amounts included.
  const int corn = test::row_of(result->BROWSER(), 2, "Mısır");
  ASSERT_GT(corn, 0);
  const std::vector<std::string>* corn_row = nullptr;
  for (const auto& r : G.AMEKOYMLIST)
    if (formula::trim(r[1]) == "Mısır") corn_row = &r;
  ASSERT_NE(corn_row, nullptr);
  ASSERT_EQ(corn_row->size(), 3 + kSteps);
  EXPECT_EQ(result->BROWSER()->cell_text(corn, int(3 + kSteps)).toStdString(), corn_row->back());
  // Dearer corn never goes into the set in larger amounts.
  EXPECT_LT(text_to_number((*corn_row)[3 + kSteps - 1]), text_to_number((*corn_row)[3]));
  EXPECT_EQ(result->footers()[2 + kSteps], "# " + QString::fromStdString(formula::trim(G.AMEKOANAL.back()[3])));
  test::save_screenshot(result, "MEKO_ANAL_WIND_991_steps");
}

// Durdur at every phase of a sweep: no result window, the results of the sweep
// before left as they were, and the window alive throughout.
TEST_F(SweepUnderLoad, DurdurEndsItAtOnceInEveryPhase) {
  EveryCoreBusy load;
  const qint64 most = limit();
  const auto before = optimizer::state().AMEKOANAL;
  enum class When { Solving, Collecting, Showing };
  for (When when : {When::Solving, When::Collecting, When::Showing}) {
    const char* name[] = {"solving", "collecting", "building the result window"};
    SCOPED_TRACE(name[int(when)]);
    clicked_at_ = -1;
    std::atomic<std::size_t> solves{0};
    editors::state().sweep_pace = [&](lp::SweepControl& c) {
      if (when != When::Solving || solves.fetch_add(1) != 2000) return;
      click_stop();
      hold_until_stopped(c);
    };
    editors::state().sweep_phase = [&](editors::SweepPhase phase, lp::SweepControl& c) {
      if (phase == editors::SweepPhase::Collecting && when == When::Collecting) {
        click_stop();
        hold_until_stopped(c);
      }
      if (phase == editors::SweepPhase::Showing && when == When::Showing) click_stop();
    };
    const qint64 ended_at = sweep();
    ASSERT_GE(clicked_at_.load(), 0) << "never clicked";
    const qint64 taken = ended_at - clicked_at_;
    std::printf("Durdur while %s: ended %lld ms after the click, longest stall %lld ms\n", name[int(when)],
                (long long)taken, (long long)watch_.longest());
    if (kTimed) {
      EXPECT_LT(taken, most);
      EXPECT_LT(watch_.longest(), most);
    }
    EXPECT_EQ(w_->sweep_progress(), nullptr);
    EXPECT_EQ(result_windows(), 0);
    EXPECT_EQ(optimizer::state().AMEKOANAL, before);
  }
}

// "Durdur" clicked the moment its dialog appears, the pointer already resting
// on it: as the dialog is shown (before its loop turns), at the first turn of
// its loop (before it is drawn and the workers start) and as the first solve
// starts. Each click ends the sweep without a result; the workers are held
// until a stop comes, so a click that went unseen would leave the sweep
// running for twenty seconds and open its result window.
TEST_F(SweepUnderLoad, DurdurClickedTheMomentItsDialogAppearsStopsTheSweep) {
  // Runs on the dialog's Show event.
  struct OnShow : QObject {
    std::function<void(ui::ALERT&)> then;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Show)
        if (auto* a = qobject_cast<ui::ALERT*>(o); a && then) std::exchange(then, {})(*a);
      return false;
    }
  };
  const auto before = optimizer::state().AMEKOANAL;
  const auto press = [](ui::ALERT& a) {
    QTest::mouseMove(a.OCCPBDURDUR);
    QTest::mouseClick(a.OCCPBDURDUR, Qt::LeftButton);
  };
  enum class When { Shown, FirstTurn, FirstSolve };
  for (When when : {When::Shown, When::FirstTurn, When::FirstSolve}) {
    const char* name[] = {"as it is shown", "at the first turn of its loop", "as the first solve starts"};
    SCOPED_TRACE(name[int(when)]);
    std::atomic<std::size_t> solves{0};
    editors::state().sweep_pace = [&](lp::SweepControl& c) {
      if (solves.fetch_add(1) == 0 && when == When::FirstSolve) click_stop();
      hold_until_stopped(c);
    };
    OnShow on_show;
    on_show.then = [&](ui::ALERT& a) {
      if (when == When::Shown) press(a);
      if (when == When::FirstTurn) QTimer::singleShot(0, &a, [&press, &a] { press(a); });
    };
    qApp->installEventFilter(&on_show);
    const qint64 took = sweep();
    qApp->removeEventFilter(&on_show);
    EXPECT_LT(took, 10000) << "the click went unseen";
    if (when == When::FirstSolve) {
      EXPECT_GE(solves.load(), 1u);
    } else {
      EXPECT_EQ(solves.load(), 0u) << "a click before the start ends the sweep without a solve";
    }
    EXPECT_EQ(w_->sweep_progress(), nullptr);
    EXPECT_EQ(result_windows(), 0);
    EXPECT_EQ(optimizer::state().AMEKOANAL, before);
  }
}

// Closing the all-ingredient window while its sweep runs stops the sweep; the
// window closes once the sweep has ended, and no result window opens.
TEST_F(SweepUnderLoad, ClosingTheWindowStopsTheSweep) {
  const auto before = optimizer::state().AMEKOANAL;
  std::atomic<std::size_t> solves{0};
  editors::state().sweep_pace = [&](lp::SweepControl& c) {
    if (solves.fetch_add(1) != 2000) return;
    QMetaObject::invokeMethod(w_, [this] { w_->CLOSE(); }, Qt::QueuedConnection);
    hold_until_stopped(c);
  };
  const qint64 took = sweep();
  EXPECT_LT(took, 10000) << "the close did not stop the sweep";
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(shell_->GETDWINDOW("OALL_ING_WIN"), nullptr);
  EXPECT_EQ(result_windows(), 0);
  EXPECT_EQ(optimizer::state().AMEKOANAL, before);
}

} // namespace
