#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace zeva {

namespace {

// Without $XDG_RUNTIME_DIR: a folder of the user's own, not one in /tmp whose
// name another local user could take first.
fs::path private_lock_folder() { return cache_dir() / "zeva-locks"; }

// Makes the private folder (0700) and checks that it is a folder of ours and no
// link; false with the reason otherwise.
bool make_private_folder(const fs::path& dir, std::string* error) {
  make_folders(dir.parent_path());
  if (!make_folder(dir, 0700) && errno != EEXIST) {
    if (error) *error = dir.string() + ": " + os_error_text(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    if (error) *error = dir.string() + ": kullanıcının kendi klasörü değil";
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    if (error) *error = dir.string() + ": " + os_error_text(errno);
    return false;
  }
  return true;
}

} // namespace

fs::path instance_lock_file(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    safe += ok ? c : '_';
  }
  if (safe.empty() || safe[0] == '.') safe = "_" + safe;
  fs::path dir = runtime_dir();
  if (dir.empty()) dir = private_lock_folder();
  return dir / (safe + ".lock");
}

InstanceLock acquire_instance_lock(std::string_view name, std::string* error) {
  fs::path file = instance_lock_file(name);
  if (runtime_dir().empty() && !make_private_folder(file.parent_path(), error)) return InstanceLock::Failed;
  // O_CLOEXEC: programs we start must not inherit the lock and keep it alive.
  int fd = open_file(file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = file.string() + ": " + os_error_text(errno);
    return InstanceLock::Failed;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    // Deliberately kept open for the life of the process.
    std::string pid = std::to_string(getpid()) + "\n";
    if (truncate_file(fd, 0)) write_all(fd, pid.data(), pid.size(), 0);
    return InstanceLock::Acquired;
  }
  int e = errno;
  ::close(fd);
  if (e == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
  if (error) *error = file.string() + ": " + os_error_text(e);
  return InstanceLock::Failed;
}

} // namespace zeva
