#include "common/folder_read.h"

#include <algorithm>

#include "platform/replace_set.h"

namespace fs = std::filesystem;

namespace zeva {

namespace {
// The innermost read under way on this thread; each read knows the one it is part of.
thread_local FolderRead* innermost = nullptr;

bool same_folder(const fs::path& a, const fs::path& b) { return !FolderLock::before(a, b) && !FolderLock::before(b, a); }
} // namespace

FolderRead::FolderRead() : outer_(innermost) { innermost = this; }

FolderRead::~FolderRead() {
  end();
  // Reads end in the order they began, the inner one first.
  if (innermost == this) innermost = outer_;
}

bool FolderRead::take_read_locks(std::vector<FolderLock>* locks, const std::vector<fs::path>& folders,
                                 std::string* error, FolderChange::Failure* failure) {
  locks->clear();
  locks->resize(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (!(*locks)[i].take(FolderLock::Entry(), folders[i], FolderLock::Use::Read, error)) {
      *failure = (*locks)[i].taken() == FolderLock::Taken::Busy ? FolderChange::Failure::Busy
                                                                : FolderChange::Failure::CannotLock;
      locks->clear();
      return false;
    }
  *failure = FolderChange::Failure::None;
  return true;
}

bool FolderRead::read_by_outer(const fs::path& folder) const {
  for (const FolderRead* r = outer_; r; r = r->outer_)
    if (std::any_of(r->folders_.begin(), r->folders_.end(), [&](const fs::path& f) { return same_folder(f, folder); }))
      return true;
  return false;
}

bool FolderRead::begin(std::vector<Folder> folders, std::string* error, FolderChange::Failure* failure) {
  end();
  read_.clear();
  settled_.reset();
  const SaveWaits waits;
  std::stable_sort(folders.begin(), folders.end(),
                   [](const Folder& a, const Folder& b) { return FolderLock::before(a.path, b.path); });
  folders_.clear();
  for (const Folder& f : folders) folders_.push_back(f.path);
  FolderChange::Failure how = FolderChange::Failure::None;
  for (bool settled = false;;) {
    if (!take_read_locks(&locks_, folders_, error, &how)) break;
    // Where a dead program left something half-done, it is settled first, as
    // a change of its own, and the read locks taken again: what is read is
    // never one version of some files and another of the rest. (No live
    // program's change is under way while the read lock is held.) Once: what
    // such a settling leaves (a save that waits for its set file) stays for
    // the next one.
    std::vector<FolderChange::Folder> left;
    for (const Folder& f : settled ? std::vector<Folder>{} : folders)
      if (f.settled_here && !read_by_outer(f.path) && left_to_settle(f.path, f.how))
        left.push_back({f.path, FolderChange::Use::Write, f.how});
    if (left.empty()) {
      begun_ = true;
      break;
    }
    locks_.clear();
    settled = true;
    FolderChange settling;
    const bool ok = settling.begin(std::move(left), error);
    how = settling.failure();
    settling.end();
    settled_ = settling.notice();
    if (!ok) break;
  }
  if (failure) *failure = how;
  return begun_;
}

void FolderRead::end() {
  begun_ = false;
  locks_.clear();
}

void FolderRead::note(const fs::path& file) {
  if (innermost) note(file, identity_of(file));
}

void FolderRead::note(const fs::path& file, const FileIdentity& as_read) {
  for (FolderRead* r = innermost; r; r = r->outer_)
    if (std::none_of(r->read_.begin(), r->read_.end(), [&](const auto& f) { return f.first == file; }))
      r->read_.emplace_back(file, as_read);
}

bool FolderRead::kept() const {
  const bool held = begun_ && std::all_of(locks_.begin(), locks_.end(), [](const FolderLock& l) {
                      return l.taken() != FolderLock::Taken::Held || l.kept();
                    });
  return held && (!outer_ || outer_->kept());
}

bool FolderRead::still_as_read() const {
  if (kept()) return true;
  // The locks that a box could not have again are taken again (those held
  // are leant on), and what was read is compared with what they hold now.
  std::vector<fs::path> folders;
  for (const FolderRead* r = this; r; r = r->outer_)
    for (const fs::path& f : r->folders_)
      if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) { return FolderLock::before(a, b); });
  // (Not settled here: what a dead program left half-done meanwhile is no
  // read of these files, and the next action settles and tells it.)
  std::vector<FolderLock> again;
  std::string ignored;
  FolderChange::Failure failure = FolderChange::Failure::None;
  if (!take_read_locks(&again, folders, &ignored, &failure)) return false;
  // The outermost read noted every file, each as it was first read.
  const FolderRead* top = this;
  while (top->outer_) top = top->outer_;
  for (const auto& [file, as_read] : top->read_)
    if (!(identity_of(file) == as_read)) return false;
  return std::none_of(folders.begin(), folders.end(), [](const fs::path& f) { return has_unsettled_changes(f); });
}

} // namespace zeva
