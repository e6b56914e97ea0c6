#pragma once
// Conversion and import of older reference databases into the open farm, and
// the restore of a backup of this system ("Yedekten Al"). A command checks the
// source the user chose and runs RM_DONUSUM_RUTS, which backs the farm's four
// reference tables up into the work folder, runs the procedure of the source
// version and puts the tables back when the procedure fails; the command then
// ciphers the farm's matrix once when it is still plain.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/backup.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

struct ConversionCommand {
  int menu_id;
  const char* method;           // the shell's command, e.g. "OK_25DONUS"
  const char* file_name;        // the file the source folder must hold
  const char* dialog_code;      // selects the dialog's default folder
  const char* conversion_code;  // selects the procedure
  const char* missing_message;  // the box when the file is missing
};
const std::vector<ConversionCommand>& conversion_commands();
const ConversionCommand* find_conversion_command(std::string_view method);

// The folder the source dialog proposes for a dialog code: the open farm's
// backup folder ("QEN_12": VTYed_Tuvo12 for the base farm, the farm code for
// another), RMD_Yed (2.5 to 2.7) or VTYed_Mose28 (2.8) in the backup root.
std::filesystem::path default_source_folder(std::string_view dialog_code);
// The dialog's first text: that folder, "/" and the command's file name.
std::string default_source_text(const ConversionCommand& command);

// The work folder DATAROOT/Temp_Data.
std::filesystem::path work_folder();

// What the command does after the source dialog closed with `path_text`. An
// empty or relative path ends silently; the farm's own folder or the work
// folder as source, and a missing file, are refused with their boxes. Otherwise
// the conversion runs and the matrix is ciphered. True when a conversion ran
// (whatever its outcome, which it has reported itself).
bool run_conversion_command(const ConversionCommand& command, const std::string& path_text, WindowHandle owner,
                            const NoticeHooks& notice);

// One conversion run; all the work happens in the constructor.
class RM_DONUSUM_RUTS {
public:
  RM_DONUSUM_RUTS(WindowHandle owner, const std::filesystem::path& source, std::string_view conversion_code,
                  NoticeHooks notice);

  // 1 when the procedure did not fail, 0 after it failed (or the backup did).
  int status() const { return status_; }

  // The shared steps.
  bool VTSYEDEKLE();
  bool VTSGERIAL();
  void SILYEDVTS();
  void CLOSEALERT();
  void EMESS(const std::string& text);
  static TableStructure BM_CREATESTRUCT();
  // Empty when the farm's nutrient table cannot be opened.
  static TableStructure RM_CREATESTRUCT();
  bool BM_CREATENEWDBF(const std::filesystem::path& path);
  bool RM_CREATENEWDBF(const std::filesystem::path& path);
  static void HTBSDONUSUM();
  static void AGIRLIKFULL();
  static void STOKDAFULL();
  static void DELLUNITS();

  // The procedures by source version.
  bool DODONUS25(const std::filesystem::path& source);
  bool DODONUS26(const std::filesystem::path& source);
  bool DOAKTAR27(const std::filesystem::path& source);
  bool DOAKTAR28(const std::filesystem::path& source);
  bool DOAKTAR12(const std::filesystem::path& source);

private:
  struct CopyTexts;
  struct StepTexts {
    const char* work_open;
    const char* source_open;
    const char* copy_failed;
  };
  bool import_whole(const std::filesystem::path& source, const CopyTexts& texts);
  // The new nutrient table, filled from an old table, put in place of the
  // farm's, with the flag table following it.
  bool build_nutrients(const std::filesystem::path& old_table, const StepTexts& texts,
                       const std::function<void(DBSERVERR&, DbfTable&)>& fill);
  // The new matrix of the farm's nutrients, filled from the old matrix by field
  // name, put in place of the farm's.
  bool build_matrix(const std::filesystem::path& source, const StepTexts& texts);
  bool fail(const std::string& text, const std::filesystem::path& work_table);

  WindowHandle owner_ = nullptr;
  NoticeHooks notice_;
  bool notice_up_ = false;
  int status_ = 0;
};

// Text centred in `width` characters; an odd blank goes to the right.
std::string centred(std::string_view text, std::size_t width);

} // namespace zeva::maint
