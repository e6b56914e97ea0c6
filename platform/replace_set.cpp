#include "platform/replace_set.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <set>

#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace zeva {

namespace replace_set_testing {
std::function<void(const std::string& step)> step;
bool no_hard_links = false;
} // namespace replace_set_testing

namespace {

constexpr const char* kIntentPrefix = ".~zvset.";
constexpr const char* kPartPrefix = ".~zvpart.";
constexpr const char* kHeader1 = "zeva-set 1";
constexpr const char* kHeader2 = "zeva-set 2";
constexpr std::size_t kIdChars = 32;
constexpr std::size_t kHashChars = 64;
constexpr off_t kRecordLimit = 1 << 20;

void step(const std::string& name) {
  if (replace_set_testing::step) replace_set_testing::step(name);
}

// The changes a failed commit of this process left for a later settling.
std::mutex own_mutex;
std::set<std::string>& own_ids() {
  static std::set<std::string> ids;
  return ids;
}
bool is_own(const std::string& id) {
  std::lock_guard lock(own_mutex);
  return own_ids().count(id) > 0;
}

bool is_all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_lower_hex(std::string_view s, std::size_t size) {
  if (s.size() != size) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

// libsodium picks its fastest code once, before the first hash.
void sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
}

std::string text_hash(std::string_view text) {
  sodium_ready();
  unsigned char out[kHashChars / 2];
  crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
  return hex(out, sizeof out);
}

void random_bytes(unsigned char* bytes, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::getrandom(bytes + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += std::size_t(r);
  }
  if (got < n) randombytes_buf(bytes + got, n - got);
}

std::string new_id() {
  sodium_ready();
  unsigned char bytes[kIdChars / 2];
  random_bytes(bytes, sizeof bytes);
  return hex(bytes, sizeof bytes);
}

// The second names of a change: ".~<target>.<digits>.old" for the old file,
// ".~<target>.<digits>.new" for the new one once the change's record is written.
bool is_change_name_of(const std::string& name, const std::string& target, const char* tail) {
  const std::string head = ".~" + target + ".";
  if (name.size() <= head.size() + 4 || name.compare(0, head.size(), head) != 0) return false;
  if (name.compare(name.size() - 4, 4, tail) != 0) return false;
  return is_all_digits(std::string_view(name).substr(head.size(), name.size() - head.size() - 4));
}
bool is_kept_name_of(const std::string& kept, const std::string& target) {
  return is_change_name_of(kept, target, ".old");
}
bool is_new_name_of(const std::string& name, const std::string& target) {
  return is_change_name_of(name, target, ".new");
}

bool is_change_name(const std::string& name) {
  if (name.size() < 2 + 1 + 1 + 1 + 4 || name.compare(0, 2, ".~") != 0) return false;
  if (name.compare(name.size() - 4, 4, ".old") != 0 && name.compare(name.size() - 4, 4, ".new") != 0) return false;
  const std::string inner = name.substr(2, name.size() - 6);  // <target>.<digits>
  const std::size_t dot = inner.rfind('.');
  return dot != std::string::npos && dot > 0 && is_all_digits(std::string_view(inner).substr(dot + 1));
}

// ".~zvset.<pid>" (the earlier layout) or ".~zvset.<id>".
bool is_intent_name(const std::string& name) {
  const std::string prefix = kIntentPrefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view rest = std::string_view(name).substr(prefix.size());
  return is_all_digits(rest) || is_lower_hex(rest, kIdChars);
}

bool is_part_name(const std::string& name) {
  const std::string prefix = kPartPrefix;
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         is_lower_hex(std::string_view(name).substr(prefix.size()), kIdChars);
}

// The temporary of the atomic writer for `target`: ".<target>.~zv" + 6 characters.
bool is_staged_name_of(const std::string& staged, const std::string& target) {
  const std::string head = "." + target;
  return is_atomic_temp_name(staged) && staged.size() == head.size() + 4 + 6 &&
         staged.compare(0, head.size(), head) == 0;
}

bool is_file_of_ours(const std::string& name) {
  return is_intent_name(name) || is_part_name(name) || is_change_name(name) || is_atomic_temp_name(name);
}

// A second name no other process picks: the process id and six random digits.
std::string change_name(const std::string& target, const char* tail) {
  unsigned char bytes[4];
  random_bytes(bytes, sizeof bytes);
  using U = unsigned long;
  const U r = (U(bytes[0]) << 24 | U(bytes[1]) << 16 | U(bytes[2]) << 8 | U(bytes[3])) % 1000000UL;
  std::string digits = std::to_string(r);
  digits.insert(0, 6 - digits.size(), '0');
  return ".~" + target + "." + std::to_string(::getpid()) + digits + tail;
}

// A file of a folder as a settling sees it: never through a link, never
// waiting on what is no file.
struct Seen {
  bool exists = false, regular = false, ours = false;
  unsigned long long inode = 0, size = 0;
  std::string hash;  // of a regular file's bytes; "" when unread
};

Seen see(int dirfd, const std::string& name, bool read = true) {
  Seen s;
  struct stat st {};
  if (name.empty() || ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return s;
  s.exists = true;
  if (!S_ISREG(st.st_mode)) return s;
  s.regular = true;
  s.ours = st.st_uid == ::geteuid();
  s.inode = st.st_ino;
  s.size = static_cast<unsigned long long>(st.st_size);
  if (!read) return s;
  sodium_ready();
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return s;
  struct stat fst {};
  if (::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode)) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashChars / 2);
    std::vector<unsigned char> chunk(1 << 16);
    bool ok = true;
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      crypto_generichash_update(&state, chunk.data(), std::size_t(n));
    }
    unsigned char out[kHashChars / 2];
    crypto_generichash_final(&state, out, sizeof out);
    if (ok) s.hash = hex(out, sizeof out);
  }
  ::close(fd);
  return s;
}

bool holds(const Seen& s, const std::string& hash) { return s.regular && !hash.empty() && s.hash == hash; }
// One of ours holding the bytes recorded: a temporary or a second name the change wrote.
bool ours_holding(const Seen& s, const std::string& hash) { return s.ours && holds(s, hash); }

bool parse_number(std::string_view s, unsigned long long* v) {
  if (!is_all_digits(s)) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return ec == std::errc() && p == s.data() + s.size();
}

std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(sep, start);
    parts.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string failure(const CheckedFolder& folder, const std::string& name, int err) {
  return (folder.path() / name).string() + ": " + os_error_text(err);
}

