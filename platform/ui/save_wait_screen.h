#pragma once
// What the windows do while the program waits for another program's save.

namespace zeva::ui {

// A save held up by another program's save takes no input until it is refused
// or goes on: the wait cursor says so meanwhile (the start's settling too), the
// windows are painted as they are (a box or file dialog just answered gone, and
// whatever the window system uncovers meanwhile), and a click or key meanwhile
// is dropped, then and once the wait is over. Nothing else runs during the
// wait: no queued call, timer or deferred delete.
void install_save_wait_cursor();

// Whether a command waits for another program's save now (on the windows'
// thread; false elsewhere).
bool waiting_for_other_program();

} // namespace zeva::ui
