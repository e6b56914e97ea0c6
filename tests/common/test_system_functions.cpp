#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/system_functions.h"
#include "platform/instance_lock.h"

namespace zeva {
namespace {

TEST(SystemFunctions, SecondHolderOfANameIsRefused) {
  const std::string name = "ZEVA_Test_Sys_" + std::to_string(getpid());
  // A child takes the name first; this process must then see it as taken.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    bool first = !ALREADYRUNNING(name);
    char c = first ? '1' : '0';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_TRUE(ALREADYRUNNING(name));
  EXPECT_TRUE(ISAPPRUNNING(name));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  EXPECT_FALSE(ALREADYRUNNING(name));  // the dead holder freed it; this process holds it now
  EXPECT_TRUE(ALREADYRUNNING(name));   // and a second call sees it taken, as a second mutex would
}

TEST(SystemFunctions, ALockThatCannotBeMadeLetsTheProgramGoOn) {
  std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string tmp = std::getenv("TMPDIR");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", "/nonexistent-zeva-dir", 1);
  EXPECT_FALSE(ALREADYRUNNING("ZEVA_Tuvo12"));
  EXPECT_TRUE(ISAPPRUNNING("ZEVA_Tuvo12"));
  setenv("TMPDIR", tmp.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TEST(SystemFunctions, CommandLineFile) {
  EXPECT_EQ(GETCOMANDLINE({"ZEVA_Tuvo12"}), "");
  EXPECT_EQ(GETCOMANDLINE({"ZEVA_Tuvo12", "/home/u/Belgeler/yem \"1\".QXD"}), "/home/u/Belgeler/yem \"1\".QXD");
  EXPECT_EQ(GETCOMANDLINE({}), "");
  EXPECT_EQ(GETCOMANDLINEFILE({"p", "a b.QEN"}), "a b.QEN");
}

TEST(SystemFunctions, WindowPlacement) {
  const Rect area{0, 0, 1000, 700};
  const Rect win{0, 0, 400, 280}; // free width 600, free height 420
  struct Case {
    std::optional<int> place, dx, dy;
    Point at;
  };
  const Case cases[] = {
      {1, {}, {}, {0, 0}},
      {1, 30, 40, {30, 40}},
      {1, 5000, {}, {600, 0}},       // offset limited: touches the right edge
      {1, -30, {}, {30, 0}},         // offsets count by their size
      {2, {}, {}, {600, 0}},
      {2, 10, 20, {590, 20}},
      {3, {}, {}, {300, 210}},
      {4, {}, {}, {600, 420}},
      {4, 10, 20, {590, 400}},
      {5, {}, {}, {0, 420}},
      {5, 10, 20, {10, 400}},
      {{}, {}, {}, {300, 60}},       // centred across, one seventh of the free height above
      {0, 0, 0, {300, 60}},
      {9, 50, -25, {350, 85}},       // only a negative dy applies, moving it down
      {{}, {}, 25, {300, 60}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(XQMOVEWINDOW(area, win, c.place, c.dx, c.dy), c.at)
        << "place " << c.place.value_or(-1) << " dx " << c.dx.value_or(-1) << " dy " << c.dy.value_or(-1);
  // Coordinates follow the area's origin; odd free space halves toward the left and the bottom.
  EXPECT_EQ(XQMOVEWINDOW({100, 50, 1001, 701}, win, 3), (Point{100 + 300, 50 + 211}));
  EXPECT_EQ(XQMOVEWINDOW({0, 0, 300, 200}, win, 1), (Point{0, 0})); // window larger than area
}

TEST(SystemFunctions, ExternalFunctionByName) {
  EXPECT_EQ(RUNEXTFUNC(nullptr, "abs", -5), 0);
  Notice failure;
  EXPECT_EQ(RUNEXTFUNC(nullptr, "abs", -5, &failure), 0);
  EXPECT_EQ(failure.text, "Could not load external DLL");
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(libc, nullptr);
  failure = {};
  EXPECT_EQ(RUNEXTFUNC(libc, "abs", -5, &failure), 5);
  EXPECT_TRUE(failure.empty());
  EXPECT_EQ(RUNEXTFUNC(libc, "no_such_function_here", 1, &failure), 0);
  dlclose(libc);
  EXPECT_EQ(failure.text, "Could not access external function no_such_function_here");
  EXPECT_EQ(failure.title, "Hata...");
  EXPECT_EQ(failure.icon, MsgIcon::Stop);
}

TEST(SystemFunctions, LanguageCheck) {
  Notice failure;
  setenv("LC_ALL", "tr_TR.UTF-8", 1);
  EXPECT_TRUE(SYSCONFIG(&failure));
  EXPECT_TRUE(failure.empty());
  setenv("LC_ALL", "C", 1);
  EXPECT_FALSE(SYSCONFIG(&failure));
  unsetenv("LC_ALL");
  EXPECT_EQ(failure.title, "Sistem Ayarı");
  EXPECT_EQ(failure.icon, MsgIcon::Stop);
  EXPECT_NE(failure.text.find("Kontrol Paneli'nin\rBölgesel"), std::string::npos);
  EXPECT_FALSE(IS64BITOS());
}

} // namespace
} // namespace zeva
