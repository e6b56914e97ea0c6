#pragma once
// The open set's file on disk: its table, its lock and the file as it was read,
// a disk that was mounted read-only at the open, the version of a save that
// waits for the file, and what a failed save of the set left for a settling;
// the settlings of the set's folders at its open and before its save; and why
// the file cannot be saved now. MultiMix keeps the set's commands and asks it.
//
// Two programs on one data folder, a removable disk pulled or made read-only,
// a save killed half-way: what the set's open, Kaydet and Kapat must know of
// these lives here, decided by the data folder's records (formula/set_file.h,
// platform/replace_set.h) and the set file's FileGuard.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/folder_change.h"
#include "common/folder_read.h"
#include "formula/set_document.h"
#include "formula/set_file.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "platform/table/dbf_table.h"

namespace zeva::mixes {

namespace fs = std::filesystem;

// The box of a set file that cannot be saved because its folder is not there;
// nothing when it is. The set's own file (`own`) lost its folder (a removable
// disk pulled); a Save As names a folder that does not exist (mistyped).
std::optional<Notice> folder_gone_notice(const fs::path& file, bool own);

// The box of a set that is not opened because another program is saving its
// formulas now (or settling such a save): "<set> seti açılamadı: formüllerinin
// bir kaydetmesi şu anda başka bir programda sürüyor; ...".
Notice formulas_at_work_notice(const fs::path& file);

// What other programs' saves left in the data folder settled as a save
// begins, before any check or question, so that it checks each file against
// the file as the settling left it (another program's committed save is a
// save that happened, asked about, never overwritten unasked); what was done
// told once the folder's lock is let go (a save's: but what a failed save of
// this run left, which that save's box said the next settling would end). A
// data folder this user can write nothing in (a read-only disk, a folder it
// may not write) is refused at once, named with what to do: what lies there
// is opened to be looked at, never saved. False with *why when it could not
// be settled (the action then writes nothing); *failure, when given, says how
// (see unsettled_text).
enum class SettledBy { Open, Save };
bool settle_data_folder_first(const NoticeFn& tell, std::string* why, SettledBy by,
                              FolderChange::Failure* failure = nullptr);
// Begins the read of a formula's or a set's open (common/folder_read.h): the
// read locks of the farm's folder, whose reference tables give the formulas
// their matrix, units and prices, and of its data folder, from before the
// first file is read until the last one is; what a dead program left
// half-done in the farm's folder (a maintenance save), and with
// `settles_data_folder` in the data folder (a set's save), is settled first,
// and told (`tell`); the set's open settles its data folder itself, with the
// set file it opens (SetFileState::settle_set_folders). False with *why and
// *failure.
bool begin_open_read(FolderRead& read, std::string* why, const NoticeFn& tell, bool settles_data_folder = false,
                     FolderChange::Failure* failure = nullptr);

// A refusal of what could not be settled: `why` itself when the folder could
// not be had (another program busy, its lock not to be had, the folder
// refused), else "yarım kalmış bir kaydetme tamamlanamadı!" and why.
std::string unsettled_text(const std::string& why, FolderChange::Failure failure);

// How every save of the data folder's files begins (a formula's Kaydet and
// Farklı Kaydet, a set's Kaydet, Kapat and Farklı Kaydet): the data folder's
// write lock, then what other programs' saves left there settled
// (FolderChange), so that each file is checked against the file as that left
// it and no other program changes the folder until the save is over. The save
// takes it as its FileGuard::Start, each time it goes to check its files;
// what was settled is told once the lock is let go (before the save's
// question, or after the save), as settle_data_folder_first tells it.
class DataFolderSave {
public:
  explicit DataFolderSave(const NoticeFn& tell);
  DataFolderSave(const DataFolderSave&) = delete;
  DataFolderSave& operator=(const DataFolderSave&) = delete;
  const FileGuard::Start& start() const { return start_; }

private:
  bool begin(std::string* why);
  void end();

  const NoticeFn& tell_;
  FolderChange change_;
  FileGuard::Start start_;
};

class SetFileState {
public:
  // The boxes and questions go through the owner's functions, which the
  // references follow when the owner sets them again.
  SetFileState(const NoticeFn& tell, const AskFn& ask) : tell_(tell), ask_(ask) {}
  SetFileState(const SetFileState&) = delete;
  SetFileState& operator=(const SetFileState&) = delete;

  // The set is on its file (opened from it or saved into it, its lock held),
  // whether or not a failed save has left the file's table closed.
  bool on_file() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }

  // ---- the open ----
  // What the settling of the set's folders at its open left to tell: with a
  // save that waits for the set file whose file still holds its bytes from
  // before it, the set is read in that save's version, and what was settled is
  // told once the set is open (opened), or without the version when it does
  // not open (not_opened).
  struct SettledOnOpen {
    std::optional<WaitingSave> version;
    std::optional<Notice> opened, not_opened;
  };
  // Settles what a half-done save left, from the data folder's records alone
  // (a waiting save's set file written first, `file` being the set opened),
  // telling what was done, where anything is left to settle there (a look
  // needs no write lock: see left_to_settle); false (told) when it could not
  // be, or when another
  // program's save of the set file (or settling of one) did not end within
  // the open's allowance of save waits (what it left, were it killed, is
  // settled once it ends). The saves whose set file waits go
  // into *waiting. Lock files nobody holds beside `file` go. With `on_open`, a
  // waiting save of `file` whose set file there still holds its bytes from
  // before that save becomes on_open->version.
  bool settle_set_folders(const fs::path& file, std::vector<WaitingSave>* waiting, SettledOnOpen* on_open = nullptr);
  // When a save waits for `file` (its folder missing or a stand-in there) and
  // was not asked about yet in this run: asks whether to be reminded of it
  // (common/settled_sets.h); true when asked.
  bool ask_about_waiting(const fs::path& file, const std::vector<WaitingSave>& waiting);
  // What the read `read` of the set's files, once its last box is over, finds
  // changed: a box during the read let its folders go, and another program
  // changed what it read meanwhile (FolderRead::still_as_read: the set file,
  // a formula, the farm's reference tables, or a save left half-done). The
  // set is not opened; formulas added to a set loaded already, or its amounts
  // changed, leave it as it was; a new set is not made. Nothing when what was
  // read is what the folders hold now.
  enum class SetRead { Open, New, Reload };
  std::optional<Notice> changed_while_read(const FolderRead& read, SetRead what) const;
  // Takes the set file's lock and opens its table: the set's file from now
  // on, read in `version` when given (see SettledOnOpen). False, its box told
  // (after `said_first`) and the lock let go, when it cannot be opened. A disk
  // mounted read-only (or a folder this user cannot write) takes no lock: the
  // set is opened there to be looked at (only_to_look_at).
  bool open(const fs::path& file, const Notice* said_first = nullptr, std::optional<WaitingSave> version = {});
  // The set file's rows into `set` (from the waiting save's version, when the
  // set shows one).
  void read_rows(formula::SetDocument& set);
  // The set file's table, opened again when a failed save left it closed;
  // null when the set has no file or it cannot be opened (nothing told).
  DbfTable* table();
  // The set leaves its file: the table closed, the lock let go, everything
  // known of the file forgotten.
  void close();

  // ---- the save ----
  // Why the set's own file cannot be saved now: its folder is gone, the file
  // is gone from its folder since it was read, it lies on a disk still
  // mounted read-only (looked at again each time), or its lock, not held
  // since it was read or written, is another program's now; nothing when it
  // can be.
  std::optional<Notice> own_file_refusal();
  // The same, or a data folder where nothing can be written (the set's
  // formulas and its save's record lie there), or a save of the set file that
  // waits (the set shows its version) and cannot be ended yet: it is ended
  // first (waiting_version_refusal).
  std::optional<Notice> set_file_refusal();
  // An action that may save the set begins (Kaydet, Kapat, Farklı Kaydet, a
  // set formula window's save): before any question or check of its files,
  // what other programs' saves left in the data folder, and what a failed save
  // of this set left, are settled and told (`by` Save: but what this run's
  // own failed save left, whose box said so already; Kapat tells it, as the
  // set's next open would have); the files this set's own failed save touched
  // that nobody changed since are then taken as read as they are now (the set
  // file, and the formulas of `set`). When it could not be settled: why the
  // set cannot be saved now (not told).
  std::optional<Notice> settle_first(formula::SetDocument& set, SettledBy by = SettledBy::Save);
  // A failed save that could not undo what it began: its files, as it left
  // them, are this set's own for the next settle_first.
  void note_unsettled(const CommitState& left);
  // The set's own file as a save writes it.
  formula::SetFileSave own_file_save();
  // The set's file on disk is not the one last read or written here (another
  // computer saved the set meanwhile, or it is gone): a save of the set's
  // formulas takes the set file along, so that they are written with it, as
  // Kaydet writes them, after the same question, or not at all.
  bool changed_on_disk() const;
  // The set into the new file `file`: a file that stands there is locked by
  // *guard for the save; one that does not is written only while nothing
  // does. Nothing (told) when the file there cannot be locked.
  std::optional<formula::SetFileSave> new_file_save(const fs::path& file, FileGuard* guard);
  // The set was saved into the new file `file`: it lives there now, under
  // `guard` (locked now when it was not, told when it cannot be), the old
  // file let go.
  void saved_into(const fs::path& file, FileGuard guard);

private:
  void drop_table();
  // The set's file whose lock this program does not hold (its disk was
  // mounted read-only, or something that is no file stood at its lock file's
  // name): its lock taken now when it can be, or why the set file cannot be
  // saved now; the save checks it against the file as last read or written
  // either way.
  std::optional<Notice> take_lock_again();
  // When the set shows the version of a save that waits for its file, that
  // save is ended first, its set file written, so that a save of the set goes
  // on top of it; nothing when it was (or there was none), else why the set
  // file cannot be saved now.
  std::optional<Notice> waiting_version_refusal();

  const NoticeFn& tell_;
  const AskFn& ask_;
  // The set file's table, exclusive; null for a new set. A save that failed
  // may leave it closed (its file could not be opened again, its folder gone):
  // the set stays on its file all the same, and the next save opens it again.
  std::unique_ptr<DbfTable> MBSETSERVER;
  // Its lock, and always the set file as last read or written here, whether
  // or not the lock could be had: every save of the set is checked against it.
  FileGuard MBGUARD;
  fs::path path_;  // the set's file (real folder); empty for a new set
  // The set file lay on a disk mounted read-only, or in a folder this user
  // cannot write, when it was opened (or saved into by a Farklı Kaydet): it
  // took no lock (nothing of this user's can write there), its
  // table is open to read, and its own file is saved only once the disk takes
  // the lock (own_file_refusal).
  bool read_only_disk_ = false;
  // The save that waits for the set's file, whose version the set was read in
  // (its file still held its bytes from before that save); none when the set
  // was read from its file.
  std::optional<WaitingSave> waiting_version_;
  // A save of this set that failed after it had begun replacing files, and whose
  // undo could not finish: each file it touched, as it left it on disk. This is
  // the one owner of this knowledge (the set document has none); the next
  // action settles it first (settle_first), closing the set drops it.
  std::vector<std::pair<fs::path, FileIdentity>> own_unsettled_;
};

} // namespace zeva::mixes
