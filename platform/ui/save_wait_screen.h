#pragma once
// What the windows do while the program waits for another program's save.

namespace zeva::ui {

// A save held up by another program's save takes no input until it is refused
// or goes on: the wait cursor says so meanwhile (the start's settling too), the
// windows are painted as they are (a box or file dialog just answered gone, and
// whatever the window system uncovers meanwhile), and a click or key meanwhile
// is dropped, then and once the wait is over. No work of the program's own
// starts during the wait: what the windows defer (later(), platform/ui/later.h)
// runs once it is over, a timer's event is held back (the timer stays armed),
// and deferred deletes wait for the command's loop. Qt's posted events are
// delivered meanwhile, a queued call among them (Qt cannot leave one queued
// without losing it); the program's own queued calls only hand work to later().
void install_save_wait_cursor();

// Whether a command waits for another program's save now (on the windows'
// thread; false elsewhere).
bool waiting_for_other_program();

} // namespace zeva::ui
