// What a set's save says when it fails, and what it leaves beside a new set
// file: a failure of the data folder or of the save's record names the set and
// the folder, not a file that did not fail; an undo that could not finish
// promises what the next settling really does; a Farklı Kaydet into a new name
// makes no lock file there before the file exists, and fails with every file
// old when another program takes the name meanwhile; a target being saved by
// another program is told so; what stands at a lock file's name is named for
// the user to clear. And what a later settling says of a save that
// died or waits: a save cut off before its record, a set file that cannot be
// written now (and why, in the start's line), a first save into an empty folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>

#include "common/settled_sets.h"
#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/replace_set.h"
#include "support/io_fault.h"
#include "support/killed_child.h"
#include "support/other_program.h"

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
    mm().hooks.overwrite_changed = [](const std::vector<fs::path>&) { return false; };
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
    file_guard_testing::save_wait_ms = 5000;
    MultiMixTest::TearDown();
  }

  fs::path br(int n) const { return data_folder() / ("BR" + std::to_string(n) + ".QXD"); }
  // The set opened and changed, its file and formulas to be saved.
  void open_and_change() {
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    change_set("12", "16.250");
    script->clear();
  }
  // The set opened, changed and saved with its formulas into `target` by a
  // Farklı Kaydet killed at the named step `step`.
  void save_as_killed_at(const fs::path& target, const std::string& step) {
    bool killed = false;
    test::run_killed_at_step(
        [&] {
          mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
          script->answer(MsgAnswer::Yes);  // the formulas
          mm().FILESAVEAS();
        },
        step, &killed, [&] { open_and_change(); });
    ASSERT_TRUE(killed) << step;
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
// be written says the save is undone once the files can be written. Kapat,
// which settles before its questions, does what was said and tells it.
TEST_F(SetSaveTexts, AnUndoThatCouldNotFinishPromisesWhatTheNextSettlingDoes) {
  const std::string when = "(set yeniden kaydedilirken ya da kapatılırken, set ya da işletme yeniden açılırken)";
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
    ASSERT_FALSE(box_texts().empty());
    const std::string settled = box_texts()[0];
    EXPECT_TRUE(settled.starts_with("Daha önce yarıda kalan bir kaydetme şimdi sonuçlandırıldı.")) << settled;
    EXPECT_EQ(settled.find(br(1).string()) != std::string::npos, !unwritable) << "left as found, and named";
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    EXPECT_EQ(on_disk(), after);
    for (const std::string& box : box_texts()) EXPECT_EQ(box.find("Daha önce"), std::string::npos) << "settled once";
    script->clear();
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(hidden_in(data_folder()), std::vector<std::string>{});
    for (const auto& [f, bytes] : before) put(f, bytes);
  }
}

// A Farklı Kaydet into a name nothing stands at makes no lock file there before
// its file is written: killed before (at the commit point) or after it (the
// set file then written by the next settling of the data folder), it leaves
// none in that folder, which no settling cleans of lock files.
TEST_F(SetSaveTexts, AFarkliKaydetKilledBeforeItsNewFileExistsLeavesNoLockFileBesideIt) {
  const fs::path target = sets / "YENI.QEN";
  for (const std::string step : {"commit", "put BR1.QXD"}) {
    SCOPED_TRACE("killed at " + step);
    save_as_killed_at(target, step);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(fs::symlink_status(FileGuard::lock_file_of(target))));
    std::string why;
    ASSERT_TRUE(formula::settle_data_folder(data_folder(), &why)) << why;
    EXPECT_EQ(fs::exists(target), step != "commit") << "past the commit point the settling writes it";
    EXPECT_FALSE(fs::exists(fs::symlink_status(FileGuard::lock_file_of(target))));
    fs::remove(target);
  }
}

