// Settling a change of the layout before (version 3): its main record decides
// and acts in its own folder and in the other folders of the change it finds
// holding the change's own copy (a part). A part never acts on its own.
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/change_earlier.h"
#include "platform/change_files.h"
#include "platform/change_settle.h"
#include "platform/replace_set.h"

namespace fs = std::filesystem;

namespace zeva::earlier {

namespace {

// Where `other` lies relative to `self` as a record names both, taken from
// where `self` lies now; none when the way leads through the root (folders
// with nothing in common but the root are not moved together).
std::optional<fs::path> relative_place(const CheckedFolder& self_now, const fs::path& self, const fs::path& other) {
  const fs::path rel = other.lexically_relative(self);
  if (rel.empty()) return std::nullopt;
  std::size_t up = 0, depth = 0;
  for (const fs::path& part : rel)
    if (part == "..") ++up;
  for (auto it = std::next(self.begin()); it != self.end(); ++it) ++depth;
  if (up >= depth) return std::nullopt;
  std::error_code ec;
  return (fs::absolute(self_now.path(), ec) / rel).lexically_normal();
}

// Every target of the entries already is what the state makes it, and one at
// least is there: a folder that holds none (an empty stand-in) shows nothing
// of the change.
bool found_done(const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries, ChangeState state) {
  bool any = false;
  for (const IntentEntry* e : entries) {
    if (!holds_as_decided(dir, *e, way_of(state))) return false;
    any = any || look(dir.fd(), e->target).exists;
  }
  return any;
}

// The lines of a cut copy that came whole: what they say of the change.
struct Head {
  std::string id;
  int part = -1;
  std::optional<ChangeState> state;
  bool quiet = false;
  std::vector<std::size_t> settled;
  std::vector<fs::path> folders;
};

Head head_of(const std::string& text) {
  Head h;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos && start < (1u << 16); start = end + 1) {
    const std::string_view line = std::string_view(text).substr(start, end - start);
    unsigned long long n = 0;
    if (line.starts_with("id\t") && is_change_id(line.substr(3))) h.id = std::string(line.substr(3));
    if (line.starts_with("part\t") && record_text::parse_number(line.substr(5), &n) && n < 64) h.part = int(n);
    if (line == "state\tpending") h.state = ChangeState::Pending;
    if (line == "state\tforward") h.state = ChangeState::Forward;
    if (line == "state\tback") h.state = ChangeState::Back;
    if (line == "quiet") h.quiet = true;
    if (line.starts_with("settled\t") && record_text::parse_number(line.substr(8), &n) && n < 64)
      h.settled.push_back(std::size_t(n));
    if (line.starts_with("folder\t") && is_record_folder(std::string(line.substr(7))))
      h.folders.emplace_back(std::string(line.substr(7)));
  }
  return h;
}

// A copy cut short: its bytes begin the text a copy of `r` would have.
bool cut_from(const std::string& damaged, const IntentRecord& r) {
  return damaged.size() > std::string("zeva-set 3\nid\t").size() + 32 && format_intent_record(r).starts_with(damaged);
}

// The main record of `r` with the state lines of `like`.
IntentRecord as_main(const IntentRecord& r, const IntentRecord& like) {
  IntentRecord m = r;
  m.part = -1;
  m.state = like.state;
  m.quiet = like.quiet;
  m.settled = like.settled;
  return m;
}

IntentRecord as_part(const IntentRecord& r, std::size_t part) {
  IntentRecord p = r;
  p.part = int(part);
  p.state = ChangeState::Pending;
  p.quiet = false;
  p.settled.clear();
  p.decision.clear();
  return p;
}

// A folder of the change where the main record found it (or did not).
struct Place {
  CheckedFolder dir;
  fs::path shown;  // where it was looked for
  bool there = false;
  bool observed = false;  // another main folder's: looked at, never acted on
};

// The other folders of a change whose main record lies in `here`: at the paths
// it names when `here` lies at its own; else at the same place relative to
// `here`, never the folder at the recorded path itself. That folder belongs to
// the main folder at the recorded path, or, when that is gone (the home moved),
// follows this one when the set is opened from it (a part reads the program's
// data folder); here it is only looked at, to see that it is done.
std::vector<Place> locate(const CheckedFolder& here, const std::vector<fs::path>& folders) {
  std::vector<Place> places(std::max<std::size_t>(1, folders.size()));
  if (folders.empty()) return places;
  const bool at_home = opens_as(folders[0], here);
  for (std::size_t i = 1; i < folders.size(); ++i) {
    Place& p = places[i];
    p.shown = folders[i];
    if (at_home) {
      p.there = p.dir.open(folders[i], nullptr);
      continue;
    }
    CheckedFolder original;
    const bool original_there = original.open(folders[i], nullptr);
    if (const auto rel = relative_place(here, folders[0], folders[i])) {
      p.shown = *rel;
      p.there = p.dir.open(*rel, nullptr) && !(original_there && same_folder(original.fd(), p.dir.fd()));
      if (p.there) continue;
      p.dir.close();
    }
    if (original_there) {
      p.shown = folders[i];
      p.dir = std::move(original);
      p.there = p.observed = true;
    }
  }
  return places;
}

// The folder holds this change's own copy for folder `i`: whole, or cut short;
// or, when nothing at all stands under the part's name, the change's own
// second names (their names carry the change's id). A folder holding a record
// of the change is its main folder, which only its own record settles.
bool holds_change(const CheckedFolder& dir, const IntentRecord& r, std::size_t i) {
  if (look(dir.fd(), record_name(r.id)).exists) return false;
  const Copy c = read_copy(dir.fd(), part_name(r.id));
  const std::vector<const IntentEntry*> entries = entries_of(r, i);
  auto own_files = [&] {
    return r.version == 3 &&
           std::any_of(entries.begin(), entries.end(), [&](const IntentEntry* e) { return holds_own_file(dir, *e); });
  };
  if (c.exists) {
    if (!c.ours || c.live) return false;
    // Damaged otherwise than cut short (a stick pulled while it was written):
    // the change's own files beside it tell that it is the change's.
    return c.whole ? same_change(c.record, r) && c.record.part == int(i) : cut_from(c.text, as_part(r, i)) || own_files();
  }
  return !look(dir.fd(), part_name(r.id)).exists && own_files();
}

// A damaged main record explained by a whole part found where it names its
// folders: the change it describes, or nullopt.
std::optional<IntentRecord> explain_main(const CheckedFolder& here, const std::string& id, const std::string& text) {
  const Head head = head_of(text);
  if (head.id != id || head.folders.size() < 2) return std::nullopt;
  std::vector<Place> places = locate(here, head.folders);
  for (std::size_t i = 1; i < places.size(); ++i) {
    if (!places[i].there) continue;
    const Copy c = read_copy(places[i].dir.fd(), part_name(id));
    if (!c.whole || !c.ours || c.live || c.record.id != id || c.record.part != int(i)) continue;
    // The state lines come before the folders: whole in any cut that names them.
    if (!head.state) continue;
    IntentRecord like;
    like.state = *head.state;
    like.quiet = head.quiet;
    like.settled = head.settled;
    const IntentRecord candidate = as_main(c.record, like);
    if (cut_from(text, candidate)) return candidate;
  }
  return std::nullopt;
}

// The change a main record describes: its own text, or, when it is damaged,
// what a whole part where it names its folders explains. Nullopt when it is
// no record of this change or nothing explains it: left as it is.
std::optional<IntentRecord> main_change(const CheckedFolder& here, const std::string& id, const Copy& copy) {
  if (copy.whole) {
    if (copy.record.id != id || copy.record.part >= 0) return std::nullopt;
    return copy.record;
  }
  return explain_main(here, id, copy.text);
}

// One folder named twice (two spellings, a link): no record of ours.
bool names_a_folder_twice(const CheckedFolder& here, const std::vector<Place>& places) {
  for (std::size_t i = 1; i < places.size(); ++i) {
    if (!places[i].there) continue;
    if (same_folder(places[i].dir.fd(), here.fd())) return true;
    for (std::size_t j = i + 1; j < places.size(); ++j)
      if (places[j].there && same_folder(places[i].dir.fd(), places[j].dir.fd())) return true;
  }
  return false;
}

// The state the record decides. A change that cannot go forward in its own
// folder any more (a new file of it lost before it was put) is turned back,
// as a failed commit turns back: the record says so first.
std::optional<ChangeState> decided_state(const CheckedFolder& here, const std::string& name, IntentRecord& r,
                                         std::string* error) {
  const ChangeState state = r.version == 2 ? earlier::state_of_record_2(r, here) : r.state;
  const std::vector<const IntentEntry*> own = entries_of(r, 0);
  const bool lost = std::any_of(own.begin(), own.end(), [&](const IntentEntry* e) {
    return e->put && !holds_new(here, *e) && holds_old(here, *e) && !holds_new_file(here, *e);
  });
  if (state != ChangeState::Forward || !lost) return state;
  if (r.version == 3) {
    r.state = ChangeState::Back;
    if (!write_copy(here, name, format_intent_record(r), nullptr, error)) return std::nullopt;
  }
  return ChangeState::Back;
}

// The settling of one change from its main record: its own folder, then each
// other folder found holding the change's copy; what waits, and what it tells.
class MainSettling {
public:
  MainSettling(const CheckedFolder& here, IntentRecord r, ChangeState state, std::vector<Place> places)
      : here_(here), r_(std::move(r)), state_(state), way_(way_of(state)), places_(std::move(places)) {
    told_.kind = r_.kind;
    told_.id = r_.id;
    told_.finished = state == ChangeState::Forward;
    told_.changed_nothing = state == ChangeState::Pending;
    told_.own = is_own_change(r_.id);
  }

