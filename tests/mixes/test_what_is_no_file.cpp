// What stands under a formula's or a set's name instead of a file (a FIFO, a
// socket, a folder, a link to a device, a link that leads nowhere) is named by
// what it is wherever the formulation program opens one, in the table openers'
// words, at once and without waiting on it, and is left as it was.
#include <gtest/gtest.h>

#include "formula/set_document.h"
#include "formula/set_file.h"
#include "multi_fixture.h"
#include "support/not_a_file.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

std::vector<test::NotAFile> no_files() {
  std::vector<test::NotAFile> things = test::things_that_are_no_file();
  things.push_back({"a folder", "bir klasör", [](const fs::path& p) { return fs::create_directory(p); }});
  things.push_back({"a link to /dev/zero", "bir karakter aygıtı", [](const fs::path& p) {
                      std::error_code ec;
                      fs::create_symlink("/dev/zero", p, ec);
                      return !ec;
                    }});
  things.push_back({"a link that leads nowhere", "bir bağlantı; gösterdiği dosya yok (", [](const fs::path& p) {
                      std::error_code ec;
                      fs::create_symlink(p.parent_path() / "gitmis.QXD", p, ec);
                      return !ec;
                    }});
  return things;
}

} // namespace

TEST_F(MultiMixTest, WhatIsNoFileIsNamedWhereAFormulaOrASetIsOpened) {
  three_formulas();
  // A set whose second row names the thing.
  const fs::path set_file = data_folder() / "ETLIK.QEN";
  ASSERT_TRUE(formula::CREATE_MB_DATAFILE(set_file));
  {
    DbfTable t;
    ASSERT_TRUE(t.open(set_file, OpenOptions{false, false}));
    formula::mbset().take_rows({{"BR-1", "10", "BR1.QXD"}, {"BR-X", "5", "BRX.QXD"}, {"BR-3", "5", "BR3.QXD"}});
    ASSERT_TRUE(formula::DOSAVE(formula::mbset(), t));
    formula::mbset() = formula::SetDocument{};
  }
  struct Place {
    const char* name;
    const char* file;  // in the data folder
    std::string named_as;  // how its box begins
    std::function<void(const fs::path&)> open;
  };
  const Place places[] = {
      {"the single-mix open", "TEK.QXD", "TEK.QXD veri dosyası açılamadı! : ",
       [](const fs::path& p) { EXPECT_FALSE(sm().DOOPENFILE_SB(p.string(), 'E')); }},
      {"the multi-mix open", "SET.QEN", "SET.QEN veri dosyası açılamadı! : ",
       [](const fs::path& p) { EXPECT_FALSE(mm().DOOPENFILE_MB(p.string())); }},
      {"a row of a set", "BRX.QXD", "BR-X(BRX.QXD) Kod'lu formül okunamadı: ",
       [this, set_file](const fs::path&) {
         script->answer(MsgAnswer::Yes);  // the set goes on without the row
         EXPECT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
         ASSERT_EQ(formula::mbset().members.size(), 3u);
         EXPECT_FALSE(formula::mbset().members[1].missing);
         EXPECT_TRUE(formula::mbset().members[1].unreadable);
         EXPECT_TRUE(mm().FILECLOSE());
       }},
  };
  for (const Place& place : places) {
    for (const test::NotAFile& thing : no_files()) {
      SCOPED_TRACE(std::string(thing.what) + " in " + place.name);
      const fs::path p = data_folder() / place.file;
      fs::remove_all(p);
      fs::remove(p.parent_path() / (".fifo-of-" + p.filename().string()));
      ASSERT_TRUE(thing.make(p));
      const std::string look = test::look_of(p);
      script->clear();
      EXPECT_TRUE(test::returns_without_waiting(p, [&] { place.open(p); }));
      const std::vector<std::string> boxes = box_texts();
      ASSERT_FALSE(boxes.empty());
      const std::string& named = boxes.front();
      EXPECT_EQ(named.rfind(place.named_as, 0), 0u) << named;
      EXPECT_NE(named.find(thing.reason), std::string::npos) << named;
      EXPECT_EQ(test::look_of(p), look);
      for (const std::string& box : boxes) {
        EXPECT_EQ(box.find("bulunamıyor"), std::string::npos) << box;
        EXPECT_EQ(box.find("Formül dosyası yok"), std::string::npos) << box;
      }
    }
  }
}
