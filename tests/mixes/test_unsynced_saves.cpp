// A save whose file was put in place but whose folder's disk did not confirm
// it (the folder's sync fails) is saved, and said to be not known to be on
// disk, at every kind of save that replaces one file whole.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "support/io_fault.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class UnsyncedSave : public MultiMixTest {
protected:
  void TearDown() override {
    io_testing::fault = nullptr;
    atomic_file_testing::removable_disk = on_own_disk;
    MultiMixTest::TearDown();
  }
  const std::function<bool(const fs::path&)> on_own_disk = atomic_file_testing::removable_disk;

  // IKILI.QEN of the three formulas in the data folder (made once, then put
  // back as it was made), opened, with BR-1's amount changed: only the set's
  // own rows are to be saved.
  void set_with_new_amount() {
    const fs::path ikili = data_folder() / "IKILI.QEN";
    if (made.empty()) {
      three_formulas_to_choose();
      saved_set("IKILI", {1, 2, 3}, {{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}});
      made = test::read_file(ikili);
    }
    std::ofstream(ikili, std::ios::binary | std::ios::trunc) << made;
    ASSERT_TRUE(mm().DOOPENFILE_MB(ikili.string())) << testing::PrintToString(box_texts());
    std::string why;
    ASSERT_TRUE(mm().set_amounts({{"BR-1", "12"}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) << why;
    for (std::size_t i = 0; i < formula::mbset().members.size(); ++i)
      ASSERT_FALSE(formula::mbset().formula(i) && formula::mbset().formula(i)->LFDEG()) << "only the set's rows change";
    script->clear();
  }
  std::string made;
  // ORNEK.QXD opened with a new price of its first ingredient.
  void formula_with_new_price() {
    ASSERT_TRUE(sm().DOOPENFILE_SB(example().string()));
    formula::sb().ingredients[0].cells[formula::YMPRICE] = "     99.000";
    formula::sb().mark_changed(formula::Formula::kIngredients);
    script->clear();
  }
};

} // namespace

// Each save with the sync of every folder failing after its file was put in
// place: the file holds the save, the command goes through, and the one box
// says that the file was written but not known to be on disk, naming the
// folder, the reason and the file, and what to do: on a disk that can be
// pulled out (here the data folder's), to save again before it is.
TEST_F(UnsyncedSave, EverySaveOfOneFileWarnsWhenItsFolderCannotBeSynced) {
  atomic_file_testing::removable_disk = [this](const fs::path& f) { return f == data_folder(); };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<bool()> save;
    const char* file;   // written by the save, in the data folder
    const char* again;  // what to save again
    std::function<bool(const fs::path&)> holds_the_save;
  };
  const auto set_saved = [](const fs::path& f) {
    DbfTable t;
    EXPECT_TRUE(t.open(f, OpenOptions{true, true})) << f;
    return t.go_top() && formula::trim(t.get_text("PAMOUNT")) == "12";
  };
  const auto formula_saved = [](const fs::path& f) {
    DbfTable t;
    EXPECT_TRUE(t.open(f, OpenOptions{true, true})) << f;
    formula::ReadResult r;
    return formula::read_formula(t, formula::ReadOptions{}, &r) &&
           r.formula.ingredients[0].cells[formula::YMPRICE] == "     99.000";
  };
  const std::vector<Case> cases = {
      {"the set's Kaydet", [this] { set_with_new_amount(); }, [] { return mm().FILESAVE(); }, "IKILI.QEN", "seti",
       set_saved},
      {"the set's Kapat, Evet",
       [this] {
         set_with_new_amount();
         script->answer({MsgAnswer::Yes, MsgAnswer::No});
       },
       [] { return mm().FILECLOSE(); }, "IKILI.QEN", "seti açıp", set_saved},
      {"the set's Farklı Kaydet",
       [this] {
         set_with_new_amount();
         mm().hooks.choose_save_as = [this](const std::string&) { return (data_folder() / "KOPYA.QEN").string(); };
       },
       [] { return mm().FILESAVEAS(); }, "KOPYA.QEN", "seti", set_saved},
      {"a formula's Kaydet", [this] { formula_with_new_price(); }, [] { return sm().KAYDET(); }, "ORNEK.QXD",
       "formülü", formula_saved},
      {"a formula's Kapat, Evet",
       [this] {
         formula_with_new_price();
         script->answer(MsgAnswer::Yes);
       },
       // Written, but not known to be on disk: the formula stays open to be saved again.
       [] { return !sm().FILECLOSE_SB() && sm().is_open(); }, "ORNEK.QXD", "formülü", formula_saved},
      {"a formula's Farklı Kaydet", [this] { formula_with_new_price(); },
       [this] { return sm().FKAYDET((data_folder() / "KOPYA.QXD").string()); }, "KOPYA.QXD", "formülü",
       formula_saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    bool saved = false;
    {
      const test::ScopedIoFault fault([](io_testing::Step s, const fs::path& p) {
        std::error_code ec;
        return s == io_testing::Step::Sync && fs::is_directory(p, ec) ? EIO : 0;
      });
      saved = c.save();
    }
    EXPECT_TRUE(saved);
    std::vector<MessageBoxRequest> told = script->shown();
    std::erase_if(told, [](const MessageBoxRequest& b) { return b.buttons != MsgButtons::Ok; });
    ASSERT_EQ(told.size(), 1u) << testing::PrintToString(box_texts());
    EXPECT_EQ(told[0].title, "Uyarı...");
    EXPECT_EQ(told[0].text, data_folder().string() + ": " + os_error_text(EIO) + "\r\n" + c.file +
                                " yazıldı, ancak diske geçtiği doğrulanamadı; diski çıkarmadan önce " + c.again +
                                " yeniden kaydediniz.");
    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    mm().FILECLOSE();
    sm().FILECLOSE_SB();
    script->clear();
    EXPECT_TRUE(c.holds_the_save(data_folder() / c.file));
    fs::remove(data_folder() / "KOPYA.QEN");
    fs::remove(data_folder() / "KOPYA.QXD");
  }
}

