#include "platform/replace_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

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

// Puts the set of `entries` forward or back in `folder`, then removes the old
// files' second names. False with *error when a file could not be put where it
// belongs; the record is then left for the next try.
bool settle(const CheckedFolder& folder, const std::vector<IntentEntry>& entries, bool forward,
            std::string* error) {
  const int dfd = folder.fd();
  bool ok = true;
  auto problem = [&](const std::string& name, int err) {
    if (ok && error) *error = failure(folder, name, err);
    ok = false;
  };
  for (const IntentEntry& e : entries) {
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
  folder.sync();
  if (!ok) return false;
  for (const IntentEntry& e : entries)
    if (!e.kept.empty()) ::unlinkat(dfd, e.kept.c_str(), 0);
  return true;
}

} // namespace

bool is_replace_set_name(const std::string& name) { return is_intent_name(name) || is_kept_name(name); }

bool is_set_kind(const std::string& kind) {
  if (kind.empty() || kind.size() > 32) return false;
  for (char c : kind)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  return true;
}

std::string format_intent_record(const std::vector<IntentEntry>& entries, const std::string& kind) {
  std::string out = std::string(kHeader) + "\n";
  if (is_set_kind(kind)) out += "kind\t" + kind + "\n";
  for (const IntentEntry& e : entries) {
    if (e.put)
      out += "put\t" + e.target + "\t" + e.staged + "\t" + std::to_string(e.new_inode) + "\t" +
             std::to_string(e.new_size) + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" +
             std::to_string(e.old_inode) + "\n";
    else
      out += "drop\t" + e.target + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" + std::to_string(e.old_inode) + "\n";
  }
  return out;
}

bool parse_intent_record(const std::string& text, std::vector<IntentEntry>* entries, std::string* kind) {
  entries->clear();
  if (kind) kind->clear();
  const std::vector<std::string_view> lines = split(text, '\n');
  if (lines.size() < 2 || lines[0] != kHeader || !lines.back().empty()) return false;
  std::size_t first = 1;
  if (lines[1].starts_with("kind\t")) {
    const std::string k(lines[1].substr(5));
    if (!is_set_kind(k)) return false;
    if (kind) *kind = k;
    first = 2;
  }
  for (std::size_t i = first; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> f = split(lines[i], '\t');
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
    for (const IntentEntry& other : *entries)
      if (other.target == e.target) return false;
    entries->push_back(std::move(e));
  }
  return true;
}

bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled) {
  if (!folder.is_open()) return false;
  bool ok = true, live = false;
  for (const std::string& name : folder.names()) {
    if (!is_intent_name(name)) continue;
    const int fd = folder.open_file(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
      ::close(fd);
      continue;
    }
    if (held_by_live_writer(fd)) {  // its process is still at work
      live = true;
      ::close(fd);
      continue;
    }
    std::string text(std::size_t(st.st_size), '\0');
    const bool read = read_all(fd, text.data(), text.size(), 0);
    ::close(fd);
    std::vector<IntentEntry> entries;
    std::string kind;
    if (!read || !parse_intent_record(text, &entries, &kind)) {
      // Not a record of ours (records are written whole): nothing to act on.
      folder.remove_file(name);
      continue;
    }
    bool forward = true;
    for (const IntentEntry& e : entries) {
      if (!e.put) continue;
      const FileId staged = file_id(folder.fd(), e.staged), target = file_id(folder.fd(), e.target);
      const bool there = (staged.inode == e.new_inode && staged.size == e.new_size) || target.inode == e.new_inode;
      forward = forward && there;
    }
    std::string why;
    if (!settle(folder, entries, forward, &why)) {
      if (ok && error) *error = why;
      ok = false;
      continue;
    }
    folder.remove_file(name);
    folder.sync();
    if (settled) {
      SettledSet done{kind, forward, {}};
      for (const IntentEntry& e : entries) done.files.push_back(e.target);
      settled->push_back(std::move(done));
    }
  }
  // Second names and temporaries that no record names any more. While a set is
  // at work in the folder its second names are its own.
  if (!live)
    for (const std::string& name : folder.names())
      if (is_kept_name(name)) folder.remove_file(name);
  remove_stale_temporaries(folder.fd());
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

ReplaceSet::ReplaceSet() = default;
ReplaceSet::~ReplaceSet() = default;  // the writers abandon their temporaries

bool ReplaceSet::open(const fs::path& path, std::string* error) {
  staged_.clear();
  dropped_.clear();
  return folder_.open(path, error) && recover_folder(folder_, error);
}

AtomicFileWriter* ReplaceSet::stage(const std::string& name, std::string* error, FileAccess access,
                                    unsigned new_mode) {
  if (!folder_.is_open() || !is_plain_file_name(name) || staged(name)) {
    if (error) *error = (folder_.path() / name).string() + ": " + os_error_text(EINVAL);
    return nullptr;
  }
  auto writer = std::make_unique<AtomicFileWriter>();
  if (!writer->open(folder_, name, access, new_mode)) {
    if (error) *error = writer->error();
    return nullptr;
  }
  staged_.push_back({name, std::move(writer)});
  return staged_.back().writer.get();
}

AtomicFileWriter* ReplaceSet::staged(const std::string& name) const {
  for (const Staged& s : staged_)
    if (s.name == name) return s.writer.get();
  return nullptr;
}

void ReplaceSet::drop(const std::string& name) {
  for (const std::string& d : dropped_)
    if (d == name) return;
  dropped_.push_back(name);
}

bool ReplaceSet::empty() const { return staged_.empty() && dropped_.empty(); }

bool ReplaceSet::commit(std::string* error, std::string* failed) {
  const int dfd = folder_.fd();
  // why: "<file>: <reason>".
  auto fail_at = [&](const std::string& name, const std::string& why) {
    if (error) *error = why;
    if (failed) *failed = name;
    staged_.clear();
    dropped_.clear();
    return false;
  };
  auto os_failure = [&](const std::string& name, int err) { return failure(folder_, name, err); };
  if (!folder_.is_open()) return fail_at("", folder_.path().string() + ": " + os_error_text(EBADF));

  // The new files whole on disk, and what each replaces.
  std::vector<IntentEntry> entries;
  for (Staged& s : staged_) {
    if (!s.writer->flush()) return fail_at(s.name, s.writer->error());
    struct stat st {};
    if (::fstat(s.writer->fd(), &st) != 0) return fail_at(s.name, os_failure(s.name, errno));
    const FileId old = file_id(dfd, s.name);
    if (old.exists && !old.regular) return fail_at(s.name, os_failure(s.name, EISDIR));
    IntentEntry e;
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
    const FileId old = file_id(dfd, name);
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

  // The intent record, locked by this process until the set is done.
  const std::string intent = std::string(kIntentPrefix) + std::to_string(::getpid());
  step("intent");
  AtomicFileWriter record;
  if (!record.open(folder_, intent) || !record.write(format_intent_record(entries, kind_)) || !record.commit())
    return fail_at(entries.front().target, record.error());
  const int record_fd = record.release();
  struct RecordLock {
    int fd;
    ~RecordLock() {
      if (fd >= 0) ::close(fd);
    }
  } lock{record_fd};

  auto undo = [&](const std::string& name, const std::string& why) {
    std::string back;
    if (settle(folder_, entries, false, &back)) {
      folder_.remove_file(intent);
      folder_.sync();
    } else {
      // The record stays: the next open of the folder puts the old files back.
      return fail_at(name, why + "\r\n" + back);
    }
    return fail_at(name, why);
  };

  // The old files keep a second name until the set is done.
  for (const IntentEntry& e : entries) {
    if (e.kept.empty()) continue;
    step("keep " + e.target);
    ::unlinkat(dfd, e.kept.c_str(), 0);
    if (::linkat(dfd, e.target.c_str(), dfd, e.kept.c_str(), 0) != 0) return undo(e.target, os_failure(e.target, errno));
    if (file_id(dfd, e.kept).inode != e.old_inode) return undo(e.target, os_failure(e.target, EBUSY));
  }
  // The new files in place, the dropped ones gone.
  for (const IntentEntry& e : entries) {
    if (e.put) {
      step("put " + e.target);
      AtomicFileWriter* w = staged(e.target);
      if (!w->commit(false)) return undo(e.target, w->error());
    } else {
      step("drop " + e.target);
      if (::unlinkat(dfd, e.target.c_str(), 0) != 0 && errno != ENOENT) return undo(e.target, os_failure(e.target, errno));
    }
  }
  folder_.sync();
  step("done");
  folder_.remove_file(intent);
  folder_.sync();
  step("clean");
  for (const IntentEntry& e : entries)
    if (!e.kept.empty()) ::unlinkat(dfd, e.kept.c_str(), 0);
  staged_.clear();
  dropped_.clear();
  return true;
}

} // namespace zeva
