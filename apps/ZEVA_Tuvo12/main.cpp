// The formulation program. Start-up lives in the shell subsystem; until it is
// wired in, the program only reports its version.
#include <cstdio>

int main() {
  std::puts("ZEVA_Tuvo 1.2");
  return 0;
}
