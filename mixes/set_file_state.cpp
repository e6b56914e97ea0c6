#include "mixes/set_file_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/settled_sets.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/table/table_wait.h"

namespace zeva::mixes {

namespace fm = zeva::formula;

namespace {

// Reads the rows of a set file from its bytes (a version that stands in no
// file of its own: a waiting save's); false when they could not be read.
bool read_set_bytes(fm::SetDocument& set, const std::string& bytes, const NoticeFn& tell) {
  std::error_code ec;
  std::string path = (fs::temp_directory_path(ec) / "zeva-set-XXXXXX.QEN").string();
  const int fd = make_unique_file(&path, 4);
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  DbfTable t;
  const bool ok = written && t.open(path, OpenOptions{.read_only = true, .exact_count = true});
  if (ok) fm::READSETDATA(set, t, tell);
  t.close();
  unlink_file(path);
  return ok;
}

// Why a set is not opened while another program saves it (or settles a save of it).
constexpr const char* kSetAtWork =
    "bu setin bir kaydetmesi şu anda başka bir programda sürüyor; biraz sonra yeniden deneyiniz.";

// The box of the set `file` that is not opened, and why.
Notice not_opened(const fs::path& file, const std::string& why) {
  return error_notice(GETFILENAME(file.string()) + " seti açılamadı: " + why);
}

// What another program's change that could not be settled left: its refusal.
std::string half_done(const std::string& why) { return "yarım kalmış bir kaydetme tamamlanamadı!\r\n\r\n" + why; }

// The waiting save `w` waits for the set file `file`.
bool waits_for(const WaitingSave& w, const fs::path& file) {
  std::error_code ec;
  for (const auto& [folder, names] : w.waiting)
    for (const std::string& name : names)
      if (fs::equivalent(folder / name, file, ec)) return true;
  return false;
}

} // namespace

Notice formulas_at_work_notice(const fs::path& file) {
  return not_opened(file, "formüllerinin bir kaydetmesi şu anda başka bir programda sürüyor; biraz sonra yeniden "
                          "deneyiniz.");
}

namespace {

// What a settling of the data folder did, told (a save's: but what a failed
// save of this run left).
void tell_settled(const NoticeFn& tell, std::vector<SettledSet> done, SettledBy by) {
  if (by == SettledBy::Save) std::erase_if(done, [](const SettledSet& s) { return s.own; });
  const fs::path data = folder_set().DATAFOLDER;
  if (const std::string text = settled_sets_text(data, done); !text.empty())
    pass_on(tell, settled_sets_notice(text, done));
}

// The data folder's change: its write lock, then what other programs' saves
// left there settled.
std::vector<FolderChange::Folder> data_folder_change(const Settling& how = fm::data_folder_settling()) {
  return {{folder_set().DATAFOLDER, FolderChange::Use::Write, how}};
}

} // namespace

bool begin_open_read(FolderRead& read, std::string* why, const NoticeFn& tell, bool settles_data_folder,
                     FolderChange::Failure* failure) {
  const bool begun = read.begin({{folder_set().FARMFOLDER, tables_settling()},
                                 {folder_set().DATAFOLDER, fm::data_folder_settling(), settles_data_folder}},
                                why, failure);
  if (const std::optional<Notice> settled = read.settled()) pass_on(tell, *settled);
  return begun;
}

std::string unsettled_text(const std::string& why, FolderChange::Failure failure) {
  return failure == FolderChange::Failure::Settling ? half_done(why) : why;
}

namespace {

// Why no file of the data folder can be saved: this user can write nothing
// there (a read-only disk, a folder it may not write), with what to do; ""
// when it can (or the folder is not there: a save fails by its own checks).
std::string unwritable_data_folder() {
  const fs::path data = folder_set().DATAFOLDER;
  const int err = unwritable_folder(data);
  return err == EROFS || err == EACCES || err == EPERM ? unwritable_folder_text(data, err) : std::string();
}

// The data folder's change for a save (data_folder_change), refused at once
// where nothing can be written there.
bool begin_data_folder_save(FolderChange& change, std::string* why, FolderChange::Failure* failure,
                            const Settling& how = fm::data_folder_settling()) {
  if (std::string refused = unwritable_data_folder(); !refused.empty()) {
    *why = std::move(refused);
    *failure = FolderChange::Failure::Refused;
    return false;
  }
  const bool ok = change.begin(data_folder_change(how), why);
  *failure = change.failure();
  return ok;
}

} // namespace

bool settle_data_folder_first(const NoticeFn& tell, std::string* why, SettledBy by, FolderChange::Failure* failure) {
  std::vector<SettledSet> done;
  bool ok = false;
  {
    FolderChange change;
    FolderChange::Failure how = FolderChange::Failure::None;
    ok = begin_data_folder_save(change, why, &how);
    if (failure) *failure = how;
    done = change.take_settled();
  }
  tell_settled(tell, std::move(done), by);
  return ok;
}

// What a failed save of this run left is told by that save itself.
DataFolderSave::DataFolderSave(const NoticeFn& tell)
    : tell_(tell),
      change_([this](const Notice& n) { pass_on(tell_, n); }, false),
      start_{[this](std::string* why) { return begin(why); }, [this] { end(); }} {}

bool DataFolderSave::begin(std::string* why) {
  FolderChange::Failure failure = FolderChange::Failure::None;
  if (begin_data_folder_save(change_, why, &failure)) return true;
  *why = unsettled_text(*why, failure);
  end();  // what it settled before it failed is told all the same
  return false;
}

void DataFolderSave::end() { change_.end(); }

std::optional<Notice> folder_gone_notice(const fs::path& file, bool own) {
  std::error_code ec;
  if (fs::is_directory(file.parent_path(), ec)) return std::nullopt;
  const std::string head = GETFILENAME2(file) + " kaydedilemedi: ";
  const std::string folder = file.parent_path().string();
  if (!own) return error_notice(head + "böyle bir klasör yok: " + folder + ". Başka bir klasör seçiniz.");
  return error_notice(head + "set dosyasının klasörü bulunamıyor: " + folder +
                      ". Klasör yerine gelince yeniden kaydediniz.");
}

// ---- the open ------------------------------------------------------------------------------

bool SetFileState::settle_set_folders(const fs::path& file, std::vector<WaitingSave>* waiting,
                                      SettledOnOpen* on_open) {
  // A save of a set that died half-way is finished or undone first, so that
  // the set is read all as it was or all as it was saved, and its set file is
  // written before it is read; the user hears what was settled. A save whose
  // set file's folder is missing waits for it and holds up nothing here. The
  // data folder's record alone decides: nothing in the set's folder is read.
  std::string why;
  std::vector<SettledSet> done;
  const fs::path data = folder_set().DATAFOLDER;
  // A copy of a waiting save's set file (a copy of its stick, a backup) gets
  // the save's bytes only when the user says so: asked once the settling that
  // found it has let the folder go, and then written by a settling again,
  // which looks at the copy once more.
  using Copy = std::pair<fs::path, fs::path>;
  std::vector<Copy> asked, agreed;
  bool ok = true;
  FolderChange::Failure failure = FolderChange::Failure::None;
  if (waiting) waiting->clear();
  // A look needs no more than the read lock: the folder's write lock is taken
  // only where a settling has anything to do.
  for (bool left = left_to_settle(data, fm::data_folder_settling(file)); left;) {
    std::vector<Copy> offered;
    const auto offer = [&](const fs::path& copy, const fs::path& target) {
      const Copy c{copy, target};
      if (std::find(agreed.begin(), agreed.end(), c) != agreed.end()) return true;
      if (std::find(asked.begin(), asked.end(), c) == asked.end()) offered.push_back(c);
      return false;
    };
    if (waiting) waiting->clear();
    {
      FolderChange change;
      ok = change.begin(data_folder_change(fm::data_folder_settling(file, offer)), &why);
      failure = change.failure();
      const std::vector<SettledSet> settled = change.take_settled();
      done.insert(done.end(), settled.begin(), settled.end());
      if (waiting) waiting->insert(waiting->end(), change.waiting().begin(), change.waiting().end());
    }
    bool any = false;
    for (const Copy& c : ok ? offered : std::vector<Copy>{}) {
      asked.push_back(c);
      if (asked_yes(ask_, copy_overwrite_question(c.first, c.second))) {
        agreed.push_back(c);
        any = true;
      }
    }
    left = any;
  }
  // Lock files a killed program left beside the set file (one of a new file a
  // killed Farklı Kaydet never wrote too), and a temporary of it that a write
  // cut off by a pulled disk left, are no program's now.
  std::error_code ec;
  if (fs::is_directory(file.parent_path(), ec)) {
    remove_stale_lock_files(file.parent_path());
    remove_stale_temporaries_of(file);
  }
  const std::string text = settled_sets_text(data, done);
  const std::optional<Notice> settled = text.empty() ? std::nullopt : std::optional(settled_sets_notice(text, done));
  if (!ok) {
    pass_on(tell_, settled.value_or(Notice{}));
    pass_on(tell_, not_opened(file, unsettled_text(why, failure)));
    return false;
  }
  // The set file there still holds its bytes from before a save that waits
  // for it: the set is read in that save's version, and the box that says why
  // waits for the set to open.
  const WaitingSave* shown = nullptr;
  if (on_open && waiting)
    for (const WaitingSave& w : *waiting)
      if (w.file_still_old && waits_for(w, file)) shown = &w;
  if (!shown) {
    pass_on(tell_, settled.value_or(Notice{}));
    return true;
  }
  const bool why_said = std::any_of(done.begin(), done.end(), [&](const SettledSet& s) { return s.id == shown->id; });
  on_open->version = *shown;
  on_open->not_opened = settled;
  on_open->opened = settled ? settled_sets_notice(text + "\r\n\r\n" + waiting_version_text(*shown, why_said), done)
                            : info_notice("Bilgi...", waiting_version_text(*shown, false));
  return true;
}

bool SetFileState::ask_about_waiting(const fs::path& file, const std::vector<WaitingSave>& waiting) {
  Notice failure;
  const bool asked = ask_about_waiting_saves(waiting, ask_, &failure, &file);
  pass_on(tell_, failure);
  return asked;
}

std::optional<Notice> SetFileState::changed_while_read(const FolderRead& read, SetRead what) const {
  if (read.still_as_read()) return std::nullopt;
  switch (what) {
    case SetRead::Open:
      return not_opened(path_, "set okunurken başka bir program dosyalarını değiştirdi; seti yeniden açınız.");
    case SetRead::New:
      return error_notice("Formüller okunurken başka bir program dosyalarını değiştirdi; set oluşturulmadı. Yeniden "
                          "deneyiniz.");
    case SetRead::Reload: break;
  }
  return error_notice("Formüller okunurken başka bir program dosyalarını değiştirdi; set değiştirilmedi. Yeniden "
                      "deneyiniz.");
}

bool SetFileState::open(const fs::path& file, const Notice* said_first, std::optional<WaitingSave> version) {
  close();
  const auto refused = [&](const Notice& why) {
    if (said_first) pass_on(tell_, *said_first);
    pass_on(tell_, why);
    return false;
  };
  const auto open_failed = [&](const std::string& why) {
    return refused(error_notice(GETFILENAME2(file) + " veri dosyası açılamadı! : " + why));
  };
  // The set file is this program's alone while it is open, also across its
  // saves, which replace the file the table layer's lock was on.
  std::string why;
  int err = 0;
  HeldElsewhere held = HeldElsewhere::No;
  if (!MBGUARD.attach(file, FileGuard::Use::Alone, &why, &err, &held)) {
    // Another program that is saving the set, or has it open, is spoken of as
    // the set's, as the records' settling speaks of it.
    if (held == HeldElsewhere::Saving) return refused(not_opened(file, kSetAtWork));
    if (held == HeldElsewhere::Open)
      return refused(not_opened(file, "set başka bir programda açık; o programda kapatıp yeniden deneyiniz."));
    // A disk mounted read-only (or a folder this user cannot write) takes no
    // lock file, and no program of this user's can write the set there
    // either: it is opened to be looked at, and saved elsewhere.
    if (!only_to_look_at(file, err)) return open_failed(why);
    read_only_disk_ = true;
    // The file as read, which a save once the disk takes a lock again checks.
    MBGUARD.know(file, identity_of(file));
  }
  auto t = std::make_unique<DbfTable>();
  HeldElsewhere held_table = HeldElsewhere::No;
  if (!open_table_waiting(*t, file, OpenOptions{.read_only = read_only_disk_, .exact_count = true}, &held_table)) {
    MBGUARD.release();
    read_only_disk_ = false;
    return open_failed(why_table_not_opened(*t, file, held_table));
  }
  MBSETSERVER = std::move(t);
  path_ = file;
  waiting_version_ = std::move(version);
  return true;
}

void SetFileState::read_rows(fm::SetDocument& set) {
  if (waiting_version_) {
    if (!read_set_bytes(set, waiting_version_->version, tell_)) set.members.clear();
  } else if (DbfTable* t = table()) {
    // Read with its formulas, under the open's read (as its lock remembers it).
    FolderRead::note(path_, MBGUARD.remembered());
    fm::READSETDATA(set, *t, tell_);
  }
}

DbfTable* SetFileState::table() {
  if (MBSETSERVER && MBSETSERVER->is_open()) return MBSETSERVER.get();
  if (path_.empty()) return nullptr;
  auto t = std::make_unique<DbfTable>();
  if (!t->open(path_, OpenOptions{.read_only = read_only_disk_, .exact_count = true})) return nullptr;
  MBSETSERVER = std::move(t);
  return MBSETSERVER.get();
}

void SetFileState::drop_table() {
  if (MBSETSERVER) MBSETSERVER->close();
  MBSETSERVER.reset();
}

void SetFileState::close() {
  drop_table();
  MBGUARD.release();
  // A temporary of it that a save cut off by a pulled disk left, now the disk is back.
  if (!path_.empty()) remove_stale_temporaries_of(path_);
  path_.clear();
  read_only_disk_ = false;
  waiting_version_.reset();
  // What a failed save left is settled by the next open of a set or the farm.
  own_unsettled_.clear();
}

// ---- the save ------------------------------------------------------------------------------

std::optional<Notice> SetFileState::own_file_refusal() {
  if (!on_file()) return std::nullopt;
  const std::string name = GETFILENAME2(path_);
  if (std::optional<Notice> gone = folder_gone_notice(path_, true)) return gone;
  // The folder is there but the file is not: it is not the set's folder now
  // (the empty mount point of a disk pulled), and nothing is written into it.
  if (!name_taken(path_))
    return error_notice(name + " kaydedilemedi: set dosyası artık klasöründe yok: " + path_.parent_path().string() +
                        " (bir disk çıkarılmış olabilir). Disk yerine takılınca yeniden kaydediniz ya da Farklı "
                        "Kaydet ile başka bir yere kaydediniz.");
  if (!MBGUARD.attached()) return take_lock_again();
  return std::nullopt;
}

std::optional<Notice> SetFileState::take_lock_again() {
  // The set's file holds no lock of ours (its disk was read-only, or what
  // stood at its lock file's name kept it from a Farklı Kaydet): it is locked
  // now when it can be, and either way the save checks it against the file
  // as last read or written, so that another computer's save of it meanwhile
  // is never overwritten unasked.
  const std::string name = GETFILENAME2(path_);
  const FileIdentity known = MBGUARD.remembered();
  std::string why;
  int err = 0;
  if (MBGUARD.attach(path_, FileGuard::Use::Alone, &why, &err)) {
    MBGUARD.remember(known);
    // A table opened to read only on a read-only disk is opened again to write.
    if (std::exchange(read_only_disk_, false)) drop_table();
    return std::nullopt;
  }
  MBGUARD.know(path_, known);
  if (err == EROFS)
    return error_notice(name + " kaydedilemedi: " + os_error_text(EROFS) +
                        ". Seti Farklı Kaydet ile yazılabilir bir klasöre kaydediniz.");
  // What stands at the lock file's name the user was told of: the set is
  // saved unprotected, checked all the same. Another program that has the
  // set open now (it could open it meanwhile) keeps it.
  if (!lock_name_taken(path_).empty()) return std::nullopt;
  return error_notice(name + " kaydedilemedi! : " + why);
}

std::optional<Notice> SetFileState::set_file_refusal() {
  // Its formulas and the save's record lie in the data folder: where nothing
  // can be written there, no save of the set can be made (nor elsewhere).
  if (const std::string refused = unwritable_data_folder(); on_file() && !refused.empty())
    return error_notice(GETFILENAME2(path_) + " kaydedilemedi: " + refused);
  if (std::optional<Notice> refused = own_file_refusal()) return refused;
  return waiting_version_refusal();
}

std::optional<Notice> SetFileState::waiting_version_refusal() {
  if (!waiting_version_) return std::nullopt;
  const fs::path data = folder_set().DATAFOLDER;
  std::string why;
  std::vector<SettledSet> done;
  std::vector<WaitingSave> waiting;
  bool ended = false;
  {
    FolderChange change;
    const bool settled = change.begin(data_folder_change(fm::data_folder_settling(path_)), &why);
    done = change.take_settled();
    waiting = change.waiting();
    ended = settled && std::none_of(waiting.begin(), waiting.end(),
                                    [&](const WaitingSave& w) { return w.id == waiting_version_->id; });
    // Its set file holds that version now, written by this program (unless
    // changed meanwhile, which the save then asks about): taken as read while
    // no other program can change it.
    std::string bytes;
    if (ended && read_regular_file(path_, &bytes) && bytes == waiting_version_->version) MBGUARD.remember();
  }
  if (const std::string text = settled_sets_text(data, done); !text.empty())
    pass_on(tell_, settled_sets_notice(text, done));
  const auto still = std::find_if(waiting.begin(), waiting.end(),
                                  [&](const WaitingSave& w) { return w.id == waiting_version_->id; });
  if (ended) {
    drop_table();
    waiting_version_.reset();
    return std::nullopt;
  }
  // Not settled now (another program's change did not end in time): why.
  return error_notice(GETFILENAME2(path_) + " kaydedilemedi: setin bekleyen bir kaydetmesi bu dosyaya henüz "
                      "yazılamadı" + parenthesized(still != waiting.end() ? still->failure : why) +
                      ". Set dosyası yazılabilir olunca yeniden kaydediniz ya da Farklı Kaydet ile başka bir yere "
                      "kaydediniz.");
}

std::optional<Notice> SetFileState::settle_first(fm::SetDocument& set, SettledBy by) {
  // Those nobody changed since are this program's own once settled; another
  // program's change is still asked about by the save.
  std::vector<fs::path> ours;
  for (const auto& [file, left] : own_unsettled_)
    if (identity_of(file) == left) ours.push_back(file.lexically_normal());
  std::string why;
  FolderChange::Failure failure = FolderChange::Failure::None;
  std::vector<SettledSet> done;
  bool ok = false;
  {
    // Taken as read while no other program can change them.
    FolderChange change;
    ok = begin_data_folder_save(change, &why, &failure);
    done = change.take_settled();
    if (ok)
      for (const fs::path& file : ours) {
        if (on_file() && file == path_.lexically_normal()) MBGUARD.remember();
        for (const fm::SetMember& m : set.members)
          if (m.object && m.object->read_identity() && fm::resolve_data_file(m.DFPAN, nullptr).lexically_normal() == file)
            m.object->set_read_identity(identity_of(file));
      }
  }
  tell_settled(tell_, std::move(done), by);
  if (!ok)
    return error_notice(own_unsettled_.empty() || failure != FolderChange::Failure::Settling
                            ? "Set kaydedilemedi: " + unsettled_text(why, failure)
                            : "Set kaydedilemedi: daha önce yarıda kalan kaydetme sonuçlandırılamadı!\r\n\r\n" + why);
  if (own_unsettled_.empty()) return std::nullopt;
  own_unsettled_.clear();
  // The set file's table is opened again on the file the settling left.
  drop_table();
  return std::nullopt;
}

void SetFileState::note_unsettled(const CommitState& left) {
  if (!left.pending) return;
  for (const std::vector<fs::path>* files : {&left.now_new, &left.now_old})
    for (const fs::path& f : *files) own_unsettled_.emplace_back(f, identity_of(f));
}

bool SetFileState::changed_on_disk() const { return on_file() && MBGUARD.changed_on_disk(); }

fm::SetFileSave SetFileState::own_file_save() {
  // A table that cannot be opened (its file gone meanwhile) leaves the file
  // to be written whole, after the guard's question.
  return fm::SetFileSave{path_, &MBGUARD, table()};
}

std::optional<fm::SetFileSave> SetFileState::new_file_save(const fs::path& file, FileGuard* guard) {
  // A file the new one replaces is locked from before its check to the end of
  // the save. One that is not there yet gets no lock file before it is written
  // (a kill would leave that beside nothing, in a folder no settling looks
  // into): the save writes it only while nothing stands at its path. Either
  // way it is the set's own afterwards.
  const bool absent = !name_taken(file);
  std::string why;
  if (!absent && !guard->attach(file, FileGuard::Use::Alone, &why)) {
    pass_on(tell_, error_notice(GETFILENAME2(file) + " dosyası kaydedilemedi! : " + why));
    return std::nullopt;
  }
  return fm::SetFileSave{file, absent ? nullptr : guard, nullptr, absent};
}

void SetFileState::saved_into(const fs::path& file, FileGuard guard) {
  // The set now lives in the new file: its lock goes with it, the old file's is let go.
  close();
  std::string why;
  int err = 0;
  if (!guard.attached() && !guard.attach(file, FileGuard::Use::Alone, &why, &err)) {
    // Saved all the same: the set stays on its new file, unlocked. What stands
    // at the lock file's name the user clears first, or no open locks the set.
    if (!why.empty() && why.back() == '.') why.pop_back();
    const std::string lock = FileGuard::lock_file_of(file).filename().string();
    const std::string taken = lock_name_taken(file);
    const std::string unlocked =
        !taken.empty() ? taken + "; sonra seti kapatıp yeniden açınız: set böylece yeniden korunur. O zamana dek "
                                 "başka bir program da seti açıp kaydedebilir."
                       : (err ? "gizli kilit dosyası " + lock + " oluşturulamadı (" + os_error_text(err) + ")" : why) +
                             ". Set kapanana dek başka bir program da onu açıp kaydedebilir; seti kapatıp yeniden "
                             "açınız (kilit alınabildiğinde set yeniden korunur).";
    pass_on(tell_, warning_notice(GETFILENAME2(file) +
                                  " kaydedildi; ancak set bu dosyada başka programlara karşı korunmuyor: " + unlocked));
    read_only_disk_ = err == EROFS;
    // The file as written, which the next save checks whether or not it can
    // lock it then.
    guard.know(file, identity_of(file));
  }
  MBGUARD = std::move(guard);
  path_ = file;
  table();
}

} // namespace zeva::mixes
