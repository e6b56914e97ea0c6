// A set's and a formula's open where their data folder cannot be changed: on
// a disk mounted read-only they open to be looked at, and their saves are
// refused naming the folder; on a file system without file locks, where not
// even a read can be guarded, the open fails in the words of the log-on; one
// that is a link is told as a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <vector>
#include <string>

#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "support/another_user.h"
#include "support/not_a_file.h"
#include "support/write_guard.h"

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
  std::string open_change_save(const std::vector<MsgAnswer>& closing);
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
  // Mounted writable again (the disk's write protection taken off).
  bool writable() {
    std::string out;
    return read_only_ && test::run_capture({"mount", "-o", "remount,bind,rw", folder_.string()}, &out) == 0;
  }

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
// what to do, and nothing is written. Once the disk is writable, a formula
// looked at is locked and saved as any other.
TEST_F(SetOpenDataFolder, OnAReadOnlyDiskASetAndAFormulaOpenToBeLookedAt) {
  ReadOnlyMount disk(data_folder());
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
  const fs::path formula = data_folder() / "BR1.QXD";
  ASSERT_TRUE(sm().DOOPENFILE_SB(formula.string())) << testing::PrintToString(box_texts());
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
  formula::sb().mark_changed(formula::Formula::kIngredients);
  EXPECT_FALSE(sm().KAYDET());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"BR1.QXD" + refused});
  EXPECT_EQ(contents(data_folder()), before);

  // The disk writable again, the formula looked at takes its lock as its
  // Kaydet begins, and is saved.
  ASSERT_TRUE(disk.writable());
  script->clear();
  EXPECT_TRUE(sm().KAYDET()) << testing::PrintToString(box_texts());
  EXPECT_TRUE(fs::exists(FileGuard::lock_file_of(formula))) << "locked as any formula open here";
  sm().CLOSEDATA();
}

// What a program does with the data folder's files: opens a formula, changes
// and saves it, closes it; opens the set, changes and saves it, closes it
// (Kapat's questions answered `closing`). Each step as it ended, with the
// boxes it showed.
std::string SetOpenDataFolder::open_change_save(const std::vector<MsgAnswer>& closing) {
  std::string steps;
  const auto step = [&](const std::string& what, bool done) {
    steps += what + (done ? ": yes\n" : ": no\n");
    for (const std::string& box : box_texts()) steps += "  " + box + "\n";
    script->clear();
  };
  script->clear();
  step("formula opened", sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string()));
  formula::sb().mark_changed(formula::Formula::kIngredients);
  step("formula saved", sm().KAYDET());
  sm().CLOSEDATA();
  step("set opened", mm().DOOPENFILE_MB(file.string()));
  change_set("8", "16.000");
  script->answer(MsgAnswer::Yes);  // the formulas, were they asked about
  step("set saved", mm().FILESAVE());
  for (const MsgAnswer a : closing) script->answer(a);
  step("set closed", mm().FILECLOSE());
  return steps;
}

