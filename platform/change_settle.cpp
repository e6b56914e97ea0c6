// Settling what a change left (see replace_set.h): the record in the folder
// decides; the folder's own files are put the way it says, then the outbox file
// is written where it belongs, or the record waits for it.
#include "platform/change_settle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/change_earlier.h"
#include "platform/change_files.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/replace_set.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace zeva {

namespace {

std::mutex own_mutex;
std::set<std::string>& own_ids() {
  static std::set<std::string> ids;
  return ids;
}

// Where the outbox file belongs now: at its recorded path; for a file that lay
// in one home with the data folder, when the data folder no longer lies at its
// recorded path (the home moved, copied or restored elsewhere), at the same
// place relative to where it lies now, never in the original home.
fs::path outbox_place(const CheckedFolder& here, const Delivery& d) {
  if (d.home.empty() || opens_as(d.from, here)) return d.file;
  std::error_code ec;
  return (fs::absolute(here.path(), ec) / d.file.lexically_relative(d.from)).lexically_normal();
}

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return a.lexically_normal() == b.lexically_normal() || fs::equivalent(a, b, ec);
}

// A put entry whose new file was lost before it was put: the change can no
// longer go forward in its folder.
bool lost_new_file(const CheckedFolder& here, const IntentRecord& r) {
  for (const IntentEntry& e : r.entries)
    if (e.put && !holds_new(here, e) && holds_old(here, e) && !holds_new_file(here, e)) return true;
  return false;
}

// What became of a change's outbox file.
struct Outbox {
  bool done = false;  // written, or there already: the record ends
  bool kept = false;  // the user opened the very file, changed since: it stays, and the record ends once
                      // this change's version is written somewhere (beside it, or in the data folder)
  fs::path folder;    // where it is looked for
  WaitReason reason = WaitReason::FolderMissing;
  std::string failure;
  std::string warning;  // written, its folder not synced
  bool read_only = false;
  bool empty_at_save = false;  // a new file's folder, empty now, held no file at the save either
  bool file_still_old = false;  // it stands at its path with the bytes it held before the save
};

// The locks a live save takes on the files a settling checks and puts, held
// until it is done: another program's open or save of them waits or is
// refused meanwhile, and no file is put over one saved after its check.
class FileHolds {
public:
  // False with *error (and *err, its errno) when another program has the file
  // in a way that excludes it or is saving it, or its lock file cannot be made.
  // `retried`: the words of another program's hold say that the program tries
  // again itself.
  bool take(const fs::path& file, FileGuard::Use use, std::string* error, int* err = nullptr, bool retried = false) {
    SaveHold hold;
    std::string why;
    HeldElsewhere held = HeldElsewhere::No;
    if (!hold.take(file, use, &why, err, &held)) {
      if (error) *error = held != HeldElsewhere::No ? held_elsewhere_text(file, held, retried) : why;
      return false;
    }
    holds_.push_back(std::move(hold));
    return true;
  }
  void release() { holds_.clear(); }

private:
  std::vector<SaveHold> holds_;
};

// The set file the user opens elsewhere under the outbox file's name, holding
// its old bytes (a copy of the stick, the stick at another mount path, a copy
// kept on purpose): given the new bytes only when the user says so.
void offer_copy(const fs::path& opened, const fs::path& target, const Delivery& d, const Settling& how,
                FileHolds& holds, SettledSet* told) {
  const std::string name = opened.filename().string();
  CheckedFolder copy;
  if (d.old_hash.empty() || !how.overwrite_copy || !copy.open(opened.parent_path(), nullptr)) return;
  const Seen there = see(copy.fd(), name, d.old_size);
  if (!there.regular || there.hash != d.old_hash || !how.overwrite_copy(opened, target)) return;
  if (holds.take(copy.path() / name, FileGuard::Use::Alone, nullptr) &&
      write_outbox(copy, name, d).what == Delivered::Written)
    told->elsewhere.emplace_back(copy.path(), std::vector<std::string>{name});
}

