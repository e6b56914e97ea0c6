#pragma once
// The multi-mix set file (.QEN) and the set's formulas: reading the rows into
// the set document (formula/set_document.h), turning them into formula objects,
// saving rows and formulas back.
//
// Opening a set never deletes anything: a row whose data file is missing (or
// whose name is not a single file name) is reported and kept, marked missing;
// the set cannot be solved until the row is removed or the file returns. A row
// whose formula cannot be read is kept too when the user goes on (unreadable):
// it is left out of the solve and written back into the set file as it was.
//
// A save of the set's formulas is one change: the formula files it rewrites
// (and the set file with them, in whichever folder it lies) are written beside
// the live files and put in place all or none (platform/replace_set.h), also
// when the program dies half-way; a set file of another folder is written after
// the formulas, from the copy the data folder's record keeps. The next open of
// a set or of the farm settles what a dead save left (settle_data_folder).
#include "common/folder_change.h"
#include "common/settled_sets.h"
#include "formula/formula_model.h"
#include "formula/formula_object.h"
#include "formula/set_document.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "platform/table/dbf_table.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeva::formula {

inline constexpr const char* kNoDescription = "Tanımsız...";
inline constexpr const char* kAllFormulas = "Tüm Formüller";

// KNAME C15, PAMOUNT C11, DFPAN C50, DESCRI C20.
TableStructure MB_DFILESTRUCT();

// Creates an empty set file with one blank record. False with its "Hata..." box
// in *failure: "Dosya oluşturma başarısız...", "<name> çoklu karma veri dosyası
// açılamadı...", "Kayıt ekleme başarısız...".
bool CREATE_MB_DATAFILE(const std::filesystem::path& cFile, Notice* failure = nullptr);

// Why a typed description cannot be the set's: a character the set file cannot
// hold (code page 1254 has none for it) or a control character; "" when it can.
std::string description_refusal(const std::string& description);

// A production amount is a number of tons above 0, written as digits with at
// most one point ("-5", "nan", "1e308" are none).
bool is_production_amount(const std::string& text);

// Reads the open set file into the members (rows, no formulas yet) and the
// CMBSETTANIM of `set`; each row keeps its record's stored bytes. Records with a
// blank code, amount or file name are passed over. A record whose code or file
// name holds a control character, whose amount is no production amount, or
// that takes the set's total beyond kLargestSetAmount, is refused, told
// ("Uyarı...", naming the formula and the value) and kept in `set.refused`, to
// be written back at its place. A description with control characters is read
// with blanks for them, and told. A data file is missing only when nothing
// stands under its name: told (`tell`: "Dikkat...", "<name> Formül dosyası yok!";
// a name that cannot be a file name: its refusal), its row kept with `missing`
// set. Nothing is deleted or packed.
void READSETDATA(SetDocument& set, DbfTable& set_file, const NoticeFn& tell = {});

// Writes the rows and the CMBSETTANIM of `set` into the set file: the refused
// records at their places, as they were read, and the rows in order between
// them (a missing or unreadable row from its stored bytes, as it was read);
// record 1 takes the description, records after the last are removed. The file
// is written beside and renamed over; `set_file` is closed for that and opened
// again on the new file. False, with the box in *failure, when the save failed;
// the file is then as it was. With a guard, a file another program changed since
// it was read is overwritten only when `overwrite` says so, the save begun as
// `start` says (as save_formula_file).
bool DOSAVE(const SetDocument& set, DbfTable& set_file, FileGuard* guard = nullptr, const FileGuard::OverwriteChanged& overwrite = {},
            Notice* failure = nullptr, const FileGuard::Start& start = {});

// A formula of a set that could not be read, and why (its table's open, in
// held_elsewhere_text's words when another program holds it, or its read).
struct UnreadableFormula {
  SetRow row;
  std::string why;
};

// The members of `rows`: each row with its formula object. The formulas that
// cannot be read are asked about once, after every row was read: `skip` gets
// them with how many formulas were read (or kept); true keeps their rows as
// unreadable (a placeholder object: left out of the solve, written back as it
// was read), false (or no `skip`) abandons the load (nullopt). Missing rows
// get a placeholder object without a question. `reuse`, when given, may answer
// an object already in memory for a row (with its unsaved edits; a placeholder
// keeps its row unreadable); the file is read only when it answers none.
using ObjectReuse = std::function<std::shared_ptr<SFD_MANUPLATION>(const SetRow&)>;
using SkipUnreadable = std::function<bool(const std::vector<UnreadableFormula>& unreadable, std::size_t read)>;
// `confirm` is asked before a formula file of an older layout is converted.
// A formula that another program is saving now (its save did not end within
// the allowance of save waits: SFD_MANUPLATION::saving_elsewhere) is busy,
// not unreadable: the load is abandoned (nullopt) without a question, its box
// in *busy when given.
std::optional<std::vector<SetMember>> READFASOBJARR(const std::vector<SetRow>& rows, WindowHandle oOwner,
                                                    const SkipUnreadable& skip, const ObjectReuse& reuse = {},
                                                    const ConfirmConversion& confirm = {}, Notice* busy = nullptr);
// The one question about them: "<code>(<file>) Kod'lu formül okunamadı: <why>"
// (several: "<n> formül okunamadı:" and a line "<code>(<file>): <why>" each),
// what going on does with their rows, and "Buna rağmen, devam edilsin mi?".
std::string unreadable_question(const std::vector<UnreadableFormula>& unreadable);
// Their lines, "<code>(<file>): <why>" each, for a box that asks nothing.
std::string unreadable_lines(const std::vector<UnreadableFormula>& unreadable);