// Another program puts a file under the new name while the Farklı Kaydet (or
// a new set's first save, in the data folder) is at work: before the save
// measures it, between the set file's checks (with the formulas), or while
// the set file alone is written. Nothing of it is overwritten, the save fails
// with every file old, says so and what the user can do, and the set stays on
// its file.
TEST_F(SetSaveTexts, ANewSetFileWhoseNameAnotherProgramTakesMeanwhileFailsWithEveryFileOld) {
  const std::string other = "başka bir programın dosyası";
  struct Case {
    const char* what;
    bool new_set;  // a new set's first save (else Farklı Kaydet of IKILI into its folder)
    MsgAnswer formulas;
    bool at_delivery;  // else at the save's first write
  };
  const Case cases[] = {{"at the save's first write", false, MsgAnswer::Yes, false},
                        {"between the set file's checks", false, MsgAnswer::Yes, true},
                        {"the set file alone, at its first write", false, MsgAnswer::No, false},
                        {"a new set's first save, at its first write", true, MsgAnswer::Yes, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = (c.new_set ? data_folder() : sets) / "YENI.QEN";
    if (c.new_set) {
      ASSERT_TRUE(mm().FILENEW());
      change_set("12", "16.250");
      set_name = "YENI";
      script->clear();
    } else {
      open_and_change();
      mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
    }
    const auto before = on_disk();
    script->answer(c.formulas);
    bool taken = false;
    auto take = [&] {
      if (!taken) put(target, other);
      taken = true;
    };
    replace_set_testing::step = [&](const std::string& s) {
      if (c.at_delivery && s.starts_with("deliver ")) take();
    };
    {
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path&) {
        if (!c.at_delivery && s == io_testing::Step::Write) take();
        return 0;
      });
      EXPECT_FALSE(c.new_set ? mm().FILESAVE() : mm().FILESAVEAS());
    }
    replace_set_testing::step = nullptr;
    ASSERT_TRUE(taken);
    // Made, not changed, and nothing of the set written: said also of the set file saved alone.
    EXPECT_EQ(error_box(), "YENI.QEN dosyası kaydedilemedi! : " + target.string() +
                               ": kaydetme sırasında başka bir programca oluşturuldu" + kNoneChanged +
                               " Seti Farklı Kaydet ile başka bir adla kaydediniz ya da bu dosyanın yerine kaydetmek "
                               "için aynı adı yeniden seçiniz.");
    auto now = on_disk();
    EXPECT_EQ(now[target], other);
    now.erase(target);
    EXPECT_EQ(now, before);
    EXPECT_EQ(mm().set_file(), c.new_set ? fs::path() : file);
    EXPECT_FALSE(fs::exists(fs::symlink_status(FileGuard::lock_file_of(target))));
    EXPECT_EQ(hidden_in(data_folder()), std::vector<std::string>{});
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
    fs::remove(target);
  }
}

// The new file written, its lock cannot be had: the save stands, the user is
// told why, and the set lives in its new file.
TEST_F(SetSaveTexts, ANewFileThatCannotBeLockedOnceWrittenIsTheSetsAllTheSame) {
  const fs::path target = sets / "YENI.QEN";
  open_and_change();
  mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
  script->answer(MsgAnswer::Yes);  // the formulas
  file_guard_testing::lock_file_fault = [&](const fs::path& lock) {
    return lock == FileGuard::lock_file_of(target) ? EACCES : 0;
  };
  EXPECT_TRUE(mm().FILESAVEAS());
  file_guard_testing::lock_file_fault = nullptr;
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts().back(), "YENI.QEN kaydedildi; ancak set bu dosyada başka programlara karşı korunmuyor: gizli "
                                "kilit dosyası .~YENI.QEN.lock oluşturulamadı (" +
                                    os_error_text(EACCES) +
                                    "). Set kapanana dek başka bir program da onu açıp kaydedebilir; seti kapatıp "
                                    "yeniden açınız (kilit alınabildiğinde set yeniden korunur).");
  EXPECT_EQ(mm().set_file(), target);
  EXPECT_TRUE(fs::exists(target));
  script->clear();
  ASSERT_TRUE(mm().FILECLOSE());
}

