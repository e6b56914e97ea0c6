#include "maintenance/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/folder_set.h"
#include "common/messages.h"
#include "common/system_functions.h"
#include "common/turkish_text.h"
#include "maintenance/farms.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "shared_tables/user_table.h"
#include "startup/startup.h"

namespace zeva::maint {

namespace fs = std::filesystem;

bool check_single_instance() {
  if (!ALREADYRUNNING(kInstanceName)) return true;
  UYARI2("ZEVA_Dav 1.2 programı sisteminizde halen çalışıyor.\r\nGörev çubuğunda olabilir!");
  return false;
}

bool STATUSLAST() {
  FolderSet& f = folder_set();
  const std::string prog = trim(read_setting("QENpath"));
  if (prog.empty()) {
    MESS2("Program tam kurulu değil!\r\n\r\nÖnce CD/Flash Disk'ten ZVA_Tuvo12-setup.EXE ile programı kurunuz.");
    return false;
  }
  f.PROGFOLDER = fs::path(prog);
  f.DATAROOT = documents_dir() / shell::kDataRootName;
  f.DATAFOLDER = f.DATAROOT / "Data";
  f.FARMCODE.clear();
  f.FARMFOLDER.clear();
  ZVADEFAULTS();
  return true;
}

std::string startup_search_path() {
  const FolderSet& f = folder_set();
  return f.STARTPATH + ";" + f.PROGFOLDER.string() + ";" + f.DATAROOT.string() + ";" + f.DATAFOLDER.string() + ";";
}

void INITIALIZE() {
  FolderSet& f = folder_set();
  const char* path = std::getenv("PATH");
  f.STARTPATH = path ? path : "";
  f.SEARCHPATH = startup_search_path();
  KONTPWDBF();
  // As in the formulation program: the first start of either program makes the
  // data root, so that the farm table can be created in it.
  std::error_code ec;
  fs::create_directories(f.DATAFOLDER, ec);
  ISISLETMEEXIST(maintenance_farm_table_texts());
}

void ZVADEFAULTS() {
  const fs::path& prog = folder_set().PROGFOLDER;
  if (prog.empty()) return;
  std::error_code ec;
  if (fs::current_path(ec) != prog) fs::current_path(prog, ec);
}

StartOutcome start_program() {
  if (!check_single_instance()) return StartOutcome::AlreadyRunning;
  if (!STATUSLAST()) return StartOutcome::NotInstalled;
  INITIALIZE();
  return StartOutcome::Ready;
}

} // namespace zeva::maint
