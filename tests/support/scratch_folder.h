#pragma once
// Where the tests make their files, however they are run (ctest, scripts/test.sh, a test program
// started by hand), and the soak tool that CTest runs with them (bench/tool_farm_programs.cpp).
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace zeva::test {

// TMPDIR when it is set; else /dev/shm when it is a memory file system (tmpfs) with 4 GB free
// that this user can write and programs may run from; else /tmp. The kill tests make and remove
// files by the thousand: on a disk's file system that took a third of the tests' CPU time.
inline std::filesystem::path scratch_folder() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
  const char* shm = "/dev/shm";
  struct statfs kind {};
  struct statvfs room {};
  if (::statfs(shm, &kind) == 0 && kind.f_type == TMPFS_MAGIC && ::statvfs(shm, &room) == 0 &&
      !(room.f_flag & (ST_NOEXEC | ST_RDONLY)) && std::uint64_t(room.f_bavail) * room.f_frsize >= (4ull << 30) &&
      ::access(shm, W_OK | X_OK) == 0)
    return shm;
  return "/tmp";
}

} // namespace zeva::test
