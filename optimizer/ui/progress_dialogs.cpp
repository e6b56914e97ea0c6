#include "optimizer/ui/progress_dialogs.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <memory>

#include "controls/ui/icons.h"

namespace zeva::ui {

namespace progress_testing {
std::function<void(int ms)> pause;
} // namespace progress_testing

namespace {

// Halves away from zero.
long rounded(double v) { return std::lround(v); }

QPushButton* stop_button(Dialog* d, int x, int y) {
  auto* b = new QPushButton(d);
  b->setObjectName("OCCPBDURDUR");
  d->place_du(b, x, y, 24, 22);
  NOUP picture;
  b->setIcon(picture.icon());
  b->setIconSize(QSize(32, 32));
  b->setToolTip("Durdur");
  d->connect_command(b, "PBDURDUR");
  return b;
}

// The dialogs only close when their worker closes them.
void block_everything_else(Dialog* d) {
  d->setWindowModality(Qt::ApplicationModal);
}

} // namespace

void YIELD() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// ---- ALERT ------------------------------------------------------------------------

ALERT::ALERT(QWidget* owner, const QVariant&) : Dialog(owner, "ALERT") {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize_du(288, 55);
  ODCFT_COUNTER = new QLabel("Hazırlanıyor...", this);
  ODCFT_COUNTER->setObjectName("ODCFT_COUNTER");
  ODCFT_COUNTER->setAlignment(Qt::AlignCenter);
  ODCFT_COUNTER->setFont(layout_font("Microsoft Sans Serif", 10));
  place_du(ODCFT_COUNTER, 12, 11, 268, 13);
  OCCPBDURDUR = stop_button(this, 124, 29);
  OCCPBDURDUR->setDefault(true);
  setWindowTitle("İşlemler yürütülüyor. Lütfen bekleyiniz..!");
  NCOUNTER = 0;
}

void ALERT::show_centred() {
  block_everything_else(this);
  center_on_owner();
  show();
}

void ALERT::ITERATION() {
  ++NCOUNTER;
  ODCFT_COUNTER->setText("iterasyon: " + QString::number(NCOUNTER));
  YIELD();
}

// ---- ACTALERT ---------------------------------------------------------------------

void BarSteps::show(int width, int unit, unsigned start, unsigned max) {
  NMAXPOS = max;
  NSTARTPOS = start;
  // A bar narrower than half a unit would give no steps at all.
  NSTEPS = std::max(1L, rounded(double(width) / std::max(1, unit)));
  NSTEPCALLS = unsigned(rounded(double(max) / NSTEPS));
  position = start;
  NCALLS = 1;
}

void BarSteps::iteration(int unit) {
  ++NCALLS;
  if (NCALLS >= NSTEPCALLS) {
    position += long(NSTEPCALLS) * unit;
    NCALLS = 0;
  }
  if (position >= long(NMAXPOS)) position = NSTARTPOS;
}

bool BarSteps::procend() {
  if (position >= long(NMAXPOS)) return false;
  position = NMAXPOS;
  return true;
}

ACTALERT::ACTALERT(QWidget* owner, const QVariant&) : Dialog(owner, "ACTALERT") {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  resize_du(336, 77);
  ODCFT_ITEKST = new QLabel("İşlemler Yürütülüyor. Lütfen Bekleyiniz...", this);
  ODCFT_ITEKST->setObjectName("ODCFT_ITEKST");
  ODCFT_ITEKST->setFont(layout_font("Microsoft Sans Serif", 11, true));
  ODCFT_ITEKST->setStyleSheet("color: blue;");
  place_du(ODCFT_ITEKST, 68, 11, 206, 14);
  ODCPBARISLEM = new QProgressBar(this);
  ODCPBARISLEM->setObjectName("ODCPBARISLEM");
  ODCPBARISLEM->setTextVisible(false);
  place_du(ODCPBARISLEM, 8, 33, 320, 15);
  OCCPBDURDUR = stop_button(this, 156, 51);
  setWindowTitle(QString());
}

void ACTALERT::show_centred() {
  block_everything_else(this);
  center_on_owner();
  show();
}

void ACTALERT::show_position() {
  ODCPBARISLEM->setRange(0, int(std::max(1u, bar_.NMAXPOS)));
  ODCPBARISLEM->setValue(int(std::min<long>(bar_.position, bar_.NMAXPOS)));
}

void ACTALERT::SHOWPBAR(unsigned start, unsigned max) {
  bar_.show(ODCPBARISLEM->width(), usize_, start, max);
  show_position();
  ODCPBARISLEM->show();
}

bool ACTALERT::ITERATION() {
  bar_.iteration(usize_);
  show_position();
  return YIELD();
}

void ACTALERT::PROCEND() {
  if (!bar_.procend()) return;
  show_position();
  ::zeva::ui::YIELD();
  // The filled bar stays a moment before the dialog goes.
  constexpr int kShowFilled = 100;
  if (progress_testing::pause) progress_testing::pause(kShowFilled);
  else QThread::msleep(kShowFilled);
}

bool ACTALERT::YIELD() {
  ::zeva::ui::YIELD();
  return true;
}

// ---- ACIKYADLG --------------------------------------------------------------------

ACIKYADLG::ACIKYADLG(QWidget* owner, const QVariant&) : Dialog(owner, "ACIKYADLG") {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  resize_du(157, 45);
  ODCFT_ACIK = new QLabel("Henüz açık!", this);
  ODCFT_ACIK->setObjectName("ODCFT_ACIK");
  ODCFT_ACIK->setAlignment(Qt::AlignCenter);
  ODCFT_ACIK->setFont(layout_font("Microsoft Sans Serif", 10));
  ODCFT_ACIK->setStyleSheet("color: rgb(0, 0, 160);");
  place_du(ODCFT_ACIK, 16, 16, 124, 12);
}

// ---- the optimizer's dialogs ---------------------------------------------------------

namespace {

class AlertAdapter : public optimizer::SolveDialog {
public:
  explicit AlertAdapter(QWidget* owner) : d_(new ALERT(owner)) { d_->show_centred(); }
  ~AlertAdapter() override { close(); }
  bool LCANCEL() const override { return d_ && d_->LCANCEL; }
  void ITERATION() override {
    if (d_) d_->ITERATION();
  }
  void close() override {
    if (!d_) return;
    d_->hide();
    delete d_.data();
  }

private:
  QPointer<ALERT> d_;
};

class ActAlertAdapter : public optimizer::SolveDialog {
public:
  explicit ActAlertAdapter(QWidget* owner) : d_(new ACTALERT(owner)) {
    d_->show_centred();
    d_->YIELD();
  }
  ~ActAlertAdapter() override { close(); }
  bool LCANCEL() const override { return d_ && d_->LCANCEL; }
  void ITERATION() override {
    if (d_) d_->ITERATION();
  }
  void SHOWPBAR(int unit, int start, int max) override {
    if (!d_) return;
    d_->set_USIZE(unit);
    d_->SHOWPBAR(unsigned(std::max(0, start)), unsigned(std::max(0, max)));
  }
  void PROCEND() override {
    if (d_) d_->PROCEND();
  }
  void close() override {
    if (!d_) return;
    d_->hide();
    delete d_.data();
  }

private:
  QPointer<ACTALERT> d_;
};

} // namespace

void install_progress_dialogs() {
  optimizer::set_solve_dialog_factory(
      [](WindowHandle owner, optimizer::DialogKind kind) -> std::unique_ptr<optimizer::SolveDialog> {
        auto* w = static_cast<QWidget*>(owner);
        if (kind == optimizer::DialogKind::ActAlert) return std::make_unique<ActAlertAdapter>(w);
        return std::make_unique<AlertAdapter>(w);
      });
}

} // namespace zeva::ui

#include "moc_progress_dialogs.cpp"
