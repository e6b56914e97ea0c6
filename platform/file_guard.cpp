#include "platform/file_guard.h"

#include <cerrno>
#include <string_view>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

} // namespace

bool FileIdentity::operator==(const FileIdentity& o) const {
  if (exists != o.exists) return false;
  if (!exists) return true;
  return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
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

bool FileGuard::attach(const fs::path& file, Use use, std::string* error, int* os_error) {
  release();
  if (os_error) *os_error = 0;
  const fs::path lock = lock_file_of(file);
  const std::string name = file.filename().string();
  // The user knows the data file, not the lock file beside it.
  auto fail = [&](int err) {
    if (os_error) *os_error = err;
    *error = name + " dosyası kilitlenemedi: " + os_error_text(err);
    return false;
  };
  // A lock file removed by its last holder between our open and our lock is
  // no longer the one the others lock: open it again.
  for (int tries = 0; tries < 20; ++tries) {
    if (const int err = file_guard_testing::lock_file_fault ? file_guard_testing::lock_file_fault(lock) : 0)
      return fail(err);
    int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;  // made by another program just now
      // Whoever may write the data file may lock it: on a folder two users
      // share, the lock file takes the data file's permissions. What is no
      // regular file (a FIFO anyone may open) gives its lock file no one else.
      struct stat data {};
      if (fd >= 0 && ::stat(file.c_str(), &data) == 0)
        ::fchmod(fd, S_ISREG(data.st_mode) ? (data.st_mode & 0666) | 0600 : 0600);
    }
    if (fd < 0) return fail(errno);
    fd_ = fd;
    if (!lock_byte(kOpenByte, use == Use::Alone, false)) {
      const int err = errno;
      ::close(fd_);
      fd_ = -1;
      if (err != EAGAIN && err != EACCES) return fail(err);
      *error = name + " dosyası başka bir programda açık.";
      return false;
    }
    struct stat held {}, now {};
    if (::fstat(fd_, &held) == 0 && ::lstat(lock.c_str(), &now) == 0 && same_file(held, now)) {
      use_ = use;
      file_ = file;
      remember();
      return true;
    }
    ::close(fd_);
    fd_ = -1;
  }
  *error = name + " dosyası kilitlenemedi.";
  return false;
}

namespace {

// Removes the lock file `lock` open at `fd` when both its locks can be taken (no
// other program holds it) and the name still stands for that regular file.
void unlink_if_last_holder(int fd, const fs::path& lock) {
  struct stat held {}, now {};
  if (set_lock(fd, F_WRLCK, kOpenByte, false) && set_lock(fd, F_WRLCK, kSaveByte, false) && ::fstat(fd, &held) == 0 &&
      S_ISREG(held.st_mode) && ::lstat(lock.c_str(), &now) == 0 && same_file(held, now))
    ::unlink(lock.c_str());
}

} // namespace

void FileGuard::release() {
  if (fd_ < 0) return;
  // Whoever can take both locks alone is the last holder and removes the file;
  // a program that opened it meanwhile finds it gone and makes a new one.
  unlink_if_last_holder(fd_, lock_file_of(file_));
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
