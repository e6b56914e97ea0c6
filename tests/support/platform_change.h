#pragma once
// A platform test's change of one folder, begun as the programs' one entry
// (FolderChange, common/folder_change.h) begins one: the folder's write lock
// taken first, then the settling (recover_folder) or the set of files put
// together (ReplaceSet), which lean on it. Outside such a change they refuse,
// and the tests' guard fails the test.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/checked_folder.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"
#include "support/write_guard.h"

namespace zeva::test {

// The folder's write lock, taken as the entry takes it (false with *error in
// another program's words when it is not had within the allowance).
inline bool take_for_writing(FolderLock& lock, const std::filesystem::path& folder, std::string* error,
                             bool retried = false) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) return true;
  CheckedFolder dir;
  if (!dir.open(folder, error)) return true;  // refused by the step's own check
  return lock.take(lock_entry(), dir, FolderLock::Use::Write, error, retried);
}

// Settles `folder` in a change of its own (recover_folder's arguments).
inline bool settle_folder(const std::filesystem::path& folder, std::string* error,
                          std::vector<SettledSet>* settled = nullptr, std::vector<WaitingSave>* waiting = nullptr,
                          const Settling& how = {}) {
  FolderLock lock;
  if (!take_for_writing(lock, folder, error, how.retried)) return false;
  return recover_folder(folder, error, settled, waiting, how);
}

// Opens `set` on `folder` in a change of its own, which lasts as long as the
// set holds the folder (ReplaceSet::open's arguments; `settled`: open_settled).
inline bool open_set(ReplaceSet& set, const std::filesystem::path& folder, std::string* error,
                     const std::function<bool(const std::string& file)>& own_file = {}, bool settled = false) {
  FolderLock lock;
  if (!take_for_writing(lock, folder, error)) return false;
  return settled ? set.open_settled(folder, error) : set.open(folder, error, own_file);
}

} // namespace zeva::test
