#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/file_functions.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
TEST(FileFunctions, PathPieces) {
  EXPECT_EQ(GETFILENAME("/data/F.QXD"), "F.QXD");
  EXPECT_EQ(GETFILENAME("F.QXD"), "F.QXD");
  EXPECT_EQ(GETFILENAME2(fs::path("/data/yem 1.QXD")), "yem 1.QXD");
  EXPECT_EQ(SFILEEXT("X.QXD"), ".QXD");
  EXPECT_EQ(SFILEEXT("  /d/X.QXD  "), ".QXD"); // trims first
  EXPECT_EQ(SFILEEXT("X.DB"), "");
  EXPECT_EQ(SFILEEXT("X.HTML"), "");
  EXPECT_EQ(SFILEBASE("/data/F"), "/data/F");
  EXPECT_EQ(SFILEBASE(" /data/F.QXD"), " /data/F");
  EXPECT_EQ(SFILEBASE("/a.QXD/b.QXD"), "/a.QXD/b"); // the last occurrence
  EXPECT_EQ(SCHARFROMBASE("/Data/yem.1.qxd"), "/Data/YEM_1.qxd");
  EXPECT_EQ(SCHARFROMBASE("/veri/içerik:x.qen"), "/veri/İÇERİK_X.qen");
  EXPECT_TRUE(ISSAMEFILE("/d/x.qxd", "/d/x.QXD"));
  EXPECT_FALSE(ISSAMEFILE("/D/X.QXD", "/d/x.qxd"));
}

TEST(FileFunctions, NamesOfTheOpenDataSet) {
  EXPECT_EQ(PROBFILENAME_SB(""), "Adsız");
  EXPECT_EQ(PROBFILENAME_SB("/v/Data/Buzağı.QXD"), "Buzağı");
  EXPECT_EQ(PROBFILEBASE_SB("/v/Data/Buzağı.QXD"), "/v/Data/Buzağı");
  EXPECT_EQ(PROBFILEDIR_SB("", "/v/Data"), "/v/Data");
  EXPECT_EQ(PROBFILEDIR_SB("/v/Data/sub/B.QXD", "/v/Data"), "/v/Data/sub");
  EXPECT_EQ(MB_PROBFILEBASE("", "/v/Data"), "/v/Data/Adsız");
  EXPECT_EQ(MB_PROBFILEBASE("/v/Data/Set1.QEN", "/v/Data"), "/v/Data/Set1");
  EXPECT_EQ(PROBFILENAME_MB(""), "Adsız");
  EXPECT_EQ(PROBFILENAME_MB("/v/Data/Set1.QEN"), "Set1");
  EXPECT_EQ(PROBFILEDIR_MB("/v/Data/Set1.QEN", "/x"), "/v/Data");
  EXPECT_EQ(PROBFILEBASE("/v/Data/Set1.QEN"), "/v/Data/Set1");
}