// Writes the outbox file of a forward change where it belongs. Nothing is
// written, locked or removed in a folder that may be a stand-in for its own.
Outbox deliver(const CheckedFolder& here, const Delivery& d, const Settling& how, FileHolds& holds, SettledSet* told) {
  const fs::path target = outbox_place(here, d);
  const std::string name = target.filename().string();
  const bool opened_here = same_path(how.opened, target);
  Outbox box;
  box.folder = target.parent_path();
  CheckedFolder dir;
  std::string why;
  if (!dir.open(box.folder, &why)) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(box.folder, ec))) {
      box.reason = WaitReason::Failed;
      box.failure = why;
    }
    return box;
  }
  // A new file goes into no empty folder (a pulled disk's mount point), nor
  // one that no longer holds what its folder held (a stand-in at its path),
  // unless the user opens it there; a file that was there goes only over
  // itself.
  if (d.old_hash.empty() && !opened_here) {
    if (dir.names().empty()) {
      box.reason = WaitReason::EmptyFolder;
      box.empty_at_save = d.beside == text_hash("");
      return box;
    }
    if (!d.beside.empty() && folder_sum(dir, name) != d.beside) {
      box.reason = WaitReason::FolderChanged;
      return box;
    }
  } else if (!d.old_hash.empty() && !look(dir.fd(), name).exists) {
    box.reason = dir.names().empty() ? WaitReason::EmptyFolder : WaitReason::FileMissing;
    return box;
  }
  auto failed = [&](WaitReason reason, const std::string& failure) {
    box.reason = reason;
    box.failure = failure;
    box.read_only = reason == WaitReason::ReadOnly || read_only_folder(dir);
    box.file_still_old = !d.old_hash.empty() && holds_before(dir, name, d.old_hash, d.old_size);
    return box;
  };
  int err = 0;
  // A waiting file is tried again by the program itself.
  if (!holds.take(dir.path() / name, FileGuard::Use::Alone, &why, &err, true))
    return failed(err == EROFS ? WaitReason::ReadOnly : WaitReason::Failed, why);
  const DeliveryOutcome out = write_outbox(dir, name, d);
  switch (out.what) {
    case Delivered::Written:
      if (!out.synced) box.warning = unsynced_text(dir.path(), name, out.err);
      [[fallthrough]];
    case Delivered::AlreadyNew:  // written before the program died
      // The folder is the set file's own: a temporary of it that a dead
      // process or a write cut off by a pulled disk left there goes.
      remove_stale_temporaries(dir.fd(), {}, name);
      told->elsewhere.emplace_back(dir.path(), std::vector<std::string>{name});
      box.done = true;
      return box;
    case Delivered::Failed:
      return failed(out.err == EROFS ? WaitReason::ReadOnly : WaitReason::Failed, failure_text(dir, name, out.err));
    case Delivered::Missing:
      box.reason = dir.names().empty() ? WaitReason::EmptyFolder : WaitReason::FileMissing;
      return box;
    case Delivered::Other:
      break;
  }
  box.reason = WaitReason::Differs;
  box.read_only = read_only_folder(dir);
  // The user opens the very file, changed since it was read (saved on another
  // computer): it stays, and this change's version is written beside it.
  if (opened_here) {
    box.kept = true;
    const std::string beside = box.read_only ? "" : write_beside(dir, name, d);
    if (!beside.empty()) {
      told->kept_beside.emplace_back(dir.path() / name, dir.path() / beside);
      box.done = true;
    }
  }
  return box;
}

// Descriptors of a record's copies that stay locked until a settling is done.
class Held {
public:
  Held() = default;
  ~Held() {
    for (int fd : fds_) ::close(fd);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  int* next() { return &fds_.emplace_back(-1); }

private:
  std::vector<int> fds_;
};

// The settling of one record of today's layout, step by step: the files it
// puts locked as a live save locks them; the record's own folder put the way
// it decides (unless placed before); the outbox file written, or its version
// kept at hand in the data folder while it waits; the record ended, or marked
// placed to wait; and what was done told.
class RecordSettling {
public:
  RecordSettling(const CheckedFolder& here, const std::string& name, IntentRecord r, const Settling& how)
      : here_(here), name_(name), r_(std::move(r)), how_(how), entries_(entries_of(r_, 0)) {
    told_.kind = r_.kind;
    told_.id = r_.id;
    told_.own = is_own_change(r_.id);
    told_.waited = r_.placed && r_.delivery;
    // Placed without its outbox file: the change was done and said so; only
    // what its clean-up could not remove is left. The same for one whose
    // record could not be rewritten so, as the run that left it remembers.
    left_ = left_change(r_.id);
    told_.cleaned_up = (r_.placed && !r_.delivery) || left_ == LeftAs::CleanUp;
    told_.told_before = left_ == LeftAs::PutOff;
  }

