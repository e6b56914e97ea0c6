// The install step: zeva_setup <program folder> [<data folder>]
// The data folder holds starter/ (the starter reference database source) and,
// optionally, PDF_Data/ (the PDF font tables); it defaults to the "data" folder
// of the source tree the tool was built from.
#include <iostream>

#include "platform/session.h"
#include "shell/setup.h"

#ifndef ZEVA_SETUP_DATA
#define ZEVA_SETUP_DATA ""
#endif

int main(int argc, char** argv) {
  zeva::Session session;
  if (argc < 2 || argc > 3) {
    std::cerr << "Kullanım: zeva_setup <program klasörü> [<veri klasörü>]\n";
    return 2;
  }
  zeva::shell::SetupOptions options;
  options.program_folder = argv[1];
  options.data_source = argc == 3 ? argv[2] : ZEVA_SETUP_DATA;
  if (options.data_source.empty()) {
    std::cerr << "Veri klasörü verilmedi.\n";
    return 2;
  }
  return zeva::shell::run_setup(options, std::cout);
}