bool same_folder(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// How a record names a folder: its absolute path, without "." or ".." and
// without a trailing "/".
std::string record_name_of(const CheckedFolder& folder) {
  std::error_code ec;
  std::string text = fs::absolute(folder.path(), ec).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool valid_entry_names(const IntentEntry& e, int version) {
  if (!is_plain_file_name(e.target) || is_file_of_ours(e.target)) return false;
  if (e.put && !(version == 1 ? is_staged_name_of(e.staged, e.target) : is_new_name_of(e.staged, e.target)))
    return false;
  if (!e.kept.empty() && !is_kept_name_of(e.kept, e.target)) return false;
  return true;
}

// ---- the earlier layout -------------------------------------------------------------------------

bool parse_record_1(const std::vector<std::string_view>& lines, IntentRecord* r) {
  std::size_t first = 1;
  if (lines.size() > 2 && lines[1].starts_with("kind\t")) {
    const std::string k(lines[1].substr(5));
    if (!is_set_kind(k)) return false;
    r->kind = k;
    first = 2;
  }
  // A record of several folders: each folder's line, then its entries.
  const bool several = first + 1 < lines.size() && lines[first].starts_with("folder\t");
  std::vector<std::string> named;
  std::size_t in_folder = 0;  // entries of the folder named last
  for (std::size_t i = first; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> f = split(lines[i], '\t');
    if (several && f.size() == 2 && f[0] == "folder") {
      const std::string path(f[1]);
      if (!is_record_folder(path) || (!named.empty() && in_folder == 0)) return false;
      for (const std::string& other : named)
        if (other == path) return false;
      named.push_back(path);
      in_folder = 0;
      continue;
    }
    IntentEntry e;
    std::string_view kept;
    if (f.size() == 7 && f[0] == "put") {
      e.target = std::string(f[1]);
      e.staged = std::string(f[2]);
      if (!parse_number(f[3], &e.new_inode) || !parse_number(f[4], &e.new_size) || e.new_inode == 0) return false;
      kept = f[5];
      if (!parse_number(f[6], &e.old_inode)) return false;
    } else if (f.size() == 4 && f[0] == "drop") {
      e.put = false;
      e.target = std::string(f[1]);
      kept = f[2];
      if (!parse_number(f[3], &e.old_inode)) return false;
    } else {
      return false;
    }
    if (kept != "-") {
      e.kept = std::string(kept);
      if (e.kept.empty() || e.old_inode == 0) return false;
    } else if (e.old_inode != 0) {
      return false;
    }
    if (!valid_entry_names(e, 1)) return false;
    e.folder = several ? named.size() - 1 : 0;
    for (const IntentEntry& other : r->entries)
      if (other.folder == e.folder && other.target == e.target) return false;
    r->entries.push_back(std::move(e));
    ++in_folder;
  }
  if (several && (named.size() < 2 || in_folder == 0)) return false;
  for (const std::string& n : named) r->folders.emplace_back(n);
  return true;
}

std::string format_record_1(const IntentRecord& r) {
  std::string out = std::string(kHeader1) + "\n";
  if (is_set_kind(r.kind)) out += "kind\t" + r.kind + "\n";
  auto entry_line = [](const IntentEntry& e) {
    if (e.put)
      return "put\t" + e.target + "\t" + e.staged + "\t" + std::to_string(e.new_inode) + "\t" +
             std::to_string(e.new_size) + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" +
             std::to_string(e.old_inode) + "\n";
    return "drop\t" + e.target + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" + std::to_string(e.old_inode) + "\n";
  };
  if (r.folders.empty()) {
    for (const IntentEntry& e : r.entries) out += entry_line(e);
    return out;
  }
  for (std::size_t f = 0; f < r.folders.size(); ++f) {
    out += "folder\t" + r.folders[f].string() + "\n";
    for (const IntentEntry& e : r.entries)
      if (e.folder == f) out += entry_line(e);
  }
  return out;
}

// ---- the layout of today ------------------------------------------------------------------------

bool parse_record_2(const std::string& text, const std::vector<std::string_view>& lines, IntentRecord* r) {
  // The last line holds the hash of everything before it.
  if (lines.size() < 4) return false;
  const std::string_view end = lines[lines.size() - 2];
  if (!end.starts_with("end\t")) return false;
  const std::size_t before = text.size() - end.size() - 1;
  if (end.substr(4) != text_hash(std::string_view(text).substr(0, before))) return false;
  std::size_t i = 1;
  const std::size_t last = lines.size() - 2;
  auto field = [&](const char* key) -> std::optional<std::string_view> {
    const std::string head = std::string(key) + "\t";
    if (i < last && lines[i].starts_with(head)) return lines[i++].substr(head.size());
    return std::nullopt;
  };
  const auto id = field("id");
  if (!id || !is_lower_hex(*id, kIdChars)) return false;
  r->id = std::string(*id);
  if (const auto kind = field("kind")) {
    if (!is_set_kind(std::string(*kind))) return false;
    r->kind = std::string(*kind);
  }
  unsigned long long part = 0;
  const auto part_text = field("part");
  if (part_text && (!parse_number(*part_text, &part) || part == 0 || part > 64)) return false;
  while (const auto folder = field("folder")) {
    const std::string path(*folder);
    if (!is_record_folder(path) || r->folders.size() >= 64) return false;
    for (const fs::path& other : r->folders)
      if (other == path) return false;
    r->folders.emplace_back(path);
  }
  if (r->folders.size() == 1) return false;
  const std::size_t count = std::max<std::size_t>(1, r->folders.size());
  if (part_text && part >= r->folders.size()) return false;
  r->part = part_text ? int(part) : -1;
  for (; i < last; ++i) {
    const std::vector<std::string_view> f = split(lines[i], '\t');
    IntentEntry e;
    unsigned long long folder = 0;
    std::string_view kept, old_hash;
    if (f.size() == 7 && f[0] == "put") {
      e.target = std::string(f[2]);
      e.staged = std::string(f[3]);
      if (!is_lower_hex(f[4], kHashChars)) return false;
      e.new_hash = std::string(f[4]);
      kept = f[5];
      old_hash = f[6];
    } else if (f.size() == 5 && f[0] == "drop") {
      e.put = false;
      e.target = std::string(f[2]);
      kept = f[3];
      old_hash = f[4];
      if (kept == "-") return false;
    } else {
      break;
    }
    if (!parse_number(f[1], &folder) || folder >= count) return false;
    e.folder = std::size_t(folder);
    if ((kept == "-") != (old_hash == "-")) return false;
    if (kept != "-") {
      if (kept.empty() || !is_lower_hex(old_hash, kHashChars)) return false;
      e.kept = std::string(kept);
      e.old_hash = std::string(old_hash);
    }
    if (!valid_entry_names(e, 2)) return false;
    for (const IntentEntry& other : r->entries)
      if (other.folder == e.folder && other.target == e.target) return false;
    r->entries.push_back(std::move(e));
  }
  if (r->entries.empty()) return false;
  for (std::size_t f = 0; f < count; ++f)
    if (std::none_of(r->entries.begin(), r->entries.end(), [&](const IntentEntry& e) { return e.folder == f; }))
      return false;
  if (const auto decision = field("decision")) {
    if (r->part >= 0 || !(*decision == "forward" || *decision == "back" || *decision == "given_up")) return false;
    r->decision = std::string(*decision);
  }
  while (const auto settled = field("settled")) {
    unsigned long long n = 0;
    if (r->part >= 0 || r->decision.empty() || !parse_number(*settled, &n) || n >= count ||
        (!r->settled.empty() && n <= r->settled.back()))
      return false;
    r->settled.push_back(std::size_t(n));
  }
  return i == last;
}

std::string format_record_2(const IntentRecord& r) {
  std::string out = std::string(kHeader2) + "\nid\t" + r.id + "\n";
  if (is_set_kind(r.kind)) out += "kind\t" + r.kind + "\n";
  if (r.part > 0) out += "part\t" + std::to_string(r.part) + "\n";
  for (const fs::path& f : r.folders) out += "folder\t" + f.string() + "\n";
  for (const IntentEntry& e : r.entries) {
    const std::string kept = e.kept.empty() ? "-" : e.kept, old_hash = e.old_hash.empty() ? "-" : e.old_hash;
    if (e.put)
      out += "put\t" + std::to_string(e.folder) + "\t" + e.target + "\t" + e.staged + "\t" + e.new_hash + "\t" + kept +
             "\t" + old_hash + "\n";
    else
      out += "drop\t" + std::to_string(e.folder) + "\t" + e.target + "\t" + kept + "\t" + old_hash + "\n";
  }
  if (!r.decision.empty()) out += "decision\t" + r.decision + "\n";
  for (std::size_t s : r.settled) out += "settled\t" + std::to_string(s) + "\n";
  return out + "end\t" + text_hash(out) + "\n";
}

// The same change: the same id, kind, folders and entries (a part and the
// main record differ only in their part number, decision and settled folders).
bool same_change(const IntentRecord& a, const IntentRecord& b) {
  IntentRecord x = a, y = b;
  x.part = y.part = -1;
  x.decision.clear();
  y.decision.clear();
  x.settled.clear();
  y.settled.clear();
  return format_record_2(x) == format_record_2(y);
}

// ---- reading the copies -------------------------------------------------------------------------

// A record or part file as it lies in a folder.
struct Copy {
  bool exists = false, ours = false, live = false, whole = false;
  std::string text;  // up to the size limit
  IntentRecord record;
};

Copy read_copy(int dirfd, const std::string& name) {
  Copy c;
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return c;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    c.exists = true;
    c.ours = st.st_uid == ::geteuid();
    if (held_by_live_writer(fd)) {
      c.live = true;
    } else {
      c.text.assign(std::size_t(std::min<off_t>(st.st_size, kRecordLimit)), '\0');
      if (!read_all(fd, c.text.data(), c.text.size(), 0)) c.text.clear();
      c.whole = st.st_size <= kRecordLimit && parse_intent_record(c.text, &c.record);
    }
  }
  ::close(fd);
  return c;
}

// The folders a cut or lengthened copy still names on whole lines, and its part number.
std::vector<fs::path> folders_in_damaged(const std::string& text, int* part) {
  std::vector<fs::path> folders;
  *part = -1;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos && start < (1u << 16); start = end + 1) {
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.starts_with("folder\t") && is_record_folder(std::string(line.substr(7))))
      folders.emplace_back(std::string(line.substr(7)));
    unsigned long long n = 0;
    if (line.starts_with("part\t") && parse_number(line.substr(5), &n) && n < 64) *part = int(n);
  }
  return folders;
}

