#include "platform/file_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace zeva {

namespace io_testing {
std::function<int(Step step, const fs::path& file)> fault;
Watch* watch = nullptr;
std::function<std::time_t()> clock;

fs::path file_of(int fd) {
  // One readlink with room for any path (the tests' guard asks this of every
  // write, and read_symlink's first buffer is too small for their paths).
  char link[32], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path);
  return n > 0 && std::size_t(n) < sizeof path ? fs::path(std::string(path, std::size_t(n))) : fs::path();
}
} // namespace io_testing

int io_step(io_testing::Step step, const fs::path& file) {
  if (const int e = watched(step, file)) return e;
  return io_testing::fault ? io_testing::fault(step, file) : 0;
}

int watched(io_testing::Step step, const fs::path& file) {
  return io_testing::watch ? io_testing::watch->step(step, file) : 0;
}

namespace {
int injected(io_testing::Step step, int fd) {
  return io_testing::watch || io_testing::fault ? io_step(step, io_testing::file_of(fd)) : 0;
}

// The same for the steps only the watch hears.
int watched_fd(io_testing::Step step, int fd) {
  return io_testing::watch ? watched(step, io_testing::file_of(fd)) : 0;
}

// Fails a step that a seam refused, with its errno.
bool refused(int e) {
  errno = e;
  return false;
}

// A file made or emptied by its open.
bool makes_or_empties(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; }
} // namespace

namespace {
// The whole range written at `offset` (-1: at the file's position).
bool write_whole(int fd, const void* data, std::size_t len, off_t offset) {
  if (const int e = injected(io_testing::Step::Write, fd)) return refused(e);
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, p, len) : ::pwrite(fd, p, len, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    len -= std::size_t(n);
    if (offset >= 0) offset += n;
  }
  return true;
}
} // namespace

bool write_all(int fd, const void* data, std::size_t len, off_t offset) { return write_whole(fd, data, len, offset); }

bool read_all(int fd, void* data, std::size_t len, off_t offset) {
  char* p = static_cast<char*>(data);
  while (len > 0) {
    ssize_t n = ::pread(fd, p, len, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = 0;
      return false;
    }
    p += n;
    len -= std::size_t(n);
    offset += n;
  }
  return true;
}

bool sync_file(int fd) {
  if (int e = injected(io_testing::Step::Sync, fd)) {
    errno = e;
    return false;
  }
  return ::fsync(fd) == 0;
}

bool sync_folder(const fs::path& folder) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

