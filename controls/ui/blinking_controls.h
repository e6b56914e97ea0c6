#pragma once
// BLINKINGFIXEDTEXT and BLINKINGSLE: a static text and a single-line edit that
// blink by hiding and showing themselves on a timer, from construction on.
#include <QBasicTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimerEvent>

namespace zeva::ui {

// The blinking of one control: interval 333 ms, at least 200 ms when started.
template <class Base>
class Blinking : public Base {
public:
  template <class... A>
  explicit Blinking(A&&... args) : Base(std::forward<A>(args)...) {
    BLINKING(true);
  }
  ~Blinking() override { timer_.stop(); }

  // On: (re)starts with the stored interval (a non-zero interval argument
  // replaces it first, also when switching off). Off: stops; the control stays
  // as the last tick left it.
  Blinking& BLINKING(bool on = false, int interval = 0) {
    if (interval != 0) interval_ = interval;
    if (on) {
      if (interval_ < 200) interval_ = 200;
      hidden_ = false;
      timer_.start(interval_, this);
    } else {
      timer_.stop();
    }
    return *this;
  }
  // Stops the timer before the control goes.
  void DESTROY() {
    timer_.stop();
    this->deleteLater();
  }
  int interval() const { return interval_; }
  bool is_blinking() const { return timer_.isActive(); }
  bool hidden() const { return hidden_; }
  // One timer tick.
  void tick() {
    hidden_ = !hidden_;
    this->setVisible(!hidden_);
  }

protected:
  void timerEvent(QTimerEvent* e) override {
    if (e->timerId() == timer_.timerId()) {
      tick();
      return;
    }
    Base::timerEvent(e);
  }

private:
  QBasicTimer timer_;
  int interval_ = 333;
  bool hidden_ = false;
};

class BLINKINGFIXEDTEXT : public Blinking<QLabel> {
public:
  BLINKINGFIXEDTEXT(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize(),
                    const QString& text = QString())
      : Blinking<QLabel>(text, owner), id_(id) {
    if (size.isValid()) setGeometry(QRect(origin, size));
  }
  int control_id() const { return id_; }

private:
  int id_;
};

class BLINKINGSLE : public Blinking<QLineEdit> {
public:
  BLINKINGSLE(QWidget* owner, int id = 0, QPoint origin = QPoint(), QSize size = QSize(),
              const QString& text = QString())
      : Blinking<QLineEdit>(text, owner), id_(id) {
    if (size.isValid()) setGeometry(QRect(origin, size));
  }
  int control_id() const { return id_; }

private:
  int id_;
};

} // namespace zeva::ui
