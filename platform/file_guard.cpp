#include "platform/file_guard.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <string_view>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sodium.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/folder_lock.h"

namespace fs = std::filesystem;

namespace zeva {

namespace file_guard_testing {
int save_wait_ms = 5000;
std::function<int(const fs::path& lock)> lock_file_fault;
std::function<void(const fs::path& lock)> removing_lock_file;
std::function<void(const fs::path& file)> took_save_lock;
std::function<std::chrono::steady_clock::time_point()> wait_clock;
std::function<void(std::chrono::milliseconds)> wait_pause;
} // namespace file_guard_testing

namespace {

constexpr int kOpenByte = 0;
constexpr int kSaveByte = 1;
// Taken shared for a moment to see whether a lock through one descriptor shows
// through another: the two are then one file.
constexpr int kProbeByte = 2;
// How long an open lock that another program holds without a save is tried
// again before it is taken for an open of that program's (its window): the
// moment between another program's taking of its open and its save lock.
constexpr auto kOpenGrace = std::chrono::milliseconds(200);

bool set_lock(int fd, short type, int byte, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another open of the file holds a lock on `byte`, as seen through `fd`.
bool locked_elsewhere(int fd, int byte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The hash of what `fd` reads to its end; false on a read error.
bool hash_bytes(int fd, std::array<unsigned char, 32>* digest) {
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  static_assert(std::tuple_size_v<decltype(FileIdentity::digest)> == crypto_generichash_BYTES);
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, digest->size());
  std::vector<unsigned char> chunk(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    crypto_generichash_update(&state, chunk.data(), std::size_t(n));
  }
  crypto_generichash_final(&state, digest->data(), digest->size());
  return true;
}

} // namespace

bool FileIdentity::operator==(const FileIdentity& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  if (size != o.size) return false;
  if (hashed && o.hashed) return digest == o.digest;
  return device == o.device && inode == o.inode && hashed == o.hashed && modified.tv_sec == o.modified.tv_sec &&
         modified.tv_nsec == o.modified.tv_nsec;
}

FileIdentity identity_of(const fs::path& file) {
  FileIdentity id;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  if (!S_ISREG(st.st_mode)) return id;
  // Non-blocking: what was swapped in for the file meanwhile may be a FIFO.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return id;
  struct stat read {};
  // What is read is what was looked at: the same file, not written to meanwhile.
  if (::fstat(fd, &read) == 0 && S_ISREG(read.st_mode) && same_file(read, st) && hash_bytes(fd, &id.digest)) {
    struct stat after {};
    id.hashed = ::fstat(fd, &after) == 0 && after.st_size == st.st_size &&
                after.st_mtim.tv_sec == st.st_mtim.tv_sec && after.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
  }
  ::close(fd);
  return id;
}

fs::path FileGuard::lock_file_of(const fs::path& file) {
  return file.parent_path() / (".~" + file.filename().string() + ".lock");
}

bool FileGuard::locks_before(const fs::path& a, const fs::path& b) {
  // The same file however its folder is named, in this program and another.
  const auto key = [](const fs::path& file) {
    std::error_code ec;
    fs::path lock = fs::weakly_canonical(lock_file_of(file), ec);
    return ec ? fs::absolute(lock_file_of(file), ec).lexically_normal() : lock;
  };
  return key(a) < key(b);
}

FileGuard::~FileGuard() { release(); }

FileGuard::FileGuard(FileGuard&& other) noexcept
    : open_(std::exchange(other.open_, nullptr)), use_(other.use_), file_(std::move(other.file_)), read_(other.read_) {
  other.read_ = {};
}

FileGuard& FileGuard::operator=(FileGuard&& other) noexcept {
  if (this != &other) {
    release();
    open_ = std::exchange(other.open_, nullptr);
    use_ = other.use_;
    file_ = std::move(other.file_);
    read_ = other.read_;
    other.read_ = {};
  }
  return *this;
}

struct LockOpen {
  explicit LockOpen(int at) : fd(at) {}
  ~LockOpen() { ::close(fd); }
  LockOpen(const LockOpen&) = delete;
  LockOpen& operator=(const LockOpen&) = delete;

