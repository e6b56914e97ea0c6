#include "maintenance/table_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "platform/atomic_file.h"
#include "platform/checked_folder.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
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
  ~HeldLock() { let_go(); }
  // False when the file exists and another opener holds a conflicting lock.
  // A missing file takes no lock and gives true.
  bool take(int fd, int operation) {
    let_go();
    fd_ = fd;
    if (fd_ < 0) return true;
    return ::flock(fd_, operation | LOCK_NB) == 0;
  }

private:
  void let_go() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  int fd_ = -1;
};

// Takes the lock (`open` opens the file anew for each try), waiting while
// another program has the table open in a way that excludes it (its save, or
// its open of a moment) within the thread's allowance. False with *why in
// that program's words.
bool take_waiting(HeldLock& lock, const fs::path& file, const std::function<int()>& open, int operation,
                  std::string* why) {
  bool taken = false;
  HeldElsewhere held = HeldElsewhere::No;
  wait_for_other_program([&]() -> std::optional<HeldElsewhere> {
    if ((taken = lock.take(open(), operation))) return std::nullopt;
    return held = held_elsewhere(file);
  });
  // In use where no lock file shows a holder: open in another program.
  if (!taken) *why = held_elsewhere_text(file, held == HeldElsewhere::No ? HeldElsewhere::Open : held);
  return taken;
}

bool is_there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

} // namespace

TableCopyHooks& table_copy_hooks() { return session().part<TableCopyHooks>(); }

bool table_in_use(const fs::path& table, bool any_lock) {
  HeldLock probe;
  return !probe.take(open_regular_file(find_existing_path(table), O_RDONLY), any_lock ? LOCK_EX : LOCK_SH);
}

bool stage_table_copy(ReplaceSet& set, const fs::path& source, const std::string& target_name, std::string* why) {
  const fs::path src = find_existing_path(source);
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (!is_there(src)) return fail(src.string() + ": " + os_error_text(ENOENT));
  if (auto& hook = table_copy_hooks().fail; hook && hook(src)) return fail(src.string() + ": " + os_error_text(EIO));
  // A path where something other than a file stands is never opened: a FIFO
  // would block, a device is none of ours.
  HeldLock reading, replacing;
  std::string held;
  if (!take_waiting(reading, src, [&] { return open_regular_file(src, O_RDONLY); }, LOCK_SH, &held))
    return fail(held);
  const CheckedFolder& folder = set.folder();
  const fs::path existing = find_existing_path(folder.path() / target_name);
  const std::string existing_name = existing.filename().string();
  if (!take_waiting(replacing, existing, [&] { return folder.open_file(existing_name, O_RDONLY | O_NONBLOCK); },
                    LOCK_EX, &held))
    return fail(held);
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

// The change of a copy: the target's folder written (settled first), the
// sources' folders read, which no other program then changes half-way.
bool begin_copy(FolderChange& change, const std::vector<fs::path>& sources, const fs::path& target,
                std::string* error) {
  std::vector<FolderChange::Folder> folders = {{target, FolderChange::Use::Write}};
  for (const fs::path& source : sources) folders.push_back({source.parent_path(), FolderChange::Use::Read});
  return change.begin(std::move(folders), error);
}

} // namespace

bool copy_table(const fs::path& source, const fs::path& target, std::string* why, const NoticeFn& told) {
  FolderChange change(told);
  std::string error;
  bool ok = begin_copy(change, {source}, target.parent_path(), &error);
  {
    ReplaceSet set;
    ok = ok && set.open_settled(target.parent_path(), &error) &&
         stage_table_copy(set, source, target.filename().string(), &error) && set.commit(&error);
  }
  if (!ok && why) *why = error;
  return ok;
}

bool copy_tables_whole(const std::vector<TableCopy>& copies, std::size_t* failed, std::string* why,
                       const NoticeFn& told, const std::string& kind) {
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
  FolderChange change(told);
  if (!begin_copy(change, sources, folder, &error)) return fail(copies.size());
  ReplaceSet set;
  if (!set.open_settled(folder, &error)) return fail(0);
  set.set_kind(kind);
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
