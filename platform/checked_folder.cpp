#include "platform/checked_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace zeva {

namespace {

std::string refusal(const fs::path& folder, int err) {
  if (err == ELOOP) return folder.string() + ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı.";
  if (err == EPERM) return folder.string() + ": başka bir kullanıcının klasörü! Güvenlik nedeniyle kullanılmadı.";
  return folder.string() + ": " + os_error_text(err);
}

// Opens `name` in `dirfd` as a folder without following a link in its place.
int open_folder_at(int dirfd, const char* name) {
  return ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

CheckedFolder::~CheckedFolder() { close(); }

CheckedFolder::CheckedFolder(CheckedFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

CheckedFolder& CheckedFolder::operator=(CheckedFolder&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

void CheckedFolder::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool CheckedFolder::take(int fd, const fs::path& shown, std::string* error) {
  close();
  path_ = shown;
  if (fd < 0) {
    // O_NOFOLLOW|O_DIRECTORY on a link gives ELOOP or ENOTDIR: say which.
    const int err = errno;
    if (error) *error = refusal(shown, err);
    errno = err;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    const int err = errno ? errno : ENOTDIR;
    ::close(fd);
    if (error) *error = refusal(shown, err);
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    if (error) *error = refusal(shown, EPERM);
    errno = EPERM;
    return false;
  }
  fd_ = fd;
  return true;
}

bool CheckedFolder::open(const fs::path& folder, std::string* error, bool create) {
  const fs::path clean = folder.lexically_normal();
  fs::path parent = clean.parent_path();
  std::string name = clean.filename().string();
  if (name.empty()) {  // "/x/" normalises to "/x/": its name is the last element before
    parent = clean.parent_path().parent_path();
    name = clean.parent_path().filename().string();
  }
  if (name.empty()) {  // the root folder
    return take(::open(clean.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder, error);
  }
  if (create && !parent.empty()) make_folders(parent);  // a failure shows when the parent is opened
  const int parent_fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) {
    const int err = errno;
    close();
    path_ = folder;
    if (error) *error = refusal(parent.empty() ? fs::path(".") : parent, err);
    return false;
  }
  if (create && !make_folder_at(parent_fd, name, clean) && errno != EEXIST) {
    const int err = errno;
    ::close(parent_fd);
    close();
    path_ = folder;
    if (error) *error = refusal(folder, err);
    return false;
  }
  const int fd = open_folder_at(parent_fd, name.c_str());
  const int err = errno;
  // Tell a link from a missing folder or a file.
  struct stat st {};
  const bool link = fd < 0 && ::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  ::close(parent_fd);
  errno = link ? ELOOP : err;
  return take(fd, folder, error);
}

bool CheckedFolder::open_inside(const CheckedFolder& parent, const std::string& name, std::string* error,
                                bool create) {
  const fs::path shown = parent.path() / name;
  if (!parent.is_open() || !is_plain_file_name(name)) {
    close();
    path_ = shown;
    if (error) *error = refusal(shown, ENOENT);
    return false;
  }
  if (create && !make_folder_at(parent.fd(), name, shown) && errno != EEXIST) {
    const int err = errno;
    close();
    path_ = shown;
    if (error) *error = refusal(shown, err);
    return false;
  }
  const int fd = open_folder_at(parent.fd(), name.c_str());
  const int err = errno;
  struct stat st {};
  const bool link = fd < 0 && ::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  errno = link ? ELOOP : err;
  return take(fd, shown, error);
}

int CheckedFolder::open_file(const std::string& name, int flags, mode_t mode) const {
  if (fd_ < 0 || !is_plain_file_name(name)) {
    errno = fd_ < 0 ? EBADF : EINVAL;
    return -1;
  }
  return open_file_at(fd_, name, flags | O_NOFOLLOW | O_CLOEXEC, mode, path_ / name);
}

bool CheckedFolder::has_file(const std::string& name) const {
  struct stat st {};
  return fd_ >= 0 && is_plain_file_name(name) && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

bool CheckedFolder::remove_file(const std::string& name) const {
  if (fd_ < 0 || !is_plain_file_name(name)) return false;
  return unlink_file_at(fd_, name, path_ / name) || errno == ENOENT;
}

std::vector<std::string> CheckedFolder::names() const {
  std::vector<std::string> out;
  if (fd_ < 0) return out;
  const int dup_fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dup_fd < 0) return out;
  DIR* dir = ::fdopendir(dup_fd);
  if (!dir) {
    ::close(dup_fd);
    return out;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(dir);
  return out;
}

bool CheckedFolder::sync() const {
  if (fd_ < 0) return false;
  return sync_file(fd_) || errno == EINVAL;
}

} // namespace zeva
