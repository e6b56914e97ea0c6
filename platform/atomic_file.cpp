#include "platform/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/checked_folder.h"
#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace zeva {

namespace atomic_file_testing {
std::function<void(const fs::path& temporary)> made_temporary;
std::function<bool(const fs::path& folder)> removable_disk;
} // namespace atomic_file_testing

namespace {

constexpr std::string_view kTempMark = ".~zv";
constexpr std::size_t kRandomChars = 6;
// The byte a writer locks while its temporary lives (open-file-description
// locks: closing another descriptor of the same file, as a table opened on the
// temporary does, does not release it).
constexpr off_t kLiveLockOffset = 0x7FFFFFFD;

bool alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string random_chars() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomChars];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // No random source: the O_EXCL create and the retries still keep names unique.
      for (; got < sizeof bytes; ++got) bytes[got] = static_cast<unsigned char>(::getpid() + got * 7 + ::time(nullptr));
      break;
    }
    got += std::size_t(n);
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % 62];
  return s;
}

bool set_live_lock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLiveLockOffset;
  fl.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

fs::path folder_of(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

} // namespace

namespace {

// "seti yeniden kaydediniz.", or "… seti açıp …" for a document no longer open.
std::string unsynced_advice(SavedWhole what, bool closed) {
  return std::string(what == SavedWhole::Set ? "seti" : "formülü") +
         (closed ? " açıp" : "") + " yeniden kaydediniz.";
}

// A mount point as /proc/self/mountinfo writes it: blanks, tabs, line breaks
// and backslashes as octal escapes.
std::string unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// A small text of the kernel's (/proc and /sys files tell no size): "" when unreadable.
std::string kernel_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool under(const std::string& path, std::string_view top) {
  return path.size() > top.size() && path.compare(0, top.size(), top) == 0 && path[top.size()] == '/';
}

// Whether the block device `device` ("8:17") is one the user may pull out, as
// the sysfs tree at `sys` describes it: the kernel's removable flag of the
// device (or of the disk a partition belongs to), a memory card (not the
// built-in eMMC), or a bus of plugged devices (USB, FireWire) on its path.
bool removable_device(const std::string& device, const fs::path& sys) {
  std::error_code ec;
  const fs::path node = fs::canonical(sys / "dev" / "block" / device, ec);
  if (ec) return false;
  for (const fs::path& part : node) {
    const std::string name = part.string();
    if (name.starts_with("usb") || name == "firewire" || (name.starts_with("fw") && name.size() > 2 &&
                                                           std::isdigit(static_cast<unsigned char>(name[2]))))
      return true;
  }
  for (const fs::path& disk : {node, node.parent_path()})
    if (kernel_text(disk / "removable").starts_with("1") || kernel_text(disk / "device" / "type").starts_with("SD"))
      return true;
  return false;
}

} // namespace

bool on_removable_disk(const fs::path& folder, std::string_view mountinfo, const fs::path& sys) {
  const std::string at = folder.lexically_normal().string();
  // The last mount of the longest mount point that holds the folder: a later
  // mount at the same place covers an earlier one.
  std::string mount_point, device, source;
  std::size_t start = 0;
  while (start < mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', start);
    if (end == std::string_view::npos) end = mountinfo.size();
    std::vector<std::string_view> fields;
    for (std::size_t i = start; i < end;) {
      const std::size_t blank = std::min(mountinfo.find(' ', i), end);
      if (blank > i) fields.push_back(mountinfo.substr(i, blank - i));
      i = blank + 1;
    }
    start = end + 1;
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) continue;
    const std::string point = unescaped(fields[4]);
    if (!(point == "/" || point == at || under(at, point))) continue;
    if (!mount_point.empty() && point.size() < mount_point.size()) continue;
    mount_point = point;
    device = std::string(fields[2]);
    source = unescaped(dash[2]);
  }
  if (mount_point.empty()) return false;
  for (const std::string_view top : {"/media", "/run/media", "/mnt"})
    if (mount_point == top || under(mount_point, top)) return true;
  if (removable_device(device, sys)) return true;
  // A file system whose own device number is none of a disk's (btrfs, for
  // one): the device it was mounted from.
  struct stat st {};
  return source.starts_with("/dev/") && ::stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode) &&
         removable_device(std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)), sys);
}

