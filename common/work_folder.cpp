#include "common/work_folder.h"

#include <system_error>

#include "common/folder_set.h"
#include "common/settled_sets.h"

namespace fs = std::filesystem;

namespace zeva {

bool begin_change_of(FolderChange& change, const fs::path& folder, std::string* error) {
  std::error_code ec;
  const bool data = fs::equivalent(folder, folder_set().DATAFOLDER, ec);
  return change.begin({{folder, FolderChange::Use::Write, data ? data_folder_settling() : tables_settling()}}, error);
}

bool open_work_folder(CheckedFolder& folder, const fs::path& path, std::string* error, const NoticeFn& told) {
  std::error_code ec;
  const auto there = [&](const fs::path& p) { return fs::exists(fs::symlink_status(p, ec)); };
  if (there(path)) return folder.open(path, error);
  fs::path above = path.lexically_normal();
  if (!above.has_filename()) above = above.parent_path();
  do above = above.parent_path();
  while (!above.empty() && above != above.parent_path() && !there(above));
  FolderChange change(told);
  if (CheckedFolder real; !above.empty() && real.open(above, nullptr) && !change.begin(above, error)) return false;
  return folder.open(path, error, true);
}

} // namespace zeva
