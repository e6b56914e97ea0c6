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
class FolderChange;
class FolderRead;
struct FolderHold;
namespace test {
struct LockEntry;
} // namespace test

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

  // Who may take a folder's lock: the one entry of a change (FolderChange,
  // common/folder_change.h) and of a read of files that must agree
  // (FolderRead), which take several folders' locks in their one order and
  // settle what they write first; and the tests, which play other programs.
  class Entry {
    Entry() = default;
    friend class FolderChange;
    friend class FolderRead;
    friend struct test::LockEntry;
  };

  // Takes the lock of `folder` for `use` (a lock held lets go first). False
  // with *error, in the words of another program's hold ("<folder> klasöründe
  // başka bir program kaydediyor; biraz sonra tekrar deneyiniz."; without the
  // advice when `retried`: the caller's words say that the program tries again
  // itself), when another program's change did not end within the allowance,
  // or why the lock file cannot be had (something that is no file at its name,
  // which the user has to clear).
  bool take(Entry entry, const std::filesystem::path& folder, Use use, std::string* error, bool retried = false);
  // The same for a checked folder (platform/checked_folder.h): its lock file is
  // found through the open folder, never through a link put in its place.
  bool take(Entry entry, const CheckedFolder& folder, Use use, std::string* error, bool retried = false);
  // A step of a change under way on this thread (a settling, a set of files
  // put together) leans on the lock its entry took: true when this thread
  // holds `folder`'s lock for `use` (its write lock for a write); otherwise
  // nothing is taken, and false with *error: such a step is never begun
  // outside a change of its folder, which would take that folder out of the
  // one order of the change's other folders.
  bool lean(const CheckedFolder& folder, Use use, std::string* error);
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
  void lean_on(FolderHold* hold, Use use);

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

namespace folder_lock_testing {
// When set, asked before the lock file `lock` is opened (`opening`) and
// before its byte is locked: a non-zero answer is the errno that step fails
// with (EACCES, ENOLCK, ...).
extern std::function<int(const std::filesystem::path& lock, bool opening)> fault;
} // namespace folder_lock_testing

} // namespace zeva
