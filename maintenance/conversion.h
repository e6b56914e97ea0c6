#pragma once
// Conversion and import of older reference databases into the open farm, and
// the restore of a backup of this system ("Yedekten Al"). A command checks the
// source the user chose and runs RM_DONUSUM_RUTS. A conversion first keeps the
// farm's four tables in the farm's backup folder (where "Yedekten Al" finds
// them); then the procedure of the source version builds or copies the farm's
// new tables beside the live ones and finishes them there, and the run checks
// them and puts them in place as one set (maintenance/table_set.h), so a
// failure, or a kill, at any step leaves the farm with all its old tables or
// all the new ones. The command then ciphers the farm's matrix once when it is
// still plain and says that it is done.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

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
  const char* done_message;     // the box after a run that put the new tables in place
};
const std::vector<ConversionCommand>& conversion_commands();
const ConversionCommand* find_conversion_command(std::string_view method);

// The folder the source dialog proposes for a dialog code: the open farm's
// backup folder ("QEN_12": VTYed_Tuvo12 for the base farm, the farm code for
// another), RMD_Yed (2.5 to 2.7) or VTYed_Mose28 (2.8) in the backup root.
std::filesystem::path default_source_folder(std::string_view dialog_code);
// The dialog's first text: that folder, "/" and the command's file name.
std::string default_source_text(const ConversionCommand& command);

// The work folder DATAROOT/Temp_Data (no source of a conversion or restore).
std::filesystem::path work_folder();

// The farm whose backup a folder holds: the farm whose feed-code table lies
// there (a backup of the farm's tables takes it along; the newest when there
// are several), else the farm whose backup folder in the backup root it is.
// Empty when neither tells.
std::string backup_owner(const std::filesystem::path& folder);

// What the command does after the source dialog closed with `path_text`. An
// empty or relative path ends silently; the farm's own folder or the work
// folder as source, for a conversion the farm's backup folder too, and a
// missing file, are refused through notice.tell; a conversion asks notice.ask
// first (conversion_question), and a restore from another farm's backup,
// naming both farms. Otherwise the conversion runs, the matrix is ciphered, and
// a run that put the new tables in place says so, a conversion naming the
// folder that keeps the farm's previous tables. True when a conversion ran
// (whatever its outcome, which it has told itself).
bool run_conversion_command(const ConversionCommand& command, const std::string& path_text,
                            const NoticeHooks& notice);
// Whether a conversion replaces the animal types: 2.5 and 2.6 keep the farm's
// own (and re-write its flag table for the new nutrients).
bool replaces_animal_types(std::string_view conversion_code);
// The question before a conversion (all but the restore): the farm, which of
// its tables the source replaces and what becomes of the others, and the
// backup folder that keeps the four as they are now.
std::string conversion_question(std::string_view conversion_code, const std::string& farm,
                                const std::filesystem::path& source, const std::filesystem::path& backup);

// One conversion run; all the work happens in the constructor, in one change
// (common/folder_change.h) that reads the source's folder and writes the
// farm's folder (and, for a conversion, the farm's backup folder) throughout,
// each settled first. Its failures go to notice.tell once those are let go,
// after what the settlings finished: nothing is told while they are held.
class TableSet;
class RM_DONUSUM_RUTS {
public:
  RM_DONUSUM_RUTS(const std::filesystem::path& source, std::string_view conversion_code, NoticeHooks notice);
  ~RM_DONUSUM_RUTS();

  // 1 when the procedure did not fail and its tables are in place, 0 otherwise
  // (the farm's tables are then as they were).
  int status() const { return status_; }

  // The shared steps. VTSYEDEKLE keeps the farm's four tables in its backup
  // folder (backup_reference_tables) before a conversion replaces them.
  bool VTSYEDEKLE();
  void CLOSEALERT();
  void EMESS(const std::string& text);
  static TableStructure BM_CREATESTRUCT();
  // The matrix layout of the nutrients of a nutrient table; empty when that
  // table cannot be opened.
  static TableStructure RM_CREATESTRUCT(const std::filesystem::path& nutrients);
  // The finishing steps, on a new matrix before it is put in place.
  static void AGIRLIKFULL(const std::filesystem::path& matrix);
  static void STOKDAFULL(const std::filesystem::path& matrix);
  static void DELLUNITS(const std::filesystem::path& matrix);

  // The procedures by source version.
  bool DODONUS25(const std::filesystem::path& source);
  bool DODONUS26(const std::filesystem::path& source);
  bool DOAKTAR27(const std::filesystem::path& source);
  bool DOAKTAR28(const std::filesystem::path& source);
  bool DOAKTAR12(const std::filesystem::path& source);

private:
  void convert(const std::filesystem::path& source, std::string_view conversion_code);
  struct CopyTexts;
  struct StepTexts {
    const char* work_open;
    const char* source_open;
  };
  bool import_whole(const std::filesystem::path& source, const CopyTexts& texts);
  bool import_tables(const std::filesystem::path& source, const CopyTexts& texts);
  // The new nutrient table, filled from an old table.
  bool build_nutrients(const std::filesystem::path& old_table, const StepTexts& texts,
                       const std::function<void(DbfTable&, DbfTable&)>& fill);
  // The farm's flag table re-synchronised with the new nutrient table
  // (HTBSDONUSUM): row n carries nutrient n's number, name and abbreviation and
  // the flags of the farm's row of that abbreviation (none when the farm had no
  // such nutrient); the farm's other rows go.
  bool HTBSDONUSUM();
  // The new matrix of the new nutrients, filled from the old matrix by field name.
  bool build_matrix(const std::filesystem::path& source, const StepTexts& texts);
  // A table copied from the source, checked whole before it may go in place.
  bool copy_checked(const char* table, const std::filesystem::path& from, const char* failed_text);
  // The restore's four tables belong together.
  bool check_backup_set();
  std::filesystem::path staged(const char* table) const;
  bool fail(const std::string& text);

  NoticeHooks notice_;
  NoticeFn settled_;  // hears what the settlings of the run's change finished
  bool notice_up_ = false;
  int status_ = 0;
  std::unique_ptr<TableSet> stage_;  // the new tables of the farm until they are put in place
};

// Text centred in `width` characters; an odd blank goes to the right.
std::string centred(std::string_view text, std::size_t width);

} // namespace zeva::maint