// ---- settling -----------------------------------------------------------------------------------

enum class Way { Forward, Back, GiveUp };

std::string way_name(Way w) { return w == Way::Forward ? "forward" : w == Way::Back ? "back" : "given_up"; }

struct FolderOutcome {
  bool ok = true;
  std::string error;               // the first step that failed
  bool replaced = false;           // a target held its new bytes (back): the change had begun here
  std::vector<std::string> left;   // targets left as they were found
};

// The first new file of the main folder whose bytes differ from the old
// ones: the commit point is its rename.
const IntentEntry* marker_of(const IntentRecord& r) {
  for (const IntentEntry& e : r.entries)
    if (e.folder == 0 && e.put && e.new_hash != e.old_hash) return &e;
  return nullptr;
}

std::vector<const IntentEntry*> entries_of(const IntentRecord& r, std::size_t folder) {
  std::vector<const IntentEntry*> list;
  for (const IntentEntry& e : r.entries)
    if (e.folder == folder) list.push_back(&e);
  return list;
}

// What the main folder decided: nullopt when it tells nothing (its folder is
// not there, or the marker holds bytes of neither side).
std::optional<Way> decide(const IntentRecord& r, const CheckedFolder* main, bool record_there,
                          const std::string& decision) {
  if (decision == "forward") return Way::Forward;
  if (decision == "back") return Way::Back;
  if (decision == "given_up") return Way::GiveUp;
  if (!main) return std::nullopt;
  Way way = record_there ? Way::Forward : Way::Back;
  if (const IntentEntry* m = marker_of(r)) {
    const Seen t = see(main->fd(), m->target);
    if (holds(t, m->new_hash)) way = Way::Forward;
    else if (m->old_hash.empty() ? !t.exists : holds(t, m->old_hash)) way = Way::Back;
    else return std::nullopt;
  }
  // A change whose new files of the main folder are not all there any more
  // cannot be finished: it goes back.
  if (way == Way::Forward)
    for (const IntentEntry* e : entries_of(r, 0))
      if (e->put && !holds(see(main->fd(), e->target), e->new_hash) &&
          !ours_holding(see(main->fd(), e->staged), e->new_hash))
        return Way::Back;
  return way;
}

// A second name for the bytes of `from`: a hard link, or where the file
// system has none (a FAT stick) a copy put in place whole. Never replaces
// what is at `to`.
bool second_name(const CheckedFolder& dir, const std::string& from, const std::string& to) {
  if (!replace_set_testing::no_hard_links && ::linkat(dir.fd(), from.c_str(), dir.fd(), to.c_str(), 0) == 0)
    return true;
  const int err = replace_set_testing::no_hard_links ? EPERM : errno;
  if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK && err != ENOSYS) return false;
  if (see(dir.fd(), to, false).exists) {
    errno = EEXIST;
    return false;
  }
  const int in = ::openat(dir.fd(), from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = in < 0 ? errno : EINVAL;
    if (in >= 0) ::close(in);
    errno = e;
    return false;
  }
  AtomicFileWriter w;
  bool ok = w.open(dir, to, FileAccess::Keep, unsigned(st.st_mode & 0777));
  std::vector<char> chunk(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = w.write(std::string_view(chunk.data(), std::size_t(n)));
  }
  ::close(in);
  if (ok && w.commit()) return true;
  errno = w.error_code() ? w.error_code() : EIO;
  return false;
}

// Puts a new file in place: renamed over the old one, or, where there was
// none, given the target's name beside its own, which stays until the change
// is done (what shows, going back, that the file there is the change's).
bool put_new(const CheckedFolder& dir, const IntentEntry& e) {
  if (e.kept.empty()) return second_name(dir, e.staged, e.target);
  return rename_file_at(dir.fd(), e.staged, e.target, dir.path() / e.target);
}

