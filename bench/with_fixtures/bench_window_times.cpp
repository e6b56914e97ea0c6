// The times of the marginal price sweep that the tests of the all-ingredient
// window leave out (tests/editors_ui/test_sweep_under_load.cpp and
// test_mill_day.cpp assert what the sweep does, never how soon): with a
// spinning thread on every processor, a 991-step sweep of a set of realistic
// formulas, started and stopped through the window as a user does. Prints, for
// the whole sweep, how soon its progress dialog is up, how soon the result
// window is, and the longest time the window's thread went without turning its
// event loop; for "Durdur" clicked while the formulas are solved, while the
// results are collected and while the result window is built, how soon the
// sweep ended after the click; and, for comparison, the longest time drawing
// the program's windows holds that thread under the same load, and the pause
// ACTALERT makes to show a bar it filled. Then the start dialog's padlock:
// one check of a password with the programs' slow hash, and the longest a key
// typed into the password field took (the tests assert that no hash runs on
// the windows' thread while typing, tests/shell_ui/test_shell_ui.cpp). No
// figure passes or fails.
//
//   bench_window_times                         the set of 25 formulas
//   ZEVA_SWEEP_FORMULAS=150 bench_window_times a set of 150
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
#include "platform/settings.h"
#include "platform/ui/message_box.h"
#include "set_driver.h"
#include "shared_tables/user_table.h"
#include "shell/ui/shell_window.h"
#include "startup/startup.h"
#include "startup/ui/user_dialogs.h"
#include "support/test_env.h"

using namespace zeva;
using test::when_shown;

namespace {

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

class SweepTimes : public test::BigSet {
protected:
  // Sweeps corn's price from 6.00 to 15.90 by 0.01 through the context menu,
  // the clock and the stall watch started with the click on "Tamam"; the time
  // from that click to the end.
  qint64 sweep() {
    w_->BROWSER->go_to_row(w_->BROWSER->row_of_recno(record_of(w_, "Mısır")));
    progress_up_ = -1;
    when_shown<ui::HMFIYAT_ARALIGI_WIN>([this](ui::HMFIYAT_ARALIGI_WIN& d) {
      test::retype(d.SLE_BFIYATI, "6");
      test::retype(d.SLE_SFIYAT, "15.9");
      test::retype(d.SLE_AARALIGI, "0.01");
      watch_.start();
      clock_.start();
      test::click(d.findChild<QPushButton*>("PB_TAMAM"));
      when_shown<ui::ALERT>([this](ui::ALERT&) { progress_up_ = clock_.elapsed(); }, true);
    });
    EXPECT_TRUE(w_->context_menu()->trigger(9756));
    const qint64 took = clock_.elapsed();
    QApplication::processEvents();
    return took;
  }

  // "Durdur" as a user's click comes: queued on the window's thread.
  void click_stop() {
    clicked_at_ = clock_.elapsed();
    QMetaObject::invokeMethod(
        w_,
        [this] {
          if (w_->sweep_progress()) test::click(w_->sweep_progress()->OCCPBDURDUR);
        },
        Qt::QueuedConnection);
  }

  // The longest a few repaints of the program's window, the first showing of
  // a small result window and of a progress dialog held the window's thread.
  qint64 drawing() {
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
      ui::ALERT progress(w_);
      progress.show_centred();
      QApplication::processEvents();
    }
    QApplication::processEvents();
    return repaints.longest();
  }

  StallWatch watch_;
  QElapsedTimer clock_;
  std::atomic<qint64> clicked_at_{-1}, progress_up_{-1};
};

} // namespace

TEST_F(SweepTimes, UnderLoad) {
  test::EveryCoreBusy load;
  std::printf("drawing the program's windows: the thread held up to %lld ms\n", (long long)drawing());

  const qint64 whole = sweep();
  std::printf("%d formulas x 991 steps: progress up after %lld ms, result up after %lld ms, longest stall %lld ms\n",
              test::big_set_size(), (long long)progress_up_.load(), (long long)whole, (long long)watch_.longest());
  if (auto* result = shell_->GETDWINDOW("MEKO_ANAL_WIND")) qobject_cast<ui::ChildWindow*>(result)->end_window();
  QApplication::processEvents();

  for (StopWhile when : {StopWhile::Solving, StopWhile::Collecting, StopWhile::Showing}) {
    clicked_at_ = -1;
    stop_while(when, [this] { click_stop(); });
    const qint64 ended_at = sweep();
    std::printf("Durdur while %s: ended %lld ms after the click, longest stall %lld ms\n", kStopNames[int(when)],
                (long long)(ended_at - clicked_at_), (long long)watch_.longest());
  }
  editors::state().sweep_pace = {};
  editors::state().sweep_phase = {};

  ui::ACTALERT bar(w_);
  bar.show_centred();
  bar.set_USIZE(10);
  bar.SHOWPBAR(10, 60);
  QElapsedTimer pause;
  pause.start();
  bar.PROCEND();
  std::printf("a filled progress bar shown for %lld ms before its dialog goes\n", (long long)pause.elapsed());
}

TEST(PadlockTimes, ACheckAndTheSlowestKey) {
  const std::filesystem::path home = test::use_fresh_home();
  ASSERT_TRUE(write_setting("QENpath", (home / "prog").string()));
  ASSERT_TRUE(startup::read_folders(nullptr));
  ASSERT_TRUE(startup::APP_INITIALIZE(zeva::notices_in(nullptr)));
  unsetenv(kQuickHashVariable);  // the programs' own hash
  ASSERT_TRUE(change_user_table(
      [](KSERVER& users, Notice*) { return users.find_user("KOVR") && users.set_password("MV57") && users.commit(); },
      "", nullptr));
  KSERVER users;
  ASSERT_TRUE(users.find_user("KOVR"));
  QElapsedTimer check;
  check.start();
  check_password(users.PASSWORD(), "MV57");
  const qint64 one_check = check.elapsed();
  users.close();
  startup::state().CURRENTUSER = "KOVR";
  ui::ISLETMEGIRDLG start(nullptr);
  start.show();
  qint64 slowest = 0;
  for (const char c : std::string("mv57")) {
    QElapsedTimer key;
    key.start();
    QTest::keyClick(start.SLE_PWORD, c);
    QApplication::processEvents();
    slowest = std::max(slowest, key.elapsed());
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return start.UNLOCKEDBMP->isVisible(); }, 10000));
  std::printf("padlock: one check of a password %lld ms, the slowest key typed %lld ms\n", (long long)one_check,
              (long long)slowest);
}
