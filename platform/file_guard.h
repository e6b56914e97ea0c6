#pragma once
// Two programs on one data folder. Every save replaces a data file whole (a
// copy written beside it and renamed over it), so a lock on the file itself
// stays on the copy that was there when it was taken and guards nothing after
// the first save. A FileGuard locks a lock file beside the data file instead,
// which no save replaces, and remembers which file was read, so that a save
// finds out when another program has changed the file since.
//
// The lock file ".~<name>.lock" carries two locks. They are open-file-description
// locks, so two guards in one process exclude each other as two programs do:
//   byte 0, the open lock: shared while a program has the file open to share
//   it, exclusive while one has it for itself alone;
//   byte 1, the save lock: exclusive for the moments of a check and a save.
// The last guard to let go removes the lock file; one left behind by a killed
// program is simply taken over by the next. What is no regular file under its
// name (a folder, a link) is no lock file: nothing locks the data file until
// the user clears it, and the refusal says where (lock_name_taken).
//
// A removable disk pulled and plugged back in (or a folder put back from a
// copy) gives its files new device and inode numbers, and the guard's lock is
// then on a file that is no longer there. So a file is told changed by its
// bytes, not by its numbers, and a guard whose lock file was replaced locks the
// one that stands there now before it saves, and removes it when it lets go.
//
// A SaveHold takes the locks of a save for as long as its holder needs them
// (to put a file that a killed program's save left unfinished, checking it first).
// This program's own guard of the same lock file lends it its locks instead of
// being shut out by it.
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zeva {

// One open of a lock file with the locks taken through it, shared by the guard
// that opened it and the holds of this process that lean on it (file_guard.cpp).
struct LockOpen;

// What tells one version of a file from another: its size and a hash of its
// bytes. A copy with the same bytes is the same version, whatever its inode and
// time; other bytes are another version even at the same size and time. Device,
// inode and time are kept to say how a file changed, and decide alone for what
// cannot be read (no regular file, no read permission).
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::timespec modified{};
  bool hashed = false;  // `digest` holds the hash of the bytes
  std::array<unsigned char, 32> digest{};
  bool operator==(const FileIdentity& o) const;
};
// Reads the whole file (data files are small).
FileIdentity identity_of(const std::filesystem::path& file);

// How another program holds a data file: not at all, open (its open lock
// alone), or saving it (its save lock: a save, a settling that puts the file,
// or a look of a moment at whether the file is held).
enum class HeldElsewhere { No, Open, Saving };

class FileGuard {
public:
  enum class Use { Shared, Alone };
  enum class SaveOutcome {
    Saved,
    Failed,     // `save` gave false; the reason is its caller's
    Cancelled,  // changed by another program, and not to be overwritten
    Busy,       // the locks could not be had: another program's save did not
                // end in time, or the lock file that stands there now is held by
                // another program or cannot be locked (*error says so)
  };
  // Asked once for a save, when files on disk are no longer the ones read:
  // every such file, named together; true overwrites them all.
  using OverwriteChanged = std::function<bool(const std::vector<std::filesystem::path>& files)>;
  // What begins a save each time it goes to check its files: the write locks
  // of the folders it changes (platform/folder_lock.h), taken before any
  // file's lock, and the settling there of what other programs' saves left,
  // so that each file is checked against the file as that settling left it.
  // `end` lets the folders go again (and tells what was settled), before the
  // save asks its question and once the save is over. `begin` false: the save
  // is Busy, *error says why. Unset: nothing is begun.
  struct Start {
    std::function<bool(std::string* error)> begin;
    std::function<void()> end;
  };

  FileGuard() = default;
  ~FileGuard();
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  // The locks (and the file remembered) go over to the new owner; a guard
  // assigned to lets go of its own file first.
  FileGuard(FileGuard&& other) noexcept;
  FileGuard& operator=(FileGuard&& other) noexcept;

  // Takes the open lock for `file` (which need not exist yet) and remembers the
  // file as it is now. False with the reason in *error when another program
  // has the file in a way this use excludes, or the lock file cannot be made
  // (then its errno in *os_error, when given; else 0 there). The reason names
  // the data file; the hidden lock file only when something that is no
  // regular file stands at its name (see lock_name_taken), which the user has
  // to clear: EISDIR, ELOOP or EEXIST (a FIFO, a device, a socket) then.
  // *held, when given, says how another program holds the file when that
  // refused it (No for any other failure).
  bool attach(const std::filesystem::path& file, Use use, std::string* error, int* os_error = nullptr,
              HeldElsewhere* held = nullptr);
  // Lets go of the locks and forgets the file; the last guard of the file
  // removes the lock file, and so does a guard whose lock file was replaced,
  // when nobody holds the one that stands there now. Locks a SaveHold leans
  // on stay with it.
  void release();
  bool attached() const { return open_ != nullptr; }
  // The guard knows a file to check saves against: attached, or told of it
  // by know().
  bool knows_file() const { return !file_.empty(); }
  const std::filesystem::path& file() const { return file_; }

