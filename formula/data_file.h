#pragma once
// The single-formula data file (.QXD): a dBASE table of 16 fields whose record i
// holds ingredient i, constraint row i and matrix row i side by side, followed by
// the marker record "Prm_Bilgileri_Kaydi" and the parameter record.
//
// Reading fills a fresh Formula and hands it over only when the whole read
// succeeded. Saving writes a copy of the file beside it and renames the copy over
// the file when complete; a failed save leaves the file and the changed flags as
// they were and says so in a message.
#include "formula/formula_model.h"
#include "formula/reference_data.h"
#include "platform/file_guard.h"
#include "platform/atomic_file.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zeva::formula {

inline constexpr const char* kParamMarker = "Prm_Bilgileri_Kaydi";
inline constexpr int kDataFileFields = 16;

// The 16 fields of the current layout.
TableStructure DATAFILESTRUCT();
// Creates an empty data file (no records), in a change of its folder. False
// with "<name> dosyası oluşturulamadı..." ("Hata...") in *failure, or
// "<name> dosyası oluşturulamadı: <why>" when the change cannot begin.
bool DATAFILECREATE(const std::filesystem::path& file, Notice* failure);

// ---- reading ---------------------------------------------------------------

struct ReadOptions {
  WindowHandle owner = nullptr;  // owns the prompts of the read (name matching)
  bool from_reference = false;   // MATSOURCEFLAG: matrix, prices, stock and units
                                 // from the reference tables
};

// Everything one read produces. `formula` carries the changed flags the read set
// (unit conversions, name matches, removed rows).
struct ReadResult {
  Formula formula;
  Texts converted;        // ACONVBMNAME of this read
  int last_bm_code = 100; // NSONBMKOD after this read
  Notice failure;         // why the read failed (a damaged row code, an unknown
                          // ingredient or nutrient, a cancelled conversion)
};

// Opens the table of a data file through the one table wait of both programs
// (open_table_waiting, platform/table/table_wait.h): another program's save of
// the file, or its read of a moment, is waited for within the thread's
// allowance; not one that another program keeps open in a window of its own.
// Where this user can write nothing (a read-only disk, a folder it may not
// write), the table is opened to be read only. False when it cannot be
// opened: *held
// says how another program holds the file when its table was still in use
// (its words: held_elsewhere_text), No when the table's status says why.
bool open_data_table(DbfTable& table, const std::filesystem::path& file, OpenOptions options, HeldElsewhere* held);
// Why open_data_table could not open the table of `file`: how another
// program holds it (`held`), else the table's status ("" without one).
std::string why_not_opened(const DbfTable& table, const std::filesystem::path& file, HeldElsewhere held);

// Reads an open data file of any layout into *out. False when a step failed,
// with its box in out->failure (the reference tables' opener's when they could
// not be read). The table is left open, standing where the read stopped.
bool read_formula(DbfTable& table, const ReadOptions& options, ReadResult* out);

namespace reader_testing {
// When set, told of each of the farm's reference tables a read has just
// loaded (shared_tables/reference_tables.h: kMatrixTable, kNutrientTable).
extern std::function<void(const std::string& table)> loaded;
} // namespace reader_testing

// Sets reader().MATSOURCEFLAG from the setting QENrmdo ("1", blanks aside:
// ingredient data from the reference matrix). Start-up calls it.
void load_matsource_setting();

// Rescales a matrix row of the four nutrients whose unit an older layout wrote
// in thousands ("ME_KA", "ME_RU", "KOLIN", "DEMIR"): non-blank cells / 1000.
Row MATDUZELT(const std::string& name, Row row);

// The reader of the open formula: reads the file open in `table` (SBSERVER) into
// `into` (the open formula), with the ingredient data from the reference tables
// when `rs` says so (MATSOURCEFLAG). On success the arrays, NFKCMALIYETI and the
// flags set by the read replace those of `into`, and the read's ACONVBMNAME and
// NSONBMKOD those of `rs`; on failure both are left as they were and `failure`
// says why. RESULT is 1 or 0.
class APRODIZOLUSTUR {
public:
  APRODIZOLUSTUR(WindowHandle owner, DbfTable& table, OpenFormula& into, ReaderState& rs);
  int RESULT = 0;
  Notice failure;
};

