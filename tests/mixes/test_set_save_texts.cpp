// What a set's save says when it fails: a failure of the data folder or of
// the save's record names the set and the folder, not a file that did not fail;
// an undo that could not finish promises what the next settling really does.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
#include "support/killed_child.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

constexpr const char* kNoneChanged = "\r\n\r\nSetin dosyalarından hiçbiri değiştirilmedi.";

// IKILI.QEN, a set of the three formulas, in a folder of its own.
class SetSaveTexts : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    mm().hooks.overwrite_changed = [](const fs::path&) { return false; };
    set_name = "IKILI";
    ASSERT_TRUE(mm().FILENEW());
    script->answer(MsgAnswer::Yes);  // the set file
    ASSERT_TRUE(mm().FILECLOSE());
    script->clear();
    fs::rename(data_folder() / "IKILI.QEN", file);
  }
  void TearDown() override {
    replace_set_testing::step = nullptr;
    io_testing::fault = nullptr;
    file_guard_testing::lock_file_fault = nullptr;
    MultiMixTest::TearDown();
  }

  fs::path br(int n) const { return data_folder() / ("BR" + std::to_string(n) + ".QXD"); }
  // The set opened and changed, its file and formulas to be saved.
  void open_and_change() {
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    change_set("12", "16.250");
    script->clear();
  }
  // Every file of the set's folder and the data folder, byte for byte.
  std::map<fs::path, std::string> on_disk() const {
    std::map<fs::path, std::string> all;
    for (const fs::path& folder : {sets, data_folder()})
      for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) all[e.path()] = test::read_file(e.path());
    return all;
  }
  std::string error_box() {
    std::string text;
    for (const MessageBoxRequest& b : script->shown())
      if (b.title == "Hata...") text = b.text;
    return text;
  }
  static std::vector<std::string> hidden_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
  }
  // The file as another program would write it: the same table, another date in its head.
  static std::string theirs(const fs::path& f) {
    std::string bytes = test::read_file(f);
    bytes[3] = bytes[3] == 1 ? 2 : 1;
    return bytes;
  }
  static void put(const fs::path& f, const std::string& bytes) {
    std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
  }

  const fs::path sets = test::fresh_dir("Setler");
  const fs::path file = sets / "IKILI.QEN";
};

} // namespace

// The data folder's sync failing at the save's record or after the second
// names: no file failed, so none is named; the box names the set and the
// folder, and every file is as it was.
TEST_F(SetSaveTexts, AFailureOfTheDataFolderNamesTheSetAndTheFolder) {
  struct Case {
    const char* what;
    int nth;  // which sync of the data folder fails
    std::string reason;
  };
  const std::string eio = os_error_text(EIO);
  const Case cases[] = {{"at the record", 1, "kaydetmenin kaydı yazılamadı: " + eio}, {"after the second names", 2, eio}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_and_change();
    const auto before = on_disk();
    script->answer(MsgAnswer::Yes);  // the formulas
    {
      int seen = 0;
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
        std::error_code ec;
        return s == io_testing::Step::Sync && fs::equivalent(p, data_folder(), ec) && ++seen == c.nth ? EIO : 0;
      });
      EXPECT_FALSE(mm().FILESAVE());
    }
    EXPECT_EQ(error_box(), "Set kaydedilemedi! : " + data_folder().string() + ": " + c.reason + kNoneChanged);
    EXPECT_EQ(on_disk(), before);
    EXPECT_EQ(hidden_in(data_folder()), std::vector<std::string>{});
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// An undo stopped only by files another program changed meanwhile (the set
// file written over, a formula too) lists them apart and says that the next
// settling ends the save and leaves them; one stopped by a file that could not
// be written says the save is undone once the files can be written. The next
// open of the set does what was said.
TEST_F(SetSaveTexts, AnUndoThatCouldNotFinishPromisesWhatTheNextSettlingDoes) {
  const std::string when = "(set yeniden kaydedilirken, set ya da işletme yeniden açılırken)";
  auto listed = [](const std::vector<fs::path>& files) {
    std::string text;
    for (const fs::path& f : files) text += "\r\n    " + f.string();
    return text;
  };
  for (const bool unwritable : {false, true}) {
    SCOPED_TRACE(unwritable ? "a file could not be written" : "another program's files");
    open_and_change();
    const auto before = on_disk();
    std::map<fs::path, std::string> after = before;  // once the next open settled the save
    script->answer(MsgAnswer::Yes);  // the formulas
    bool failed = false;
    {
      std::unique_ptr<test::ScopedIoFault> fault;
      if (unwritable) {
        fault = std::make_unique<test::ScopedIoFault>(test::undo_cannot_finish(file, br(1), &failed, 1));
      } else {
        replace_set_testing::step = [&](const std::string& s) {
          if (!s.starts_with("deliver ")) return;
          for (const fs::path& f : {file, br(1)}) put(f, after[f] = theirs(f));
        };
      }
      EXPECT_FALSE(mm().FILESAVE());
      replace_set_testing::step = nullptr;
    }
    EXPECT_EQ(failed, unwritable);
    const std::string changed = file.string() + ": başka bir programca değiştirildi\r\n" + br(1).string() +
                                ": başka bir programca değiştirildi";
    const std::string expected =
        unwritable ? "IKILI.QEN dosyası kaydedilemedi! : " + file.string() + ": " + os_error_text(EIO) + "\r\n" +
                         br(1).string() + ": " + os_error_text(EIO) +
                         "\r\n\r\nKaydetme yarıda kaldı ve geri alınamadı.\r\nYeni halleriyle:" + listed({br(1)}) +
                         "\r\nÖnceki halleriyle:" + listed({br(2), br(3), file}) +
                         "\r\n\r\nProgram, dosyalar yazılabilir olunca " + when + " kaydetmeyi geri alacak."
                   : "IKILI.QEN dosyası kaydedilemedi! : " + changed +
                         "\r\n\r\nKaydetme yarıda kaldı ve geri alınamadı.\r\nÖnceki halleriyle:" +
                         listed({br(2), br(3)}) + "\r\nBaşka bir programca değiştirilmiş (dokunulmadı):" +
                         listed({br(1), file}) + "\r\n\r\nProgram, kaydetmeyi bir sonraki fırsatta " + when +
                         " sonlandıracak; başka bir programca değiştirilmiş dosyalar oldukları gibi kalacak.";
    EXPECT_EQ(error_box(), expected);

    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});  // closed without its changes
    ASSERT_TRUE(mm().FILECLOSE());
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    ASSERT_FALSE(box_texts().empty());
    const std::string settled = box_texts()[0];
    EXPECT_TRUE(settled.starts_with("Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı.")) << settled;
    EXPECT_EQ(settled.find(br(1).string()) != std::string::npos, !unwritable) << "left as found, and named";
    EXPECT_EQ(on_disk(), after);
    script->clear();
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(hidden_in(data_folder()), std::vector<std::string>{});
    for (const auto& [f, bytes] : before) put(f, bytes);
  }
}
