// Writing a text report and remembering it as the last report.
#include <gtest/gtest.h>

#include <fstream>

#include "common/folder_change.h"
#include "common/report_file.h"
#include "shared_tables/tables_fixture.h"
#include "support/test_env.h"

namespace zeva {
namespace {

using tables_test::TablesTest;

// A report is written in a change of its folder (the data folder here), as
// the programs' report commands begin one.
class ReportFile : public TablesTest {
protected:
  void SetUp() override {
    TablesTest::SetUp();
    std::string why;
    ASSERT_TRUE(change.begin(folder_set().DATAFOLDER, &why)) << why;
  }
  FolderChange change;
};

TEST_F(ReportFile, ReplacesTheWholeFileAndRemembersIt) {
  const std::filesystem::path file = folder_set().DATAFOLDER / "KARMA.TXT";
  std::ofstream(file) << std::string(5000, 'x');  // an earlier report
  const std::string text = "Rapor satırı 1\r\nÇözüm optimum\r\n";
  ASSERT_TRUE(RFILEANDTEXT(file, text, nullptr));
  EXPECT_EQ(zeva::test::read_file(file), text);
  EXPECT_EQ(last_report().CLASTREPFILE, file.string());
  EXPECT_EQ(last_report().CLASTREPTEXT, text);
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(ReportFile, FailedWriteKeepsTheLastReport) {
  const std::filesystem::path good = folder_set().DATAFOLDER / "A.TXT";
  ASSERT_TRUE(RFILEANDTEXT(good, "eski", nullptr));
  Notice box;
  EXPECT_FALSE(RFILEANDTEXT(root / "no-such-folder" / "B.TXT", "yeni", &box));
  EXPECT_TRUE(script->shown().empty());
  EXPECT_EQ(box.title, "Hata...");
  EXPECT_EQ(box.icon, MsgIcon::Stop);
  EXPECT_EQ(box.text, "Rapor dosyası oluşturma başarısız!\r\n\r\nSonra tekrar deneyiniz..");
  EXPECT_EQ(last_report().CLASTREPFILE, good.string());
  EXPECT_EQ(last_report().CLASTREPTEXT, "eski");
}

}  // namespace
}  // namespace zeva
