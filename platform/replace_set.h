#pragma once
// Several files replaced all or none, also when the process dies half-way: a
// farm's nutrient, flag and matrix tables, the four tables of a restore or a
// conversion, the five files of a backup, a set's formulas with its set file.
//
// A change is decided by one state in one place, as a database commits: the
// record ".~zvset.<id>" in its folder (the folder of open(); for a set, the
// data folder), which holds all of the change. Every new file is written whole
// beside its target and synced; files whose new bytes are their old ones leave
// the change. The record is written saying "pending"; the new files take their
// second names ".~<target>.<id>.new", the old files get ".~<target>.<id>.old"
// (a hard link, or a copy where there is none), all is synced, and then the
// record is replaced whole by one that says "forward": that rename is the
// commit point. The new files are put in place, the second names and last the
// record removed; nothing of the change outlives its record, which is left as
// a clean-up's (placed, done) when something cannot be removed. A commit that
// fails after the commit point first makes the record say "back", then puts
// the old files back.
//
// A file of another folder (a set file on a stick or a shared folder) is the
// change's outbox: the record keeps a copy of its new bytes, and only after
// the commit point and the puts is it written into its folder, whole and in one
// step, and only while that file holds the bytes it held at the commit. That
// folder never holds a record or a second name of ours, so nothing carried,
// copied or planted there decides or undoes anything.
//
// recover_folder() settles what a dead process (or a failed commit) left. The
// record decides: pending goes back (no target had changed), forward forward,
// back back. The hashes and sizes only guard: a target is touched only while
// it holds the recorded old or new bytes, with the change's own file beside it.
// A forward change whose outbox file cannot be written now (its folder away,
// read-only, or another file standing there) keeps its record, marked
// "placed", and waits (WaitingSave); the data folder's settling writes it when
// it can: at its recorded path, or, for a file that lay with the data folder in
// one home, at the same place relative to where the data folder lies now.
//
// Records of the earlier layouts are still settled (change_earlier.h).
//
// A change and a settling hold their folder's write lock (platform/folder_lock.h)
// throughout: one writer at a time, so that neither meets the other half-way.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/change_record.h"
#include "platform/checked_folder.h"
#include "platform/folder_lock.h"

namespace zeva {

namespace replace_set_testing {
// When set, hears the name of each step of a commit as it is about to be done:
// "intent", "new <target>", "keep <target>", "commit", "put <target>",
// "drop <target>", "deliver <path>" (the outbox file's temporary is written
// beside it), "place <path>" (renamed over it), "clean", "done".
extern std::function<void(const std::string& step)> step;
// When set, the file system is taken to have no hard links (change_files.h).
extern bool no_hard_links;
} // namespace replace_set_testing

// Why a commit failed, when it had begun to replace files and could not put
// them back: which targets hold their new bytes and which their old ones now.
struct CommitState {
  bool pending = false;  // an undo could not finish: the record stays for the next settling
  bool forward = false;  // pending: the next settling finishes the change (else puts the old files back)
  // pending: a file or the record could not be written (else only files another
  // program changed stood in the way, which the next settling leaves as they are)
  bool unwritable = false;
  std::vector<std::filesystem::path> now_new, now_old;
  // Changed by another program meanwhile (also the outbox file, when another
  // file stands at its path or it was removed): left as they are.
  std::vector<std::filesystem::path> changed;
};

class ReplaceSet {
public:
  ReplaceSet();
  ~ReplaceSet();  // abandons whatever was not committed
  ReplaceSet(const ReplaceSet&) = delete;
  ReplaceSet& operator=(const ReplaceSet&) = delete;

