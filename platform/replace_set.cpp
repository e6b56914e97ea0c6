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

// The descriptors that keep a change's record and parts locked as this
// process's own until the change is done.
struct HeldCopies {
  std::vector<int> fds;
  ~HeldCopies() {
    for (int fd : fds) ::close(fd);
  }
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
  // why: "<file>: <reason>".
  auto fail_at = [&](const std::string& name, const std::string& why) {
    if (error) *error = why;
    if (failed) *failed = name;
    forget();
    return false;
  };
  for (const CheckedFolder& f : folders_)
    if (!f.is_open()) return fail_at("", f.path().string() + ": " + os_error_text(EBADF));

  // The new files whole on disk and what each replaces; a file whose new bytes
  // are its old ones changes nothing and stays out of the change.
  struct Work {
    IntentEntry entry;  // its folder: the set's folder number
    AtomicFileWriter* writer = nullptr;
  };
  std::vector<Work> work;
  for (Staged& s : staged_) {
    const CheckedFolder& dir = folders_[s.folder];
    if (!s.writer->flush()) return fail_at(s.name, s.writer->error());
    const Seen fresh = see_whole(dir.fd(), s.writer->temp_path().filename().string());
    if (fresh.hash.empty()) return fail_at(s.name, failure_text(dir, s.name, EIO));
    const Seen old = see_whole(dir.fd(), s.name);
    if (old.exists && !old.regular) return fail_at(s.name, failure_text(dir, s.name, EISDIR));
    if (old.regular && old.hash.empty()) return fail_at(s.name, failure_text(dir, s.name, EIO));
    if (old.regular && old.hash == fresh.hash) continue;
    Work w;
    w.entry.folder = s.folder;
    w.entry.target = s.name;
    w.entry.new_hash = fresh.hash;
    w.entry.new_size = fresh.size;
    if (old.regular) {
      w.entry.old_hash = old.hash;
      w.entry.old_size = old.size;
    }
    w.writer = s.writer.get();
    work.push_back(std::move(w));
  }
  for (const std::string& name : dropped_) {
    const Seen old = see_whole(folders_.front().fd(), name);
    if (!old.regular || staged(name)) continue;
    if (old.hash.empty()) return fail_at(name, failure_text(folders_.front(), name, EIO));
    Work w;
    w.entry.put = false;
    w.entry.target = name;
    w.entry.old_hash = old.hash;
    w.entry.old_size = old.size;
    work.push_back(std::move(w));
  }
  if (work.empty()) {
    forget();
    return true;
  }

  // The folders that hold files of the change, the main one (where it is
  // decided) first, and how the record names them (a change of one folder
  // names none).
  std::vector<std::size_t> used;
  for (const Work& w : work)
    if (std::find(used.begin(), used.end(), w.entry.folder) == used.end()) used.push_back(w.entry.folder);
  std::sort(used.begin(), used.end());
  // The main folder's files are put first.
  std::stable_sort(work.begin(), work.end(), [](const Work& a, const Work& b) { return a.entry.folder < b.entry.folder; });
  const bool several = used.size() > 1;
  IntentRecord record;
  record.id = new_change_id();
  record.kind = is_set_kind(kind_) ? kind_ : "";
  std::vector<std::string> named;
  for (std::size_t u : used) {
    named.push_back(record_path_of(folders_[u]));
    if (several && !is_record_folder(named.back()))
      return fail_at("", folders_[u].path().string() + ": klasör adı birlikte kaydedilen dosyaların kaydına yazılamıyor");
    if (several) record.folders.emplace_back(named.back());
  }
  for (Work& w : work) {
    IntentEntry& e = w.entry;
    if (e.put) e.staged = new_name_of(e.target, record.id);
    if (!e.old_hash.empty()) e.kept = old_name_of(e.target, record.id);
    IntentEntry in_record = e;
    in_record.folder = std::size_t(std::find(used.begin(), used.end(), e.folder) - used.begin());
    record.entries.push_back(in_record);
  }
  auto dir_of = [&](const IntentEntry& e) -> const CheckedFolder& { return folders_[e.folder]; };
  const CheckedFolder& main = folders_[used.front()];
  // What a step names: a file by its name in a change of one folder, by its path in one of several.
  auto shown = [&](const IntentEntry& e) { return several ? (dir_of(e).path() / e.target).string() : e.target; };
  auto folder_step = [&](const char* what, std::size_t place) {
    step(several ? std::string(what) + " " + named[place] : std::string(what));
  };

