#pragma once
// The tables whose rows an open editor holds. Two editors of one table would
// each write their own rows back over the other's, so an editor claims its
// tables while it is open and a second editor of any of them is refused.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_guard.h"
#include "platform/message_service.h"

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

// A table that is no longer the one an editor read: how it was read and how
// it stands now.
struct TableChange {
  std::string table;
  FileIdentity was, now;
};

// The tables an editor read, as they were when it read them. A claim reaches
// no other process: a second maintenance program on the same data folder saves
// the same tables. A table is still the one read while its bytes are (see
// FileIdentity); a new inode says that another program saved it anew.
class TablesRead {
public:
  // The tables (file names of `folder`) as they are now: before they are read.
  void remember(std::filesystem::path folder, std::vector<std::string> tables);
  // The same tables again, after the editor's own save.
  void remember();
  // The tables that were not there when remembered, as they are now: the ones
  // the editor's loading created.
  void remember_created();
  // The tables that changed since, as they stand now; none when every table
  // is still the one read.
  std::vector<TableChange> changed() const;

private:
  std::filesystem::path folder_;
  std::vector<std::pair<std::string, FileIdentity>> read_;
};

// What changed: one line per table ("ZVAREFMAT.DBF (Referans matris):
// yeniden kaydedildi").
std::string changes_text(const std::vector<TableChange>& changes);

// Asked before a save over tables that another program changed since they
// were read; the question names what changed. True saves over them.
using OverwriteTables = std::function<bool(const std::string& question)>;

enum class SaveOver { Saved, Failed, Cancelled };

// How an editor's save goes, the same for each editor: no other program
// changes the farm's folder between its check and its end, and nothing is held
// while the user is asked.
//
// It begins (begin_change: the write lock of `folder`, then what dead programs
// left there settled) and runs `attempt`, which holds the live tables and then
// asks `unchanged()`: false when they are no longer the ones `read` remembers
// (null: none is checked), unless they are just as the user agreed to save
// over; `attempt` then lets everything go and returns. The lock goes, `told`
// hears what the settling finished, `overwrite` is asked (unset: Failed, *error
// names the tables), and the save begins again, asking again only when the
// tables changed once more. Otherwise `attempt` writes, still under the lock,
// and says whether it saved (its failures are its own to say); `read` then
// remembers the tables written, before the lock goes. A lock not had in time
// (another program's change goes on) or a settling that failed: Failed, with
// *error. Cancelled: the user said No (*error empty).
SaveOver save_over_read(TablesRead* read, const std::filesystem::path& folder, const OverwriteTables& overwrite,
                        const NoticeFn& told, const std::function<bool(const std::function<bool()>& unchanged)>& attempt,
                        std::string* error);

} // namespace zeva::maint
