// The commit of files replaced together (see replace_set.h).
#include "platform/replace_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/change_files.h"
#include "platform/change_settle.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folders.h"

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
std::string record_path_of(const fs::path& folder) {
  std::error_code ec;
  std::string text = fs::absolute(folder, ec).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The home both paths lie in, or "": an outbox file there is looked for at the
// same place relative to the data folder when the home has moved.
fs::path shared_home(const fs::path& folder, const fs::path& file) {
  const std::string home = record_path_of(home_dir());
  auto inside = [&](const fs::path& p) {
    const fs::path rel = p.lexically_relative(home);
    return !rel.empty() && *rel.begin() != "..";
  };
  if (home.size() < 2 || !is_record_path(home) || !inside(folder) || !inside(file)) return {};
  return home;
}

// A failure of the outbox file's copy in the change's folder (its writer names
// it as a file of that folder, where the outbox file does not lie).
std::string outbox_copy_failure(const CheckedFolder& dir, const fs::path& outbox, int err) {
  return dir.path().string() + ": kaydetmenin " + outbox.string() + " kopyası yazılamadı: " + os_error_text(err);
}

// Why a commit failed: the file whose step failed ("" for the record's or a
// folder's) and "<path>: <reason>".
struct Failure {
  std::string file, text;
};

// One commit of a set, step by step (see replace_set.h).
class Commit {
public:
  explicit Commit(const CheckedFolder& folder) : dir_(folder) {}
  ~Commit() {
    if (held_ >= 0) ::close(held_);
  }
  Commit(const Commit&) = delete;
  Commit& operator=(const Commit&) = delete;

  // The new files whole on disk and what each replaces; a file whose new
  // bytes are its old ones changes nothing and stays out of the change, and
  // its temporary goes at once: a kill from here on leaves no temporary in the
  // folder but those of the change's own files, which a settling would tell as
  // writes cut off before anything changed.
  template <class StagedList>
  bool measure(const StagedList& staged, const std::vector<std::string>& dropped,
               const std::vector<std::string>& new_files, Failure* why) {
    if (!dir_.is_open()) return fail(why, "", dir_.path().string() + ": " + os_error_text(EBADF));
    for (const auto& s : staged) {
      if (!s.writer->flush()) return fail(why, s.name, s.writer->error());
      const Seen fresh = see_whole(dir_.fd(), s.writer->temp_path().filename().string());
      if (fresh.hash.empty()) return fail(why, s.name, failure_text(dir_, s.name, EIO));
      const Seen old = see_whole(dir_.fd(), s.name);
      if (!may_replace(dir_, s.name, old, new_files, why)) return false;
      if (old.regular && old.hash == fresh.hash) {
        s.writer->abandon();
        continue;
      }
      Work w{entry_of(s.name, old), s.writer.get()};
      w.entry.new_hash = fresh.hash;
      w.entry.new_size = fresh.size;
      work_.push_back(std::move(w));
    }
    for (const std::string& name : dropped) {
      const Seen old = see_whole(dir_.fd(), name);
      const bool staged_too = std::any_of(staged.begin(), staged.end(), [&](const auto& s) { return s.name == name; });
      if (!old.regular || staged_too) continue;
      if (old.hash.empty()) return fail(why, name, failure_text(dir_, name, EIO));
      Work w{entry_of(name, old), nullptr};
      w.entry.put = false;
      work_.push_back(std::move(w));
    }
    return true;
  }

  // The outbox file's new bytes, from its temporary, and the bytes it holds
  // now; one that does not change stays out. Its temporary (in the change's
  // folder) stays until the record that holds its bytes is on disk: a kill
  // before leaves it to tell the settling that the set file was not written
  // (a record's own temporary names nothing). Without a record (the outbox
  // file is the one change) it goes at once, as its delivery is all there is.
  bool measure_outbox(AtomicFileWriter& w, const CheckedFolder& there, const std::string& name,
                      const std::vector<std::string>& new_files, Failure* why) {
    const fs::path outbox = there.path() / name;
    if (!w.flush()) return fail(why, name, outbox_copy_failure(dir_, outbox, w.error_code()));
    std::string bytes;
    if (!read_regular_file(w.temp_path(), &bytes))
      return fail(why, name, outbox_copy_failure(dir_, outbox, errno ? errno : EIO));
    if (has_record()) staged_outbox_ = &w;
    else w.abandon();
    if (bytes.size() > kLargestDelivery) return fail(why, name, failure_text(there, name, EFBIG));
    const Seen old = see_whole(there.fd(), name);
    if (!may_replace(there, name, old, new_files, why)) return false;
    const std::string hash = text_hash(bytes);
    if (old.regular && old.hash == hash) {
      w.abandon();
      staged_outbox_ = nullptr;
      return true;
    }
    Delivery d;
    d.file = fs::path(record_path_of(there.path())) / name;
    d.from = record_path_of(dir_.path());
    d.home = shared_home(d.from, d.file);
    d.new_hash = hash;
    d.new_size = bytes.size();
    if (old.regular) {
      d.old_hash = old.hash;
      d.old_size = old.size;
    } else {
      d.beside = folder_sum(there, name);
    }
    d.bytes = std::move(bytes);
    record_.delivery = std::move(d);
    outbox_ = &there;
    outbox_name_ = name;
    return true;
  }

  bool has_record() const { return !work_.empty(); }

  // The record, pending: what the change is.
  bool write_intent(const std::string& kind, Failure* why) {
    record_.id = new_change_id();
    record_.kind = is_set_kind(kind) ? kind : "";
    for (Work& w : work_) {
      IntentEntry& e = w.entry;
      if (e.put) e.staged = new_name_of(e.target, record_.id);
      if (!e.old_hash.empty()) e.kept = old_name_of(e.target, record_.id);
      record_.entries.push_back(e);
    }
    for (const IntentEntry& e : record_.entries) entries_.push_back(&e);
    step("intent");
    if (!write_record(why)) return forget_change(why);
    // The record holds the outbox file's bytes and names it from here on: its
    // copy goes, and one that cannot go now is the record's to end with it.
    if (staged_outbox_) {
      outbox_copy_ = staged_outbox_->temp_path().filename().string();
      staged_outbox_->leave();
      remove_outbox_copy();
    }
    return true;
  }

  // The new files under their second names, which no other writer takes for
  // stale temporaries; the old files keep a second name until the change is
  // done. Everything is on disk before the commit point.
  bool name_files(Failure* why) {
    for (const Work& w : work_) {
      if (!w.entry.put) continue;
      step("new " + w.entry.target);
      if (!rename_file_at(dir_.fd(), w.writer->temp_path().filename().string(), w.entry.staged,
                          dir_.path() / w.entry.target))
        return fail(why, w.entry.target, failure_text(dir_, w.entry.target, errno)) || forget_change(why);
      w.writer->leave();
      renamed_.push_back(&w);
    }
    for (const Work& w : work_) {
      if (w.entry.kept.empty()) continue;
      step("keep " + w.entry.target);
      if (!second_name(dir_, w.entry.target, w.entry.kept))
        return fail(why, w.entry.target, failure_text(dir_, w.entry.target, errno)) || forget_change(why);
      linked_.push_back(&w);
      // Changed by someone since it was read: not replaced.
      if (see(dir_.fd(), w.entry.kept, w.entry.old_size).hash != w.entry.old_hash)
        return fail(why, w.entry.target, changed_text(dir_, w.entry.target)) || forget_change(why);
    }
    if (!dir_.sync()) return fail(why, "", folder_failure_text(dir_, errno)) || forget_change(why);
    return true;
  }

  // The commit point: the record replaced whole by one that says forward, and
  // the folder synced. Until that sync holds nothing is known to be on disk,
  // and no target has been touched: a failure forgets the change.
  bool decide(Failure* why) {
    record_.state = ChangeState::Forward;
    step("commit");
    return write_record(why) || forget_change(why);
  }

  // The new files in place, the dropped ones gone; on a failure, undone.
  bool put(Failure* why, CommitState* state) {
    for (const Work& w : work_) {
      const IntentEntry& e = w.entry;
      step((e.put ? "put " : "drop ") + e.target);
      const bool done = e.put ? put_new(dir_, e) : remove_file_at(dir_.fd(), e.target, dir_.path() / e.target) || errno == ENOENT;
      if (!done) {
        fail(why, e.target, failure_text(dir_, e.target, errno));
        return undo(why, state);
      }
    }
    if (!work_.empty() && !dir_.sync()) {
      fail(why, "", folder_failure_text(dir_, errno));
      return undo(why, state);
    }
    return true;
  }

  // The outbox file written whole into its folder, while it holds what it held
  // at the commit; when it cannot be, the change is undone.
  bool deliver(Failure* why, CommitState* state, std::string* warning) {
    if (!record_.delivery) return true;
    const DeliveryOutcome out = write_outbox(*outbox_, outbox_name_, *record_.delivery, &step);
    delivered_ = out.what;
    if (out.what == Delivered::Written || out.what == Delivered::AlreadyNew) {
      if (!out.synced) *warning = unsynced_text(outbox_->path(), outbox_name_, out.err);
      return true;
    }
    // Another file there: a new one's was made meanwhile, an old one's changed.
    fail(why, outbox_name_,
         out.what == Delivered::Failed    ? failure_text(*outbox_, outbox_name_, out.err)
         : out.what == Delivered::Missing ? failure_text(*outbox_, outbox_name_, ENOENT)
         : record_.delivery->old_hash.empty() ? made_text(outbox_->path() / outbox_name_)
                                              : changed_text(*outbox_, outbox_name_));
    return has_record() ? undo(why, state) : false;
  }

  // What the change left goes, the record last: from that moment the change
  // is done. Nothing of it outlives its record, which always says how far the
  // change went: when a leftover (a second name, the outbox file's copy, the
  // record itself) cannot go, or the folder cannot be synced, the record is
  // rewritten as a clean-up's (placed, its files as decided, without its
  // outbox file, which is written), for the next settling to end and tell as
  // a clean-up finished. *left_behind says why ("" when all went).
  void finish(std::string* left_behind) {
    if (!written_) return;
    step("clean");
    std::string why;
    const bool copy_gone = remove_outbox_copy(&why);
    const bool names_gone = clean_entries(dir_, entries_, why.empty() ? &why : nullptr);
    if (copy_gone && names_gone) {
      step("done");
      if (remove_copy(dir_, record_name(record_.id))) return;
      why = folder_failure_text(dir_, errno);
    }
    record_ = placed_without_delivery(std::move(record_));
    record_.outbox_left = copy_gone ? "" : outbox_name_;
    Failure ignored;
    std::string note;
    if (!write_record(&ignored) && !remember_left_change(record_.id, LeftAs::CleanUp, &note)) why += "\r\n" + note;
    *left_behind = why;
  }

private:
  struct Work {
    IntentEntry entry;
    AtomicFileWriter* writer = nullptr;
  };

  static IntentEntry entry_of(const std::string& target, const Seen& old) {
    IntentEntry e;
    e.target = target;
    if (old.regular) {
      e.old_hash = old.hash;
      e.old_size = old.size;
    }
    return e;
  }
  // What stands at `name` (`old`) may be replaced by a new file: nothing, when
  // the file is to be new, else a regular file that reads.
  static bool may_replace(const CheckedFolder& dir, const std::string& name, const Seen& old,
                          const std::vector<std::string>& new_files, Failure* why) {
    const bool to_be_new = std::find(new_files.begin(), new_files.end(), name) != new_files.end();
    if (old.exists && to_be_new) return fail(why, name, made_text(dir.path() / name));
    if (old.exists && !old.regular) return fail(why, name, failure_text(dir, name, EISDIR));
    if (old.regular && old.hash.empty()) return fail(why, name, failure_text(dir, name, EIO));
    return true;
  }
  static bool fail(Failure* why, const std::string& file, const std::string& text) {
    *why = {file, text};
    return false;
  }
  bool write_record(Failure* why) {
    int fd = -1;
    std::string reason;
    bool put = false;
    const bool ok = write_copy(dir_, record_name(record_.id), format_intent_record(record_), &fd, &reason, &put);
    written_ = written_ || put;
    if (fd >= 0) {
      if (held_ >= 0) ::close(held_);
      held_ = fd;
    }
    return ok || fail(why, "", reason);
  }
  // Before the commit point holds nothing has changed: the change's own files
  // go, then its record, and the set is as it was. (A record that says forward
  // without its new files goes back.) Always false.
  bool forget_change(Failure* why) {
    for (const Work* w : renamed_) remove_file_at(dir_.fd(), w->entry.staged, dir_.path() / w->entry.staged);
    for (const Work* w : linked_) remove_file_at(dir_.fd(), w->entry.kept, dir_.path() / w->entry.kept);
    remove_outbox_copy();
    // A record that cannot go stays for the next settling, told as this run's.
    if (written_ && !remove_copy(dir_, record_name(record_.id))) {
      remember_own_change(record_.id);
      note_left(why);
    }
    written_ = false;
    return false;
  }
  // The change is left for the next settling, noted as this run's; a note that
  // cannot be written is told with the failure.
  void note_left(Failure* why) {
    if (std::string note; !remember_left_change(record_.id, LeftAs::PutOff, &note))
      why->text += (why->text.empty() ? "" : "\r\n") + note;
  }
  // After the commit point: the record says back first, from then on every
  // settling goes back, and the old files are put back. When the record
  // cannot say back, the change stands forward; when the old files cannot all
  // be put back, the record stays; either way the next settling ends the
  // change, and *state says which files are new and which old. Always false.
  bool undo(Failure* why, CommitState* state) {
    record_.state = ChangeState::Back;
    Failure reason;
    const bool said_back = write_record(&reason);
    bool back = said_back, unwritable = !said_back;
    if (back) {
      const FolderOutcome out = settle_entries(dir_, entries_, Way::Back);
      if (!out.ok || !out.left.empty()) {
        back = false;
        unwritable = !out.ok;
        reason.text = out.ok ? changed_text(dir_, out.left.front()) : out.error;
      }
    }
    if (back) {
      // All old again; a second name or the outbox file's copy that cannot go
      // leaves the record (back) to the next settling, which tells it as left
      // by this run, not by a program that stopped.
      if (!(remove_outbox_copy() && clean_entries(dir_, entries_) && remove_copy(dir_, record_name(record_.id)))) {
        remember_own_change(record_.id);
        note_left(why);
      }
      written_ = false;
      return false;
    }
    written_ = false;
    remember_own_change(record_.id);
    why->text += "\r\n" + reason.text;
    note_left(why);
    if (!state) return false;
    state->pending = true;
    state->forward = !said_back;
    state->unwritable = unwritable;
    for (const Work& w : work_) {
      (holds_as_decided(dir_, w.entry, Way::Forward) ? state->now_new
       : holds_old(dir_, w.entry)                    ? state->now_old
                                                     : state->changed)
          .push_back(dir_.path() / w.entry.target);
    }
    // The outbox file is never written before its delivery, which failed or
    // never came: it is old, unless another program's file stands there now.
    if (record_.delivery) (outbox_holds_old() ? state->now_old : state->changed).push_back(record_.delivery->file);
    return false;
  }
  // The outbox file's copy in the change's folder, once its record holds its
  // bytes, removed. False (with why in *error, when given) while it stays.
  bool remove_outbox_copy(std::string* error = nullptr) {
    if (outbox_copy_.empty()) return true;
    if (!remove_file_at(dir_.fd(), outbox_copy_, dir_.path() / outbox_copy_) && errno != ENOENT) {
      if (error) *error = failure_text(dir_, outbox_copy_, errno);
      return false;
    }
    outbox_copy_.clear();
    return true;
  }
  bool outbox_holds_old() const {
    if (delivered_ == Delivered::Other || delivered_ == Delivered::Missing) return false;
    const Delivery& d = *record_.delivery;
    return holds_before(*outbox_, outbox_name_, d.old_hash, d.old_size);
  }

  const CheckedFolder& dir_;
  std::vector<Work> work_;
  IntentRecord record_;
  std::vector<const IntentEntry*> entries_;
  const CheckedFolder* outbox_ = nullptr;
  std::string outbox_name_;
  AtomicFileWriter* staged_outbox_ = nullptr;  // the outbox file's temporary, until the record is on disk
  std::string outbox_copy_;  // its name, from then on until it is removed
  int held_ = -1;  // the record's descriptor, locked
  bool written_ = false;
  std::optional<Delivered> delivered_;  // what the outbox file's delivery did, once tried
  std::vector<const Work*> renamed_, linked_;
};

} // namespace

