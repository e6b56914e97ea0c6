// The commit of files replaced together (see replace_set.h).
#include "platform/replace_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/change_files.h"
#include "platform/change_settle.h"
#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace zeva {

namespace replace_set_testing {
std::function<void(const std::string& step)> step;
} // namespace replace_set_testing

namespace {

void step(const std::string& name) {
  if (replace_set_testing::step) replace_set_testing::step(name);
}

// How a record names a folder: its absolute path, without "." or ".." and
// without a trailing "/".
std::string record_path_of(const CheckedFolder& folder) {
  std::error_code ec;
  std::string text = fs::absolute(folder.path(), ec).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Why a commit failed: the file whose step failed and "<path>: <reason>".
struct Failure {
  std::string file, text;
};

// One commit of a set, step by step (see replace_set.h).
class Commit {
public:
  explicit Commit(const std::vector<CheckedFolder>& folders) : folders_(folders) {}
  ~Commit() {
    for (int fd : held_) ::close(fd);
  }
  Commit(const Commit&) = delete;
  Commit& operator=(const Commit&) = delete;

  // The new files whole on disk and what each replaces; a file whose new
  // bytes are its old ones changes nothing and stays out of the change.
  template <class StagedList>
  bool measure(const StagedList& staged, const std::vector<std::string>& dropped, Failure* why) {
    for (const CheckedFolder& f : folders_)
      if (!f.is_open()) return fail(why, "", f.path().string() + ": " + os_error_text(EBADF));
    for (const auto& s : staged) {
      const CheckedFolder& dir = folders_[s.folder];
      if (!s.writer->flush()) return fail(why, s.name, s.writer->error());
      const Seen fresh = see_whole(dir.fd(), s.writer->temp_path().filename().string());
      if (fresh.hash.empty()) return fail(why, s.name, failure_text(dir, s.name, EIO));
      const Seen old = see_whole(dir.fd(), s.name);
      if (old.exists && !old.regular) return fail(why, s.name, failure_text(dir, s.name, EISDIR));
      if (old.regular && old.hash.empty()) return fail(why, s.name, failure_text(dir, s.name, EIO));
      if (old.regular && old.hash == fresh.hash) continue;
      Work w{entry_of(s.folder, s.name, old), s.writer.get()};
      w.entry.new_hash = fresh.hash;
      w.entry.new_size = fresh.size;
      work_.push_back(std::move(w));
    }
    for (const std::string& name : dropped) {
      const Seen old = see_whole(folders_.front().fd(), name);
      const bool staged_too =
          std::any_of(staged.begin(), staged.end(), [&](const auto& s) { return s.folder == 0 && s.name == name; });
      if (!old.regular || staged_too) continue;
      if (old.hash.empty()) return fail(why, name, failure_text(folders_.front(), name, EIO));
      Work w{entry_of(0, name, old), nullptr};
      w.entry.put = false;
      work_.push_back(std::move(w));
    }
    return true;
  }
  bool empty() const { return work_.empty(); }

  // The folders that hold files of the change, the main one (where it is
  // decided) first, and the record that names them (a change of one folder
  // names none). The main folder's files are put first.
  bool describe(const std::string& kind, Failure* why) {
    for (const Work& w : work_)
      if (std::find(used_.begin(), used_.end(), w.entry.folder) == used_.end()) used_.push_back(w.entry.folder);
    std::sort(used_.begin(), used_.end());
    std::stable_sort(work_.begin(), work_.end(), [](const Work& a, const Work& b) { return a.entry.folder < b.entry.folder; });
    record_.id = new_change_id();
    record_.kind = is_set_kind(kind) ? kind : "";
    for (std::size_t u : used_) {
      named_.push_back(record_path_of(folders_[u]));
      if (!several()) continue;
      if (!is_record_folder(named_.back()))
        return fail(why, "", folders_[u].path().string() + ": klasör adı birlikte kaydedilen dosyaların kaydına yazılamıyor");
      record_.folders.emplace_back(named_.back());
    }
    for (Work& w : work_) {
      IntentEntry& e = w.entry;
      if (e.put) e.staged = new_name_of(e.target, record_.id);
      if (!e.old_hash.empty()) e.kept = old_name_of(e.target, record_.id);
      IntentEntry in_record = e;
      in_record.folder = place_of(e);
      record_.entries.push_back(in_record);
    }
    of_place_.resize(used_.size());
    for (const IntentEntry& e : record_.entries) of_place_[e.folder].push_back(&e);
    return true;
  }

  // The record, pending, then the parts; each held by this process.
  bool write_copies(Failure* why) {
    for (std::size_t p = 0; p < used_.size(); ++p) {
      IntentRecord copy = record_;
      copy.part = p == 0 ? -1 : int(p);
      if (p == 0) folder_step("intent");
      else step("part " + named_[p]);
      if (!write_held(p, copy, why)) return forget_change();
      written_.push_back(p);
    }
    return true;
  }

  // The new files under their second names, which no other writer takes for
  // stale temporaries; the old files keep a second name until the change is
  // done.
  bool name_files(Failure* why) {
    for (const Work& w : work_) {
      if (!w.entry.put) continue;
      const CheckedFolder& dir = dir_of(w.entry);
      step("new " + shown(w.entry));
      if (!rename_file_at(dir.fd(), w.writer->temp_path().filename().string(), w.entry.staged,
                          dir.path() / w.entry.target))
        return fail(why, w.entry.target, failure_text(dir, w.entry.target, errno)) || forget_change();
      w.writer->leave();
      renamed_.push_back(&w);
    }
    for (const Work& w : work_) {
      if (w.entry.kept.empty()) continue;
      const CheckedFolder& dir = dir_of(w.entry);
      step("keep " + shown(w.entry));
      if (!second_name(dir, w.entry.target, w.entry.kept))
        return fail(why, w.entry.target, failure_text(dir, w.entry.target, errno)) || forget_change();
      linked_.push_back(&w);
      // Changed by someone since it was read: not replaced.
      if (see(dir.fd(), w.entry.kept, w.entry.old_size).hash != w.entry.old_hash)
        return fail(why, w.entry.target, failure_text(dir, w.entry.target, EBUSY)) || forget_change();
    }
    for (std::size_t u : used_) folders_[u].sync();
    return true;
  }

  // The commit point: the record replaced whole by one that says forward.
  bool decide(Failure* why) {
    record_.state = ChangeState::Forward;
    folder_step("commit");
    return write_held(0, record_, why) || forget_change();
  }

  // The new files in place, the dropped ones gone; on a failure, undone.
  bool put(Failure* why, CommitState* state) {
    for (const Work& w : work_) {
      const IntentEntry& e = w.entry;
      const CheckedFolder& dir = dir_of(e);
      step((e.put ? "put " : "drop ") + shown(e));
      const bool done = e.put ? put_new(dir, e)
                              : remove_file_at(dir.fd(), e.target, dir.path() / e.target) || errno == ENOENT;
      if (!done) {
        fail(why, e.target, failure_text(dir, e.target, errno));
        return undo(why, state);
      }
    }
    for (std::size_t u : used_) folders_[u].sync();
    return true;
  }

  // The second names go, then the parts, then the record: from that moment
  // the change is done.
  void finish() {
    step("clean");
    for (std::size_t p = 0; p < used_.size(); ++p) clean_entries(folders_[used_[p]], of_place_[p]);
    for (std::size_t p = 1; p < used_.size(); ++p) {
      step("done " + named_[p]);
      remove_copy(folders_[used_[p]], part_name(record_.id));
    }
    folder_step("done");
    remove_copy(folders_[used_.front()], record_name(record_.id));
  }

private:
  struct Work {
    IntentEntry entry;  // its folder: the set's folder number
    AtomicFileWriter* writer = nullptr;
  };

  static IntentEntry entry_of(std::size_t folder, const std::string& target, const Seen& old) {
    IntentEntry e;
    e.folder = folder;
    e.target = target;
    if (old.regular) {
      e.old_hash = old.hash;
      e.old_size = old.size;
    }
    return e;
  }
  static bool fail(Failure* why, const std::string& file, const std::string& text) {
    *why = {file, text};
    return false;
  }
  bool several() const { return used_.size() > 1; }
  std::size_t place_of(const IntentEntry& e) const {
    return std::size_t(std::find(used_.begin(), used_.end(), e.folder) - used_.begin());
  }
  const CheckedFolder& dir_of(const IntentEntry& e) const { return folders_[e.folder]; }
  // What a step names: a file by its name in a change of one folder, by its
  // path in one of several; the record by its folder in one of several.
  std::string shown(const IntentEntry& e) const {
    return several() ? (dir_of(e).path() / e.target).string() : e.target;
  }
  void folder_step(const char* what) const { step(several() ? std::string(what) + " " + named_[0] : std::string(what)); }
  std::string copy_name(std::size_t place) const {
    return place == 0 ? record_name(record_.id) : part_name(record_.id);
  }
  bool write_held(std::size_t place, const IntentRecord& text, Failure* why) {
    int fd = -1;
    std::string reason;
    if (!write_copy(folders_[used_[place]], copy_name(place), format_intent_record(text), &fd, &reason))
      return fail(why, work_.front().entry.target, reason);
    held_.push_back(fd);
    return true;
  }
  // Before the commit point nothing has changed: the change's own files and
  // copies go, and the set is as it was. Always false.
  bool forget_change() {
    for (const Work* w : renamed_) remove_file_at(dir_of(w->entry).fd(), w->entry.staged, dir_of(w->entry).path());
    for (const Work* w : linked_) remove_file_at(dir_of(w->entry).fd(), w->entry.kept, dir_of(w->entry).path());
    for (auto p = written_.rbegin(); p != written_.rend(); ++p) remove_copy(folders_[used_[*p]], copy_name(*p));
    return false;
  }
  // After the commit point: the record says back first, from then on every
  // settling goes back, and the old files are put back. When the record
  // cannot say back, the change stands forward; when the old files cannot all
  // be put back, the record stays; either way the next settling ends the
  // change, and *state says which files are new and which old. Always false.
  bool undo(Failure* why, CommitState* state) {
    record_.state = ChangeState::Back;
    Failure reason;
    const bool said_back = write_held(0, record_, &reason);
    bool back = said_back;
    for (std::size_t p = 0; back && p < used_.size(); ++p) {
      const FolderOutcome out = settle_entries(folders_[used_[p]], of_place_[p], Way::Back);
      if (!out.ok || !out.left.empty()) {
        back = false;
        reason.text = out.ok ? failure_text(folders_[used_[p]], out.left.front(), ENOENT) : out.error;
      }
    }
    if (back) {
      for (std::size_t p = 0; p < used_.size(); ++p) clean_entries(folders_[used_[p]], of_place_[p]);
      for (std::size_t p = used_.size(); p-- > 0;) remove_copy(folders_[used_[p]], copy_name(p));
      return false;
    }
    remember_own_change(record_.id);
    why->text += "\r\n" + reason.text;
    if (!state) return false;
    state->pending = true;
    state->forward = !said_back;
    for (const Work& w : work_) {
      const CheckedFolder& dir = dir_of(w.entry);
      const bool now_new = w.entry.put ? holds_new(dir, w.entry) : !look(dir.fd(), w.entry.target).exists;
      (now_new ? state->now_new : state->now_old).push_back(dir.path() / w.entry.target);
    }
    return false;
  }

  const std::vector<CheckedFolder>& folders_;
  std::vector<Work> work_;
  std::vector<std::size_t> used_;       // the set's folder numbers of the change's folders, main first
  std::vector<std::string> named_;      // how the record names them
  IntentRecord record_;
  std::vector<std::vector<const IntentEntry*>> of_place_;
  std::vector<int> held_;               // the record's and parts' descriptors, locked
  std::vector<std::size_t> written_;    // places whose copy was written
  std::vector<const Work*> renamed_, linked_;
};

} // namespace

ReplaceSet::ReplaceSet() : folders_(1) {}
ReplaceSet::~ReplaceSet() = default;  // the writers abandon their temporaries

bool ReplaceSet::open(const fs::path& path, std::string* error) {
  forget();
  folders_.resize(1);
  return folders_.front().open(path, error) && recover_folder(folders_.front(), error);
}

std::optional<std::size_t> ReplaceSet::add_folder(const fs::path& path, std::string* error) {
  CheckedFolder folder;
  if (!folder.open(path, error)) return std::nullopt;
  for (std::size_t i = 0; i < folders_.size(); ++i)
    if (folders_[i].is_open() && same_folder(folders_[i].fd(), folder.fd())) return i;
  if (!recover_folder(folder, error)) return std::nullopt;
  folders_.push_back(std::move(folder));
  return folders_.size() - 1;
}

AtomicFileWriter* ReplaceSet::stage_in(std::size_t folder, const std::string& name, std::string* error,
                                       FileAccess access, unsigned new_mode) {
  const CheckedFolder* dir = folder < folders_.size() ? &folders_[folder] : nullptr;
  if (!dir || !dir->is_open() || !is_plain_file_name(name) || staged_in(folder, name)) {
    if (error) *error = ((dir ? dir->path() : fs::path()) / name).string() + ": " + os_error_text(EINVAL);
    return nullptr;
  }
  // The set's own temporaries in the folder are not stale, even when a table
  // rebuilt under its temporary's name (a pack) has left one unlocked.
  std::vector<std::string> own;
  for (const Staged& s : staged_)
    if (s.folder == folder) own.push_back(s.writer->temp_path().filename().string());
  auto writer = std::make_unique<AtomicFileWriter>();
  if (!writer->open(*dir, name, access, new_mode, own)) {
    if (error) *error = writer->error();
    return nullptr;
  }
  staged_.push_back({folder, name, std::move(writer)});
  return staged_.back().writer.get();
}

AtomicFileWriter* ReplaceSet::staged_in(std::size_t folder, const std::string& name) const {
  for (const Staged& s : staged_)
    if (s.folder == folder && s.name == name) return s.writer.get();
  return nullptr;
}

AtomicFileWriter* ReplaceSet::staged(const std::string& name) const { return staged_in(0, name); }

void ReplaceSet::drop(const std::string& name) {
  if (std::find(dropped_.begin(), dropped_.end(), name) == dropped_.end()) dropped_.push_back(name);
}

bool ReplaceSet::empty() const { return staged_.empty() && dropped_.empty(); }

void ReplaceSet::forget() {
  staged_.clear();
  dropped_.clear();
}

bool ReplaceSet::commit(std::string* error, std::string* failed, CommitState* state) {
  if (state) *state = {};
  Commit change(folders_);
  Failure why;
  const bool ok = change.measure(staged_, dropped_, &why) &&
                  (change.empty() || (change.describe(kind_, &why) && change.write_copies(&why) &&
                                      change.name_files(&why) && change.decide(&why) && change.put(&why, state)));
  if (ok && !change.empty()) change.finish();
  if (!ok) {
    if (error) *error = why.text;
    if (failed) *failed = why.file;
  }
  forget();
  return ok;
}

} // namespace zeva