// True when some ingredient row of the object has a saved solution.
bool KCOZUMVARMI(const SFD_MANUPLATION& oFormula);

// Rebuilds the formula object of member nIndex (1-based; one past the end
// appends a member without a row) of `set` from `model` (the set formula shown
// in the windows): copies of the arrays, flags and costs, SFKOD = cCode, LFDEG
// set. The model's LSETFDEG := false, LSETDEG := true.
void RESETSFOBJECT(SetDocument& set, OpenFormula& model, WindowHandle oOwner, std::size_t nIndex,
                   const std::string& cCode);

// "Tüm Formüller", then " 1.- A", " 3.- C", ... for the rows with a code.
Texts GETCBARRAY(const SetDocument& set);
// 1-based position of the first row whose code equals cCode exactly, 0 when none.
std::size_t GETSFKODPOS(const SetDocument& set, const std::string& cCode);

// The set file of a save: the file open now (`open`: its table, closed for the
// save and opened again on the new file after it), or a new one (no table:
// Save As, a new set's first save) written whole from the set's rows, which
// replaces a file of that name. `guard` checks and locks it (null: none).
// `absent`: nothing stood at the path when the save was asked for; it is
// written only while nothing does, and a file another program puts there
// meanwhile fails the save with every file old.
struct SetFileSave {
  std::filesystem::path path;
  FileGuard* guard = nullptr;
  DbfTable* open = nullptr;
  bool absent = false;
};

// The set file alone (its formulas are not saved with it): the open one as
// DOSAVE, a new one built whole from the set's rows. False with the box in
// *failure (none when the user declined to overwrite another program's change).
// Saved but not known to be on disk (its folder's sync failed): true, the
// warning in *failure and *unconfirmed (when given) set.
bool save_set_file(const SetDocument& set, const SetFileSave& file, const FileGuard::OverwriteChanged& overwrite = {},
                   Notice* failure = nullptr, bool* unconfirmed = nullptr, const FileGuard::Start& start = {});

// The set's save as one change: the set file (when `set_file` is given: the
// rows and description, as DOSAVE) and the data file of every
// formula object whose LFDEG is set (its changed parts, or every part when
// another program saved its file since it was read; the solution columns as
// its saved solution when it has one) are written beside the live files and put
// in place all or none, also when the program dies half-way, wherever the set
// file lies (the data folder's record holds the change; a set file of another
// folder is written last, from its copy there). Each formula file it writes
// is saved under its guard, and held open alone while it is replaced: the
// save locks are taken in one order (FileGuard::save_together), its table
// only once every save lock is held and every check made (a
// table that cannot be opened then fails the save, "<name> dosyası
// kaydedilemedi! : ...", nothing written), and let go before the locks, so that
// another program finding it in use waits for the save. Files another
// program has changed since they were read are overwritten only when
// `overwrite`, asked once about them all, says so. On success (with *failure a warning, and *unconfirmed set, when the set
// file's disk did not confirm the write) the objects' LFDEG, their changed flags and the set's
// LSETDEG are cleared and the objects hold the saved solution
// the files now hold. False otherwise, with the box in *failure (none when the
// user declined to overwrite another program's change): no file was changed,
// unless the save had begun replacing files and could not undo that; *left
// (when given) then says so (pending) and which files are new and which old,
// for the next settling to end the change. It begins as `start` says (the
// data folder's write lock and its settling, FileGuard::Start), before any
// file is checked, and each time it checks again after its question.
bool save_set(SetDocument& set, const SetFileSave* set_file, const FileGuard::OverwriteChanged& overwrite = {},
              Notice* failure = nullptr, CommitState* left = nullptr, bool* unconfirmed = nullptr,
              const FileGuard::Start& start = {});

// The formulas of the set alone (save_set without the set file).
bool write_changed_formulas(SetDocument& set, const FileGuard::OverwriteChanged& overwrite = {},
                            Notice* failure = nullptr, const FileGuard::Start& start = {});

// What a save of the set left in the data folder when the program died: the
// files of a half-done save put in place or back, and its set file written
// where it belongs (see platform/replace_set.h; each added to *settled, when
// given; a save whose set file cannot be written now, its folder away or
// another file there, to *waiting), and the temporaries of the files the
// programs write there (formulas, sets) and the empty lock files nobody holds
// removed. Opening a set or a farm runs it; `opened` is the set file the
// user opens (a copy of a waiting set file gets its new bytes too when
// `overwrite_copy` says so, and the file itself, changed since, is kept with
// the waiting version beside it). False with *error when a file of the data
// folder could not be put in place or the folder not synced; `retried`: the
// caller's words say that the program tries that again itself (Settling);
// *failure, when given, says how it failed (FolderChange::Failure: another
// program's change of the folder that did not end in time, a lock not to be
// had, the folder refused, the settling).
// How the data folder is settled, as settle_data_folder says
// (common/settled_sets.h).
using ::zeva::data_folder_settling;
bool settle_data_folder(const std::filesystem::path& folder, std::string* error,
                        std::vector<SettledSet>* settled = nullptr, std::vector<WaitingSave>* waiting = nullptr,
                        const std::filesystem::path& opened = {}, const OverwriteCopy& overwrite_copy = {},
                        bool retried = false, FolderChange::Failure* failure = nullptr);

// Restores the working folder to PROGFOLDER (after file dialogs).
void QENDEFAULTS();

} // namespace zeva::formula
