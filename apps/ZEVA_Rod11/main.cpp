// The maintenance program.
#include "maintenance/ui/program.h"
#include "platform/session.h"

int main(int argc, char** argv) {
  zeva::Session session;
  return zeva::maint_ui::run_maintenance_program(argc, argv);
}