  bool run(const Telling& tell, std::string* error) {
    // A placed record's files are as decided and not looked at again; what a
    // clean-up that failed left of its second names goes now.
    cleaned_ = r_.placed ? clean_entries(here_, entries_, &unclean_) : true;
    if (!r_.placed && !(hold_targets(error) && settle_folder(error))) return put_off(error);
    told_.finished = r_.state == ChangeState::Forward;
    told_.changed_nothing = r_.state == ChangeState::Pending;
    outbox_.done = r_.state != ChangeState::Forward || !r_.delivery;
    if (!outbox_.done) deliver_outbox();
    // Every file is checked and put: the locks go before the record does, so
    // that a kill leaves no lock file of a change that has ended.
    target_locks_.release();
    const bool ok = outbox_.done ? end() : wait(error) || put_off(error);
    tell_what(tell);
    return ok;
  }

private:
  // The files the record's folder puts, locked as a live save locks them (a
  // set's save of this program holds them already) for as long as they are
  // checked and put; another program's open or save of them waits or is refused.
  bool hold_targets(std::string* error) {
    // In the order every save takes them.
    std::vector<fs::path> targets;
    for (const IntentEntry* e : entries_) targets.push_back(here_.path() / e->target);
    std::sort(targets.begin(), targets.end(), FileGuard::locks_before);
    for (const fs::path& target : targets)
      if (!target_locks_.take(target, FileGuard::Use::Shared, error, nullptr, how_.retried)) return false;
    return true;
  }

  // The record's folder put the way the record decides. The data folder's
  // settling names every file of a save that died half-way as it stands now,
  // also when nothing was left to change: the user saw the program die in it.
  bool settle_folder(std::string* error) {
    // A change that cannot go forward in its folder goes back, as a failed
    // commit does: the record says so first.
    if (r_.state == ChangeState::Forward && lost_new_file(here_, r_)) {
      r_.state = ChangeState::Back;
      if (!write_copy(here_, name_, format_intent_record(r_), record_locks_.next(), error)) return false;
    }
    const Way way = way_of(r_.state);
    const std::vector<std::string> dropped = way == Way::Discard ? new_files_left(here_, entries_) : std::vector<std::string>{};
    const bool at_work = was_at_work();
    const FolderOutcome out = settle_entries(here_, entries_, way);
    if (!out.ok) {
      if (error) *error = out.error;
      return false;
    }
    // The record ends only once the folder's second names are gone and synced.
    if (!clean_entries(here_, entries_, error)) return false;
    told_.files = way == Way::Discard ? dropped : out.changed;
    for (const std::string& t : out.left) told_.left.push_back(here_.path() / t);
    if (how_.deliver) {
      changed_ = !told_.files.empty() || at_work;
      told_.files.clear();
      for (const IntentEntry* e : entries_)
        if (holds_as_decided(here_, *e, way)) told_.files.push_back(e->target);
      // A change that does not go forward never wrote its outbox file: named
      // where it lies, as the record has it.
      if (way != Way::Forward && r_.delivery) {
        told_.not_delivered = outbox_place(here_, *r_.delivery);
        told_.not_delivered_new = r_.delivery->old_hash.empty();
      }
    } else {
      changed_ = !told_.files.empty();
    }
    return true;
  }

  // What shows that the change was at work here: its second names, or a
  // writer's temporary of one of its files (a record planted by hand shows none).
  bool was_at_work() const {
    const std::vector<std::string> names = here_.names();
    return std::any_of(entries_.begin(), entries_.end(), [&](const IntentEntry* e) {
      return look(here_.fd(), e->staged).exists || look(here_.fd(), e->kept).exists ||
             std::any_of(names.begin(), names.end(), [&](const std::string& n) { return atomic_temp_target(n) == e->target; });
    });
  }

