// A set's open where its data folder cannot be changed: on a disk mounted
// read-only, where no formula opens, the folder is named with why; on a file
// system without file locks, the open fails in the words of the log-on.
#include <gtest/gtest.h>

#include <cerrno>

#include "multi_fixture.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"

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

TEST_F(SetOpenDataFolder, OnAReadOnlyDiskTheDataFolderIsNamedWithWhy) {
  const ReadOnlyMount disk(data_folder());
  if (!disk.read_only()) GTEST_SKIP() << "no folder can be mounted read-only here (the test needs root)";
  EXPECT_FALSE(mm().DOOPENFILE_MB(file.string()));
  const std::string read_only = os_error_text(EROFS);
  std::string lines;
  for (const char* code : {"1", "2", "3"})
    lines += std::string(lines.empty() ? "" : "\r\n") + "BR-" + code + "(BR" + code + ".QXD): Dosyaya erişim engellendi: BR" +
             code + ".QXD: dosya açılamadı (" + read_only + ")";
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Yeter sayıda formül okunmadı...\r\n\r\n" + data_folder().string() +
                                                  " veri klasörüne yazılamıyor (" + read_only +
                                                  "); setin formülleri açılamadı.\r\n\r\n" + lines});
  EXPECT_FALSE(mm().loaded());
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
