#include "maintenance/table_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "common/file_functions.h"
#include "platform/atomic_file.h"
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

struct Staged {
  std::vector<std::unique_ptr<AtomicFileWriter>> writers;  // one per file, uncommitted
  std::vector<fs::path> stale;                             // target companions the source lacks
};

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Writes the source (with its companions) into temporaries beside the target;
// committing the writers puts the copy in place.
bool stage(const fs::path& source, const fs::path& target, Staged* out) {
  const fs::path src = find_existing_path(source);
  if (!is_there(src)) return false;
  if (auto& fail = table_copy_hooks().fail; fail && fail(src)) return false;
  HeldLock reading, replacing;
  if (!reading.take(src, LOCK_SH)) return false;
  const fs::path existing = find_existing_path(target);
  if (!replacing.take(existing, LOCK_EX)) return false;
  const std::vector<fs::path> files = table_files(src);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The table keeps the target's own name; a companion takes the target's
    // base name and its own extension.
    fs::path to = target;
    if (i > 0) to.replace_extension(upper_ascii(files[i].extension().string()));
    auto writer = std::make_unique<AtomicFileWriter>();
    if (!writer->open(to) || !writer->copy_from(files[i])) return false;
    out->writers.push_back(std::move(writer));
  }
  for (const fs::path& old : table_files(existing)) {
    bool replaced = false;
    for (const auto& w : out->writers)
      replaced = replaced || fold_file_name(w->target().filename().string()) == fold_file_name(old.filename().string());
    if (!replaced) out->stale.push_back(old);
  }
  return true;
}

bool put_in_place(Staged& s) {
  bool ok = true;
  for (auto& w : s.writers) {
    // A target spelled in another letter case is replaced, not kept beside.
    const fs::path existing = find_existing_path(w->target());
    const bool other_spelling = existing != w->target() && is_there(existing);
    const bool committed = w->commit();
    if (committed && other_spelling) ::unlink(existing.c_str());
    ok = ok && committed;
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
  return stage(source, target, &s) && put_in_place(s);
}

bool copy_tables_whole(const std::vector<TableCopy>& copies, std::size_t* failed) {
  std::vector<Staged> staged(copies.size());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // A failure abandons every temporary written so far (the writers' end).
    if (!stage(copies[i].source, copies[i].target, &staged[i])) {
      if (failed) *failed = i;
      return false;
    }
  }
  bool ok = true;
  for (Staged& s : staged) ok = put_in_place(s) && ok;
  return ok;
}

} // namespace zeva::maint
