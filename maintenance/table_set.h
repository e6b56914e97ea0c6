#pragma once
// Tables of a farm replaced together. Each new table is built (or copied) in a
// temporary beside the table it replaces while the live tables are held open
// exclusively (so nobody writes them in between); only when every new table is
// complete are they put in place as one set (platform/replace_set.h): all or
// none, also when the process dies half-way. Any failure leaves every live
// table exactly as it was.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/folder_change.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "platform/table/dbf_table.h"

namespace zeva {
class CRYPTDBSERVER;
}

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
  // How the set's folder is opened (its write lock taken, held until the set
  // ends): as a change of its own (common/folder_change.h: settled first, and
  // what was settled told to `told` once the set ends and its lock is let go;
  // for a set used on its own), or within the change its action began (a save
  // begun by save_over_read, a conversion), which holds the folder's lock and
  // settled it already: a settling after the save's check would put another
  // program's save in place, to be overwritten unasked.
  enum class Folder { Settle, AsSettled };
  explicit TableSet(Folder folder = Folder::Settle, NoticeFn told = {});
  ~TableSet();  // abandons whatever was not committed
  TableSet(const TableSet&) = delete;
  TableSet& operator=(const TableSet&) = delete;

  // Opens the live table exclusively (read-only) and keeps it open until the
  // set ends, so it can be read and nobody else opens it meanwhile; the set's
  // folder is opened first (its write lock taken before the table's). Null,
  // with *error set, when the file is missing, held by another opener or
  // damaged, or the folder's lock cannot be had.
  DbfTable* hold(const std::filesystem::path& table, std::string* error);

  // Builds the table that will replace `table` (held or not): an empty table
  // of `structure` in a temporary beside it, handed to `fill`. False with
  // *error when the temporary cannot be made or fill fails (fill gives its
  // reason; an empty one is completed from the table's status).
  bool build(const std::filesystem::path& table, const TableStructure& structure,
             const std::function<bool(DbfTable&, std::string* why)>& fill, std::string* error);

  // The same through the matrix's ciphering server: the values `fill` writes
  // are ciphered as the matrix stores them.
  bool build_ciphered(const std::filesystem::path& table, const TableStructure& structure,
                      const std::function<bool(CRYPTDBSERVER&, std::string* why)>& fill, std::string* error);

  // Stages `files` (a table's file first, then its index and memo files: the
  // name each had and its bytes) as what replaces `table`: the table put back
  // as it was read. Files of the table that are not among them go with the
  // set. False with *error as build().
  bool restore(const std::filesystem::path& table, const std::vector<std::pair<std::string, std::string>>& files,
               std::string* error);

  // Copies `source` (a table with its companions) as the table that will
  // replace `table`. False with *error as build().
  bool copy(const std::filesystem::path& table, const std::filesystem::path& source, std::string* error);

  // Where the new table for `table` lies until the commit (to finish it in
  // place, or check it); empty when none was built or copied.
  std::filesystem::path staged(const std::filesystem::path& table) const;

  // What the set is, kept in its record (ReplaceSet::set_kind).
  void set_kind(const std::string& kind) { set_.set_kind(kind); }

  // Puts every built table in place, all or none. False with *error when one
  // could not be put in place; every live table is then as it was.
  bool commit(std::string* error);

private:
  template <class Table>
  bool build_with(const std::filesystem::path& table, const TableStructure& structure,
                  const std::function<bool(Table&, std::string*)>& fill, std::string* error);
  bool step(const std::string& name);
  bool open_set(const std::filesystem::path& table, std::string* error);
  std::string target_name(const std::filesystem::path& table) const;
  FolderChange change_;  // Settle: the set's own change, which ends after the set
  std::vector<std::unique_ptr<DbfTable>> held_;
  ReplaceSet set_;
  Folder how_;
  std::filesystem::path folder_;
  std::vector<std::string> built_;  // target names, in build order
};

} // namespace zeva::maint
