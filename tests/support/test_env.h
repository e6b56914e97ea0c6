#pragma once
// Test environment: every test program runs in a private temporary HOME with its
// own XDG folders, so nothing a test does touches the real user's files.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/message_service.h"
#include "support/write_guard.h"

namespace zeva::test {

// The private home of this test program (created by the test main).
const std::filesystem::path& home_dir();

// A fresh, empty folder below the private home, unique per call.
std::filesystem::path fresh_dir(const std::string& stem = "t");

// A fresh home below the private home, with the folders "config", "Documents"
// and "prog"; HOME and XDG_CONFIG_HOME point into it. The programs' settings,
// data root and program folder of one test.
std::filesystem::path use_fresh_home();

// Source-tree folders.
std::filesystem::path source_dir();        // repository root
std::filesystem::path fixtures_dir();      // tests/fixtures
std::filesystem::path xbase_fixtures_dir(); // outside xBase tables; may not exist

// Sets up HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, TMPDIR below a new
// temporary folder (a "zeva-test-XXXXXX" in scratch_folder()), and quick password hashes;
// first removes the homes that earlier runs ended by a signal left there. Called once by the
// test mains.
void init_private_home();
void remove_private_home();

// A home says whose it is in this file: its process's number and start, as home_owner gives them.
inline constexpr const char* kHomeOwnerFile = "owner";
// "<pid> <start>" of a running process (its start in clock ticks after the boot, from
// /proc/<pid>/stat), empty when none runs under that number.
std::string home_owner(pid_t pid);
// Removes from `folder` this user's test homes whose owner is gone: its process ended, or its
// number is another process's now. A home without an owner (being made, or kept by
// ZEVA_KEEP_TEST_HOME), a link and a folder of another name stay.
void remove_homes_left(const std::filesystem::path& folder);

// Gives every test case a fresh session (platform/session.h), made before the
// fixture and ended after it, so no test sees the state another left. Called
// once by the test mains, which also hold a session of their own around the run.
void fresh_session_per_test();

// Stamps what the tests write with one time that stands still (io_testing::clock:
// a table's date of its last update), so that bytes written on either side of
// midnight compare equal. Called once by the test mains; a forked child keeps
// it. A test of the real date sets its own clock.
void stamp_one_time();

// Starts a program (looked up in PATH) with the descriptors of `fds` (from, to) in place as
// `to`; the process id, or -1 when it cannot be run. Spawned, not forked: a fork copies the
// page tables of this (under the sanitizers large) process and makes its every later write
// fault once, for each program run. A test program that runs itself again runs the cases it
// names, whatever shard this one is.
pid_t spawn_program(const std::vector<std::string>& argv, const std::vector<std::pair<int, int>>& fds);

// Runs a command line given as an argument vector and returns its exit status,
// capturing standard output (and standard error, when merge_stderr) into *out.
int run_capture(const std::vector<std::string>& argv, std::string* out, bool merge_stderr = true);

// Sets (or, with nullptr, removes) an environment variable for its lifetime.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// The whole content of a file as bytes ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);

// True when a program is found on PATH.
bool have_program(const std::string& name);

// True under CI (CI=true), where every outside judge (glpsol, qpdf, pdftotext,
// index_dump, python's dbfread) and the outside xBase fixtures must be there.
bool in_ci();

// For a test that needs an outside judge or fixture: when `available` is false
// the test fails under CI and is skipped elsewhere, naming what is missing.
#define ZEVA_NEEDS(available, what)                                              \
  if (available) {                                                              \
  } else if (::zeva::test::in_ci())                                             \
    GTEST_FAIL() << (what) << " is missing; under CI every outside judge must be there"; \
  else                                                                          \
    GTEST_SKIP() << (what) << " is missing"

// How long `action` took.
std::chrono::milliseconds time_of(const std::function<void()>& action);

// Waits until `done` holds, looking every few milliseconds, for at most `deadline`;
// answers whether it came. A test that waits for something another thread or process
// does waits on its condition, so a loaded machine only makes it slower, never fail.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(10));

// The Debian python with its dbfread and dbf modules (another python may come first on PATH).
std::string system_python();


// A window's answers to a job, played by the installed message service (the
// scripted one in tests): each notice and each question becomes a box that
// the script records and answers.
NoticeFn scripted_notices();
AskFn scripted_questions();

} // namespace zeva::test
