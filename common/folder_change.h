#pragma once
// How every change of the folders whose files change together begins and ends
// (the data folder, a farm's folder, Temp_Data, a backup folder): one entry
// for all of them, so that none writes unguarded or meets what a dead program
// left half-done.
//
// begin() takes the folders' locks in their one order (platform/folder_lock.h;
// each folder to be written for writing), then settles each folder to be
// written: a change that a dead program left there is finished or undone
// first (recover_folder), so that the change checks its files against them as
// settled. Until end() no other program changes or reads those folders. end()
// lets every lock go and then tells what the settlings finished (no box waits
// for the user while a change holds a lock).
//
// A change may read one folder while it writes others (a backup reads the
// farm's folder and writes the backup folder, a copy reads its sources): that
// folder's read lock is part of the change, taken in the same one order as
// its write locks, so that no two programs wait for each other. A read that
// writes nothing is no change: it is a FolderRead (common/folder_read.h).
//
// The locks' waits for other programs' changes, and the settlings' waits for
// the files they put, share one allowance (SaveWaits).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"

namespace zeva {

// How a folder of tables is settled (a farm's folder, Temp_Data, a backup
// folder, which may hold a user's files too): a temporary of what is no table
// (with its index and memo) is the user's and stays.
Settling tables_settling();

// Whether a settling of `folder` as `how` settles it has anything to do: a
// change a dead program left half-done; in the data folder, whose settling
// ends and tells every record, any record (a save that waits for its set file,
// one that does not read whole); a writer's temporary, of a file the programs
// write there, that no live writer holds; a lock file a killed program left
// (remove_stale_lock_files). A look only, for a reader that holds
// the folder's read lock: nothing is locked, written or made. A folder that is
// not there, or is refused (a link, another user's), has nothing to settle.
bool left_to_settle(const std::filesystem::path& folder, const Settling& how);

class FolderChange {
public:
  using Use = FolderLock::Use;
  // A folder the change writes, or only reads beside those it writes (see
  // above); one only read is settled first where a settling has anything to
  // do there (left_to_settle).
  struct Folder {
    std::filesystem::path path;
    Use use = Use::Write;
    Settling how = tables_settling();  // how it is settled
  };
  // Why begin() failed.
  enum class Failure {
    None,
    Busy,        // another program's change of a folder did not end within the allowance
    CannotLock,  // a folder's lock cannot be had (its lock file, a file system without locks)
    Refused,     // a folder is no folder of this user's (a link, another user's)
    Settling,    // what a dead program left could not be settled
  };

  // `told` hears what the settlings finished once the locks are let go (unset:
  // the caller takes it from notice()). `own_failures`: what a failed change
  // of this very run left is told too (a save tells its own failure itself).
  explicit FolderChange(NoticeFn told = {}, bool own_failures = true);
  ~FolderChange();
  FolderChange(const FolderChange&) = delete;
  FolderChange& operator=(const FolderChange&) = delete;

  // Begins the change of `folders` (anything held before is let go first). A
  // folder that is not there has nothing to lock or settle (a change that
  // makes it fails or succeeds by its own checks). A folder only read that
  // holds what a dead program left half-done is settled first too (with its
  // `how`), so that what is read is of one version. False with *error,
  // nothing held; failure() says how. What was settled before a failure is
  // still told.
  bool begin(std::vector<Folder> folders, std::string* error);
  // One folder of tables, for writing.
  bool begin(const std::filesystem::path& folder, std::string* error);

  bool begun() const { return begun_; }
  Failure failure() const { return failure_; }
  bool busy() const { return failure_ == Failure::Busy; }
  // Whether the locks were held without a break since begin() (see
  // FolderLock::kept: a box let a read lock go meanwhile).
  bool kept() const;
  // Saves of the data folder that wait for a set file of another folder, as
  // its settling found them.
  const std::vector<WaitingSave>& waiting() const { return waiting_; }
  // What the settlings finished, each with its folder.
  const std::vector<std::pair<std::filesystem::path, std::vector<SettledSet>>>& settled() const { return settled_; }
  // The same, taken by a caller that tells it in words of its own: end()
  // then tells none of it.
  std::vector<SettledSet> take_settled();
  // Whether begin() failed at a lock (busy, or not to be had), rather than at
  // the folder itself or its settling.
  bool lock_failed() const { return failure_ == Failure::Busy || failure_ == Failure::CannotLock; }

  // Lets go of every lock, then tells what the settlings finished (to `told`,
  // or keeps it for notice()).
  void end();
  // What was settled and not yet told, as one notice (taken: told once).
  std::optional<Notice> notice();

private:
  std::optional<Notice> settled_notice();

  NoticeFn told_;
  bool own_failures_ = true;
  bool begun_ = false;
  Failure failure_ = Failure::None;
  std::vector<FolderLock> locks_;
  std::vector<std::pair<std::filesystem::path, std::vector<SettledSet>>> settled_;
  std::vector<WaitingSave> waiting_;
  std::optional<Notice> untold_;
};

} // namespace zeva
