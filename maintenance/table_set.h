#pragma once
// Tables of a farm replaced together. Each new table is built in a temporary
// beside the table it replaces while the live tables are held open
// exclusively (so nobody writes them in between); only when every new table
// is complete are they renamed into place, and when one of those renames
// fails the tables already replaced are put back. Any failure so leaves every
// live table exactly as it was.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/table/dbf_table.h"

namespace zeva::maint {

// Fault injection for tests: each step of a table set asks `fail` with its
// name ("open ZVABMDESC.DBF", "build ...", "fill ...", "commit ..."); true
// makes that step fail. `seen`, when set, hears every step name.
struct TableSetHooks {
  std::function<bool(const std::string& step)> fail;
  std::function<void(const std::string& step)> seen;
};
TableSetHooks& table_set_hooks();

class TableSet {
public:
  TableSet();
  ~TableSet();  // abandons whatever was not committed
  TableSet(const TableSet&) = delete;
  TableSet& operator=(const TableSet&) = delete;

  // Opens the live table exclusively (read-only) and keeps it open until the
  // set ends, so it can be read and nobody else opens it meanwhile. Null, with
  // *error set, when the file is missing, held by another opener or damaged.
  DbfTable* hold(const std::filesystem::path& table, std::string* error);

  // Builds the table that will replace `table` (held or not): an empty table
  // of `structure` in a temporary beside it, handed to `fill`. False with
  // *error when the temporary cannot be made or fill fails (fill gives its
  // reason; an empty one is completed from the table's status).
  bool build(const std::filesystem::path& table, const TableStructure& structure,
             const std::function<bool(DbfTable&, std::string* why)>& fill, std::string* error);

  // Puts every built table in place, all or none. False with *error when a
  // rename failed; the tables replaced before it are then back as they were.
  bool commit(std::string* error);

private:
  struct Built;
  bool step(const std::string& name);
  std::vector<std::unique_ptr<DbfTable>> held_;
  std::vector<std::unique_ptr<Built>> built_;
};

} // namespace zeva::maint
