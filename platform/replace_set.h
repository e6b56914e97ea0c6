#pragma once
// Several files of one folder replaced all or none, also when the process dies
// half-way: a farm's nutrient, flag and matrix tables, the four tables of a
// restore or a conversion, the five files of a backup.
//
// Every new file is first written whole beside its target (a temporary of the
// atomic writer) and synced. Then an intent record ".~zvset.<pid>" is written
// and synced in the folder: for each target its new file (temporary name,
// inode, size) and the second name the old file keeps meanwhile
// (".~<target>.<pid>.old", a hard link). The committing process holds the
// writer's lock on the record while it works. Then the old files get their
// second names, the new files are renamed over the targets (files the set
// drops are removed), the folder is synced and the record removed: from that
// moment the set is done. Last the second names go.
//
// A process that dies half-way leaves its record behind, no longer locked.
// recover_folder() finishes such a set forward when every new file is there
// (under its temporary name or already under the target's), else it puts every
// old file back; then the record, the old files' second names and the stale
// temporaries go. The programs run it whenever they open a farm, and a set runs
// it on its folder before it is put in place.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/checked_folder.h"

namespace zeva {

namespace replace_set_testing {
// When set, hears the name of each step of a commit as it is about to be done:
// "intent", "keep <target>", "put <target>", "drop <target>", "done", "clean".
extern std::function<void(const std::string& step)> step;
} // namespace replace_set_testing

class ReplaceSet {
public:
  ReplaceSet();
  ~ReplaceSet();  // abandons whatever was not committed
  ReplaceSet(const ReplaceSet&) = delete;
  ReplaceSet& operator=(const ReplaceSet&) = delete;

  // The folder of the set, checked (see CheckedFolder), and a set that a dead
  // process left there settled first. False with *error otherwise.
  bool open(const std::filesystem::path& folder, std::string* error);
  const CheckedFolder& folder() const { return folder_; }

  // A new file for the target `name` (a plain file name of the folder): the
  // writer's temporary, for the caller to fill; one per name. Null with *error.
  AtomicFileWriter* stage(const std::string& name, std::string* error, FileAccess access = FileAccess::Keep,
                          unsigned new_mode = 0666);
  // The staged writer of `name` (letter case as given to stage), or null.
  AtomicFileWriter* staged(const std::string& name) const;
  // The file `name` goes with the set (an index the new table lacks, the old
  // spelling of a renamed table). A file that is not there is no failure.
  void drop(const std::string& name);
  // What the set is ("backup", "restore", ...: lower-case letters and "_"),
  // kept in its record, so that whoever settles a set a dead process left can
  // say what was finished or rolled back.
  void set_kind(const std::string& kind) { kind_ = kind; }
  bool empty() const;

  // Puts the set in place, all or none. False with *error naming the file whose
  // step failed (*failed, when given, is that file's name); the old files are
  // then all in place again.
  bool commit(std::string* error, std::string* failed = nullptr);

private:
  struct Staged {
    std::string name;
    std::unique_ptr<AtomicFileWriter> writer;
  };
  CheckedFolder folder_;
  std::vector<Staged> staged_;
  std::vector<std::string> dropped_;
  std::string kind_;
};

// A set that recover_folder settled: its kind ("" for a record without one),
// whether it was finished (true) or rolled back, and the files it replaced.
struct SettledSet {
  std::string kind;
  bool finished = false;
  std::vector<std::string> files;
};

// Settles the sets that dead processes left in the folder (see above). False
// with *error, naming the folder and the file, when one could not be settled;
// its record then stays for the next try.
// Each set it finished or rolled back is added to *settled, when given.
bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled = nullptr);
// The same for a folder given by path: a missing folder has nothing to settle;
// one that fails the folder check is refused with its reason.
bool recover_folder(const std::filesystem::path& folder, std::string* error,
                    std::vector<SettledSet>* settled = nullptr);

// True for names this mechanism leaves while it works: intent records and the
// old files' second names (the temporaries are the atomic writer's).
bool is_replace_set_name(const std::string& name);

// The entries of an intent record, for the reader's tests and fuzzing: false
// for a record that is not one of ours or names anything but plain file names
// of the shapes above.
struct IntentEntry {
  bool put = true;            // put a new file in place (false: drop the target)
  std::string target;         // the file replaced or dropped
  std::string staged;         // put: the new file's temporary name
  std::string kept;           // the old file's second name ("" when there was none)
  unsigned long long new_inode = 0, new_size = 0, old_inode = 0;
};
// A record may name the set's kind on its second line ("kind\t<kind>"); *kind,
// when given, receives it ("" without one).
bool parse_intent_record(const std::string& text, std::vector<IntentEntry>* entries, std::string* kind = nullptr);
std::string format_intent_record(const std::vector<IntentEntry>& entries, const std::string& kind = "");
// A kind a record may hold: 1 to 32 lower-case ASCII letters and "_".
bool is_set_kind(const std::string& kind);

} // namespace zeva
