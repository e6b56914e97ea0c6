#pragma once
// Work folders the programs write into or clean (Temp_Data, PDF_Out, backup
// folders, farm folders). A folder is opened once and checked to be a real
// folder of the user: a symbolic link in its place, or a folder that belongs to
// another user, is refused before anything is written or removed. Files are then
// opened, renamed and removed relative to the open folder, so a link planted
// under the folder's name afterwards, or a link inside it, leads nowhere else.
//
// The folders above the checked one are taken as the system resolves them (a
// documents folder is often itself a link).
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zeva {

class CheckedFolder {
public:
  CheckedFolder() = default;
  ~CheckedFolder();
  CheckedFolder(CheckedFolder&& other) noexcept;
  CheckedFolder& operator=(CheckedFolder&& other) noexcept;
  CheckedFolder(const CheckedFolder&) = delete;
  CheckedFolder& operator=(const CheckedFolder&) = delete;

  // Opens the folder; with `create`, a missing one is made first (with its
  // missing parents). False with *error, naming the folder in the program's
  // words, when it is missing, a symbolic link, not a folder or another user's.
  bool open(const std::filesystem::path& folder, std::string* error, bool create = false);
  // The same for the folder `name` inside an open folder, found through it.
  bool open_inside(const CheckedFolder& parent, const std::string& name, std::string* error, bool create = false);
  void close();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // A file of the folder by its plain name (no "/"), never through a link:
  // openat with O_NOFOLLOW and O_CLOEXEC added. -1 with errno otherwise.
  int open_file(const std::string& name, int flags, mode_t mode = 0666) const;
  // True for a regular file of that name (a link does not count).
  bool has_file(const std::string& name) const;
  // Removes a file of the folder (a link itself, never its target; never a
  // folder). True when nothing of that name is left.
  bool remove_file(const std::string& name) const;
  // The names in the folder ("." and ".." left out); empty when unreadable.
  std::vector<std::string> names() const;
  // Syncs the folder itself, after renames in it.
  bool sync() const;

private:
  bool take(int fd, const std::filesystem::path& shown, std::string* error);

  int fd_ = -1;
  std::filesystem::path path_;
};

// True for a plain file name: not empty, no "/", not "." or "..".
bool is_plain_file_name(const std::string& name);

} // namespace zeva
