#include "platform/change_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"

namespace fs = std::filesystem;

namespace zeva {

namespace replace_set_testing {
bool no_hard_links = false;
} // namespace replace_set_testing

namespace {

// What a record of an earlier layout, which names no sizes, may make us read.
constexpr unsigned long long kUnknownSizeLimit = 64ULL << 20;
// The most of a record or a part that is read.
constexpr off_t kCopyLimit = 4 << 20;

std::string hash_of_fd(int fd) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, record_text::kHashChars / 2);
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "";
    if (n == 0) break;
    crypto_generichash_update(&state, chunk.data(), std::size_t(n));
  }
  unsigned char out[record_text::kHashChars / 2];
  crypto_generichash_final(&state, out, sizeof out);
  return record_text::hex(out, sizeof out);
}

Seen see_as(int dirfd, const std::string& name, bool read, unsigned long long size) {
  Seen s;
  struct stat st {};
  if (name.empty() || ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return s;
  s.exists = true;
  if (!S_ISREG(st.st_mode)) return s;
  s.regular = true;
  s.ours = st.st_uid == ::geteuid();
  s.size = static_cast<unsigned long long>(st.st_size);
  if (!read) return s;
  if (size == kUnknownSize ? s.size > kUnknownSizeLimit : s.size != size) return s;
  (void)text_hash("");  // libsodium ready
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return s;
  struct stat fst {};
  if (::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode) && static_cast<unsigned long long>(fst.st_size) == s.size)
    s.hash = hash_of_fd(fd);
  ::close(fd);
  return s;
}

bool has(const Seen& s, const std::string& hash) { return s.regular && !hash.empty() && s.hash == hash; }

bool old_file_there(const CheckedFolder& dir, const IntentEntry& e) {
  if (e.kept.empty()) return false;
  const Seen s = see(dir.fd(), e.kept, e.old_size);
  return s.ours && has(s, e.old_hash);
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

} // namespace

Seen see(int dirfd, const std::string& name, unsigned long long size) { return see_as(dirfd, name, true, size); }
Seen look(int dirfd, const std::string& name) { return see_as(dirfd, name, false, 0); }
Seen see_whole(int dirfd, const std::string& name) {
  Seen s = look(dirfd, name);
  return s.regular ? see_as(dirfd, name, true, s.size) : s;
}

bool holds_before(const CheckedFolder& dir, const std::string& name, const std::string& old_hash,
                  unsigned long long old_size) {
  if (old_hash.empty()) return !look(dir.fd(), name).exists;
  return has(see(dir.fd(), name, old_size), old_hash);
}

bool holds_new(const CheckedFolder& dir, const IntentEntry& e) {
  return has(see(dir.fd(), e.target, e.new_size), e.new_hash);
}

bool holds_old(const CheckedFolder& dir, const IntentEntry& e) {
  return holds_before(dir, e.target, e.old_hash, e.old_size);
}

bool holds_as_decided(const CheckedFolder& dir, const IntentEntry& e, Way way) {
  if (way == Way::Forward) return e.put ? holds_new(dir, e) : !look(dir.fd(), e.target).exists;
  return holds_old(dir, e);
}

bool holds_new_file(const CheckedFolder& dir, const IntentEntry& e) {
  if (!e.put) return false;
  const Seen s = see(dir.fd(), e.staged, e.new_size);
  return s.ours && has(s, e.new_hash);
}

bool holds_own_file(const CheckedFolder& dir, const IntentEntry& e) {
  return holds_new_file(dir, e) || old_file_there(dir, e);
}

bool opens_as(const fs::path& path, const CheckedFolder& dir) {
  CheckedFolder named;
  return named.open(path, nullptr) && same_folder(named.fd(), dir.fd());
}

std::vector<const IntentEntry*> entries_of(const IntentRecord& r, std::size_t folder) {
  std::vector<const IntentEntry*> list;
  for (const IntentEntry& e : r.entries)
    if (e.folder == folder) list.push_back(&e);
  return list;
}

std::vector<std::string> targets_of(const std::vector<const IntentEntry*>& entries) {
  std::vector<std::string> names;
  for (const IntentEntry* e : entries) names.push_back(e->target);
  return names;
}

Way way_of(ChangeState s) {
  return s == ChangeState::Forward ? Way::Forward : s == ChangeState::Back ? Way::Back : Way::Discard;
}

