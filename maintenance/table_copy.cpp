#include "maintenance/table_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/file_functions.h"
#include "platform/atomic_file.h"
#include "platform/checked_folder.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "platform/session.h"
#include "common/string_utils.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

// An open descriptor holding a lock on a table while it is copied.
class HeldLock {
public:
  HeldLock() = default;
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False when the file exists and another opener holds a conflicting lock.
  // A missing file takes no lock and gives true.
  bool take(int fd, int operation) {
    fd_ = fd;
    if (fd_ < 0) return true;
    return ::flock(fd_, operation | LOCK_NB) == 0;
  }
  // A path where something other than a file stands is never opened: a
  // FIFO would block, a device is none of ours.
  bool take(const fs::path& file, int operation) { return take(open_regular_file(file, O_RDONLY), operation); }

private:
  int fd_ = -1;
};

bool is_there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string held_text(const fs::path& file) { return file.string() + ": " + os_error_text(EBUSY); }

} // namespace

TableCopyHooks& table_copy_hooks() { return session().part<TableCopyHooks>(); }

bool table_in_use(const fs::path& table, bool any_lock) {
  HeldLock probe;
  return !probe.take(find_existing_path(table), any_lock ? LOCK_EX : LOCK_SH);
}

bool stage_table_copy(ReplaceSet& set, const fs::path& source, const std::string& target_name, std::string* why) {
  const fs::path src = find_existing_path(source);
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (!is_there(src)) return fail(src.string() + ": " + os_error_text(ENOENT));
  if (auto& hook = table_copy_hooks().fail; hook && hook(src)) return fail(src.string() + ": " + os_error_text(EIO));
  HeldLock reading, replacing;
  if (!reading.take(src, LOCK_SH)) return fail(held_text(src));
  const CheckedFolder& folder = set.folder();
  const fs::path existing = find_existing_path(folder.path() / target_name);
  const std::string existing_name = existing.filename().string();
  if (!replacing.take(folder.open_file(existing_name, O_RDONLY | O_NONBLOCK), LOCK_EX)) return fail(held_text(existing));
  const std::vector<fs::path> files = table_files(src);
  std::vector<std::string> written;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The table keeps the target's own name; a companion takes the target's
    // base name and its own extension.
    fs::path to = target_name;
    if (i > 0) to.replace_extension(upper_ascii(files[i].extension().string()));
    std::string error;
    AtomicFileWriter* writer = set.stage(to.string(), &error);
    if (!writer) return fail(error);
    if (!writer->copy_from(files[i])) return fail(writer->error());
    written.push_back(to.string());
  }
  // Files of the target the copy does not replace under their exact names: an
  // index the source lacks, a name in another letter case.
  if (is_there(existing))
    for (const fs::path& old : table_files(existing)) {
      const std::string name = old.filename().string();
      if (std::find(written.begin(), written.end(), name) == written.end()) set.drop(name);
    }
  return true;
}

namespace {

// The locks of a copy: the sources' folders read, which no other program then
// changes half-way, and the target's written, in their one order.
bool lock_copy_folders(std::vector<FolderLock>& locks, const std::vector<fs::path>& sources, const fs::path& target,
                       std::string* error) {
  std::vector<std::pair<fs::path, FolderLock::Use>> folders = {{target, FolderLock::Use::Write}};
  for (const fs::path& source : sources) folders.emplace_back(source.parent_path(), FolderLock::Use::Read);
  return take_folder_locks(locks, folders, error);
}

} // namespace

bool copy_table(const fs::path& source, const fs::path& target, std::string* why) {
  std::vector<FolderLock> locks;
  ReplaceSet set;
  std::string error;
  const bool ok = lock_copy_folders(locks, {source}, target.parent_path(), &error) &&
                  set.open(target.parent_path(), &error) &&
                  stage_table_copy(set, source, target.filename().string(), &error) && set.commit(&error);
  if (!ok && why) *why = error;
  return ok;
}

bool copy_tables_whole(const std::vector<TableCopy>& copies, std::size_t* failed, std::string* why) {
  std::string error;
  auto fail = [&](std::size_t index) {
    if (failed) *failed = index;
    if (why) *why = error;
    return false;
  };
  if (copies.empty()) return true;
  const fs::path folder = copies.front().target.parent_path();
  std::vector<fs::path> sources;
  for (const TableCopy& c : copies) sources.push_back(c.source);
  std::vector<FolderLock> locks;
  if (!lock_copy_folders(locks, sources, folder, &error)) return fail(copies.size());
  ReplaceSet set;
  if (!set.open(folder, &error)) return fail(0);
  set.set_kind("backup");
  for (std::size_t i = 0; i < copies.size(); ++i) {
    std::error_code ec;
    if (!fs::equivalent(copies[i].target.parent_path(), folder, ec)) {
      error = copies[i].target.string() + ": " + os_error_text(EXDEV);
      return fail(i);
    }
    // A failure abandons every temporary written so far (the set's end).
    if (!stage_table_copy(set, copies[i].source, copies[i].target.filename().string(), &error)) return fail(i);
  }
  std::string name;
  if (set.commit(&error, &name)) return true;
  for (std::size_t i = 0; i < copies.size(); ++i)
    if (fold_file_name(fs::path(name).stem().string()) == fold_file_name(copies[i].target.stem().string()))
      return fail(i);
  return fail(0);
}

} // namespace zeva::maint