  const int fd;
  int users = 1;        // the guard or hold that opened it, and the holds leaning on it
  int save_takers = 0;  // a save under way and the holds: the save lock is taken while there are any
};

namespace {

// The lock files this process has open. The programs use their guards from one
// thread; the lock keeps the list and the counts whole all the same.
std::mutex opens_mutex;
std::vector<std::unique_ptr<LockOpen>>& opens() {
  static std::vector<std::unique_ptr<LockOpen>> all;
  return all;
}

LockOpen* registered(int fd) {
  auto open = std::make_unique<LockOpen>(fd);
  const std::lock_guard lock(opens_mutex);
  return opens().emplace_back(std::move(open)).get();
}

void lean(LockOpen* open) {
  const std::lock_guard lock(opens_mutex);
  ++open->users;
}

// One user of `open` less; the last gets it out of the list, closed as it goes.
std::unique_ptr<LockOpen> last_user(LockOpen* open) {
  const std::lock_guard lock(opens_mutex);
  if (--open->users > 0) return nullptr;
  auto& all = opens();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->get() != open) continue;
    std::unique_ptr<LockOpen> last = std::move(*it);
    all.erase(it);
    return last;
  }
  return nullptr;
}

// Whether the lock file open at `at` is the one open at `held`.
bool shows_through(int held, int at) {
  struct stat a {}, b {};
  bool same = ::fstat(held, &a) == 0 && ::fstat(at, &b) == 0 && same_file(a, b);
  // A disk mounted again may number its files as before, while `held` still
  // stands for the file of the earlier mount: only a lock taken through `held`
  // that shows through `at` tells that both are one file.
  if (same && (same = set_lock(held, F_RDLCK, kProbeByte, false))) {
    same = locked_elsewhere(at, kProbeByte);
    set_lock(held, F_UNLCK, kProbeByte, false);
  }
  return same;
}

// Whether the lock file at the path `lock` is the one open at `fd`.
bool holds_at(int fd, const fs::path& lock) {
  const int at = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (at < 0) return false;
  const bool same = shows_through(fd, at);
  ::close(at);
  return same;
}

// This process's open of the lock file of `file`, leaned on by one more user;
// null when it has none. One whose save lock is taken comes first: a hold made
// while its guard saves must not wait for that save.
LockOpen* lean_on_own(const fs::path& file) {
  const int at = ::open(FileGuard::lock_file_of(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (at < 0) return nullptr;
  LockOpen* found = nullptr;
  {
    const std::lock_guard lock(opens_mutex);
    for (const auto& open : opens())
      if ((!found || (open->save_takers > 0 && found->save_takers == 0)) && shows_through(open->fd, at))
        found = open.get();
    if (found) ++found->users;
  }
  ::close(at);
  return found;
}

// What the save-lock waits of the SaveWaits living on this thread have left.
thread_local std::optional<std::chrono::steady_clock::duration> waits_left;

std::mutex notice_mutex;
std::function<void(bool)>& wait_notice() {
  static std::function<void(bool)> notice;
  return notice;
}

std::function<void()>& wait_tick() {
  static std::function<void()> tick;
  return tick;
}

void tell_still_waiting() {
  std::function<void()> tick;
  {
    const std::lock_guard lock(notice_mutex);
    tick = wait_tick();
  }
  if (tick) tick();
}

void tell_waiting(bool waiting) {
  std::function<void(bool)> notice;
  {
    const std::lock_guard lock(notice_mutex);
    notice = wait_notice();
  }
  if (notice) notice(waiting);
}

// One more taker of the save lock through `open`, waiting for another
// program's save to end as long as the allowance of the save lets it (see
// SaveWaits); false when it did not end in time.
bool take_save_lock(LockOpen* open) {
  bool taken = false;
  wait_for_other_saves([&] {
    const std::lock_guard lock(opens_mutex);
    if (open->save_takers > 0 || set_lock(open->fd, F_WRLCK, kSaveByte, false)) {
      ++open->save_takers;
      return taken = true;
    }
    // A failure no wait ends looks no further.
    return errno != EAGAIN && errno != EACCES;
  });
  return taken;
}

void drop_save_lock(LockOpen* open) {
  const std::lock_guard lock(opens_mutex);
  if (--open->save_takers == 0) set_lock(open->fd, F_UNLCK, kSaveByte, false);
}

// One try at the lock file of `file` (made when missing) and its open lock,
// exclusive when `alone`, into *fd: true when taken. Else *held says how
// another program holds the file: Open, it has the file in a way this
// excludes; Saving, it holds the save lock too (a save, a settling that puts
// the file, or a look of a moment at whether the file is still held); No, a
// failure, *err its errno (0: the lock file kept being removed under us).
bool try_lock_file(const fs::path& file, bool alone, int* fd, int* err, HeldElsewhere* held) {
  const fs::path lock = FileGuard::lock_file_of(file);
  *err = 0;
  *held = HeldElsewhere::No;
  // A lock file removed by its last holder between our open and our lock is
  // no longer the one the others lock: open it again.
  for (int tries = 0; tries < 20; ++tries) {
    if (const int e = file_guard_testing::lock_file_fault ? file_guard_testing::lock_file_fault(lock) : 0)
      return *err = e, false;
    // What is no regular file (a folder, a link, a FIFO, a device) is no lock
    // file: it is neither followed nor opened, and only the user can clear it.
    if (struct stat there {}; ::lstat(lock.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
      return *err = S_ISDIR(there.st_mode) ? EISDIR : S_ISLNK(there.st_mode) ? ELOOP : EEXIST, false;
    int at = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0 && errno == ENOENT) {
      at = open_file(lock, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (at < 0 && errno == EEXIST) continue;  // made by another program just now
      // Whoever may write the data file may lock it: on a folder two users
      // share, the lock file takes the data file's permissions. What is no
      // regular file (a FIFO anyone may open) gives its lock file no one else.
      struct stat data {};
      if (at >= 0 && ::stat(file.c_str(), &data) == 0)
        ::fchmod(at, S_ISREG(data.st_mode) ? (data.st_mode & 0666) | 0600 : 0600);
    }
    if (at < 0) return *err = errno, false;
    if (!set_lock(at, alone ? F_WRLCK : F_RDLCK, kOpenByte, false)) {
      const int e = errno;
      const bool refused = e == EAGAIN || e == EACCES;
      const bool saving = refused && locked_elsewhere(at, kSaveByte);
      ::close(at);
      if (refused) *held = saving ? HeldElsewhere::Saving : HeldElsewhere::Open;
      else *err = e;
      return false;
    }
    struct stat held {}, now {};
    if (::fstat(at, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(lock.c_str(), &now) == 0 && same_file(held, now)) {
      *fd = at;
      return true;
    }
    ::close(at);
  }
  return false;
}

// The lock file of `file` and its open lock, as try_lock_file takes them.
// Another program's save (or settling) that holds the file, or a look of
// its at whether the file is held, is waited for within the allowance of
// the save waits (as a save lock is, take_save_lock); an open lock it holds
// alone is tried again for a moment before the file is taken to be open
// there. Every taker of a lock file comes here, so none refuses at once
// what ends a moment later.
bool take_lock_file(const fs::path& file, bool alone, int* fd, int* err, HeldElsewhere* held) {
  bool taken = false;
  wait_for_other_program([&]() -> std::optional<HeldElsewhere> {
    taken = try_lock_file(file, alone, fd, err, held);
    if (!taken && *held != HeldElsewhere::No) return *held;
    return std::nullopt;
  });
  return taken;
}

fs::path folder_holding(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// The user knows the data file, not the lock file beside it; that one is
// named only when what stands at its name is for the user to clear.
std::string refusal(const fs::path& file, HeldElsewhere held, int err) {
  const std::string name = file.filename().string();
  if (held != HeldElsewhere::No) return held_elsewhere_text(file, held);
  if (const std::string taken = lock_name_taken(file); !taken.empty())
    return name + " dosyası kilitlenemedi: " + taken + ".";
  // Where nothing can be written, the folder is named with what to do.
  if (err == EROFS || err == EACCES || err == EPERM)
    if (const fs::path folder = folder_holding(file); const int why = unwritable_folder(folder))
      return name + " dosyası kilitlenemedi: " + unwritable_folder_text(folder, why);
  return name + " dosyası kilitlenemedi" + (err ? ": " + os_error_text(err) : ".");
}

// Removes the lock file `lock` open at `fd` when both its locks can be taken (no
// other program holds it) and the name still stands for that regular file,
// empty as the programs make it: a file with bytes under such a name is a user's.
void unlink_if_last_holder(int fd, const fs::path& lock) {
  struct stat held {}, now {};
  // Whoever meets these locks meanwhile takes them for a save (or, for the
  // moment before the second, an open) and tries again: a look is no refusal.
  if (set_lock(fd, F_WRLCK, kOpenByte, false) && set_lock(fd, F_WRLCK, kSaveByte, false) && ::fstat(fd, &held) == 0 &&
      S_ISREG(held.st_mode) && held.st_size == 0 && ::lstat(lock.c_str(), &now) == 0 && same_file(held, now)) {
    if (file_guard_testing::removing_lock_file) file_guard_testing::removing_lock_file(lock);
    unlink_file(lock);
  }
}

// One user of `open` less. The last lets go of the locks: whoever can take
// both locks alone is the last holder and removes the file; a program that
// opened it meanwhile finds it gone and makes a new one.
void let_go(LockOpen* open, const fs::path& file) {
  const std::unique_ptr<LockOpen> last = last_user(open);
  if (!last) return;
  const fs::path lock = FileGuard::lock_file_of(file);
  if (holds_at(last->fd, lock)) {
    unlink_if_last_holder(last->fd, lock);
  } else if (const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
    // The lock file there is not the one held (the disk was mounted again):
    // it goes when nobody holds it, as one a killed program left would.
    unlink_if_last_holder(fd, lock);
    ::close(fd);
  }
}

// The save lock taken through `open` for one save, and the open kept to the
// end whatever the save does with its guard: let go however the save ends, a
// throw included, so that no other program is refused for a save long over.
class SaveLockTaken {
public:
  SaveLockTaken(LockOpen* open, fs::path file) : open_(open), file_(std::move(file)) { lean(open_); }
  ~SaveLockTaken() {
    drop_save_lock(open_);
    let_go(open_, file_);
  }
  SaveLockTaken(const SaveLockTaken&) = delete;
  SaveLockTaken& operator=(const SaveLockTaken&) = delete;

private:
  LockOpen* const open_;
  const fs::path file_;
};

} // namespace

bool FileGuard::attach(const fs::path& file, Use use, std::string* error, int* os_error, HeldElsewhere* held) {
  release();
  int fd = -1, err = 0;
  HeldElsewhere how = HeldElsewhere::No;
  const bool taken = take_lock_file(file, use == Use::Alone, &fd, &err, &how);
  if (os_error) *os_error = err;
  if (held) *held = how;
  if (!taken) {
    *error = refusal(file, how, err);
    return false;
  }
  open_ = registered(fd);
  use_ = use;
  file_ = file;
  remember();
  return true;
}

bool FileGuard::holds_lock_file() const { return holds_at(open_->fd, lock_file_of(file_)); }

bool FileGuard::lock_again(std::string* error) {
  int fd = -1, err = 0;
  HeldElsewhere held = HeldElsewhere::No;
  if (!take_lock_file(file_, use_ == Use::Alone, &fd, &err, &held)) {
    *error = refusal(file_, held, err);
    return false;
  }
  // The one held is no longer at the path: it is closed (once no hold leans
  // on it), with nothing to remove.
  last_user(std::exchange(open_, registered(fd)));
  return true;
}

void FileGuard::release() {
  if (open_) let_go(std::exchange(open_, nullptr), file_);
  file_.clear();
  read_ = {};
}

bool only_to_look_at(const fs::path& file, int os_error) {
  return os_error == EROFS || ((os_error == EACCES || os_error == EPERM) && unwritable_folder(folder_holding(file)) != 0);
}

void FileGuard::know(const fs::path& file, const FileIdentity& as) {
  release();
  file_ = file;
  read_ = as;
}

void FileGuard::remember() { read_ = identity_of(file_); }

bool FileGuard::changed_on_disk() const { return knows_file() && !(identity_of(file_) == read_); }

namespace {

std::chrono::steady_clock::time_point wait_now() {
  return file_guard_testing::wait_clock ? file_guard_testing::wait_clock() : std::chrono::steady_clock::now();
}

void wait_pause(std::chrono::milliseconds pause) {
  if (file_guard_testing::wait_pause) file_guard_testing::wait_pause(pause);
  else std::this_thread::sleep_for(pause);
}

} // namespace

bool wait_for_other_saves(const std::function<bool()>& over) {
  const SaveWaits alone;  // a wait outside any save has an allowance of its own
  const auto start = wait_now();
  const auto deadline = start + *waits_left;
  bool done = false, waiting = false;
  while (!(done = over()) && wait_now() < deadline) {
    if (!waiting) tell_waiting(waiting = true);
    else tell_still_waiting();
    wait_pause(std::chrono::milliseconds(20));
  }
  if (waiting) {
    *waits_left -= std::min(*waits_left, wait_now() - start);
    tell_waiting(false);
  }
  return done;
}

void wait_for_other_program(const std::function<std::optional<HeldElsewhere>()>& attempt) {
  // The moment an open lock alone is tried again counts from the last look
  // that found a save there: a save that ends and then closes its file lets go
  // of its open lock a moment after its save lock.
  auto grace = wait_now() + kOpenGrace;
  wait_for_other_saves([&] {
    const std::optional<HeldElsewhere> held = attempt();
    if (held && *held != HeldElsewhere::Open) grace = wait_now() + kOpenGrace;
    return !held || (*held == HeldElsewhere::Open && wait_now() >= grace);
  });
}

HeldElsewhere held_elsewhere(const fs::path& file) {
  // Opened to look only: no lock file is made where there is none.
  const int at = ::open(FileGuard::lock_file_of(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // No lock file shows who has the file (a table of the farm's folder, which
  // no lock file guards): while another program changes its folder, it is
  // that program's change that holds it (the maintenance program's saves hold
  // the live tables alone while they replace them).
  const auto by_folder = [&file] {
    return written_elsewhere(file.parent_path().empty() ? fs::path(".") : file.parent_path()) ? HeldElsewhere::Saving
                                                                                             : HeldElsewhere::No;
  };
  if (at < 0) return by_folder();
  HeldElsewhere held = HeldElsewhere::No;
  {
    // The locks of this process show through `at` as another's would; looked
    // at through its own open of the file, they do not.
    const std::lock_guard lock(opens_mutex);
    int probe = at;
    for (const auto& open : opens())
      if (probe == at && shows_through(open->fd, at)) probe = open->fd;
    if (locked_elsewhere(probe, kSaveByte)) held = HeldElsewhere::Saving;
    else if (locked_elsewhere(probe, kOpenByte)) held = HeldElsewhere::Open;
  }
  ::close(at);
  return held == HeldElsewhere::No ? by_folder() : held;
}

std::string held_elsewhere_text(const fs::path& file, HeldElsewhere held, bool retried) {
  const std::string name = file.filename().string();
  switch (held) {
    case HeldElsewhere::Saving:
      return name + " dosyasını başka bir program kaydediyor" + (retried ? "." : "; biraz sonra tekrar deneyiniz.");
    case HeldElsewhere::Open:
      return name + " dosyası başka bir programda açık" + (retried ? "." : "; o programda kapatıp yeniden deneyiniz.");
    case HeldElsewhere::No: break;
  }
  return {};
}

SaveWaits::SaveWaits() : outer_(!waits_left) {
  if (outer_) waits_left = std::chrono::milliseconds(file_guard_testing::save_wait_ms);
}

SaveWaits::SaveWaits(Fresh) : outer_(true), before_(waits_left) {
  waits_left = std::chrono::milliseconds(file_guard_testing::save_wait_ms);
}

SaveWaits::~SaveWaits() {
  if (outer_) waits_left = before_;
}

void set_save_wait_notice(std::function<void(bool waiting)> notice) {
  const std::lock_guard lock(notice_mutex);
  wait_notice() = std::move(notice);
}

void set_save_wait_tick(std::function<void()> tick) {
  const std::lock_guard lock(notice_mutex);
  wait_tick() = std::move(tick);
}

std::function<void(bool waiting)> save_wait_notice() {
  const std::lock_guard lock(notice_mutex);
  return wait_notice();
}

std::string what_takes_lock_name(const fs::path& file) {
  struct stat there {};
  if (::lstat(FileGuard::lock_file_of(file).c_str(), &there) != 0 || S_ISREG(there.st_mode)) return {};
  return not_a_file_text(there.st_mode);
}

std::string lock_name_taken(const fs::path& file) {
  const std::string what = what_takes_lock_name(file);
  if (what.empty()) return {};
  return "gizli kilit dosyasının yerinde " + what + " var: " + FileGuard::lock_file_of(file).string() +
         ". Onu siliniz ya da adını değiştiriniz";
}

bool is_lock_file_name(const std::string& name) {
  constexpr std::string_view kHead = ".~", kTail = ".lock";
  return name.size() > kHead.size() + kTail.size() && name.compare(0, kHead.size(), kHead) == 0 &&
         name.compare(name.size() - kTail.size(), kTail.size(), kTail) == 0;
}

void remove_stale_lock_files(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path lock = it->path();
    if (!is_lock_file_name(lock.filename().string())) continue;
    const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Nobody holds it when both locks can be taken: the program that made it is gone.
    unlink_if_last_holder(fd, lock);
    ::close(fd);
  }
}

bool has_stale_lock_files(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path lock = it->path();
    if (!is_lock_file_name(lock.filename().string())) continue;
    // As remove_stale_lock_files finds them: an empty regular file this user
    // can open for writing, whose locks nobody (this program neither) holds.
    const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
                       !locked_elsewhere(fd, kOpenByte) && !locked_elsewhere(fd, kSaveByte);
    ::close(fd);
    if (stale) return true;
  }
  return false;
}

FileGuard::SaveOutcome FileGuard::save(const OverwriteChanged& overwrite, const std::function<bool()>& save,
                                       std::string* error, const Start& start) {
  return save_together({this}, overwrite, save, error, nullptr, start);
}

namespace {

// A save's start, ended when it goes out of scope (after the file locks taken
// later, which go first).
class Begun {
public:
  explicit Begun(const FileGuard::Start& start) : start_(start) {}
  ~Begun() { end(); }
  Begun(const Begun&) = delete;
  Begun& operator=(const Begun&) = delete;
  bool begin(std::string* error) { return !start_.begin || (on_ = start_.begin(error)); }
  void end() {
    if (std::exchange(on_, false) && start_.end) start_.end();
  }

private:
  const FileGuard::Start& start_;
  bool on_ = false;
};

} // namespace

FileGuard::SaveOutcome FileGuard::save_together(const std::vector<FileGuard*>& guards, const OverwriteChanged& overwrite,
                                                const std::function<bool()>& save, std::string* error,
                                                std::vector<const FileGuard*>* refused, const Start& start) {
  // The waits for every lock share one allowance.
  const SaveWaits waits;
  std::vector<FileGuard*> checked;
  for (FileGuard* g : guards)
    if (g && g->knows_file()) checked.push_back(g);
  std::vector<FileGuard*> order = checked;
  std::stable_sort(order.begin(), order.end(),
                   [](const FileGuard* a, const FileGuard* b) { return locks_before(a->file_, b->file_); });
  const auto busy = [&](const FileGuard* g) {
    if (refused) *refused = g ? std::vector<const FileGuard*>{g} : std::vector<const FileGuard*>{};
    return SaveOutcome::Busy;
  };
  // The changed files the user said to overwrite, as they were then.
  std::vector<std::pair<const FileGuard*, FileIdentity>> agreed;
  for (;;) {
    Begun begun(start);
    if (!begun.begin(error)) return busy(nullptr);
    std::deque<SaveLockTaken> taken;
    for (FileGuard* g : order) {
      if (!g->open_) continue;
      // The lock held is on a file no longer there (the disk was mounted again):
      // the one there now is locked instead, or nothing is saved.
      if (!g->holds_lock_file() && !g->lock_again(error)) return busy(g);
      // A hold of this process that leans on this guard has the save lock taken
      // already, and keeps it when this save ends.
      LockOpen* const open = g->open_;
      if (!take_save_lock(open)) {
        *error = held_elsewhere_text(g->file_, HeldElsewhere::Saving);
        return busy(g);
      }
      taken.emplace_back(open, g->file_);
      if (file_guard_testing::took_save_lock) file_guard_testing::took_save_lock(g->file_);
    }
    // Without its lock too, a file is still the one last read or written, or
    // the user says to overwrite it as it stands now.
    std::vector<std::pair<const FileGuard*, FileIdentity>> changed;
    for (const FileGuard* g : checked)
      if (FileIdentity now = identity_of(g->file_); !(now == g->read_)) changed.emplace_back(g, std::move(now));
    if (!changed.empty() && changed != agreed) {
      // Nothing is held while the user is asked; what was settled is told first.
      taken.clear();
      begun.end();
      std::vector<fs::path> files;
      for (const auto& c : changed) files.push_back(c.first->file_);
      if (!(overwrite && overwrite(files))) {
        if (refused) {
          refused->clear();
          for (const auto& c : changed) refused->push_back(c.first);
        }
        return SaveOutcome::Cancelled;
      }
      agreed = std::move(changed);
      continue;
    }
    if (!save()) return SaveOutcome::Failed;
    for (FileGuard* g : checked) g->remember();
    return SaveOutcome::Saved;
  }
}

SaveHold::SaveHold(SaveHold&& other) noexcept
    : open_(std::exchange(other.open_, nullptr)), file_(std::move(other.file_)) {}

SaveHold& SaveHold::operator=(SaveHold&& other) noexcept {
  if (this != &other) {
    release();
    open_ = std::exchange(other.open_, nullptr);
    file_ = std::move(other.file_);
  }
  return *this;
}

bool SaveHold::take(const fs::path& file, FileGuard::Use use, std::string* error, int* os_error,
                    HeldElsewhere* held) {
  release();
  if (os_error) *os_error = 0;
  if (held) *held = HeldElsewhere::No;
  LockOpen* open = lean_on_own(file);
  if (!open) {
    int fd = -1, err = 0;
    HeldElsewhere how = HeldElsewhere::No;
    if (!take_lock_file(file, use == FileGuard::Use::Alone, &fd, &err, &how)) {
      if (os_error) *os_error = err;
      if (held) *held = how;
      *error = refusal(file, how, err);
      return false;
    }
    open = registered(fd);
  }
  if (!take_save_lock(open)) {
    let_go(open, file);
    if (held) *held = HeldElsewhere::Saving;
    *error = held_elsewhere_text(file, HeldElsewhere::Saving);
    return false;
  }
  open_ = open;
  file_ = file;
  if (file_guard_testing::took_save_lock) file_guard_testing::took_save_lock(file);
  return true;
}

void SaveHold::release() {
  if (!open_) return;
  LockOpen* const open = std::exchange(open_, nullptr);
  drop_save_lock(open);
  let_go(open, file_);
}

} // namespace zeva
