#pragma once
// The multi-mix set file (.QEN) and the set model (mbset()): reading the rows,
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

// Creates an empty set file with one blank record. Messages: "Dosya oluşturma
// başarısız...", "<name> çoklu karma veri dosyası açılamadı...", "Kayıt ekleme
// başarısız...".
bool CREATE_MB_DATAFILE(const std::filesystem::path& cFile);

// Reads the open set file into mbset().AMBSETDATA and CMBSETTANIM. Records with a
// blank code, amount or file name are passed over. A missing data file is
// reported ("Dikkat...", "<name> Formül dosyası yok!") and its row is kept with
// `missing` set. Nothing is deleted or packed.
void READSETDATA(DbfTable& set_file);

// Writes mbset().AMBSETDATA and CMBSETTANIM into the set file: record i takes row
// i, record 1 the description, records after the last row are removed. The file
// is written beside and renamed over; `set_file` is closed for that and opened
// again on the new file. False (after a message) when the save failed; the file
// is then as it was. With a guard, a file another program changed since it was
// read is overwritten only when `overwrite` says so (as save_formula_file).
bool DOSAVE(DbfTable& set_file, WindowHandle owner = nullptr, FileGuard* guard = nullptr,
            const FileGuard::OverwriteChanged& overwrite = {});

// One formula object per row of AMBSETDATA. An unusable formula asks "<code>(<file>)
// Kod'lu formül okunamadı!" / "Buna rağmen, devam edilsin mi?": Yes drops the row,
// anything else abandons the load (nullopt). Missing rows get a placeholder object
// without a question. `reuse`, when given, may answer an object already in
// memory for a row (with its unsaved edits); the file is read only when it
// answers none.
using ObjectReuse = std::function<std::shared_ptr<SFD_MANUPLATION>(const SetRow&)>;
std::optional<std::vector<std::shared_ptr<SFD_MANUPLATION>>> READFASOBJARR(WindowHandle oOwner,
                                                                           const ObjectReuse& reuse = {});

// True when some ingredient row of the object has a saved solution.
bool KCOZUMVARMI(const SFD_MANUPLATION& oFormula);

// Rebuilds object nIndex (1-based; one past the end appends) of AFASOBJARR from the
// open formula: copies of the arrays, flags and costs, SFKOD = cCode, LFDEG set.
// LSETFDEG := false, LSETDEG := true.
void RESETSFOBJECT(WindowHandle oOwner, std::size_t nIndex, const std::string& cCode);

// "Tüm Formüller", then " 1.- A", " 3.- C", ... for the rows with a code.
Texts GETCBARRAY();
// 1-based position of the first row whose code equals cCode exactly, 0 when none.
std::size_t GETSFKODPOS(const std::string& cCode);

// Writes every formula object whose LFDEG is set into its data file (opening,
// PROBDBFUPDATE, closing) and clears its LFDEG; LSETDEG is cleared when all of
// them were written. False when one failed (its message was shown) or was not
// to overwrite another program's change (`overwrite`, see PROBDBFUPDATE).
bool write_changed_formulas(WindowHandle owner = nullptr, const FileGuard::OverwriteChanged& overwrite = {});

// Restores the working folder to PROGFOLDER (after file dialogs).
void QENDEFAULTS();

} // namespace zeva::formula
