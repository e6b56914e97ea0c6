#include "platform/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/folders.h"

namespace fs = std::filesystem;

namespace zeva {

fs::path instance_lock_file(std::string_view name) {
  std::string safe;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    safe += ok ? c : '_';
  }
  if (safe.empty() || safe[0] == '.') safe = "_" + safe;
  fs::path dir = runtime_dir();
  if (!dir.empty()) return dir / (safe + ".lock");
  return temp_dir() / ("zeva-" + std::to_string(getuid()) + "-" + safe + ".lock");
}

InstanceLock acquire_instance_lock(std::string_view name, std::string* error) {
  fs::path file = instance_lock_file(name);
  // O_CLOEXEC: programs we start must not inherit the lock and keep it alive.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = file.string() + ": " + std::strerror(errno);
    return InstanceLock::Failed;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    // Deliberately kept open for the life of the process.
    std::string pid = std::to_string(getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.data(), pid.size()) < 0) {
    }
    return InstanceLock::Acquired;
  }
  int e = errno;
  ::close(fd);
  if (e == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
  if (error) *error = file.string() + ": " + std::strerror(e);
  return InstanceLock::Failed;
}

} // namespace zeva