// A save whose write was not confirmed leaves its document marked as not
// saved; the save its warning advises writes the file again and syncs its
// folder, also when the bytes are the same: with the folder's sync failing
// still it warns again and the document stays marked, once the sync holds the
// document is saved. A set closed by the save is opened first, as its warning
// says; a formula whose save on closing was not confirmed stays open, marked.
// On the home's own disk no disk is said to be pulled out.
TEST_F(UnsyncedSave, TheSaveItAdvisesWritesAndSyncsAgain) {
  const fs::path away = test::fresh_dir("disari");
  const fs::path ikili = data_folder() / "IKILI.QEN";
  const auto set_marked = [] { return mm().loaded() && mm().LSETLISTDEG(); };
  const auto formula_marked = [] { return sm().is_open() && formula::sb().any_changed(); };
  const auto set_kaydet = [] { return mm().FILESAVE(); };
  const auto formula_kaydet = [] { return sm().KAYDET(); };
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<bool()> save;
    fs::path folder;     // whose sync fails
    std::string file;    // written by the save
    const char* advice;  // what the warning says to do
    std::function<bool()> marked;
    std::function<bool()> advised;  // the save advised, the document opened first when closed
  };
  const std::vector<Case> cases = {
      {"the set's Kaydet", [this] { set_with_new_amount(); }, set_kaydet, data_folder(), "IKILI.QEN",
       "seti yeniden kaydediniz.", set_marked, set_kaydet},
      {"the set's Farklı Kaydet",
       [this] {
         set_with_new_amount();
         mm().hooks.choose_save_as = [this](const std::string&) { return (data_folder() / "KOPYA.QEN").string(); };
       },
       [] { return mm().FILESAVEAS(); }, data_folder(), "KOPYA.QEN", "seti yeniden kaydediniz.", set_marked,
       set_kaydet},
      {"the set's Kapat, Evet",
       [this] {
         set_with_new_amount();
         script->answer({MsgAnswer::Yes, MsgAnswer::No});
       },
       [] { return mm().FILECLOSE(); }, data_folder(), "IKILI.QEN", "seti açıp yeniden kaydediniz.",
       [] { return !mm().loaded(); },
       [&] { return (mm().loaded() || mm().DOOPENFILE_MB(ikili.string())) && mm().FILESAVE(); }},
      {"the set's Farklı Kaydet into a folder of its own, with its formulas",
       [&] {
         set_with_new_amount();
         int corn = 0;
         for (const formula::SetWideRow& r : formula::mbset().set_rows)
           if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
         ASSERT_GE(formula::set_shared_price(formula::mbset(), corn, "     18.500"), 2u);
         mm().hooks.choose_save_as = [&](const std::string&) { return (away / "DISARI.QEN").string(); };
         script->answer(MsgAnswer::Yes);  // the formulas
       },
       [] { return mm().FILESAVEAS(); }, away, "DISARI.QEN", "seti yeniden kaydediniz.", set_marked, set_kaydet},
      {"a formula's Kaydet", [this] { formula_with_new_price(); }, formula_kaydet, data_folder(), "ORNEK.QXD",
       "formülü yeniden kaydediniz.", formula_marked, formula_kaydet},
      {"a formula's Kapat, Evet",
       [this] {
         formula_with_new_price();
         script->answer(MsgAnswer::Yes);
       },
       [] { return !sm().FILECLOSE_SB(); }, data_folder(), "ORNEK.QXD", "formülü yeniden kaydediniz.",
       formula_marked, formula_kaydet},
      {"a formula's Farklı Kaydet", [this] { formula_with_new_price(); },
       [this] { return sm().FKAYDET((data_folder() / "KOPYA.QXD").string()); }, data_folder(), "KOPYA.QXD",
       "formülü yeniden kaydediniz.", formula_marked, formula_kaydet},
  };
  // The warnings shown since the script was cleared.
  const auto warnings = [this] {
    std::vector<std::string> said;
    for (const MessageBoxRequest& b : script->shown())
      if (b.buttons == MsgButtons::Ok) said.push_back(b.text);
    return said;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    const std::string warning = c.folder.string() + ": " + os_error_text(EIO) + "\r\n" + c.file +
                                " yazıldı, ancak diske geçtiği doğrulanamadı; " + c.advice;
    int synced = 0;
    const auto sync_fails = [&](io_testing::Step s, const fs::path& p) {
      std::error_code ec;
      if (s != io_testing::Step::Sync || !fs::is_directory(p, ec) || !fs::equivalent(p, c.folder, ec)) return 0;
      ++synced;
      return EIO;
    };
    {
      const test::ScopedIoFault fault(sync_fails);
      EXPECT_TRUE(c.save());
    }
    EXPECT_EQ(warnings(), std::vector<std::string>{warning});
    EXPECT_TRUE(c.marked()) << "the document stays marked as not saved";

    script->clear();
    synced = 0;
    {
      const test::ScopedIoFault fault(sync_fails);
      EXPECT_TRUE(c.advised());
    }
    EXPECT_GT(synced, 0) << "the advised save syncs the folder again";
    const std::string again = std::string(c.advice) == "seti açıp yeniden kaydediniz."
                                  ? c.folder.string() + ": " + os_error_text(EIO) + "\r\n" + c.file +
                                        " yazıldı, ancak diske geçtiği doğrulanamadı; seti yeniden kaydediniz."
                                  : warning;
    EXPECT_EQ(warnings(), std::vector<std::string>{again});
    EXPECT_TRUE(mm().loaded() ? set_marked() : formula_marked()) << "still marked";

    script->clear();
    EXPECT_TRUE(c.advised());
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    EXPECT_FALSE(set_marked() || formula_marked()) << "saved";

    script->clear();
    script->answer({MsgAnswer::No, MsgAnswer::No});
    if (mm().loaded()) {
      EXPECT_TRUE(mm().FILECLOSE());
    }
    if (sm().is_open()) {
      EXPECT_TRUE(sm().FILECLOSE_SB());
    }
    script->clear();
    fs::remove(data_folder() / "KOPYA.QEN");
    fs::remove(data_folder() / "KOPYA.QXD");
    fs::remove(away / "DISARI.QEN");
  }
}
