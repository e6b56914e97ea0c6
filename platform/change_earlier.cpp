#include "platform/change_earlier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/change_files.h"
#include "platform/file_io.h"
#include "platform/replace_set.h"

namespace fs = std::filesystem;

namespace zeva::earlier {

using namespace record_text;

namespace {

// ".~<target>.<digits>.old" / ".new".
bool is_numbered_name_of(const std::string& name, const std::string& target, const char* tail) {
  const std::string head = ".~" + target + ".";
  if (name.size() <= head.size() + 4 || name.compare(0, head.size(), head) != 0) return false;
  if (name.compare(name.size() - 4, 4, tail) != 0) return false;
  return is_all_digits(std::string_view(name).substr(head.size(), name.size() - head.size() - 4));
}

// The atomic writer's temporary for `target`: ".<target>.~zv" + 6 characters.
bool is_staged_name_of(const std::string& staged, const std::string& target) {
  const std::string head = "." + target;
  return is_atomic_temp_name(staged) && staged.size() == head.size() + 4 + 6 && staged.compare(0, head.size(), head) == 0;
}

struct Inode {
  bool exists = false, ours = false;
  unsigned long long inode = 0, size = 0;
};

Inode inode_of(int dirfd, const std::string& name) {
  Inode n;
  struct stat st {};
  if (name.empty() || ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return n;
  n.exists = true;
  if (!S_ISREG(st.st_mode)) return n;
  n.ours = st.st_uid == ::geteuid();
  n.inode = st.st_ino;
  n.size = static_cast<unsigned long long>(st.st_size);
  return n;
}

using Folders = std::vector<const CheckedFolder*>;

bool all_there(const Folders& dirs, const std::vector<const IntentEntry*>& entries) {
  for (const IntentEntry* e : entries) {
    if (!e->put) continue;
    const int dfd = dirs[e->folder]->fd();
    const Inode staged = inode_of(dfd, e->staged), target = inode_of(dfd, e->target);
    if (!((staged.inode == e->new_inode && staged.size == e->new_size && staged.ours) || target.inode == e->new_inode))
      return false;
  }
  return true;
}

// Files are named by inode: only our own files of those inodes are renamed or
// removed, and a target only when the change made a second name of it.
bool settle(const Folders& dirs, const std::vector<const IntentEntry*>& entries, bool forward, std::string* error) {
  bool ok = true;
  for (const IntentEntry* entry : entries) {
    const IntentEntry& e = *entry;
    const CheckedFolder& folder = *dirs[e.folder];
    const int dfd = folder.fd();
    auto problem = [&](const std::string& name, int err) {
      if (ok && error) *error = failure_text(folder, name, err);
      ok = false;
    };
    const Inode target = inode_of(dfd, e.target);
    const Inode kept = e.kept.empty() ? Inode{} : inode_of(dfd, e.kept);
    const bool kept_whole = e.old_inode != 0 && kept.inode == e.old_inode && kept.ours;
    if (forward) {
      if (e.put) {
        if (target.inode == e.new_inode) continue;  // renamed before the process died
        if (e.old_inode != 0 && !kept_whole) continue;
        if (!rename_file_at(dfd, e.staged, e.target, folder.path() / e.target)) problem(e.target, errno);
      } else if (kept_whole && target.inode == e.old_inode) {
        if (!remove_file_at(dfd, e.target, folder.path() / e.target)) problem(e.target, errno);
      }
      continue;
    }
    if (e.put) {
      // A target that had no old file is left: nothing of the change beside
      // it shows that it is the change's (its inode alone does not).
      if (target.inode == e.new_inode && target.inode != 0 && target.ours && e.old_inode != 0) {
        if (kept_whole) {
          if (!rename_file_at(dfd, e.kept, e.target, folder.path() / e.target)) problem(e.target, errno);
        } else {
          problem(e.kept, ENOENT);
        }
      }
      const Inode staged = inode_of(dfd, e.staged);
      if (staged.inode != 0 && staged.inode == e.new_inode && staged.ours)
        remove_file_at(dfd, e.staged, folder.path() / e.staged);
    } else if (!target.exists && kept_whole) {
      if (!rename_file_at(dfd, e.kept, e.target, folder.path() / e.target)) problem(e.target, errno);
    }
  }
  for (const CheckedFolder* folder : dirs)
    if (folder) folder->sync();
  if (!ok) return false;
  for (const IntentEntry* e : entries) {
    const Inode kept = e->kept.empty() ? Inode{} : inode_of(dirs[e->folder]->fd(), e->kept);
    if (kept.ours && kept.inode == e->old_inode)
      remove_file_at(dirs[e->folder]->fd(), e->kept, dirs[e->folder]->path() / e->kept);
  }
  return true;
}


} // namespace

bool valid_names(const IntentEntry& e, int version) {
  if (!is_plain_file_name(e.target) || is_replace_set_name(e.target) || is_atomic_temp_name(e.target)) return false;
  if (e.put && !(version == 1 ? is_staged_name_of(e.staged, e.target) : is_numbered_name_of(e.staged, e.target, ".new")))
    return false;
  if (!e.kept.empty() && !is_numbered_name_of(e.kept, e.target, ".old")) return false;
  return true;
}

bool parse_record_1(const std::vector<std::string_view>& lines, IntentRecord* r) {
  r->version = 1;
  std::size_t first = 1;
  if (lines.size() > 2 && lines[1].starts_with("kind\t")) {
    const std::string k(lines[1].substr(5));
    if (!is_set_kind(k)) return false;
    r->kind = k;
    first = 2;
  }
  // A record of several folders: each folder's line, then its entries.
  const bool several = first + 1 < lines.size() && lines[first].starts_with("folder\t");
  std::vector<std::string> named;
  std::size_t in_folder = 0;  // entries of the folder named last
  for (std::size_t i = first; i + 1 < lines.size(); ++i) {
    const std::vector<std::string_view> f = split(lines[i], '\t');
    if (several && f.size() == 2 && f[0] == "folder") {
      const std::string path(f[1]);
      if (!is_record_folder(path) || (!named.empty() && in_folder == 0)) return false;
      if (std::find(named.begin(), named.end(), path) != named.end()) return false;
      named.push_back(path);
      in_folder = 0;
      continue;
    }
    IntentEntry e;
    std::string_view kept;
    if (f.size() == 7 && f[0] == "put") {
      e.target = std::string(f[1]);
      e.staged = std::string(f[2]);
      if (!parse_number(f[3], &e.new_inode) || !parse_number(f[4], &e.new_size) || e.new_inode == 0) return false;
      kept = f[5];
      if (!parse_number(f[6], &e.old_inode)) return false;
    } else if (f.size() == 4 && f[0] == "drop") {
      e.put = false;
      e.target = std::string(f[1]);
      kept = f[2];
      if (!parse_number(f[3], &e.old_inode)) return false;
    } else {
      return false;
    }
    if (kept != "-") {
      e.kept = std::string(kept);
      if (e.kept.empty() || e.old_inode == 0) return false;
    } else if (e.old_inode != 0) {
      return false;
    }
    if (!valid_names(e, 1)) return false;
    e.folder = several ? named.size() - 1 : 0;
    for (const IntentEntry& other : r->entries)
      if (other.folder == e.folder && other.target == e.target) return false;
    r->entries.push_back(std::move(e));
    ++in_folder;
  }
  if (several && (named.size() < 2 || in_folder == 0)) return false;
  if (r->entries.empty()) return false;
  for (const std::string& n : named) r->folders.emplace_back(n);
  return true;
}

std::string format_record_1(const IntentRecord& r) {
  std::string out = "zeva-set 1\n";
  if (is_set_kind(r.kind)) out += "kind\t" + r.kind + "\n";
  auto entry_line = [](const IntentEntry& e) {
    if (e.put)
      return "put\t" + e.target + "\t" + e.staged + "\t" + std::to_string(e.new_inode) + "\t" +
             std::to_string(e.new_size) + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" + std::to_string(e.old_inode) +
             "\n";
    return "drop\t" + e.target + "\t" + (e.kept.empty() ? "-" : e.kept) + "\t" + std::to_string(e.old_inode) + "\n";
  };
  if (r.folders.empty()) {
    for (const IntentEntry& e : r.entries) out += entry_line(e);
    return out;
  }
  for (std::size_t f = 0; f < r.folders.size(); ++f) {
    out += "folder\t" + r.folders[f].string() + "\n";
    for (const IntentEntry& e : r.entries)
      if (e.folder == f) out += entry_line(e);
  }
  return out;
}

bool settle_record_1(const CheckedFolder& here, const std::string& name, const IntentRecord& r,
                     std::vector<SettledSet>* settled, std::string* error) {
  // Each folder that holds the same copy is settled now, decided by the new
  // files of those folders; a folder that is not there settles its own part
  // by its own copy when it is back.
  const std::size_t count = std::max<std::size_t>(1, r.folders.size());
  std::vector<CheckedFolder> opened(count);
  Folders dirs(count, nullptr);
  std::size_t self = 0;
  if (r.folders.empty()) {
    dirs[0] = &here;
  } else {
    const std::string text = read_copy(here.fd(), name).text;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!opened[i].open(r.folders[i], nullptr)) continue;
      if (same_folder(opened[i].fd(), here.fd())) {
        if (found) return true;  // one folder named twice: not ours
        found = true;
        self = i;
        dirs[i] = &here;
      } else if (const Copy c = read_copy(opened[i].fd(), name); c.ours && !c.live && c.text == text) {
        dirs[i] = &opened[i];
      }
    }
    if (!found) {
      remove_copy(here, name);  // its folders are not this one (a copy of another folder)
      return true;
    }
  }
  std::vector<const IntentEntry*> entries;
  for (const IntentEntry& e : r.entries)
    if (dirs[e.folder]) entries.push_back(&e);
  const bool forward = all_there(dirs, entries);
  if (!settle(dirs, entries, forward, error)) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (dirs[i] && i != self) remove_copy(*dirs[i], name);
  remove_copy(here, name);
  if (settled) {
    SettledSet done;
    done.kind = r.kind;
    done.finished = forward;
    for (std::size_t i = 0; i < count; ++i) {
      std::vector<std::string> files;
      for (const IntentEntry& e : r.entries)
        if (e.folder == i) files.push_back(e.target);
      if (i == self) done.files = std::move(files);
      else if (dirs[i]) done.elsewhere.emplace_back(r.folders[i], std::move(files));
      else done.waiting.emplace_back(r.folders[i], std::move(files));
    }
    settled->push_back(std::move(done));
  }
  return true;
}

ChangeState state_of_record_2(const IntentRecord& r, const CheckedFolder& main) {
  if (r.decision == "forward") return ChangeState::Forward;
  if (r.decision == "back") return ChangeState::Back;
  const IntentEntry* marker = nullptr;
  for (const IntentEntry& e : r.entries)
    if (e.folder == 0 && e.put && e.new_hash != e.old_hash) {
      marker = &e;
      break;
    }
  bool forward = marker ? holds_new(main, *marker) : true;
  for (const IntentEntry& e : r.entries)
    if (forward && e.folder == 0 && e.put && !holds_new(main, e) && !holds_new_file(main, e)) forward = false;
  return forward ? ChangeState::Forward : ChangeState::Back;
}

} // namespace zeva::earlier
