#pragma once
// The tables whose rows an open editor holds. Two editors of one table would
// each write their own rows back over the other's, so an editor claims its
// tables while it is open and a second editor of any of them is refused.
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

class TableClaim {
public:
  // Claims the tables (file names such as "ZVAHTBMSPEC.DBF") for the window
  // of that caption, unless another claim holds one of them.
  TableClaim(std::string window, std::vector<std::string> tables);
  ~TableClaim();
  TableClaim(const TableClaim&) = delete;
  TableClaim& operator=(const TableClaim&) = delete;

  bool granted() const { return granted_; }
  // The refusal's box text, naming the window that holds the tables.
  std::string refusal_text() const;

private:
  bool granted_ = false;
  std::string holder_;
};

// The farm's reference tables, which must agree with each other: the matrix
// has one field per abbreviation of the nutrient definitions, flag row n
// belongs to nutrient row n, and flag field n to animal type n. An editor's
// save writes some of them and checks all of them.
const std::vector<std::string>& reference_group();

// A table that is no longer the one an editor read: how its file (.DBF) was
// read and how it stands now; `companions_now`, its index and memo files now.
struct TableChange {
  std::string table;
  FileIdentity was, now;
  std::vector<FileIdentity> companions_now;
};

// The tables an editor read, as they were when it read them: the identity and
// the bytes of each, with its index and memo files. A claim reaches no other
// process: a second maintenance program on the same data folder saves the same
// tables. A table is still the one read while its bytes are (see FileIdentity);
// a new inode says that another program saved it anew.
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

// Asked before a save over tables that another program changed since they
// were read; the question names what changed. True saves over them.
using OverwriteTables = std::function<bool(const std::string& question)>;

enum class SaveOver {
  Saved,
  Failed,
  Cancelled,  // the user said No (*error empty)
  Refused,    // saved over another program's change, the farm's tables would not
              // be this program's read plus its change, or would not agree:
              // nothing written, *error says why and to open the editor again
};

// The words of an editor's save that wrote nothing: `heading`, why, and (a
// failure) that the farm's tables are as they were; a refusal says so itself.
std::string not_saved_text(const std::string& heading, SaveOver over, const std::string& why);

class TableSet;

// One editor's save as save_over_read runs it, under the farm folder's write
// lock: the set its tables are built in, and the tables as this program read
// them. A save writes what it read plus its change: when the user agreed to
// save over another program's change, every table that program changed that
// must agree with one this save writes from its rows goes back to the bytes
// this program read, in the same set, so that the farm's tables agree.
class GroupSave {
public:
  GroupSave(TableSet& set, std::filesystem::path folder, TablesRead* read, std::vector<TableChange> agreed);
  ~GroupSave();
  GroupSave(const GroupSave&) = delete;
  GroupSave& operator=(const GroupSave&) = delete;

  TableSet& set() { return set_; }
  const std::filesystem::path& folder() const { return folder_; }
  // How a table this save replaces is made: from this program's rows (Over),
  // or from the table standing now, reshaped to agree with the others (the
  // matrix rebuilt to a new nutrient list, its values carried by name).
  enum class Written { Over, Rebuilt };
  // The live `table` (a file name of the folder), held open alone until the
  // save ends (TableSet::hold): a table this save replaces. Null with *error.
  DbfTable* hold(const std::string& table, std::string* error, Written how = Written::Over);
  // Checks the tables that count against what this program read: those
  // this save writes from its rows, and every table another program changed
  // that must agree with them (pair by pair: matrix and nutrients, nutrients
  // and flags, flags and types), which goes back to what this program read.
  // False: the save cannot be had (a table that was not there when read is
  // there now); it lets everything go and returns, and save_over_read refuses
  // it. True: the save builds its tables; where it would save over another
  // program's change that the user has not agreed to, commit() puts nothing
  // in place and save_over_read asks, naming the tables. Called once every
  // table the save replaces is held, before anything is built.
  bool check();
  // The table as this program read it, open to be read: the live one while it
  // is the one read, else a copy of the bytes read (null with *error when it
  // was not there). Without a read, the live one. After check().
  DbfTable* as_read(const std::string& table, std::string* error);
  // Puts the set in place: over another program's change, every other table
  // of the group that changed is staged as read, and the tables as they will
  // stand are checked to agree first (a save that cannot be had so is
  // refused). A change the user has not agreed to yet: false with the set
  // checked and nothing put in place (asking()). False with *error when the
  // set could not be put in place.
  bool commit(std::string* error);

  // The set can be had, once the user agrees to save over the changes.
  bool asking() const { return asking_; }
  const std::vector<TableChange>& changes() const { return changes_; }
  const std::string& refusal() const { return refusal_; }

private:
  bool changed(const std::string& table) const;
  bool restore(const std::string& table, std::string* error);
  bool agrees();

  TableSet& set_;
  std::filesystem::path folder_;
  TablesRead* read_;
  std::vector<TableChange> agreed_, changes_;
  bool checked_ = false, ask_ = false, asking_ = false;
  std::string refusal_;
  std::vector<std::pair<std::string, DbfTable*>> held_;
  std::vector<std::string> written_, rebuilt_, restored_;
  std::vector<std::unique_ptr<DbfTable>> opened_;
};

// How an editor's save goes, the same for each editor: no other program
// changes the farm's folder between its check and its end, nothing is held
// while the user is asked, and the farm's tables agree after it.
//
// It begins (FolderChange: the write lock of `folder`, then what dead programs
// left there settled) and runs `attempt`, which holds the live tables it
// replaces, asks GroupSave::check(), builds its tables and ends with
// GroupSave::commit(), still under the lock, and says whether it saved (its
// failures are its own to say); `read` then remembers the tables as they
// stand, before the lock goes. Where a table of the group is no longer the
// one `read` remembers (null: none is checked), and not just as the user
// agreed to save over, the commit puts nothing in place: a save that could
// not be had is refused there, before any question, and otherwise the lock
// goes, `told` hears what the settling finished, `overwrite` is asked (unset:
// Failed, *error names the tables), and the save begins again, checking all
// again and asking again only when the tables changed once more. A lock not
// had in time (another program's change goes on) or a settling that failed:
// Failed, with *error. Cancelled: the user said No (*error empty). Refused:
// *error says why the save cannot be had and to open the editor again.
SaveOver save_over_read(TablesRead* read, const std::filesystem::path& folder, const OverwriteTables& overwrite,
                        const NoticeFn& told, const std::function<bool(GroupSave& save)>& attempt, std::string* error);

} // namespace zeva::maint