  // The outbox file written where it belongs; only while it waits is a copy
  // the user opens elsewhere offered the new bytes, and its version put at
  // hand in the data folder (unless its folder is not there). Where the user
  // keeps the file there and nothing can be written beside it, that copy is
  // the version's only place, and the record ends.
  void deliver_outbox() {
    const Delivery& d = *r_.delivery;
    outbox_ = deliver(here_, d, how_, target_locks_, &told_);
    if (outbox_.done) return;
    const fs::path target = outbox_place(here_, d);
    if (!how_.opened.empty() && how_.opened.filename() == target.filename() && !same_path(how_.opened, target))
      offer_copy(how_.opened, target, d, how_, target_locks_, &told_);
    if (outbox_.reason == WaitReason::FolderMissing) return;
    copy_ = write_beside(here_, d.file.filename().string(), d, &copy_made_);
    if (!copy_.empty() && outbox_.kept) {
      told_.kept_beside.emplace_back(outbox_.folder / d.file.filename(), here_.path() / copy_);
      outbox_.done = kept_in_data_ = true;
    }
  }

  // The change is done: its version in the data folder goes (once the file
  // stands at its own path or beside it, unless changed since or being opened
  // now), then the record. A record whose clean-up cannot finish stays, placed
  // and without its outbox file, for the next settling to end as a clean-up.
  bool end() {
    if (r_.delivery && !kept_in_data_)
      remove_beside(here_, r_.delivery->file.filename().string(), *r_.delivery, how_.opened, &told_.not_removed);
    if (cleaned_ && remove_copy(here_, name_)) {
      if (left_ != LeftAs::Unknown) forget_left_change(r_.id);
      return true;
    }
    if (cleaned_) unclean_ = folder_failure_text(here_, errno);
    std::string why;
    const bool said_clean_up =
        (r_.placed && !r_.delivery) ||
        (r_.delivery && write_copy(here_, name_, format_intent_record(placed_without_delivery(r_)),
                                   record_locks_.next(), &why));
    // The note is told with the rest when it cannot be written.
    if (!said_clean_up && !remember_left_change(r_.id, LeftAs::CleanUp, &note_failure_) && left_ == LeftAs::CleanUp)
      note_failure_.clear();  // noted before
    told_.not_ended = unclean_;
    return true;
  }

  // The settling cannot go on now; the run that tells so leaves the record
  // knowingly, and says so in *error where the note cannot be written. Always
  // false.
  bool put_off(std::string* error) {
    std::string failure;
    if (left_ == LeftAs::Unknown && !remember_left_change(r_.id, LeftAs::PutOff, &failure) && error)
      *error += (error->empty() ? "" : "\r\n") + failure;
    return false;
  }

  // The outbox file waits: the record says placed, and stays.
  bool wait(std::string* error) {
    if (r_.placed) return true;
    r_.placed = true;
    return write_copy(here_, name_, format_intent_record(r_), record_locks_.next(), error);
  }

  void tell_what(const Telling& tell) {
    told_.warning = outbox_.warning;
    if (!note_failure_.empty()) told_.warning += (told_.warning.empty() ? "" : "\r\n") + note_failure_;
    // A version written into the data folder now is said, also for a save
    // that waited before: the user finds a new file there.
    const bool told_anything = changed_ || copy_made_ || told_.cleaned_up || !told_.elsewhere.empty() ||
                               !told_.kept_beside.empty() ||
                               !told_.warning.empty() || !told_.not_ended.empty() || !told_.not_removed.empty();
    if (!outbox_.done) {
      const Delivery& d = *r_.delivery;
      told_.waiting.emplace_back(outbox_.folder, std::vector<std::string>{d.file.filename().string()});
      told_.reason = outbox_.reason;
      told_.failure = outbox_.failure;
      told_.read_only = outbox_.read_only;
      told_.empty_at_save = outbox_.empty_at_save;
      if (!copy_.empty()) told_.copy = here_.path() / copy_;
      if (tell.waiting) {
        WaitingSave w;
        w.id = r_.id;
        w.kind = r_.kind;
        w.forward = true;
        w.quiet = r_.quiet;
        w.main_done = true;
        w.main_folder = here_.path();
        w.main_files = targets_of(entries_);
        w.waiting = told_.waiting;
        w.reason = outbox_.reason;
        w.failure = outbox_.failure;
        w.copy = told_.copy;
        w.read_only = outbox_.read_only;
        w.empty_at_save = outbox_.empty_at_save;
        w.file_still_old = outbox_.file_still_old;
        w.version = d.bytes;
        tell.waiting->push_back(std::move(w));
      }
    }
    if (told_anything && tell.settled) tell.settled->push_back(std::move(told_));
  }