bool on_removable_disk(const fs::path& folder) {
  if (atomic_file_testing::removable_disk) return atomic_file_testing::removable_disk(folder);
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) real = folder;
  return on_removable_disk(real, kernel_text("/proc/self/mountinfo"), "/sys");
}

std::string unsynced_text(const fs::path& folder, const std::string& name, int err, SavedWhole what) {
  return folder.string() + ": " + os_error_text(err) + "\r\n" + name + " yazıldı, ancak diske geçtiği doğrulanamadı; " +
         (on_removable_disk(folder) ? "diski çıkarmadan önce " : "") + unsynced_advice(what, false);
}

std::string unsynced_after_close(std::string text) {
  for (const SavedWhole what : {SavedWhole::Set, SavedWhole::Formula}) {
    const std::string open = unsynced_advice(what, false), closed = unsynced_advice(what, true);
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + closed.size()))
      text.replace(at, open.size(), closed);
  }
  return text;
}

bool is_atomic_temp_name(std::string_view name) {
  const std::size_t tail = kTempMark.size() + kRandomChars;
  if (name.size() < 1 + 1 + tail || name[0] != '.') return false;
  if (name.substr(name.size() - tail, kTempMark.size()) != kTempMark) return false;
  for (char c : name.substr(name.size() - kRandomChars))
    if (!alnum(c)) return false;
  return true;
}

std::string atomic_temp_target(std::string_view name) {
  if (!is_atomic_temp_name(name)) return "";
  return std::string(name.substr(1, name.size() - 1 - kTempMark.size() - kRandomChars));
}

std::string atomic_temp_file(std::string_view name) {
  std::string file;
  for (std::string layer = atomic_temp_target(name); !layer.empty(); layer = atomic_temp_target(layer)) file = layer;
  return file;
}

namespace {

// Whether `name` is a temporary of a file `of` takes, directly or through layers.
bool temporary_of(std::string_view name, const std::function<bool(const std::string& file)>& of) {
  for (std::string layer = atomic_temp_target(name); !layer.empty(); layer = atomic_temp_target(layer))
    if (of(layer)) return true;
  return false;
}

} // namespace

std::vector<std::string> remove_stale_temporaries(int dirfd, const std::vector<std::string>& spared,
                                                  const std::string& of) {
  return remove_stale_temporaries(dirfd, spared, [&](const std::string& file) { return file == of; });
}

std::vector<std::string> remove_stale_temporaries(int dirfd, const std::vector<std::string>& spared,
                                                  const std::function<bool(const std::string& file)>& of) {
  std::vector<std::string> names, removed;
  const int list_fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return removed;
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    ::close(list_fd);
    return removed;
  }
  while (const dirent* e = ::readdir(dir)) {
    if (temporary_of(e->d_name, of) && std::find(spared.begin(), spared.end(), e->d_name) == spared.end())
      names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {}, now {};
    // A read lock is refused while the writer holds its write lock.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && set_live_lock(fd, F_RDLCK, false) &&
        ::fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == st.st_ino &&
        now.st_dev == st.st_dev && unlink_file_at(dirfd, name, io_testing::file_of(dirfd) / name)) {
      removed.push_back(name);
    }
    ::close(fd);
  }
  return removed;
}

void remove_stale_temporaries_of(const fs::path& file) {
  const int dirfd = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return;
  remove_stale_temporaries(dirfd, {}, file.filename().string());
  ::close(dirfd);
}

bool take_live_lock(int fd) { return set_live_lock(fd, F_WRLCK, false); }

bool held_by_live_writer(int fd) {
  if (!set_live_lock(fd, F_RDLCK, false)) return true;
  set_live_lock(fd, F_UNLCK, false);
  return false;
}

AtomicFileWriter::~AtomicFileWriter() {
  abandon();
  if (fd_ >= 0) ::close(fd_);
  close_folder();
}