// Something that is no regular file at the new set file's lock name (a folder
// left on a stick, a link, a FIFO): the save stands, and its warning names the
// thing and says what to do first; until it is gone the set opens nowhere and
// the refusal says the same; once it is gone the set opens, locked again.
TEST_F(SetSaveTexts, WhatStandsAtASetFilesLockNameIsNamedUntilTheUserClearsIt) {
  struct Thing {
    const char* what;
    const char* words;
    std::function<void(const fs::path&)> make;
  };
  const Thing things[] = {
      {"a folder", "bir klasör", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link", "bir sembolik bağlantı",
       [this](const fs::path& p) {
         put(sets / "notlar.lock", "");
         fs::create_symlink(sets / "notlar.lock", p);
       }},
      {"a FIFO", "bir adlandırılmış boru (FIFO)", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  int n = 3;
  for (const Thing& thing : things) {
    SCOPED_TRACE(thing.what);
    const std::string name = "YENI" + std::to_string(n++) + ".QEN";
    const fs::path target = sets / name, lock = FileGuard::lock_file_of(target);
    thing.make(lock);
    const std::string taken = std::string("gizli kilit dosyasının yerinde ") + thing.words + " var: " +
                              lock.string() + ". Onu siliniz ya da adını değiştiriniz";
    open_and_change();
    mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
    script->answer(MsgAnswer::Yes);  // the formulas
    EXPECT_TRUE(mm().FILESAVEAS());
    ASSERT_FALSE(box_texts().empty());
    EXPECT_EQ(box_texts().back(), name + " kaydedildi; ancak set bu dosyada başka programlara karşı korunmuyor: " +
                                      taken + "; sonra seti kapatıp yeniden açınız: set böylece yeniden korunur. O "
                                              "zamana dek başka bir program da seti açıp kaydedebilir.");
    EXPECT_EQ(mm().set_file(), target);
    script->clear();
    ASSERT_TRUE(mm().FILECLOSE());

    EXPECT_FALSE(mm().DOOPENFILE_MB(target.string()));
    EXPECT_EQ(box_texts(), std::vector<std::string>{name + " veri dosyası açılamadı! : " + name +
                                                    " dosyası kilitlenemedi: " + taken + "."});
    EXPECT_FALSE(mm().loaded());
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));

    fs::remove(lock);
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(target.string())) << testing::PrintToString(box_texts());
    FileGuard theirs;
    std::string why;
    EXPECT_FALSE(theirs.attach(target, FileGuard::Use::Shared, &why));
    EXPECT_EQ(why, name + " dosyası başka bir programda açık; o programda kapatıp yeniden deneyiniz.");
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// A link at a formula's lock name: the set's Kaydet is refused before anything
// is written, naming the link and what to do.
TEST_F(SetSaveTexts, ALinkAtAFormulasLockNameRefusesTheSetsSaveAndNamesIt) {
  const fs::path lock = FileGuard::lock_file_of(br(1));
  fs::create_symlink(data_folder() / "yok.lock", lock);
  open_and_change();
  const auto before = on_disk();
  script->answer(MsgAnswer::Yes);  // the formulas
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(error_box(), "BR1.QXD dosyası kaydedilemedi! : BR1.QXD dosyası kilitlenemedi: gizli kilit dosyasının "
                         "yerinde bir sembolik bağlantı var: " +
                             lock.string() + ". Onu siliniz ya da adını değiştiriniz.");
  EXPECT_EQ(on_disk(), before);
  EXPECT_TRUE(fs::is_symlink(lock));
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
}

// A Farklı Kaydet over a set file another program holds is refused before it
// asks anything (whether to replace the file, whether to save the formulas),
// saying what the user can do: a file another program's settling saves (it
// holds the file's open lock and its save lock) is to be tried again soon; one
// open in another program is to be closed there first.
TEST_F(SetSaveTexts, AFarkliKaydetOverASetFileAnotherProgramHoldsIsRefusedBeforeItsQuestions) {
  const fs::path target = sets / "KILLSET.QEN";
  fs::copy_file(file, target);
  struct Case {
    const char* what;
    bool saving;
    std::string said;
  };
  const Case cases[] = {
      {"being saved", true,
       "KILLSET.QEN dosyası kaydedilemedi! : KILLSET.QEN dosyasını başka bir program kaydediyor; biraz sonra tekrar "
       "deneyiniz."},
      {"open", false,
       "KILLSET.QEN dosyası kaydedilemedi! : KILLSET.QEN dosyası başka bir programda açık; o programda kapatıp "
       "yeniden deneyiniz."},
  };
  file_guard_testing::save_wait_ms = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made before this program opens the set: a child shares its parent's locks.
    test::OtherProgram other({target}, FileGuard::Use::Alone, c.saving);
    ASSERT_TRUE(other.there());
    open_and_change();
    const auto before = on_disk();
    mm().hooks.choose_save_as = [&](const std::string&) { return target.string(); };
    script->answer({MsgAnswer::Yes, MsgAnswer::Yes});  // KILLSET.QEN replaced, the formulas
    EXPECT_FALSE(mm().FILESAVEAS());
    ASSERT_EQ(box_texts(), std::vector<std::string>{c.said}) << "nothing asked";
    EXPECT_EQ(on_disk(), before);
    EXPECT_EQ(mm().set_file(), file);
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_TRUE(other.let_go());
  }
}

