#pragma once
// One editor's save of the farm's reference tables, the same for every
// editor: under the farm folder's write lock, checked against the tables as
// the editor read them (maintenance/tables_read.h), asked before it saves
// over another program's change, and refused before the question where the
// farm's tables would not agree after it.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "maintenance/tables_read.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

namespace zeva::maint {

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