ReplaceSet::ReplaceSet() = default;
ReplaceSet::~ReplaceSet() = default;  // the writers abandon their temporaries

bool ReplaceSet::open(const fs::path& path, std::string* error,
                      const std::function<bool(const std::string&)>& own_file) {
  Settling how;
  how.own_file = own_file ? own_file : is_table_file;
  forget();
  lock_.release();
  // Its waits for other programs' changes share one allowance.
  const SaveWaits waits;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return folder_.open(path, error);  // fails by its own check
  CheckedFolder dir;
  if (!dir.open(path, error) || !lock_.lean(dir, FolderLock::Use::Write, error)) return false;
  if (!recover_folder(dir, error, nullptr, nullptr, how)) {
    lock_.release();
    return false;
  }
  folder_ = std::move(dir);
  return true;
}

bool ReplaceSet::open_settled(const fs::path& path, std::string* error) {
  forget();
  return folder_.open(path, error) && lock_.lean(folder_, FolderLock::Use::Write, error);
}

AtomicFileWriter* ReplaceSet::stage(const std::string& name, std::string* error, FileAccess access,
                                    unsigned new_mode) {
  if (!folder_.is_open() || !is_plain_file_name(name) || staged(name)) {
    if (error) *error = (folder_.path() / name).string() + ": " + os_error_text(EINVAL);
    return nullptr;
  }
  // The set's own temporaries in the folder are not stale, even when a table
  // rebuilt under its temporary's name (a pack) has left one unlocked.
  std::vector<std::string> own;
  for (const Staged& s : staged_) own.push_back(s.writer->temp_path().filename().string());
  if (outbox_) own.push_back(outbox_->temp_path().filename().string());
  auto writer = std::make_unique<AtomicFileWriter>();
  if (!writer->open(folder_, name, access, new_mode, own)) {
    if (error) *error = writer->error();
    return nullptr;
  }
  staged_.push_back({name, std::move(writer)});
  return staged_.back().writer.get();
}