// Puts the entries of one folder forward or back. Nothing is removed,
// renamed or replaced without the change's own file beside it: a target is
// replaced only by the change's new file (forward) or its old file's second
// name (back), removed only when such a file holds its bytes, and only while
// it holds the recorded old or new bytes.
FolderOutcome settle_entries(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries, Way way) {
  FolderOutcome out;
  const int dfd = dir.fd();
  auto problem = [&](const std::string& name, int err) {
    if (out.ok) out.error = failure(dir, name, err);
    out.ok = false;
  };
  if (way == Way::GiveUp) return out;
  for (const IntentEntry* e : entries) {
    const Seen t = see(dfd, e->target);
    const bool target_old = e->old_hash.empty() ? !t.exists : holds(t, e->old_hash);
    const bool new_there = e->put && ours_holding(see(dfd, e->staged), e->new_hash);
    const bool old_there = !e->kept.empty() && ours_holding(see(dfd, e->kept), e->old_hash);
    if (e->put && way == Way::Forward) {
      if (holds(t, e->new_hash)) continue;
      if (!new_there || !target_old) out.left.push_back(e->target);
      else if (!put_new(dir, *e)) problem(e->target, errno);
    } else if (e->put) {
      if (!holds(t, e->new_hash) || e->new_hash == e->old_hash) continue;
      out.replaced = true;
      if (e->old_hash.empty() ? !new_there : !old_there) out.left.push_back(e->target);
      else if (e->old_hash.empty() ? ::unlinkat(dfd, e->target.c_str(), 0) != 0
                                   : !rename_file_at(dfd, e->kept, e->target, dir.path() / e->target))
        problem(e->target, errno);
    } else if (way == Way::Forward) {
      if (!target_old) continue;
      if (!old_there) out.left.push_back(e->target);
      else if (::unlinkat(dfd, e->target.c_str(), 0) != 0) problem(e->target, errno);
    } else if (!t.exists) {
      out.replaced = true;
      if (!old_there) out.left.push_back(e->target);
      else if (!rename_file_at(dfd, e->kept, e->target, dir.path() / e->target)) problem(e->target, errno);
    }
  }
  dir.sync();
  return out;
}

// Removes the new files' and the old files' second names of the entries:
// ours, holding the recorded bytes.
void clean_entries(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries) {
  for (const IntentEntry* e : entries) {
    if (!e->staged.empty() && ours_holding(see(dir.fd(), e->staged), e->new_hash))
      ::unlinkat(dir.fd(), e->staged.c_str(), 0);
    if (!e->kept.empty() && ours_holding(see(dir.fd(), e->kept), e->old_hash)) ::unlinkat(dir.fd(), e->kept.c_str(), 0);
  }
  dir.sync();
}

bool remove_copy(const CheckedFolder& dir, const std::string& name) {
  const Seen s = see(dir.fd(), name, false);
  if (!s.exists) return true;
  if (!s.ours) return false;
  const bool ok = ::unlinkat(dir.fd(), name.c_str(), 0) == 0 || errno == ENOENT;
  dir.sync();
  return ok;
}

bool write_copy(const CheckedFolder& dir, const std::string& name, const std::string& text, int* held_fd = nullptr,
                std::string* error = nullptr) {
  AtomicFileWriter w;
  if (!w.open(dir, name) || !w.write(text) || !w.commit()) {
    // The record's own name is nothing the user knows: the folder and the reason.
    if (error) *error = dir.path().string() + ": kaydetmenin kaydı yazılamadı: " + os_error_text(w.error_code());
    return false;
  }
  if (held_fd) *held_fd = w.release();
  return true;
}

std::vector<std::string> targets_of(const std::vector<const IntentEntry*>& entries) {
  std::vector<std::string> names;
  for (const IntentEntry* e : entries) names.push_back(e->target);
  return names;
}

struct Telling {
  std::vector<SettledSet>* settled;
  std::vector<WaitingSave>* waiting;
};

