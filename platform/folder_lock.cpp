#include "platform/folder_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "platform/checked_folder.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace zeva {

namespace folder_lock_testing {
std::function<int(const fs::path& lock, bool opening)> fault;
} // namespace folder_lock_testing

// The lock of one folder as this thread holds it, and the FolderLocks that lean on it.
struct FolderHold {
  dev_t device = 0;
  ino_t inode = 0;
  fs::path folder;
  int fd = -1;  // the lock file, locked; -1 where no lock is needed (or it was lost)
  int readers = 0, writers = 0;
  unsigned breaks = 0;  // times a box let it go
  bool lost = false;    // let go for a box and not had again
  io_testing::Lock told = io_testing::Lock::Free;  // as the tests' watch was last told
};

namespace {

constexpr const char* kLockName = ".~klasor.lock";
// How long a lock file that cannot be opened is taken for one just made.
constexpr auto kMadeAMomentAgo = std::chrono::milliseconds(200);

// This thread's folder locks: another thread is another program to them.
thread_local std::vector<std::unique_ptr<FolderHold>> holds;

// Tells the tests' watch how this thread holds the hold's folder now, when
// that changed.
void tell(FolderHold* h) {
  using io_testing::Lock;
  const Lock now = h->readers == 0 && h->writers == 0 ? Lock::Free
                   : h->lost                          ? Lock::Yield
                   : h->writers > 0                   ? Lock::Write
                                                      : Lock::Read;
  if (now == h->told) return;
  h->told = now;
  if (io_testing::watch) io_testing::watch->lock(now, h->folder);
}

// The folder's lock, for `type`: byte 0 of its lock file.
struct flock folder_byte(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fl;
}

bool lock_byte(int fd, short type) {
  struct flock fl = folder_byte(type);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool refused_now(int err) { return err == EAGAIN || err == EACCES; }

// Whether the lock that keeps a lock of `type` off byte 0 of the lock file
// open at `fd` is a read lock (another program reads the folder) rather than
// a write lock (it changes it).
bool holder_reads(int fd, short type) {
  struct flock fl = folder_byte(type);
  return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_RDLCK;
}

FolderHold* held_by_thread(const struct stat& st) {
  for (const auto& h : holds)
    if (h->device == st.st_dev && h->inode == st.st_ino) return h.get();
  return nullptr;
}

// Another program's hold of the folder that did not end in time, as what it
// is: a change of it (its write lock), or a read (its read lock, which keeps
// out a change alone).
std::string busy_text(const fs::path& folder, bool retried, bool read_elsewhere) {
  const std::string advice = retried ? "." : "; biraz sonra tekrar deneyiniz.";
  if (read_elsewhere) return folder.string() + " klasörünü başka bir program okuyor" + advice;
  return folder.string() + " klasöründe başka bir program kaydediyor" + advice;
}

// The user `uid` by name ("root kullanıcısının"), or by number where the
// system knows no name for it.
std::string users(uid_t uid) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name && *found->pw_name)
    return std::string(found->pw_name) + " kullanıcısının";
  return std::to_string(uid) + " numaralı kullanıcının";
}

