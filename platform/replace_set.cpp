#include "platform/replace_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace zeva {

namespace replace_set_testing {
std::function<void(const std::string& step)> step;
} // namespace replace_set_testing

namespace {

constexpr const char* kIntentPrefix = ".~zvset.";
constexpr const char* kHeader = "zeva-set 1";

void step(const std::string& name) {
  if (replace_set_testing::step) replace_set_testing::step(name);
}

bool is_all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// ".~<target>.<pid>.old"
bool is_kept_name_of(const std::string& kept, const std::string& target) {
  const std::string head = ".~" + target + ".";
  if (kept.size() <= head.size() + 4 || kept.compare(0, head.size(), head) != 0) return false;
  if (kept.compare(kept.size() - 4, 4, ".old") != 0) return false;
  return is_all_digits(std::string_view(kept).substr(head.size(), kept.size() - head.size() - 4));
}

bool is_kept_name(const std::string& name) {
  if (name.size() < 2 + 1 + 1 + 1 + 4 || name.compare(0, 2, ".~") != 0) return false;
  if (name.compare(name.size() - 4, 4, ".old") != 0) return false;
  const std::string inner = name.substr(2, name.size() - 6);  // <target>.<pid>
  const std::size_t dot = inner.rfind('.');
  return dot != std::string::npos && dot > 0 && is_all_digits(std::string_view(inner).substr(dot + 1));
}

bool is_intent_name(const std::string& name) {
  const std::string prefix = kIntentPrefix;
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         is_all_digits(std::string_view(name).substr(prefix.size()));
}

// The temporary of the atomic writer for `target`: ".<target>.~zv" + 6 characters.
bool is_staged_name_of(const std::string& staged, const std::string& target) {
  const std::string head = "." + target;
  return is_atomic_temp_name(staged) && staged.size() == head.size() + 4 + 6 &&
         staged.compare(0, head.size(), head) == 0;
}

std::string kept_name(const std::string& target) {
  return ".~" + target + "." + std::to_string(::getpid()) + ".old";
}

// A regular file's inode and size; 0 (inode) when there is none of that name.
struct FileId {
  unsigned long long inode = 0, size = 0;
  bool regular = false, exists = false;
};

FileId file_id(int dirfd, const std::string& name) {
  FileId id;
  struct stat st {};
  if (name.empty() || ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return id;
  id.exists = true;
  id.regular = S_ISREG(st.st_mode);
  if (id.regular) {
    id.inode = st.st_ino;
    id.size = static_cast<unsigned long long>(st.st_size);
  }
  return id;
}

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

// The folders of a set's entries: entry e lies in *dirs[e.folder].
using Folders = std::vector<const CheckedFolder*>;

// Every new file of the set is there, under its temporary name or already
// under the target's: the set can be finished forward.
bool all_there(const Folders& dirs, const std::vector<IntentEntry>& entries) {
  for (const IntentEntry& e : entries) {
    if (!e.put) continue;
    const int dfd = dirs[e.folder]->fd();
    const FileId staged = file_id(dfd, e.staged), target = file_id(dfd, e.target);
    if (!((staged.inode == e.new_inode && staged.size == e.new_size) || target.inode == e.new_inode)) return false;
  }
  return true;
}

// Puts the set of `entries` forward or back in its folders, then removes the
// old files' second names. False with *error when a file could not be put
// where it belongs; the second names then stay, and the record with them for
// the next try.
bool settle(const Folders& dirs, const std::vector<IntentEntry>& entries, bool forward, std::string* error) {
  bool ok = true;
  for (const IntentEntry& e : entries) {
    const CheckedFolder& folder = *dirs[e.folder];
    const int dfd = folder.fd();
    auto problem = [&](const std::string& name, int err) {
      if (ok && error) *error = failure(folder, name, err);
      ok = false;
    };
    const FileId target = file_id(dfd, e.target);
    if (forward) {
      if (e.put) {
        if (target.inode == e.new_inode) continue;  // renamed before the process died
        if (::renameat(dfd, e.staged.c_str(), dfd, e.target.c_str()) != 0) problem(e.target, errno);
      } else if (e.old_inode != 0 && target.inode == e.old_inode) {
        if (::unlinkat(dfd, e.target.c_str(), 0) != 0) problem(e.target, errno);
      }
      continue;
    }
    // Back: the old file returns under the target's name.
    const FileId kept = e.kept.empty() ? FileId{} : file_id(dfd, e.kept);
    const bool kept_whole = e.old_inode != 0 && kept.inode == e.old_inode;
    if (e.put) {
      if (target.inode == e.new_inode && target.inode != 0) {
        if (kept_whole) {
          if (::renameat(dfd, e.kept.c_str(), dfd, e.target.c_str()) != 0) problem(e.target, errno);
        } else if (e.old_inode == 0) {
          if (::unlinkat(dfd, e.target.c_str(), 0) != 0) problem(e.target, errno);
        } else {
          problem(e.kept, ENOENT);
        }
      }
      const FileId staged = file_id(dfd, e.staged);
      if (staged.inode != 0 && staged.inode == e.new_inode) ::unlinkat(dfd, e.staged.c_str(), 0);
    } else if (!target.exists && kept_whole) {
      if (::renameat(dfd, e.kept.c_str(), dfd, e.target.c_str()) != 0) problem(e.target, errno);
    }
  }
  for (const CheckedFolder* folder : dirs) folder->sync();
  if (!ok) return false;
  for (const IntentEntry& e : entries)
    if (!e.kept.empty()) ::unlinkat(dirs[e.folder]->fd(), e.kept.c_str(), 0);
  return true;
}

// The text of a record file of the folder, when it is a regular file that no
// live writer holds (*live tells whether one does).
std::optional<std::string> read_record(const CheckedFolder& folder, const std::string& name, bool* live) {
  *live = false;
  const int fd = folder.open_file(name, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= (1 << 20)) {
    if (held_by_live_writer(fd)) {
      *live = true;
    } else {
      std::string bytes(std::size_t(st.st_size), '\0');
      if (read_all(fd, bytes.data(), bytes.size(), 0)) text = std::move(bytes);
    }
  }
  ::close(fd);
  return text;
}

bool same_folder(const CheckedFolder& a, const CheckedFolder& b) {
  struct stat sa {}, sb {};
  return ::fstat(a.fd(), &sa) == 0 && ::fstat(b.fd(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// How a record names a folder: its absolute path, without "." or ".." and
// without a trailing "/".
std::string record_name_of(const CheckedFolder& folder) {
  std::error_code ec;
  std::string text = fs::absolute(folder.path(), ec).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

} // namespace

bool is_replace_set_name(const std::string& name) { return is_intent_name(name) || is_kept_name(name); }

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

std::string format_intent_record(const std::vector<IntentEntry>& entries, const std::string& kind,
                                 const std::vector<fs::path>& folders) {
  std::string out = std::string(kHeader) + "\n";
  if (is_set_kind(kind)) out += "kind\t" + kind + "\n";
  auto entry_line = [](const IntentEntry& e) {
    if (e.put)
      return "put\t" + e.target + "\t" + e.staged + "\t" + std::to_string(e.new_inode) + "\t" +
             std::to_string(e.new_size) + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" +
             std::to_string(e.old_inode) + "\n";
    return "drop\t" + e.target + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" + std::to_string(e.old_inode) + "\n";
  };
  if (folders.empty()) {
    for (const IntentEntry& e : entries) out += entry_line(e);
    return out;
  }
  for (std::size_t f = 0; f < folders.size(); ++f) {
    out += "folder\t" + folders[f].string() + "\n";
    for (const IntentEntry& e : entries)
      if (e.folder == f) out += entry_line(e);
  }
  return out;
}

bool parse_intent_record(const std::string& text, std::vector<IntentEntry>* entries, std::string* kind,
                         std::vector<fs::path>* folders) {
  entries->clear();
  if (kind) kind->clear();
  if (folders) folders->clear();
  const std::vector<std::string_view> lines = split(text, '\n');
  if (lines.size() < 2 || lines[0] != kHeader || !lines.back().empty()) return false;
  std::size_t first = 1;
  if (lines[1].starts_with("kind\t")) {
    const std::string k(lines[1].substr(5));
    if (!is_set_kind(k)) return false;
    if (kind) *kind = k;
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
      if (!is_staged_name_of(e.staged, e.target)) return false;
    } else if (f.size() == 4 && f[0] == "drop") {
      e.put = false;
      e.target = std::string(f[1]);
      kept = f[2];
      if (!parse_number(f[3], &e.old_inode)) return false;
    } else {
      return false;
    }
    if (!is_plain_file_name(e.target) || is_intent_name(e.target) || is_kept_name(e.target) ||
        is_atomic_temp_name(e.target))
      return false;
    if (kept != "-") {
      e.kept = std::string(kept);
      if (!is_kept_name_of(e.kept, e.target) || e.old_inode == 0) return false;
    } else if (e.old_inode != 0) {
      return false;
    }
    e.folder = several ? named.size() - 1 : 0;
    for (const IntentEntry& other : *entries)
      if (other.folder == e.folder && other.target == e.target) return false;
    entries->push_back(std::move(e));
    ++in_folder;
  }
  if (several && (named.size() < 2 || in_folder == 0)) return false;
  if (folders)
    for (const std::string& n : named) folders->emplace_back(n);
  return true;
}

bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled) {
  if (!folder.is_open()) return false;
  bool ok = true, live = false;
  // Names of this folder that a record left for the next try still needs.
  std::vector<std::string> spared;
  auto unsettled = [&](const std::string& why, const std::vector<IntentEntry>& entries) {
    if (ok && error) *error = why;
    ok = false;
    for (const IntentEntry& e : entries) {
      if (!e.staged.empty()) spared.push_back(e.staged);
      if (!e.kept.empty()) spared.push_back(e.kept);
    }
  };
  for (const std::string& name : folder.names()) {
    if (!is_intent_name(name)) continue;
    bool held = false;
    const std::optional<std::string> text = read_record(folder, name, &held);
    if (held) {  // its process is still at work
      live = true;
      continue;
    }
    if (!text) continue;
    std::vector<IntentEntry> entries;
    std::string kind;
    std::vector<fs::path> named;
    if (!parse_intent_record(*text, &entries, &kind, &named)) {
      // Not a record of ours (records are written whole): nothing to act on.
      folder.remove_file(name);
      continue;
    }
    // The folders of the set: this one alone, or every folder the record names,
    // each opened and checked; this folder must be one of them.
    std::vector<CheckedFolder> others(named.size());
    Folders dirs{&folder};
    std::size_t self = 0;
    if (!named.empty()) {
      dirs.assign(named.size(), nullptr);
      std::string refused;
      bool found = false;
      for (std::size_t i = 0; i < named.size(); ++i) {
        std::string why;
        if (!others[i].open(named[i], &why)) {
          if (refused.empty()) refused = why;
          continue;
        }
        dirs[i] = &others[i];
        if (!found && same_folder(others[i], folder)) {
          found = true;
          self = i;
        }
      }
      if (!found) {
        // Its folders are not this one (a copy of another folder): not ours.
        folder.remove_file(name);
        continue;
      }
      if (!refused.empty()) {
        unsettled((folder.path() / name).string() + ": yarım kalmış işlemin dosyalarının bulunduğu bir klasör "
                      "kullanılamıyor (" + refused + "). İşlem, o klasör yerine gelince tamamlanacak ya da geri alınacak.",
                  entries);
        continue;
      }
    }
    const bool forward = all_there(dirs, entries);
    std::string why;
    if (!settle(dirs, entries, forward, &why)) {
      unsettled(why, entries);
      continue;
    }
    // Every copy of the record goes, this folder's last.
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      if (i == self) continue;
      bool other_held = false;
      if (read_record(*dirs[i], name, &other_held) == text) dirs[i]->remove_file(name);
      dirs[i]->sync();
    }
    folder.remove_file(name);
    folder.sync();
    if (settled) {
      SettledSet done{kind, forward, {}, {}};
      for (const IntentEntry& e : entries)
        if (e.folder == self) done.files.push_back(e.target);
      for (std::size_t i = 0; i < named.size(); ++i) {
        if (i == self) continue;
        std::vector<std::string> files;
        for (const IntentEntry& e : entries)
          if (e.folder == i) files.push_back(e.target);
        done.elsewhere.emplace_back(named[i], std::move(files));
      }
      settled->push_back(std::move(done));
    }
  }
  // Second names and temporaries that no record names any more. While a set is
  // at work in the folder its second names are its own.
  auto is_spared = [&](const std::string& name) { return std::find(spared.begin(), spared.end(), name) != spared.end(); };
  if (!live)
    for (const std::string& name : folder.names())
      if (is_kept_name(name) && !is_spared(name)) folder.remove_file(name);
  remove_stale_temporaries(folder.fd(), spared);
  return ok;
}

bool recover_folder(const fs::path& path, std::string* error, std::vector<SettledSet>* settled) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return true;
  CheckedFolder folder;
  if (!folder.open(path, error)) return false;
  return recover_folder(folder, error, settled);
}

// ---- the set ------------------------------------------------------------------------------------

ReplaceSet::ReplaceSet() : folders_(1) {}
ReplaceSet::~ReplaceSet() = default;  // the writers abandon their temporaries

bool ReplaceSet::open(const fs::path& path, std::string* error) {
  staged_.clear();
  dropped_.clear();
  folders_.resize(1);
  return folders_.front().open(path, error) && recover_folder(folders_.front(), error);
}

std::optional<std::size_t> ReplaceSet::add_folder(const fs::path& path, std::string* error) {
  CheckedFolder folder;
  if (!folder.open(path, error)) return std::nullopt;
  for (std::size_t i = 0; i < folders_.size(); ++i)
    if (folders_[i].is_open() && same_folder(folders_[i], folder)) return i;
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

bool ReplaceSet::commit(std::string* error, std::string* failed) {
  // why: "<file>: <reason>".
  auto fail_at = [&](const std::string& name, const std::string& why) {
    if (error) *error = why;
    if (failed) *failed = name;
    staged_.clear();
    dropped_.clear();
    return false;
  };
  for (const CheckedFolder& f : folders_)
    if (!f.is_open()) return fail_at("", f.path().string() + ": " + os_error_text(EBADF));

  // The new files whole on disk, and what each replaces.
  std::vector<IntentEntry> entries;
  for (Staged& s : staged_) {
    const CheckedFolder& dir = folders_[s.folder];
    if (!s.writer->flush()) return fail_at(s.name, s.writer->error());
    struct stat st {};
    if (::fstat(s.writer->fd(), &st) != 0) return fail_at(s.name, failure(dir, s.name, errno));
    const FileId old = file_id(dir.fd(), s.name);
    if (old.exists && !old.regular) return fail_at(s.name, failure(dir, s.name, EISDIR));
    IntentEntry e;
    e.folder = s.folder;
    e.target = s.name;
    e.staged = s.writer->temp_path().filename().string();
    e.new_inode = st.st_ino;
    e.new_size = static_cast<unsigned long long>(st.st_size);
    if (old.regular) {
      e.kept = kept_name(s.name);
      e.old_inode = old.inode;
    }
    entries.push_back(std::move(e));
  }
  for (const std::string& name : dropped_) {
    const FileId old = file_id(folders_.front().fd(), name);
    if (!old.regular || staged(name)) continue;
    IntentEntry e;
    e.put = false;
    e.target = name;
    e.kept = kept_name(name);
    e.old_inode = old.inode;
    entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    staged_.clear();
    dropped_.clear();
    return true;
  }

  // The folders that hold files of the set, and how the record names them (a
  // set of one folder names none).
  std::vector<std::size_t> used;
  for (const IntentEntry& e : entries)
    if (std::find(used.begin(), used.end(), e.folder) == used.end()) used.push_back(e.folder);
  std::sort(used.begin(), used.end());
  const bool several = used.size() > 1;
  std::vector<fs::path> named;
  std::vector<IntentEntry> recorded = entries;
  Folders dirs(folders_.size(), nullptr);
  for (std::size_t i = 0; i < folders_.size(); ++i) dirs[i] = &folders_[i];
  if (several) {
    for (std::size_t u : used) {
      const std::string name = record_name_of(folders_[u]);
      if (!is_record_folder(name))
        return fail_at("", folders_[u].path().string() + ": klasör adı birlikte kaydedilen dosyaların kaydına yazılamıyor");
      named.emplace_back(name);
    }
    for (IntentEntry& e : recorded)
      e.folder = std::size_t(std::find(used.begin(), used.end(), e.folder) - used.begin());
  }
  // What a step names: a file by its name in a set of one folder, by its path in a set of several.
  auto shown = [&](const IntentEntry& e) {
    return several ? (folders_[e.folder].path() / e.target).string() : e.target;
  };

  // The intent record in every folder of the set, each copy locked by this
  // process until the set is done.
  const std::string intent = std::string(kIntentPrefix) + std::to_string(::getpid());
  const std::string record_text = format_intent_record(recorded, kind_, named);
  struct RecordLocks {
    std::vector<int> fds;
    ~RecordLocks() {
      for (int fd : fds) ::close(fd);
    }
  } locks;
  std::vector<std::size_t> recorded_in;
  auto forget_records = [&] {
    for (std::size_t u : recorded_in) {
      folders_[u].remove_file(intent);
      folders_[u].sync();
    }
  };
  for (std::size_t i = 0; i < used.size(); ++i) {
    step(several ? "intent " + named[i].string() : std::string("intent"));
    AtomicFileWriter record;
    if (!record.open(folders_[used[i]], intent) || !record.write(record_text) || !record.commit()) {
      forget_records();
      return fail_at(entries.front().target, record.error());
    }
    locks.fds.push_back(record.release());
    recorded_in.push_back(used[i]);
  }

  auto undo = [&](const std::string& name, const std::string& why) {
    std::string back;
    if (!settle(dirs, entries, false, &back))
      return fail_at(name, why + "\r\n" + back);  // the records stay: the next open puts the old files back
    forget_records();
    return fail_at(name, why);
  };

  // The old files keep a second name until the set is done.
  for (const IntentEntry& e : entries) {
    if (e.kept.empty()) continue;
    const CheckedFolder& dir = folders_[e.folder];
    const int dfd = dir.fd();
    step("keep " + shown(e));
    ::unlinkat(dfd, e.kept.c_str(), 0);
    if (::linkat(dfd, e.target.c_str(), dfd, e.kept.c_str(), 0) != 0) return undo(e.target, failure(dir, e.target, errno));
    if (file_id(dfd, e.kept).inode != e.old_inode) return undo(e.target, failure(dir, e.target, EBUSY));
  }
  // The new files in place, the dropped ones gone.
  for (const IntentEntry& e : entries) {
    if (e.put) {
      step("put " + shown(e));
      AtomicFileWriter* w = staged_in(e.folder, e.target);
      if (!w->commit(false)) return undo(e.target, w->error());
    } else {
      step("drop " + shown(e));
      if (::unlinkat(folders_[e.folder].fd(), e.target.c_str(), 0) != 0 && errno != ENOENT)
        return undo(e.target, failure(folders_[e.folder], e.target, errno));
    }
  }
  for (std::size_t u : used) folders_[u].sync();
  // The records go in the reverse order: the first folder's record is there as
  // long as any is, so settling that folder alone always settles the set.
  for (std::size_t i = used.size(); i-- > 0;) {
    step(several ? "done " + named[i].string() : std::string("done"));
    folders_[used[i]].remove_file(intent);
    folders_[used[i]].sync();
  }
  step("clean");
  for (const IntentEntry& e : entries)
    if (!e.kept.empty()) ::unlinkat(folders_[e.folder].fd(), e.kept.c_str(), 0);
  staged_.clear();
  dropped_.clear();
  return true;
}

} // namespace zeva