  bool own_folder(std::string* error) {
    const std::vector<const IntentEntry*> entries = entries_of(r_, 0);
    own_ = settle_entries(here_, entries, way_);
    if (!own_.ok) {
      if (error) *error = own_.error;
      return false;
    }
    note(nullptr, here_, entries, own_);
    return clean_entries(here_, entries, error);
  }

  // A folder that holds the change's copy goes the decided way; one whose
  // files cannot be put (a disk made read-only) waits, as a missing one does.
  // A folder only looked at, or one without the copy whose targets do not
  // show the decision, waits. A pending change waits for nothing.
  void other_folders() {
    for (std::size_t i = 1; i < places_.size(); ++i) {
      if (std::find(r_.settled.begin(), r_.settled.end(), i) != r_.settled.end()) continue;
      Place& p = places_[i];
      const std::vector<const IntentEntry*> entries = entries_of(r_, i);
      const bool holds = p.there && holds_change(p.dir, r_, i);
      if (holds && !p.observed) {
        const FolderOutcome out = settle_entries(p.dir, entries, way_);
        if (!out.ok) {
          waiting_.push_back(i);
          continue;
        }
        note(&p, p.dir, entries, out);
        if (clean_entries(p.dir, entries) && remove_copy(p.dir, part_name(r_.id))) finished_now_.push_back(i);
        else waiting_.push_back(i);
      } else if (state_ != ChangeState::Pending && (holds || !(p.there && found_done(p.dir, entries, state_)))) {
        waiting_.push_back(i);
      }
    }
  }

