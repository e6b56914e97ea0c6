// The records of files replaced together (platform/replace_set.h), as a dead
// process might leave them, or as anything else might put them in a farm's or
// a set's folder, and their settling.
//
// The input: one byte of flags (see Flag), one byte of more flags (see More),
// then the text of a record. A line "@PART" splits it: the text before is the
// main record, the text after the part; without it both copies hold the same
// text. In the text:
//   @D @E @C      the paths of the first (main, data) folder, the second one (the
//                 set's folder) and a third one holding a copy of the set file
//   @W            the path, in lower-case hex, of a fourth folder named with a tab
//                 and a line break, holding S.QEN with the second folder's S.QEN's
//                 bytes: a record names it escaped ("hex/@W2f532e51454e": its S.QEN)
//   @H            the home all four lie in
//   @ID           the id both copies are named by
//   @ST           the state the second byte chooses: pending, forward, back or sideways
//   @HA @HB       the hashes of A.DBF's and B.DBF's bytes (first folder)
//   @HN @HO       of A.DBF's new file ".~A.DBF.<id>.new" and old file ".~A.DBF.<id>.old"
//   @HK @HC       of B.DBF's old file, of C.DBF's new file (C.DBF itself is not there)
//   @HU @HV       of "T<tab>A<line break>.DBF" and of its new file (first folder; its
//                 old file as A.DBF's), a target a record names escaped
//   @HQ @HT @HL   of S.QEN, its new file and its old file (second folder)
//   @HZ           of Z.DBF (in both folders), 15 bytes; every other file has 5
//   @XT @XN @XZ   the bytes of S.QEN's new file, of A.DBF's and of Z.DBF in hex (a
//                 record's "bytes" line)
//   @FS           what the second folder holds besides N.QEN (a "beside" line, see
//                 folder_sum), for a set file saved there first
//   @END          "end\t" and the hash of everything before it, which makes a
//                 record whole (without it the reader's refusal is what runs)
//   @A @B @K @S   earlier layouts: the inodes of A.DBF, B.DBF, ".~A.DBF.7.old" and A.DBF's
//                 temporary ".A.DBF.~zvAbC123"
//   @Q @L @T      the same of the second folder's S.QEN
// The second layout's second names ".~A.DBF.1000001.new", ".~A.DBF.1000002.old", ...
// hold the same bytes as today's. A record of today's layout delivers a set file
// with the lines "deliver", "from", "home", "beside" and "bytes"
// (platform/change_record.h).
//
// The first folder is settled as the data folder (Settling{true}), with the set
// file the input chooses opened; the second as any other folder (Settling{}).
//
// Checked: what the reader takes is written and read back the same; a target
// (any file that is not a record, a change's second name or a temporary) keeps
// its bytes unless its folder held a new or old file of that target's change
// with the bytes it gets (or, removed, with the bytes it had), or it is the set
// file a record delivers, holding the bytes recorded as its old ones (none: not
// there), and gets the recorded new ones, or it is the version of that file
// written beside it: a record alone never removes, renames or replaces anything
// else; nothing outside the four folders is touched but a set file a record
// delivers at its recorded path, nor the second folder while it is moved
// aside, nor the folders' old paths once they are moved; settling the second
// folder changes nothing in the first unless a main record lies there too (a
// part acts only in its own folder) and delivers nothing; Z.DBF is not even
// opened unless a record names its size (or, in the second layout, no size at
// all), or delivers a new set file into a folder whose files it sums; stopping
// the asking changes no file but the record; what the settling tells names
// only plain files, folders a record may name and a kind a record may hold,
// and only with a file it names; and when every settling succeeded,
// settling both folders again changes nothing.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "common/folder_change.h"
#include "fuzz_support.h"
#include "platform/atomic_file.h"
#include "platform/change_files.h"
#include "platform/checked_folder.h"
#include "platform/replace_set.h"

using namespace zeva;
namespace fs = std::filesystem;

