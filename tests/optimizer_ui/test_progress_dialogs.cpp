/*
 * Tests the solver's progress dialogs and the arithmetic behind their bar. ALERT counts iterations
 * and raises a cancel flag from its stop button, and BarSteps turns a pixel width, unit, start and
 * maximum into steps of bar movement. ACTALERT drives its bar through that arithmetic and pauses
 * through a replaceable hook, while ACIKYADLG stays shown without running an event loop. The last
 * test installs the dialogs as the solve's factory, then stops a real solve from a timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "support/formula_builder.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "optimizer/ui/progress_dialogs.h"
#include "support/screenshot.h"

namespace zeva::ui {
namespace {

TEST(Alert, CounterLineAndStopButton) {
  QWidget owner;
  owner.resize(800, 600);
  owner.show();
  ALERT alert(&owner);
  alert.show_centred();
  EXPECT_EQ(alert.ODCFT_COUNTER->text(), "Hazırlanıyor...");
  EXPECT_EQ(alert.windowTitle(), "İşlemler yürütülüyor. Lütfen bekleyiniz..!");
  EXPECT_EQ(alert.OCCPBDURDUR->toolTip(), "Durdur");
  EXPECT_EQ(QApplication::activeModalWidget(), &alert);
  for (int i = 0; i < 17; ++i) alert.ITERATION();
  EXPECT_EQ(alert.ODCFT_COUNTER->text(), "iterasyon: 17");
  zeva::test::save_screenshot(&alert, "ALERT");

  // Clicking twice shows that a second press neither clears the flag nor closes the window.
  alert.OCCPBDURDUR->click();
  alert.OCCPBDURDUR->click();
  EXPECT_TRUE(alert.LCANCEL);
  EXPECT_TRUE(alert.isVisible()) << "the stop button never closes the dialog";
}

TEST(ActAlert, BarArithmetic) {
  // The worked example: 480 pixels, unit 10, start 10, maximum 2400.
  BarSteps b;
  // The expected 48 steps match 480 pixels over unit 10, and 50 calls per step match the maximum
  // 2400 over 48 steps.
  b.show(480, 10, 10, 2400);
  EXPECT_EQ(b.NSTEPS, 48);
  EXPECT_EQ(b.NSTEPCALLS, 50u);
  std::vector<long> moves;
  for (int call = 1; call <= 250; ++call) {
    long before = b.position;
    b.iteration(10);
    // Each move is recorded as call times 100000 plus position, so 4900510 reads as call 49
    // reaching position 510.
    if (b.position != before) moves.push_back(call * 100000L + b.position);
  }
  EXPECT_EQ(moves, (std::vector<long>{4900510, 9901010, 14901510, 19902010, 24900010}))
      << "49th call to 510, every 50th call 500 more, then back to the start, not to 0";
  EXPECT_TRUE(b.procend());
  EXPECT_EQ(b.position, 2400);
  EXPECT_FALSE(b.procend()) << "a full bar is not filled again";

  // A small programme: maximum below half the steps gives no movement at all.
  BarSteps small;
  // A maximum of 20 over 48 steps gives zero calls per step, so iterations never move the bar off
  // its start.
  small.show(480, 10, 10, 20);
  EXPECT_EQ(small.NSTEPCALLS, 0u);
  for (int i = 0; i < 30; ++i) small.iteration(10);
  EXPECT_EQ(small.position, 10);
  EXPECT_TRUE(small.procend());

  // A bar narrower than a unit still has one step.
  BarSteps narrow;
  narrow.show(3, 10, 0, 100);
  EXPECT_EQ(narrow.NSTEPS, 1);
}

TEST(ActAlert, DialogMovesItsBarAndPausesOnlyWhenFilling) {
  QWidget owner;
  owner.show();
  ACTALERT a(&owner);
  a.show_centred();
  a.set_USIZE(10);
  a.SHOWPBAR(10, 60);
  EXPECT_EQ(a.ODCPBARISLEM->value(), 10);
  EXPECT_TRUE(a.ITERATION());
  zeva::test::save_screenshot(&a, "ACTALERT");
  std::vector<int> pauses;
  // The hook records pause lengths instead of waiting; it is cleared afterwards so later tests get
  // the default pause.
  progress_testing::pause = [&pauses](int ms) { pauses.push_back(ms); };
  a.PROCEND();
  EXPECT_EQ(pauses, std::vector<int>{100}) << "the filled bar shown a moment";
  EXPECT_EQ(a.ODCPBARISLEM->value(), 60);
  a.PROCEND();
  EXPECT_EQ(pauses, std::vector<int>{100}) << "a full bar is not filled again, nor shown longer";
  progress_testing::pause = {};
}

// The notice stays while its worker goes on: showing it runs no loop, and it
// has no close box of its own.
TEST(AcikYaDlg, NoticeStaysWhileTheWorkerGoesOn) {
  QWidget owner;
  owner.show();
  ACIKYADLG d(&owner);
  bool loop_turned = false;
  // A zero-delay timer fires only once an event loop turns, so it reveals whether EXECMODAL ran
  // one. If a modal loop did start, done(0) ends it so the test cannot hang.
  QTimer::singleShot(0, &owner, [&loop_turned, &d] {
    loop_turned = true;
    if (QThread::currentThread()->loopLevel() > 0) d.done(0);  // a modal loop: ended
  });
  d.show();
  d.EXECMODAL();
  EXPECT_FALSE(loop_turned) << "showing it ran a loop";
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  d.ODCFT_ACIK->setText("Okunuyor...");
  YIELD();
  EXPECT_TRUE(d.isVisible());
  zeva::test::save_screenshot(&d, "ACIKYADLG");
}

// A formula that takes the simplex several iterations.
formula::Formula several_iterations() {
  using zeva::test::Ing;
  using zeva::test::Nut;
  std::vector<Ing> ings;
  // The eight ingredients are named Y0 to Y7, priced 5, 8, … 26, with one value per ingredient in
  // each nutrient row below.
  for (int i = 0; i < 8; ++i) ings.push_back({"Y" + std::to_string(i), std::to_string(5 + i * 3)});
  std::vector<Nut> nuts = {
      {"AGIRLIK", "1", "", "", std::vector<double>(8, 1.0)},
      {"HP", "", "18", "", {8, 44, 12, 60, 10, 30, 25, 15}},
      {"MEK", "", "2900", "", {3300, 2200, 2800, 3600, 2700, 2500, 3100, 2950}},
      {"CA", "", "0.9", "1.1", {0.02, 0.3, 0.1, 4, 0.05, 0.2, 0.6, 38}},
      {"P", "", "0.45", "", {0.28, 0.65, 0.4, 2.5, 0.3, 0.9, 1.0, 0.02}},
  };
  return zeva::test::make_formula(ings, nuts);
}

TEST(SolveDialogs, StopDuringASolveEndsItWithoutResult) {
  install_progress_dialogs();
  QWidget owner;
  owner.show();

  // Solved once without interruption, as a reference.
  zeva::test::open_formula(several_iterations());
  {
    mixes::SB_ROPTIMIZER opt(&owner, optimizer::SolveMode::CopyResults);
    ASSERT_EQ(opt.RESULT(), 1);
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone after the solve";

  // The user presses the stop button as soon as the dialog yields.
  bool saw_modal = false;
  // The timer fires inside the progress dialog's loop, so the modal widget found there is the
  // running ALERT.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* alert = qobject_cast<ALERT*>(modal);
    saw_modal = alert != nullptr;
    if (alert) alert->OCCPBDURDUR->click();
  });
  zeva::test::open_formula(several_iterations());
  mixes::SB_ROPTIMIZER opt(&owner, optimizer::SolveMode::CopyResults);
  EXPECT_TRUE(saw_modal) << "the progress dialog blocks every other window while it runs";
  // A stopped solve reports a result of 0 and status Stopped, where the uninterrupted reference
  // solve gave 1.
  EXPECT_EQ(opt.RESULT(), 0);
  EXPECT_EQ(opt.status(), lp::Status::Stopped);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  optimizer::set_solve_dialog_factory({});
}

} // namespace
} // namespace zeva::ui