// The targets whose new files a change that never went forward leaves.
std::vector<std::string> new_files_left(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries) {
  std::vector<std::string> names;
  for (const IntentEntry* e : entries)
    if (e->put && look(dir.fd(), e->staged).exists) names.push_back(e->target);
  return names;
}

bool same_folder(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string failure_text(const CheckedFolder& dir, const std::string& name, int err) {
  return (dir.path() / name).string() + ": " + os_error_text(err);
}

std::string folder_failure_text(const CheckedFolder& dir, int err) { return dir.path().string() + ": " + os_error_text(err); }

bool second_name(const CheckedFolder& dir, const std::string& from, const std::string& to) {
  if (!replace_set_testing::no_hard_links && link_file_at(dir.fd(), from, to, dir.path() / to))
    return true;
  const int err = replace_set_testing::no_hard_links ? EPERM : errno;
  if (err != EPERM && err != EOPNOTSUPP && err != EXDEV && err != EMLINK && err != ENOSYS) return false;
  if (look(dir.fd(), to).exists) {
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

bool put_new(const CheckedFolder& dir, const IntentEntry& e) {
  if (e.kept.empty()) return second_name(dir, e.staged, e.target);
  return rename_file_at(dir.fd(), e.staged, e.target, dir.path() / e.target);
}

FolderOutcome settle_entries(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries, Way way) {
  FolderOutcome out;
  const int dfd = dir.fd();
  auto step = [&](const IntentEntry& e, bool done) {
    if (done) {
      out.changed.push_back(e.target);
    } else {
      if (out.ok) out.error = failure_text(dir, e.target, errno);
      out.ok = false;
    }
  };
  if (way == Way::Discard) return out;
  for (const IntentEntry* e : entries) {
    if (way == Way::Forward) {
      if (holds_as_decided(dir, *e, Way::Forward)) continue;
      const bool own = e->put ? holds_new_file(dir, *e) : old_file_there(dir, *e);
      if (!own || !holds_old(dir, *e)) out.left.push_back(e->target);
      else if (e->put) step(*e, put_new(dir, *e));
      else step(*e, remove_file_at(dfd, e->target, dir.path() / e->target));
    } else if (e->put) {
      if (!holds_new(dir, *e)) {
        if (!holds_old(dir, *e)) out.left.push_back(e->target);
        continue;
      }
      if (e->old_hash.empty() ? !holds_new_file(dir, *e) : !old_file_there(dir, *e)) out.left.push_back(e->target);
      else if (e->old_hash.empty()) step(*e, remove_file_at(dfd, e->target, dir.path() / e->target));
      else step(*e, rename_file_at(dfd, e->kept, e->target, dir.path() / e->target));
    } else if (!look(dfd, e->target).exists) {
      if (!old_file_there(dir, *e)) out.left.push_back(e->target);
      else step(*e, rename_file_at(dfd, e->kept, e->target, dir.path() / e->target));
    } else if (!holds_old(dir, *e)) {
      out.left.push_back(e->target);
    }
  }
  if (!dir.sync() && out.ok) {
    out.ok = false;
    out.error = folder_failure_text(dir, errno);
  }
  return out;
}

bool clean_entries(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries, std::string* error) {
  std::string why;
  for (const IntentEntry* e : entries)
    for (const std::string& name : {e->staged, e->kept}) {
      const Seen s = look(dir.fd(), name);
      if (s.regular && s.ours && !remove_file_at(dir.fd(), name, dir.path() / name) && errno != ENOENT && why.empty())
        why = failure_text(dir, name, errno);
    }
  if (!dir.sync() && why.empty()) why = folder_failure_text(dir, errno);
  if (error && !why.empty()) *error = why;
  return why.empty();
}

DeliveryOutcome write_outbox(const CheckedFolder& dir, const std::string& name, const Delivery& d,
                             void (*step)(const std::string&)) {
  DeliveryOutcome out;
  auto holds_old_bytes = [&] {
    return d.old_hash.empty() ? !look(dir.fd(), name).exists : has(see(dir.fd(), name, d.old_size), d.old_hash);
  };
  auto not_replaced = [&] {
    out.what = look(dir.fd(), name).exists ? Delivered::Other : Delivered::Missing;
    return out;
  };
  if (has(see(dir.fd(), name, d.new_size), d.new_hash)) {
    out.what = Delivered::AlreadyNew;
    return out;
  }
  if (!holds_old_bytes()) return not_replaced();
  const fs::path shown = dir.path() / name;
  if (step) step("deliver " + shown.string());
  AtomicFileWriter w;
  if (!w.open(dir, name) || !w.write(d.bytes) || !w.flush()) {
    out.err = w.error_code() ? w.error_code() : EIO;
    return out;
  }
  // Changed meanwhile: left to whoever changed it (another program settling
  // this very change wrote its new bytes).
  if (!holds_old_bytes()) {
    if (has(see(dir.fd(), name, d.new_size), d.new_hash)) {
      out.what = Delivered::AlreadyNew;
      return out;
    }
    return not_replaced();
  }
  if (step) step("place " + shown.string());
  if (!w.commit(false)) {
    out.err = w.error_code() ? w.error_code() : EIO;
    return out;
  }
  out.what = Delivered::Written;
  out.synced = dir.sync();
  if (!out.synced) out.err = errno;
  return out;
}

std::string folder_sum(const CheckedFolder& dir, const std::string& name) {
  std::vector<std::string> names = dir.names();
  std::sort(names.begin(), names.end());
  std::string all;
  // The bytes of the first files only: a folder of many documents (a shared
  // folder) is not read through at every save and start.
  unsigned long long budget = kFolderSumBytes;
  for (const std::string& n : names) {
    if (n == name || n.starts_with(".")) continue;
    const Seen s = look(dir.fd(), n);
    all += n + "\t";
    if (!s.regular) {
      all += "/\n";
      continue;
    }
    const bool read = s.size <= (1u << 20) && s.size <= budget;
    if (read) budget -= s.size;
    all += std::to_string(s.size) + "\t" + (read ? see(dir.fd(), n, s.size).hash : "-") + "\n";
  }
  return text_hash(all);
}

namespace {
constexpr int kBesideNames = 100;
// The n-th name write_beside tries for `name` (from 1).
std::string beside_name(const std::string& name, int n) {
  const fs::path plain(name);
  return plain.stem().string() + "_KAYDEDILEMEYEN" + (n == 1 ? "" : "_" + std::to_string(n)) +
         plain.extension().string();
}
} // namespace

std::string write_beside(const CheckedFolder& dir, const std::string& name, const Delivery& d, bool* made) {
  if (made) *made = false;
  for (int n = 1; n < kBesideNames; ++n) {
    const std::string beside = beside_name(name, n);
    const Seen there = see(dir.fd(), beside, d.new_size);
    if (has(there, d.new_hash)) return beside;
    if (there.exists) continue;
    AtomicFileWriter w;
    if (!w.open(dir, beside) || !w.write(d.bytes) || !w.commit()) {
      errno = w.error_code() ? w.error_code() : EIO;
      return "";
    }
    if (made) *made = true;
    return beside;
  }
  errno = EEXIST;
  return "";
}

namespace {
// Why a version beside could not be removed: its lock file's name taken by
// what is no regular file (which the user removes too), or `why`.
NotRemoved not_removed(const fs::path& copy, const std::string& why) {
  NotRemoved n{copy, why, {}, what_takes_lock_name(copy)};
  if (!n.what.empty()) n.in_the_way = FileGuard::lock_file_of(copy);
  return n;
}
} // namespace

void remove_beside(const CheckedFolder& dir, const std::string& name, const Delivery& d, const fs::path& spared,
                   std::vector<NotRemoved>* left) {
  bool removed = false;
  std::error_code ec;
  for (int n = 1; n < kBesideNames; ++n) {
    const std::string beside = beside_name(name, n);
    if (!spared.empty() && spared.filename() == beside && fs::equivalent(spared.parent_path(), dir.path(), ec)) continue;
    const Seen there = see(dir.fd(), beside, d.new_size);
    if (!there.ours || !has(there, d.new_hash)) continue;
    // A copy a program has open (a set opened from it, in this program too) is left to it.
    FileGuard open_elsewhere;
    std::string why;
    int err = 0;
    if (!open_elsewhere.attach(dir.path() / beside, FileGuard::Use::Alone, &why, &err)) {
      if (err && left) left->push_back(not_removed(dir.path() / beside, why));
      continue;
    }
    if (remove_file_at(dir.fd(), beside, dir.path() / beside)) removed = true;
    else if (errno != ENOENT && left) left->push_back({dir.path() / beside, os_error_text(errno), {}, {}});
  }
  if (removed) dir.sync();
}

std::string changed_text(const CheckedFolder& dir, const std::string& name) {
  return (dir.path() / name).string() + ": başka bir programca değiştirildi";
}

std::string made_text(const fs::path& file) {
  return file.string() + ": kaydetme sırasında başka bir programca oluşturuldu";
}

bool read_only_folder(const CheckedFolder& dir) {
  struct statvfs vfs {};
  return (::fstatvfs(dir.fd(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) ||
         ::faccessat(dir.fd(), ".", W_OK, AT_EACCESS) != 0;
}

namespace {

// A record or a part read from its open descriptor; `live` as given.
Copy read_copy_at(int fd, bool live) {
  Copy c;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    c.exists = true;
    c.ours = st.st_uid == ::geteuid();
    c.live = live;
    c.made = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    c.text.assign(std::size_t(std::min<off_t>(st.st_size, kCopyLimit)), '\0');
    if (!read_all(fd, c.text.data(), c.text.size(), 0)) c.text.clear();
    c.whole = parse_intent_record(c.text, &c.record);
    // A whole record with other bytes after it (a copy lengthened).
    if (!c.whole && c.text.starts_with("zeva-set 3\n"))
      if (const std::size_t end = c.text.find("\nend\t"); end != std::string::npos)
        if (const std::size_t eol = c.text.find('\n', end + 1); eol != std::string::npos)
          c.whole = parse_intent_record(c.text.substr(0, eol + 1), &c.record);
  }
  return c;
}

} // namespace

Copy read_copy(int dirfd, const std::string& name) {
  const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  Copy c = read_copy_at(fd, held_by_live_writer(fd));
  ::close(fd);
  return c;
}

Copy take_copy(int dirfd, const std::string& name, int* held) {
  *held = -1;
  int fd = ::openat(dirfd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return read_copy(dirfd, name);  // a folder we cannot write: nothing to settle there anyway
  struct stat mine {}, now {};
  if (::fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
    ::close(fd);
    return read_copy(dirfd, name);
  }
  const bool taken = take_live_lock(fd);
  // Settled and removed (or replaced) by another process before the lock was ours.
  if (taken && (::fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != mine.st_ino ||
                now.st_dev != mine.st_dev)) {
    ::close(fd);
    Copy gone;
    gone.live = look(dirfd, name).exists;  // a newer one: another process at work on it
    return gone;
  }
  Copy c = read_copy_at(fd, !taken);
  if (taken) *held = fd;
  else ::close(fd);
  return c;
}

bool write_copy(const CheckedFolder& dir, const std::string& name, const std::string& text, int* held_fd,
                std::string* error, bool* put) {
  if (put) *put = false;
  AtomicFileWriter w;
  auto fail = [&](int err) {
    if (error) *error = dir.path().string() + ": kaydetmenin kaydı yazılamadı: " + os_error_text(err);
    return false;
  };
  if (!w.open(dir, name) || !w.write(text)) return fail(w.error_code());
  // The time of the change it replaces: the waiting saves are named in the order they were made.
  struct stat before {};
  if (::fstatat(dir.fd(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(before.st_mode)) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ::futimens(w.fd(), times);
  }
  if (!w.flush() || !w.commit(false)) return fail(w.error_code());
  if (put) *put = true;
  // Held from the moment it stands under its name, also when the sync fails.
  if (held_fd) *held_fd = w.release();
  return dir.sync() || fail(errno);
}

bool remove_copy(const CheckedFolder& dir, const std::string& name) {
  const Seen s = look(dir.fd(), name);
  if (!s.exists) return true;
  if (!s.ours) {
    errno = EPERM;
    return false;
  }
  const bool ok = remove_file_at(dir.fd(), name, dir.path() / name) || errno == ENOENT;
  const int err = errno;
  dir.sync();
  errno = err;
  return ok;
}

IntentRecord placed_without_delivery(IntentRecord record) {
  record.placed = true;
  record.delivery.reset();
  return record;
}

std::string new_change_id() {
  unsigned char bytes[16];
  random_bytes(bytes, sizeof bytes);
  return record_text::hex(bytes, sizeof bytes);
}

} // namespace zeva
