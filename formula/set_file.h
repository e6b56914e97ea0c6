#pragma once
// The multi-mix set file (.QEN) and the set model (SetState): reading the rows,
// turning them into formula objects, saving rows and formulas back.
//
// Opening a set never deletes anything: a row whose data file is missing (or
// whose name is not a single file name) is reported and kept, marked missing;
// the set cannot be solved until the row is removed or the file returns.
#include "formula/formula_model.h"
#include "formula/formula_object.h"
#include "platform/message_service.h"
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

// A production amount is a number of tons above 0, written as digits with at
// most one point ("-5", "nan", "1e308" are none).
bool is_production_amount(const std::string& text);

// Reads the open set file into the AMBSETDATA and CMBSETTANIM of `set`. Records with a
// blank code, amount or file name are passed over. A record whose amount is no
// production amount, or one that takes the set's total beyond kLargestSetAmount,
// is refused, told ("Uyarı...", naming the formula and the value) and passed over. A missing data file is
// told (`tell`: "Dikkat...", "<name> Formül dosyası yok!"; a name that cannot be
// a file name: its refusal) and its row is kept with `missing` set. Nothing is
// deleted or packed.
void READSETDATA(SetState& set, DbfTable& set_file, const NoticeFn& tell = {});

// Writes the AMBSETDATA and CMBSETTANIM of `set` into the set file: record i takes row
// i, record 1 the description, records after the last row are removed. The file
// is written beside and renamed over; `set_file` is closed for that and opened
// again on the new file. False, with the box in *failure, when the save failed;
// the file is then as it was. With a guard, a file another program changed since
// it was read is overwritten only when `overwrite` says so (as save_formula_file).
bool DOSAVE(const SetState& set, DbfTable& set_file, FileGuard* guard = nullptr, const FileGuard::OverwriteChanged& overwrite = {},
            Notice* failure = nullptr);

// One formula object per row of the AMBSETDATA of `set`. An unusable formula asks `skip` with
// the reason it could not be read and the question "<code>(<file>) Kod'lu formül
// okunamadı!\r\n\r\nBuna rağmen, devam edilsin mi?": true drops the row, false
// (or no `skip`) abandons the load (nullopt). Missing rows get a placeholder
// object without a question. `reuse`, when given, may answer an object already
// in memory for a row (with its unsaved edits); the file is read only when it
// answers none.
using ObjectReuse = std::function<std::shared_ptr<SFD_MANUPLATION>(const SetRow&)>;
using SkipUnreadable = std::function<bool(const Notice& why, const std::string& question)>;
// `confirm` is asked before a formula file of an older layout is converted.
std::optional<std::vector<std::shared_ptr<SFD_MANUPLATION>>> READFASOBJARR(SetState& set, WindowHandle oOwner,
                                                                           const SkipUnreadable& skip,
                                                                           const ObjectReuse& reuse = {},
                                                                           const ConfirmConversion& confirm = {});

// True when some ingredient row of the object has a saved solution.
bool KCOZUMVARMI(const SFD_MANUPLATION& oFormula);

// Rebuilds object nIndex (1-based; one past the end appends) of the AFASOBJARR of `set` from
// `model` (the set formula shown in the windows): copies of the arrays, flags and
// costs, SFKOD = cCode, LFDEG set. The model's LSETFDEG := false, LSETDEG := true.
void RESETSFOBJECT(SetState& set, OpenFormula& model, WindowHandle oOwner, std::size_t nIndex,
                   const std::string& cCode);

// "Tüm Formüller", then " 1.- A", " 3.- C", ... for the rows with a code.
Texts GETCBARRAY(const SetState& set);
// 1-based position of the first row whose code equals cCode exactly, 0 when none.
std::size_t GETSFKODPOS(const SetState& set, const std::string& cCode);

// Writes every formula object of `set` whose LFDEG is set into its data file (opening,
// PROBDBFUPDATE, closing) and clears its LFDEG; LSETDEG is cleared when all of
// them were written. False when one failed (its box is told, one per formula)
// or was not to overwrite another program's change (`overwrite`, see PROBDBFUPDATE).
bool write_changed_formulas(SetState& set, const NoticeFn& tell = {}, const FileGuard::OverwriteChanged& overwrite = {});

// Restores the working folder to PROGFOLDER (after file dialogs).
void QENDEFAULTS();

} // namespace zeva::formula
