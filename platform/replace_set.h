#pragma once
// Several files replaced all or none, also when the process dies half-way: a
// farm's nutrient, flag and matrix tables, the four tables of a restore or a
// conversion, the five files of a backup, a set file with its formulas (which
// may lie in two folders).
//
// A change is decided by one state in one place, as a database commits: the
// record ".~zvset.<id>" in its main folder (the folder of open(); for a set,
// the data folder). Every new file is written whole beside its target and
// synced, and files whose new bytes are their old ones leave the change. The
// record is written saying "pending"; every other folder gets a part
// ".~zvpart.<id>". Both describe the whole change (change_record.h). The new
// files take their second names ".~<target>.<id>.new", the old files get
// ".~<target>.<id>.old" (a hard link, or a copy where there is none), all is
// synced, and then the record is replaced whole by one that says "forward":
// that rename is the commit point. The new files are put in place, the second
// names, the parts and last the record removed. A commit that fails after the
// commit point first makes the record say "back", then puts the old files back.
//
// recover_folder() settles what a dead process (or a failed commit) left. The
// main record decides: pending goes back (no target had changed), forward
// forward, back back. It settles its own folder, wherever that lies now (moved,
// copied, restored), and each other folder that holds this change's own copy:
// at the path it names, or, when the main folder no longer lies at its own
// recorded path, at the same place relative to itself (a copied or moved home);
// the folder at the recorded path is then only looked at, never acted on. The
// hashes and sizes only guard: a target is touched only while it holds the
// recorded old or new bytes, with the change's own file beside it. A folder
// that is missing blocks nothing: the record waits for it (WaitingSave), and
// only the main folder's own settling ends its record. A part settles only its
// own folder, by the state of the main record it can read, and never writes
// into another folder; when the main folder is there without the record the
// change is over, and the part cleans up after itself.
//
// Records of the earlier layouts are still settled (change_earlier.h).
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

namespace zeva {

namespace replace_set_testing {
// When set, hears the name of each step of a commit as it is about to be done:
// "intent", "new <target>", "keep <target>", "commit", "put <target>",
// "drop <target>", "clean", "done". A change of several folders names its
// record by its folder ("intent <folder>", "done <folder>"), each part
// ("part <folder>", "done <folder>") and its files by their paths.
extern std::function<void(const std::string& step)> step;
// When set, the file system is taken to have no hard links (change_files.h).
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

  // Puts the set in place, all or none. The main folder of the change is the
  // first folder with a file whose bytes change (a change of one folder is that
  // folder's own). False with *error naming the file whose step failed
  // (*failed, when given, is that file's name); the old files are then all in
  // place again, or, when that could not be done, *state (when given) says
  // which files are new and which old, and the record stays so that the next
  // settling ends the change one way.
  bool commit(std::string* error, std::string* failed = nullptr, CommitState* state = nullptr);

private:
  struct Staged {
    std::size_t folder = 0;
    std::string name;
    std::unique_ptr<AtomicFileWriter> writer;
  };
  AtomicFileWriter* staged_in(std::size_t folder, const std::string& name) const;
  void forget();

  std::vector<CheckedFolder> folders_;
  std::vector<Staged> staged_;
  std::vector<std::string> dropped_;
  std::string kind_;
};

using FolderFiles = std::vector<std::pair<std::filesystem::path, std::vector<std::string>>>;

// What a settling did with a change that a dead process (or a failed commit)
// left. Only what this settling changed is named.
struct SettledSet {
  std::string kind;              // "" for a record without one
  bool finished = false;         // forward; else back
  bool changed_nothing = false;  // the change had not gone forward: its new files were dropped, no target touched
  bool own = false;              // left by a failed commit of this very process
  std::string id;
  // The targets this settling changed in the folder settled (for
  // changed_nothing: whose new files it dropped), and in each other folder
  // settled with it (by the path it was found at).
  std::vector<std::string> files;
  FolderFiles elsewhere;
  // Folders of the change that were not there: their files wait (WaitingSave).
  FolderFiles waiting;
  // Targets left as they were found (changed since, or a copy of the change's
  // lost). Paths.
  std::vector<std::filesystem::path> left;
};

// A change whose main folder is settled while a folder of it is missing.
struct WaitingSave {
  std::string id;
  std::string kind;
  bool forward = false;   // the waiting folders go forward (else back) once they are there
  bool quiet = false;     // the user asked not to be asked about it again
  bool main_done = false; // every file of the main folder holds what the change decided
  std::filesystem::path main_folder;    // where it lies now
  std::vector<std::string> main_files;  // the files of the main folder
  FolderFiles waiting;                  // the folders (where they are looked for) and their files
};

// Settles the changes that dead processes left in the folder (see above). False
// with *error, naming the folder and the file, when a file of the folder could
// not be put where it belongs; the record then stays for the next try. A
// missing other folder is no failure: the change is added to *waiting. Each
// change this settling changed files of is added to *settled, and each
// waiting one (also one that waited before) to *waiting, when given.
// `data_folder`: where the program's data folder lies now; a part here may
// follow a record of its change there (a home moved while this folder was
// away).
bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled = nullptr,
                    std::vector<WaitingSave>* waiting = nullptr, const std::filesystem::path& data_folder = {});
// The same for a folder given by path: a missing folder has nothing to settle;
// one that fails the folder check is refused with its reason.
bool recover_folder(const std::filesystem::path& folder, std::string* error,
                    std::vector<SettledSet>* settled = nullptr, std::vector<WaitingSave>* waiting = nullptr,
                    const std::filesystem::path& data_folder = {});

// The waiting change `id` of the main folder `folder` is not to be asked about
// again; it still goes the way decided when its folders are back. False with
// *error.
bool stop_asking(const std::filesystem::path& folder, const std::string& id, std::string* error);

} // namespace zeva
