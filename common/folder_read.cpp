#include "common/folder_read.h"

#include <algorithm>

#include "platform/replace_set.h"

namespace fs = std::filesystem;

namespace zeva {

namespace {
// The innermost read under way on this thread; each read knows the one it is part of.
thread_local FolderRead* innermost = nullptr;
} // namespace

FolderRead::FolderRead() : outer_(innermost) { innermost = this; }

FolderRead::~FolderRead() {
  // Reads end in the order they began, the inner one first.
  if (innermost == this) innermost = outer_;
}

bool FolderRead::begin(std::vector<FolderChange::Folder> folders, std::string* error,
                       FolderChange::Failure* failure) {
  folders_.clear();
  read_.clear();
  for (FolderChange::Folder& f : folders) {
    f.use = FolderChange::Use::Read;
    folders_.push_back(f.path);
  }
  const bool begun = locks_.begin(std::move(folders), error);
  if (failure) *failure = locks_.failure();
  return begun;
}

void FolderRead::note(const fs::path& file) {
  if (innermost) note(file, identity_of(file));
}

void FolderRead::note(const fs::path& file, const FileIdentity& as_read) {
  for (FolderRead* r = innermost; r; r = r->outer_)
    if (std::none_of(r->read_.begin(), r->read_.end(), [&](const auto& f) { return f.first == file; }))
      r->read_.emplace_back(file, as_read);
}

bool FolderRead::kept() const { return locks_.kept() && (!outer_ || outer_->kept()); }

bool FolderRead::still_as_read() const {
  if (kept()) return true;
  // The locks that a box could not have again are taken again (those held
  // are leant on), and what was read is compared with what they hold now.
  std::vector<fs::path> folders;
  for (const FolderRead* r = this; r; r = r->outer_)
    for (const fs::path& f : r->folders_)
      if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  // (Not settled here: what a dead program left half-done meanwhile is no
  // read of these files, and the next action settles and tells it.)
  std::vector<FolderChange::Folder> parts;
  for (const fs::path& f : folders) parts.push_back({f, FolderChange::Use::Read, tables_settling(), false});
  FolderChange again;
  if (std::string ignored; !again.begin(std::move(parts), &ignored)) return false;
  // The outermost read noted every file, each as it was first read.
  const FolderRead* top = this;
  while (top->outer_) top = top->outer_;
  for (const auto& [file, as_read] : top->read_)
    if (!(identity_of(file) == as_read)) return false;
  return std::none_of(folders.begin(), folders.end(), [](const fs::path& f) { return has_unsettled_changes(f); });
}

} // namespace zeva
