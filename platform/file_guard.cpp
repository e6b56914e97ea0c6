#include "platform/file_guard.h"

#include <cerrno>
#include <string_view>
#include <chrono>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace zeva {

namespace file_guard_testing {
int save_wait_ms = 5000;
std::function<int(const fs::path& lock)> lock_file_fault;
} // namespace file_guard_testing

namespace {

constexpr int kOpenByte = 0;
constexpr int kSaveByte = 1;
// Taken shared for a moment to see whether a lock through one descriptor shows
// through another: the two are then one file.
constexpr int kProbeByte = 2;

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

FileGuard::~FileGuard() { release(); }

FileGuard::FileGuard(FileGuard&& other) noexcept
    : fd_(other.fd_), use_(other.use_), file_(std::move(other.file_)), read_(other.read_) {
  other.fd_ = -1;
  other.read_ = {};
}

FileGuard& FileGuard::operator=(FileGuard&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    use_ = other.use_;
    file_ = std::move(other.file_);
    read_ = other.read_;
    other.fd_ = -1;
    other.read_ = {};
  }
  return *this;
}

bool FileGuard::lock_byte(int byte, bool exclusive, bool wait) {
  return set_lock(fd_, exclusive ? F_WRLCK : F_RDLCK, byte, wait);
}

void FileGuard::unlock_byte(int byte) { set_lock(fd_, F_UNLCK, byte, false); }

namespace {

enum class Take { Taken, Held, Failed };

// Opens the lock file of `file` (made when missing) and takes its open lock,
// exclusive when `alone`, into *fd. Held: another program has the file in a
// way this excludes. Failed: *err is the errno (0: the lock file kept being
// removed under us).
Take take_lock_file(const fs::path& file, bool alone, int* fd, int* err) {
  const fs::path lock = FileGuard::lock_file_of(file);
  *err = 0;
  // A lock file removed by its last holder between our open and our lock is
  // no longer the one the others lock: open it again.
  for (int tries = 0; tries < 20; ++tries) {
    if (const int e = file_guard_testing::lock_file_fault ? file_guard_testing::lock_file_fault(lock) : 0)
      return *err = e, Take::Failed;
    int at = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0 && errno == ENOENT) {
      at = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (at < 0 && errno == EEXIST) continue;  // made by another program just now
      // Whoever may write the data file may lock it: on a folder two users
      // share, the lock file takes the data file's permissions. What is no
      // regular file (a FIFO anyone may open) gives its lock file no one else.
      struct stat data {};
      if (at >= 0 && ::stat(file.c_str(), &data) == 0)
        ::fchmod(at, S_ISREG(data.st_mode) ? (data.st_mode & 0666) | 0600 : 0600);
    }
    if (at < 0) return *err = errno, Take::Failed;
    if (!set_lock(at, alone ? F_WRLCK : F_RDLCK, kOpenByte, false)) {
      const int e = errno;
      ::close(at);
      if (e == EAGAIN || e == EACCES) return Take::Held;
      return *err = e, Take::Failed;
    }
    struct stat held {}, now {};
    if (::fstat(at, &held) == 0 && ::lstat(lock.c_str(), &now) == 0 && same_file(held, now)) {
      *fd = at;
      return Take::Taken;
    }
    ::close(at);
  }
  return Take::Failed;
}

// The user knows the data file, not the lock file beside it.
std::string refusal(const fs::path& file, Take take, int err) {
  const std::string name = file.filename().string();
  if (take == Take::Held) return name + " dosyası başka bir programda açık.";
  return name + " dosyası kilitlenemedi" + (err ? ": " + os_error_text(err) : ".");
}

// Removes the lock file `lock` open at `fd` when both its locks can be taken (no
// other program holds it) and the name still stands for that regular file.
void unlink_if_last_holder(int fd, const fs::path& lock) {
  struct stat held {}, now {};
  if (set_lock(fd, F_WRLCK, kOpenByte, false) && set_lock(fd, F_WRLCK, kSaveByte, false) && ::fstat(fd, &held) == 0 &&
      S_ISREG(held.st_mode) && ::lstat(lock.c_str(), &now) == 0 && same_file(held, now))
    ::unlink(lock.c_str());
}

} // namespace

bool FileGuard::attach(const fs::path& file, Use use, std::string* error, int* os_error) {
  release();
  int fd = -1, err = 0;
  const Take take = take_lock_file(file, use == Use::Alone, &fd, &err);
  if (os_error) *os_error = err;
  if (take != Take::Taken) {
    *error = refusal(file, take, err);
    return false;
  }
  fd_ = fd;
  use_ = use;
  file_ = file;
  remember();
  return true;
}

bool FileGuard::holds_lock_file() const {
  const int at = ::open(lock_file_of(file_).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (at < 0) return false;
  struct stat held {}, now {};
  bool same = ::fstat(fd_, &held) == 0 && ::fstat(at, &now) == 0 && same_file(held, now);
  // A disk mounted again may number its files as before, while fd_ still
  // stands for the file of the earlier mount: only a lock taken through fd_
  // that shows through the path tells that both are one file.
  if (same && (same = set_lock(fd_, F_RDLCK, kProbeByte, false))) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kProbeByte;
    fl.l_len = 1;
    same = ::fcntl(at, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    set_lock(fd_, F_UNLCK, kProbeByte, false);
  }
  ::close(at);
  return same;
}

bool FileGuard::lock_again(std::string* error) {
  int fd = -1, err = 0;
  const Take take = take_lock_file(file_, use_ == Use::Alone, &fd, &err);
  if (take != Take::Taken) {
    *error = refusal(file_, take, err);
    return false;
  }
  ::close(fd_);
  fd_ = fd;
  return true;
}

void FileGuard::release() {
  if (fd_ < 0) return;
  // Whoever can take both locks alone is the last holder and removes the file;
  // a program that opened it meanwhile finds it gone and makes a new one.
  const fs::path lock = lock_file_of(file_);
  if (holds_lock_file()) {
    unlink_if_last_holder(fd_, lock);
  } else if (const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
    // The lock file there is not the one held (the disk was mounted again):
    // it goes when nobody holds it, as one a killed program left would.
    unlink_if_last_holder(fd, lock);
    ::close(fd);
  }
  ::close(fd_);
  fd_ = -1;
  read_ = {};
}

void FileGuard::remember() { read_ = identity_of(file_); }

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

FileGuard::SaveOutcome FileGuard::save(const OverwriteChanged& overwrite, const std::function<bool()>& save,
                                       std::string* error) {
  if (fd_ < 0) return save() ? SaveOutcome::Saved : SaveOutcome::Failed;
  // The lock held is on a file no longer there (the disk was mounted again):
  // the one there now is locked instead, or nothing is saved.
  if (!holds_lock_file() && !lock_again(error)) return SaveOutcome::Busy;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(file_guard_testing::save_wait_ms);
  while (!lock_byte(kSaveByte, true, false)) {
    if ((errno != EAGAIN && errno != EACCES) || std::chrono::steady_clock::now() >= deadline) {
      *error = file_.filename().string() + " dosyasını başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
      return SaveOutcome::Busy;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  SaveOutcome outcome = SaveOutcome::Saved;
  if (!(identity_of(file_) == read_) && !(overwrite && overwrite(file_))) {
    outcome = SaveOutcome::Cancelled;
  } else if (!save()) {
    outcome = SaveOutcome::Failed;
  } else {
    remember();
  }
  unlock_byte(kSaveByte);
  return outcome;
}

} // namespace zeva