// Another program changed the set file and two of the formulas since they
// were read: the save asks one question that names them all, in the sentence
// of a single file's question; Hayır leaves every file as that program left
// it. With nobody to ask, the refusal names them all.
TEST_F(SetSaveTexts, OneQuestionNamesEveryFileAnotherProgramChanged) {
  open_and_change();
  for (const fs::path& f : {file, br(1), br(3)}) put(f, theirs(f));
  const auto before = on_disk();
  std::vector<std::string> asked;
  mm().hooks.overwrite_changed = [&](const std::vector<fs::path>& files) {
    asked.push_back(formula::changed_on_disk_question(files));
    return false;
  };
  script->answer(MsgAnswer::Yes);  // the formulas
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(asked, std::vector<std::string>{"IKILI.QEN, BR1.QXD ve BR3.QXD dosyaları, bu program onlara son "
                                            "baktığından beri başka bir programca değiştirildi!\r\n\r\n"
                                            "Değişikliklerinizi onların üzerine kaydetmek istiyor musunuz?"});
  EXPECT_EQ(on_disk(), before);
  mm().hooks.overwrite_changed = nullptr;
  script->clear();
  script->answer(MsgAnswer::Yes);  // the formulas
  EXPECT_FALSE(mm().FILESAVE());
  EXPECT_EQ(error_box(), std::string("IKILI.QEN, BR1.QXD ve BR3.QXD dosyaları, bu program onlara son baktığından "
                                     "beri başka bir programca değiştirildi; kaydedilmedi.") + kNoneChanged);
  EXPECT_EQ(on_disk(), before);
  script->clear();
  script->answer({MsgAnswer::No, MsgAnswer::No});
  ASSERT_TRUE(mm().FILECLOSE());
}

// set is to be saved again.
TEST_F(SetSaveTexts, ASaveCutOffBeforeItsRecordSaysTheSetIsToBeSavedAgain) {
  const std::string was = test::read_file(file);
  bool killed = false;
  test::run_child_killed_at(
      [&] {
        io_testing::fault = [](io_testing::Step s, const fs::path& p) {
          if (s == io_testing::Step::Write && atomic_temp_target(p.filename().string()) == "IKILI.QEN")
            ::raise(SIGKILL);
          return 0;
        };
        script->answer(MsgAnswer::Yes);  // the formulas
        mm().FILESAVE();
      },
      0, {}, &killed, [&] { open_and_change(); });
  ASSERT_TRUE(killed);
  ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
  ASSERT_FALSE(box_texts().empty());
  EXPECT_EQ(box_texts()[0],
            "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış bir kaydetme "
            "hiçbir dosyayı değiştirmeden kesilmişti: IKILI.QEN yazılmadı, bulunduğu klasörde kaydetmeden önceki "
            "haliyle duruyor (yeni bir dosyaysa hiç oluşturulmadı). Setin bu kaydetmedeki değişiklikleri "
            "kaydedilmedi; seti açıp değişiklikleri yeniden yapınız ve kaydediniz.");
  EXPECT_EQ(test::read_file(file), was);
  script->clear();
  ASSERT_TRUE(mm().FILECLOSE());
}

