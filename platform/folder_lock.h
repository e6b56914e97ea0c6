#pragma once
// One writer at a time in a folder whose files change together (the data
// folder, a farm's folder, Temp_Data, the backup folder), as a database file
// has one. Every change of such a folder holds its write lock throughout: a
// save from its first check to its clean-up, a settling from reading a record
// to removing it, the sweep of the writers' temporaries. A read of several
// files that must agree (a set's file with its formulas) holds it shared. The
// lock waits for another program's change within the allowance of the thread's
// save waits (SaveWaits, platform/file_guard.h), the windows told meanwhile.
//
// Folders' locks are taken before any file's lock (FileGuard, SaveHold),
// several folders in the order of their paths (FolderLock::before), and none
// is held while a question waits for the user: a save checks, lets go, asks,
// and takes the lock again to check once more.
//
// The lock is an open-file-description lock on byte 0 of the empty hidden file
// ".~klasor.lock" in the folder (a lock file as the data files' are: made when
// missing, removed by the last holder, taken over from a killed program), so
// two programs, and two threads of one program, exclude each other. On one
// thread a folder is locked once: a FolderLock made while the thread holds the
// folder's lock leans on it. A read lock leaning on a write lock adds nothing;
// a write lock leaning on a read lock makes it a write lock while it lives,
// and the read lock comes back when it ends. When another program reads too,
// the read lock goes while the write lock is waited for (the readers leaning
// on it are no longer kept()), so that two readers that both go on to write
// never wait for each other.
//
// No lock is held while a box waits for the user: every box is shown through
// show_box (platform/message_service.h), which lets this thread's read locks
// go meanwhile and takes them again after it (FolderReadsYield); a read that a
// box came between says so (FolderLock::kept) and checks again what it read.
// A change shows no box while it holds a write lock: it asks before or after.
//
// A folder that this user cannot write (a read-only disk, another user's
// folder) takes no lock: no change of this program's can be made there. A
// missing folder takes none either: a change of it fails by its own checks.
// Where the folder can be written, a lock that cannot be had is never skipped:
// the lock file is made so that every user who may write the folder can lock
// it (mode 0666 whatever the umask), and one that still cannot be opened for
// writing (an earlier run's of another user, a file made read-only), or a file
// system that has no such locks, refuses with its reason and what to do.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace zeva {

class CheckedFolder;
struct FolderHold;

class FolderLock {
public:
  enum class Use { Read, Write };
  // How the last take() ended: held; none needed (nothing there, or nothing
  // this user can write); another program's change did not end within the
  // allowance; or the lock cannot be had however long it is waited for (the
  // lock file cannot be opened, something else stands at its name, the file
  // system has no locks), which the user has to mend.
  enum class Taken { Held, NoneNeeded, Busy, CannotLock };

  FolderLock() = default;
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;

  // Takes the lock of `folder` for `use` (a lock held lets go first). False
  // with *error, in the words of another program's hold ("<folder> klasöründe
  // başka bir program kaydediyor; biraz sonra tekrar deneyiniz."; without the
  // advice when `retried`: the caller's words say that the program tries again
  // itself), when another program's change did not end within the allowance,
  // or why the lock file cannot be had (something that is no file at its name,
  // which the user has to clear).
  bool take(const std::filesystem::path& folder, Use use, std::string* error, bool retried = false);
  // The same for a checked folder (platform/checked_folder.h): its lock file is
  // found through the open folder, never through a link put in its place.
  bool take(const CheckedFolder& folder, Use use, std::string* error, bool retried = false);
  // Lets go of what take() took.
  void release();
  // Whether this lock holds a lock of its folder now (false for one that
  // needed none: a read-only disk, a missing folder).
  bool held() const;
  Taken taken() const { return taken_; }
  // Whether the lock was held without a break since it was taken: false once
  // a box let it go meanwhile (FolderReadsYield) or a write lock of this
  // thread waited for without it, and for one not held.
  bool kept() const;
  const std::filesystem::path& folder() const { return folder_; }

  // The one order in which a program takes several folders' locks: by path.
  static bool before(const std::filesystem::path& a, const std::filesystem::path& b);
  // The lock file of a folder.
  static std::filesystem::path lock_file_of(const std::filesystem::path& folder);

private:
  bool take_at(int dirfd, const std::filesystem::path& folder, Use use, std::string* error, bool retried);

  FolderHold* hold_ = nullptr;
  unsigned breaks_ = 0;  // the hold's breaks when this lock leaned on it
  Taken taken_ = Taken::NoneNeeded;
  Use use_ = Use::Read;
  std::filesystem::path folder_;
};

