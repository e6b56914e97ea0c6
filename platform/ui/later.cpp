#include "platform/ui/later.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <deque>
#include <utility>

#include "platform/ui/app_object.h"
#include "platform/ui/save_wait_screen.h"

namespace zeva::ui {

namespace {

// The work asked for, in its order, and one Run event posted for each piece.
// A Run that comes while a command waits for another program is owed: posted
// again once the wait is over. Whichever Run comes runs the first piece, so
// the order holds however the owed ones and the newer ones mix in the queue.
// A queued call (QMetaCallEvent) could not be held back so: it cannot be posted
// again.
class Later final : public QObject {
public:
  using QObject::QObject;

  void add(QObject* context, std::function<void()> work) {
    pending_.push_back({context, std::move(work)});
    QCoreApplication::postEvent(this, new QEvent(run_type()));
  }

  void after_wait() {
    for (; owed_ > 0; --owed_) QCoreApplication::postEvent(this, new QEvent(run_type()));
  }

protected:
  bool event(QEvent* e) override {
    if (e->type() != run_type()) return QObject::event(e);
    if (waiting_for_other_program()) {
      ++owed_;
    } else if (!pending_.empty()) {
      Piece piece = std::move(pending_.front());
      pending_.pop_front();
      if (piece.context) piece.work();
    }
    return true;
  }

private:
  static QEvent::Type run_type() {
    static const auto registered = QEvent::Type(QEvent::registerEventType());
    return registered;
  }

  struct Piece {
    QPointer<QObject> context;
    std::function<void()> work;
  };
  std::deque<Piece> pending_;
  int owed_ = 0;
};

// The one of the application, on its thread; null elsewhere.
Later* later_queue() { return app_object<Later>(); }

} // namespace

void later(QObject* context, std::function<void()> work) {
  if (Later* queue = later_queue()) {
    queue->add(context, std::move(work));
  } else if (QCoreApplication* app = QCoreApplication::instance()) {
    // From another thread: the call only puts the work in the queue, on the
    // windows' thread; it starts nothing, so it may come during a wait.
    QMetaObject::invokeMethod(
        app,
        [guard = QPointer<QObject>(context), work = std::move(work)]() mutable {
          if (guard) later(guard, std::move(work));
        },
        Qt::QueuedConnection);
  }
}

void later_after_wait() {
  if (Later* queue = later_queue()) queue->after_wait();
}

} // namespace zeva::ui
