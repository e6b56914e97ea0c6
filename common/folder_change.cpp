#include "common/folder_change.h"

#include <algorithm>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/settled_sets.h"
#include "platform/atomic_file.h"
#include "platform/change_record.h"
#include "platform/checked_folder.h"
#include "platform/file_guard.h"

namespace fs = std::filesystem;

namespace zeva {

Settling tables_settling() {
  Settling how;
  how.own_file = is_table_file;
  return how;
}

bool left_to_settle(const fs::path& folder, const Settling& how) {
  CheckedFolder dir;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec)) || !dir.open(folder, nullptr)) return false;
  for (const std::string& name : dir.names()) {
    if (is_replace_set_name(name)) {
      if (how.deliver) return true;
      continue;
    }
    const std::string file = atomic_temp_file(name);
    if (file.empty() || (how.own_file && !how.own_file(file) && !is_replace_set_name(file))) continue;
    // What is no regular file under such a name (a FIFO, a folder) is no
    // temporary of ours: a settling leaves it.
    struct stat st {};
    if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = dir.open_file(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0) continue;
    const bool live = held_by_live_writer(fd);
    ::close(fd);
    if (!live) return true;
  }
  // The lock files of a settling or a save that was killed while it held them.
  return has_unsettled_changes(folder) || has_stale_lock_files(folder);
}

FolderChange::FolderChange(NoticeFn told, bool own_failures) : told_(std::move(told)), own_failures_(own_failures) {}

FolderChange::~FolderChange() { end(); }

bool FolderChange::begin(const fs::path& folder, std::string* error) { return begin({Folder{folder}}, error); }

bool FolderChange::begin(std::vector<Folder> folders, std::string* error) {
  end();
  failure_ = Failure::None;
  const SaveWaits waits;
  // The one order of folders' locks: by path, and a folder's write lock
  // before its read lock, which then leans on it.
  std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    if (FolderLock::before(a.path, b.path)) return true;
    if (FolderLock::before(b.path, a.path)) return false;
    return a.use == Use::Write && b.use == Use::Read;
  });
  const auto fail = [&](Failure how) {
    failure_ = how;
    locks_.clear();
    return false;
  };
  const auto written = [&](const fs::path& path) {
    return std::any_of(folders.begin(), folders.end(), [&](const Folder& f) {
      return f.use == Use::Write && !FolderLock::before(f.path, path) && !FolderLock::before(path, f.path);
    });
  };
  for (bool settled_reads = false;;) {
    std::vector<CheckedFolder> dirs(folders.size());
    locks_.clear();
    locks_.resize(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const Folder& f = folders[i];
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(f.path, ec))) continue;  // nothing there to lock or settle
      bool taken = false;
      if (f.use == Use::Write) {
        // A folder written is a real folder of the user's, and its lock file is
        // found through the open folder.
        if (!dirs[i].open(f.path, error)) return fail(Failure::Refused);
        taken = locks_[i].take(FolderLock::Entry(), dirs[i], Use::Write, error, f.how.retried);
      } else {
        taken = locks_[i].take(FolderLock::Entry(), f.path, Use::Read, error);
      }
      if (!taken) return fail(locks_[i].taken() == FolderLock::Taken::Busy ? Failure::Busy : Failure::CannotLock);
    }
    // A folder only read that holds what a dead program left half-done is
    // settled first, as a change of its own, and the locks taken again: what
    // is read is never one version of some files and another of the rest.
    // (No live program's change is under way while the read lock is held.)
    // (Once: what such a settling leaves, a record that is no change of
    // this folder's, stays for the settling it belongs to.)
    std::vector<Folder> half_done;
    for (std::size_t i = 0; i < folders.size() && !settled_reads; ++i)
      if (folders[i].use == Use::Read && locks_[i].taken() == FolderLock::Taken::Held && !written(folders[i].path) &&
          left_to_settle(folders[i].path, folders[i].how))
        half_done.push_back({folders[i].path, Use::Write, folders[i].how});
    if (!half_done.empty()) {
      locks_.clear();
      settled_reads = true;
      FolderChange settling;
      const bool settled = settling.begin(std::move(half_done), error);
      settling.locks_.clear();
      for (auto& done : settling.settled_) settled_.push_back(std::move(done));
      settling.settled_.clear();
      waiting_.insert(waiting_.end(), settling.waiting_.begin(), settling.waiting_.end());
      if (!settled) return fail(settling.failure());
      continue;
    }
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (folders[i].use != Use::Write || !dirs[i].is_open()) continue;
      std::vector<SettledSet> done;
      const bool ok = recover_folder(dirs[i], error, &done, &waiting_, folders[i].how);
      if (!done.empty()) settled_.emplace_back(folders[i].path, std::move(done));
      // What was settled before a failure is told all the same (end()).
      if (!ok) return fail(Failure::Settling);
    }
    begun_ = true;
    return true;
  }
}

bool FolderChange::kept() const {
  return begun_ && std::all_of(locks_.begin(), locks_.end(), [](const FolderLock& l) {
           return l.taken() != FolderLock::Taken::Held || l.kept();
         });
}

void FolderChange::end() {
  begun_ = false;
  locks_.clear();
  std::optional<Notice> notice = settled_notice();
  if (!notice) return;
  if (untold_) {
    // Told together with what an earlier begin() of this change settled.
    untold_->text += "\r\n\r\n" + notice->text;
    return;
  }
  if (told_) pass_on(told_, *notice);
  else untold_ = std::move(notice);
}

std::optional<Notice> FolderChange::settled_notice() {
  std::string text;
  std::vector<SettledSet> sets;
  for (auto& [folder, done] : settled_) {
    if (!own_failures_) std::erase_if(done, [](const SettledSet& s) { return s.own; });
    if (const std::string t = settled_sets_text(folder, done); !t.empty()) {
      text += (text.empty() ? "" : "\r\n\r\n") + t;
      sets.insert(sets.end(), done.begin(), done.end());
    }
  }
  settled_.clear();
  if (text.empty()) return std::nullopt;
  return settled_sets_notice(text, sets);
}

std::vector<SettledSet> FolderChange::take_settled() {
  std::vector<SettledSet> all;
  for (auto& [folder, done] : settled_) all.insert(all.end(), done.begin(), done.end());
  settled_.clear();
  return all;
}

std::optional<Notice> FolderChange::notice() { return std::exchange(untold_, std::nullopt); }

} // namespace zeva
