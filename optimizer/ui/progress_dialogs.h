#pragma once
// The progress and stop dialogs of long work: ALERT (an iteration counter and a
// stop button), ACTALERT (a progress bar and a stop button) and ACIKYADLG (a
// one-line notice), and YIELD, which dispatches the pending window events once.
// None runs a modal loop: the worker shows the dialog and goes on, and the
// dialog reacts while the worker yields (a solve on the GUI thread) or while
// the GUI thread waits for the work in an event loop (the price sweep, whose
// work runs on other threads). While one is on screen it blocks input to every
// other window, so no other command of the program runs nested inside the
// work; only its stop button (or Enter) does. Escape and the close box do nothing.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

#include "optimizer/roptimizer.h"
#include "platform/ui/dialog.h"

namespace zeva::ui {

// Dispatches the window events pending now and returns; never waits.
void YIELD();

class ALERT : public Dialog {
  Q_OBJECT
public:
  explicit ALERT(QWidget* owner, const QVariant& extra = {});
  QLabel* ODCFT_COUNTER = nullptr;
  QPushButton* OCCPBDURDUR = nullptr;
  unsigned NCOUNTER = 0;
  bool LCANCEL = false;

  // Shows the dialog centred on its owner and returns at once.
  void show_centred();
  void EXECMODAL() {}

public slots:
  void ITERATION();
  void PBDURDUR() { LCANCEL = true; }
  void YIELD() { ::zeva::ui::YIELD(); }

protected:
  // Escape and the close box do nothing: only the work it shows ends it.
  bool QUERYCLOSE() override { return false; }
};

// The bar arithmetic of ACTALERT, apart from the control.
struct BarSteps {
  int NSTEPS = 0;
  unsigned NSTEPCALLS = 0, NCALLS = 0, NMAXPOS = 0, NSTARTPOS = 0;
  long position = 0;
  // width: the bar's width in pixels; unit: USIZE.
  void show(int width, int unit, unsigned start, unsigned max);
  void iteration(int unit);
  // True when the bar had to be filled (and the caller pauses to show it).
  bool procend();
};

class ACTALERT : public Dialog {
  Q_OBJECT
public:
  explicit ACTALERT(QWidget* owner, const QVariant& extra = {});
  QLabel* ODCFT_ITEKST = nullptr;
  QProgressBar* ODCPBARISLEM = nullptr;
  QPushButton* OCCPBDURDUR = nullptr;
  bool LCANCEL = false;

  int USIZE() const { return usize_; }
  void set_USIZE(int u) { usize_ = u; }
  const BarSteps& steps() const { return bar_; }

  void show_centred();
  void SHOWPBAR(unsigned start, unsigned max);
  bool ITERATION();
  void PROCEND();
  bool YIELD();
  void EXECMODAL() {}

public slots:
  void PBDURDUR() { LCANCEL = true; }

protected:
  bool QUERYCLOSE() override { return false; }

private:
  void show_position();
  int usize_ = 1;
  BarSteps bar_;
};

class ACIKYADLG : public Dialog {
  Q_OBJECT
public:
  explicit ACIKYADLG(QWidget* owner, const QVariant& extra = {});
  QLabel* ODCFT_ACIK = nullptr;
  void EXECMODAL() {}
};

// Installs the dialogs as the optimizer's progress dialogs (ALERT for a
// single-mix solve, ACTALERT for a multi-mix solve).
void install_progress_dialogs();

namespace progress_testing {
// When set, takes the pause (in ms) that ACTALERT::PROCEND makes to show a
// bar it filled, instead of the dialog's thread sleeping it.
extern std::function<void(int ms)> pause;
} // namespace progress_testing

} // namespace zeva::ui
