// Settling what a change left (see replace_set.h): the record in the folder
// decides; the folder's own files are put the way it says, then the outbox file
// is written where it belongs, or the record waits for it.
#include "platform/change_settle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/atomic_file.h"
#include "platform/change_earlier.h"
#include "platform/change_files.h"
#include "platform/replace_set.h"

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
};

// The set file the user opens elsewhere under the outbox file's name, holding
// its old bytes (a copy of the stick, the stick at another mount path, a copy
// kept on purpose): given the new bytes only when the user says so.
void offer_copy(const fs::path& opened, const fs::path& target, const Delivery& d, const Settling& how,
                SettledSet* told) {
  const std::string name = opened.filename().string();
  CheckedFolder copy;
  if (d.old_hash.empty() || !how.overwrite_copy || !copy.open(opened.parent_path(), nullptr)) return;
  const Seen there = see(copy.fd(), name, d.old_size);
  if (!there.regular || there.hash != d.old_hash || !how.overwrite_copy(opened, target)) return;
  if (write_outbox(copy, name, d).what == Delivered::Written)
    told->elsewhere.emplace_back(copy.path(), std::vector<std::string>{name});
}

// Writes the outbox file of a forward change where it belongs.
Outbox deliver(const CheckedFolder& here, const Delivery& d, const Settling& how, SettledSet* told) {
  const fs::path target = outbox_place(here, d);
  const std::string name = target.filename().string();
  const bool opened_here = same_path(how.opened, target);
  Outbox box;
  box.folder = target.parent_path();
  if (!how.opened.empty() && how.opened.filename() == name && !opened_here) offer_copy(how.opened, target, d, how, told);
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
  // unless the user opens it there. Its own temporary there, which a dead
  // process or a write cut off by a pulled disk left, tells the folder is its
  // own; then it goes.
  const bool empty = dir.names().empty();
  remove_stale_temporaries(dir.fd(), {}, name);
  if (d.old_hash.empty() && !opened_here) {
    if (empty) {
      box.reason = WaitReason::EmptyFolder;
      return box;
    }
    if (!d.beside.empty() && folder_sum(dir, name) != d.beside) {
      box.reason = WaitReason::FolderChanged;
      return box;
    }
  }
  const DeliveryOutcome out = write_outbox(dir, name, d);
  switch (out.what) {
    case Delivered::Written:
      if (!out.synced) box.warning = unsynced_text(dir, name, out.err);
      [[fallthrough]];
    case Delivered::AlreadyNew:  // written before the program died
      told->elsewhere.emplace_back(dir.path(), std::vector<std::string>{name});
      box.done = true;
      return box;
    case Delivered::Failed:
      box.reason = out.err == EROFS ? WaitReason::ReadOnly : WaitReason::Failed;
      box.failure = failure_text(dir, name, out.err);
      box.read_only = box.reason == WaitReason::ReadOnly || read_only_folder(dir);
      return box;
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

// Settles the change of today's layout whose record lies in `here`.
bool settle_record(const CheckedFolder& here, const std::string& name, IntentRecord r, const Telling& tell,
                   const Settling& how, std::string* error) {
  Held held;
  SettledSet told;
  told.kind = r.kind;
  told.id = r.id;
  told.own = is_own_change(r.id);
  told.waited = r.placed;
  const std::vector<const IntentEntry*> entries = entries_of(r, 0);
  bool tell_ended = false;
  // A placed record's files are as decided; what a clean-up that failed left
  // of its second names goes now.
  const bool cleaned = !r.placed || clean_entries(here, entries);
  if (!r.placed) {
    // A change that cannot go forward in its folder goes back, as a failed
    // commit does: the record says so first.
    if (r.state == ChangeState::Forward && lost_new_file(here, r)) {
      r.state = ChangeState::Back;
      if (!write_copy(here, name, format_intent_record(r), held.next(), error)) return false;
    }
    const Way way = way_of(r.state);
    const std::vector<std::string> dropped = way == Way::Discard ? new_files_left(here, entries) : std::vector<std::string>{};
    // What shows that the change was at work here: its second names, or a
    // writer's temporary of one of its files (a record planted by hand shows none).
    const std::vector<std::string> names = here.names();
    const bool at_work = std::any_of(entries.begin(), entries.end(), [&](const IntentEntry* e) {
      return look(here.fd(), e->staged).exists || look(here.fd(), e->kept).exists ||
             std::any_of(names.begin(), names.end(), [&](const std::string& n) { return atomic_temp_target(n) == e->target; });
    });
    const FolderOutcome out = settle_entries(here, entries, way);
    if (!out.ok) {
      if (error) *error = out.error;
      return false;
    }
    // The record ends only once the folder's second names are gone and synced.
    if (!clean_entries(here, entries, error)) return false;
    told.files = way == Way::Discard ? dropped : out.changed;
    for (const std::string& t : out.left) told.left.push_back(here.path() / t);
    // The data folder's settling names every file of a save that died
    // half-way as it stands now, also when nothing was left to change: the
    // user saw the program die in it.
    if (how.deliver) {
      tell_ended = !told.files.empty() || at_work;
      told.files.clear();
      for (const IntentEntry* e : entries)
        if (holds_as_decided(here, *e, way)) told.files.push_back(e->target);
    }
  }
  told.finished = r.state == ChangeState::Forward;
  told.changed_nothing = r.state == ChangeState::Pending;

  Outbox box;
  box.done = r.state != ChangeState::Forward || !r.delivery;
  if (!box.done) box = deliver(here, *r.delivery, how, &told);
  std::string copy;
  bool kept_in_data = false;
  if (!box.done && box.reason != WaitReason::FolderMissing) {
    // Its folder is there, yet it waits: its version is at hand in the data
    // folder under a visible name, for the user to open. Where the user keeps
    // the file there and nothing can be written beside it, it is the version's
    // only place, and the record ends.
    copy = write_beside(here, r.delivery->file.filename().string(), *r.delivery);
    if (!copy.empty() && box.kept) {
      told.kept_beside.emplace_back(box.folder / r.delivery->file.filename(), here.path() / copy);
      box.done = kept_in_data = true;
    }
  }
  bool ok = true;
  if (box.done) {
    // Its version in the data folder goes once it stands at its own path (or beside it), unless changed since.
    if (r.delivery && !kept_in_data) remove_beside(here, r.delivery->file.filename().string(), *r.delivery);
    if (cleaned) {
      remove_copy(here, name);
    } else if (r.delivery) {
      r.delivery.reset();
      write_copy(here, name, format_intent_record(r), held.next());
    }
  } else if (!r.placed) {
    r.placed = true;
    ok = write_copy(here, name, format_intent_record(r), held.next(), error);
  }
  told.warning = box.warning;
  const bool changed = (how.deliver ? tell_ended : !told.files.empty()) || !told.elsewhere.empty() ||
                       !told.kept_beside.empty() || !told.warning.empty();
  if (!box.done) {
    const std::string file = r.delivery->file.filename().string();
    told.waiting.emplace_back(box.folder, std::vector<std::string>{file});
    told.reason = box.reason;
    told.read_only = box.read_only;
    if (!copy.empty()) told.copy = here.path() / copy;
    if (tell.waiting) {
      WaitingSave w;
      w.id = r.id;
      w.kind = r.kind;
      w.forward = true;
      w.quiet = r.quiet;
      w.main_done = true;
      w.main_folder = here.path();
      w.main_files = targets_of(entries);
      w.waiting = told.waiting;
      w.reason = box.reason;
      w.failure = box.failure;
      w.copy = told.copy;
      w.read_only = box.read_only;
      tell.waiting->push_back(std::move(w));
    }
  }
  if (changed && tell.settled) tell.settled->push_back(std::move(told));
  return ok;
}

} // namespace

void tell_unreadable(const CheckedFolder& here, const std::string& name, const std::string& id,
                     std::vector<SettledSet>* settled) {
  if (!settled) return;
  SettledSet told;
  told.unreadable = true;
  told.id = id;
  told.files = {name};
  std::vector<std::string> own;
  for (const std::string& n : here.names())
    if (n.starts_with(".~") && (n.ends_with("." + id + ".new") || n.ends_with("." + id + ".old"))) own.push_back(n);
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

bool recover_folder(const CheckedFolder& folder, std::string* error, std::vector<SettledSet>* settled,
                    std::vector<WaitingSave>* waiting, const Settling& how) {
  if (!folder.is_open()) return false;
  bool ok = true, live = false;
  const Telling tell{settled, waiting};
  const std::size_t waiting_before = waiting ? waiting->size() : 0;
  std::set<std::string> targets;  // of the records found
  // Parts of the layout before are settled by their change's record alone.
  for (const std::string& name : folder.names()) {
    if (!is_intent_name(name)) continue;
    Held held;
    const Copy copy = take_copy(folder.fd(), name, held.next());
    if (copy.live) {
      live = true;
      continue;
    }
    if (!copy.exists || !copy.ours) continue;  // never another user's
    const std::string id = name.substr(record_name("").size());
    for (const IntentEntry& e : copy.record.entries) targets.insert(e.target);
    const std::size_t waiting_now = waiting ? waiting->size() : 0;
    std::string why;
    bool done = true;
    if (copy.whole && copy.record.version == 1) {
      done = earlier::settle_record_1(folder, name, copy.record, settled, &why);
    } else if (copy.whole && copy.record.version == 4) {
      // A set's save is decided in its data folder alone: one planted
      // elsewhere is never acted on.
      if (copy.record.id == id && (how.deliver || !copy.record.delivery))
        done = settle_record(folder, name, copy.record, tell, how, &why);
    } else if (copy.whole || copy.text.starts_with("zeva-set 3\n")) {
      // A change of several folders is a set's save, decided in its data
      // folder alone: one planted elsewhere is never acted on. A damaged copy
      // that names no folders is no such change: it is told wherever it lies.
      if (how.deliver || (copy.whole ? copy.record.folders.empty() : copy.text.find("\nfolder\t") == std::string::npos))
        done = earlier::settle_record_3(folder, name, id, copy, tell, &why);
    } else {
      // Damaged at its head or in its body, empty, huge (a kill never leaves
      // a record half-written): nothing it names is touched.
      tell_unreadable(folder, name, id, settled);
    }
    if (waiting)
      for (std::size_t i = waiting_now; i < waiting->size(); ++i) (*waiting)[i].made = copy.made;
    if (!done) {
      if (ok && error) *error = why;
      ok = false;
    }
  }
  if (waiting)
    std::stable_sort(waiting->begin() + std::ptrdiff_t(waiting_before), waiting->end(),
                     [](const WaitingSave& a, const WaitingSave& b) { return a.made < b.made; });
  // Temporaries nobody holds belong to no change: a change's new files have
  // their second names once its record is written. In the data folder they
  // are writes a dead program left before anything was replaced: told.
  if (!live) {
    std::set<std::string> cut;
    for (const std::string& temp : remove_stale_temporaries(folder.fd()))
      if (const std::string target = atomic_temp_target(temp); folder.has_file(target) && !targets.count(target))
        cut.insert(target);
    if (how.deliver && settled && !cut.empty()) {
      SettledSet told;
      told.interrupted = told.changed_nothing = true;
      told.files.assign(cut.begin(), cut.end());
      settled->push_back(std::move(told));
    }
  }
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
