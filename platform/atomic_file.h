#pragma once
// Replacing a whole file so that a failure or a kill half-way leaves the previous
// good copy: the new content goes into a temporary file beside the target, which
// is synced and renamed over the target when complete, and the folder synced.
//
// The temporary gets a fresh random name (".<target name>.~zv" + 6 characters),
// created with O_EXCL|O_NOFOLLOW, so two writers never share one and a link
// planted under its name is never followed. While it exists its writer holds a
// lock on it; a temporary of that pattern that nobody holds was left by a killed
// writer: the next writer of the same file removes it. A user's file may bear
// such a name too, so nothing here removes the temporaries of other files; the
// settling of a folder removes those of the files the programs write there
// (platform/replace_set.h, Settling::own_file).
//
// A replaced file keeps its permissions; a new one gets the usual ones (the
// process umask applies), or owner-only ones for files that hold secrets.
//
// The writer opens the target's folder once and does every step through it
// (openat, renameat, unlinkat), so the temporary and the rename stay in the
// folder it opened even when a link is put in the folder's place meanwhile.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

class CheckedFolder;

enum class FileAccess {
  Keep,       // an existing file's mode; a new file 0666 less the umask
  OwnerOnly,  // always 0600, also when an existing file had more
};

class AtomicFileWriter {
public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // abandons an uncommitted temporary
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary beside target (after removing the stale ones of
  // target). new_mode: the permissions of a new file (before the umask) under
  // FileAccess::Keep. False with error() set when it cannot be created.
  bool open(const std::filesystem::path& target, FileAccess access = FileAccess::Keep, unsigned new_mode = 0666);
  // The same for the file `name` of a checked work folder; the temporaries
  // named in `spared` are not stale (those of other writers of one set, which
  // a table rebuilt under its temporary's name leaves unlocked for a while).
  bool open(const CheckedFolder& folder, const std::string& name, FileAccess access = FileAccess::Keep,
            unsigned new_mode = 0666, const std::vector<std::string>& spared = {});
  // Appends bytes at the end of what was written so far.
  bool write(std::string_view bytes);
  // Appends the whole content of another file.
  bool copy_from(const std::filesystem::path& source);
  // Syncs the temporary (the first step of commit): for callers that make
  // several files durable before they rename any. False with error() set; the
  // temporary then stays for the caller to abandon.
  bool flush();
  // Syncs (when sync), renames over the target and syncs the folder. False with
  // error() set when a step failed; the target is then untouched and the
  // temporary removed. A folder that cannot be synced after the rename does not
  // undo it: commit is true, and unsynced() says why.
  bool commit(bool sync = true);
  // After a commit that synced: the error of the folder's sync (0 when it
  // held), the file written but not known to be on disk.
  int unsynced() const { return unsynced_; }
  void abandon();
  // Closes the writer without removing its temporary, which the caller has
  // renamed or handed on.
  void leave();

  bool is_open() const { return fd_ >= 0; }
  // The temporary, open read-write, for callers that fill it themselves (a
  // table opened on temp_path(), positioned writes).
  int fd() const { return fd_; }
  const std::filesystem::path& temp_path() const { return temp_; }
  const std::filesystem::path& target() const { return target_; }
  // After commit: hands the open descriptor (now the target's, still holding
  // the writer's lock) to the caller.
  int release();

  // "<file>: <reason>" of the last failure, reason in the program's words.
  const std::string& error() const { return error_; }
  int error_code() const { return errno_; }

private:
  bool fail(const std::filesystem::path& file, int err);
  // A folder, FIFO, device or socket at `file` (the target, or a source).
  bool fail_not_a_file(const std::filesystem::path& file, int err, const std::string& what);
  bool open_in(int dirfd, const std::filesystem::path& folder, const std::string& name, FileAccess access,
               unsigned new_mode, const std::vector<std::string>& spared = {});
  void close_folder();
  void follow_rebuilt_temp();

  int fd_ = -1;
  int dirfd_ = -1;
  std::string target_name_, temp_name_;
  bool committed_ = false;
  off_t size_ = 0;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::string error_;
  int errno_ = 0;
  int unsynced_ = 0;
};

// The whole content in one call. On failure returns false with the reason in
// *error (and errno set).
bool write_file_atomically(const std::filesystem::path& target, std::string_view data,
                           std::string* error = nullptr, FileAccess access = FileAccess::Keep);
// A copy of `source` replacing `target` the same way; a new target gets the
// source's permissions (and is writable by its owner).
bool copy_file_atomically(const std::filesystem::path& source, const std::filesystem::path& target,
                          std::string* error = nullptr);

// What a file that was written but whose folder could not be synced is to
// the user: "<folder>: <reason>\r\n<name> yazıldı, ancak diske geçtiği
// doğrulanamadı; <seti|formülü> yeniden kaydediniz.", with
// "diski çıkarmadan önce " before the advice where the folder lies on a disk
// that can be removed (on_removable_disk, looked at now).
enum class SavedWhole { Set, Formula };
std::string unsynced_text(const std::filesystem::path& folder, const std::string& name, int err,
                          SavedWhole what = SavedWhole::Set);
// The same warnings in `text` for a document closed by the save that gave
// them: "… seti açıp yeniden kaydediniz." (formülü alike).
std::string unsynced_after_close(std::string text);

// Whether `folder` lies on a disk the user may pull out: a device the kernel
// calls removable, or one on a bus that is plugged in and out (USB, a memory
// card, FireWire), or a mount under /media, /run/media or /mnt.
bool on_removable_disk(const std::filesystem::path& folder);
// The same decided from a mount table (the text of /proc/self/mountinfo) and
// a sysfs tree at `sys` (/sys): the mount that holds `folder` (a full path
// with no links) and its device.
bool on_removable_disk(const std::filesystem::path& folder, std::string_view mountinfo,
                       const std::filesystem::path& sys);

// True for a name of the temporaries above.
bool is_atomic_temp_name(std::string_view file_name);
// The file a temporary's name was made for ("" for another name).
std::string atomic_temp_target(std::string_view file_name);
// The file a temporary was made for, through every layer: a table rebuilt
// inside a writer's temporary leaves a temporary of that temporary, which
// belongs to the same file ("" for another name).
std::string atomic_temp_file(std::string_view file_name);
// Removes the temporaries of the file `of` (of every layer, see above) in a
// folder that no live writer holds, but those named in `spared` (new files a
// record of files replaced together still needs). The names removed.
std::vector<std::string> remove_stale_temporaries(int dirfd, const std::vector<std::string>& spared,
                                                  const std::string& of);
// The same for every file `of` takes (at any layer), in one look at the folder.
std::vector<std::string> remove_stale_temporaries(int dirfd, const std::vector<std::string>& spared,
                                                  const std::function<bool(const std::string& file)>& of);
// Those of one file, beside it (a write cut off by a pulled disk leaves one).
void remove_stale_temporaries_of(const std::filesystem::path& file);

// Holds the file open on `fd` (open for writing) as a live writer holds its
// temporary; false when another open of it holds it already.
bool take_live_lock(int fd);

// True when a live writer holds the file open on `fd` (a temporary it writes,
// or a file it committed and kept through release()).
bool held_by_live_writer(int fd);

namespace atomic_file_testing {
// When set, told of each temporary a writer has just made, before it locks it.
extern std::function<void(const std::filesystem::path& temporary)> made_temporary;
// When set, says whether a folder lies on a removable disk (on_removable_disk).
extern std::function<bool(const std::filesystem::path& folder)> removable_disk;
} // namespace atomic_file_testing

} // namespace zeva
