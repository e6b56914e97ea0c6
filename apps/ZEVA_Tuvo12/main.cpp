#include "platform/session.h"
#include "shell/ui/program.h"

int main(int argc, char** argv) {
  zeva::Session session;
  return zeva::ui::run_formulation_program(argc, argv);
}