  const CheckedFolder& here_;
  const std::string& name_;
  IntentRecord r_;
  const Settling& how_;
  const std::vector<const IntentEntry*> entries_;
  Held record_locks_;
  FileHolds target_locks_;
  SettledSet told_;
  Outbox outbox_;
  LeftAs left_ = LeftAs::Unknown;  // how a run that could not end the record left it
  std::string note_failure_;       // why this run's note of leaving it could not be written
  bool cleaned_ = true;
  std::string unclean_;     // why the clean-up of a placed record failed
  bool changed_ = false;    // the record's folder had something to tell
  std::string copy_;        // its version's name in the data folder
  bool copy_made_ = false;  // ... written by this settling
  bool kept_in_data_ = false;
};

} // namespace

void tell_unreadable(const CheckedFolder& here, const std::string& name, const std::string& id,
                     std::vector<SettledSet>* settled, const std::string& named_id) {
  if (!settled) return;
  SettledSet told;
  told.unreadable = true;
  told.id = id;
  told.files = {name};
  std::vector<std::string> own;
  auto of = [&](const std::string& n, const std::string& i) {
    return !i.empty() && (n.ends_with("." + i + ".new") || n.ends_with("." + i + ".old"));
  };
  for (const std::string& n : here.names())
    if (n.starts_with(".~") && (of(n, id) || (named_id != id && of(n, named_id)))) own.push_back(n);
  std::sort(own.begin(), own.end());
  told.files.insert(told.files.end(), own.begin(), own.end());
  settled->push_back(std::move(told));
}

void remember_own_change(const std::string& id) {
  std::lock_guard lock(own_mutex);
  own_ids().insert(id);
}

bool is_own_change(const std::string& id) {
  std::lock_guard lock(own_mutex);
  return own_ids().count(id) > 0;
}

namespace {

// The setting of the changes left (LeftAs): "<id>:p" or "<id>:c", separated by
// blanks, the newest last; no more than a desk's programs could leave unended.
constexpr const char* kLeftSetting = "QENleft";
constexpr std::size_t kLeftKept = 32;

using LeftChanges = std::vector<std::pair<std::string, LeftAs>>;

LeftChanges left_changes(const std::string& text) {
  LeftChanges all;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    if (word.size() > 2 && word[word.size() - 2] == ':')
      all.emplace_back(word.substr(0, word.size() - 2), word.back() == 'c' ? LeftAs::CleanUp : LeftAs::PutOff);
  return all;
}

std::string left_text(const LeftChanges& all) {
  std::string text;
  for (std::size_t i = all.size() > kLeftKept ? all.size() - kLeftKept : 0; i < all.size(); ++i)
    text += (text.empty() ? "" : " ") + all[i].first + (all[i].second == LeftAs::CleanUp ? ":c" : ":p");
  return text;
}

// The setting changed by `change` as it stands in the file, read and written
// under the settings file's lock: another program's note meanwhile is kept.
// False with *error when the settings cannot be written.
bool change_left_changes(const std::function<void(LeftChanges&)>& change, std::string* error = nullptr) {
  std::lock_guard lock(own_mutex);
  return change_setting(
      kLeftSetting,
      [&](const std::string& now) {
        LeftChanges all = left_changes(now);
        change(all);
        return left_text(all);
      },
      error);
}

} // namespace

bool remember_left_change(const std::string& id, LeftAs how, std::string* failure) {
  if (id.empty() || how == LeftAs::Unknown) return true;
  std::string why;
  if (change_left_changes(
          [&](LeftChanges& all) {
            std::erase_if(all, [&](const auto& l) { return l.first == id; });
            all.emplace_back(id, how);
          },
          &why))
    return true;
  if (failure)
    *failure = "Yarıda kalan işlemin bu çalışmada bırakıldığı ayar dosyasına yazılamadı (" + why +
               "); programın bir sonraki açılışı bu işlemi, ortasında kapanan bir programın işlemi gibi bildirebilir.";
  return false;
}

LeftAs left_change(const std::string& id) {
  std::lock_guard lock(own_mutex);
  for (const auto& [left, how] : left_changes(read_setting(kLeftSetting)))
    if (left == id) return how;
  return LeftAs::Unknown;
}

void forget_left_change(const std::string& id) {
  change_left_changes([&](LeftChanges& all) { std::erase_if(all, [&](const auto& l) { return l.first == id; }); });
}

