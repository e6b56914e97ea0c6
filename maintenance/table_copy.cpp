#include "maintenance/table_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_functions.h"
#include "platform/folders.h"
#include "platform/session.h"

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
  bool take(const fs::path& file, int operation) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return true;
    return ::flock(fd_, operation | LOCK_NB) == 0;
  }

private:
  int fd_ = -1;
};

bool is_there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

fs::path stage_path(const fs::path& target) {
  return target.parent_path() /
         (".~" + target.stem().string() + "." + std::to_string(::getpid()) + target.extension().string());
}

struct Staged {
  std::vector<std::pair<fs::path, fs::path>> moves;  // staged file -> final name
  std::vector<fs::path> stale;                       // target companions the source lacks
};

void discard(const Staged& s) {
  for (const auto& [from, to] : s.moves) ::unlink(from.c_str());
}

// Copies the source (with its companions) beside the target under a hidden
// name and records the renames that put it in place.
bool stage(const fs::path& source, const fs::path& target, Staged* out) {
  const fs::path src = find_existing_path(source);
  if (!is_there(src)) return false;
  if (auto& fail = table_copy_hooks().fail; fail && fail(src)) return false;
  HeldLock reading, replacing;
  if (!reading.take(src, LOCK_SH)) return false;
  const fs::path existing = find_existing_path(target);
  if (!replacing.take(existing, LOCK_EX)) return false;
  const fs::path staged = stage_path(target);
  if (!SFCOPY(src, staged)) {
    for (const fs::path& f : table_files(staged)) ::unlink(f.c_str());
    return false;
  }
  for (const fs::path& f : table_files(staged)) {
    fs::path final_name = target;
    final_name.replace_extension(f.extension());
    out->moves.emplace_back(f, final_name);
  }
  for (const fs::path& old : table_files(existing)) {
    bool replaced = false;
    for (const auto& m : out->moves) replaced = replaced || fold_file_name(m.second.filename().string()) ==
                                                                  fold_file_name(old.filename().string());
    if (!replaced) out->stale.push_back(old);
  }
  return true;
}

bool put_in_place(const Staged& s) {
  bool ok = true;
  for (const auto& [from, to] : s.moves) {
    // A target spelled in another letter case is replaced, not kept beside.
    const fs::path existing = find_existing_path(to);
    if (existing != to && is_there(existing)) ::unlink(existing.c_str());
    std::error_code ec;
    fs::rename(from, to, ec);
    ok = ok && !ec;
  }
  for (const fs::path& f : s.stale) ::unlink(f.c_str());
  return ok;
}

} // namespace

TableCopyHooks& table_copy_hooks() { return session().part<TableCopyHooks>(); }

bool table_in_use(const fs::path& table, bool any_lock) {
  HeldLock probe;
  return !probe.take(find_existing_path(table), any_lock ? LOCK_EX : LOCK_SH);
}

bool copy_table(const fs::path& source, const fs::path& target) {
  Staged s;
  if (!stage(source, target, &s)) {
    discard(s);
    return false;
  }
  return put_in_place(s);
}

bool copy_tables_whole(const std::vector<TableCopy>& copies, std::size_t* failed) {
  std::vector<Staged> staged(copies.size());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (!stage(copies[i].source, copies[i].target, &staged[i])) {
      for (std::size_t j = 0; j <= i; ++j) discard(staged[j]);
      if (failed) *failed = i;
      return false;
    }
  }
  bool ok = true;
  for (const Staged& s : staged) ok = put_in_place(s) && ok;
  return ok;
}

} // namespace zeva::maint