namespace {

enum Flag : std::uint8_t {
  kMainInFirst = 1,    // the main record in the first folder
  kPartInSecond = 2,   // the part in the second folder
  kPartInFirst = 4,    // the part in the first folder too (a copy where no part belongs)
  kMainInSecond = 8,   // the main record in the second folder too (records of the first layout need it)
  kLinkedOld = 16,     // the old files are hard links of their targets; else they hold bytes of their own
  kSecondAway = 32,    // the second folder is moved aside while the first is settled
  kStopAsking = 64,    // the user asks not to be asked again after the first folder's settling
  kPidName = 128,      // the main record under the first layout's name ".~zvset.1"
};

enum More : std::uint8_t {
  kStateBits = 3,      // @ST: 0 pending, 1 forward, 2 back, 3 a word no record holds
  kNoHardLinks = 4,    // the settling finds no hard links (a FAT stick)
  kSecondFirst = 8,    // the second folder is settled before the first
  kOpenedBits = 48,    // the set file opened: 0 none, 1 the second folder's S.QEN, 2 the third
                       // folder's (holding S.QEN's old bytes), 3 the third folder's holding others
  kHomeMoved = 64,     // the four folders are moved to another home before they are settled
  kEmptySecond = 128,  // the second folder holds nothing but what the records need
};

constexpr const char* kId = "0123456789abcdef0123456789abcdef";
constexpr const char* kZBytes = "Z is never read";  // 15 bytes
// Names no plain field of a record can hold.
constexpr const char* kOddFolder = "se\tt\n3";
constexpr const char* kOddTarget = "T\tA\n.DBF";

std::string inode(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? std::to_string(st.st_ino) : "0";
}

void put(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string hex_of(std::string_view bytes) {
  return record_text::hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The placeholders, the longer of two that begin alike first.
using Values = std::vector<std::pair<std::string, std::string>>;

std::string expand(std::string_view in, const Values& values) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] == '@') {
      const std::string_view rest = in.substr(i);
      if (rest.starts_with("@END")) {
        out += "end\t" + text_hash(out);
        i += 4;
        continue;
      }
      const auto hit = std::find_if(values.begin(), values.end(), [&](const auto& v) { return rest.starts_with(v.first); });
      if (hit != values.end()) {
        out += hit->second;
        i += hit->first.size();
        continue;
      }
    }
    out += in[i++];
  }
  return out;
}

bool same_entry(const IntentEntry& a, const IntentEntry& b) {
  return a.put == b.put && a.target == b.target && a.staged == b.staged && a.kept == b.kept &&
         a.new_hash == b.new_hash && a.old_hash == b.old_hash && a.new_inode == b.new_inode &&
         a.new_size == b.new_size && a.old_inode == b.old_inode && a.old_size == b.old_size && a.folder == b.folder;
}

bool same_delivery(const std::optional<Delivery>& a, const std::optional<Delivery>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->file.string() == b->file.string() && a->from.string() == b->from.string() &&
                a->home.string() == b->home.string() && a->new_hash == b->new_hash && a->old_hash == b->old_hash &&
                a->new_size == b->new_size && a->old_size == b->old_size && a->bytes == b->bytes &&
                a->beside == b->beside);
}

bool same_record(const IntentRecord& a, const IntentRecord& b) {
  if (a.version != b.version || a.id != b.id || a.kind != b.kind || a.part != b.part || a.decision != b.decision ||
      a.state != b.state || a.quiet != b.quiet || a.settled != b.settled || a.folders.size() != b.folders.size() ||
      a.entries.size() != b.entries.size() || a.placed != b.placed || !same_delivery(a.delivery, b.delivery) ||
      a.outbox_left != b.outbox_left)
    return false;
  for (std::size_t i = 0; i < a.folders.size(); ++i)
    if (a.folders[i].string() != b.folders[i].string()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i)
    if (!same_entry(a.entries[i], b.entries[i])) return false;
  return true;
}

// A name a settling may act on by a record's word: no record, second name or temporary.
bool is_target(const std::string& name) { return !is_replace_set_name(name) && !is_atomic_temp_name(name); }
bool plain_target(const std::string& name) { return is_plain_file_name(name) && is_target(name); }