  // Before the commit point nothing has changed: the change's own files and
  // copies go, and the set is as it was.
  HeldCopies held;
  std::vector<std::size_t> written;  // places in `used` whose copy was written
  std::vector<const Work*> renamed, linked;
  auto forget_change = [&] {
    for (const Work* w : renamed) ::unlinkat(dir_of(w->entry).fd(), w->entry.staged.c_str(), 0);
    for (const Work* w : linked) ::unlinkat(dir_of(w->entry).fd(), w->entry.kept.c_str(), 0);
    for (auto p = written.rbegin(); p != written.rend(); ++p)
      remove_copy(folders_[used[*p]], *p == 0 ? record_name(record.id) : part_name(record.id));
  };
  auto write_held = [&](std::size_t place, const IntentRecord& text, std::string* why) {
    int fd = -1;
    const std::string name = place == 0 ? record_name(record.id) : part_name(record.id);
    if (!write_copy(folders_[used[place]], name, format_intent_record(text), &fd, why)) return false;
    held.fds.push_back(fd);
    return true;
  };
  // The record, pending, then the parts.
  for (std::size_t p = 0; p < used.size(); ++p) {
    IntentRecord copy = record;
    copy.part = p == 0 ? -1 : int(p);
    if (p == 0) folder_step("intent", 0);
    else step("part " + named[p]);
    std::string why;
    if (!write_held(p, copy, &why)) {
      forget_change();
      return fail_at(work.front().entry.target, why);
    }
    written.push_back(p);
  }
  // The new files under their second names, which no other writer takes for
  // stale temporaries; the old files keep a second name until the change is done.
  for (const Work& w : work) {
    if (!w.entry.put) continue;
    const CheckedFolder& dir = dir_of(w.entry);
    step("new " + shown(w.entry));
    if (!rename_file_at(dir.fd(), w.writer->temp_path().filename().string(), w.entry.staged, dir.path() / w.entry.target)) {
      const int err = errno;
      forget_change();
      return fail_at(w.entry.target, failure_text(dir, w.entry.target, err));
    }
    w.writer->leave();
    renamed.push_back(&w);
  }
  for (const Work& w : work) {
    if (w.entry.kept.empty()) continue;
    const CheckedFolder& dir = dir_of(w.entry);
    step("keep " + shown(w.entry));
    if (!second_name(dir, w.entry.target, w.entry.kept)) {
      const int err = errno;
      forget_change();
      return fail_at(w.entry.target, failure_text(dir, w.entry.target, err));
    }
    linked.push_back(&w);
    // Changed by someone since it was read: not replaced.
    if (see(dir.fd(), w.entry.kept, w.entry.old_size).hash != w.entry.old_hash) {
      forget_change();
      return fail_at(w.entry.target, failure_text(dir, w.entry.target, EBUSY));
    }
  }
  for (std::size_t u : used) folders_[u].sync();

  // The commit point: the record replaced whole by one that says forward.
  record.state = ChangeState::Forward;
  {
    folder_step("commit", 0);
    std::string why;
    if (!write_held(0, record, &why)) {
      forget_change();
      return fail_at(work.front().entry.target, why);
    }
  }

  std::vector<std::vector<const IntentEntry*>> of_place(used.size());
  for (const IntentEntry& e : record.entries) of_place[e.folder].push_back(&e);
  auto undo = [&](const std::string& name, const std::string& why) {
    // The record says back first: from then on every settling goes back.
    // When it cannot, the change stands forward and the next settling ends it.
    record.state = ChangeState::Back;
    std::string reason;
    const bool said_back = write_held(0, record, &reason);
    bool back = said_back;
    for (std::size_t p = 0; back && p < used.size(); ++p) {
      const FolderOutcome out = settle_entries(folders_[used[p]], of_place[p], Way::Back);
      if (!out.ok || !out.left.empty()) {
        back = false;
        reason = out.ok ? failure_text(folders_[used[p]], out.left.front(), ENOENT) : out.error;
      }
    }
    if (back) {
      for (std::size_t p = 0; p < used.size(); ++p) clean_entries(folders_[used[p]], of_place[p]);
      for (std::size_t p = used.size(); p-- > 0;)
        remove_copy(folders_[used[p]], p == 0 ? record_name(record.id) : part_name(record.id));
      return fail_at(name, why);
    }
    remember_own_change(record.id);
    if (state) {
      state->pending = true;
      state->forward = !said_back;
      for (const Work& w : work) {
        const fs::path path = dir_of(w.entry).path() / w.entry.target;
        const bool now_new = w.entry.put ? holds_new(dir_of(w.entry), w.entry) : !look(dir_of(w.entry).fd(), w.entry.target).exists;
        (now_new ? state->now_new : state->now_old).push_back(path);
      }
    }
    if (error) *error = why + "\r\n" + reason;
    if (failed) *failed = name;
    forget();
    return false;
  };

  // The new files in place, the dropped ones gone.
  for (const Work& w : work) {
    const IntentEntry& e = w.entry;
    const CheckedFolder& dir = dir_of(e);
    if (e.put) {
      step("put " + shown(e));
      if (!put_new(dir, e)) return undo(e.target, failure_text(dir, e.target, errno));
    } else {
      step("drop " + shown(e));
      if (::unlinkat(dir.fd(), e.target.c_str(), 0) != 0 && errno != ENOENT)
        return undo(e.target, failure_text(dir, e.target, errno));
    }
  }
  for (std::size_t u : used) folders_[u].sync();
  // The second names go, then the parts, then the record: from that moment
  // the change is done.
  step("clean");
  for (std::size_t p = 0; p < used.size(); ++p) clean_entries(folders_[used[p]], of_place[p]);
  for (std::size_t p = 1; p < used.size(); ++p) {
    step("done " + named[p]);
    remove_copy(folders_[used[p]], part_name(record.id));
  }
  folder_step("done", 0);
  remove_copy(main, record_name(record.id));
  forget();
  return true;
}

} // namespace zeva
