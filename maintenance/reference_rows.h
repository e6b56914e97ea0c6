#pragma once
// The rows of the nutrient, flag and animal-type tables as the editors hold
// them, and the reading and writing of those tables. Texts are kept as stored
// without their trailing blanks (readers trim them further where they compare).
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_service.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/reference_tables.h"

namespace zeva::maint {

struct NutrientRow {
  int KOD = 0;
  std::string NAME;
  std::string ABRRE;
  std::string UNIT;
  int DECIM = 0;
  bool operator==(const NutrientRow&) const = default;
};

// One record of the flag table: the nutrient's number, name and abbreviation
// and whether it applies to animal type n (flags[n - 1]).
struct FlagRow {
  int KOD = 0;
  std::string BMNAME;
  std::string ABRRE;
  std::array<bool, kMaxAnimalTypes> flags{};
  bool operator==(const FlagRow&) const = default;
};

struct AnimalTypeRow {
  int KOD = 0;
  std::string HTNAME;
  bool operator==(const AnimalTypeRow&) const = default;
};

// The trimmed abbreviation is "AGIRLIK" or "KM": rows that stay where they are.
bool reserved_nutrient(const std::string& abbreviation);

// Reading a table from its first record (deleted records skipped). False with
// *error when the table lacks a field the rows need.
bool read_nutrient_rows(DbfTable& t, std::vector<NutrientRow>* rows, std::string* error);
bool read_flag_rows(DbfTable& t, std::vector<FlagRow>* rows, std::string* error);
bool read_animal_type_rows(DbfTable& t, std::vector<AnimalTypeRow>* rows, std::string* error);

// Opens a farm table as the openers do (false with their notice of a missing
// file or a failed open in *failure) and hands it to `read`; a table `read`
// refuses gives the notice of a failed open. The table is closed again.
bool read_farm_table(const std::filesystem::path& file,
                     const std::function<bool(DbfTable&, std::string* error)>& read, Notice* failure);

// Makes a farm table that is missing (`make`, which writes it in place) as a
// change of its folder (common/folder_change.h): no other program's change of
// the folder is under way meanwhile, one that made the table first is not
// written over, and what a dead program left there is settled first and told
// to `told` once the folder is let go. False with the notice of `failed_text`
// in *failure, followed by why the change could not begin when that was it.
bool make_missing_farm_table(const std::filesystem::path& file, const char* failed_text,
                             const std::function<bool()>& make, Notice* failure, const NoticeFn& told = {});

// Appending the rows to an empty table of the layout; flags the table has no
// field for are not written. False with *why when a value does not fit.
bool write_nutrient_rows(DbfTable& t, const std::vector<NutrientRow>& rows, std::string* why);
bool write_flag_rows(DbfTable& t, const std::vector<FlagRow>& rows, std::string* why);
bool write_animal_type_rows(DbfTable& t, const std::vector<AnimalTypeRow>& rows, std::string* why);

// Appends every record of a matrix (the live one of a rebuild, an older one of
// a conversion) to a matrix of the current layout, fields matched by name.
// Character values are copied as stored (ciphered ones stay ciphered); a
// numeric nutrient value becomes its text, right-aligned; a value that does not
// fit its field's type is left blank. False when a record cannot be appended.
bool append_matrix_by_name(DbfTable& target, DbfTable& source);

// Whether a matrix, a nutrient table and a flag table belong together: the
// matrix has the five fixed fields and then one field per abbreviation of the
// nutrient table, in its order (repeats and fixed names have none), and flag row
// n carries the abbreviation of nutrient row n. False with *mismatch saying, in
// the program's words, what does not match (also when a table does not open).
// The tables are read under their folder's read lock: one version of them.
bool reference_tables_match(const std::filesystem::path& matrix, const std::filesystem::path& nutrients,
                            const std::filesystem::path& flags, std::string* mismatch);
// The same over tables the caller has open, of one version (a save's check of
// the tables as they will stand, some of them held open alone by the save).
bool reference_tables_match(DbfTable& matrix, DbfTable& nutrients, DbfTable& flags, std::string* mismatch);

// Whether every animal type of the type table has its flag field ("1".."n")
// in the flag table. True where that cannot be told (a table that does not
// open: reference_tables_match says so for the flag table); false with
// *mismatch otherwise.
bool animal_types_fit_flags(const std::filesystem::path& types, const std::filesystem::path& flags,
                            std::string* mismatch);
bool animal_types_fit_flags(DbfTable& types, DbfTable& flags, std::string* mismatch);

namespace reference_rows_testing {
// When set, told of each farm table an editor's load has just read
// ("ZVAHATUKOD.DBF"), while the load holds the farm folder's read lock.
extern std::function<void(const std::string& table)> table_read;
} // namespace reference_rows_testing

} // namespace zeva::maint