bool rename_file(const fs::path& from, const fs::path& to) {
  if (const int e = io_step(io_testing::Step::Rename, to)) {
    errno = e;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool rename_file_at(int dirfd, const std::string& from, const std::string& to, const fs::path& shown) {
  if (const int e = io_step(io_testing::Step::Rename, shown)) {
    errno = e;
    return false;
  }
  return ::renameat(dirfd, from.c_str(), dirfd, to.c_str()) == 0;
}

bool unlink_file(const fs::path& file) {
  if (const int e = watched(io_testing::Step::Remove, file)) return refused(e);
  return ::unlink(file.c_str()) == 0;
}

bool remove_file_at(int dirfd, const std::string& name, const fs::path& shown) {
  if (const int e = io_step(io_testing::Step::Remove, shown)) return refused(e);
  return ::unlinkat(dirfd, name.c_str(), 0) == 0;
}

bool unlink_file_at(int dirfd, const std::string& name, const fs::path& shown) {
  if (const int e = watched(io_testing::Step::Remove, shown)) return refused(e);
  return ::unlinkat(dirfd, name.c_str(), 0) == 0;
}

int open_file(const fs::path& file, int flags, mode_t mode) {
  if (makes_or_empties(flags))
    if (const int e = watched(io_testing::Step::Write, file)) {
      errno = e;
      return -1;
    }
  return ::open(file.c_str(), flags, mode);
}

int open_file_at(int dirfd, const std::string& name, int flags, mode_t mode, const fs::path& shown) {
  if (makes_or_empties(flags))
    if (const int e = watched(io_testing::Step::Write, shown)) {
      errno = e;
      return -1;
    }
  return ::openat(dirfd, name.c_str(), flags, mode);
}

int make_unique_file(std::string* path_template, int suffix_length) {
  if (const int e = watched(io_testing::Step::Write, *path_template)) {
    errno = e;
    return -1;
  }
  return ::mkstemps(path_template->data(), suffix_length);
}

bool write_on(int fd, const void* data, std::size_t len) { return write_whole(fd, data, len, -1); }

bool truncate_file(int fd, off_t size) {
  if (const int e = watched_fd(io_testing::Step::Truncate, fd)) return refused(e);
  for (;;) {
    if (::ftruncate(fd, size) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool link_file_at(int dirfd, const std::string& from, const std::string& to, const fs::path& shown) {
  if (const int e = watched(io_testing::Step::Write, shown)) return refused(e);
  return ::linkat(dirfd, from.c_str(), dirfd, to.c_str(), 0) == 0;
}

bool make_folder(const fs::path& folder, mode_t mode) { return make_folder_at(AT_FDCWD, folder.string(), folder, mode); }

bool make_folder_at(int dirfd, const std::string& name, const fs::path& shown, mode_t mode) {
  // Where something stands already, nothing is made (and nothing changes).
  if (struct stat st {}; ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return refused(EEXIST);
  if (const int e = watched(io_testing::Step::MakeFolder, shown)) return refused(e);
  return ::mkdirat(dirfd, name.c_str(), mode) == 0;
}

bool make_folders(const fs::path& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (fs::exists(fs::symlink_status(folder, ec))) return refused(ENOTDIR);
  const fs::path clean = folder.lexically_normal();
  const fs::path parent = clean.has_filename() ? clean.parent_path() : clean.parent_path().parent_path();
  if (!parent.empty() && parent != clean && !make_folders(parent)) return false;
  if (make_folder(clean) || errno == EEXIST) return fs::is_directory(clean, ec);
  return false;
}

bool remove_folder(const fs::path& folder) {
  if (const int e = watched(io_testing::Step::RemoveFolder, folder)) return refused(e);
  return ::rmdir(folder.c_str()) == 0;
}

bool remove_folder_at(int dirfd, const std::string& name, const fs::path& shown) {
  if (const int e = watched(io_testing::Step::RemoveFolder, shown)) return refused(e);
  return ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool remove_tree(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(folder, ec);
  if (!fs::exists(st)) return true;
  if (!fs::is_directory(st)) return unlink_file(folder) || errno == ENOENT;
  bool ok = true;
  std::vector<fs::path> inside;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) inside.push_back(it->path());
  if (ec) return false;
  for (const fs::path& p : inside) ok = remove_tree(p) && ok;
  return ok && (remove_folder(folder) || errno == ENOENT);
}

std::string not_a_file_text(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "bir klasör";
  if (S_ISLNK(mode)) return "bir sembolik bağlantı";
  if (S_ISFIFO(mode)) return "bir adlandırılmış boru (FIFO)";
  if (S_ISCHR(mode)) return "bir karakter aygıtı";
  if (S_ISBLK(mode)) return "bir blok aygıtı";
  if (S_ISSOCK(mode)) return "bir soket";
  return "normal bir dosya değil";
}

std::string broken_link_text(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec)) || fs::exists(path, ec) || ec.value() != 0) return {};
  const fs::path target = fs::read_symlink(path, ec);
  return "bir bağlantı; gösterdiği dosya yok (" + target.string() + ")";
}

int open_regular_file(const fs::path& path, int flags, std::string* not_a_file) {
  auto refuse = [&](mode_t mode) {
    if (not_a_file) *not_a_file = not_a_file_text(mode);
    errno = S_ISDIR(mode) ? EISDIR : EINVAL;
    return -1;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(st.st_mode);
  }
  // Reads and writes of a regular file never block anyway; the flag goes.
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool read_regular_file(const fs::path& path, std::string* text, std::string* not_a_file) {
  text->clear();
  const int fd = open_regular_file(path, O_RDONLY, not_a_file);
  if (fd < 0) return false;
  char block[8192];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    text->append(block, std::size_t(n));
  }
  ::close(fd);
  return true;
}

bool has_extension(const std::string& name, std::initializer_list<std::string_view> extensions) {
  std::string ext = fs::path(name).extension().string();
  for (char& c : ext) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (std::string_view e : extensions)
    if (ext == e) return true;
  return false;
}

std::time_t stamp_time() { return io_testing::clock ? io_testing::clock() : std::time(nullptr); }

std::string os_error_text(int error) {
  switch (error) {
  case ENOSPC: return "diskte yer kalmadı";
  case EDQUOT: return "disk kotası doldu";
  case EFBIG: return "dosya çok büyük";
  case EROFS: return "disk salt okunur";
  case EACCES:
  case EPERM: return "erişim izni yok";
  case EIO: return "disk okuma/yazma hatası";
  case ENOENT: return "dosya veya klasör yok";
  case ENOTDIR: return "yol bir klasör değil";
  case EISDIR: return "bir klasör";
  case EEXIST: return "dosya zaten var";
  case ENAMETOOLONG: return "dosya adı çok uzun";
  case ELOOP: return "sembolik bağlantı izlenmedi";
  case EMFILE:
  case ENFILE: return "açık dosya sayısı sınırda";
  case EBUSY:
  case EWOULDBLOCK: return "dosya kullanımda";
  case EXDEV: return "dosya başka bir diske taşınamaz";
  case ENOLCK: return "dosya kilitlenemedi";
  // A removable disk pulled while in use: its driver is gone.
  case ENOTCONN: return "disk bağlantısı koptu (çıkarılmış olabilir)";
  case ENODEV:
  case ENXIO: return "disk aygıtı bulunamadı (çıkarılmış olabilir)";
  default: return std::strerror(error);
  }
}

} // namespace zeva