// Settles the change of version 2 whose copy `name` lies in `here`. False with
// *error when a file of a folder that is there could not be put in place.
bool settle_change(const CheckedFolder& here, const std::string& name, const Copy& copy, Telling tell,
                   std::string* error) {
  const bool main_copy = is_intent_name(name);
  const std::string id = name.substr(std::string(main_copy ? kIntentPrefix : kPartPrefix).size());
  if (copy.whole && copy.record.id != id) return true;  // not the copy of this name: left as it is

  // The description: this copy's, or when it is damaged the other side's.
  std::optional<IntentRecord> change;
  std::optional<Copy> main_elsewhere;  // the main record, read from its folder (for a part)
  if (copy.whole) change = copy.record;
  int damaged_part = -1;
  if (!copy.whole) {
    for (const fs::path& f : folders_in_damaged(copy.text, &damaged_part)) {
      CheckedFolder other;
      if (!other.open(f, nullptr) || same_folder(other.fd(), here.fd())) continue;
      const Copy c = read_copy(other.fd(), main_copy ? part_name(id) : record_name(id));
      if (c.whole && c.ours && c.record.id == id) {
        change = c.record;
        change->part = -1;
        change->decision.clear();
        change->settled.clear();
        break;
      }
    }
    // Nothing left to tell what the change was: the copy goes (the change's
    // own files stay, for a copy elsewhere that may still name them).
    if (!change) {
      remove_copy(here, name);
      return true;
    }
  }
  IntentRecord& r = *change;
  const std::size_t count = std::max<std::size_t>(1, r.folders.size());
  if (r.folders.empty() && !main_copy) return true;

  // The folders: `here` and every other one the record names, opened and checked.
  std::vector<CheckedFolder> opened(count);
  std::vector<const CheckedFolder*> dirs(count, nullptr);
  std::size_t self = 0;
  if (!main_copy) {
    int part = copy.whole ? copy.record.part : damaged_part;
    for (std::size_t i = 1; part <= 0 && i < count; ++i) {
      CheckedFolder named;
      if (named.open(r.folders[i], nullptr) && same_folder(named.fd(), here.fd())) part = int(i);
    }
    if (part <= 0 || std::size_t(part) >= count) return true;
    self = std::size_t(part);
  }
  dirs[self] = &here;
  for (std::size_t i = 0; i < count; ++i) {
    if (i == self) continue;
    if (opened[i].open(r.folders[i], nullptr)) dirs[i] = &opened[i];
  }
  // A record of a folder it does not name as its own (a data folder copied
  // whole from elsewhere) is no change of this folder.
  if (main_copy && !r.folders.empty()) {
    CheckedFolder named;
    if (!named.open(r.folders[0], nullptr) || !same_folder(named.fd(), here.fd())) {
      clean_entries(here, entries_of(r, 0));
      remove_copy(here, name);
      return true;
    }
  }
  // One folder named twice, under two spellings or through a link: not ours.
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (dirs[i] && dirs[j] && same_folder(dirs[i]->fd(), dirs[j]->fd())) return true;

  // The main record, when this is a part: what it decided, and which folders are done.
  bool record_there = main_copy;
  std::string decision;
  std::vector<std::size_t> settled_before;
  const Copy* main_record = main_copy ? &copy : nullptr;
  if (!main_copy && dirs[0]) {
    main_elsewhere = read_copy(dirs[0]->fd(), record_name(id));
    if (main_elsewhere->live) return true;  // its process is still at work
    if (main_elsewhere->exists && main_elsewhere->ours) main_record = &*main_elsewhere;
  }
  if (main_record) {
    record_there = true;
    if (main_record->whole && same_change(main_record->record, r)) {
      decision = main_record->record.decision;
      settled_before = main_record->record.settled;
    }
  }
  auto done_before = [&](std::size_t i) {
    return std::find(settled_before.begin(), settled_before.end(), i) != settled_before.end();
  };

  // A folder takes part when it holds this change's own copy, or its own
  // temporaries or second names.
  std::vector<bool> present(count, false), has_copy(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    if (!dirs[i]) continue;
    if (i == self) {
      present[i] = has_copy[i] = true;
      continue;
    }
    bool own_files = false;
    for (const IntentEntry* e : entries_of(r, i))
      own_files = own_files || ours_holding(see(dirs[i]->fd(), e->staged), e->new_hash) ||
                  (!e->kept.empty() && ours_holding(see(dirs[i]->fd(), e->kept), e->old_hash));
    if (i == 0) {
      const Seen c = see(dirs[i]->fd(), record_name(id), false);
      has_copy[i] = c.regular && c.ours;
    } else {
      // A file under the part's name that is no copy of this change (a
      // stand-in at the folder's path) does not make the folder the change's;
      // a damaged copy does where the folder also holds the change's own files.
      const Copy c = read_copy(dirs[i]->fd(), part_name(id));
      has_copy[i] = c.exists && c.ours && (c.whole ? same_change(c.record, r) : own_files);
    }
    present[i] = has_copy[i] || own_files;
  }

  std::optional<Way> way = decide(r, present[0] ? dirs[0] : nullptr, record_there, decision);
  if (!way) {
    // The main folder tells nothing. Without its record the change is over
    // there: what is left here is cleaned, the targets as they are.
    if (record_there) return true;
    way = Way::GiveUp;
  }
  // A folder that holds nothing of the change has nothing left to do when its
  // targets already are what the decision makes them: going forward, all hold
  // their new bytes; going back, none does (a stand-in at the folder's path
  // is then left as it is, and a part that comes back later settles itself).
  if (*way != Way::GiveUp)
    for (std::size_t i = 0; i < count; ++i) {
      if (present[i] || !dirs[i]) continue;
      bool done = true;
      for (const IntentEntry* e : entries_of(r, i)) {
        const Seen t = see(dirs[i]->fd(), e->target);
        if (*way == Way::Forward) done = done && (e->put ? holds(t, e->new_hash) : !t.exists);
        else done = done && (e->put ? !holds(t, e->new_hash) || e->new_hash == e->old_hash : t.exists);
      }
      present[i] = done;
    }

  // Each folder that is there and not done before goes the way decided.
  std::vector<std::size_t> now;
  bool replaced = false;
  SettledSet told;
  told.kind = r.kind;
  told.id = id;
  told.finished = *way == Way::Forward;
  told.given_up = decision == "given_up";
  told.own = is_own(id);
  for (std::size_t i = 0; i < count; ++i) {
    if (!present[i] || done_before(i)) continue;
    const std::vector<const IntentEntry*> entries = entries_of(r, i);
    const FolderOutcome out = settle_entries(*dirs[i], entries, *way);
    if (!out.ok) {
      // Every copy stays, with the files it needs. A failure in this folder
      // is the settling's; another folder (a disk made read-only) waits, as a
      // missing one does.
      if (i == self) {
        if (error) *error = out.error;
        return false;
      }
      present[i] = false;
      continue;
    }
    replaced = replaced || out.replaced;
    for (const std::string& t : out.left) told.left.push_back(dirs[i]->path() / t);
    now.push_back(i);
  }
  for (std::size_t i : now) clean_entries(*dirs[i], entries_of(r, i));

  std::vector<std::size_t> waiting;
  for (std::size_t i = 0; i < count; ++i)
    if (!present[i] && !done_before(i)) waiting.push_back(i);
  // The parts of the folders settled now go; the record goes when no folder
  // waits, else it keeps the decision and the folders done. A copy that cannot
  // be removed (a folder made read-only) is tried again next time, and told
  // of only then.
  bool copies_gone = true;
  for (std::size_t i : now)
    if (i > 0 && has_copy[i]) copies_gone = remove_copy(*dirs[i], part_name(id)) && copies_gone;
  if (dirs[0] && present[0] && record_there) {
    if (waiting.empty()) {
      copies_gone = remove_copy(*dirs[0], record_name(id)) && copies_gone;
    } else if (!now.empty() || decision.empty()) {
      IntentRecord kept = r;
      kept.part = -1;
      kept.decision = way_name(*way);
      kept.settled = settled_before;
      for (std::size_t i : now) kept.settled.push_back(i);
      std::sort(kept.settled.begin(), kept.settled.end());
      copies_gone = write_copy(*dirs[0], record_name(id), format_record_2(kept)) && copies_gone;
    }
  }
  if (copies_gone && !now.empty() && tell.settled) {
    told.changed_nothing = *way != Way::Forward && !told.given_up && !replaced;
    for (std::size_t i : now) {
      std::vector<std::string> names = targets_of(entries_of(r, i));
      if (i == self) {
        told.files = std::move(names);
      } else {
        told.elsewhere.emplace_back(r.folders[i], std::move(names));
      }
    }
    if (*way != Way::GiveUp)
      for (std::size_t i : waiting) told.waiting.emplace_back(r.folders[i], targets_of(entries_of(r, i)));
    tell.settled->push_back(std::move(told));
  }
  if (main_copy && !waiting.empty() && *way != Way::GiveUp && tell.waiting) {
    WaitingSave w;
    w.id = id;
    w.kind = r.kind;
    w.forward = *way == Way::Forward;
    w.main_folder = r.folders.empty() ? here.path() : r.folders[0];
    w.main_files = targets_of(entries_of(r, 0));
    for (std::size_t i : waiting) w.waiting.emplace_back(r.folders[i], targets_of(entries_of(r, i)));
    tell.waiting->push_back(std::move(w));
  }
  return true;
}

// ---- settling records of the earlier layout -----------------------------------------------------

using Folders = std::vector<const CheckedFolder*>;

bool all_there_1(const Folders& dirs, const std::vector<IntentEntry>& entries) {
  for (const IntentEntry& e : entries) {
    if (!e.put) continue;
    const int dfd = dirs[e.folder]->fd();
    const Seen staged = see(dfd, e.staged, false), target = see(dfd, e.target, false);
    if (!((staged.inode == e.new_inode && staged.size == e.new_size && staged.ours) || target.inode == e.new_inode))
      return false;
  }
  return true;
}

