#pragma once
// The tests' guard of writes. A folder whose files change together (a unit)
// has one writer at a time, and every change of it is made inside a change of
// it (FolderChange, common/folder_change.h), which holds its write lock. The
// guard watches every step of the file layer (platform/file_io.h: a file
// made, written, emptied, truncated, renamed or removed, a folder made or
// removed) and every folder lock each thread takes and lets go, and fails at
// once (EPERM), failing the running test, a step into a unit by a thread that
// holds no write lock of it. It fails a box shown while a write lock is held,
// and a step of a change (a settling, a set of files put together) begun
// where no change holds its folder.
//
// The units are known from the start of every test, whether or not any
// folder was locked before: the session's folders (common/folder_set.h) as
// the test sets them now (the data root, its Data and Temp_Data, every farm
// folder DATAROOT/OPERATIONS/<code> with its Data, the open farm's folders,
// the program folder) and the backup root ~/ZEVA_KData with every backup
// folder in it (the home as the test sets it now). A folder of the user's (a
// set's folder, a folder chosen for a backup) is none, whatever the programs
// did in it.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/folder_lock.h"

namespace zeva::test {

// Makes the guard the file layer's watch (io_testing::watch). Called once by
// the test mains.
void guard_writes();

// Whether `folder` is a unit now (see above).
bool unit_folder(const std::filesystem::path& folder);

// Whether this thread holds the write lock of `folder` now, as the lock layer
// told the guard.
bool writes_folder(const std::filesystem::path& folder);

// When set, hears each change of a folder lock of any thread, as the lock
// layer tells it: "read <folder>", "write <folder>" (taken, or held so now),
// "yield <folder>" (let go for a while), "free <folder>".
extern std::function<void(const std::string& what)> lock_steps;

// While it lives, this thread plays someone outside the programs (a user who
// copies files, another computer, an earlier version of the programs, the
// test laying its fixture by hand): its writes are not checked. Never around
// a step of the programs' own code. (Defined here: the benchmarks that lay
// the tests' fixtures use it without the guard.)
inline thread_local int outside_writes = 0;
class OutsideWrites {
public:
  OutsideWrites() { ++outside_writes; }
  ~OutsideWrites() { --outside_writes; }
  OutsideWrites(const OutsideWrites&) = delete;
  OutsideWrites& operator=(const OutsideWrites&) = delete;
};

// The tests' entry to folder locks (FolderLock::Entry): a test that plays
// another program holding a folder, or that begins a change below the one
// entry of the programs (a platform test of a settling or a set of files).
struct LockEntry {
  static FolderLock::Entry key() { return {}; }
};
inline FolderLock::Entry lock_entry() { return LockEntry::key(); }

// A change of `folder` under way on this thread while it lives, as the one
// entry begins one: its write lock taken (true by ok() when taken or none
// needed; why() says why not). Platform tests begin their settlings and sets
// of files inside one.
class Writing {
public:
  explicit Writing(const std::filesystem::path& folder);
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

private:
  FolderLock lock_;
  std::string why_;
  bool ok_ = false;
};

} // namespace zeva::test
