// Quick text printer: the bytes of a job and how the job reaches the print queue.
// A fake `lp` first on PATH records its arguments and the job it was given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "common/quick_printer.h"
#include "support/test_env.h"

using namespace zeva;

namespace {

class QuickPrinter : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = test::fresh_dir("lp");
    const auto bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "lp") << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$@\" > \"" << (dir_ / "args").string() << "\"\n"
                                 "for last; do :; done\n"
                                 "cat \"$last\" > \"" << (dir_ / "job").string() << "\"\n"
                                 "exit ${FAKE_LP_EXIT:-0}\n";
    ::chmod((bin / "lp").c_str(), 0755);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    ::unsetenv("FAKE_LP_EXIT");
  }
  std::string job() const { return zeva::test::read_file(dir_ / "job"); }
  std::string args() const { return zeva::test::read_file(dir_ / "args"); }

  std::filesystem::path dir_;
  std::string old_path_;
};

}  // namespace

TEST_F(QuickPrinter, BytesOfAJob) {
  struct Case {
    const char* name;
    std::function<void(PRINTQUICK&)> output;
    std::string bytes;  // before the closing form feed and carriage return
  } cases[] = {
      {"line with the default margin", [](PRINTQUICK& p) { p.QOUT(std::string("abc")); }, "     abc\r\n"},
      {"no margin", [](PRINTQUICK& p) { p.MARGIN(0); p.QQOUT(std::string("abc")); }, "abc"},
      {"a number", [](PRINTQUICK& p) { p.QQOUT(12.0); }, "     12"},
      {"skipped lines", [](PRINTQUICK& p) { p.MARGIN(2); p.SKIPLINES(3); }, "  \r\n\r\n\r\n"},
      {"page end without CR", [](PRINTQUICK& p) { p.EJECTPAGE(false); }, "\f"},
      {"reset", [](PRINTQUICK& p) { p.RESETPRINTER(); p.QQOUT(std::string("Ş")); }, "\x1b" "E     Ş"},
  };
  for (const auto& c : cases) {
    PRINTQUICK p;
    c.output(p);
    p.PRINTIT();
    EXPECT_EQ(job(), c.bytes + "\f\r") << c.name;
  }
}

TEST_F(QuickPrinter, HandsTheJobToTheQueue) {
  PRINTQUICK a, b;
  EXPECT_NE(a.BufferFile(), b.BufferFile());  // each job has its own buffer file
  const auto file = a.BufferFile();
  ASSERT_TRUE(std::filesystem::exists(file));
  a.QOUT(std::string("x"));
  a.PRINTIT();
  EXPECT_EQ(args(), "-s\n-o\nraw\n--\n" + file.string() + "\n");  // LPT1: the default printer
  EXPECT_FALSE(std::filesystem::exists(file));
  a.QOUT(std::string("after the job: lost"));

  b.QQOUT(std::string("y"));
  b.PRINTIT("-Office Laser", false);
  EXPECT_EQ(args(), "-s\n-o\nraw\n-d\n-Office Laser\n--\n" + b.BufferFile().string() + "\n");
  EXPECT_EQ(job(), "     y");
}

TEST_F(QuickPrinter, RefusedJobIsStillCleanedUp) {
  ::setenv("FAKE_LP_EXIT", "1", 1);
  PRINTQUICK p;
  const auto file = p.BufferFile();
  p.QOUT(std::string("x"));
  p.PRINTIT();
  EXPECT_FALSE(std::filesystem::exists(file));

  ::setenv("PATH", (dir_ / "empty").c_str(), 1);  // no lp at all
  PRINTQUICK q;
  q.QOUT(std::string("y"));
  q.PRINTIT();
  EXPECT_FALSE(std::filesystem::exists(q.BufferFile()));
}