void AtomicFileWriter::close_folder() {
  if (dirfd_ >= 0) ::close(dirfd_);
  dirfd_ = -1;
}

bool AtomicFileWriter::fail(const fs::path& file, int err) {
  errno_ = err;
  error_ = file.string() + ": " + os_error_text(err);
  errno = err;
  return false;
}

bool AtomicFileWriter::fail_not_a_file(const fs::path& file, int err, const std::string& what) {
  errno_ = err;
  error_ = file.string() + ": " + what;
  errno = errno_;
  return false;
}

bool AtomicFileWriter::open(const fs::path& target, FileAccess access, unsigned new_mode) {
  const fs::path dir = folder_of(target);
  const int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    const int e = errno;
    abandon();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    target_ = target;
    return fail(target, e);
  }
  return open_in(dirfd, target.parent_path(), target.filename().string(), access, new_mode);
}

bool AtomicFileWriter::open(const CheckedFolder& folder, const std::string& name, FileAccess access,
                            unsigned new_mode, const std::vector<std::string>& spared) {
  const int dirfd = folder.is_open() ? ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0) : -1;
  if (dirfd < 0 || !is_plain_file_name(name)) {
    const int e = folder.is_open() && dirfd < 0 ? errno : EINVAL;
    if (dirfd >= 0) ::close(dirfd);
    abandon();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    target_ = folder.path() / name;
    return fail(target_, e);
  }
  return open_in(dirfd, folder.path(), name, access, new_mode, spared);
}

bool AtomicFileWriter::open_in(int dirfd, const fs::path& folder, const std::string& name, FileAccess access,
                               unsigned new_mode, const std::vector<std::string>& spared) {
  abandon();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  close_folder();
  dirfd_ = dirfd;
  committed_ = false;
  size_ = 0;
  error_.clear();
  errno_ = 0;
  target_name_ = name;
  target_ = folder / name;
  remove_stale_temporaries(dirfd_, spared, name);

  // The temporary is created no wider than the file it replaces; fchmod then
  // gives it exactly the old mode, which the umask may have narrowed.
  mode_t create_mode = mode_t(new_mode & 0777);
  mode_t exact_mode = 0;
  bool set_exact = false;
  struct stat st {};
  const bool there = ::fstatat(dirfd_, name.c_str(), &st, 0) == 0;
  // Only a file is replaced: a FIFO, a device or a socket under the name (or
  // a link to one) is something the program did not make.
  if (there && !S_ISREG(st.st_mode))
    return fail_not_a_file(target_, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, not_a_file_text(st.st_mode));
  if (access == FileAccess::OwnerOnly) {
    create_mode = 0600;
    exact_mode = 0600;
    set_exact = true;
  } else if (there) {
    create_mode = st.st_mode & 0777;
    exact_mode = create_mode;
    set_exact = true;
  }

  const std::string base = "." + name + std::string(kTempMark);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = base + random_chars();
    int fd = open_file_at(dirfd_, temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode, folder / temp);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail(target_, errno);
    }
    if (atomic_file_testing::made_temporary) atomic_file_testing::made_temporary(folder / temp);
    struct stat now {};
    if (!set_live_lock(fd, F_WRLCK, true) || ::fstat(fd, &now) != 0) {
      int e = errno;
      unlink_file_at(dirfd_, temp, folder / temp);
      ::close(fd);
      return fail(target_, e);
    }
    if (now.st_nlink == 0) {
      // Taken for a stale one and removed by a writer in the same folder before
      // our lock was in place: start over under another name.
      ::close(fd);
      continue;
    }
    if (set_exact && ::fchmod(fd, exact_mode) != 0) {
      int e = errno;
      unlink_file_at(dirfd_, temp, folder / temp);
      ::close(fd);
      return fail(target_, e);
    }
    fd_ = fd;
    temp_name_ = temp;
    temp_ = folder / temp;
    return true;
  }
  return fail(target_, EEXIST);
}

