#pragma once
// The nutrient definitions of the open farm as the nutrient editor keeps them:
// the nutrient rows (ZVABMDESC.DBF) and, in step with them place by place, the
// flag rows (ZVAHTBMSPEC.DBF). A nutrient's abbreviation names its column in
// the reference matrix, so a change of the set or order of abbreviations makes
// the save rebuild the matrix. The save writes the nutrient table, the flag
// table and, when needed, the new matrix as one set (maintenance/table_set.h):
// all of them or none.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/group_save.h"
#include "maintenance/reference_rows.h"
#include "maintenance/tables_read.h"

namespace zeva::maint {

// ---- abbreviations ------------------------------------------------------------

inline constexpr std::size_t kAbbreviationLength = 10;  // the longest field name

// What the definition dialog makes of a typed abbreviation when the field is
// left: trimmed, cut to 10 characters, blanks and ASCII punctuation made "_",
// Turkish letters folded to their plain letters, upper case.
std::string normalise_abbreviation(std::string_view typed);

// A new field name of the matrix: 1 to 10 characters, a letter A-Z first, then
// letters, digits and "_".
bool valid_abbreviation(std::string_view name);

enum class AbbreviationFault {
  None,
  NotFieldName,  // not a valid field name
  FixedField,    // KOD, YM_ADI, FIATI, STOKDA or GRUBU
  Taken,         // another row has it (letter case aside)
};
// The checks of a new abbreviation against the rows it joins.
AbbreviationFault check_new_abbreviation(std::string_view abbreviation, const std::vector<NutrientRow>& rows);
std::string abbreviation_fault_text(AbbreviationFault fault);

// The decimals of a definition, as typed: a whole number from 0 to 9 (an
// 11-character number text holds no more), or nothing.
std::optional<int> decimals_from_text(std::string_view text);

// ---- the editor's rows ------------------------------------------------------------

// The answer of the definition dialog for one row: which parts the user
// changed (LADEG: the abbreviation, LBDEG: name, unit or decimals) and the
// new texts, trimmed; SDESIM is the decimals as an 11-character number text.
struct DefinitionAnswer {
  bool LADEG = false;
  bool LBDEG = false;
  std::string SBMADI;
  std::string SKISALTMA;
  std::string SBRIM;
  std::string SDESIM;
};

enum class RowFault {
  None,
  NoRow,     // the list is empty, or the place is past its end
  Reserved,  // the row of AGIRLIK or KM
};

struct MoveResult {
  RowFault fault = RowFault::None;
  bool moved = false;     // false also when a row was moved in front of itself
  std::size_t place = 0;  // where the moved row stands now (0-based)
};

enum class SaveResult {
  Unchanged,  // "Henüz bir değişiklik yapılmadı..."
  Saved,      // the nutrient and flag tables written
  Rebuilt,    // ... and the matrix rebuilt to the new nutrient list
  Failed,     // nothing written; *error says why
  Cancelled,  // another program changed the tables since they were read, and they were not to be overwritten
};

class NutrientList {
public:
  // Loads the rows of the open farm (FARMFOLDER), creating a missing nutrient
  // or flag table empty first, then reading both under the farm folder's read
  // lock, the farm's reference tables remembered with them (TablesRead::read).
  // False, with the opener's or creator's notice in *failure, when a table
  // could not be read (then `flags_failed` tells which).
  bool load(Notice* failure);
  // What the load's settling finished, to be told (TablesRead::take_settled).
  std::optional<Notice> settled() { return read_.take_settled(); }
  bool flags_failed() const { return flags_failed_; }

  // Rows as given (tests, and an editor over rows of its own). `folder` is
  // where the save writes.
  void assign(std::filesystem::path folder, std::vector<NutrientRow> rows, std::vector<FlagRow> flags);

  const std::vector<NutrientRow>& rows() const { return rows_; }
  const std::vector<FlagRow>& flags() const { return flags_; }
  const std::filesystem::path& folder() const { return folder_; }

  bool rows_changed() const { return rows_changed_; }            // BMCHANGE
  bool structure_changed() const { return structure_changed_; }  // ALAN3DEG
  bool has_blank_rows() const { return blank_rows_; }
  bool changed() const { return rows_changed_ || structure_changed_; }

  // Append: an empty list gets row 1; otherwise the first row without an
  // abbreviation is the row to fill, and only when every row has one is a row
  // added. The flag rows follow. Returns the place of the row to fill.
  std::size_t append();
  // A blank row in front of row `at`; the rows from there on move down.
  RowFault insert_blank(std::size_t at);
  // Whether row `at` may be deleted; deleting a row with an abbreviation also
  // removes its matrix column (the editor asks a second time).
  RowFault can_delete(std::size_t at) const;
  bool has_abbreviation(std::size_t at) const;
  RowFault remove(std::size_t at);

  // The row to move ("Seç..."), and the move in front of the row `target`.
  RowFault choose(std::size_t at);
  std::optional<std::size_t> chosen() const { return chosen_; }
  MoveResult move_chosen(std::size_t target);

  // Stores what the definition dialog answered for row `at`. A new
  // abbreviation that fails check_new_abbreviation stores nothing at all.
  AbbreviationFault apply(std::size_t at, const DefinitionAnswer& answer);

  // Removes the rows without an abbreviation (and their flag rows) and
  // renumbers the rows.
  void drop_blank_rows();

  // Writes the nutrient and flag tables, and rebuilds the matrix when the set
  // or order of abbreviations changed, all as one set, under the farm folder's
  // write lock (save_over_read: what dead programs left there is settled first
  // and told to `told`). Blank rows are dropped first. A missing table, one
  // held by another program, a folder another program's change holds past the
  // wait, an abbreviation that cannot name a field, or any write failure:
  // Failed, nothing written, the change flags kept. Tables another program
  // changed since load() are saved over only when `overwrite` says so, asked
  // with nothing held (none: Failed, *error names them); a save over them
  // that cannot leave the farm as read plus this change is refused before
  // the question (Failed, *error says why and to open the editor again).
  SaveResult save(std::string* error, const OverwriteTables& overwrite = {}, const NoticeFn& told = {});

private:
  void renumber(std::size_t from);

  std::filesystem::path folder_;
  std::vector<NutrientRow> rows_;
  std::vector<FlagRow> flags_;
  bool rows_changed_ = false;
  bool structure_changed_ = false;
  bool blank_rows_ = false;
  bool flags_failed_ = false;
  std::optional<std::size_t> chosen_;
  std::vector<std::string> read_abbreviations_;  // the nutrients as loaded (trimmed, upper case)
  TablesRead read_;
};

// The matrix rebuilt to a nutrient list inside an editor's save: the new
// matrix has the five fixed fields and one field per abbreviation (repeats and
// fixed names dropped); every record of `source` (the matrix standing now, or
// as this program read it) is carried over with its values as stored, matched
// by field name. Used by the save above.
bool rebuild_matrix(GroupSave& save, const std::vector<NutrientRow>& rows, DbfTable& source, std::string* error);

} // namespace zeva::maint
