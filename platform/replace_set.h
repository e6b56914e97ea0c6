#pragma once
// Several files replaced all or none, also when the process dies half-way: a
// farm's nutrient, flag and matrix tables, the four tables of a restore or a
// conversion, the five files of a backup, a set file with its formulas (which
// may lie in two folders).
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
//
// A set whose files lie in several folders writes its record into each of
// them (the folder of open() first, and removes it from there last), naming
// every folder by its absolute path and its entries under it; whichever folder
// is settled first settles the whole set in every folder the record names and
// removes every copy of the record. A record whose folders
// cannot all be opened as real folders of the user is left as it is (with the
// new files and second names of its folder) and reported.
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
// "intent", "keep <target>", "put <target>", "drop <target>", "done", "clean".
// A set of several folders names each record it writes and removes ("intent
// <folder>", "done <folder>") and its files by their paths ("keep
// <folder>/<target>", ...).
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
    std::size_t folder = 0;
    std::string name;
    std::unique_ptr<AtomicFileWriter> writer;
  };
  AtomicFileWriter* staged_in(std::size_t folder, const std::string& name) const;

  std::vector<CheckedFolder> folders_;
  std::vector<Staged> staged_;
  std::vector<std::string> dropped_;
  std::string kind_;
};

// A set that recover_folder settled: its kind ("" for a record without one),
// whether it was finished (true) or rolled back, and the files it replaced in
// the folder settled; a set of several folders also each other folder (as its
// record names it) with the files it replaced there.
struct SettledSet {
  std::string kind;
  bool finished = false;
  std::vector<std::string> files;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> elsewhere;
};

// Settles the sets that dead processes left in the folder (see above), a set of
// several folders in every folder its record names. False with *error, naming
// the folder and the file, when one could not be settled (a file could not be
// put back, a folder its record names is missing or no real folder of the
// user's); its record then stays for the next try, with the files of this
// folder it needs.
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
  std::size_t folder = 0;     // a record of several folders: the entry's folder (its place in *folders)
};
// A record may name the set's kind on its second line ("kind\t<kind>"); *kind,
// when given, receives it ("" without one). A record of several folders names
// each ("folder\t<absolute path>", at least two, each once, no control
// characters, no "." or ".." and no trailing "/") before its entries, which
// follow their folder's line; *folders, when given, receives them (none for a
// record of one folder, whose entries are of the folder that holds it).
bool parse_intent_record(const std::string& text, std::vector<IntentEntry>* entries, std::string* kind = nullptr,
                         std::vector<std::filesystem::path>* folders = nullptr);
std::string format_intent_record(const std::vector<IntentEntry>& entries, const std::string& kind = "",
                                 const std::vector<std::filesystem::path>& folders = {});
// A folder a record of several folders may name (see parse_intent_record).
bool is_record_folder(const std::string& path);
// A kind a record may hold: 1 to 32 lower-case ASCII letters and "_".
bool is_set_kind(const std::string& kind);

} // namespace zeva