  // The file as it is on disk now, or as it was when it was read, becomes the
  // one the next save checks against.
  void remember();
  void remember(const FileIdentity& read) { read_ = read; }
  const FileIdentity& remembered() const { return read_; }
  // Whether the file on disk is no longer the one remembered (its bytes
  // changed, or it was removed or made); false for a guard that knows no file.
  bool changed_on_disk() const;
  // A file whose lock could not be had (a read-only disk, what is no file at
  // its lock file's name): the guard holds no lock, but its saves are checked
  // against `as` all the same, the file as last read or written.
  void know(const std::filesystem::path& file, const FileIdentity& as);

  // A save under the guard: begins (`start`), takes the open lock again when
  // the lock file is no longer the one held, waits (a few seconds at most) for
  // the save lock, compares the file on disk with the one remembered and,
  // when another program has changed its bytes or removed it, lets everything
  // go and asks `overwrite` (none: not overwritten), then begins again and
  // checks again, asking again only when the file changed once more. Then runs
  // `save` (with every lock held; the file on disk may differ from the one
  // remembered only when the user said to overwrite it) and remembers the file
  // it wrote. A guard that knows its file without its lock checks it and asks
  // the same; one that knows none just saves.
  SaveOutcome save(const OverwriteChanged& overwrite, const std::function<bool()>& save, std::string* error,
                   const Start& start = {});
  // One save of several files, each under its guard (null ones skipped), as
  // save() for one: begun, every lock taken, in the order of the lock files'
  // paths (locks_before), then every file compared, then (nothing held)
  // `overwrite` asked once about all the changed ones, then begun and checked
  // again, then `save` run and every file remembered. *refused, when given,
  // names what stopped it: the guard whose locks could not be had (Busy; none
  // when `start` could not begin), or every changed file not to be
  // overwritten (Cancelled).
  static SaveOutcome save_together(const std::vector<FileGuard*>& guards, const OverwriteChanged& overwrite,
                                   const std::function<bool()>& save, std::string* error,
                                   std::vector<const FileGuard*>* refused = nullptr, const Start& start = {});

  // The lock file of a data file.
  static std::filesystem::path lock_file_of(const std::filesystem::path& file);
  // The one order in which a program takes the locks of several files (a
  // save's, a settling's): by their lock files' paths. Two saves that share
  // files then never each hold a lock the other waits for.
  static bool locks_before(const std::filesystem::path& a, const std::filesystem::path& b);

private:
  // Whether the lock file at the path is the one held.
  bool holds_lock_file() const;
  // Takes the open lock on the lock file that stands at the path now in place
  // of the one held; false with the reason in *error.
  bool lock_again(std::string* error);

  LockOpen* open_ = nullptr;
  Use use_ = Use::Shared;
  std::filesystem::path file_;
  FileIdentity read_;
};

// Whether attach() failed with `os_error` because nothing can be written where
// `file` lies (a read-only disk, a folder this user cannot write): the file
// is then opened to be looked at, known to its guard without a lock (know()),
// and a save of it is refused in words that name the folder.
bool only_to_look_at(const std::filesystem::path& file, int os_error);

// The locks a save of a file takes, held until they are let go: the open lock
// (shared, or alone) and the save lock, waited for as FileGuard::save waits.
// This program's guard of the same lock file (however its folder is named), or
// another hold of it, stands in for the open lock whatever its use, and the save
// lock is taken through it; a hold made while that guard saves has it already,
// and keeps it when that save ends first. That guard's saves meanwhile go
// through at once, and a guard that lets go leaves its locks to the hold. Guards
// attached after the hold, of this program too, are shut out as other programs'.
class SaveHold {
public:
  SaveHold() = default;
  ~SaveHold() { release(); }
  SaveHold(const SaveHold&) = delete;
  SaveHold& operator=(const SaveHold&) = delete;
  SaveHold(SaveHold&& other) noexcept;
  SaveHold& operator=(SaveHold&& other) noexcept;

  // False with the reason in *error, worded as attach words it, when another
  // program has `file` (which need not exist) open in a way `use` excludes or
  // its save does not end in time, or the lock file cannot be made (then its
  // errno in *os_error, when given; else 0 there). *held, when given, says how
  // another program holds the file when that refused it (No for any other
  // failure). A hold held lets go first.
  bool take(const std::filesystem::path& file, FileGuard::Use use, std::string* error, int* os_error = nullptr,
            HeldElsewhere* held = nullptr);
  // Lets go of what was taken; the last holder of the file removes the lock file.
  void release();

private:
  LockOpen* open_ = nullptr;
  std::filesystem::path file_;
};

