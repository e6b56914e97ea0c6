#pragma once
// What may befall the record of files replaced together (platform/replace_set.h)
// and its folders between a kill and the next start, for the kill tests: the
// copies found in a folder, a copy cut, lengthened past its limit or removed,
// and a folder copied away and back.
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The ways a copy's head may be damaged (damage_copies).
inline const std::vector<std::string>& head_damages() {
  static const std::vector<std::string> kinds = {"emptied", "zeroed", "first byte lost", "first line lost",
                                                 "head altered"};
  return kinds;
}

// Each of those copies "cut" to half its size, "long" (past the 1 MiB a
// settling reads), "removed", or damaged at its head (head_damages()).
inline void damage_copies(const std::filesystem::path& dir, const std::string& prefix, const std::string& how) {
  for (const std::filesystem::path& copy : copies_in(dir, prefix)) {
    std::string text;
    {
      std::ifstream in(copy, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto rewrite = [&](const std::string& bytes) { std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes; };
    if (how == "removed") {
      std::filesystem::remove(copy);
    } else if (how == "cut") {
      std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 2);
    } else if (how == "long") {
      std::ofstream(copy, std::ios::binary | std::ios::app) << std::string((1 << 20) + 1, 'x');
    } else if (how == "emptied") {
      rewrite("");
    } else if (how == "zeroed") {
      rewrite(std::string(text.size(), '\0'));
    } else if (how == "first byte lost") {
      rewrite(text.substr(1));
    } else if (how == "first line lost") {
      rewrite(text.substr(text.find('\n') + 1));
    } else if (how == "head altered") {
      rewrite("zeva-set 5" + text.substr(text.find('\n')));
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
