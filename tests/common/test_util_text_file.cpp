// File object: bytes, text and lines, positions and the kept error.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/text_file.h"
#include "support/test_env.h"

using namespace zeva;

namespace {

}  // namespace

TEST(FileObject, WritesAndReadsBack) {
  const auto path = test::fresh_dir("file") / "a.txt";
  FILEOBJECT f(path);
  EXPECT_FALSE(f.EXISTS());
  ASSERT_GE(f.CREATE(), 0);
  EXPECT_FALSE(f.ERROR());
  EXPECT_TRUE(f.EXISTS());
  EXPECT_EQ(f.WRITE("abcdef", 3), 3);
  EXPECT_EQ(f.WRITETEXT("XY"), 2);
  EXPECT_EQ(f.WRITELINE("line one"), 10);
  EXPECT_EQ(f.WRITELINE("line twoXX", 8), 10);
  EXPECT_EQ(f.PUTS("last"), 6);
  EXPECT_EQ(f.POSITION(), 31);
  EXPECT_EQ(f.CLOSE(), 0);
  EXPECT_EQ(zeva::test::read_file(path), "abcXYline one\r\nline two\r\nlast\r\n");

  ASSERT_GE(f.OPEN(FILEOBJECT::FO_READ), 0);
  std::string buf(4, '.');
  EXPECT_EQ(f.READ(buf), 4);  // without a count: the buffer's length
  EXPECT_EQ(buf, "abcX");
  EXPECT_EQ(f.READTEXT(buf), 0);  // without a count: nothing
  EXPECT_EQ(f.READTEXT(buf, 1), 1);
  EXPECT_EQ(buf.substr(0, 1), "Y");
  EXPECT_EQ(f.GETS(), "line one");
  EXPECT_EQ(f.GETS(4), "line");
  EXPECT_EQ(f.GETS(), " two");
  EXPECT_EQ(f.READSTR(100), "last\r\n");
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.READSTR(5), "");
  EXPECT_EQ(f.GOTOP(), 0);
  EXPECT_EQ(f.SEEK(-6, 2), 25);
  EXPECT_EQ(f.GOBOTTOM(), 31);
  EXPECT_EQ(f.LINECOUNT(), 3);
  EXPECT_TRUE(f.Eof());
}

TEST(FileObject, LineCounts) {
  const auto dir = test::fresh_dir("file");
  struct Case {
    const char* content;
    long long lines;
  } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"a\r\nb\r\n", 2}, {"a\rb\r", 2}, {"\n\n", 2}};
  int i = 0;
  for (const auto& c : cases) {
    const auto p = dir / ("f" + std::to_string(i++));
    std::ofstream(p, std::ios::binary) << c.content;
    FILEOBJECT f(p);
    EXPECT_EQ(f.LINECOUNT(), 0);  // not opened yet
    f.OPEN();
    EXPECT_EQ(f.LINECOUNT(), c.lines) << c.content;
  }
}

TEST(FileObject, KeepsTheErrorOfTheLastOperation) {
  const auto dir = test::fresh_dir("file");
  FILEOBJECT missing(dir / "none.txt");
  EXPECT_EQ(missing.OPEN(), FILEOBJECT::F_ERROR);
  EXPECT_TRUE(missing.ERROR());
  EXPECT_EQ(missing.ERRORCODE(), ENOENT);
  EXPECT_EQ(missing.ERRSTRING(), std::strerror(ENOENT));
  // TELL, POSITION and EOF leave the error alone.
  missing.TELL();
  missing.Eof();
  EXPECT_EQ(missing.ERRORCODE(), ENOENT);
  // A successful operation clears it.
  EXPECT_GE(missing.CREATE(), 0);
  EXPECT_FALSE(missing.ERROR());
  EXPECT_EQ(missing.ERRORCODE(), 0);

  // Writing to a file opened for reading fails and says so.
  FILEOBJECT ro(dir / "none.txt");
  ro.OPEN(FILEOBJECT::FO_READ);
  EXPECT_EQ(ro.WRITE("x"), 0);
  EXPECT_EQ(ro.ERRORCODE(), EBADF);

  // CLOSE keeps the handle number, but the object never uses it again.
  const long long h = ro.FILEHANDLE();
  EXPECT_EQ(ro.CLOSE(), 0);
  EXPECT_EQ(ro.FILEHANDLE(), h);
  FILEOBJECT other(dir / "other.txt");
  ASSERT_EQ(other.CREATE(), h);  // the system hands the same number out again
  EXPECT_EQ(ro.WRITE("must not reach the other file"), 0);
  EXPECT_TRUE(ro.ERROR());
  // UPDATEERR takes over the thread's last file error.
  missing.UPDATEERR();
  EXPECT_EQ(missing.ERRORCODE(), EBADF);
  other.CLOSE();
  EXPECT_EQ(std::filesystem::file_size(dir / "other.txt"), 0u);

  missing.UPDATEERR();
  EXPECT_FALSE(missing.ERROR());
}
