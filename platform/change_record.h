#pragma once
// The text of a change's record (see replace_set.h): what a change of files
// replaced together writes beside them, read back by whoever settles it.
//
// Version 4 (today's): the change of one folder, and the one file of another
// folder that it delivers after its commit point (a set file on a stick):
//   zeva-set 4
//   id      <32 lower-case hex digits>
//   kind    <kind>                           (optional)
//   state   pending | forward | back
//   quiet                                    (ask no more about its delivery)
//   placed                                   (the folder's own files are settled;
//                                             only the delivery waits)
//   put     <target> <new hash> <new size> <old hash|-> <old size|->
//   drop    <target> <old hash> <old size>
//   outbox  <file name>                      (placed, without deliver: the change
//                                             is done, and its outbox file's copy
//                                             may still lie in the folder under a
//                                             writer's temporary name)
//   deliver <absolute path> <new hash> <new size> <old hash|-> <old size|->
//   from    <the folder's absolute path at the commit>     (with deliver)
//   home    <absolute path>                  (with deliver, optional: the home both
//                                             lay in, so that a moved home finds it)
//   beside  <hash>                           (with deliver of a new file: what its
//                                             folder held, see folder_sum)
//   bytes   <lower-case hex>                 (with deliver, one or more: its new bytes)
//   end     <hash of everything before this line>
// A path or target that would not read back plain (a path holding a control
// byte, a target holding a tab or a line break: a folder may be named so) is
// written "hex/" and its bytes in lower-case hex; no earlier record holds such
// a field (its paths begin with "/", its targets hold no "/"), and no other
// name is written so.
//
// Version 3 (the layout before, still settled): a change of several folders,
// each holding a copy of the record:
//   zeva-set 3
//   id      <32 lower-case hex digits>
//   kind    <kind>                           (optional)
//   state   pending | forward | back         (the main record only)
//   quiet                                    (the main record only: ask no more)
//   settled <folder number>                  (the main record only; rising)
//   part    <folder number>                  (a part only)
//   folder  <absolute path>                  (none for a change of one folder, else
//                                             at least two, the main one first)
//   put     <folder> <target> <new hash> <new size> <old hash|-> <old size|->
//   drop    <folder> <target> <old hash> <old size>
//   end     <hash of everything before this line>
// Fields are separated by tabs. The second names of a target are derived from
// the id: ".~<target>.<id>.new" for its new file, ".~<target>.<id>.old" for
// its old one, so that a record names no second name of another change.
//
// Version 2 (the layout before) names second names of its own and has no
// sizes and no state; version 1 (the one before that) names files by inode.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// What the main record says of its change. A change is pending until every new
// file and second name is on disk; the one step that makes it go forward is the
// main record replaced whole by one that says so. Back: a commit that failed
// after that step is being undone.
enum class ChangeState { Pending, Forward, Back };

// A size a record of an earlier layout does not know.
constexpr unsigned long long kUnknownSize = ~0ULL;
// No file the programs write is larger: a record naming a larger size is no
// record of ours, and such a file is never read for one.
constexpr unsigned long long kLargestRecordedSize = 256ULL << 20;
// The largest file a record delivers (its bytes stand in the record).
constexpr unsigned long long kLargestDelivery = 1ULL << 20;

// One target of a record.
struct IntentEntry {
  bool put = true;     // put a new file in place (false: drop the target)
  std::size_t folder = 0;  // its folder: its place in the record's folders
  std::string target;  // the file replaced or dropped
  std::string staged;  // put: the new file's second name
  std::string kept;    // the old file's second name ("" when there was none)
  std::string new_hash, old_hash;  // the bytes' hashes (old: "" when there was no old file)
  unsigned long long new_size = kUnknownSize, old_size = kUnknownSize;
  unsigned long long new_inode = 0, old_inode = 0;  // version 1
};

// The file a change of version 4 writes into another folder after its commit
// point, whole, from the bytes the record holds.
struct Delivery {
  std::filesystem::path file;  // where it lay at the commit
  std::filesystem::path from;  // where the record's folder lay then
  std::filesystem::path home;  // the home both lay in, or ""
  std::string new_hash, old_hash;  // old: "" when there was no file
  unsigned long long new_size = 0, old_size = 0;
  std::string bytes;
  std::string beside{};  // a new file: its folder's folder_sum at the commit
};

struct IntentRecord {
  int version = 4;
  std::string id;  // version 1: none
  std::string kind;
  std::vector<std::filesystem::path> folders;
  std::vector<IntentEntry> entries;
  int part = -1;  // a part: its folder's number
  // The main record's:
  ChangeState state = ChangeState::Pending;
  bool quiet = false;
  std::vector<std::size_t> settled;  // folders finished while others waited
  std::string decision;               // version 2: "forward", "back", "given_up" or ""
  // Version 4:
  bool placed = false;
  std::optional<Delivery> delivery;
  // Placed, without its delivery: the outbox file's name, whose copy staged in
  // the folder a clean-up could not remove ("" for none).
  std::string outbox_left;
};

// False for a text that is not a whole record of ours or names anything but
// plain file names of the shapes above.
bool parse_intent_record(const std::string& text, IntentRecord* record);
std::string format_intent_record(const IntentRecord& record);
// The same change: the same id, kind, folders and entries (a part and the main
// record differ in their part number and the main record's state lines).
bool same_change(const IntentRecord& a, const IntentRecord& b);

// The names of a record and of a part of the change `id`.
std::string record_name(const std::string& id);
std::string part_name(const std::string& id);
// The second names of `target` in the change `id`.
std::string new_name_of(const std::string& target, const std::string& id);
std::string old_name_of(const std::string& target, const std::string& id);
// True for names this mechanism leaves while it works: records, parts and
// second names (the temporaries are the atomic writer's).
bool is_replace_set_name(const std::string& name);
// True for the names of records and parts alone.
bool is_replace_record_name(const std::string& name);
// ".~zvset.<id>" (or the earlier ".~zvset.<pid>"), ".~zvpart.<id>".
bool is_intent_name(const std::string& name);
bool is_part_name(const std::string& name);
// A path a record of today's layout may name: absolute, no "." or "..", no
// trailing "/" (any byte but NUL).
bool is_record_path(const std::string& path);
// A folder a record of several folders may name: such a path without control
// characters.
bool is_record_folder(const std::string& path);
// A kind a record may hold: 1 to 32 lower-case ASCII letters and "_".
bool is_set_kind(const std::string& kind);
// A change's id: 32 lower-case hex digits.
bool is_change_id(std::string_view id);

// The hash a record's last line holds, and the hash of a file's bytes: BLAKE2b
// of 32 bytes, in hex.
std::string text_hash(std::string_view text);

namespace record_text {
// Shared by the readers of both layouts.
std::vector<std::string_view> split(std::string_view line, char sep);
bool parse_number(std::string_view s, unsigned long long* v);
bool is_lower_hex(std::string_view s, std::size_t size);
bool is_all_digits(std::string_view s);
// Bytes in lower-case hex.
std::string hex(const unsigned char* bytes, std::size_t n);
constexpr std::size_t kHashChars = 64;
} // namespace record_text

} // namespace zeva
