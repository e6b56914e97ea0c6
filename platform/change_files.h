#pragma once
// The files of one folder of a change (see replace_set.h) as a commit and a
// settling look at and handle them: never through a link, never waiting on
// what is no file, and reading a file's bytes only when its size is one the
// record holds (a record names sizes, so a file of another size is not its).
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/change_record.h"
#include "platform/checked_folder.h"

namespace zeva {

struct NotRemoved;

namespace replace_set_testing {
// When set, the file system is taken to have no hard links (as a FAT stick):
// second names are copies.
extern bool no_hard_links;
} // namespace replace_set_testing

// A file of a folder as it lies there.
struct Seen {
  bool exists = false, regular = false, ours = false;
  unsigned long long size = 0;
  std::string hash;  // of a regular file's bytes, when read; else ""
};
// The file `name`; its bytes are hashed when its size is `size` (kUnknownSize:
// any size up to a limit, for records of the earlier layouts).
Seen see(int dirfd, const std::string& name, unsigned long long size);
// Without reading its bytes.
Seen look(int dirfd, const std::string& name);
// Hashed whatever its size (the commit's own files).
Seen see_whole(int dirfd, const std::string& name);
// The file `name` is as it was before a change: not there when the change
// made it new (`old_hash` empty), else a regular file of those bytes.
bool holds_before(const CheckedFolder& dir, const std::string& name, const std::string& old_hash,
                  unsigned long long old_size);

// What a way did to one folder's targets.
struct FolderOutcome {
  bool ok = true;
  std::string error;                // the first step that failed: "<path>: <reason>"
  std::vector<std::string> changed;  // targets this call replaced, removed or put back
  std::vector<std::string> left;     // targets left as they were found
};

enum class Way {
  Forward,  // every target its new bytes
  Back,     // every target its old bytes again
  Discard,  // no target was touched (the change never went forward): nothing to put
};

// The target holds its new bytes / its old bytes (is absent, where it had none).
bool holds_new(const CheckedFolder& dir, const IntentEntry& e);
bool holds_old(const CheckedFolder& dir, const IntentEntry& e);
// The target is as `way` leaves it: its new bytes forward (gone, for a drop),
// else its old ones.
bool holds_as_decided(const CheckedFolder& dir, const IntentEntry& e, Way way);
// The folder holds the entry's new file (its second name) with the bytes
// recorded; or either of its second names.
bool holds_new_file(const CheckedFolder& dir, const IntentEntry& e);
bool holds_own_file(const CheckedFolder& dir, const IntentEntry& e);

Way way_of(ChangeState state);
// The entries of a record's folder `folder`, and their targets.
std::vector<const IntentEntry*> entries_of(const IntentRecord& r, std::size_t folder);
std::vector<std::string> targets_of(const std::vector<const IntentEntry*>& entries);
// The targets whose new files a change that never went forward leaves.
std::vector<std::string> new_files_left(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries);

// Puts the entries of one folder the way given. Nothing is removed, renamed or
// replaced without the change's own file beside it: a target is replaced only
// by the change's new file (forward) or its old file's second name (back),
// removed only when such a file holds its bytes, and only while it holds the
// recorded old or new bytes; any other target is left and named. The folder is
// synced last: a failed sync fails the call.
FolderOutcome settle_entries(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries, Way way);
// Removes the entries' second names (the change's own: their names carry its
// id) and syncs the folder. False with *error when a name could not be removed
// or the folder not synced: the record then stays for the next settling.
bool clean_entries(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries,
                   std::string* error = nullptr);

// A second name for the bytes of `from`: a hard link, or where the file system
// has none (a FAT stick) a copy put in place whole. Never replaces what is at
// `to`. False with errno.
bool second_name(const CheckedFolder& dir, const std::string& from, const std::string& to);
// Puts a new file in place: renamed over the old one, or, where there was
// none, given the target's name beside its own, which stays until the change
// is done (what shows, going back, that the file there is the change's).
bool put_new(const CheckedFolder& dir, const IntentEntry& e);

// What writing an outbox file did.
enum class Delivered {
  Written,     // it holds the new bytes now
  AlreadyNew,  // it held them
  Other,       // another file stands there: left as it is
  Missing,     // the file it replaces is not there: nothing written
  Failed,      // it could not be written: `err`
};
struct DeliveryOutcome {
  Delivered what = Delivered::Failed;
  int err = 0;
  bool synced = true;  // Written: its folder was synced after the rename
};
// Writes the outbox file `name` of `dir` whole from d.bytes (a temporary beside
// it, then a rename), only while it holds d's old bytes (or, where it had
// none, nothing stands there). `step`, when given, hears "deliver <path>"
// before the temporary is written and "place <path>" before the rename.
DeliveryOutcome write_outbox(const CheckedFolder& dir, const std::string& name, const Delivery& d,
                             void (*step)(const std::string&) = nullptr);
// What a folder holds but `name` and hidden names: each file's name, size and
// (for files of up to 1 MiB, while they come to no more than kFolderSumBytes
// in all, in the order of their names) bytes, hashed. A new outbox file goes
// only into a folder that still holds what it held at the commit, not a
// stand-in at its path.
constexpr unsigned long long kFolderSumBytes = 4ULL << 20;
std::string folder_sum(const CheckedFolder& dir, const std::string& name);
// Writes d.bytes beside the file `name` of `dir` under a new visible name that
// says it is the version a save could not write there
// ("<stem>_KAYDEDILEMEYEN<ext>", numbered when taken). The name, or "" with
// errno; *made, when given, says whether it was written now (not found).
std::string write_beside(const CheckedFolder& dir, const std::string& name, const Delivery& d, bool* made = nullptr);
// Removes the files of `dir` that write_beside would have named for `name`
// and that still hold d's new bytes, but `spared` (the file the user opens now)
// and any a program has open. One that could not be removed (its lock file
// could not be made, or it could not be unlinked) is added to *left, when
// given, with why (or what stands at its lock file's name, which keeps it).
void remove_beside(const CheckedFolder& dir, const std::string& name, const Delivery& d,
                   const std::filesystem::path& spared = {}, std::vector<NotRemoved>* left = nullptr);
// "<path>: başka bir programca değiştirildi".
std::string changed_text(const CheckedFolder& dir, const std::string& name);
// Of a file that was to be new, made at its path by another program meanwhile.
std::string made_text(const std::filesystem::path& file);
// True when the folder's disk is read-only or the folder not writable.
bool read_only_folder(const CheckedFolder& dir);

// A record or a part as it lies in a folder.
struct Copy {
  bool exists = false, ours = false;
  long long made = 0;  // its time (ns since the epoch): when its change was made
  bool live = false;   // its process is still at work: read, but not to be settled
  bool whole = false;  // whole (perhaps with other bytes after its last line); `record` holds it
  std::string text;    // its bytes, up to the size a record may have
  IntentRecord record;
};
Copy read_copy(int dirfd, const std::string& name);
// A record taken to be settled: read and held (*held, to be closed by the
// caller) with a live writer's lock, so that no other process settles it at
// the same time; `live` when another holds it.
Copy take_copy(int dirfd, const std::string& name, int* held);
// Writes a record or a part whole (through the atomic writer) and syncs the
// folder; one that replaces another keeps its time. *held_fd, when given,
// keeps it open and locked as the process's own. False with *error naming the
// folder and the reason (not the hidden name); *put, when given, says whether
// it stands under its name all the same (only the folder's sync failed; it is
// then held in *held_fd too).
bool write_copy(const CheckedFolder& dir, const std::string& name, const std::string& text, int* held_fd = nullptr,
                std::string* error = nullptr, bool* put = nullptr);
// Removes a copy of ours; false (with errno) when it is there and could not be removed.
bool remove_copy(const CheckedFolder& dir, const std::string& name);
// The record of a change whose files are all as it decided and whose outbox
// file is written, left for a clean-up that could not finish: placed, and
// without its outbox fields, so that the next settling only ends it, as a
// clean-up finished.
IntentRecord placed_without_delivery(IntentRecord record);

// A fresh change id.
std::string new_change_id();

// Two open folders are one (by device and inode: never to recognise a folder
// of a change, which a removable disk renumbers, only to tell one folder named
// twice).
bool same_folder(int a, int b);

// The folder at `path` is `dir`.
bool opens_as(const std::filesystem::path& path, const CheckedFolder& dir);

// "<folder>/<name>: <reason>", and "<folder>: <reason>".
std::string failure_text(const CheckedFolder& dir, const std::string& name, int err);
std::string folder_failure_text(const CheckedFolder& dir, int err);

} // namespace zeva
