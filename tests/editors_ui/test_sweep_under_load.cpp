// The marginal price sweep of a large set with every core busy: 991 price
// steps over a set of realistic formulas, started and stopped through the
// all-ingredient window as a user does while a spinning thread per processor
// the program may run on loads the machine. "Durdur", clicked while the
// formulas are solved, while their results are collected or while the result
// window is built, ends the sweep with no result window. (How long the window's
// thread goes without turning its event loop, and how soon Durdur ends the
// sweep, are figures of bench/with_fixtures/bench_window_times.cpp.)
//
// The set has 25 formulas; ZEVA_SWEEP_FORMULAS=150 sweeps a set of 150 (the
// 148,650 solves take longer than a test of the suite should on two cores).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "common/text_numbers.h"
#include "big_set.h"
#include "editor_driver.h"
#include "editors/editor_state.h"
#include "editors/set_sweep.h"
#include "editors/ui/all_ingredient_window.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/realistic_feed.h"
#include "optimizer/ui/progress_dialogs.h"
#include "optimizer/ui/sweep_window.h"
#include "optimizer/work_pool.h"
#include "shell/ui/shell_window.h"
#include "support/screenshot.h"
#include "support/test_env.h"

using namespace zeva;
using test::when_shown;

namespace {

constexpr std::size_t kSteps = 991;  // corn from 6.00 to 15.90 by 0.01

class SweepUnderLoad : public test::BigSet {
protected:
  // Sweeps corn's price through the context menu.
  void sweep() {
    w_->BROWSER->go_to_row(w_->BROWSER->row_of_recno(record_of(w_, "Mısır")));
    when_shown<ui::HMFIYAT_ARALIGI_WIN>([](ui::HMFIYAT_ARALIGI_WIN& d) {
      test::retype(d.SLE_BFIYATI, "6");
      test::retype(d.SLE_SFIYAT, "15.9");
      test::retype(d.SLE_AARALIGI, "0.01");
      test::click(d.findChild<QPushButton*>("PB_TAMAM"));
    });
    EXPECT_TRUE(w_->context_menu()->trigger(9756));
    QApplication::processEvents();  // the result window drawn, when there is one
  }

  // A click on "Durdur" as a user's click comes: queued on the window's thread,
  // taken when that thread next turns its event loop. Any thread may call it.
  void click_stop() {
    clicked_ = true;
    QMetaObject::invokeMethod(
        w_,
        [this] {
          ASSERT_NE(w_->sweep_progress(), nullptr) << "no sweep to stop";
          test::click(w_->sweep_progress()->OCCPBDURDUR);
        },
        Qt::QueuedConnection);
  }

  int result_windows() const {
    int n = 0;
    for (QWidget* c : shell_->children_list()) n += c->objectName() == "MEKO_ANAL_WIND";
    return n;
  }

  std::atomic<bool> clicked_{false};
};

TEST_F(SweepUnderLoad, TheResultIsUpWithEveryStep) {
  test::EveryCoreBusy load;
  sweep();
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

// Durdur at every phase of a sweep: the sweep ends by it, with no result
// window, the results of the sweep before left as they were.
TEST_F(SweepUnderLoad, DurdurEndsItInEveryPhase) {
  test::EveryCoreBusy load;
  const auto before = optimizer::state().AMEKOANAL;
  for (StopWhile when : {StopWhile::Solving, StopWhile::Collecting, StopWhile::Showing}) {
    SCOPED_TRACE(kStopNames[int(when)]);
    clicked_ = false;
    held_out_ = false;
    stop_while(when, [this] { click_stop(); });
    sweep();
    ASSERT_TRUE(clicked_) << "never clicked";
    EXPECT_FALSE(held_out_) << "the click went unseen";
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
    held_out_ = false;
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
    sweep();
    qApp->removeEventFilter(&on_show);
    EXPECT_FALSE(held_out_) << "the click went unseen";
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
  sweep();
  EXPECT_FALSE(held_out_) << "the close did not stop the sweep";
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(shell_->GETDWINDOW("OALL_ING_WIN"), nullptr);
  EXPECT_EQ(result_windows(), 0);
  EXPECT_EQ(optimizer::state().AMEKOANAL, before);
}

} // namespace