bool AtomicFileWriter::write(std::string_view bytes) {
  if (fd_ < 0 || committed_) return fail(target_, EBADF);
  if (bytes.empty()) return true;
  if (!write_all(fd_, bytes.data(), bytes.size(), size_)) return fail(target_, errno);
  size_ += off_t(bytes.size());
  return true;
}

bool AtomicFileWriter::copy_from(const fs::path& source) {
  if (fd_ < 0 || committed_) return fail(target_, EBADF);
  std::string not_a_file;
  int in = open_regular_file(source, O_RDONLY, &not_a_file);
  if (in < 0) return not_a_file.empty() ? fail(source, errno) : fail_not_a_file(source, errno, not_a_file);
  std::vector<char> chunk(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = fail(source, errno);
      break;
    }
    if (n == 0) break;
    if (!write(std::string_view(chunk.data(), std::size_t(n)))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  return ok;
}

void AtomicFileWriter::follow_rebuilt_temp() {
  // A table opened on the temporary may have rebuilt it under the same name (a
  // pack): lock, sync and rename the file that is there now.
  struct stat mine {}, there {};
  if (::fstat(fd_, &mine) == 0 && ::fstatat(dirfd_, temp_name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      (mine.st_ino != there.st_ino || mine.st_dev != there.st_dev)) {
    int fd = ::openat(dirfd_, temp_name_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && set_live_lock(fd, F_WRLCK, true)) {
      ::close(fd_);
      fd_ = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
}

bool AtomicFileWriter::flush() {
  if (fd_ < 0 || committed_ || temp_name_.empty()) return fail(target_, EBADF);
  follow_rebuilt_temp();
  if (!sync_file(fd_)) return fail(target_, errno);
  return true;
}

bool AtomicFileWriter::commit(bool sync) {
  if (fd_ < 0 || committed_ || temp_name_.empty()) return fail(target_, EBADF);
  if (sync && !flush()) {
    const int e = errno_;
    abandon();
    return fail(target_, e);
  }
  if (!sync) follow_rebuilt_temp();
  if (!rename_file_at(dirfd_, temp_name_, target_name_, target_)) {
    int e = errno;
    // When the temporary is what is gone, the reason names it, not the target.
    struct stat st {};
    const fs::path failed =
        e == ENOENT && ::fstatat(dirfd_, temp_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? temp_ : target_;
    abandon();
    return fail(failed, e);
  }
  committed_ = true;
  temp_.clear();
  temp_name_.clear();
  // The rename is done; a folder that cannot be synced does not undo it.
  if (sync && !sync_file(dirfd_) && errno != EINVAL) unsynced_ = errno ? errno : EIO;
  return true;
}

void AtomicFileWriter::abandon() {
  if (!temp_name_.empty()) {
    if (dirfd_ >= 0) unlink_file_at(dirfd_, temp_name_, temp_);
    temp_name_.clear();
    temp_.clear();
  }
  if (!committed_ && fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void AtomicFileWriter::leave() {
  temp_name_.clear();
  temp_.clear();
  if (!committed_ && fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int AtomicFileWriter::release() {
  if (!committed_ || fd_ < 0) return -1;
  // The live lock stays: when the target is itself a temporary of an outer
  // writer, it keeps that one from being taken for stale.
  int fd = fd_;
  fd_ = -1;
  return fd;
}

bool write_file_atomically(const fs::path& target, std::string_view data, std::string* error, FileAccess access) {
  AtomicFileWriter w;
  if (w.open(target, access) && w.write(data) && w.commit()) return true;
  if (error) *error = w.error();
  errno = w.error_code();
  return false;
}

bool copy_file_atomically(const fs::path& source, const fs::path& target, std::string* error) {
  AtomicFileWriter w;
  struct stat st {};
  unsigned mode = ::stat(source.c_str(), &st) == 0 ? unsigned((st.st_mode & 0777) | S_IWUSR) : 0666;
  if (w.open(target, FileAccess::Keep, mode) && w.copy_from(source) && w.commit()) return true;
  if (error) *error = w.error();
  errno = w.error_code();
  return false;
}

} // namespace zeva
