#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/file_attributes.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

TEST(FileAttributes, LettersAndBits) {
  EXPECT_EQ(FILEATTRIBUTES::STRING2DW("RH"), 0x3u);
  EXPECT_EQ(FILEATTRIBUTES::STRING2DW("Rh"), 0x1u); // lower-case h is no code
  EXPECT_EQ(FILEATTRIBUTES::STRING2DW("E"), 0x40u);
  EXPECT_EQ(FILEATTRIBUTES::STRING2DW("N"), 0x80u);
  EXPECT_EQ(FILEATTRIBUTES::STRING2DW("RRr"), 0x401u);
  EXPECT_EQ(FILEATTRIBUTES::DW2STRING(0x40), "");
  EXPECT_EQ(FILEATTRIBUTES::DW2STRING(0x400), "Or");
  EXPECT_EQ(FILEATTRIBUTES::DW2STRING(0x80), "");
  EXPECT_EQ(FILEATTRIBUTES::DW2STRING(0xFFFFFFFFu), "TCAOSHDRrs");
}

TEST(FileAttributes, LinuxFileStateAndClearingReadOnly) {
  fs::path dir = test::fresh_dir("fa");
  EXPECT_EQ(FILEATTRIBUTES(dir / "missing").DWATTRIBUTES, kInvalidFileAttributes);
  EXPECT_EQ(FILEATTRIBUTES(dir / "missing").CATTRIBUTES, "TCAOSHDRrs");
  FILEATTRIBUTES missing(dir / "missing");
  EXPECT_FALSE(missing.CLEARRO());

  std::ofstream(dir / "plain.dbf") << "x";
  FILEATTRIBUTES plain(dir / "plain.dbf");
  EXPECT_EQ(plain.DWATTRIBUTES, 0x80u);
  EXPECT_EQ(plain.CATTRIBUTES, "");

  std::ofstream(dir / ".hidden.dbf") << "x";
  chmod((dir / ".hidden.dbf").c_str(), 0444);
  FILEATTRIBUTES ro(dir / ".hidden.dbf");
  EXPECT_EQ(ro.CATTRIBUTES, "HR");
  EXPECT_TRUE(ro.CLEARRO());
  EXPECT_EQ(ro.CATTRIBUTES, "H"); // the name still begins with a point
  struct stat st {};
  stat((dir / ".hidden.dbf").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  FILEATTRIBUTES again(dir / "plain.dbf");
  EXPECT_TRUE(again.FASET("RA"));
  EXPECT_EQ(again.CATTRIBUTES, "R");
  stat((dir / "plain.dbf").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0222, 0u);

  EXPECT_EQ(FILEATTRIBUTES(dir).CATTRIBUTES, "D");
  fs::create_symlink(dir / "plain.dbf", dir / "link");
  EXPECT_EQ(FILEATTRIBUTES(dir / "link").CATTRIBUTES, "ORr"); // a link to the read-only file
}

} // namespace
} // namespace zeva