// While it lives (a box waits for the user), this thread's read locks of
// folders are let go; they are taken again when it ends, within the thread's
// allowance of waits (one not had again is lost: its FolderLocks are no
// longer kept()). Write locks stay: a change asks nothing while it holds one.
class FolderReadsYield {
public:
  FolderReadsYield();
  ~FolderReadsYield();
  FolderReadsYield(const FolderReadsYield&) = delete;
  FolderReadsYield& operator=(const FolderReadsYield&) = delete;

private:
  std::vector<FolderHold*> yielded_;
};

// The locks of several folders, taken in their one order; false with *error
// (every lock let go) when one cannot be had, and *failure (when given) how.
bool take_folder_locks(std::vector<FolderLock>& locks, const std::vector<std::filesystem::path>& folders,
                       FolderLock::Use use, std::string* error, bool retried = false,
                       FolderLock::Taken* failure = nullptr);
// The same, each folder for its own use (a backup reads the farm's folder and
// writes the backup folder); a folder named twice is taken for writing once.
bool take_folder_locks(std::vector<FolderLock>& locks,
                       const std::vector<std::pair<std::filesystem::path, FolderLock::Use>>& folders,
                       std::string* error, bool retried = false, FolderLock::Taken* failure = nullptr);

// Whether this thread holds the write lock of `folder` now (or it needs none:
// a read-only disk, a missing folder).
bool writes_folder(const std::filesystem::path& folder);
// Whether this thread holds the write lock of any folder now: a change is under
// way, and no question may wait for the user before it ends.
bool writes_any_folder();
// Whether another program (or another thread of this one) holds the write
// lock of `folder` now: a change of it is under way there. A look only: no
// lock is taken and no lock file made.
bool written_elsewhere(const std::filesystem::path& folder);
// Why this user can write nothing in the folder (EROFS: a read-only disk;
// EACCES: no permission, ENOENT: no such folder), or 0.
int unwritable_folder(const std::filesystem::path& folder);
// The folder this user can write nothing in (`err` from unwritable_folder),
// named with why and what to do: "<folder> klasörü salt okunur bir diskte; ..."
// or "<folder> klasörüne bu kullanıcının yazma izni yok; ...".
std::string unwritable_folder_text(const std::filesystem::path& folder, int err);

// While it lives, this thread writes a file that is no part of any change of
// its folder (a set file put into the user's folder of it, which may happen to
// be one whose other files change together); the tests' guard of writes
// (folder_lock_testing::check_write) leaves its writes alone.
class NoFolderChange {
public:
  NoFolderChange();
  ~NoFolderChange();
  NoFolderChange(const NoFolderChange&) = delete;
  NoFolderChange& operator=(const NoFolderChange&) = delete;
};

namespace folder_lock_testing {
// When set, told of every box shown (show_box) while this thread holds a
// folder's write lock: a change that would keep another program waiting for
// as long as the user takes to answer. The tests fail on it.
extern std::function<void(const std::string& box)> box_under_write_lock;
// When set, told of each folder lock this thread has just taken ("read
// <folder>", "write <folder>") and let go ("free <folder>").
extern std::function<void(const std::string& what)> step;
// When set, asked before the lock file `lock` is opened (`opening`) and
// before its byte is locked: a non-zero answer is the errno that step fails
// with (EACCES, ENOLCK, ...).
extern std::function<int(const std::filesystem::path& lock, bool opening)> fault;

// The tests' guard that every write into a folder whose files change together
// is made inside a change of it. A folder is such a folder once this program
// has locked it, or when `unit_folder` says so (the test programs name the
// session's folders). check_write, which the test programs hand to the file
// layer's seam (io_testing::guard), tells `unlocked_write` of a write, rename
// or removal of a file of such a folder made while this thread holds no write
// lock of the folder, and makes it fail at once (EPERM) unless that says
// otherwise; lock files are no such files.
extern std::function<bool(const std::filesystem::path& folder)> unit_folder;
extern std::function<bool(const std::string& what)> unlocked_write;
int check_write(io_testing::Step step, const std::filesystem::path& file);
// While it lives, this thread plays someone outside the programs (a user who
// copies files, another computer, an earlier version): its writes are not
// checked. Tests only.
class OutsideWrites {
public:
  OutsideWrites();
  ~OutsideWrites();
  OutsideWrites(const OutsideWrites&) = delete;
  OutsideWrites& operator=(const OutsideWrites&) = delete;
};
} // namespace folder_lock_testing

} // namespace zeva
