#pragma once
// Several files replaced all or none, also when the process dies half-way: a
// farm's nutrient, flag and matrix tables, the four tables of a restore or a
// conversion, the five files of a backup, a set file with its formulas (which
// may lie in two folders).
//
// Every new file is first written whole beside its target (a temporary of the
// atomic writer) and synced, and the old file gets a second name
// (".~<target>.<digits>.old", a hard link). Then the record of the change is
// written and synced: ".~zvset.<id>" in the main folder (the folder of open(),
// for a set the data folder), and, for a change of several folders, first a
// part ".~zvpart.<id>" in every other folder. Each copy describes the whole
// change: its id, its folders by absolute path, and for each target the new
// file's temporary name and the hashes of the new and the old bytes. The
// committing process holds the writer's lock on each copy while it works.
//
// The commit point is one rename in the main folder: the first new file whose
// bytes differ from the old ones (the marker) put over its target. Before it
// no target has changed and every folder goes back; after it every folder
// goes forward. The other new files follow, the folders are synced, the parts
// and then the record removed, last the second names.
//
// A process that dies half-way leaves the copies behind, no longer locked.
// recover_folder() settles them: forward when the marker holds its new bytes
// and every new file of the main folder is there (under its temporary name or
// already under the target's), else back. A folder's part is acted on only
// when the folder holds that change's own copy of the record or its own
// temporaries or second names (never because a path merely exists, never by
// inode numbers, which a removable disk renumbers), and only on files the
// change wrote or kept: a temporary or second name of ours whose bytes are the
// ones recorded, a target whose bytes are the recorded old or new ones. A
// target that holds other bytes (changed since by someone) is left as it is.
//
// A folder of the change that is missing blocks nothing: the main folder is
// settled by itself, its record then keeps the decision and waits for the
// folder (a "waiting" save), and whichever settling finds the folder back
// finishes its part. The user may give a waiting part up (give_up_waiting):
// the main folder stays as decided, and the part is cleaned, its targets left
// as they are, when its folder returns. Every writer spares the temporaries
// that a record of the folder names (see atomic_file.h).
//
// Records of the earlier layout ("zeva-set 1", named ".~zvset.<pid>") are
// still settled; one of several folders only when every folder holds the same
// copy.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/checked_folder.h"

namespace zeva {

namespace replace_set_testing {
// When set, hears the name of each step of a commit as it is about to be done:
// "intent", "new <target>", "keep <target>", "put <target>", "drop <target>",
// "clean", "done".
// A change of several folders names each part it writes and removes ("part
// <folder>", "done <folder>"), its record ("intent <folder>", "done <folder>")
// and its files by their paths ("keep <folder>/<target>", ...).
extern std::function<void(const std::string& step)> step;
// When set, the file system is taken to have no hard links (as a FAT stick):
// second names are copies.
extern bool no_hard_links;
} // namespace replace_set_testing

// Why a commit failed, when it had begun to replace files: which targets hold
// their new bytes and which their old ones now.
struct CommitState {
  bool pending = false;  // an undo could not finish: the record stays for the next settling
  bool forward = false;  // pending: the next settling finishes the change (else puts the old files back)
  std::vector<std::filesystem::path> now_new, now_old;
};

class ReplaceSet {
public:
  ReplaceSet();
  ~ReplaceSet();  // abandons whatever was not committed
  ReplaceSet(const ReplaceSet&) = delete;
  ReplaceSet& operator=(const ReplaceSet&) = delete;

  // The main folder of the set, checked (see CheckedFolder), and what a dead
  // process left there settled first. False with *error otherwise.
  bool open(const std::filesystem::path& folder, std::string* error);
  const CheckedFolder& folder() const { return folders_.front(); }
  // One more folder of the set, checked and settled as open() does: its files
  // change with the others, all or none. Its number for stage_in (the folder of
  // open() is 0); a folder of the set already, however it is named, keeps its
  // number. nullopt with *error.
  std::optional<std::size_t> add_folder(const std::filesystem::path& folder, std::string* error);

  // A new file for the target `name` (a plain file name of the folder): the
  // writer's temporary, for the caller to fill; one per name. Null with *error.
  AtomicFileWriter* stage(const std::string& name, std::string* error, FileAccess access = FileAccess::Keep,
                          unsigned new_mode = 0666) {
    return stage_in(0, name, error, access, new_mode);
  }
  // The same in folder number `folder` (see add_folder).
  AtomicFileWriter* stage_in(std::size_t folder, const std::string& name, std::string* error,
                             FileAccess access = FileAccess::Keep, unsigned new_mode = 0666);
  // The staged writer of `name` in the folder of open() (letter case as given
  // to stage), or null.
  AtomicFileWriter* staged(const std::string& name) const;
  // The file `name` of the main folder goes with the set (an index the new
  // table lacks, the old spelling of a renamed table). A file that is not
  // there is no failure.
  void drop(const std::string& name);
  // What the set is ("backup", "restore", ...: lower-case letters and "_"),
  // kept in its record, so that whoever settles a set a dead process left can
  // say what was finished or rolled back.
  void set_kind(const std::string& kind) { kind_ = kind; }
  bool empty() const;

