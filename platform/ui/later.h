#pragma once
// Work deferred to the event loop: run once the command that asks is over.

#include <QObject>
#include <functional>

namespace zeva::ui {

// Runs `work` from the event loop, after the command that called this is over,
// in the order such work was asked for; never when `context` is gone by then.
// While a command waits for another program's save (the windows are painted
// meanwhile, from inside the command), the work waits too: it runs once that
// wait is over. Callable from any thread, with a context that lives until the
// call returns (the application, a window that waits for its worker to end):
// the work runs on the windows' thread.
void later(QObject* context, std::function<void()> work);

// Told by the wait screen when a wait for another program's save is over: the
// work held back meanwhile goes to the event loop again, in its order.
void later_after_wait();

} // namespace zeva::ui
