#include "platform/file_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zeva {

namespace io_testing {
std::function<int(Step step, const fs::path& file)> fault;
std::function<int(Step step, const fs::path& file)> guard;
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
  if (io_testing::guard)
    if (const int e = io_testing::guard(step, file)) return e;
  return io_testing::fault ? io_testing::fault(step, file) : 0;
}

namespace {
int injected(io_testing::Step step, int fd) {
  return io_testing::guard || io_testing::fault ? io_step(step, io_testing::file_of(fd)) : 0;
}
} // namespace

bool write_all(int fd, const void* data, std::size_t len, off_t offset) {
  if (int e = injected(io_testing::Step::Write, fd)) {
    errno = e;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = ::pwrite(fd, p, len, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    len -= std::size_t(n);
    offset += n;
  }
  return true;
}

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

int guarded(io_testing::Step step, const fs::path& file) {
  return io_testing::guard ? io_testing::guard(step, file) : 0;
}

bool unlink_file(const fs::path& file) {
  if (const int e = guarded(io_testing::Step::Remove, file)) {
    errno = e;
    return false;
  }
  return ::unlink(file.c_str()) == 0;
}

bool remove_file_at(int dirfd, const std::string& name, const fs::path& shown) {
  if (const int e = io_step(io_testing::Step::Remove, shown)) {
    errno = e;
    return false;
  }
  return ::unlinkat(dirfd, name.c_str(), 0) == 0;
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