// ---- writing ---------------------------------------------------------------

// Writes the changed parts of f into an open data file in place: ingredient part
// when LFYMDEG or LFSTKDEG, constraint part when LFBMDEG, matrix and parameters
// when LFMATDEG or LFPARMDEG; commits. `solved`: the solution columns of the rows
// (cell 7) become the saved solution; otherwise each row keeps its own saved
// solution (cell 11 / 12). Clears the flags of the parts written. False when the
// table refused a write (flags of unwritten parts stay set).
bool write_formula_parts(DbfTable& table, Formula& f, bool solved);

// Brings AFDEFPARMS to 8 elements (absent: the first four defaults, then widened;
// 4 or 7 elements: widened); sets LFPARMDEG when it changed anything.
void XQPARMARRANGE(Formula& f);

// Saves f into `file` safely: refuses a matrix wider than 107 ingredients before
// anything is written; copies the file (or creates a new one) beside it under a
// unique name, writes the changed parts into the copy, and renames it over the
// file. Flags are cleared only when the file was replaced and its folder
// synced: one whose folder's disk did not confirm the write keeps the flags of
// the parts written, and *failure holds the warning (unsynced_text). False on
// any failure, with its "Hata..." box in *failure.
//
// With a guard (the file as it was read, see platform/file_guard.h) the save
// begins as `start` says (the data folder's write lock and its settling) and
// runs under its save lock, and a file another program has changed since it
// was read is overwritten only when `overwrite` says so, and then whole (every
// part into a new table, none of its bytes kept); without `overwrite` it is
// not, and *failure says why. A save the user declined returns false
// with no notice; the flags stay set.
bool save_formula_file(const std::filesystem::path& file, Formula& f, bool solved, Notice* failure = nullptr,
                       FileGuard* guard = nullptr, const FileGuard::OverwriteChanged& overwrite = {},
                       const FileGuard::Start& start = {});

// A formula's save in two halves, for a save that replaces several files as one
// change (the set's save, formula/set_file.h): what is written and, once the
// files are in place, what the formula takes from it. save_formula_file runs
// the same halves around one file's replacement.
struct FormulaWrite {
  Formula work;         // the formula as written (its parameters completed by the writer)
  bool solved = false;  // as for save_formula_file
  // Some part of the formula is to be written.
  bool needed() const;
};
// Refuses a matrix wider than 107 ingredients (*failure says so); `whole`
// writes every part, changed or not.
bool prepare_formula_write(const std::filesystem::path& file, const Formula& f, bool solved, bool whole,
                           FormulaWrite* out, Notice* failure);
// Writes the changed parts into `table`: a copy of the data file (an empty
// table when every part is written).
bool fill_formula_table(DbfTable& table, FormulaWrite& w);
// After the file is in place: `f` takes the parameters and the saved cost
// written, and the changed flags of what was written are cleared.
void formula_written(Formula& f, const FormulaWrite& w);

// Save As: the whole formula `f` (every part, changed or not) written into a
// new file `file`, replacing one of that name only when complete; no other file
// is touched. On success the flags of `f` are cleared (unless the write was not
// confirmed, as for save_formula_file: then every flag is set) and its saved
// cost is the one written. `solved`, and a guard of the file (which knows it as
// it was when the user agreed to replace it, or absent), as for save_formula_file.
bool save_formula_as(const std::filesystem::path& file, Formula& f, bool solved, Notice* failure = nullptr,
                     FileGuard* guard = nullptr, const FileGuard::OverwriteChanged& overwrite = {},
                     const FileGuard::Start& start = {});

// The solution columns of the open formula are a solution to keep: it was
// solved and the last solve found the optimum.
bool has_solution_to_save(const OpenFormula& f);

// The one question asked before a save overwrites the files that another
// program has changed since they were read, naming them all.
std::string changed_on_disk_question(const std::vector<std::filesystem::path>& files);

