// A set's and a formula's open where their data folder cannot be changed: on
// a disk mounted read-only they open to be looked at, and their saves are
// refused naming the folder; on a file system without file locks, where not
// even a read can be guarded, the open fails in the words of the log-on.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "multi_fixture.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "support/not_a_file.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class SetOpenDataFolder : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    three_formulas_to_choose();
    file = saved_set("MILL", {1, 2, 3}, *amounts);
  }
  void TearDown() override {
    folder_lock_testing::fault = nullptr;
    MultiMixTest::TearDown();
  }
  fs::path file;
};

// The folder mounted over itself read-only while the value lives (as root).
class ReadOnlyMount {
public:
  explicit ReadOnlyMount(const fs::path& folder) : folder_(folder) {
    std::string out;
    mounted_ = test::run_capture({"mount", "--bind", folder.string(), folder.string()}, &out) == 0;
    read_only_ = mounted_ && test::run_capture({"mount", "-o", "remount,bind,ro", folder.string()}, &out) == 0;
  }
  ~ReadOnlyMount() {
    std::string out;
    if (mounted_) test::run_capture({"umount", folder_.string()}, &out);
  }
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
  bool read_only() const { return read_only_; }

private:
  fs::path folder_;
  bool mounted_ = false, read_only_ = false;
};

// Everything in the folder as it is: regular files byte for byte, the rest by
// what it is.
std::map<fs::path, std::string> contents(const fs::path& folder) {
  std::map<fs::path, std::string> all;
  for (const auto& e : fs::directory_iterator(folder))
    all[e.path()] = e.is_regular_file() && !e.is_symlink() ? test::read_file(e.path()) : test::look_of(e.path());
  return all;
}

// A set and a formula in a data folder on a disk mounted read-only open to be
// looked at, as a set on a read-only stick does, with no box; their saves
// (Kaydet, and the one question of Kapat) are refused naming the folder with
// what to do, and nothing is written.
TEST_F(SetOpenDataFolder, OnAReadOnlyDiskASetAndAFormulaOpenToBeLookedAt) {
  const ReadOnlyMount disk(data_folder());
  if (!disk.read_only()) GTEST_SKIP() << "no folder can be mounted read-only here (the test needs root)";
  const auto before = contents(data_folder());
  const std::string refused = " kaydedilemedi: " + data_folder().string() +
                              " klasörü salt okunur bir diskte; oradaki dosyalar açılıp okunabilir, ama "
                              "değiştirilemez. Diski yazılabilir olarak bağlayınız ya da verileri yazılabilir bir "
                              "klasöre taşıyınız.";

  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  EXPECT_EQ(formula::mbset().members.size(), 3u);
  change_set("8", "16.000");
  script->clear();
  script->answer(MsgAnswer::Yes);  // were the formulas asked about
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Set" + refused});
  script->clear();
  script->answer(MsgAnswer::Yes);  // close without the changes
  EXPECT_TRUE(mm().FILECLOSE());
  EXPECT_EQ(box_texts(), std::vector<std::string>{
                             "MILL.QEN" + refused +
                             "\n\nSet, set dosyasındaki ve formüllerdeki değişiklikler kaydedilmeden kapatılsın mı?"});

  script->clear();
  ASSERT_TRUE(sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  formula::sb().mark_changed(formula::Formula::kIngredients);
  EXPECT_FALSE(sm().KAYDET());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"BR1.QXD" + refused});
  sm().CLOSEDATA();
  EXPECT_EQ(contents(data_folder()), before);
}

TEST_F(SetOpenDataFolder, OnAFileSystemWithoutLocksItFailsInTheLogOnsWords) {
  folder_lock_testing::fault = [&](const fs::path& lock, bool opening) {
    return !opening && lock == FolderLock::lock_file_of(data_folder()) ? ENOLCK : 0;
  };
  EXPECT_FALSE(mm().DOOPENFILE_MB(file.string()));
  EXPECT_EQ(box_texts(), std::vector<std::string>{
                             "MILL.QEN seti açılamadı: " + data_folder().string() +
                             " klasörü kilitlenemedi: klasörün bulunduğu dosya sistemi, iki programın aynı anda "
                             "yazmasını önleyen dosya kilitlerini desteklemiyor (bazı ağ klasörleri gibi), bu yüzden "
                             "klasörde değişiklik yapılamaz. Verileri yerel bir diskteki bir klasöre taşıyınız."});
  EXPECT_FALSE(mm().loaded());
}

} // namespace