// The waits of one save for other programs' saves share one allowance of a
// few seconds, however many files it locks: while a SaveWaits lives, the save
// lock waits of its thread (FileGuard::save, SaveHold::take) take their time
// out of it, so that a save another program holds up is refused within that
// time rather than after a wait for each of its files. FileGuard::save makes
// one; a command that waits more than once makes one around all of it. One made
// while another lives on its thread adds nothing.
class SaveWaits {
public:
  SaveWaits();
  // A fresh allowance whatever lives on the thread: a user's command run from
  // a window that an earlier command opened and waits on has one of its own.
  // The one it stood in for comes back when it ends.
  struct Fresh {};
  explicit SaveWaits(Fresh);
  ~SaveWaits();
  SaveWaits(const SaveWaits&) = delete;
  SaveWaits& operator=(const SaveWaits&) = delete;

private:
  bool outer_ = false;
  std::optional<std::chrono::steady_clock::duration> before_;
};

// Asks `over` again and again while it says that another program's save (or
// the settling of one) still goes on, as long as the allowance of the SaveWaits
// living on this thread lets it (one of its own when none lives), the wait
// notice told while it waits; what `over` said last. Every wait for another
// program's save goes through it.
bool wait_for_other_saves(const std::function<bool()>& over);
// Tries `attempt` until it is done (it answers nothing then): while it finds
// the file saved by another program (Saving) or in use without a holder seen
// (No), within the same allowance; while it finds it only open there (Open),
// for a moment: the time between that program's two locks, or its read of a
// moment, not a window of its that keeps the file open.
void wait_for_other_program(const std::function<std::optional<HeldElsewhere>()>& attempt);

// How another program holds `file` now, looked at without a lock. For a
// reader that finds the file's table in use: the look makes no lock file (a
// read leaves nothing behind, also on a read-only disk), and a save of this
// program is no other program's. Where no lock file shows a holder, another
// program's change of the file's folder (its write lock, platform/folder_lock.h)
// is a save of it.
HeldElsewhere held_elsewhere(const std::filesystem::path& file);
// The words of a file another program holds so, for every refusal and box,
// with the advice that fits: "<file> dosyasını başka bir program kaydediyor;
// biraz sonra tekrar deneyiniz." and "<file> dosyası başka bir programda açık;
// o programda kapatıp yeniden deneyiniz."; where the program tries again
// itself (`retried`: the sentence says so), without advice ("<file> dosyasını
// başka bir program kaydediyor."). Empty for No.
std::string held_elsewhere_text(const std::filesystem::path& file, HeldElsewhere held, bool retried = false);

// Told true when a save starts to wait for another program's save and false
// when that wait ends, on the thread that waits: the windows show meanwhile
// that the program waits. Unset: nothing is told.
void set_save_wait_notice(std::function<void(bool waiting)> notice);
// The notice set now (to be wrapped by one that adds to it).
std::function<void(bool waiting)> save_wait_notice();
// Told on the waiting thread about every 20 ms while such a wait goes on
// (between the notices true and false), so that the windows are painted
// meanwhile. Unset: nothing is told.
void set_save_wait_tick(std::function<void()> tick);

// When something that is no regular file (a folder, a link, a FIFO, a device,
// a socket) stands at the name of `file`'s lock file, so that no program can
// lock `file` until the user removes it: what it is and where, and what to do,
// without a closing stop ("gizli kilit dosyasının yerinde bir klasör var:
// <lock file>. Onu siliniz ya da adını değiştiriniz"). Empty when a regular
// file or nothing stands there.
std::string lock_name_taken(const std::filesystem::path& file);
// What that is, in the same words ("bir klasör", ...); empty as above.
std::string what_takes_lock_name(const std::filesystem::path& file);

// A name of the lock files above.
bool is_lock_file_name(const std::string& name);
// Removes the lock files of a folder that no program holds: what a killed
// program left beside its files. Only an empty regular file is one (the
// programs lock its bytes and never write them): a user's empty file under
// such a name goes too; one with bytes stays, here and when a guard or hold
// lets go.
void remove_stale_lock_files(const std::filesystem::path& folder);
// Whether it would remove any: a look only, which locks and removes nothing.
bool has_stale_lock_files(const std::filesystem::path& folder);

namespace file_guard_testing {
// The save-lock waits' allowance (see SaveWaits); tests shorten it.
extern int save_wait_ms;
// When set, asked before a lock file is opened or made: a non-zero answer is
// the errno that fails it (a disk mounted read-only: EROFS).
extern std::function<int(const std::filesystem::path& lock)> lock_file_fault;
// When set, told of a lock file about to be removed by its last holder, which
// holds both its locks (and the mark of the look) meanwhile.
extern std::function<void(const std::filesystem::path& lock)> removing_lock_file;
// When set, told of a data file whose save lock this program has just taken
// (a save's, a hold's).
extern std::function<void(const std::filesystem::path& file)> took_save_lock;
// When set, the clock of the waits for other programs and their pause between
// two looks: a test keeps the waits' time itself, so that an allowance is
// spent by the looks a wait makes, however slowly the machine makes them.
extern std::function<std::chrono::steady_clock::time_point()> wait_clock;
extern std::function<void(std::chrono::milliseconds)> wait_pause;
} // namespace file_guard_testing

} // namespace zeva
