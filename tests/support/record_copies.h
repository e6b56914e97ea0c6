#pragma once
// What may befall the record of files replaced together (platform/replace_set.h)
// and its folders between a kill and the next start, for the kill tests: the
// copies found in a folder, a copy cut, lengthened past its limit or removed,
// and a folder copied away and back.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zeva::test {

// The copies in a folder whose names begin with `prefix` (".~zvset." for the
// record, ".~zvpart." for a part).
inline std::vector<std::filesystem::path> copies_in(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) found.push_back(e.path());
  return found;
}

// Each of those copies "cut" to half its size, "long" (past the 1 MiB a
// settling reads) or "removed".
inline void damage_copies(const std::filesystem::path& dir, const std::string& prefix, const std::string& how) {
  for (const std::filesystem::path& copy : copies_in(dir, prefix)) {
    if (how == "removed") {
      std::filesystem::remove(copy);
    } else if (how == "cut") {
      std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 2);
    } else {
      std::ofstream(copy, std::ios::binary | std::ios::app) << std::string((1 << 20) + 1, 'x');
    }
  }
}

// A folder copied away and back, as a removable disk or a network share gives
// it back: the same names and bytes under new inode numbers.
inline void renumber(const std::filesystem::path& dir) {
  const std::filesystem::path away = dir.string() + ".away";
  std::filesystem::copy(dir, away, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(dir);
  std::filesystem::rename(away, dir);
}

} // namespace zeva::test