AtomicFileWriter* ReplaceSet::staged(const std::string& name) const {
  for (const Staged& s : staged_)
    if (s.name == name) return s.writer.get();
  return nullptr;
}

AtomicFileWriter* ReplaceSet::stage_outbox(const fs::path& target, std::string* error) {
  const std::string name = target.filename().string();
  if (!folder_.is_open() || outbox_ || !is_plain_file_name(name)) {
    if (error) *error = target.string() + ": " + os_error_text(EINVAL);
    return nullptr;
  }
  if (!outbox_folder_.open(target.parent_path(), error)) return nullptr;
  std::vector<std::string> own;
  for (const Staged& s : staged_) own.push_back(s.writer->temp_path().filename().string());
  // Its temporary lies in the change's folder: its own folder sees nothing of
  // the change before its one write.
  auto writer = std::make_unique<AtomicFileWriter>();
  if (!writer->open(folder_, name, FileAccess::Keep, 0666, own)) {
    if (error) *error = outbox_copy_failure(folder_, target, writer->error_code());
    outbox_folder_.close();
    return nullptr;
  }
  outbox_ = std::move(writer);
  outbox_name_ = name;
  return outbox_.get();
}

std::string ReplaceSet::failure_of(const AtomicFileWriter& writer) const {
  const std::string own = writer.target().string() + ": ";
  if (&writer != outbox_.get() || !writer.error().starts_with(own)) return writer.error();
  return outbox_copy_failure(folder_, outbox_folder_.path() / outbox_name_, writer.error_code());
}

