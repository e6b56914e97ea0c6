// A user's own files named like the program's leftovers (a lock file, a
// writer's temporary) in the data folder, in the farm's folder, in the work
// folder Temp_Data, in the folder of a set on a stick and beside a backup copy
// of the set: the start, a list report, the open of the set, its Kaydet and
// close, and the open of the copy keep each with its bytes and tell no save
// cut off for them, while the program's own leftovers still go (a list
// report's when the report is written again).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "multi_fixture.h"
#include "startup/startup.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class UserFilesKept : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
  }
};

} // namespace

TEST_F(UserFilesKept, NoUserFileNamedLikeALeftoverIsRemovedOrToldAsASaveCutOff) {
  const auto put = [](const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };
  const fs::path stick = test::fresh_dir("USB") / "Setler", backups = test::fresh_dir("yedek");
  fs::create_directory(stick);
  const fs::path set = stick / "MILL.QEN", copy = backups / "MILL.QEN";
  fs::rename(saved_set("MILL", {1, 2, 3}, *amounts), set);
  fs::copy_file(set, copy);
  const fs::path data = data_folder(), work = folder_set().DATAROOT / "Temp_Data";
  fs::create_directories(work);
  struct UserFile {
    fs::path path;
    std::string bytes, named;  // what a box would name it by
  };
  const std::vector<UserFile> users = {
      {data / ".~notlarim.lock", "notlarım", "notlarim"},
      {data / ".notlar.~zvQwErTy", "notlar", "notlar"},
      {data.parent_path() / ".okunacak.~zvRoOt12", "okunacak", "okunacak"},  // the base farm's folder
      {stick / ".~NOT.TXT.lock", "not", "NOT.TXT"},
      {stick / ".NOT.TXT.~zvAbC123", "not", "NOT.TXT"},
      {backups / ".~benim.lock", "benim", "benim"},
      {work / ".notlar.~zvQwErTy", "notlar", "notlar"},
      {work / ".RAPOR.TXT.~zvAbC123", "rapor", "RAPOR.TXT"},
  };
  for (const UserFile& u : users) put(u.path, u.bytes);
  // The program's own: a formula's write and the set file's cut off by a kill,
  // and a lock file a killed program left.
  const fs::path formula_temp = data / ".BR2.QXD.~zvKiLl3d", set_temp = stick / ".MILL.QEN.~zvKiLl3d",
                 stale_lock = data / ".~BR3.QXD.lock", table_temp = data.parent_path() / ".ZVAFEEDKOD.DBF.~zvKiLl3d",
                 work_table_temp = work / ".ZVAREFMAT.DBF.~zvKiLl3d",
                 report_temp = work / ".Yem_Maddesi_Fiyat_Listesi.TXT.~zvKiLl3d";
  for (const fs::path& f : {formula_temp, set_temp, table_temp, work_table_temp, report_temp}) put(f, "yarım");
  put(stale_lock, "");

  const std::vector<std::pair<std::string, std::function<void(std::vector<std::string>*)>>> events = {
      {"a start's settling",
       [&](std::vector<std::string>* said) {
         Notice failure, settled;
         std::vector<WaitingSave> waiting;
         ASSERT_TRUE(startup::choose_farm(kBaseFarm, &failure, &settled, &waiting)) << failure.text;
         said->push_back(settled.text);
         EXPECT_FALSE(fs::exists(formula_temp));
         EXPECT_FALSE(fs::exists(stale_lock));
         EXPECT_FALSE(fs::exists(table_temp));
         EXPECT_FALSE(fs::exists(work_table_temp));
         EXPECT_TRUE(fs::exists(report_temp)) << "left to the report's writer";
         EXPECT_NE(settled.text.find("kesilmişti"), std::string::npos) << settled.text;
         EXPECT_NE(settled.text.find("BR2.QXD"), std::string::npos) << settled.text;
       }},
      {"a list report written again",
       [&](std::vector<std::string>*) {
         ASSERT_TRUE(sm().DOHMFIATLIST()) << testing::PrintToString(box_texts());
         EXPECT_FALSE(fs::exists(report_temp));
       }},
      {"the open of the set",
       [&](std::vector<std::string>*) {
         ASSERT_TRUE(mm().DOOPENFILE_MB(set.string())) << testing::PrintToString(box_texts());
         EXPECT_FALSE(fs::exists(set_temp));
       }},
      {"a Kaydet of the set",
       [&](std::vector<std::string>*) {
         change_set("12", "17.250");
         script->answer(MsgAnswer::Yes);  // the formulas
         ASSERT_TRUE(mm().FILESAVE()) << testing::PrintToString(box_texts());
       }},
      {"the close of the set", [&](std::vector<std::string>*) { ASSERT_TRUE(mm().FILECLOSE()); }},
      {"the open of the backup copy",
       [&](std::vector<std::string>*) {
         ASSERT_TRUE(mm().DOOPENFILE_MB(copy.string())) << testing::PrintToString(box_texts());
         ASSERT_TRUE(mm().FILECLOSE());
       }},
  };
  for (const auto& [what, event] : events) {
    SCOPED_TRACE(what);
    script->clear();
    std::vector<std::string> said;
    event(&said);
    for (const std::string& text : box_texts()) said.push_back(text);
    for (const UserFile& u : users) {
      EXPECT_TRUE(fs::is_regular_file(u.path) && test::read_file(u.path) == u.bytes) << u.path;
      for (const std::string& text : said) EXPECT_EQ(text.find(u.named), std::string::npos) << text;
    }
  }
  EXPECT_NE(test::read_file(set), test::read_file(copy)) << "the Kaydet wrote the set file on the stick";
}
