#include "support/write_guard.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_set.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/session.h"

namespace fs = std::filesystem;

namespace zeva::test {

std::function<void(const std::string& what)> lock_steps;

namespace {

using io_testing::Lock;
using io_testing::Step;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(const fs::path& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// A folder lock of this thread, as the lock layer told it.
struct Held {
  std::string folder;  // as the lock layer names it
  Identity identity;
  Lock now = Lock::Read;
};
thread_local std::vector<Held> held;

void fail(const std::string& what) {
  if (::testing::UnitTest::GetInstance()->current_test_info()) ADD_FAILURE() << what;
}

// The folder a step changes: the one that holds the file, or the folder, made,
// written or removed.
fs::path folder_of(const fs::path& file) {
  const fs::path clean = file.lexically_normal();
  return clean.has_filename() ? clean.parent_path() : clean.parent_path().parent_path();
}

bool is_unit(const fs::path& folder, const Identity& id) {
  const auto same = [&](const fs::path& p) { return !p.empty() && identity_of(p) == id; };
  // The session's folders, as the test sets them now. (Its FolderSet is made
  // with the session: test_env.cpp.)
  const FolderSet& f = session().part<FolderSet>();
  const fs::path backups = kdata_dir();
  const fs::path farms = f.DATAROOT.empty() ? fs::path() : f.DATAROOT / "OPERATIONS";
  for (const fs::path& unit : {f.PROGFOLDER, f.DATAROOT, f.DATAROOT.empty() ? fs::path() : f.DATAROOT / "Data",
                               f.DATAROOT.empty() ? fs::path() : f.DATAROOT / "Temp_Data", f.FARMFOLDER, f.DATAFOLDER,
                               backups})
    if (same(unit)) return true;
  const std::optional<Identity> parent = identity_of(folder.parent_path());
  const std::optional<Identity> farms_id = farms.empty() ? std::nullopt : identity_of(farms);
  const std::optional<Identity> backups_id = identity_of(backups);
  // A farm's folder, or a backup folder.
  if (parent && (parent == farms_id || parent == backups_id)) return true;
  // A farm's data folder.
  return farms_id && folder.filename() == "Data" && identity_of(folder.parent_path().parent_path()) == farms_id;
}

const char* step_text(Step step) {
  switch (step) {
  case Step::Write: return "write";
  case Step::Sync: return "sync";
  case Step::Rename: return "rename";
  case Step::Remove: return "removal";
  case Step::MakeFolder: return "making of the folder";
  case Step::RemoveFolder: return "removal of the folder";
  case Step::Truncate: return "truncation";
  }
  return "step";
}

const char* lock_text(Lock now) {
  switch (now) {
  case Lock::Read: return "read";
  case Lock::Write: return "write";
  case Lock::Yield: return "yield";
  case Lock::Free: return "free";
  case Lock::OutsideChange: return "outside";
  }
  return "?";
}

class Guard final : public io_testing::Watch {
public:
  int step(Step step, const fs::path& file) override {
    if (step == Step::Sync || outside_writes > 0 || file.empty()) return 0;
    // Lock files say who holds what; they are no part of what changes.
    if (const std::string name = file.filename().string(); name.starts_with(".~") && name.ends_with(".lock")) return 0;
    const fs::path folder = folder_of(file);
    const std::optional<Identity> id = identity_of(folder);
    if (!id) return 0;  // nothing there: the step fails by itself
    if (std::any_of(held.begin(), held.end(), [&](const Held& h) { return h.identity == *id && h.now == Lock::Write; }))
      return 0;
    if (!is_unit(folder, *id)) return 0;
    fail(std::string("a ") + step_text(step) + " of " + file.string() + " outside a change of its folder");
    return EPERM;
  }

  void lock(Lock now, const fs::path& folder) override {
    if (lock_steps && now != Lock::OutsideChange) lock_steps(std::string(lock_text(now)) + " " + folder.string());
    if (now == Lock::OutsideChange) {
      fail("a step of a change of " + folder.string() + " begun where no change of that folder holds its lock");
      return;
    }
    const auto h = std::find_if(held.begin(), held.end(), [&](const Held& x) { return x.folder == folder.string(); });
    if (now == Lock::Free) {
      if (h != held.end()) held.erase(h);
      return;
    }
    if (h != held.end()) {
      h->now = now;
      return;
    }
    if (const std::optional<Identity> id = identity_of(folder)) held.push_back({folder.string(), *id, now});
  }

  void box(const std::string& text) override {
    if (std::any_of(held.begin(), held.end(), [](const Held& h) { return h.now == Lock::Write; }))
      fail("a box shown while a folder's write lock is held: " + text);
  }
};

Guard the_guard;

} // namespace

void guard_writes() {
  session().part<FolderSet>();
  io_testing::watch = &the_guard;
}

bool unit_folder(const fs::path& folder) {
  const std::optional<Identity> id = identity_of(folder);
  return id && is_unit(folder, *id);
}

bool writes_folder(const fs::path& folder) {
  const std::optional<Identity> id = identity_of(folder);
  return id && std::any_of(held.begin(), held.end(),
                           [&](const Held& h) { return h.identity == *id && h.now == Lock::Write; });
}

Writing::Writing(const fs::path& folder) {
  ok_ = lock_.take(lock_entry(), folder, FolderLock::Use::Write, &why_);
}

} // namespace zeva::test