void check_record(const std::string& text) {
  IntentRecord r;
  if (!parse_intent_record(text, &r)) return;
  if (!r.kind.empty() && !is_set_kind(r.kind)) std::abort();
  for (const fs::path& f : r.folders)
    if (!is_record_folder(f.string())) std::abort();
  for (const IntentEntry& e : r.entries)
    if (!plain_target(e.target) || (r.folders.empty() ? e.folder != 0 : e.folder >= r.folders.size())) std::abort();
  if (r.version >= 3)
    for (const IntentEntry& e : r.entries)
      if ((e.put && e.staged != new_name_of(e.target, r.id)) || (!e.old_hash.empty() && e.kept != old_name_of(e.target, r.id)))
        std::abort();
  if (const auto& d = r.delivery) {
    if (r.version != 4 || !is_record_path(d->file.string()) || !is_record_path(d->from.string()) ||
        (!d->home.empty() && !is_record_path(d->home.string())) || d->bytes.size() != d->new_size ||
        text_hash(d->bytes) != d->new_hash || d->new_size > kLargestDelivery ||
        !is_plain_file_name(d->file.filename().string()))
      std::abort();
  }
  if (r.placed && r.state != ChangeState::Forward) std::abort();
  if (!r.outbox_left.empty() && (!r.placed || r.delivery || !plain_target(r.outbox_left))) std::abort();
  IntentRecord again;
  if (!parse_intent_record(format_intent_record(r), &again) || !same_record(r, again)) std::abort();
}

// The record a settling takes from a text: whole, or whole with other bytes after it.
bool read_as_settling_does(const std::string& text, IntentRecord* r) {
  if (parse_intent_record(text, r)) return true;
  const std::size_t end = text.find("\nend\t");
  const std::size_t eol = end == std::string::npos ? end : text.find('\n', end + 1);
  return eol != std::string::npos && parse_intent_record(text.substr(0, eol + 1), r);
}

// Z.DBF may be read when a record names it at its size, or at no size (the
// second layout), or delivers a new set file beside it (its folder's files are
// summed, see folder_sum).
bool may_read_z(const std::vector<IntentRecord>& records) {
  const unsigned long long z = std::strlen(kZBytes);
  for (const IntentRecord& r : records) {
    for (const IntentEntry& e : r.entries)
      for (const unsigned long long size : {e.new_size, e.old_size})
        if (e.target == "Z.DBF" && (size == z || (r.version == 2 && size == kUnknownSize))) return true;
    if (r.delivery && r.delivery->file.filename() == "Z.DBF" && (r.delivery->new_size == z || r.delivery->old_size == z))
      return true;
    if (r.delivery && r.delivery->old_hash.empty() && !r.delivery->beside.empty()) return true;
  }
  return false;
}

// The regular files of a folder and their bytes.
using Files = std::map<std::string, std::string>;

Files snapshot(const fs::path& dir) {
  Files files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) files[it->path().filename().string()] = read(it->path());
  return files;
}

// A file the change of `target` wrote or kept: its new or old file (named by
// the change's id or, in the second layout, by digits), or in the first
// layout its temporary.
bool belongs_to(const std::string& name, const std::string& target) {
  const std::string head = ".~" + target + ".";
  if (name.size() > head.size() + 4 && name.starts_with(head) && (name.ends_with(".new") || name.ends_with(".old"))) {
    const std::string_view tag = std::string_view(name).substr(head.size(), name.size() - head.size() - 4);
    return tag == kId || std::all_of(tag.begin(), tag.end(), [](char c) { return c >= '0' && c <= '9'; });
  }
  const std::string temp = "." + target + ".~zv";
  return name.size() == temp.size() + 6 && name.starts_with(temp);
}

