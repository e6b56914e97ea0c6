#pragma once
// The formulation program from start to end: the start-up steps of
// shell/startup.h, the start dialog, the shell window, the file named on the
// command line and the message loop.
#include <memory>
#include <string>
#include <vector>

namespace zeva::ui {

class SSHELLWINDOW;

// Creates and places the shell window and opens the file named on the command
// line (in its mode, when that mode's open command exists). Throws
// std::logic_error, naming them, when hooks of the documents are left unset.
std::unique_ptr<SSHELLWINDOW> open_shell(const std::vector<std::string>& argv);

// The hooks and prompts of the single-mix and multi-mix documents that the
// program must set and has not ("MultiMixPrompts.amounts"); empty once the
// shell and the program's windows are in place.
std::vector<std::string> unwired_hooks();

// Installs the windows through which the libraries ask the user: the
// optimizer's progress dialogs, the name-matching dialog of the data-file
// readers, the report-data dialog and the report step of a solve; and the
// wait cursor of a save that waits for another program's save.
void install_program_windows();

// The whole program; returns the process's exit code.
int run_formulation_program(int argc, char** argv);

} // namespace zeva::ui