namespace {

// What lies under a record's name, taken to be settled.
struct Found {
  std::string name, id;
  Copy copy;
};

// Every record of the folder, read and held (see take_copy), in the order
// their changes were made. Another user's records are left to their owner;
// one another program is settling now sets *live.
std::vector<Found> records_in(const CheckedFolder& folder, Held& held, bool* live) {
  std::vector<Found> found;
  for (const std::string& name : folder.names()) {
    if (!is_intent_name(name)) continue;
    struct stat st {};
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) continue;  // never another user's
    Found f{name, name.substr(record_name("").size()), {}};
    // Anything but a regular file (a folder, a link, a FIFO) is neither
    // followed nor read.
    if (S_ISREG(st.st_mode)) f.copy = take_copy(folder.fd(), name, held.next());
    if (f.copy.live) {
      *live = true;
      continue;
    }
    // Settled and removed by another program meanwhile.
    if (!f.copy.exists && !look(folder.fd(), name).exists) continue;
    found.push_back(std::move(f));
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.copy.made < b.copy.made; });
  return found;
}

// Settles one record; what is not a whole record of a known layout under its
// own name is told as unreadable and left as it is.
bool settle_found(const CheckedFolder& folder, const Found& f, const Telling& tell, const Settling& how,
                  std::string* why) {
  const Copy& copy = f.copy;
  const IntentRecord& r = copy.record;
  // A record of one change under another change's name names files that are
  // not its own.
  const bool own_name = r.version < 3 || (r.id == f.id && r.part < 0);
  if (!copy.exists || (copy.whole && !own_name)) {
    // A change of several folders planted elsewhere is never acted on, nor told.
    if (copy.whole && r.version == 3 && !how.deliver && !r.folders.empty()) return true;
    tell_unreadable(folder, f.name, f.id, tell.settled, copy.whole ? r.id : f.id);
    return true;
  }
  if (copy.whole && r.version == 1) return earlier::settle_record_1(folder, f.name, r, tell.settled, why);
  if (copy.whole && r.version == 4) {
    // A set's save is decided in its data folder alone: one planted elsewhere
    // is never acted on.
    if (!how.deliver && r.delivery) return true;
    return RecordSettling(folder, f.name, r, how).run(tell, why);
  }
  if (copy.whole || copy.text.starts_with("zeva-set 3\n")) {
    // A change of several folders is a set's save, decided in its data
    // folder alone: one planted elsewhere is never acted on. A damaged copy
    // that names no folders is no such change: it is told wherever it lies.
    if (how.deliver || (copy.whole ? r.folders.empty() : copy.text.find("\nfolder\t") == std::string::npos))
      return earlier::settle_record_3(folder, f.name, f.id, copy, tell, why);
    return true;
  }
  // Damaged at its head or in its body, empty, huge, unreadable (a kill never
  // leaves a record half-written): nothing it names is touched.
  tell_unreadable(folder, f.name, f.id, tell.settled);
  return true;
}

} // namespace

bool is_table_file(const std::string& name) { return has_extension(name, {".DBF", ".CDX", ".FPT"}); }

namespace {

// Whether a writer's temporary of `file` left in the folder is the programs':
// one of a record, of a file a record names (`targets`), or of a file the
// programs write there. Any other is left as it is: a user's file may bear
// such a name.
bool programs_temporary_of(const std::string& file, const std::set<std::string>& targets, const Settling& how) {
  if (targets.count(file) || is_replace_set_name(file)) return true;
  return !how.own_file || how.own_file(file);
}

// The programs' writers' temporaries of the folder that nobody holds removed.
// In the data folder they are writes a dead program left before anything was
// replaced: told, naming the files as they stand (a record's own write cut off
// says nothing of the files).
void sweep_temporaries(const CheckedFolder& folder, const std::set<std::string>& targets, const Settling& how,
                       std::vector<SettledSet>* settled) {
  const auto programs = [&](const std::string& file) { return programs_temporary_of(file, targets, how); };
  std::set<std::string> cut, unwritten;
  for (const std::string& temp : remove_stale_temporaries(folder.fd(), {}, programs)) {
    const std::string file = atomic_temp_file(temp);
    if (targets.count(file) || is_replace_set_name(file)) continue;
    (folder.has_file(file) ? cut : unwritten).insert(file);
  }
  if (!how.deliver || !settled || (cut.empty() && unwritten.empty())) return;
  SettledSet told;
  told.interrupted = told.changed_nothing = true;
  told.files.assign(cut.begin(), cut.end());
  told.not_written.assign(unwritten.begin(), unwritten.end());
  settled->push_back(std::move(told));
}

} // namespace

bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled,
                    std::vector<WaitingSave>* waiting, const Settling& how) {
  if (!folder.is_open()) return false;
  // One writer at a time: no other program's change or settling is under way
  // here while this one reads its records, puts their files and sweeps. The
  // change that settles the folder holds its write lock.
  FolderLock lock;
  if (!lock.lean(folder, FolderLock::Use::Write, error)) return false;
  bool ok = true, live = false;
  std::vector<SettledSet> unheard;
  std::vector<SettledSet>* told = settled ? settled : &unheard;
  const std::size_t told_before = told->size();
  const Telling tell{told, waiting};
  const std::size_t waiting_before = waiting ? waiting->size() : 0;
  std::set<std::string> targets;  // of the records found
  Held held;
  for (const Found& f : records_in(folder, held, &live)) {
    for (const IntentEntry& e : f.copy.record.entries) targets.insert(e.target);
    if (f.copy.record.delivery) targets.insert(f.copy.record.delivery->file.filename().string());
    if (!f.copy.record.outbox_left.empty()) targets.insert(f.copy.record.outbox_left);
    const std::size_t waiting_now = waiting ? waiting->size() : 0;
    std::string why;
    const bool done = settle_found(folder, f, tell, how, &why);
    if (waiting)
      for (std::size_t i = waiting_now; i < waiting->size(); ++i) (*waiting)[i].made = f.copy.made;
    if (!done) {
      if (ok && error) *error = why;
      ok = false;
    }
  }
  if (waiting)
    std::stable_sort(waiting->begin() + std::ptrdiff_t(waiting_before), waiting->end(),
                     [](const WaitingSave& a, const WaitingSave& b) { return a.made < b.made; });
  // Temporaries nobody holds belong to no change: a change's new files have
  // their second names once its record is written. Beside a record that does
  // not read they may be its change's staged files, and stay with it.
  std::vector<std::string> temps;
  for (const std::string& n : folder.names())
    if (const std::string file = atomic_temp_file(n); !file.empty() && programs_temporary_of(file, targets, how))
      temps.push_back(n);
  std::sort(temps.begin(), temps.end());
  bool unreadable = false;
  for (std::size_t i = told_before; i < told->size(); ++i)
    if (SettledSet& s = (*told)[i]; s.unreadable) {
      unreadable = true;
      s.files.insert(s.files.end(), temps.begin(), temps.end());
    }
  if (!live && !unreadable) sweep_temporaries(folder, targets, how, settled);
  // The lock files of a settling or a save that was killed while it held them.
  remove_stale_lock_files(folder.path());
  return ok;
}

bool recover_folder(const fs::path& path, std::string* error, std::vector<SettledSet>* settled,
                    std::vector<WaitingSave>* waiting, const Settling& how) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return true;
  CheckedFolder folder;
  if (!folder.open(path, error)) return false;
  return recover_folder(folder, error, settled, waiting, how);
}

bool has_unsettled_changes(const fs::path& path) {
  CheckedFolder folder;
  if (!folder.open(path, nullptr)) return false;
  for (const std::string& name : folder.names()) {
    if (!is_intent_name(name)) continue;
    if (const Copy copy = read_copy(folder.fd(), name); copy.whole && !copy.record.placed) return true;
  }
  return false;
}

bool stop_asking(const fs::path& path, const std::string& id, std::string* error, bool* ended) {
  if (ended) *ended = false;
  CheckedFolder folder;
  if (!folder.open(path, error)) return false;
  Held held;
  const Copy copy = take_copy(folder.fd(), record_name(id), held.next());
  if (ended) *ended = !copy.exists && !copy.live;
  if (copy.live) {
    if (error) *error = path.string() + ": kaydetmeyi şu anda başka bir program sonuçlandırıyor; soru bir sonraki açılışta yine sorulabilir";
    return false;
  }
  if (!copy.exists || !copy.ours || !copy.whole || copy.record.version < 3 || copy.record.id != id ||
      copy.record.part >= 0) {
    if (error) *error = path.string() + ": bekleyen kayıt artık yok (sonuçlanmış)";
    return false;
  }
  IntentRecord r = copy.record;
  r.quiet = true;
  return write_copy(folder, record_name(id), format_intent_record(r), held.next(), error);
}

} // namespace zeva
