#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/change_settle.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "support/not_a_file.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

class Settings : public ::testing::Test {
protected:
  void SetUp() override {
    fs::remove_all(config_dir() / "Korvane_Int");
    fs::remove_all(config_dir() / "Acme");
  }
};

// A FIFO, a device (/dev/zero too) or a socket in the settings file's place:
// the check names it in the users' words, a read finds no value and a write is
// refused with the same words, none of them waiting on it or changing it.
TEST_F(Settings, SomethingThatIsNoFileIsNamedAndNeverWaitedOn) {
  for (const auto& thing : zeva::test::things_that_are_no_file()) {
    SCOPED_TRACE(thing.what);
    fs::remove_all(config_dir() / "Korvane_Int");
    fs::create_directories(config_dir() / "Korvane_Int");
    ASSERT_TRUE(thing.make(settings_file()));
    const std::string look = zeva::test::look_of(settings_file());
    std::string why, error;
    bool readable = true, written = true;
    std::optional<std::string> value = "?";
    EXPECT_TRUE(zeva::test::returns_without_waiting(settings_file(), [&] {
      readable = settings_readable(&why);
      value = find_setting("QENpath");
      written = write_setting("QENpath", "/opt/zeva", &error);
    }));
    EXPECT_FALSE(readable);
    EXPECT_EQ(why, settings_file().string() + ": " + thing.reason);
    EXPECT_FALSE(value);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, settings_file().string() + ": " + thing.reason);
    EXPECT_EQ(zeva::test::look_of(settings_file()), look);
  }
}

TEST_F(Settings, RoundTripAndMissingValue) {
  EXPECT_EQ(settings_file(), config_dir() / "Korvane_Int" / "QENSetings.ini");
  EXPECT_FALSE(find_setting("QENpath"));
  EXPECT_EQ(read_setting("QENrmdo", "0"), "0");

  ASSERT_TRUE(write_setting("QENpath", "/opt/zeva share/ZEVA"));
  ASSERT_TRUE(write_setting("QENScrPos", "10 20 800 600"));
  ASSERT_TRUE(write_setting("QENpath", "/home/ayşe/zeva"));
  EXPECT_EQ(read_setting("QENpath"), "/home/ayşe/zeva");
  EXPECT_EQ(read_setting("qenpath"), "/home/ayşe/zeva"); // value names ignore case
  EXPECT_EQ(read_setting("QENScrPos"), "10 20 800 600");
  EXPECT_FALSE(find_setting("QENrmdo"));
  EXPECT_EQ(zeva::test::read_file(settings_file()), "[QENSetings]\nQENpath=/home/ayşe/zeva\nQENScrPos=10 20 800 600\n");
}

TEST_F(Settings, ReadsWhatTheInstallStepWrites) {
  fs::create_directories(settings_file().parent_path());
  std::ofstream(settings_file()) << "; written by hand\n[Other]\nQENpath=/wrong\n\n[QENSetings]\r\nQENpath=/usr/share/zeva\r\n";
  EXPECT_EQ(read_setting("QENpath"), "/usr/share/zeva");
  ASSERT_TRUE(write_setting("QENrmdo", "1"));
  EXPECT_EQ(read_setting("QENrmdo"), "1");
  EXPECT_EQ(read_setting("QENpath"), "/usr/share/zeva");
  std::string text = zeva::test::read_file(settings_file());
  EXPECT_NE(text.find("; written by hand"), std::string::npos);
  EXPECT_NE(text.find("[Other]\nQENpath=/wrong"), std::string::npos);
}

TEST_F(Settings, FailedWriteIsReportedAndKeepsTheOldFile) {
  ASSERT_TRUE(write_setting("QENpath", "/keep"));
  // Another key's file whose place is taken by a folder: the write fails with a reason.
  CLASS_HKLM reg;
  reg.WORKING_SUBKEY("Software\\Acme\\Blocked");
  fs::create_directories(config_dir() / "Acme" / "Blocked.ini");
  EXPECT_NE(reg.WRITESTRING("", "x", "1"), 0);
  EXPECT_NE(reg.LASTERROR(), 0);
  EXPECT_FALSE(reg.LASTERRORTEXT().empty());

  fs::remove(settings_file());
  fs::create_directories(settings_file()); // the settings file's place is taken by a folder
  std::string why;
  EXPECT_FALSE(write_setting("QENpath", "/new", &why));
  EXPECT_FALSE(why.empty());
  fs::remove_all(settings_file());

  ASSERT_TRUE(write_setting("QENpath", "/keep"));
  EXPECT_FALSE(write_setting("QENpath", "two\nlines", &why));
  EXPECT_EQ(read_setting("QENpath"), "/keep");
  for (auto& e : fs::directory_iterator(settings_file().parent_path()))
    EXPECT_FALSE(is_atomic_temp_name(e.path().filename().string())) << e.path();
}

