#include "platform/ui/save_wait_screen.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <vector>

#include "platform/ui/app_object.h"
#include "platform/ui/command.h"
#include "platform/file_guard.h"
#include "platform/ui/later.h"

namespace zeva::ui {

namespace {

// What the windows do while the program waits for another program's save. The
// wait runs on the GUI thread inside a command, so no event loop runs meanwhile:
// at each tick of the wait the program takes the window system's events
// (processEvents) but user input, so that its windows are painted as the window
// system uncovers them (a box or file dialog just answered, whose frame the
// window manager may take away only after the program painted its windows;
// another program's window moved away), follow a move or resize and know their
// focus. Nothing that could start a command runs then: user input is left
// queued and dropped here once delivered; timers and socket notifiers are left
// to the event loop (a timer whose event does come is held back here, and stays
// armed); deferred deletes of the command wait for its loop, as Qt keeps them.
// A queued call is delivered as in any loop: Qt's loop cannot leave one queued
// without losing it.
// User input is dropped: what comes during the wait, and what the window system
// queued for the program's windows meanwhile and hands over once the wait is
// over, never reaches a window. The program's own deferred calls are held back
// by later() until the wait is over.
class SaveWaitScreen final : public QObject {
public:
  using QObject::QObject;

  void begin() {
    if (state_ == State::Waiting) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    windows_.clear();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) {
        windows_.emplace_back(w);
        w->update();  // a box or file dialog just answered left a hole in it
      }
    state_ = State::Waiting;
    // Again at each wait, so that it sees the events before any other filter.
    qApp->installEventFilter(this);
  }

  void paint() {
    if (state_ != State::Waiting) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
  }

  void end() {
    if (state_ != State::Waiting) return;
    QGuiApplication::restoreOverrideCursor();
    // The input the window system queued during the wait comes once the event
    // loop runs again: dropped until the loop has been round a few times (the
    // window system's queue takes two rounds to reach the windows).
    state_ = State::Draining;
    QCoreApplication::postEvent(this, new Round(++wait_, kDrainingRounds));
    later_after_wait();
  }

  bool waiting() const { return state_ == State::Waiting; }

protected:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (state_ == State::Waiting && e->type() == QEvent::Timer) return true;
    if (state_ == State::Open || !is_user_input(*e)) return false;
    // A box that comes after the wait takes its input.
    if (state_ == State::Draining && !of_the_wait(receiver)) return false;
    if (e->type() == QEvent::Close) {
      e->ignore();  // the window stays
    } else {
      // Taken, so that it goes to no parent and starts no shortcut.
      e->accept();
    }
    return true;
  }

  bool event(QEvent* e) override {
    if (e->type() != Round::type()) return QObject::event(e);
    const auto* round = static_cast<const Round*>(e);
    if (state_ != State::Draining || round->wait != wait_) return true;
    if (round->left > 1) {
      QCoreApplication::postEvent(this, new Round(wait_, round->left - 1));
    } else {
      state_ = State::Open;
      windows_.clear();
      qApp->removeEventFilter(this);
    }
    return true;
  }

private:
  static constexpr int kDrainingRounds = 3;

  struct Round : QEvent {
    Round(int of_wait, int rounds_left) : QEvent(type()), wait(of_wait), left(rounds_left) {}
    static Type type() {
      static const auto registered = Type(registerEventType());
      return registered;
    }
    int wait, left;
  };

  // Whether the receiver is one of the windows shown during the wait, or part of one.
  bool of_the_wait(QObject* receiver) const {
    QWidget* const widget = receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window() : nullptr;
    QWindow* const window = receiver->isWindowType() ? static_cast<QWindow*>(receiver) : nullptr;
    for (const QPointer<QWidget>& w : windows_)
      if (w && (w == widget || (window && w->windowHandle() == window))) return true;
    return false;
  }

  enum class State { Open, Waiting, Draining };
  State state_ = State::Open;
  int wait_ = 0;  // which wait the rounds being counted follow
  std::vector<QPointer<QWidget>> windows_;
};

// The one of the application, on its thread; null elsewhere.
SaveWaitScreen* save_wait_screen() { return app_object<SaveWaitScreen>(); }

} // namespace

bool waiting_for_other_program() {
  SaveWaitScreen* screen = save_wait_screen();
  return screen && screen->waiting();
}

void install_save_wait_cursor() {
  set_save_wait_notice([](bool waiting) {
    if (SaveWaitScreen* screen = save_wait_screen()) waiting ? screen->begin() : screen->end();
  });
  set_save_wait_tick([] {
    if (SaveWaitScreen* screen = save_wait_screen()) screen->paint();
  });
}

} // namespace zeva::ui
