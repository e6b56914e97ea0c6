#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/process.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

bool wait_for_file(const fs::path& p, const std::string& want) {
  for (int i = 0; i < 500; ++i) {
    if (zeva::test::read_file(p) == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Arguments that a shell would split, expand or run must arrive unchanged.
TEST(Process, ArgumentsArriveIntact) {
  fs::path dir = test::fresh_dir("argv");
  const std::string tricky = "/home/u/Belgeler/yem \"1\" 'a' $(touch pwned) `x` ; & | *.QXD";
  fs::path out = dir / "out file";
  TKTASK task;
  task.COMMANDLINE({"/bin/sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", tricky, out.string()});
  EXPECT_EQ(task.TASKNAME(), "/bin/sh");
  task.LAUNCH();
  EXPECT_TRUE(task.LAUNCHERROR().empty()) << task.LAUNCHERROR();
  EXPECT_TRUE(wait_for_file(out, tricky)) << zeva::test::read_file(out);
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(dir / "pwned"));

  fs::path out2 = dir / "detached";
  ASSERT_TRUE(spawn_detached({"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", tricky, out2.string()}));
  EXPECT_TRUE(wait_for_file(out2, tricky));
}

TEST(Process, StateAndExitCodes) {
  TKTASK idle;
  EXPECT_FALSE(idle.ISTASK());
  EXPECT_EQ(idle.RETURNCODE(), 0u);
  idle.LAUNCH(); // nothing to start
  EXPECT_EQ(idle.PROCESSID(), 0);
  EXPECT_TRUE(idle.LAUNCHERROR().empty());

  TKTASK running;
  running.COMMANDLINE({"sleep", "5"});
  running.LAUNCH();
  ASSERT_GT(running.PROCESSID(), 0);
  EXPECT_TRUE(running.ISTASK());
  EXPECT_EQ(running.RETURNCODE(), 259u);
  kill(running.PROCESSID(), SIGKILL);

  for (int code : {0, 3}) {
    TKTASK t;
    t.COMMANDLINE({"sh", "-c", "exit " + std::to_string(code)});
    t.LAUNCH();
    for (int i = 0; i < 500 && t.RETURNCODE() == 259u; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(t.RETURNCODE(), unsigned(code));
    EXPECT_EQ(t.ISTASK(), code != 0);
  }

  int code = -1;
  ASSERT_TRUE(run_and_wait({"sh", "-c", "exit 7"}, &code));
  EXPECT_EQ(code, 7);
}

TEST(Process, FailedStartKeepsItsReason) {
  TKTASK t;
  t.COMMANDLINE({"zeva-no-such-program-here", "x"});
  t.LAUNCH();
  EXPECT_FALSE(t.LAUNCHERROR().empty());
  std::string first = t.LAUNCHERROR();
  t.COMMANDLINE({"true"});
  t.LAUNCH();
  EXPECT_EQ(t.LAUNCHERROR(), first); // a later success does not clear it
  t.COMMANDLINE({});                 // an empty command line changes nothing
  EXPECT_EQ(t.COMMANDLINE(), std::vector<std::string>{"true"});

  std::string why;
  EXPECT_FALSE(spawn_detached({"zeva-no-such-program-here"}, &why));
  EXPECT_NE(why.find("zeva-no-such-program-here"), std::string::npos);
  EXPECT_FALSE(spawn_detached({}, &why));
  EXPECT_FALSE(LASTPROCERRORASTEXT(ENOENT).empty());
}

TEST(Process, CommandPathOfARegisteredCommand) {
  EXPECT_EQ(XQGETCMDEXE("\"/opt/Viewer/bin/viewer\" \"%1\""), "/opt/Viewer/bin/viewer");
  EXPECT_EQ(XQGETCMDEXE("viewer %1"), "viewer %1");
  EXPECT_EQ(XQGETCMDEXE("x \"/a b/c"), "/a b/c");
}

TEST(Process, CalculatorAndDocumentViewerAreFoundOnPath) {
  fs::path bin = test::fresh_dir("bin");
  fs::path log = bin / "log";
  auto fake = [&](const std::string& name) {
    std::ofstream(bin / name) << "#!/bin/sh\nprintf '%s|%s' \"${0##*/}\" \"$1\" > '" << log.string() << "'\n";
    fs::permissions(bin / name, fs::perms::owner_all);
  };
  const char* old_path = std::getenv("PATH");
  std::string saved = old_path ? old_path : "";
  setenv("PATH", bin.c_str(), 1);  // only the fakes: an installed calculator is never found instead
  unsetenv("ZEVA_UNUSED");

  fake("xcalc");
  fake("galculator");
  EXPECT_EQ(find_calculator(), (bin / "galculator").string());
  ASSERT_TRUE(launch_calculator());
  EXPECT_TRUE(wait_for_file(log, "galculator|"));

  fake("xdg-open");
  fs::remove(log);
  fs::path cwd = fs::current_path();
  fs::current_path(bin);
  ASSERT_TRUE(open_document("-rapor ş 1.pdf")); // made absolute: never read as an option
  fs::current_path(cwd);
  EXPECT_TRUE(wait_for_file(log, "xdg-open|" + (bin / "-rapor ş 1.pdf").string()));
  std::string why;
  EXPECT_FALSE(open_document("", &why));
  setenv("PATH", saved.c_str(), 1);
}

TEST(Process, ViewerAndCalculatorFailuresComeWithTheirReason) {
  fs::path bin = test::fresh_dir("bin");
  auto fake = [&](const std::string& name, const std::string& body) {
    std::ofstream(bin / name) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / name, fs::perms::owner_all);
  };
  const char* old_path = std::getenv("PATH");
  std::string saved = old_path ? old_path : "";
  setenv("PATH", bin.c_str(), 1);
  const fs::path pdf = bin / "rapor.pdf";

  std::string why;
  EXPECT_FALSE(open_document(pdf.string(), &why));  // no xdg-open at all
  EXPECT_NE(why.find("xdg-open başlatılamadı"), std::string::npos) << why;
  // xdg-open without a program for PDF files ends at once with status 3.
  fake("xdg-open", "exit 3");
  EXPECT_FALSE(open_document(pdf.string(), &why));
  EXPECT_EQ(why, "Bu tür belgeleri açacak bir program bulunamadı (xdg-open).");
  fake("xdg-open", "exit 4");
  EXPECT_FALSE(open_document(pdf.string(), &why));
  EXPECT_NE(why.find("başlatılamadı"), std::string::npos) << why;
  // A viewer that stays open keeps xdg-open running: that is a success.
  fake("xdg-open", "exec /bin/sleep 2");
  why.clear();
  EXPECT_TRUE(open_document(pdf.string(), &why, 50));
  EXPECT_EQ(why, "");
  // One that fails after the wait (a desktop without a PDF program tries its
  // fallbacks for seconds) is told when it does; one that ends well is not.
  struct Late {
    std::mutex m;
    std::vector<std::string> reasons;
  };
  auto late = std::make_shared<Late>();
  auto tell = [late](const std::string& r) {
    std::lock_guard<std::mutex> lock(late->m);
    late->reasons.push_back(r);
  };
  auto told = [late] {
    std::lock_guard<std::mutex> lock(late->m);
    return late->reasons;
  };
  // The shell reads its script once it has started: the next fake is written
  // only after that, however slowly a loaded machine starts it.
  const fs::path started = bin / "started";
  fake("xdg-open", ": > '" + started.string() + "'\n/bin/sleep 1\nexit 0");
  EXPECT_TRUE(open_document(pdf.string(), &why, 50, tell));
  for (int i = 0; i < 500 && !fs::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  fake("xdg-open", "/bin/sleep 1\nexit 3");
  EXPECT_TRUE(open_document(pdf.string(), &why, 50, tell));
  for (int i = 0; i < 500 && told().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(told(), std::vector<std::string>{"Bu tür belgeleri açacak bir program bulunamadı (xdg-open)."});

  EXPECT_FALSE(launch_calculator(&why));
  EXPECT_NE(why.find("Hesap makinesi bulunamadı"), std::string::npos) << why;
  setenv("PATH", saved.c_str(), 1);
}

} // namespace
} // namespace zeva