// The earlier layout names files by inode: only our own files of those
// inodes are renamed or removed, and a target only when the change made a
// second name of it.
bool settle_1(const Folders& dirs, const std::vector<IntentEntry>& entries, bool forward, std::string* error) {
  bool ok = true;
  for (const IntentEntry& e : entries) {
    const CheckedFolder& folder = *dirs[e.folder];
    const int dfd = folder.fd();
    auto problem = [&](const std::string& name, int err) {
      if (ok && error) *error = failure(folder, name, err);
      ok = false;
    };
    const Seen target = see(dfd, e.target, false);
    const Seen kept = e.kept.empty() ? Seen{} : see(dfd, e.kept, false);
    const bool kept_whole = e.old_inode != 0 && kept.inode == e.old_inode && kept.ours;
    if (forward) {
      if (e.put) {
        if (target.inode == e.new_inode) continue;  // renamed before the process died
        if (e.old_inode != 0 && !kept_whole) continue;
        if (!rename_file_at(dfd, e.staged, e.target, folder.path() / e.target)) problem(e.target, errno);
      } else if (kept_whole && target.inode == e.old_inode) {
        if (::unlinkat(dfd, e.target.c_str(), 0) != 0) problem(e.target, errno);
      }
      continue;
    }
    if (e.put) {
      // A target that had no old file is left: nothing of the change beside
      // it shows that it is the change's (its inode alone does not).
      if (target.inode == e.new_inode && target.inode != 0 && target.ours && e.old_inode != 0) {
        if (kept_whole) {
          if (!rename_file_at(dfd, e.kept, e.target, folder.path() / e.target)) problem(e.target, errno);
        } else {
          problem(e.kept, ENOENT);
        }
      }
      const Seen staged = see(dfd, e.staged, false);
      if (staged.inode != 0 && staged.inode == e.new_inode && staged.ours) ::unlinkat(dfd, e.staged.c_str(), 0);
    } else if (!target.exists && kept_whole) {
      if (!rename_file_at(dfd, e.kept, e.target, folder.path() / e.target)) problem(e.target, errno);
    }
  }
  for (const CheckedFolder* folder : dirs) folder->sync();
  if (!ok) return false;
  for (const IntentEntry& e : entries) {
    const Seen kept = e.kept.empty() ? Seen{} : see(dirs[e.folder]->fd(), e.kept, false);
    if (kept.ours && kept.inode == e.old_inode) ::unlinkat(dirs[e.folder]->fd(), e.kept.c_str(), 0);
  }
  return true;
}

bool settle_change_1(const CheckedFolder& here, const std::string& name, const Copy& copy, Telling tell,
                     std::string* error) {
  if (!copy.whole) {
    remove_copy(here, name);  // not a record of ours (records are written whole): nothing to act on
    return true;
  }
  const IntentRecord& r = copy.record;
  std::vector<CheckedFolder> others(r.folders.size());
  Folders dirs{&here};
  std::size_t self = 0;
  if (!r.folders.empty()) {
    // Acted on only when every folder it names holds the same copy.
    dirs.assign(r.folders.size(), nullptr);
    bool found = false;
    for (std::size_t i = 0; i < r.folders.size(); ++i) {
      if (!others[i].open(r.folders[i], nullptr)) return true;
      dirs[i] = &others[i];
      if (same_folder(others[i].fd(), here.fd())) {
        if (found) return true;
        found = true;
        self = i;
      } else {
        const Copy c = read_copy(others[i].fd(), name);
        if (!c.ours || c.live || c.text != copy.text) return true;
      }
    }
    if (!found) {
      remove_copy(here, name);  // its folders are not this one (a copy of another folder)
      return true;
    }
  }
  const bool forward = all_there_1(dirs, r.entries);
  if (!settle_1(dirs, r.entries, forward, error)) return false;
  for (std::size_t i = 0; i < dirs.size(); ++i)
    if (i != self) remove_copy(*dirs[i], name);
  remove_copy(here, name);
  if (tell.settled) {
    SettledSet done;
    done.kind = r.kind;
    done.finished = forward;
    for (const IntentEntry& e : r.entries)
      if (e.folder == self) done.files.push_back(e.target);
    for (std::size_t i = 0; i < r.folders.size(); ++i) {
      if (i == self) continue;
      std::vector<std::string> files;
      for (const IntentEntry& e : r.entries)
        if (e.folder == i) files.push_back(e.target);
      done.elsewhere.emplace_back(r.folders[i], std::move(files));
    }
    tell.settled->push_back(std::move(done));
  }
  return true;
}

} // namespace

std::string record_name(const std::string& id) { return kIntentPrefix + id; }
std::string part_name(const std::string& id) { return kPartPrefix + id; }

bool is_replace_set_name(const std::string& name) {
  return is_intent_name(name) || is_part_name(name) || is_change_name(name);
}

bool is_replace_record_name(const std::string& name) { return is_intent_name(name) || is_part_name(name); }

bool is_set_kind(const std::string& kind) {
  if (kind.empty() || kind.size() > 32) return false;
  for (char c : kind)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

bool is_record_folder(const std::string& path) {
  if (path.empty() || path.front() != '/' || (path.size() > 1 && path.back() == '/')) return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return false;
  return fs::path(path).lexically_normal().string() == path;
}

std::string format_intent_record(const IntentRecord& record) {
  return record.version == 1 ? format_record_1(record) : format_record_2(record);
}

bool parse_intent_record(const std::string& text, IntentRecord* record) {
  *record = {};
  const std::vector<std::string_view> lines = split(text, '\n');
  if (lines.size() < 2 || !lines.back().empty()) return false;
  bool ok = false;
  if (lines[0] == kHeader1) {
    record->version = 1;
    ok = parse_record_1(lines, record);
  } else if (lines[0] == kHeader2) {
    ok = parse_record_2(text, lines, record);
  }
  if (!ok) *record = {};
  return ok;
}

bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled,
                    std::vector<WaitingSave>* waiting) {
  if (!folder.is_open()) return false;
  bool ok = true, live = false;
  const Telling tell{settled, waiting};
  for (const std::string& name : folder.names()) {
    if (!is_intent_name(name) && !is_part_name(name)) continue;
    const Copy copy = read_copy(folder.fd(), name);
    if (copy.live) {  // its process is still at work
      live = true;
      continue;
    }
    if (!copy.exists || !copy.ours) continue;  // never another user's
    std::string why;
    const bool done = copy.text.starts_with(std::string(kHeader1) + "\n") && is_intent_name(name)
                          ? settle_change_1(folder, name, copy, tell, &why)
                          : settle_change(folder, name, copy, tell, &why);
    if (!done) {
      if (ok && error) *error = why;
      ok = false;
    }
  }
  // Temporaries nobody holds: a change names its new files by their second
  // names once its record is written, so these belong to none. Second names
  // are removed only by the change that made them: one without its record
  // may still be needed by a copy in another folder.
  if (!live) remove_stale_temporaries(folder.fd());
  return ok;
}