  // The record goes once no folder waits; else it keeps the folders finished
  // (and, damaged, is written whole again).
  void end_or_keep(const std::string& name, bool whole) {
    if (waiting_.empty()) {
      remove_copy(here_, name);
      return;
    }
    if (finished_now_.empty() && whole) return;
    IntentRecord kept = r_;
    kept.settled.insert(kept.settled.end(), finished_now_.begin(), finished_now_.end());
    std::sort(kept.settled.begin(), kept.settled.end());
    if (kept.version == 2 && kept.decision.empty()) kept.decision = state_ == ChangeState::Forward ? "forward" : "back";
    write_copy(here_, name, format_intent_record(kept));
  }

  void tell(const Telling& tell) {
    if (changed_ && tell.settled) {
      for (std::size_t i : waiting_) told_.waiting.emplace_back(places_[i].shown, targets_of(entries_of(r_, i)));
      tell.settled->push_back(told_);
    }
    if (waiting_.empty() || !tell.waiting || r_.version != 3) return;
    WaitingSave w;
    w.id = r_.id;
    w.kind = r_.kind;
    w.forward = state_ == ChangeState::Forward;
    w.quiet = r_.quiet;
    w.main_done = own_.left.empty();
    w.main_folder = here_.path();
    w.main_files = targets_of(entries_of(r_, 0));
    for (std::size_t i : waiting_) w.waiting.emplace_back(places_[i].shown, targets_of(entries_of(r_, i)));
    tell.waiting->push_back(std::move(w));
  }

private:
  // What a folder's settling changed (for a pending change: the targets whose
  // new files it drops) and left.
  void note(const Place* p, const CheckedFolder& dir, const std::vector<const IntentEntry*>& entries,
            const FolderOutcome& out) {
    std::vector<std::string> files = way_ == Way::Discard ? new_files_left(dir, entries) : out.changed;
    changed_ = changed_ || !files.empty();
    for (const std::string& t : out.left) told_.left.push_back(dir.path() / t);
    if (files.empty()) return;
    if (p) told_.elsewhere.emplace_back(p->shown, std::move(files));
    else told_.files = std::move(files);
  }

  const CheckedFolder& here_;
  IntentRecord r_;
  ChangeState state_;
  Way way_;
  std::vector<Place> places_;
  FolderOutcome own_;
  std::vector<std::size_t> finished_now_, waiting_;
  SettledSet told_;
  bool changed_ = false;
};

} // namespace

bool settle_record_3(const CheckedFolder& here, const std::string& name, const std::string& id, const Copy& copy,
                 const Telling& tell, std::string* error) {
  std::optional<IntentRecord> r = main_change(here, id, copy);
  if (!r) {
    if (!copy.whole) tell_unreadable(here, name, id, tell.settled);
    return true;
  }
  std::vector<Place> places = locate(here, r->folders);
  if (names_a_folder_twice(here, places)) return true;
  const std::optional<ChangeState> state = decided_state(here, name, *r, error);
  if (!state) return false;
  MainSettling settling(here, std::move(*r), *state, std::move(places));
  if (!settling.own_folder(error)) return false;
  settling.other_folders();
  settling.end_or_keep(name, copy.whole);
  settling.tell(tell);
  return true;
}

} // namespace zeva::earlier