// What a save under guards came to, as a box: true when saved; otherwise
// *failure holds "<file> dosyası kaydedilemedi! : <reason>" (failed or waited
// out; the first of `files`), the refusal of the changed `files` nobody was
// asked about, or nothing (the user declined).
bool save_outcome(const std::vector<std::filesystem::path>& files, FileGuard::SaveOutcome outcome,
                  const FileGuard::OverwriteChanged& overwrite, const std::string& reason, Notice* failure);

// Runs `write` (a whole replacement of `file`, which fills *st on failure) under
// the guard (begun as `start` says: FileGuard::save), or plainly without one. True when written; otherwise *failure holds
// the box of a failed, waited-out or unasked save ("<file> dosyası kaydedilemedi!
// : ..."), and nothing for a save the user declined. Written, but its folder
// not synced (`unsynced`, as the write left it, non-zero): true, with the
// warning that it is not known to be on disk (unsynced_text) in *failure.
bool guarded_save(const std::filesystem::path& file, FileGuard* guard, const FileGuard::OverwriteChanged& overwrite,
                  const std::function<bool()>& write, const TableStatus& st, Notice* failure,
                  const int& unsynced, SavedWhole what, const FileGuard::Start& start = {});

// The save of formula `f` into its data file open in `table` (SBSERVER), through
// save_formula_file: the table is closed for the save and opened again (with its
// former options) on the new file. The solution columns count as the saved
// solution when has_solution_to_save(f). False when the save failed, with the
// reason in *failure; after a save, a new file that cannot be opened again
// gives its box in *failure ("<name> veri dosyası açılamadı! : ...") and the
// save stays true. The window shows *failure either way.
bool save_open_data_file(DbfTable& table, OpenFormula& f, Notice* failure, FileGuard* guard = nullptr,
                         const FileGuard::OverwriteChanged& overwrite = {}, const FileGuard::Start& start = {});

// save_open_data_file by its documented name: `f` is the open formula.
class PDBFUPDATE {
public:
  PDBFUPDATE(DbfTable& table, OpenFormula& f, FileGuard* guard = nullptr, const FileGuard::OverwriteChanged& overwrite = {},
             const FileGuard::Start& start = {});
  bool ok = false;
  Notice failure;
};

// Converts a data file of an older layout into the current one: reads it (with
// the conversions of the reader), writes every part into a new file beside it
// (stock flags completed, parameters of fewer than 8 texts replaced by the
// defaults, each row's saved solution kept) and renames the new file over the old
// one when complete. On failure (with its box in *failure) the old file is as it
// was and no copy is left. The file must not be open. *out receives what was
// read; `owner` owns the read's prompts.
// Before anything is written the table must have the fields of a formula (a set
// file or another table is refused and left alone) and `confirm` must answer yes
// to conversion_question(file); without `confirm`, or on no, nothing is written
// (a refusal without a box). The old file is kept under conversion_backup(file).
using ConfirmConversion = std::function<bool(const std::string& question)>;
bool convert_data_file(const std::filesystem::path& file, WindowHandle owner, Formula* out, Notice* failure,
                       const ConfirmConversion& confirm);
// The table has the fields every formula layout has: YMADI, YMFIAT, BMADI, YMBMAT.
bool has_formula_fields(const DbfTable& table);
// The name a converted file's old copy is kept under, beside it: "<name>.ESK",
// else "<name>_2.ESK" and so on, the first that does not exist.
std::filesystem::path conversion_backup(const std::filesystem::path& file);
// The question asked before a data file of an older layout is converted.
std::string conversion_question(const std::filesystem::path& file);
// A data-file name: it has the extension ".QXD" in any letter case (a name
// that is only ".QXD" is none).
bool is_data_file_name(const std::string& path);

// The reason a save failed, as the message after "dosyası kaydedilemedi! : "
// gives it: the system's reason in our words ("diskte yer kalmadı"), else the
// table's account.
std::string save_failure_reason(const TableStatus& status);

} // namespace zeva::formula