bool recover_folder(const fs::path& path, std::string* error, std::vector<SettledSet>* settled,
                    std::vector<WaitingSave>* waiting) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return true;
  CheckedFolder folder;
  if (!folder.open(path, error)) return false;
  return recover_folder(folder, error, settled, waiting);
}

bool give_up_waiting(const fs::path& path, const std::string& id, std::string* error) {
  CheckedFolder folder;
  if (!folder.open(path, error)) return false;
  const Copy copy = read_copy(folder.fd(), record_name(id));
  if (!copy.exists || !copy.ours || !copy.whole || copy.record.version != 2 || copy.record.id != id) {
    if (error) *error = path.string() + ": bekleyen kayıt artık yok (sonuçlanmış ya da bırakılmış)";
    return false;
  }
  IntentRecord r = copy.record;
  r.decision = way_name(Way::GiveUp);
  if (r.settled.empty() || r.settled.front() != 0) r.settled.insert(r.settled.begin(), 0);
  return write_copy(folder, record_name(id), format_record_2(r), nullptr, error);
}

// ---- the set ------------------------------------------------------------------------------------

ReplaceSet::ReplaceSet() : folders_(1) {}
ReplaceSet::~ReplaceSet() = default;  // the writers abandon their temporaries

bool ReplaceSet::open(const fs::path& path, std::string* error) {
  forget(false);
  folders_.resize(1);
  return folders_.front().open(path, error) && recover_folder(folders_.front(), error);
}

std::optional<std::size_t> ReplaceSet::add_folder(const fs::path& path, std::string* error) {
  CheckedFolder folder;
  if (!folder.open(path, error)) return std::nullopt;
  for (std::size_t i = 0; i < folders_.size(); ++i)
    if (folders_[i].is_open() && same_folder(folders_[i].fd(), folder.fd())) return i;
  if (!recover_folder(folder, error)) return std::nullopt;
  folders_.push_back(std::move(folder));
  return folders_.size() - 1;
}

AtomicFileWriter* ReplaceSet::stage_in(std::size_t folder, const std::string& name, std::string* error,
                                       FileAccess access, unsigned new_mode) {
  const CheckedFolder* dir = folder < folders_.size() ? &folders_[folder] : nullptr;
  if (!dir || !dir->is_open() || !is_plain_file_name(name) || staged_in(folder, name)) {
    if (error) *error = ((dir ? dir->path() : fs::path()) / name).string() + ": " + os_error_text(EINVAL);
    return nullptr;
  }
  // The set's own temporaries in the folder are not stale, even when a table
  // rebuilt under its temporary's name (a pack) has left one unlocked.
  std::vector<std::string> own;
  for (const Staged& s : staged_)
    if (s.folder == folder) own.push_back(s.writer->temp_path().filename().string());
  auto writer = std::make_unique<AtomicFileWriter>();
  if (!writer->open(*dir, name, access, new_mode, own)) {
    if (error) *error = writer->error();
    return nullptr;
  }
  staged_.push_back({folder, name, std::move(writer)});
  return staged_.back().writer.get();
}

AtomicFileWriter* ReplaceSet::staged_in(std::size_t folder, const std::string& name) const {
  for (const Staged& s : staged_)
    if (s.folder == folder && s.name == name) return s.writer.get();
  return nullptr;
}

AtomicFileWriter* ReplaceSet::staged(const std::string& name) const { return staged_in(0, name); }

void ReplaceSet::drop(const std::string& name) {
  for (const std::string& d : dropped_)
    if (d == name) return;
  dropped_.push_back(name);
}

bool ReplaceSet::empty() const { return staged_.empty() && dropped_.empty(); }

void ReplaceSet::forget(bool keep_temporaries) {
  if (keep_temporaries)
    for (Staged& s : staged_) s.writer->leave();
  staged_.clear();
  dropped_.clear();
}