  // The folder of the change, checked (see CheckedFolder), inside a change of
  // it that this thread has begun (its write lock held: FolderLock::lean), and
  // what a dead process left there settled first (but changes with an outbox
  // file, which the data folder's own settling ends); `own_file` as in
  // Settling, unset is_table_file: the folder may be the user's. The
  // settling's waits for other programs' saves share one allowance
  // (SaveWaits). False with *error otherwise. (The programs begin every change
  // through FolderChange, common/folder_change.h, which settles, and open
  // their sets settled.)
  bool open(const std::filesystem::path& folder, std::string* error,
            const std::function<bool(const std::string& file)>& own_file = {});
  // The same without the settling: for a change begun already (FolderChange),
  // whose files were checked under the folder's write lock it holds still.
  bool open_settled(const std::filesystem::path& folder, std::string* error);
  const CheckedFolder& folder() const { return folder_; }

  // A new file for the target `name` (a plain file name of the folder): the
  // writer's temporary, for the caller to fill; one per name. Null with *error.
  AtomicFileWriter* stage(const std::string& name, std::string* error, FileAccess access = FileAccess::Keep,
                          unsigned new_mode = 0666);
  // The staged writer of `name` (letter case as given to stage), or null.
  AtomicFileWriter* staged(const std::string& name) const;
  // The outbox file: `target`, in a folder of its own, gets the bytes the
  // caller writes into the writer returned (a temporary in the change's folder)
  // after the commit point. One per change. Null with *error (its folder
  // missing or refused).
  AtomicFileWriter* stage_outbox(const std::filesystem::path& target, std::string* error);
  // Why a writer stage() or stage_outbox() gave failed: its error(), but that
  // a failure of the outbox file's copy names that copy in the change's folder
  // ("<folder>: kaydetmenin <outbox file> kopyası yazılamadı: <reason>"), not
  // a file of that folder.
  std::string failure_of(const AtomicFileWriter& writer) const;
  // The file `name` of the folder goes with the set (an index the new
  // table lacks, the old spelling of a renamed table). A file that is not
  // there is no failure.
  void drop(const std::string& name);
  // The staged file or the outbox file `name` is a new one (nothing stood at
  // its path when the change was asked for): whatever stands there when the
  // commit measures it is another program's, and fails the commit before
  // anything changed.
  void expect_new(const std::string& name);
  // What the set is ("backup", "restore", ...: lower-case letters and "_"),
  // kept in its record, so that whoever settles a set a dead process left can
  // say what was finished or rolled back.
  void set_kind(const std::string& kind) { kind_ = kind; }

  // Puts the set in place, all or none. False with *error naming the file
  // whose step failed (*failed, when given, is that file's name; "" when the
  // record or the folder failed, which *error names): every file
  // holds its old bytes again, or, when that could not be done, *state (when
  // given) says which files are new and which old, and the record stays so that
  // the next settling ends the change one way. An outbox file that could not
  // be written (its disk pulled, full or read-only) undoes the change.
  bool commit(std::string* error, std::string* failed = nullptr, CommitState* state = nullptr);
  // After a commit that succeeded: why its outbox file may not be on its disk
  // yet (its folder could not be synced), or "".
  const std::string& warning() const { return warning_; }
  // After a commit that succeeded: why some of what it left beside its files
  // (second names, its outbox file's copy, its record) could not be removed,
  // or "". Its record then stays, marked as a clean-up's, and the next
  // settling of the folder removes them and says so.
  const std::string& left_behind() const { return left_behind_; }

private:
  struct Staged {
    std::string name;
    std::unique_ptr<AtomicFileWriter> writer;
  };
  void forget();

