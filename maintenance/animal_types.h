#pragma once
// The animal types of the open farm (ZVAHATUKOD.DBF) as the codes editor
// keeps them, and the nutrient-by-animal-type flags (ZVAHTBMSPEC.DBF) as the
// flags editor keeps them. A type's code, its place in the list and its flag
// field coincide, so inserting or removing a type shifts the flag fields of
// every flag record, and there are at most 50 types.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "maintenance/group_save.h"
#include "maintenance/reference_rows.h"
#include "maintenance/tables_read.h"

namespace zeva::maint {

// The flag fields of places position..count move one place up and field
// `position` becomes false: a type inserted at `position` (1-based) into a
// list of `count` types. Needs count < 50.
void shift_flags_for_insert(std::vector<FlagRow>& flags, std::size_t position, std::size_t count);
// The flag fields of places position + 1..count move one place down over the
// removed type's, and field `count` becomes false.
void shift_flags_for_delete(std::vector<FlagRow>& flags, std::size_t position, std::size_t count);

extern const char* const kTypeLimitText;  // the box when a 51st type is asked for

class AnimalTypeList {
public:
  // Loads the type table of the open farm, creating it with one blank row
  // when missing, under the farm folder's read lock, the farm's reference
  // tables remembered with it (TablesRead::read). False with the opener's or
  // creator's notice in *failure.
  bool load(Notice* failure);
  // What the load's settling finished, to be told (TablesRead::take_settled).
  std::optional<Notice> settled() { return read_.take_settled(); }
  // Rows as given; the farm's tables in `folder` are remembered as they stand.
  void assign(std::filesystem::path folder, std::vector<AnimalTypeRow> rows);

  const std::vector<AnimalTypeRow>& rows() const { return rows_; }
  const std::vector<FlagRow>& flags() const { return flags_; }
  bool changed() const { return changed_; }        // HTKCHANGE
  bool flags_shifted() const { return shifted_; }  // the flag rows wait to be written
  bool has_blank_rows() const { return blank_rows_; }
  // Why the flag table could not be read, after a FlagsFailed.
  const Notice& flags_failure() const { return flags_failure_; }

  enum class Fault {
    None,
    NoRow,        // empty list, or no such row
    Limit,        // 50 types already
    FlagsFailed,  // the flag table could not be read: flags_failure() says why
  };
  struct Appended {
    Fault fault = Fault::None;
    std::size_t place = 0;  // the row to fill (0-based)
    bool added = false;
  };
  // The first row without a name, or a new row at the end.
  Appended append();
  Fault insert_blank(std::size_t at);
  Fault remove(std::size_t at);
  void rename(std::size_t at, const std::string& name);
  // Removes the blank rows, shifting the flags back for each.
  void drop_blank_rows();

  // Writes the type table and, when the flags were shifted, the flag table,
  // as one set, under the farm folder's write lock (save_over_read). False
  // with *error when anything failed: nothing is written and the list stays
  // changed. Tables another program changed since load() are saved over only
  // when `overwrite` says so, asked with nothing held: false with *error empty
  // when the user said No, naming them when nobody was asked, saying why when
  // the save is refused (before the question). `told` hears what the settling at its beginning
  // finished.
  bool save(std::string* error, const OverwriteTables& overwrite = {}, const NoticeFn& told = {});

private:
  bool load_flags();
  void renumber(std::size_t from);

  std::filesystem::path folder_;
  std::vector<AnimalTypeRow> rows_;
  std::vector<FlagRow> flags_;
  bool flags_loaded_ = false;
  Notice flags_failure_;
  bool changed_ = false;
  bool shifted_ = false;
  bool blank_rows_ = false;
  TablesRead read_;
};

// ---- the flags editor ----------------------------------------------------------------

// What the flags editor shows: the animal-type names and the flag rows, read
// under the farm folder's read lock (one version of them). A missing flag
// table is created with one row; an existing one without records shows one
// row per nutrient definition, all flags clear (nothing is written until a
// save). False, with the opener's or creator's notice in *failure, when the
// window cannot open.
struct FlagEditorData {
  std::vector<std::string> type_names;
  std::vector<FlagRow> rows;
  std::filesystem::path folder;
  TablesRead read;  // the farm's reference tables as they were read
};
bool load_flag_editor(FlagEditorData* data, Notice* failure);

// Writes the flag rows over the flag table of `folder`, whole. False with
// *error when the table is missing, held by another program or cannot be
// written; it is then as it was.
// With `read`, tables that another program changed since they were read are
// saved over only when `overwrite` says so (false, *error empty after a No),
// and `read` then remembers the tables written. Under the folder's write lock,
// as save() (save_over_read).
bool save_flag_rows(const std::filesystem::path& folder, const std::vector<FlagRow>& rows, std::string* error,
                    TablesRead* read = nullptr, const OverwriteTables& overwrite = {}, const NoticeFn& told = {});

} // namespace zeva::maint
