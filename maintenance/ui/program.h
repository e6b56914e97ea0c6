#pragma once
// The maintenance program from start to end: the start-up steps of
// maintenance/startup.h, the splash screen, the shell window, the farm-open
// dialog and the message loop.
#include <memory>

namespace zeva::maint_ui {

class SSHELLWINDOW;

struct StartOptions {
  int splash_ms = 3000;  // how long the splash screen stays
};

// Everything before the message loop. The open shell when a farm was opened;
// null when the program must end (already running, not installed, farm-open
// dialog cancelled or failed), with its exit code in *exit_code.
std::unique_ptr<SSHELLWINDOW> start_maintenance(const StartOptions& options, int* exit_code);

// The whole program; returns the process's exit code.
int run_maintenance_program(int argc, char** argv);

} // namespace zeva::maint_ui