bool ReplaceSet::commit(std::string* error, std::string* failed, CommitState* state) {
  if (state) *state = {};
  // why: "<file>: <reason>".
  auto fail_at = [&](const std::string& name, const std::string& why) {
    if (error) *error = why;
    if (failed) *failed = name;
    forget(false);
    return false;
  };
  for (const CheckedFolder& f : folders_)
    if (!f.is_open()) return fail_at("", f.path().string() + ": " + os_error_text(EBADF));

  // The new files whole on disk, and what each replaces.
  std::vector<IntentEntry> entries;
  std::vector<AtomicFileWriter*> writers;  // of the puts, in the order of `entries`
  for (Staged& s : staged_) {
    const CheckedFolder& dir = folders_[s.folder];
    if (!s.writer->flush()) return fail_at(s.name, s.writer->error());
    const Seen fresh = see(dir.fd(), s.writer->temp_path().filename().string());
    if (fresh.hash.empty()) return fail_at(s.name, failure(dir, s.name, EIO));
    const Seen old = see(dir.fd(), s.name);
    if (old.exists && !old.regular) return fail_at(s.name, failure(dir, s.name, EISDIR));
    if (old.regular && old.hash.empty()) return fail_at(s.name, failure(dir, s.name, EIO));
    IntentEntry e;
    e.folder = s.folder;
    e.target = s.name;
    e.staged = change_name(s.name, ".new");
    e.new_hash = fresh.hash;
    if (old.regular) {
      e.kept = change_name(s.name, ".old");
      e.old_hash = old.hash;
    }
    entries.push_back(std::move(e));
    writers.push_back(s.writer.get());
  }
  for (const std::string& name : dropped_) {
    const Seen old = see(folders_.front().fd(), name);
    if (!old.regular || staged(name)) continue;
    if (old.hash.empty()) return fail_at(name, failure(folders_.front(), name, EIO));
    IntentEntry e;
    e.put = false;
    e.target = name;
    e.kept = change_name(name, ".old");
    e.old_hash = old.hash;
    entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    forget(false);
    return true;
  }

  // The folders that hold files of the set, the main one (where the change is
  // decided) first, and how the record names them (a set of one folder names none).
  std::vector<std::size_t> used;
  for (const IntentEntry& e : entries)
    if (std::find(used.begin(), used.end(), e.folder) == used.end()) used.push_back(e.folder);
  std::sort(used.begin(), used.end());
  const bool several = used.size() > 1;
  IntentRecord record;
  record.id = new_id();
  record.kind = is_set_kind(kind_) ? kind_ : "";
  std::vector<std::string> named;
  if (several)
    for (std::size_t u : used) {
      const std::string name = record_name_of(folders_[u]);
      if (!is_record_folder(name))
        return fail_at("", folders_[u].path().string() + ": klasör adı birlikte kaydedilen dosyaların kaydına yazılamıyor");
      named.push_back(name);
      record.folders.emplace_back(name);
    }
  auto dir_of = [&](const IntentEntry& e) -> const CheckedFolder& { return folders_[e.folder]; };
  // What a step names: a file by its name in a set of one folder, by its path in a set of several.
  auto shown = [&](const IntentEntry& e) { return several ? (dir_of(e).path() / e.target).string() : e.target; };
  record.entries = entries;
  for (IntentEntry& e : record.entries)
    e.folder = std::size_t(std::find(used.begin(), used.end(), e.folder) - used.begin());
  // The marker's rename is the commit point: it comes first of the puts.
  const IntentEntry* marker_entry = marker_of(record);
  const IntentEntry* marker = marker_entry ? &entries[std::size_t(marker_entry - record.entries.data())] : nullptr;

  // The parts in the other folders, then the record in the main one; each
  // copy locked by this process until the set is done.
  struct RecordLocks {
    std::vector<int> fds;
    ~RecordLocks() {
      for (int fd : fds) ::close(fd);
    }
  } locks;
  std::vector<std::size_t> written;  // places in `used` whose copy was written
  auto copy_name = [&](std::size_t place) { return place == 0 ? record_name(record.id) : part_name(record.id); };
  // Before the marker is put, nothing has changed: the second names and the
  // copies go, and the set is as it was.
  std::vector<const IntentEntry*> named_new, linked;
  auto forget_change = [&] {
    for (const IntentEntry* e : named_new) ::unlinkat(dir_of(*e).fd(), e->staged.c_str(), 0);
    for (const IntentEntry* e : linked) ::unlinkat(dir_of(*e).fd(), e->kept.c_str(), 0);
    for (auto p = written.rbegin(); p != written.rend(); ++p) remove_copy(folders_[used[*p]], copy_name(*p));
  };
  for (std::size_t p = used.size(); p-- > 0;) {
    IntentRecord copy = record;
    copy.part = p == 0 ? -1 : int(p);
    step(p == 0 ? (several ? "intent " + named[0] : std::string("intent")) : "part " + named[p]);
    int fd = -1;
    std::string why;
    if (!write_copy(folders_[used[p]], copy_name(p), format_record_2(copy), &fd, &why)) {
      forget_change();
      return fail_at(entries.front().target, why);
    }
    locks.fds.push_back(fd);
    written.push_back(p);
  }
  // The new files under the change's names, which no other writer takes for
  // stale temporaries; the old files keep a second name until the set is done.
  for (std::size_t k = 0, w = 0; k < entries.size(); ++k) {
    const IntentEntry& e = entries[k];
    if (!e.put) continue;
    AtomicFileWriter* writer = writers[w++];
    step("new " + shown(e));
    if (!rename_file_at(dir_of(e).fd(), writer->temp_path().filename().string(), e.staged, dir_of(e).path() / e.target)) {
      const int err = errno;
      forget_change();
      return fail_at(e.target, failure(dir_of(e), e.target, err));
    }
    writer->leave();
    named_new.push_back(&e);
  }
  for (const IntentEntry& e : entries) {
    if (e.kept.empty()) continue;
    const CheckedFolder& dir = dir_of(e);
    step("keep " + shown(e));
    if (!second_name(dir, e.target, e.kept)) {
      const int err = errno;
      forget_change();
      return fail_at(e.target, failure(dir, e.target, err));
    }
    linked.push_back(&e);
    // Changed by someone since it was read: not replaced.
    if (!holds(see(dir.fd(), e.kept), e.old_hash)) {
      forget_change();
      return fail_at(e.target, failure(dir, e.target, EBUSY));
    }
  }
  for (std::size_t u : used) folders_[u].sync();

  bool decided = false;
  auto undo = [&](const std::string& name, const std::string& why) {
    if (!decided) {
      forget_change();
      return fail_at(name, why);
    }
    // The marker back first: until it is, the change stands forward, and no
    // other file may give up its new bytes. Then back in every folder.
    bool back = true;
    std::string reason;
    auto back_in = [&](std::size_t p, const std::vector<const IntentEntry*>& list) {
      const FolderOutcome out = settle_entries(folders_[used[p]], list, Way::Back);
      if (!out.ok || !out.left.empty()) {
        back = false;
        if (reason.empty()) reason = out.ok ? failure(folders_[used[p]], out.left.front(), ENOENT) : out.error;
      }
    };
    if (marker_entry) back_in(0, {marker_entry});
    for (std::size_t p = used.size(); back && p-- > 0;) {
      std::vector<const IntentEntry*> list = entries_of(record, p);
      std::erase(list, marker_entry);
      back_in(p, list);
    }
    if (back) {
      for (std::size_t p = 0; p < used.size(); ++p) clean_entries(folders_[used[p]], entries_of(record, p));
      for (auto p = written.rbegin(); p != written.rend(); ++p) remove_copy(folders_[used[*p]], copy_name(*p));
      return fail_at(name, why);
    }
    // The copies stay: the next settling ends the change, forward or back as
    // the main folder now says.
    {
      std::lock_guard lock(own_mutex);
      own_ids().insert(record.id);
    }
    if (state) {
      state->pending = true;
      state->forward = decide(record, &folders_[used.front()], true, "") == Way::Forward;
      for (const IntentEntry& e : entries) {
        const fs::path path = dir_of(e).path() / e.target;
        (e.put && holds(see(dir_of(e).fd(), e.target), e.new_hash) ? state->now_new : state->now_old).push_back(path);
      }
    }
    if (error) *error = why + "\r\n" + reason;
    if (failed) *failed = name;
    forget(false);
    return false;
  };

  // The new files in place, the marker first, the dropped ones gone.
  auto put = [&](const IntentEntry& e) {
    step("put " + shown(e));
    if (!put_new(dir_of(e), e)) return undo(e.target, failure(dir_of(e), e.target, errno));
    return true;
  };
  if (marker && !put(*marker)) return false;
  decided = true;
  for (const IntentEntry& e : entries) {
    if (&e == marker) continue;
    if (e.put) {
      if (!put(e)) return false;
    } else {
      step("drop " + shown(e));
      if (::unlinkat(dir_of(e).fd(), e.target.c_str(), 0) != 0 && errno != ENOENT)
        return undo(e.target, failure(dir_of(e), e.target, errno));
    }
  }
  for (std::size_t u : used) folders_[u].sync();
  // The second names go, then the parts, then the record: from that moment
  // the set is done.
  step("clean");
  for (const IntentEntry& e : entries) {
    if (!e.kept.empty()) ::unlinkat(dir_of(e).fd(), e.kept.c_str(), 0);
    else if (e.put) ::unlinkat(dir_of(e).fd(), e.staged.c_str(), 0);
  }
  for (std::size_t u : used) folders_[u].sync();
  for (std::size_t p = 1; p < used.size(); ++p) {
    step("done " + named[p]);
    remove_copy(folders_[used[p]], part_name(record.id));
  }
  step(several ? "done " + named[0] : std::string("done"));
  remove_copy(folders_[used.front()], record_name(record.id));
  forget(false);
  return true;
}

} // namespace zeva