  // Puts the set in place, all or none. False with *error naming the file whose
  // step failed (*failed, when given, is that file's name); the old files are
  // then all in place again, or, when that could not be done, *state (when
  // given) says which files are new and which old, and the record stays so
  // that the next settling ends the change one way.
  bool commit(std::string* error, std::string* failed = nullptr, CommitState* state = nullptr);

private:
  struct Staged {
    std::size_t folder = 0;
    std::string name;
    std::unique_ptr<AtomicFileWriter> writer;
  };
  AtomicFileWriter* staged_in(std::size_t folder, const std::string& name) const;
  void forget(bool keep_temporaries);

  std::vector<CheckedFolder> folders_;
  std::vector<Staged> staged_;
  std::vector<std::string> dropped_;
  std::string kind_;
};

// What a settling did with a change that a dead process (or a failed commit)
// left: its kind ("" for a record without one), whether it went forward or
// back, and the files of each folder.
struct SettledSet {
  std::string kind;
  bool finished = false;        // forward; else back
  bool changed_nothing = false;  // back, and no target had been replaced yet
  bool given_up = false;        // a part the user gave up, cleaned: its targets are as they were found
  bool own = false;             // left by a failed commit of this very process
  std::string id;
  // The files the change replaced in the folder settled, and in each other
  // folder settled with it (as the record names the folder).
  std::vector<std::string> files;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> elsewhere;
  // Folders of the change that were not there: their part waits (see WaitingSave).
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> waiting;
  // Targets left as they were found: changed since by someone, or their new
  // (forward) or old (back) copy was lost. Paths.
  std::vector<std::filesystem::path> left;
};

// A change whose main folder is settled while a folder of it is missing.
struct WaitingSave {
  std::string id;
  std::string kind;
  bool forward = false;                 // the folders that wait go forward (else back) once they are there
  std::filesystem::path main_folder;    // as the record names it
  std::vector<std::string> main_files;  // the files of the main folder
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> waiting;
};

// Settles the changes that dead processes left in the folder (see above), in
// every folder of the change that is there. False with *error, naming the
// folder and the file, when a file of a folder that is there could not be put
// where it belongs; the record then stays for the next try, with the files it
// needs. A missing folder is no failure: the change is added to *waiting.
// Each change it finished or rolled back (wholly or in some folders) is added
// to *settled, and each waiting one (also one that waited before) to
// *waiting, when given.
bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled = nullptr,
                    std::vector<WaitingSave>* waiting = nullptr);
// The same for a folder given by path: a missing folder has nothing to settle;
// one that fails the folder check is refused with its reason.
bool recover_folder(const std::filesystem::path& folder, std::string* error,
                    std::vector<SettledSet>* settled = nullptr, std::vector<WaitingSave>* waiting = nullptr);

// Gives up the waiting change `id` of the main folder `folder`: its record
// keeps only that the folders that wait are to be cleaned, not changed, when
// they are back. False with *error.
bool give_up_waiting(const std::filesystem::path& folder, const std::string& id, std::string* error);

// True for names this mechanism leaves while it works: records, parts and the
// old files' second names (the temporaries are the atomic writer's).
bool is_replace_set_name(const std::string& name);
// True for the names of records and parts alone.
bool is_replace_record_name(const std::string& name);

// One target of a record.
struct IntentEntry {
  bool put = true;     // put a new file in place (false: drop the target)
  std::string target;  // the file replaced or dropped
  std::string staged;  // put: the new file's temporary name
  std::string kept;    // the old file's second name ("" when there was none)
  std::string new_hash, old_hash;  // the bytes' hashes (old: "" when there was no old file)
  unsigned long long new_inode = 0, new_size = 0, old_inode = 0;  // records of the earlier layout
  std::size_t folder = 0;  // a record of several folders: the entry's folder (its place in folders)
};

// A record's content. Version 2 ("zeva-set 2"): its id, the kind, the
// folders (none for a change of one folder; else at least two, the main one
// first: absolute, no "." or "..", no trailing "/", no control characters,
// each once), the entries, and for a part its folder's number; the main record
// may also hold the decision it took for folders that wait ("forward", "back",
// "given_up") and the folders settled already. A last line holds the hash of
// everything before it, so a cut or lengthened copy is known. Version 1 is the
// earlier layout (inodes and sizes, no id).
struct IntentRecord {
  int version = 2;
  std::string id;
  std::string kind;
  std::vector<std::filesystem::path> folders;
  std::vector<IntentEntry> entries;
  int part = -1;
  std::string decision;
  std::vector<std::size_t> settled;
};
// False for a text that is not a whole record of ours or names anything but
// plain file names of the shapes above.
bool parse_intent_record(const std::string& text, IntentRecord* record);
std::string format_intent_record(const IntentRecord& record);
// A folder a record of several folders may name (see IntentRecord).
bool is_record_folder(const std::string& path);
// A kind a record may hold: 1 to 32 lower-case ASCII letters and "_".
bool is_set_kind(const std::string& kind);
// The names of a record and of a part of the change `id`.
std::string record_name(const std::string& id);
std::string part_name(const std::string& id);

} // namespace zeva