// A save killed once its record is on disk, before its commit point: the next
// open of the set names the formulas, as they stand, and the set file where it
// lies, as the record has it, not written (a Farklı Kaydet's new file never
// made), and says that the set is to be saved again.
TEST_F(SetSaveTexts, ASaveKilledBeforeItsCommitPointNamesTheSetFileWhereItLies) {
  const std::string was = test::read_file(file);
  const fs::path target = sets / "YENI.QEN";
  struct Case {
    const char* what;
    bool save_as;
    std::string step;
    std::string set_file;  // how the set file is named
  };
  const Case cases[] = {
      {"Kaydet, killed at the second names", false, "new BR1.QXD",
       file.string() + " yazılmadı, kaydetmeden önceki haliyle duruyor"},
      {"Kaydet, killed at the commit point", false, "commit",
       file.string() + " yazılmadı, kaydetmeden önceki haliyle duruyor"},
      {"Farklı Kaydet to a new name", true, "keep BR2.QXD",
       target.string() + " yazılmadı (yeni bir dosya olacaktı; hiç oluşturulmadı)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.save_as) save_as_killed_at(target, c.step);
    else kill_set_save_at(file, c.step, "12", "16.250");
    ASSERT_TRUE(mm().DOOPENFILE_MB(file.string())) << testing::PrintToString(box_texts());
    ASSERT_FALSE(box_texts().empty());
    EXPECT_EQ(box_texts()[0],
              "Bir program (bu programın önceki bir çalışması ya da başka bir program) bir işlemin ortasında kapanmıştı.\r\n\r\nYarıda kalmış bir set kaydı "
              "(set dosyası ve formülleri) hiçbir dosyayı değiştirmeden kesilmişti: " +
                  data_folder().string() + " klasöründeki BR1.QXD, BR2.QXD, BR3.QXD önceki halleriyle duruyor; " +
                  c.set_file +
                  ". Setin bu kaydetmedeki değişiklikleri kaydedilmedi; seti açıp değişiklikleri yeniden yapınız ve "
                  "kaydediniz.");
    EXPECT_EQ(test::read_file(file), was);
    EXPECT_FALSE(fs::exists(target));
    script->clear();
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// The set file's copy in the data folder (the save's record holds its bytes)
// that cannot be written or synced: the failure names the data folder, where
// it failed, and the set file where it lies, as the copy's; every file is as
// it was.
TEST_F(SetSaveTexts, AFailureOfTheSetFilesCopyInTheDataFolderNamesTheSetFileWhereItLies) {
  for (const io_testing::Step failing : {io_testing::Step::Write, io_testing::Step::Sync}) {
    SCOPED_TRACE(failing == io_testing::Step::Write ? "its first write" : "its sync");
    open_and_change();
    const auto before = on_disk();
    script->answer(MsgAnswer::Yes);  // the formulas
    {
      int seen = 0;
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
        return s == failing && p.parent_path() == data_folder() &&
                       atomic_temp_target(p.filename().string()) == "IKILI.QEN" && ++seen == 1
                   ? EIO
                   : 0;
      });
      EXPECT_FALSE(mm().FILESAVE());
    }
    EXPECT_EQ(error_box(), "IKILI.QEN dosyası kaydedilemedi! : " + data_folder().string() + ": kaydetmenin " +
                               file.string() + " kopyası yazılamadı: " + os_error_text(EIO) + kNoneChanged);
    EXPECT_EQ(on_disk(), before);
    EXPECT_EQ(hidden_in(data_folder()), std::vector<std::string>{});
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    ASSERT_TRUE(mm().FILECLOSE());
  }
}

// A save past its commit point whose set file the next start cannot write:
// the start's line says why in a few words, and the reason, put in
// parentheses, keeps no full stop of its own, nor advice to try again: the
// line says that the program does. Once it can, the set file is written.
TEST_F(SetSaveTexts, TheStartsLineSaysWhyTheSetFileCouldNotBeWritten) {
  kill_set_save_at(file, "put BR1.QXD", "12", "16.250");
  const fs::path copy = data_folder() / "IKILI_KAYDEDILEMEYEN.QEN";
  struct Case {
    const char* what;
    bool full;  // the set's disk full; else the set file held by another program
    bool saving;  // ... that saves it; else has it open
    std::string why;
  };
  const Case cases[] = {
      {"a full disk", true, false, file.string() + ": " + os_error_text(ENOSPC)},
      {"the set file open in another program", false, false, "IKILI.QEN dosyası başka bir programda açık"},
      {"the set file saved by another program", false, true, "IKILI.QEN dosyasını başka bir program kaydediyor"},
  };
  file_guard_testing::save_wait_ms = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<test::OtherProgram> other;
    if (!c.full) {
      other = std::make_unique<test::OtherProgram>(std::vector<fs::path>{file}, FileGuard::Use::Alone, c.saving);
      ASSERT_TRUE(other->there());
    }
    std::string why;
    std::vector<WaitingSave> waiting;
    {
      test::ScopedIoFault fault([&](io_testing::Step s, const fs::path& p) {
        return c.full && s == io_testing::Step::Write && p.parent_path() == sets ? ENOSPC : 0;
      });
      ASSERT_TRUE(formula::settle_data_folder(data_folder(), &why, nullptr, &waiting)) << why;
    }
    ASSERT_EQ(waiting.size(), 1u);
    const Notice asked = waiting_saves_question(waiting);
    const std::string in_short = c.full ? os_error_text(ENOSPC) : c.why;
    EXPECT_NE(asked.text.find("\r\n" + file.string() + ": yazılamadı (" + in_short + ")\r\n"), std::string::npos)
        << asked.text;
    EXPECT_NE(asked.details.find("\r\nIKILI.QEN yazılamadı (" + c.why +
                                 "); programın ya da bir setin bir sonraki açılışında yeniden denenecek. "
                                 "Kaydetmenin set dosyası beklerken " + copy.string() + " olarak da duruyor"),
              std::string::npos)
        << asked.details;
  }
  std::string why;
  std::vector<WaitingSave> waiting;
  ASSERT_TRUE(formula::settle_data_folder(data_folder(), &why, nullptr, &waiting)) << why;
  EXPECT_TRUE(waiting.empty());
  EXPECT_FALSE(fs::exists(copy));
}