// The set file a record delivers, written over its recorded old bytes, or the
// version written beside it or in the data folder while it waits
// ("<stem>_KAYDEDILEMEYEN[_n]<ext>", new; removed once delivered, unchanged).
bool delivered(const std::vector<IntentRecord>& records, const std::string& name, const std::string* before,
               const std::string* after) {
  for (const IntentRecord& r : records) {
    if (!r.delivery) continue;
    const Delivery& d = *r.delivery;
    const fs::path file = d.file.filename();
    const std::string stem = file.stem().string() + "_KAYDEDILEMEYEN", ext = file.extension().string();
    const bool beside_name = name.starts_with(stem) && name.ends_with(ext) && name.size() >= stem.size() + ext.size();
    if (beside_name && before && !after && *before == d.bytes) return true;
    if (!after || *after != d.bytes) continue;
    if (name == file.string() && (before ? text_hash(*before) == d.old_hash : d.old_hash.empty())) return true;
    if (!before && beside_name) {
      const std::string_view n = std::string_view(name).substr(stem.size(), name.size() - stem.size() - ext.size());
      if (n.empty() || (n.size() >= 2 && n[0] == '_' && std::all_of(n.begin() + 1, n.end(), [](char c) { return c >= '0' && c <= '9'; }))) return true;
    }
  }
  return false;
}

// Each target that changed got, or lost, the bytes of a file of its change in
// that folder, or is a delivered set file.
void check_targets(const Files& before, const Files& after, const std::vector<IntentRecord>& records) {
  auto changed = [&](const std::string& name) {
    if (!is_target(name)) return;
    const auto b = before.find(name), a = after.find(name);
    if (b != before.end() && a != after.end() && b->second == a->second) return;
    if (delivered(records, name, b != before.end() ? &b->second : nullptr, a != after.end() ? &a->second : nullptr))
      return;
    const std::string& bytes = a != after.end() ? a->second : b->second;
    for (const auto& [other, content] : before)
      if (belongs_to(other, name) && content == bytes) return;
    std::abort();
  };
  for (const auto& entry : before) changed(entry.first);
  for (const auto& entry : after)
    if (!before.count(entry.first)) changed(entry.first);
}

void check_told(const std::vector<SettledSet>& settled, const std::vector<WaitingSave>& waiting) {
  auto folder_files = [](const FolderFiles& list) {
    for (const auto& [folder, files] : list) {
      if (!is_record_path(folder.string())) std::abort();
      for (const std::string& name : files)
        if (!plain_target(name)) std::abort();
    }
  };
  auto plain_path = [](const fs::path& p) {
    return plain_target(p.filename().string()) && is_record_path(p.parent_path().string());
  };
  for (const SettledSet& s : settled) {
    // A record damaged from outside: left as it is, and named with the second
    // names of its id and the writers' temporaries beside it (at every settling).
    if (s.unreadable) {
      if (s.files.empty() || !is_intent_name(s.files[0]) || !s.elsewhere.empty() || !s.left.empty()) std::abort();
      for (std::size_t i = 1; i < s.files.size(); ++i)
        if (!is_replace_set_name(s.files[i]) && !is_atomic_temp_name(s.files[i])) std::abort();
      continue;
    }
    if ((!s.kind.empty() && !is_set_kind(s.kind)) || (!s.id.empty() && s.id != kId) || s.own) std::abort();
    if (s.finished && s.changed_nothing) std::abort();
    // Told only of files it names, of a waiting version written into the data
    // folder now, or of a clean-up finished (a placed record without its outbox
    // file: its files are not looked at).
    if (s.cleaned_up && (s.finished || s.changed_nothing || !s.files.empty() || !s.elsewhere.empty()))
      std::abort();
    if (!s.cleaned_up && s.files.empty() && s.elsewhere.empty() && s.kept_beside.empty() && s.left.empty() &&
        s.warning.empty() && s.not_written.empty() && s.not_ended.empty() && s.not_delivered.empty() &&
        s.copy.empty())
      std::abort();
    if (!s.not_delivered.empty() && (s.finished || !plain_path(s.not_delivered))) std::abort();
    for (const std::string& name : s.files)
      if (!plain_target(name)) std::abort();
    for (const std::string& name : s.not_written)
      if (!s.interrupted || !plain_target(name)) std::abort();
    folder_files(s.elsewhere);
    folder_files(s.waiting);
    for (const fs::path& p : s.left)
      if (!plain_path(p)) std::abort();
    for (const auto& [kept, beside] : s.kept_beside)
      if (!plain_path(kept) || !plain_path(beside) || beside.filename().string().find("_KAYDEDILEMEYEN") == std::string::npos)
        std::abort();
  }
  for (const WaitingSave& w : waiting) {
    if (w.id != kId || (!w.kind.empty() && !is_set_kind(w.kind)) || !is_record_path(w.main_folder.string()))
      std::abort();
    for (const std::string& name : w.main_files)
      if (!plain_target(name)) std::abort();
    if (w.waiting.empty()) std::abort();
    folder_files(w.waiting);
  }
}