// Two programs noting the changes they leave (QENleft) at the same time, again
// and again: each finds its own note there right after writing it, and both
// last notes stay. The settings file is read and rewritten under its lock.
TEST_F(Settings, TwoProgramsNotingChangesLeftAtOnceKeepBothNotes) {
  ASSERT_TRUE(write_setting("QENpath", "/keep"));
  constexpr int kRounds = 150;
  std::vector<pid_t> children;
  for (const char* who : {"a", "b"}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int lost = 0;
      for (int k = 0; k < kRounds; ++k) {
        const std::string id = who + std::to_string(k);
        remember_left_change(id, LeftAs::PutOff);
        if (left_change(id) != LeftAs::PutOff) ++lost;
        forget_left_change(id);
      }
      remember_left_change(std::string(who) + "last", LeftAs::CleanUp);
      ::_exit(lost == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a note was lost";
  }
  EXPECT_EQ(left_change("alast"), LeftAs::CleanUp);
  EXPECT_EQ(left_change("blast"), LeftAs::CleanUp);
  EXPECT_EQ(left_change("a0"), LeftAs::Unknown);
  EXPECT_EQ(read_setting("QENpath"), "/keep");
}

// `work` on a thread of its own, waited for within a generous deadline: a wait
// for the settings file's lock that never ends fails the test, not hangs it.
// `let_go` frees the lock before the thread is waited for again. Whether it
// ended within the deadline.
bool ends_in_time(const std::function<void()>& work, const std::function<void()>& let_go) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([work, done] {
    work();
    *done = true;
  });
  const bool ended = zeva::test::wait_until([&] { return done->load(); }, std::chrono::seconds(30));
  let_go();
  if (zeva::test::wait_until([&] { return done->load(); }, std::chrono::seconds(30))) thread.join();
  else thread.detach();  // lost: the test has failed already
  return ended;
}

