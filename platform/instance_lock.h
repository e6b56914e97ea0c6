#pragma once
// Single-instance lock standing in for a named mutex: an exclusive flock on a
// lock file named after the mutex in $XDG_RUNTIME_DIR, else in a private folder
// of the user's ($XDG_CACHE_HOME/zeva-locks, made 0700; refused when it is a
// link or another user's). The lock is kept until the process ends; the
// kernel frees it when the process dies, however it dies.
#include <filesystem>
#include <string>
#include <string_view>

namespace zeva {

enum class InstanceLock {
  Acquired,     // this call took the name
  HeldElsewhere, // another process, or an earlier call in this one, holds it
  Failed,       // the lock file could not be made or locked
};

InstanceLock acquire_instance_lock(std::string_view name, std::string* error = nullptr);

// The lock file used for a name.
std::filesystem::path instance_lock_file(std::string_view name);

} // namespace zeva