// Whether a watched file was opened while it was watched.
class OpenWatch {
public:
  explicit OpenWatch(const std::vector<fs::path>& files) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const fs::path& f : files)
      if (fd_ >= 0 && fs::exists(f)) ::inotify_add_watch(fd_, f.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool opened() const {
    alignas(inotify_event) char buf[4096];
    return fd_ >= 0 && ::read(fd_, buf, sizeof buf) > 0;
  }

private:
  int fd_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::FreshSession fresh;
  const std::uint8_t flags = data[0], more = data[1];
  // The home the folders lie in; moved, they lie in another one.
  const fs::path home = fuzz::scratch() / "home", moved_home = fuzz::scratch() / "moved" / "home",
                 outside = fuzz::scratch() / "OUTSIDE";
  std::error_code ec;
  for (const fs::path& d : {home, moved_home.parent_path()}) fs::remove_all(d, ec);
  fs::path dir = home / "set", second = home / "set2", copy = home / "copy", odd = home / kOddFolder;
  for (const fs::path& d : {dir, second, copy, odd}) fs::create_directories(d);
  put(outside, "outside");

  // Each target with a new file and an old file of a change (B.DBF only an old
  // one, C.DBF only a new one), under today's names and the second layout's,
  // and the first layout's temporaries and second names. Every file holds 5
  // bytes but Z.DBF, which no record of its size names unless the input does.
  const bool linked = flags & kLinkedOld;
  auto target = [&](const fs::path& folder, const std::string& name, const char* stem, bool with_new) {
    put(folder / name, std::string(stem) + " old");
    for (const std::string& tag : {std::string(kId), std::string("1000001")})
      if (with_new) put(folder / new_name_of(name, tag), std::string(stem) + " new");
    for (const std::string& tag : {std::string(kId), std::string("1000002")}) {
      const fs::path old = folder / old_name_of(name, tag);
      if (linked) fs::create_hard_link(folder / name, old, ec);
      if (!linked || ec) put(old, std::string(stem) + (linked ? " old" : " was"));
    }
  };
  target(dir, "A.DBF", "A", true);
  target(dir, "B.DBF", "B", false);
  target(dir, kOddTarget, "T", true);
  for (const std::string& tag : {std::string(kId), std::string("1000001")}) put(dir / new_name_of("C.DBF", tag), "C new");
  target(second, "S.QEN", "S", true);
  for (const auto& [folder, name] : {std::pair{dir, std::string("A.DBF")}, std::pair{second, std::string("S.QEN")}}) {
    put(folder / ("." + name + ".~zvAbC123"), name.substr(0, 1) + " new");
    fs::create_hard_link(folder / name, folder / (".~" + name + ".7.old"), ec);
  }
  for (const fs::path& folder : {dir, second}) {
    put(folder / "Z.DBF", kZBytes);
    ::chmod((folder / "Z.DBF").c_str(), 0);
  }
  const int opened_choice = (more & kOpenedBits) >> 4;
  put(copy / "S.QEN", opened_choice == 3 ? "S mine" : "S old");
  put(odd / "S.QEN", "S old");

  static constexpr const char* kStates[] = {"pending", "forward", "back", "sideways"};
  std::string second_sum;
  {
    CheckedFolder folder;
    if (folder.open(second, nullptr)) second_sum = folder_sum(folder, "N.QEN");
  }
  auto file_hash = [](const fs::path& p) { return text_hash(read(p)); };
  const Values values = {
      {"@HA", file_hash(dir / "A.DBF")},
      {"@HB", file_hash(dir / "B.DBF")},
      {"@HN", file_hash(dir / new_name_of("A.DBF", kId))},
      {"@HO", file_hash(dir / old_name_of("A.DBF", kId))},
      {"@HK", file_hash(dir / old_name_of("B.DBF", kId))},
      {"@HC", file_hash(dir / new_name_of("C.DBF", kId))},
      {"@HQ", file_hash(second / "S.QEN")},
      {"@HT", file_hash(second / new_name_of("S.QEN", kId))},
      {"@HL", file_hash(second / old_name_of("S.QEN", kId))},
      {"@HZ", text_hash(kZBytes)},
      {"@HU", file_hash(dir / kOddTarget)},
      {"@HV", file_hash(dir / new_name_of(kOddTarget, kId))},
      {"@FS", second_sum},
      {"@H", home.string()},
      {"@XT", hex_of(read(second / new_name_of("S.QEN", kId)))},
      {"@XN", hex_of(read(dir / new_name_of("A.DBF", kId)))},
      {"@XZ", hex_of(kZBytes)},
      {"@ID", kId},
      {"@ST", kStates[more & kStateBits]},
      {"@A", inode(dir / "A.DBF")},
      {"@B", inode(dir / "B.DBF")},
      {"@K", inode(dir / ".~A.DBF.7.old")},
      {"@S", inode(dir / ".A.DBF.~zvAbC123")},
      {"@Q", inode(second / "S.QEN")},
      {"@L", inode(second / ".~S.QEN.7.old")},
      {"@T", inode(second / ".S.QEN.~zvAbC123")},
      {"@D", dir.string()},
      {"@E", second.string()},
      {"@C", copy.string()},
      {"@W", hex_of(odd.string())},
  };
  const std::string_view input = fuzz::bytes(data + 2, size - 2);
  const std::size_t split = input.find("@PART\n");
  const std::string main_text = expand(input.substr(0, split), values);
  const std::string part_text = split == std::string_view::npos ? main_text : expand(input.substr(split + 6), values);
  check_record(main_text);
  if (split != std::string_view::npos) check_record(part_text);
  std::vector<IntentRecord> records;
  for (const std::string* text : {&main_text, &part_text}) {
    IntentRecord r;
    if (read_as_settling_does(*text, &r)) records.push_back(std::move(r));
  }
  const bool z_readable = may_read_z(records);

  const std::string main_name = flags & kPidName ? ".~zvset.1" : record_name(kId);
  if (flags & kMainInFirst) put(dir / main_name, main_text);
  if (flags & kPartInFirst) put(dir / part_name(kId), part_text);
  if (flags & kMainInSecond) put(second / main_name, main_text);
  if (flags & kPartInSecond) put(second / part_name(kId), part_text);
  if (more & kEmptySecond)
    for (const auto& [name, bytes] : snapshot(second))
      if (name != main_name && name != part_name(kId)) fs::remove(second / name);
  // The whole home moved (a new machine, a backup restored elsewhere): the
  // records name the paths where it was.
  if (more & kHomeMoved) {
    fs::create_directories(moved_home.parent_path());
    fs::rename(home, moved_home);
    dir = moved_home / "set";
    second = moved_home / "set2";
    copy = moved_home / "copy";
    odd = moved_home / kOddFolder;
  }
  const fs::path aside = second.string() + ".aside";
  const fs::path opened = opened_choice == 0 ? fs::path() : (opened_choice == 1 ? second : copy) / "S.QEN";

  replace_set_testing::no_hard_links = more & kNoHardLinks;
  std::vector<SettledSet> settled;
  std::vector<WaitingSave> waiting;
  std::string error;
  auto delivered_outside_home = [&](const fs::path& file) {
    return std::any_of(records.begin(), records.end(), [&](const IntentRecord& r) {
      return r.delivery && r.delivery->home.empty() && r.delivery->file == file;
    });
  };
  // One settling (or stopping the asking) with what it may change checked.
  auto settle = [&](const std::function<bool()>& run) {
    const Files first_before = snapshot(dir), second_before = snapshot(second), copy_before = snapshot(copy),
                odd_before = snapshot(odd);
    const std::size_t told = settled.size(), told_waiting = waiting.size();
    bool ok = false;
    {
      const OpenWatch watch({dir / "Z.DBF", second / "Z.DBF", aside / "Z.DBF"});
      ok = run();
      if (watch.opened() && !z_readable) std::abort();
    }
    check_targets(first_before, snapshot(dir), records);
    check_targets(second_before, snapshot(second), records);
    check_targets(copy_before, snapshot(copy), records);
    check_targets(odd_before, snapshot(odd), records);
    if (read(outside) != "outside") std::abort();
    // Nothing written where the home was, but a set file a record delivers
    // there as one lying outside the home (a stick's).
    if ((more & kHomeMoved) && fs::exists(home) && !(fs::is_regular_file(home) && delivered_outside_home(home)))
      std::abort();
    check_told({settled.begin() + std::ptrdiff_t(told), settled.end()},
               {waiting.begin() + std::ptrdiff_t(told_waiting), waiting.end()});
    return ok;
  };
  // A settling as the programs begin one: a change of the folder (its write
  // lock taken, then what was left there settled).
  auto settled_in_a_change = [&](const fs::path& folder, const Settling& how) {
    FolderChange change;
    const bool ok = change.begin({{folder, FolderChange::Use::Write, how}}, &error);
    for (SettledSet& s : change.take_settled()) settled.push_back(std::move(s));
    waiting.insert(waiting.end(), change.waiting().begin(), change.waiting().end());
    return ok;
  };
  auto settle_first = [&] {
    // The user answers Evet to a copy of a waiting set file getting its new bytes.
    return settle([&] {
      return settled_in_a_change(dir, Settling{true, opened, [](const fs::path&, const fs::path&) { return true; }});
    });
  };
  // The second folder's settling: unless a main record lies there too, only
  // the second folder may change; the copy and the fourth folder never do.
  auto settle_second = [&] {
    const Files first_before = snapshot(dir), copy_before = snapshot(copy), odd_before = snapshot(odd);
    const bool ok = settle([&] { return settled_in_a_change(second, Settling{}); });
    if (!(flags & kMainInSecond) && snapshot(dir) != first_before) std::abort();
    if (snapshot(copy) != copy_before || snapshot(odd) != odd_before) std::abort();
    return ok;
  };

  Files aside_before;
  const bool away = flags & kSecondAway;
  bool all_ok = true;
  if (more & kSecondFirst) all_ok = settle_second();
  if (away) {
    fs::rename(second, aside);
    aside_before = snapshot(aside);
  }
  all_ok = settle_first() && all_ok;
  if (flags & kStopAsking) {
    // Only the record changes.
    Files before = snapshot(dir);
    settle([&] { return stop_asking(dir, kId, &error); });
    Files after = snapshot(dir);
    before.erase(record_name(kId));
    after.erase(record_name(kId));
    if (after != before) std::abort();
  }
  if (away) {
    if (snapshot(aside) != aside_before) std::abort();
    fs::rename(aside, second);
  }
  all_ok = settle_second() && all_ok;

  // Whatever was settled stays settled: once the folder settled first is
  // settled again (as the next start follows a set's opening), a further
  // opening of both changes no file and tells nothing. (A copy damaged
  // otherwise than cut short is removed by its own folder's settling, which
  // lets the other folder finish only at its next settling. The last opening
  // may still remove a stray copy the one before kept because the other
  // folder's copy explained it then, or a part the main folder's settling ends.)
  if (all_ok && !away) {
    if (!(more & kSecondFirst)) all_ok = settle_first();  // else settled second, first, second already
    auto files_of = [](const fs::path& d) {
      Files f = snapshot(d);
      std::erase_if(f, [](const auto& e) { return is_replace_record_name(e.first); });
      return f;
    };
    const Files first_settled = files_of(dir), second_settled = files_of(second), copy_settled = files_of(copy),
                odd_settled = files_of(odd);
    auto changes = [&] { return std::count_if(settled.begin(), settled.end(), [](const SettledSet& s) { return !s.unreadable; }); };
    const auto told = changes();
    settle_first();
    settle_second();
    if (all_ok && (files_of(dir) != first_settled || files_of(second) != second_settled ||
                   files_of(copy) != copy_settled || files_of(odd) != odd_settled || changes() != told))
      std::abort();
  }
  replace_set_testing::no_hard_links = false;
  return 0;
}