// Whether this user may make and remove files in the folder (open at `dirfd`).
bool writable_folder(int dirfd, const fs::path& folder) {
  return dirfd == AT_FDCWD ? ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0
                           : ::faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// Why a lock file that stands there cannot be opened for writing, and what to do.
std::string unopenable_text(int dirfd, const char* at_name, const fs::path& folder, const fs::path& lock) {
  std::string whose;
  if (struct stat st {}; ::fstatat(dirfd, at_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    whose = st.st_uid == ::geteuid() ? std::string(" (izinleri ") + mode + ")"
                                     : " (" + users(st.st_uid) + ", izinleri " + std::string(mode) + ")";
  }
  return folder.string() + " klasörü kilitlenemedi: gizli kilit dosyası " + lock.string() + whose +
         " bu kullanıcıca yazılamıyor, bu yüzden klasörde değişiklik yapılamaz. Bu klasörü kullanan programlar "
         "kapalıyken kilit dosyasını siliniz (ya da herkesin yazabileceği hale getiriniz) ve yeniden deneyiniz.";
}

// Why a file system offers no locks, and what to do.
std::string no_locks_text(const fs::path& folder) {
  return folder.string() + " klasörü kilitlenemedi: klasörün bulunduğu dosya sistemi, iki programın aynı anda "
                           "yazmasını önleyen dosya kilitlerini desteklemiyor (bazı ağ klasörleri gibi), bu yüzden "
                           "klasörde değişiklik yapılamaz. Verileri yerel bir diskteki bir klasöre taşıyınız.";
}

bool no_locks(int err) { return err == ENOLCK || err == EINVAL || err == EOPNOTSUPP; }

int injected(const fs::path& lock, bool opening) {
  return folder_lock_testing::fault ? folder_lock_testing::fault(lock, opening) : 0;
}

// The lock file of `folder` (open at `dirfd`, or AT_FDCWD) opened and locked
// for `type` into *fd (-1: none needed), waited for within the thread's
// allowance. Held or NoneNeeded; else Busy when another
// program's change did not end in time, CannotLock when the lock file cannot
// be had however long it is waited for, with *error saying why.
FolderLock::Taken lock_file(int dirfd, const fs::path& folder, short type, bool retried, int* fd,
                            std::string* error) {
  using Taken = FolderLock::Taken;
  const fs::path lock = FolderLock::lock_file_of(folder);
  const char* at_name = dirfd == AT_FDCWD ? lock.c_str() : kLockName;
  *fd = -1;
  std::string failure;  // why it cannot be had, however long it is waited for
  // A lock file this user cannot open for writing, in a folder it can write,
  // may be one another user's program has just made and not yet opened to
  // every user (between its making and its fchmod): it is tried again for a
  // moment before the folder is refused.
  std::optional<std::chrono::steady_clock::time_point> unopenable_since;
  bool unopenable = false;
  // The last holder that kept the lock from us held it only to read.
  bool read_elsewhere = false;
  // One try: false while another program holds it. Its last holder removes
  // the lock file as it lets go, and a lock had on one removed meanwhile is
  // no longer the one the others lock: the one at its name now is tried, as
  // long as the wait lasts (each of its holders' ends may remove one).
  const auto taken = [&] {
    for (int tries = 0; tries < 20; ++tries) {
      struct stat there {};
      if (::fstatat(dirfd, at_name, &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(there.st_mode)) {
        failure = folder.string() + " klasörü kilitlenemedi: gizli kilit dosyasının yerinde " +
                  not_a_file_text(there.st_mode) + " var: " + lock.string() + ". Onu siliniz ya da adını değiştiriniz.";
        return true;
      }
      int at = -1;
      if (const int e = injected(lock, true)) errno = e;
      else at = ::openat(dirfd, at_name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      // A read needs no more of the lock file than to read it: one this user
      // cannot write (an earlier run's of another user) still guards a read;
      // a change of the folder is refused (FolderLock::take_at).
      if (at < 0 && (errno == EACCES || errno == EPERM) && type == F_RDLCK) {
        const int err = errno;
        at = ::openat(dirfd, at_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (at < 0) errno = err;
      }
      if (at < 0 && errno == ENOENT) {
        at = open_file_at(dirfd, at_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666, lock);
        if (at < 0 && errno == EEXIST) continue;
        // Every user who may write the folder may lock it, whatever the umask
        // of the program that made the lock file.
        if (at >= 0) ::fchmod(at, 0666);
      }
      if (at < 0) {
        const int err = errno;
        // Where this user can write nothing, no change of this program's is
        // made, and none needs a lock. Where the folder can be written, a lock
        // file that cannot be opened for writing stops every change.
        if (err == EROFS || (err == EACCES && !writable_folder(dirfd, folder))) return true;
        if (err == EACCES || err == EPERM) {
          const auto now = std::chrono::steady_clock::now();
          if (!unopenable_since) unopenable_since = now;
          unopenable = true;
          if (now - *unopenable_since < kMadeAMomentAgo) return false;
          failure = unopenable_text(dirfd, at_name, folder, lock);
        } else {
          failure = folder.string() + " klasörü kilitlenemedi: " + os_error_text(err) + ".";
        }
        return true;
      }
      unopenable = false;
      if (const int e = injected(lock, false); e || !lock_byte(at, type)) {
        const int err = e ? e : errno;
        if (refused_now(err)) read_elsewhere = holder_reads(at, type);
        ::close(at);
        if (refused_now(err)) return false;
        failure = no_locks(err) ? no_locks_text(folder)
                                : folder.string() + " klasörü kilitlenemedi: " + os_error_text(err) + ".";
        return true;
      }
      struct stat held {}, now {};
      if (::fstat(at, &held) == 0 && ::fstatat(dirfd, at_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
          held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
        *fd = at;
        return true;
      }
      ::close(at);
    }
    return false;
  };
  if (!wait_for_other_saves(taken)) {
    if (unopenable) {
      if (error) *error = unopenable_text(dirfd, at_name, folder, lock);
      return Taken::CannotLock;
    }
    if (error) *error = busy_text(folder, retried, read_elsewhere);
    return Taken::Busy;
  }
  if (!failure.empty()) {
    if (error) *error = failure;
    return Taken::CannotLock;
  }
  return *fd >= 0 ? Taken::Held : Taken::NoneNeeded;
}

// The last holder of a lock file removes it, when no other program holds it
// and it is still the empty file at its name (one with bytes is a user's).
void close_lock_file(int fd, const fs::path& folder) {
  const fs::path lock = FolderLock::lock_file_of(folder);
  struct stat held {}, now {};
  if (lock_byte(fd, F_WRLCK) && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_size == 0 &&
      ::lstat(lock.c_str(), &now) == 0 && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
    unlink_file(lock);
  ::close(fd);
}

} // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : hold_(std::exchange(other.hold_, nullptr)),
      breaks_(other.breaks_),
      taken_(other.taken_),
      use_(other.use_),
      folder_(std::move(other.folder_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    hold_ = std::exchange(other.hold_, nullptr);
    breaks_ = other.breaks_;
    taken_ = other.taken_;
    use_ = other.use_;
    folder_ = std::move(other.folder_);
  }
  return *this;
}

bool FolderLock::held() const { return hold_ && hold_->fd >= 0; }

fs::path FolderLock::lock_file_of(const fs::path& folder) { return folder / kLockName; }

bool FolderLock::before(const fs::path& a, const fs::path& b) {
  const auto key = [](const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(folder, ec);
    return ec ? fs::absolute(folder, ec).lexically_normal() : real;
  };
  return key(a) < key(b);
}

bool FolderLock::take(Entry, const fs::path& folder, Use use, std::string* error, bool retried) {
  return take_at(AT_FDCWD, folder, use, error, retried);
}

bool FolderLock::take(Entry, const CheckedFolder& folder, Use use, std::string* error, bool retried) {
  if (!folder.is_open()) {
    release();
    folder_ = folder.path();
    taken_ = Taken::NoneNeeded;
    return true;
  }
  return take_at(folder.fd(), folder.path(), use, error, retried);
}

bool FolderLock::take_at(int dirfd, const fs::path& folder, Use use, std::string* error, bool retried) {
  release();
  folder_ = folder;
  use_ = use;
  taken_ = Taken::NoneNeeded;
  struct stat st {};
  const bool there = dirfd == AT_FDCWD ? ::stat(folder.c_str(), &st) == 0 : ::fstat(dirfd, &st) == 0;
  if (!there || !S_ISDIR(st.st_mode)) return true;  // nothing there to change
  const short type = use == Use::Write ? F_WRLCK : F_RDLCK;
  const auto failed = [&](Taken how) {
    taken_ = how;
    return false;
  };
  if (FolderHold* h = held_by_thread(st)) {
    // One a box let go and that could not be had again is taken afresh.
    if (h->lost) {
      const Taken t =
          lock_file(dirfd, folder, h->writers > 0 ? F_WRLCK : type, retried, &h->fd, error);
      if (t == Taken::Busy || t == Taken::CannotLock) return failed(t);
      h->lost = false;
      tell(h);
    }
    // A read lock held by this thread becomes a write lock for as long as a
    // writer leans on it. Another program that reads may want to write too (two
    // opens that both settle first): this one's read lock goes while it waits,
    // as for a box, so that neither waits for the other's.
    if (use == Use::Write && h->writers == 0 && h->fd >= 0 && !lock_byte(h->fd, F_WRLCK)) {
      if (!refused_now(errno)) {
        // EBADF: a read's lock file that this user can only read.
        if (error)
          *error = errno == EBADF ? unopenable_text(dirfd, dirfd == AT_FDCWD ? lock_file_of(folder).c_str() : kLockName,
                                                    folder, lock_file_of(folder))
                   : no_locks(errno) ? no_locks_text(folder)
                                     : folder.string() + " klasörü kilitlenemedi: " + os_error_text(errno) + ".";
        return failed(Taken::CannotLock);
      }
      close_lock_file(h->fd, folder);
      h->fd = -1;
      h->lost = true;
      ++h->breaks;
      tell(h);
      const Taken t = lock_file(dirfd, folder, F_WRLCK, retried, &h->fd, error);
      if (t == Taken::Busy || t == Taken::CannotLock) return failed(t);
      h->lost = false;
    }
    lean_on(h, use);
    return true;
  }
  int fd = -1;
  if (const Taken t = lock_file(dirfd, folder, type, retried, &fd, error);
      t == Taken::Busy || t == Taken::CannotLock)
    return failed(t);
  auto h = std::make_unique<FolderHold>();
  h->device = st.st_dev;
  h->inode = st.st_ino;
  h->folder = folder;
  h->fd = fd;
  lean_on(holds.emplace_back(std::move(h)).get(), use);
  return true;
}

void FolderLock::lean_on(FolderHold* h, Use use) {
  ++(use == Use::Write ? h->writers : h->readers);
  hold_ = h;
  breaks_ = h->breaks;
  taken_ = h->fd >= 0 ? Taken::Held : Taken::NoneNeeded;
  tell(h);
}

bool FolderLock::lean(const CheckedFolder& folder, Use use, std::string* error) {
  release();
  folder_ = folder.path();
  use_ = use;
  taken_ = Taken::NoneNeeded;
  struct stat st {};
  FolderHold* h = folder.is_open() && ::fstat(folder.fd(), &st) == 0 ? held_by_thread(st) : nullptr;
  if (h && !h->lost && (use == Use::Read || h->writers > 0)) {
    lean_on(h, use);
    return true;
  }
  if (io_testing::watch) io_testing::watch->lock(io_testing::Lock::OutsideChange, folder.path());
  if (error)
    *error = folder.path().string() + " klasöründe değişiklik, klasörün kilidi alınmadan başlatılamaz (program hatası).";
  taken_ = Taken::CannotLock;
  return false;
}

bool FolderLock::kept() const { return hold_ && !hold_->lost && hold_->breaks == breaks_; }

FolderReadsYield::FolderReadsYield() {
  for (const auto& h : holds)
    if (h->writers == 0 && h->fd >= 0) {
      close_lock_file(h->fd, h->folder);
      h->fd = -1;
      h->lost = true;  // a lock taken during the box takes it afresh
      ++h->breaks;
      yielded_.push_back(h.get());
      tell(h.get());
    }
}

FolderReadsYield::~FolderReadsYield() {
  for (FolderHold* h : yielded_) {
    // Gone meanwhile (a box that ended the read), or taken again during the box.
    if (std::none_of(holds.begin(), holds.end(), [h](const auto& p) { return p.get() == h; }) || !h->lost) continue;
    // Its lock file may have gone with another program's lock meanwhile: the
    // one at its name now is locked.
    std::string ignored;
    const FolderLock::Taken t = lock_file(AT_FDCWD, h->folder, F_RDLCK, false, &h->fd, &ignored);
    h->lost = t == FolderLock::Taken::Busy || t == FolderLock::Taken::CannotLock;
    tell(h);
  }
}

void FolderLock::release() {
  FolderHold* const h = std::exchange(hold_, nullptr);
  if (!h) return;
  if (use_ == Use::Write) {
    // The readers that lean on it keep a read lock: a lock's own conversion never waits.
    if (--h->writers == 0 && h->readers > 0 && h->fd >= 0) lock_byte(h->fd, F_RDLCK);
  } else {
    --h->readers;
  }
  if (h->readers > 0 || h->writers > 0) {
    tell(h);
    return;
  }
  if (h->fd >= 0) close_lock_file(h->fd, h->folder);
  tell(h);
  std::erase_if(holds, [h](const std::unique_ptr<FolderHold>& p) { return p.get() == h; });
}

bool writes_any_folder() {
  return std::any_of(holds.begin(), holds.end(), [](const auto& h) { return h->writers > 0; });
}

int unwritable_folder(const fs::path& folder) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return EROFS;
  return writable_folder(AT_FDCWD, folder) ? 0 : errno;
}

std::string unwritable_folder_text(const fs::path& folder, int err) {
  if (err == EROFS)
    return folder.string() + " klasörü salt okunur bir diskte; oradaki dosyalar açılıp okunabilir, ama değiştirilemez. "
                             "Diski yazılabilir olarak bağlayınız ya da verileri yazılabilir bir klasöre taşıyınız.";
  if (err == EACCES || err == EPERM)
    return folder.string() + " klasörüne bu kullanıcının yazma izni yok; oradaki dosyalar açılıp okunabilir, ama "
                             "değiştirilemez. Klasörün sahibinden yazma izni isteyiniz ya da verileri yazılabilir bir "
                             "klasöre taşıyınız.";
  return folder.string() + " klasörüne yazılamıyor: " + os_error_text(err) + ".";
}

bool written_elsewhere(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || held_by_thread(st)) return false;
  const int fd = ::open(FolderLock::lock_file_of(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // A read lock is refused by a write lock alone.
  struct flock fl = folder_byte(F_RDLCK);
  const bool written = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_WRLCK;
  ::close(fd);
  return written;
}

} // namespace zeva
