// Settling what a change left (see replace_set.h): the record in the folder
// decides; the folder's own files are put the way it says, then the outbox file
// is written where it belongs, or the record waits for it.
#include "platform/change_settle.h"

#include <sys/stat.h>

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
  fs::path folder;    // where it is looked for
  WaitReason reason = WaitReason::FolderMissing;
  std::string failure;
};

// Writes the outbox file of a forward change where it belongs (and into the
// set file the user opens, when that is a copy of it holding its old bytes).
Outbox deliver(const CheckedFolder& here, const Delivery& d, const fs::path& opened, SettledSet* told) {
  const fs::path target = outbox_place(here, d);
  const std::string name = target.filename().string();
  Outbox box;
  box.folder = target.parent_path();
  if (!opened.empty() && opened.filename() == name && !same_path(opened, target)) {
    CheckedFolder copy;
    if (copy.open(opened.parent_path(), nullptr) && write_outbox(copy, name, d).what == Delivered::Written)
      told->elsewhere.emplace_back(copy.path(), std::vector<std::string>{name});
  }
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
  // unless the user opens it there.
  if (d.old_hash.empty() && !same_path(opened, target) &&
      (dir.names().empty() || (!d.beside.empty() && folder_sum(dir, name) != d.beside))) {
    box.reason = WaitReason::FileMissing;
    return box;
  }
  const DeliveryOutcome out = write_outbox(dir, name, d);
  switch (out.what) {
    case Delivered::Written:
      told->elsewhere.emplace_back(dir.path(), std::vector<std::string>{name});
      [[fallthrough]];
    case Delivered::AlreadyNew:
      box.done = true;
      return box;
    case Delivered::Failed:
      box.reason = out.err == EROFS ? WaitReason::ReadOnly : WaitReason::Failed;
      box.failure = failure_text(dir, name, out.err);
      return box;
    case Delivered::Missing:
      box.reason = WaitReason::FileMissing;
      return box;
    case Delivered::Other:
      break;
  }
  // The user opens the very file, changed since it was read (saved on another
  // computer): it stays, and this change's version is written beside it.
  if (same_path(opened, target)) {
    const std::string beside = write_beside(dir, name, d);
    if (!beside.empty()) {
      told->kept_beside.emplace_back(dir.path() / name, dir.path() / beside);
      box.done = true;
      return box;
    }
    box.reason = WaitReason::Failed;
    box.failure = failure_text(dir, name, errno);
    return box;
  }
  box.reason = WaitReason::Differs;
  return box;
}

// Settles the change of today's layout whose record lies in `here`.
bool settle_record(const CheckedFolder& here, const std::string& name, IntentRecord r, const Telling& tell,
                   const Settling& how, std::string* error) {
  SettledSet told;
  told.kind = r.kind;
  told.id = r.id;
  told.own = is_own_change(r.id);
  told.waited = r.placed;
  const std::vector<const IntentEntry*> entries = entries_of(r, 0);
  if (!r.placed) {
    // A change that cannot go forward in its folder goes back, as a failed
    // commit does: the record says so first.
    if (r.state == ChangeState::Forward && lost_new_file(here, r)) {
      r.state = ChangeState::Back;
      if (!write_copy(here, name, format_intent_record(r), nullptr, error)) return false;
    }
    const Way way = way_of(r.state);
    const std::vector<std::string> dropped = way == Way::Discard ? new_files_left(here, entries) : std::vector<std::string>{};
    const FolderOutcome out = settle_entries(here, entries, way);
    if (!out.ok) {
      if (error) *error = out.error;
      return false;
    }
    clean_entries(here, entries);
    told.files = way == Way::Discard ? dropped : out.changed;
    for (const std::string& t : out.left) told.left.push_back(here.path() / t);
  }
  told.finished = r.state == ChangeState::Forward;
  told.changed_nothing = r.state == ChangeState::Pending;

  Outbox box;
  box.done = r.state != ChangeState::Forward || !r.delivery;
  if (!box.done) box = deliver(here, *r.delivery, how.opened, &told);
  if (box.done) {
    remove_copy(here, name);
  } else if (!r.placed) {
    r.placed = true;
    write_copy(here, name, format_intent_record(r));
  }
  // Told only when it changed a file; a target left as found is named with what changed.
  const bool changed = !told.files.empty() || !told.elsewhere.empty() || !told.kept_beside.empty();
  if (!box.done) {
    const std::string file = r.delivery->file.filename().string();
    told.waiting.emplace_back(box.folder, std::vector<std::string>{file});
    told.reason = box.reason;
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
      tell.waiting->push_back(std::move(w));
    }
  }
  if (changed && tell.settled) tell.settled->push_back(std::move(told));
  return true;
}

} // namespace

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
  // Parts of the layout before are settled by their change's record alone.
  for (const std::string& name : folder.names()) {
    if (!is_intent_name(name)) continue;
    const Copy copy = read_copy(folder.fd(), name);
    if (copy.live) {
      live = true;
      continue;
    }
    if (!copy.exists || !copy.ours) continue;  // never another user's
    const std::string id = name.substr(record_name("").size());
    std::string why;
    bool done = true;
    if (copy.whole && copy.record.version == 1) {
      done = earlier::settle_record_1(folder, name, copy.record, settled, &why);
    } else if (copy.whole && copy.record.version == 4) {
      // A set's save is decided in its data folder alone: one planted
      // elsewhere is never acted on.
      if (copy.record.id == id && (how.deliver || !copy.record.delivery))
        done = settle_record(folder, name, copy.record, tell, how, &why);
    } else if (!copy.text.starts_with("zeva-set 4\n")) {
      // A change of several folders is a set's save, decided in its data
      // folder alone: one planted elsewhere is never acted on. A damaged copy
      // that names no folders is no such change: it goes wherever it lies.
      if (how.deliver || (copy.whole ? copy.record.folders.empty() : copy.text.find("\nfolder\t") == std::string::npos))
        done = earlier::settle_record_3(folder, name, id, copy, tell, &why);
    } else if (settled) {
      // Damaged from outside (a kill never leaves a record half-written): it
      // is left as it is, and told.
      SettledSet told;
      told.unreadable = true;
      told.files = {name};
      settled->push_back(std::move(told));
    }
    if (!done) {
      if (ok && error) *error = why;
      ok = false;
    }
  }
  // Temporaries nobody holds belong to no change: a change's new files have
  // their second names once its record is written.
  if (!live) remove_stale_temporaries(folder.fd());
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

bool stop_asking(const fs::path& path, const std::string& id, std::string* error) {
  CheckedFolder folder;
  if (!folder.open(path, error)) return false;
  const Copy copy = read_copy(folder.fd(), record_name(id));
  if (!copy.exists || !copy.ours || copy.live || !copy.whole || copy.record.version < 3 || copy.record.id != id ||
      copy.record.part >= 0) {
    if (error) *error = path.string() + ": bekleyen kayıt artık yok (sonuçlanmış)";
    return false;
  }
  IntentRecord r = copy.record;
  r.quiet = true;
  return write_copy(folder, record_name(id), format_intent_record(r), nullptr, error);
}

} // namespace zeva