// A program that holds the settings file's lock and does not let go is waited
// for a few seconds, not for ever: a write is refused and says why, the file
// as it was, and so is a note of a change left (QENleft), with the words its
// caller tells; once the lock is free the write goes through.
TEST_F(Settings, AWriteWaitsForAnotherProgramsLockForAWhileOnly) {
  ASSERT_TRUE(write_setting("QENpath", "/keep"));
  const std::string held_words = settings_file().string() + ": ayar dosyasını başka bir program yazıyor; yazılamadı";
  struct Case {
    const char* what;
    std::function<bool(std::string* why)> write;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"a setting", [](std::string* why) { return write_setting("QENpath", "/new", why); }, held_words},
      {"a note of a change left", [](std::string* why) { return remember_left_change("abc", LeftAs::PutOff, why); },
       "Yarıda kalan işlemin bu çalışmada bırakıldığı ayar dosyasına yazılamadı (" + held_words +
           "); programın bir sonraki açılışı bu işlemi, ortasında kapanan bir programın işlemi gibi bildirebilir."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int held = ::open((settings_file().string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    auto why = std::make_shared<std::string>();
    auto written = std::make_shared<bool>(true);
    const auto let_go = [&] {
      if (held >= 0) ::close(std::exchange(held, -1));
    };
    EXPECT_TRUE(ends_in_time([write = c.write, why, written] { *written = write(why.get()); }, let_go))
        << "the write waited for the settings file's lock as long as it was held";
    EXPECT_FALSE(*written);
    EXPECT_EQ(*why, c.words);
    let_go();
  }
  EXPECT_EQ(read_setting("QENpath"), "/keep");
  EXPECT_EQ(left_change("abc"), LeftAs::Unknown);
  EXPECT_TRUE(write_setting("QENpath", "/new"));
  EXPECT_EQ(read_setting("QENpath"), "/new");
}

TEST_F(Settings, TheFileIsReadableByItsOwnerOnly) {
  // It can hold the default password.
  const mode_t old_mask = ::umask(022);
  auto mode = [] {
    struct stat st {};
    ::stat(settings_file().c_str(), &st);
    return st.st_mode & 0777;
  };
  ASSERT_TRUE(write_setting("QENDefaultPassword", "GIZLI"));
  EXPECT_EQ(mode(), 0600u);
  ::chmod(settings_file().c_str(), 0644);  // as older versions left it
  ASSERT_TRUE(write_setting("QENrmdo", "1"));
  EXPECT_EQ(mode(), 0600u);
  ::umask(old_mask);
}

TEST_F(Settings, KeyPathsAreNormalised) {
  CLASS_HKLM reg;
  EXPECT_EQ(reg.WORKING_SUBKEY(" \\Software\\Acme\\App\\\\"), "Software\\Acme\\App");
  EXPECT_EQ(reg.WORKING_SUBKEY("\\\\\\"), "\\");
  reg.WORKING_SUBKEY("Software\\Acme\\App");
  EXPECT_EQ(reg.BUILD_FULL_SUBKEY(""), "Software\\Acme\\App");
  EXPECT_EQ(reg.BUILD_FULL_SUBKEY("\\"), "Software\\Acme\\App");
  EXPECT_EQ(reg.BUILD_FULL_SUBKEY("  \\Sub Key\\ "), "Software\\Acme\\App\\Sub Key");
  CLASS_REGISTRY_ bare;
  EXPECT_EQ(bare.BUILD_FULL_SUBKEY("Software\\X"), "Software\\X");
}

TEST_F(Settings, RegistryOperations) {
  CLASS_HKLM reg;
  reg.WORKING_SUBKEY("Software\\Acme\\App");
  EXPECT_EQ(reg.GETSTRING("", "v"), "");
  EXPECT_EQ(reg.LASTERROR(), ERROR_FILE_NOT_FOUND_CODE);

  // Writing creates the whole path; a subkey becomes its own section.
  EXPECT_EQ(reg.WRITESTRING("Win\\Pos", "Rect", "  1 2  "), 0);
  EXPECT_EQ(reg.GETSTRING("Win\\Pos", "Rect"), "  1 2"); // trailing blanks go, leading stay
  EXPECT_EQ(reg.LASTERROR(), 0);
  EXPECT_EQ(reg.WRITESTRING("", "", "default"), 0);
  EXPECT_EQ(reg.GETSTRING("\\", ""), "default");
  EXPECT_EQ(reg.GETSTRING("", "missing"), "");
  EXPECT_EQ(reg.LASTERROR(), ERROR_FILE_NOT_FOUND_CODE);

  EXPECT_EQ(reg.WRITEINT("", "Count", -7), 0);
  EXPECT_EQ(reg.GETINT("", "Count"), -7);
  EXPECT_EQ(reg.GETSTRING("", "Count"), ""); // a number is no text
  EXPECT_EQ(reg.LASTERROR(), 0);
  EXPECT_EQ(reg.GETINT("", ""), 0); // a text is no number
  EXPECT_EQ(reg.LASTERROR(), 0);

  std::string longtext(3000, 'x');
  EXPECT_EQ(reg.WRITESTRING("", "Long", longtext), 0);
  EXPECT_EQ(reg.GETSTRING("", "Long"), std::string(2046, 'x'));
  std::string turkish;
  for (int i = 0; i < 1500; ++i) turkish += "ş";
  EXPECT_EQ(reg.WRITESTRING("", "Long", turkish), 0);
  EXPECT_EQ(reg.GETSTRING("", "Long"), turkish); // counted in characters, not bytes

  EXPECT_EQ(reg.CREATEKEY("Other"), 0);
  EXPECT_EQ(reg.GET_SUBKEY_VALUENAMES(""), (std::vector<std::string>{"Other", "Win"}));
  EXPECT_EQ(reg.GET_SUBKEY_VALUENAMES("Other"), std::vector<std::string>{});
  EXPECT_EQ(reg.LASTERROR(), 0);
  EXPECT_EQ(reg.DELETESUBKEY("Win"), ERROR_ACCESS_DENIED_CODE); // has a subkey
  EXPECT_EQ(reg.DELETESUBKEY("Win\\Pos"), 0);
  EXPECT_EQ(reg.DELETESUBKEY("Win"), 0);
  EXPECT_EQ(reg.GET_SUBKEY_VALUENAMES(""), std::vector<std::string>{"Other"});

  EXPECT_EQ(reg.DELETEVALUE("", "Count"), 0);
  EXPECT_EQ(reg.DELETEVALUENAME("", "Count"), ERROR_FILE_NOT_FOUND_CODE);
  EXPECT_EQ(reg.FLUSH(), 0);

  CLASS_REGISTRY_ root;
  root.WORKING_SUBKEY("Software\\Acme");
  EXPECT_EQ(root.GET_SUBKEY_VALUENAMES(""), std::vector<std::string>{"App"});
}

TEST_F(Settings, RootsAndTheClassesHive) {
  CLASS_REGISTRY_ reg;
  EXPECT_EQ(reg.HKEY(), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.HKEY(HKEY_PERFORMANCE_DATA), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.HKEY(HKEY_USERS), HKEY_USERS);
  CLASS_HKCR cr;
  EXPECT_EQ(cr.HKEY(), HKEY_CLASSES_ROOT);
  EXPECT_EQ(cr.HKEY(HKEY_LOCAL_MACHINE), HKEY_CLASSES_ROOT);
  // The classes hive keeps nothing: PDF files open through the desktop instead.
  cr.WORKING_SUBKEY(".pdf");
  EXPECT_EQ(cr.GETSTRING("", ""), "");
  EXPECT_EQ(cr.LASTERROR(), ERROR_FILE_NOT_FOUND_CODE);
  EXPECT_EQ(cr.WRITESTRING("", "", "x"), ERROR_ACCESS_DENIED_CODE);
  CLASS_HKCU cu;
  EXPECT_EQ(cu.HKEY(), HKEY_CURRENT_USER);
}

TEST_F(Settings, TwoProcessesWritingAtOnceLoseNothing) {
  ASSERT_TRUE(write_setting("QENpath", "/p"));
  std::vector<pid_t> kids;
  for (int k = 0; k < 2; ++k) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < 25; ++i)
        ok = write_setting("K" + std::to_string(k) + "_" + std::to_string(i), std::to_string(i)) && ok;
      _exit(ok ? 0 : 1);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(read_setting("K" + std::to_string(k) + "_" + std::to_string(i)), std::to_string(i)) << k << " " << i;
  EXPECT_EQ(read_setting("QENpath"), "/p");
}

} // namespace
} // namespace zeva
