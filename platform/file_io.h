#pragma once
// Low-level file I/O shared by the table layer and the atomic writer: whole
// reads and writes that retry interrupted calls, the reason of an OS error in
// the program's own words, and the fault seam the tests use to make a write, a
// sync or a rename fail as a full or broken disk would.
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

// unlink(2) of a file by path, asking only the tests' guard (io_testing::guard);
// false with errno set.
bool unlink_file(const std::filesystem::path& file);
// unlinkat(2) of a file of an open folder, through the same seam (which hears
// `shown`); false with errno set.
bool remove_file_at(int dirfd, const std::string& name, const std::filesystem::path& shown);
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
enum class Step { Write, Sync, Rename, Remove };
// When set, asked before every write, sync and rename of the file layer; a
// non-zero answer is the errno that step fails with.
extern std::function<int(Step step, const std::filesystem::path& file)> fault;
// The same, asked first, for the tests' guard that no file of a folder whose
// files change together is written outside a change of it (set by the test
// programs: platform/folder_lock.h, folder_lock_testing::check_write).
extern std::function<int(Step step, const std::filesystem::path& file)> guard;
// Writes know their descriptor only; this names the file a descriptor is open on
// for the seam ("" when unknown).
std::filesystem::path file_of(int fd);
// When set, the clock of stamp_time(). The test programs set one that stands
// still, so that what they write is the same byte for byte on either side of
// midnight.
extern std::function<std::time_t()> clock;
} // namespace io_testing

// Asks the tests' seams (io_testing::guard, then io_testing::fault) about a
// step of the file layer: the errno it is to fail with, or 0. guarded() asks
// the guard alone (for steps outside the file layer's own functions).
int io_step(io_testing::Step step, const std::filesystem::path& file);
int guarded(io_testing::Step step, const std::filesystem::path& file);

} // namespace zeva