void ReplaceSet::drop(const std::string& name) {
  if (std::find(dropped_.begin(), dropped_.end(), name) == dropped_.end()) dropped_.push_back(name);
}

void ReplaceSet::expect_new(const std::string& name) {
  if (std::find(new_files_.begin(), new_files_.end(), name) == new_files_.end()) new_files_.push_back(name);
}

void ReplaceSet::forget() {
  staged_.clear();
  dropped_.clear();
  new_files_.clear();
  outbox_.reset();
  outbox_folder_.close();
  outbox_name_.clear();
}

bool ReplaceSet::commit(std::string* error, std::string* failed, CommitState* state) {
  if (state) *state = {};
  warning_.clear();
  left_behind_.clear();
  Commit change(folder_);
  Failure why;
  bool ok = change.measure(staged_, dropped_, new_files_, &why) &&
            (!outbox_ || change.measure_outbox(*outbox_, outbox_folder_, outbox_name_, new_files_, &why));
  if (ok && change.has_record())
    ok = change.write_intent(kind_, &why) && change.name_files(&why) && change.decide(&why) && change.put(&why, state);
  if (ok) ok = change.deliver(&why, state, &warning_);
  if (ok) change.finish(&left_behind_);
  if (!ok) {
    if (error) *error = why.text;
    if (failed) *failed = why.file;
  }
  forget();
  return ok;
}

} // namespace zeva
