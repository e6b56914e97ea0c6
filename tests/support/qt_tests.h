#pragma once

namespace zeva::test {
// Runs the test cases of a Qt test program in a private home, with the Qt
// application (on the offscreen platform unless QT_QPA_PLATFORM says another);
// the program's exit code.
int run_qt_tests(int argc, char** argv);
} // namespace zeva::test
