#pragma once
// The X server of this test program: Xvfb on a free display with the openbox
// window manager (no compositor), started by its main before the Qt
// application, which then runs on the xcb platform.
#include <QImage>
#include <string>

namespace zeva::test {
// Whether the program's windows are on that X server; when not, why.
bool on_the_x_server();
const std::string& why_no_x_server();
// Stops the window manager (SIGSTOP) or lets it go on, as on a loaded machine
// where it answers late. It is stopped only where it holds no grab of the
// server (the server answers this program meanwhile; else it goes on a moment
// and is stopped again), and goes on by itself after a while however it is
// held: no client waits for it for ever. Whether it is held (let go: whether
// it was there).
bool hold_the_window_manager(bool held);
// Runs `command` (an X client, e.g. xdotool) against the X server; its exit code.
int run_x_client(const std::string& command);
// The whole screen as the X server has it, read on a connection of its own: the
// requests the program's windows have not yet sent are not in it.
QImage screen_of_the_x_server();
} // namespace zeva::test
