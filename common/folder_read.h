#pragma once
// A read of files that must agree, as a formula's or a set's open reads them:
// the data files (a formula; a set file with its formulas) and the farm's
// reference tables that give them their matrix, units and prices. The read
// holds the read locks of their folders (the farm's folder and its data
// folder), taken in the one order of folders' locks (platform/folder_lock.h),
// from before its first file is read until its last one is: no other
// program's change of them comes between two of its files (the matrix of one
// version, the nutrient definitions of the next).
//
// A read needs no more than that: a folder whose lock this user can only take
// for reading (a lock file it cannot write, a read-only disk, a folder it
// cannot write) is read all the same. Only where a dead program left
// something half-done (left_to_settle) is that settled first, by a change of
// its own (FolderChange, with the folder's write lock), and the read locks
// taken again.
//
// A box during the read lets those locks go (FolderReadsYield: no lock is held
// while the user is asked), and another program may change the files
// meanwhile. So the read notes each file as it reads it, and before what it
// read is taken (a window opened on it), asks still_as_read(): one check after
// every box that came before it, however many and wherever they were shown.
//
// A read begun while another lives on its thread is part of it: each file is
// noted in both, and a box during the outer one is a break of the inner one
// too; a folder the outer one reads was looked at, and settled, by it.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/folder_change.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"

namespace zeva {

class FolderRead {
public:
  // A folder read, and how what a dead program left there is settled.
  struct Folder {
    std::filesystem::path path;
    Settling how = tables_settling();
    // False: what is left there is the caller's to settle, under this read (a
    // set's open settles its data folder with the set file it opens).
    bool settled_here = true;
  };

  FolderRead();
  ~FolderRead();
  FolderRead(const FolderRead&) = delete;
  FolderRead& operator=(const FolderRead&) = delete;

  // Takes the read locks of `folders` (a folder that is not there takes
  // none); a folder where something is left to settle is settled first as
  // its `how` says. False with *error, nothing held; *failure, when given,
  // says how.
  bool begin(std::vector<Folder> folders, std::string* error, FolderChange::Failure* failure = nullptr);
  // What the settling of a folder before its read finished, to be told.
  std::optional<Notice> settled() { return std::exchange(settled_, std::nullopt); }
  // `file`, read now under the reads of this thread, as it is on disk (or
  // `as_read`, known already): every read under way notes it, the first read
  // of it in each counting.
  static void note(const std::filesystem::path& file);
  static void note(const std::filesystem::path& file, const FileIdentity& as_read);

  // Whether the locks were held without a break since begin(), this read's and
  // those of the reads it is part of.
  bool kept() const;
  // Whether what was read is what the folders hold now: while kept(), always;
  // after a break, once the locks are had again (not had: false), when every
  // file noted is as it was read and no folder read holds a change that a
  // program left half-done (a save killed past its commit point has changed
  // what was read although none of its files is put yet).
  bool still_as_read() const;
  // The read is over: its locks go (as when it is destroyed).
  void end();

private:
  // The one place where a read takes its folders' locks: the read locks of
  // `folders`, in the one order, into *locks. False with *error (nothing
  // held) and *failure.
  static bool take_read_locks(std::vector<FolderLock>* locks, const std::vector<std::filesystem::path>& folders,
                              std::string* error, FolderChange::Failure* failure);
  // Whether a read this one is part of reads `folder`.
  bool read_by_outer(const std::filesystem::path& folder) const;

  std::vector<std::filesystem::path> folders_;
  std::vector<FolderLock> locks_;
  bool begun_ = false;
  std::optional<Notice> settled_;
  std::vector<std::pair<std::filesystem::path, FileIdentity>> read_;
  FolderRead* outer_ = nullptr;
};

} // namespace zeva