// Where this user can only read the data folder, run as that user, a formula
// and a set open to be looked at, for a look needs only the read lock; their
// Kaydet is refused in words that say why and what to do, and nothing is
// written. The folder's lock file is one this user cannot write: another
// user's (0644, its program run first), or this user's own made read-only
// (0444); its saves are refused in the words of the lock. Or the folder
// itself is one this user cannot write (0555): it is named.
TEST_F(SetOpenDataFolder, WhereThisUserCanOnlyReadASetAndAFormulaOpenToBeLookedAt) {
  if (!test::as_root()) GTEST_SKIP() << "not root: no program can be run as another user";
  const test::PassableHome passable;
  std::string out;
  ASSERT_EQ(test::run_capture({"chown", "-R", "65534:65534", home.string()}, &out), 0) << out;
  const fs::path lock = FolderLock::lock_file_of(data_folder());
  const auto lock_words = [&](const std::string& whose) {
    return data_folder().string() + " klasörü kilitlenemedi: gizli kilit dosyası " + lock.string() + " (" + whose +
           ") bu kullanıcıca yazılamıyor, bu yüzden klasörde değişiklik yapılamaz. Bu klasörü kullanan programlar "
           "kapalıyken kilit dosyasını siliniz (ya da herkesin yazabileceği hale getiriniz) ve yeniden deneyiniz.";
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string refused;
    bool unwritable_folder;
  };
  const auto lock_file = [&](uid_t owner, mode_t mode) {
    return [&lock, owner, mode] {
      {
        const test::OutsideWrites earlier;
        ASSERT_TRUE(write_file_atomically(lock, ""));
      }
      ASSERT_EQ(::chown(lock.c_str(), owner, owner), 0);
      ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
    };
  };
  const Case cases[] = {
      {"another user's lock file", lock_file(0, 0644), lock_words("root kullanıcısının, izinleri 0644"), false},
      {"this user's own lock file, made read-only", lock_file(test::kNobody, 0444), lock_words("izinleri 0444"), false},
      {"a data folder this user cannot write",
       [&] { fs::permissions(data_folder(), fs::perms(0555), fs::perm_options::replace); },
       data_folder().string() + " klasörüne bu kullanıcının yazma izni yok; oradaki dosyalar açılıp okunabilir, ama "
                                "değiştirilemez. Klasörün sahibinden yazma izni isteyiniz ya da verileri yazılabilir "
                                "bir klasöre taşıyınız.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto before = contents(data_folder());
    // Kapat asks about the set file and the formulas; where the folder cannot
    // be written, it asks once whether to close without them.
    const std::string closed =
        c.unwritable_folder
            ? "  MILL.QEN kaydedilemedi: " + c.refused +
                  "\n\nSet, set dosyasındaki ve formüllerdeki değişiklikler kaydedilmeden kapatılsın mı?\n"
            : "  Açık set (MILL.QEN) dosyası verileri değişti!\n\nKaydetmek istiyor musunuz?\n"
              "  Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?\n";
    EXPECT_EQ(test::said_by_nobody([&] {
                return open_change_save(c.unwritable_folder ? std::vector<MsgAnswer>{MsgAnswer::Yes}
                                                            : std::vector<MsgAnswer>{MsgAnswer::No, MsgAnswer::No});
              }),
              "formula opened: yes\n"
              "formula saved: no\n"
              "  BR1.QXD kaydedilemedi: " + c.refused + "\n"
              "set opened: yes\n"
              "set saved: no\n"
              "  Set kaydedilemedi: " + c.refused + "\n"
              "set closed: yes\n" + closed);
    EXPECT_EQ(contents(data_folder()), before) << "nothing written";
    fs::permissions(data_folder(), fs::perms(0755), fs::perm_options::replace);
    fs::remove(lock);
  }
}

// A data folder that is a symbolic link is told as a link, once: the start
// says so as what it is, never as a program that stopped or a save left
// half-done; a formula and a set open through it with no box, and their saves
// are refused naming the link. Nothing is written through it.
TEST_F(SetOpenDataFolder, ADataFolderThatIsALinkIsToldAsALinkOnce) {
  const fs::path real = test::fresh_dir("gercek") / "Data";
  {
    const test::OutsideWrites user;
    fs::rename(data_folder(), real);
    fs::create_directory_symlink(real, data_folder());
  }
  const std::string link = data_folder().string() + ": klasör değil, sembolik bağlantı! Güvenlik nedeniyle kullanılmadı.";
  Notice failure, settled;
  ASSERT_TRUE(startup::choose_farm("Temel", &failure, &settled)) << failure.text;
  EXPECT_EQ(settled.title, "Uyarı...");
  EXPECT_EQ(settled.text, link + " Bu klasördeki formüller ve setler açılıp okunabilir, ama kaydedilemez; yerine bu "
                                 "kullanıcının gerçek bir klasörünü koyunuz.");
  const auto before = contents(real);
  EXPECT_EQ(open_change_save({MsgAnswer::No, MsgAnswer::No}),
            "formula opened: yes\n"
            "formula saved: no\n"
            "  BR1.QXD kaydedilemedi: " + link + "\n"
            "set opened: yes\n"
            "set saved: no\n"
            "  Set kaydedilemedi: " + link + "\n"
            "set closed: yes\n"
            "  Açık set (MILL.QEN) dosyası verileri değişti!\n\nKaydetmek istiyor musunuz?\n"
            "  Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?\n");
  EXPECT_EQ(contents(real), before) << "nothing written through the link";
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
