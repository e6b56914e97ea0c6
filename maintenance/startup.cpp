#include "maintenance/startup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/folder_set.h"
#include "common/system_functions.h"
#include "common/turkish_text.h"
#include "common/work_folder.h"
#include "maintenance/farms.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "shared_tables/user_table.h"
#include "startup/startup.h"

namespace zeva::maint {

namespace fs = std::filesystem;

bool check_single_instance(Notice* failure) {
  if (!ALREADYRUNNING(kInstanceName)) return true;
  return failed(failure, {"Uyarı...",
                          "ZEVA_Dav 1.2 programı sisteminizde halen çalışıyor.\r\nGörev çubuğunda olabilir!",
                          MsgIcon::Exclamation});
}

bool STATUSLAST(Notice* failure) {
  FolderSet& f = folder_set();
  fs::path prog;
  if (!startup::program_folder_setting(&prog, failure)) return false;
  f.PROGFOLDER = prog;
  f.DATAROOT = documents_dir() / startup::kDataRootName;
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

bool INITIALIZE(const NoticeFn& tell) {
  FolderSet& f = folder_set();
  const char* path = std::getenv("PATH");
  f.STARTPATH = path ? path : "";
  f.SEARCHPATH = startup_search_path();
  Notice failure;
  if (!KONTPWDBF(&failure)) {
    pass_on(tell, failure);
    return false;
  }
  // As in the formulation program: the first start of either program makes the
  // data root, so that the farm table can be created in it, and its Data, in
  // a change of the root.
  make_folders(f.DATAROOT);
  CheckedFolder data;
  std::string ignored;
  open_work_folder(data, f.DATAFOLDER, &ignored, tell);
  failure = {};
  ISISLETMEEXIST(maintenance_farm_table_texts(), &failure, tell);
  pass_on(tell, failure);
  return true;
}

void ZVADEFAULTS() {
  const fs::path& prog = folder_set().PROGFOLDER;
  if (prog.empty()) return;
  std::error_code ec;
  if (fs::current_path(ec) != prog) fs::current_path(prog, ec);
}

StartOutcome start_program(const NoticeFn& tell) {
  // The tables the start opens wait for other programs within one allowance.
  const SaveWaits waits;
  Notice failure;
  if (!check_single_instance(&failure)) {
    if (tell) tell(failure);
    return StartOutcome::AlreadyRunning;
  }
  if (!STATUSLAST(&failure)) {
    if (tell) tell(failure);
    return StartOutcome::NotInstalled;
  }
  if (!INITIALIZE(tell)) {
    if (tell) tell({"Uyarı...", "ZEVA_Dav 1.2 programı başlatılamadı!\r\nSonra tekrar deneyin...", MsgIcon::Exclamation});
    return StartOutcome::CannotStart;
  }
  return StartOutcome::Ready;
}

} // namespace zeva::maint
