// The formulation program.
#include "shell/ui/program.h"

int main(int argc, char** argv) { return zeva::ui::run_formulation_program(argc, argv); }