TEST(FileFunctions, DeletingTablesWithTheirCompanions) {
  fs::path dir = test::fresh_dir("del");
  write_text(dir / "ZVAFEEDKOD.DBF", "t");
  write_text(dir / "ZVAFEEDKOD.CDX", "i");
  write_text(dir / "ZVAFEEDKOD.FPT", "m");
  write_text(dir / "OTHER.DBF", "o");
  chmod((dir / "ZVAFEEDKOD.DBF").c_str(), 0444);
  EXPECT_TRUE(SFDELETE(dir / "ZVAFEEDKOD.DBF"));
  EXPECT_FALSE(fs::exists(dir / "ZVAFEEDKOD.DBF"));
  EXPECT_FALSE(fs::exists(dir / "ZVAFEEDKOD.CDX"));
  EXPECT_FALSE(fs::exists(dir / "ZVAFEEDKOD.FPT"));
  EXPECT_TRUE(fs::exists(dir / "OTHER.DBF"));
  EXPECT_TRUE(SFDELETE(dir / "MISSING.DBF")); // gone already

  // A table copied from Windows in other letter case is still found.
  write_text(dir / "zvarefmat.dbf", "t");
  write_text(dir / "zvarefmat.cdx", "i");
  EXPECT_TRUE(SFDELETE(dir / "ZVAREFMAT.DBF"));
  EXPECT_TRUE(fs::is_empty(dir) || fs::exists(dir / "OTHER.DBF"));
  EXPECT_FALSE(fs::exists(dir / "zvarefmat.cdx"));

  EXPECT_FALSE(SFDELETEX(dir / "MISSING.TXT"));
  EXPECT_TRUE(SFDELETEX(dir / "OTHER.DBF"));
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(FileFunctions, CopyingATableReplacesTheTargetSetWhole) {
  fs::path dir = test::fresh_dir("copy");
  write_text(dir / "SRC.DBF", "new table");
  write_text(dir / "SRC.CDX", "new index");
  write_text(dir / "DST.DBF", "old table");
  write_text(dir / "DST.CDX", "old index");
  write_text(dir / "DST.FPT", "stale memo");
  EXPECT_TRUE(SFCOPY(dir / "SRC.DBF", dir / "DST.DBF"));
  EXPECT_EQ(zeva::test::read_file(dir / "DST.DBF"), "new table");
  EXPECT_EQ(zeva::test::read_file(dir / "DST.CDX"), "new index");
  EXPECT_FALSE(fs::exists(dir / "DST.FPT")); // a companion the source lacks must not survive
  EXPECT_EQ(zeva::test::read_file(dir / "SRC.DBF"), "new table");
  EXPECT_FALSE(SFCOPY(dir / "NONE.DBF", dir / "X.DBF"));
  EXPECT_FALSE(fs::exists(dir / "X.DBF"));

  // A failed copy leaves the previous target whole.
  write_text(dir / "T.DBF", "keep");
  EXPECT_FALSE(SFCOPY(dir / "SRC.DBF", dir / "no-such-folder" / "T.DBF"));
  EXPECT_EQ(zeva::test::read_file(dir / "T.DBF"), "keep");
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".tmp-") != std::string::npos;
  EXPECT_EQ(n, 0);
}

TEST(FileFunctions, ClearingReadOnlyAndDeletingByPattern) {
  fs::path dir = test::fresh_dir("attr");
  write_text(dir / "a.txt", "");
  chmod((dir / "a.txt").c_str(), 0444);
  EXPECT_TRUE(FACLEARRO(dir / "a.txt"));
  struct stat st {};
  ASSERT_EQ(stat((dir / "a.txt").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_FALSE(FACLEARRO(dir / "missing.txt"));

  write_text(dir / "b.TXT", "");
  write_text(dir / "c.pdf", "");
  EXPECT_TRUE(DELETEFILES(dir, "*.txt"));
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_FALSE(fs::exists(dir / "b.TXT"));
  EXPECT_TRUE(fs::exists(dir / "c.pdf"));
  EXPECT_FALSE(DELETEFILES(dir, std::vector<std::string>{"c.pdf", "missing"}));
  EXPECT_FALSE(fs::exists(dir / "c.pdf"));
  EXPECT_FALSE(DELETEFILES(dir, std::vector<std::string>{"../x"}));
  EXPECT_TRUE(DELETEFILES(dir, std::vector<std::string>{}));
  EXPECT_FALSE(DELETEFILES("", "*.*"));
}

TEST(FileFunctions, FoldersAndDrives) {
  fs::path dir = test::fresh_dir("isdir");
  write_text(dir / "f", "");
  fs::path before = fs::current_path();
  EXPECT_TRUE(ISDIR(dir));
  EXPECT_FALSE(ISDIR(dir / "f"));
  EXPECT_FALSE(ISDIR(dir / "none"));
  EXPECT_FALSE(ISDIR(""));
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_TRUE(ISDRIVEREADY(dir));
  EXPECT_FALSE(ISDRIVEREADY(dir / "none"));
}

} // namespace
} // namespace zeva
