#pragma once
// Low-level file I/O shared by the table layer and the atomic writer: whole
// reads and writes that retry interrupted calls, the reason of an OS error in
// the program's own words, and the seams the tests use to make a write, a sync
// or a rename fail as a full or broken disk would, and to watch every change
// the program makes to its folders. Every file the programs make, write,
// truncate, rename or remove, and every folder they make or remove, goes
// through the functions here, so that the tests' watch sees it (lock files,
// which say who holds what, are no such change).
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace zeva {

// pwrite/pread of the whole range; false with errno set on failure (a read
// past the end of the file fails with errno 0).
bool write_all(int fd, const void* data, std::size_t len, off_t offset);
bool read_all(int fd, void* data, std::size_t len, off_t offset);

// fsync of a file or a folder; false with errno set.
bool sync_file(int fd);
bool sync_folder(const std::filesystem::path& folder);

// rename(2) through the fault seam; false with errno set.
bool rename_file(const std::filesystem::path& from, const std::filesystem::path& to);
// renameat(2) of two names in one open folder, through the same seam (which
// hears `shown`, the target's full path); false with errno set.
bool rename_file_at(int dirfd, const std::string& from, const std::string& to, const std::filesystem::path& shown);

// unlink(2) of a file by path, asking only the tests' watch (io_testing::watch);
// false with errno set.
bool unlink_file(const std::filesystem::path& file);
// unlinkat(2) of a file of an open folder, through the same seam (which hears
// `shown`); false with errno set.
bool remove_file_at(int dirfd, const std::string& name, const std::filesystem::path& shown);
// The same asking only the tests' watch, as unlink_file does (a writer's
// temporary let go, a file a folder's clean-up removes).
bool unlink_file_at(int dirfd, const std::string& name, const std::filesystem::path& shown);

// open(2) / openat(2) of a file; one opened to be made or emptied (O_CREAT,
// O_TRUNC) asks the tests' watch first, as a write of it. -1 with errno set.
int open_file(const std::filesystem::path& file, int flags, mode_t mode = 0666);
int open_file_at(int dirfd, const std::string& name, int flags, mode_t mode, const std::filesystem::path& shown);
// mkstemps(3): a new file of a unique name made from `path_template` (its
// "XXXXXX" before the last `suffix_length` characters replaced), asking the
// tests' watch as a write of it. The open descriptor, -1 with errno set.
int make_unique_file(std::string* path_template, int suffix_length = 0);
// write(2) of the whole range at the file's position, retrying interrupted
// calls, through the seam of write_all; false with errno set (ENOSPC when
// nothing more fits).
bool write_on(int fd, const void* data, std::size_t len);
// ftruncate(2), asking the tests' watch; false with errno set.
bool truncate_file(int fd, off_t size);
// linkat(2): a second name `to` of the file `from` of an open folder, asking
// the tests' watch as a write of `shown`; false with errno set.
bool link_file_at(int dirfd, const std::string& from, const std::string& to, const std::filesystem::path& shown);

// mkdir(2) of one folder, asking the tests' watch; false with errno set
// (EEXIST when something stands there).
bool make_folder(const std::filesystem::path& folder, mode_t mode = 0777);
bool make_folder_at(int dirfd, const std::string& name, const std::filesystem::path& shown, mode_t mode = 0777);
// A folder with every missing folder above it, each made as make_folder does;
// true when a folder stands there at the end.
bool make_folders(const std::filesystem::path& folder);
// rmdir(2) of an empty folder, asking the tests' watch; false with errno set.
bool remove_folder(const std::filesystem::path& folder);
bool remove_folder_at(int dirfd, const std::string& name, const std::filesystem::path& shown);
// A folder and all it holds (a link is removed, never followed), each file
// and folder through the seam; true when nothing of it is left.
bool remove_tree(const std::filesystem::path& folder);
// What stands at a path instead of a regular file, in the users' words ("bir
// klasör", "bir adlandırılmış boru (FIFO)", "bir karakter aygıtı", "bir blok
// aygıtı", "bir soket"; as lstat shows it, "bir sembolik bağlantı"); empty for
// a regular file.
std::string not_a_file_text(mode_t mode);
// What a symbolic link that leads to nothing is, in the same words: "bir
// bağlantı; gösterdiği dosya yok (<its target>)"; empty for anything else.
std::string broken_link_text(const std::filesystem::path& path);

// Opens a regular file (a link is followed) with `flags` and never waits on
// what is not one: the path is looked at first, the open itself does not block
// (a FIFO without a writer) or take a terminal, and the open descriptor is
// looked at again, so a FIFO, a device or a socket put there meanwhile is
// refused too. -1 on failure with errno set; when something other than a
// regular file stands there, *not_a_file (when given) says what it is.
int open_regular_file(const std::filesystem::path& path, int flags, std::string* not_a_file = nullptr);

// The whole content of a regular file (a link is followed), read without ever
// waiting on what is no file, nor reading on without end (a device). False
// with errno set when nothing was read: ENOENT for a missing file; when
// something other than a regular file stands there, *not_a_file (when given)
// says what it is, as open_regular_file does.
bool read_regular_file(const std::filesystem::path& path, std::string* text, std::string* not_a_file = nullptr);

// Whether the file name (or path) ends in one of `extensions` (".QXD", in
// upper case), in any letter case. A hidden name without another dot (".QEN")
// has no extension.
bool has_extension(const std::string& name, std::initializer_list<std::string_view> extensions);

// The time stamped into a file written now (a table's date of its last
// update): the system clock's, unless a test has set io_testing::clock.
std::time_t stamp_time();

// The reason of an OS error as the users read it: "diskte yer kalmadı" for
// ENOSPC, and so on; the system's own text for errors without one of ours.
std::string os_error_text(int error);

namespace io_testing {
// The steps of the file layer: writing a file (making it, emptying it, or a
// second name of it), syncing it, renaming a file over another, removing a
// file, making or removing a folder, and truncating a file.
enum class Step { Write, Sync, Rename, Remove, MakeFolder, RemoveFolder, Truncate };
// When set, asked before every write, sync, rename and removal of a file
// through write_all, sync_file, rename_file(_at) and remove_file_at; a
// non-zero answer is the errno that step fails with.
extern std::function<int(Step step, const std::filesystem::path& file)> fault;

// How this thread holds a folder's lock now, as the lock layer
// (platform/folder_lock.h) tells it: for reading, for writing, let go for a
// while (a box, or a wait to write), or no longer; or asked for by a step of
// a change (a settling, a set of files put together) where no change of the
// folder holds it.
enum class Lock { Read, Write, Yield, Free, OutsideChange };
// The tests' one watch of what the program does to its folders: every step
// of the file layer (asked first, before the fault seam), every change of a
// thread's folder locks, and every box about to wait for the user. The test
// programs set it (tests/support/write_guard.h); the program sets nothing.
class Watch {
public:
  // Before `step` of `file` (a folder's own path for MakeFolder and
  // RemoveFolder): the errno that step is to fail with, or 0.
  virtual int step(Step step, const std::filesystem::path& file) = 0;
  // This thread's lock of `folder` is held as `now`.
  virtual void lock(Lock now, const std::filesystem::path& folder) = 0;
  // A box (`text`) is about to wait for the user on this thread.
  virtual void box(const std::string& text) = 0;

protected:
  ~Watch() = default;
};
extern Watch* watch;

// Writes know their descriptor only; this names the file a descriptor is open on
// for the seam ("" when unknown).
std::filesystem::path file_of(int fd);
// When set, the clock of stamp_time(). The test programs set one that stands
// still, so that what they write is the same byte for byte on either side of
// midnight.
extern std::function<std::time_t()> clock;
} // namespace io_testing

// Asks the tests' seams (io_testing::watch, then io_testing::fault) about a
// step of the file layer: the errno it is to fail with, or 0. watched() asks
// the watch alone.
int io_step(io_testing::Step step, const std::filesystem::path& file);
int watched(io_testing::Step step, const std::filesystem::path& file);

} // namespace zeva
