#include "common/folder_change.h"

#include <algorithm>
#include <system_error>

#include "common/settled_sets.h"
#include "platform/checked_folder.h"
#include "platform/file_guard.h"

namespace fs = std::filesystem;

namespace zeva {

Settling tables_settling() {
  Settling how;
  how.own_file = is_table_file;
  return how;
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
  std::vector<CheckedFolder> dirs(folders.size());
  locks_.resize(folders.size());
  const auto fail = [&](Failure how) {
    failure_ = how;
    locks_.clear();
    return false;
  };
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const Folder& f = folders[i];
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(f.path, ec))) continue;  // nothing there to lock or settle
    bool taken = false;
    if (f.use == Use::Write) {
      // A folder written is a real folder of the user's, and its lock file is
      // found through the open folder.
      if (!dirs[i].open(f.path, error)) return fail(Failure::Refused);
      taken = locks_[i].take(dirs[i], Use::Write, error, f.how.retried);
    } else {
      taken = locks_[i].take(f.path, Use::Read, error);
    }
    if (!taken) return fail(locks_[i].taken() == FolderLock::Taken::Busy ? Failure::Busy : Failure::CannotLock);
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

bool FolderChange::kept() const {
  return begun_ && std::all_of(locks_.begin(), locks_.end(), [](const FolderLock& l) {
           return l.taken() != FolderLock::Taken::Held || l.kept();
         });
}

void FolderChange::end() {
  begun_ = false;
  locks_.clear();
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
  if (text.empty()) return;
  if (untold_) {
    // Told together with what an earlier begin() of this change settled.
    untold_->text += "\r\n\r\n" + text;
    return;
  }
  const Notice notice = settled_sets_notice(text, sets);
  if (told_) pass_on(told_, notice);
  else untold_ = notice;
}

std::vector<SettledSet> FolderChange::take_settled() {
  std::vector<SettledSet> all;
  for (auto& [folder, done] : settled_) all.insert(all.end(), done.begin(), done.end());
  settled_.clear();
  return all;
}

std::optional<Notice> FolderChange::notice() { return std::exchange(untold_, std::nullopt); }

} // namespace zeva