  FolderLock lock_;
  CheckedFolder folder_;
  std::vector<Staged> staged_;
  std::vector<std::string> dropped_;
  std::vector<std::string> new_files_;
  std::unique_ptr<AtomicFileWriter> outbox_;
  CheckedFolder outbox_folder_;
  std::string outbox_name_;
  std::string kind_;
  std::string warning_;
  std::string left_behind_;
};

using FolderFiles = std::vector<std::pair<std::filesystem::path, std::vector<std::string>>>;

// Why an outbox file is not written yet.
enum class WaitReason {
  FolderMissing,  // its folder is not there
  FileMissing,    // its folder holds other files, but not it (removed, renamed, or another disk there)
  Differs,        // another file stands there (another disk, or a set saved since)
  ReadOnly,       // its disk is read-only
  Failed,         // it could not be written (`failure` says why)
  EmptyFolder,    // its folder is there and empty (a pulled disk's mount point)
  FolderChanged,  // a new file whose folder no longer holds what it held at the save (another disk)
};

// A waiting save's version at hand in the data folder, no longer needed, that
// could not be removed.
struct NotRemoved {
  std::filesystem::path copy;
  std::string why;                   // the reason, unless `in_the_way` is it
  std::filesystem::path in_the_way;  // what is no regular file at its lock file's name, or ""
  std::string what;                  // what that is ("bir klasör", ...)
};

// What a settling did with a change that a dead process (or a failed commit)
// left. Only what this settling changed is named.
struct SettledSet {
  std::string kind;              // "" for a record without one
  bool finished = false;         // forward; else back
  bool changed_nothing = false;  // the change had not gone forward: its new files were dropped, no target touched
  bool own = false;              // left by a failed commit of this very process
  bool told_before = false;      // left by an earlier run whose settling of it was put off: no program
                                 // stopped in it (LeftAs::PutOff, platform/change_settle.h)
  bool waited = false;           // its files were saved by an earlier run; only its outbox file waited
  bool cleaned_up = false;       // done before, and told so: only what its clean-up could not remove was
                                 // left (second names, its outbox file's copy, the record), removed now
  bool unreadable = false;       // a record that does not read whole, left as it is (`files`: its name,
                                 // then the second names of its id found beside it)
  bool interrupted = false;      // writes a dead process left before any change's record: only their
                                 // temporaries, removed (`files`: their targets, untouched)
  std::string id;
  // The targets this settling changed in the folder settled (for
  // changed_nothing: whose new files it dropped), and in each other folder
  // settled with it (by the path it was found at).
  std::vector<std::string> files;
  FolderFiles elsewhere;
  // Folders of the change whose files wait (WaitingSave).
  FolderFiles waiting;
  WaitReason reason = WaitReason::FolderMissing;
  std::string failure;  // Failed: the reason
  // Targets left as they were found (changed since, or a copy of the change's
  // lost). Paths.
  std::vector<std::filesystem::path> left;
  // An outbox file changed since (saved elsewhere), kept, and beside it (or,
  // where nothing can be written there, in the data folder) the version this
  // change had for it.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept_beside;
  // While the outbox file waits: its version, written as a visible file of
  // the data folder ("" when its folder is not there, or none could be written).
  std::filesystem::path copy;
  // Once it is written: such a version, no longer needed, that could not be
  // removed (it holds the save's bytes still), and why.
  std::vector<NotRemoved> not_removed;
  bool read_only = false;  // the waiting file's folder is read-only
  // EmptyFolder, of a new file whose folder held no file at the save either:
  // that folder may be its very own as well as a pulled disk's mount point.
  bool empty_at_save = false;
  std::string warning;     // an outbox file written whose folder could not be synced
  // Why its record could not be ended yet (a clean-up that failed: its files
  // are as decided, the next settling ends it as a clean-up); "" when it was.
  std::string not_ended;
  // interrupted: the targets of writes cut off that were no files of the folder
  // (a set file of another folder, a new file): not written.
  std::vector<std::string> not_written;
  // A change that did not go forward: its outbox file, never written, where
  // it lies (a path), and whether it was to be a new file.
  std::filesystem::path not_delivered;
  bool not_delivered_new = false;
};

// A change whose folder is settled while a file of another folder waits.
struct WaitingSave {
  std::string id;
  std::string kind;
  bool forward = false;   // the waiting files go forward (else back) once they can
  bool quiet = false;     // the user asked not to be asked about it again
  bool main_done = false; // every file of the main folder holds what the change decided
  std::filesystem::path main_folder;    // where it lies now
  std::vector<std::string> main_files;  // the files of the main folder
  FolderFiles waiting;                  // the folders (where they are looked for) and their files
  WaitReason reason = WaitReason::FolderMissing;
  std::string failure;                  // Failed: the reason
  std::filesystem::path copy;           // see SettledSet::copy
  bool read_only = false;               // the waiting file's folder is read-only
  bool empty_at_save = false;           // see SettledSet::empty_at_save
  long long made = 0;                   // when the save was made (ns since the epoch)
  // The waiting file stands at its path with the bytes it held before the
  // save (its disk read-only, full or failing): the save's version of it is
  // `version`, its new bytes.
  bool file_still_old = false;
  std::string version;
};

// Asked (the copy opened, the outbox file's path) before a copy of a waiting
// outbox file gets its new bytes.
using OverwriteCopy = std::function<bool(const std::filesystem::path& copy, const std::filesystem::path& target)>;

// How a folder is settled.
struct Settling {
  // The data folder: outbox files are written where they belong, and changes
  // with one (a set's save), or of several folders (the layout before), are
  // settled. Elsewhere such a record is left as it is.
  bool deliver = false;
  // The set file the user opens now ("" for none): a copy of the outbox file
  // there that holds its old bytes gets the new ones too when
  // `overwrite_copy` says so, and one that holds other bytes at the outbox
  // file's own path is the set saved since: kept, the outbox's version written
  // beside it, and the record ended.
  std::filesystem::path opened;
  // Asked before such a copy is written; unset, none is.
  OverwriteCopy overwrite_copy{};
  // The files the programs write in the folder, by name: a writer's temporary
  // of one that no live writer holds is a write a dead process left, and goes
  // (the data folder's settling tells it as a save cut off). A temporary of
  // another file may be a user's file named so, and stays. Unset: every file
  // (a folder of the programs' files alone). Those of the records and of the
  // files they name go in any case.
  std::function<bool(const std::string& file)> own_file{};
  // The caller's words say that what could not be settled is tried again by
  // the program itself: a file another program holds is named without the
  // advice to try again.
  bool retried = false;
};

// A table with its index and memo files (.DBF, .CDX, .FPT in any letter case):
// what the programs replace in a folder that may hold the user's files too.
bool is_table_file(const std::string& name);

// Settles the changes that dead processes left in the folder (see above). False
// with *error, naming the folder and the file, when a file of the folder could
// not be put where it belongs or the folder not synced; the record then stays
// for the next try. An outbox file that cannot be written is no failure: the
// change is added to *waiting (in the order the saves were made), and its
// version written as a visible file of the data folder while its own folder
// is there. Each change this settling changed files of is added to *settled
// (in the data folder's settling, every change it ended, and the files whose
// writes a dead process left unfinished), and each waiting one (also one that
// waited before) to *waiting, when given. Whatever lies under a record's name
// and is not a whole record is left as it is, with every file it names, and
// added to *settled as unreadable.
bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled = nullptr,
                    std::vector<WaitingSave>* waiting = nullptr, const Settling& how = {});
// The same for a folder given by path: a missing folder has nothing to settle;
// one that fails the folder check is refused with its reason.
bool recover_folder(const std::filesystem::path& folder, std::string* error,
                    std::vector<SettledSet>* settled = nullptr, std::vector<WaitingSave>* waiting = nullptr,
                    const Settling& how = {});
// A settling holds the folder's write lock from its first look to its end: it
// is a step of a change of the folder (FolderChange begins one and settles),
// and leans on the lock the change took; outside one it settles nothing and
// gives false with *error (FolderLock::lean).

// Whether the folder holds a whole record of a change that is not placed: a
// change that a dead program (or a failed commit) left half-way, for a
// settling to end. (A record that does not read whole is left and told, and
// counts not.)
bool has_unsettled_changes(const std::filesystem::path& folder);

// The waiting change `id` of the folder `folder` is not to be asked about
// again; it still goes the way decided when its folders are back. False with
// *error; *ended, when given, says that the change has no record any more
// (another program ended it meanwhile).
bool stop_asking(const std::filesystem::path& folder, const std::string& id, std::string* error,
                 bool* ended = nullptr);

} // namespace zeva
