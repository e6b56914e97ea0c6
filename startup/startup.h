#pragma once
// Start-up of the formulation program without windows: the single-instance
// test, the folder set from the settings store and the documents folder, the
// user and farm tables, the fixed folders, the farm chosen in the start dialog,
// the file named on the command line, and the settings the shell writes.
// main() and the shell window run these steps in order; tests call them one by one.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_service.h"
#include "platform/replace_set.h"

namespace zeva::startup {

inline constexpr const char* kInstanceName = "ZEVA_Tuvo12";
inline constexpr const char* kDataRootName = "ZEVA_Tuvo12 Veriler";
inline constexpr const char* kBackupSubfolder = "VTYed_Tuvo12";
inline constexpr const char* kShellCaption =
    "ZEVA_Tuvo 1.2 - VOD Tekli & Çoklu Karma Yem Formülü Hazırlama Programı";

// The shell's part of the session (platform/session.h). The folder set lives in
// common/folder_set.h, the ingredient-data source (MATSOURCEFLAG) with the
// reader in formula/formula_model.h, the single-mix state in shell/single_mix.h.
struct ShellState {
  bool MBMODEFLAG = false;     // the shell is in multi-mix mode
  std::string CURRENTUSER;     // the user accepted by the start dialog, as stored
  unsigned logon_attempt = 1;  // failed logons count from here; the program ends after the third
  std::vector<std::string> AYENIKODLAR;  // codes accepted by the new-file dialog while its file name was preset
};
ShellState& state();

// Failures below give their notice in *failure when it is given.

// Step 2. True when this is the only copy; otherwise false with the warning
// notice, and the program must end.
bool check_single_instance(Notice* failure);

// Step 3. PROGFOLDER from "QENpath", DATAROOT and DATAFOLDER from the documents
// folder, the reader's MATSOURCEFLAG from "QENrmdo". False with the notice of
// program_folder_setting.
bool read_folders(Notice* failure);
// Before the settings are read: false with a notice naming the settings file
// and the reason when it is there but cannot be read or is damaged.
bool check_settings_file(Notice* failure);
// The program folder of both programs, "QENpath" without its surrounding
// blanks. False, with its notice, when the settings file cannot be read, when
// the value is missing or blank ("Program tam kurulu değil!") and when it is no
// full path (a relative one would follow the working folder).
bool program_folder_setting(std::filesystem::path* folder, Notice* failure);

// Step 4 (APP:INITIALIZE): search path, the user table (false when it cannot be
// made usable), the data root, the farm table and the backup folders. `tell`
// gets the user table's failure, and the farm table's, after which the start
// goes on.
bool APP_INITIALIZE(const NoticeFn& tell);

// The notice of a failed APP_INITIALIZE.
Notice cannot_start_notice();

// Creates ~/ZEVA_KData and ~/ZEVA_KData/VTYed_Tuvo12 when missing; errors are ignored.
void CREADEFYEDDIRS();

// The search path after start-up: PATH, PROGFOLDER, DATAROOT, DATAFOLDER and
// PROGFOLDER/PDF_Data, joined by ";".
std::string startup_search_path();

// Steps 2 to 4 in order, each step's notices to `tell`. Which step stopped
// the start, if any.
enum class StartOutcome { Ready, AlreadyRunning, NotInstalled, CannotStart };
StartOutcome start_program(const NoticeFn& tell);

// The farm list of the start dialog: the trimmed OPERCODE of every farm in
// record order. Empty, with the opener's notice, when the farm table cannot be
// opened; `opened` tells whether it could. A list read decides MOREFARMS (more
// than one farm), which a start that could not read the table left as it was.
std::vector<std::string> farm_codes(bool* opened, Notice* failure);

// Sets FARMCODE, FARMFOLDER and, for a farm other than the base farm,
// DATAFOLDER and the search path. Table sets that a program died putting in
// place in the farm's folders are settled first (settle_farm_folders), and the
// set files of saves that waited are written where they can be; when it
// settled any, *settled (when given) is the box that says what was done
// (common/settled_sets.h: its head says whether a program died half-way or a
// waiting save's set file was written); a set's save whose set file still
// waits is added to *waiting (when given), for the program to ask about; a
// folder another program's change holds past the wait is said in it too and
// settled at a later opening. False with its notice when the code cannot be a
// folder name, or the farm's folder is refused or could not be settled.
bool choose_farm(std::string_view farm_code, Notice* failure, Notice* settled = nullptr,
                 std::vector<WaitingSave>* waiting = nullptr);

// The farm's folders where several tables are replaced as one set: the farm's
// own folder, DATAROOT/Temp_Data, the farm's backup folder in the backup root
// and its data folder (a set's save, formula::settle_data_folder). Sets that a
// dead program left there are finished or rolled back (platform/replace_set.h),
// each folder under its write lock. False with *error when the farm's own
// folder is refused (a link, another user's) or a set in it could not be
// settled; the others are settled where they can be and otherwise left to the
// command that uses them (a set's save whose set file cannot be written now is
// added to *waiting, when given, and blocks nothing).
// Each set settled in the farm's own folder, its backup folder or its data
// folder is told in *settled, when given, one paragraph each
// (settled_sets_text, common/settled_sets.h), and added to *sets, when given
// (for the head of the box that tells them); an empty text when there was
// none. (Temp_Data holds no set that a user needs to hear of.) All of them
// wait for other programs' changes of their folders and saves of the files
// they put within one allowance (SaveWaits, platform/file_guard.h). A folder
// whose lock another program's change holds past it is not settled now, fails
// nothing, and is tried again at the next settling: *busy (when given) says so,
// one paragraph a folder, in words that claim nothing about what is there
// ("<folder> klasöründe başka bir program kaydediyor. Klasörde yarıda kalmış
// bir işlem varsa daha sonra sonuçlandırılacak."); empty when none was. In the
// farm's folders and in Temp_Data only the temporaries of tables are the
// programs'. A folder whose lock cannot be had at all (its lock file cannot be
// opened for writing, a file system without locks) is not settled either:
// *unlockable (when given) says why and what to do, and promises nothing.
bool settle_farm_folders(const std::string& farm_code, const std::filesystem::path& farm_folder,
                         std::string* error, std::string* settled = nullptr,
                         std::vector<WaitingSave>* waiting = nullptr, std::vector<SettledSet>* sets = nullptr,
                         std::string* busy = nullptr, std::string* unlockable = nullptr);
// The box that tells what settle_farm_folders settled (`settled`, `sets`) and
// which folders it left because another program held them (`busy`): its head
// from what was settled (settled_sets_notice); for those folders alone, no
// head (nothing says that a program stopped); the folders that cannot be
// locked (`unlockable`) make it a warning. Empty when there is nothing to tell.
Notice settled_farm_notice(const std::string& settled, const std::vector<SettledSet>& sets, const std::string& busy,
                           const std::string& unlockable = {});
// The box text when settle_farm_folders fails.
std::string unsettled_farm_text(const std::string& why);
// The farm's backup folder in the backup root: VTYed_Tuvo12 for the base farm,
// the farm code for another.
std::filesystem::path farm_backup_folder(const std::string& farm_code);

// Step 7: what the file named on the command line opens. Quotes around the
// path are removed; the kind follows the last four characters in any case.
enum class CommandLineKind { None, SingleMix, MultiMix };
struct CommandLineFile {
  CommandLineKind kind = CommandLineKind::None;
  std::filesystem::path path;
};
CommandLineFile command_line_file(const std::vector<std::string>& argv);

// Settings written by the shell. Each gives false with the notice of a
// failed write.
// The source of ingredient data: writes "QENrmdo" and, when written, makes every
// later read and write take prices, stock, matrix and units from the reference
// matrix (true) or the data file (false). A failed write keeps the source.
bool ACTMATKAYCONT(bool reference_matrix, Notice* failure);
bool save_setting_reported(std::string_view name, std::string_view value, Notice* failure);

// "QENScrPos": left, top, width, height. parse gives false for a value that
// does not hold four whole numbers with a positive size.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};
std::string format_screen_rect(ScreenRect r);  // negatives of left and top become 0
bool parse_screen_rect(std::string_view text, ScreenRect* r);

} // namespace zeva::startup