// A Farklı Kaydet to a new name in an empty folder, killed past its commit
// point: the folder, empty still, may be the set's own as well as a pulled
// disk's mount point, so nothing is written there, and the user is told that
// the program started with the set file's path writes it. That open (the
// shell's DOOPENFILE_MB of the path) does.
TEST_F(SetSaveTexts, AFirstSaveIntoAnEmptyFolderSaysThatOpeningTheSetFileThereWritesIt) {
  const fs::path empty = test::fresh_dir("Bos");
  const fs::path target = empty / "YENI.QEN";
  save_as_killed_at(target, "put BR1.QXD");
  std::string why;
  std::vector<SettledSet> settled;
  std::vector<WaitingSave> waiting;
  ASSERT_TRUE(formula::settle_data_folder(data_folder(), &why, &settled, &waiting)) << why;
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].reason, WaitReason::EmptyFolder);
  const std::string said =
      empty.string() +
      " klasörü boş; YENI.QEN bu kaydetmeyle ilk kez yazılacaktı ve klasör kaydetme anında da boştu. Bu klasör "
      "setin kendi klasörü de olabilir, çıkarılmış bir diskin boş kalan bağlama noktası da; hangisi olduğu "
      "bilinemediğinden oraya hiçbir şey yazılmadı. Set dosyası bu klasöre yazılacaksa (bağlama noktasıysa diski "
      "taktıktan sonra) programı kapatıp set dosyasının yoluyla yeniden başlatınız: ZEVA_Tuvo12 \"" +
      target.string() + "\". Set dosyası oraya yazılır, set açılır ve kaydetme tamamlanır.";
  // The box of the start that placed it, and the question of every start.
  for (const std::string& text : {settled_sets_text(data_folder(), settled), waiting_saves_question(waiting).details}) {
    EXPECT_NE(text.find(said), std::string::npos) << text;
    EXPECT_EQ(text.find("Disk yerine takılınca"), std::string::npos) << text;
  }
  EXPECT_TRUE(fs::is_empty(empty));

  script->clear();
  ASSERT_TRUE(mm().DOOPENFILE_MB(target.string())) << testing::PrintToString(box_texts());
  EXPECT_TRUE(fs::exists(target));
  ASSERT_FALSE(box_texts().empty());
  EXPECT_NE(box_texts()[0].find("Bekleyen bir set kaydı (set dosyası ve formülleri) tamamlandı: " + empty.string() +
                                " klasöründeki YENI.QEN yeni haliyle."),
            std::string::npos)
      << box_texts()[0];
  waiting.clear();
  ASSERT_TRUE(formula::settle_data_folder(data_folder(), &why, nullptr, &waiting)) << why;
  EXPECT_TRUE(waiting.empty());
  script->clear();
  ASSERT_TRUE(mm().FILECLOSE());
}
