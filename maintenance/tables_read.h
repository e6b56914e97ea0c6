#pragma once
// The farm's reference tables as an editor read them: its load under the farm
// folder's read lock, and the identity and bytes of each table as read, so
// that its save can tell what another program changed since and put back what
// this program read (maintenance/group_save.h).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_guard.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

namespace zeva::maint {

// The farm's reference tables, which must agree with each other: the matrix
// has one field per abbreviation of the nutrient definitions, flag row n
// belongs to nutrient row n, and flag field n to animal type n. An editor's
// save writes some of them and checks all of them.
const std::vector<std::string>& reference_group();

// The path of `table` (a file name) in `folder` as it is spelled there.
std::filesystem::path table_path(const std::filesystem::path& folder, const std::string& table);
// Whether two table file names name one table (ASCII letter case aside).
bool same_table_name(const std::string& a, const std::string& b);

// A table that is no longer the one an editor read: how its file (.DBF) was
// read and how it stands now; `companions_now`, its index and memo files now.
struct TableChange {
  std::string table;
  FileIdentity was, now;
  std::vector<FileIdentity> companions_now;
};

// The tables an editor read, as they were when it read them: the identity and
// the bytes of each, with its index and memo files. A window's claim
// (maintenance/editor_claims.h) reaches no other process: a second maintenance
// program on the same data folder saves the same tables. A table is still the
// one read while its bytes are (see FileIdentity); a new inode says that
// another program saved it anew.
class TablesRead {
public:
  // An editor's load: runs `read` under the read lock of `folder` (no other
  // program's change of the folder meanwhile, so every table it reads is of
  // one version) and, within the same hold, remembers every table of the
  // reference group as it stands. A hold that a box let go meanwhile
  // (FolderLock::kept) reads again. False with *failure: `read`'s own (it
  // fills *failure), the lock's, or the reading broken again and again.
  bool read(const std::filesystem::path& folder, const std::function<bool(Notice* failure)>& read,
            Notice* failure);
  // The tables of `folder` (all of the group unless named) as they stand now,
  // under the folder's read lock: for rows given rather than read.
  void remember(std::filesystem::path folder, std::vector<std::string> tables = reference_group());
  // The same tables again: after the editor's own save, under its lock.
  void remember();
  // What the load's settling finished (a save a dead program left half-done
  // in the folder, finished or undone before the read), to be told once.
  std::optional<Notice> take_settled() { return std::exchange(settled_, std::nullopt); }

  const std::filesystem::path& folder() const { return folder_; }
  // The tables that changed since, as they stand now; none when every table
  // is still the one read.
  std::vector<TableChange> changed() const;

  struct File {
    std::string name;  // as found in the folder ("ZVAREFMAT.DBF", "ZVAREFMAT.CDX")
    FileIdentity identity;
    std::string bytes;
  };
  // The files of `table` as read (the table's first; none: it was not there),
  // or null when the table was not remembered, or not read whole.
  const std::vector<File>* files(const std::string& table) const;
  // A copy of `table` as read, open to be read (its records, its layout):
  // null with the opener's notice in *failure when it was not there, or
  // could not be read.
  std::unique_ptr<DbfTable> open_as_read(const std::string& table, Notice* failure) const;

private:
  struct Table {
    std::string name;
    std::vector<File> files;
    bool whole = true;  // every file read
  };
  const Table* find(const std::string& table) const;

  std::filesystem::path folder_;
  std::vector<Table> tables_;
  std::optional<Notice> settled_;
};

// What changed: one line per table ("ZVAREFMAT.DBF (Referans matris):
// yeniden kaydedildi").
std::string changes_text(const std::vector<TableChange>& changes);

} // namespace zeva::maint
