// The set file's records as the user made them: a record the set refused when
// it was read, and a row whose formula file is missing, go back into the set
// file byte for byte at the save; the other rows and the formulas are saved.
// A description the set file cannot hold makes no set.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "formula/formula_object.h"
#include "formula/set_document.h"
#include "formula/set_file.h"
#include "multi_fixture.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

// A set file whose records hold these bytes (KNAME, PAMOUNT, DFPAN; record 1
// the description too), as another program may have written them.
void write_set_records(const fs::path& file, const std::vector<std::array<std::string, 3>>& records,
                       const std::string& description = "Karma") {
  ASSERT_TRUE(formula::CREATE_MB_DATAFILE(file));
  const test::OutsideWrites other_program;
  DbfTable t;
  ASSERT_TRUE(t.open(file, OpenOptions{false, false}));
  t.go_top();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) {
      ASSERT_TRUE(t.append());
    }
    ASSERT_TRUE(t.put_raw("KNAME", records[i][0]) && t.put_raw("PAMOUNT", records[i][1]) &&
                t.put_raw("DFPAN", records[i][2]));
    ASSERT_TRUE(t.put_raw("DESCRI", i == 0 ? description : ""));
  }
  ASSERT_TRUE(t.commit());
}

// The bytes of every record of a table file (deleted flag included).
std::vector<std::string> set_records(const fs::path& table) {
  const std::string bytes = test::read_file(table);
  auto word = [&](std::size_t at) {
    return std::size_t(std::uint8_t(bytes[at])) | std::size_t(std::uint8_t(bytes[at + 1])) << 8;
  };
  const std::size_t count = word(4) | word(6) << 16, header = word(8), length = word(10);
  std::vector<std::string> records;
  for (std::size_t n = 0; n < count; ++n) records.push_back(bytes.substr(header + n * length, length));
  return records;
}

// The price of corn in every formula of the set changed to `price`.
void change_corn_price(const std::string& price) {
  formula::SetDocument& set = formula::mbset();
  int corn = 0;
  for (const formula::SetWideRow& r : set.set_rows)
    if (formula::trim(r.cells[formula::YMNAME]) == "Mısır") corn = formula::row_code(r.cells);
  ASSERT_NE(corn, 0);
  ASSERT_GE(formula::set_shared_price(set, corn, price), 2u);
}

std::string corn_price_in(const fs::path& file) {
  formula::SFD_MANUPLATION o(nullptr, file.filename().string(), "X");
  EXPECT_EQ(o.RESULT, 1) << file << ": " << o.failure.text;
  const long corn = o.find_ingredient("Mısır");
  return corn < 0 ? std::string() : o.ingredients[std::size_t(corn)].cells[formula::YMPRICE];
}

} // namespace

// A record refused when the set is read (an amount that is no number, a
// control character in its code, an amount over what the set can hold) is no
// formula of the set, but the set file keeps it where it was: the set is saved
// with its other rows and formulas, and the refused record is written back as
// it was read, as is the row whose formula file is missing.
TEST_F(MultiMixTest, ARecordRefusedWhenTheSetWasReadStaysInItsPlaceAtTheSave) {
  three_formulas();
  struct Case {
    const char* name;
    std::array<std::string, 3> refused;  // record 2
    const char* told;                    // part of the box that refuses it
  };
  const Case cases[] = {
      {"an amount that is no number", {"BR-X", "abc", "BR2.QXD"}, "formülünün üretim miktarı (abc) geçersiz"},
      {"a control character in the code", {"B\x07X", "      2.000", "BR2.QXD"}, "denetim karakteri var"},
      {"an amount over the set's largest", {"BR-X", "9999999.000", "BR2.QXD"}, "Formül sete alınmadı."},
  };
  const fs::path set_file = data_folder() / "S_LETA.QEN";
  std::string price = "     13.500";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_set_records(set_file, {{"BR-1", "10", "BR1.QXD"}, c.refused, {"BR-2", "20", "BR2.QXD"},
                                 {"BR-3", "5", "BR3.QXD"}, {"BR-Y", "      7.500", "YOK.QXD"}});
    const std::vector<std::string> before = set_records(set_file);
    script->clear();
    ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
    const std::string boxes = ::testing::PrintToString(box_texts());
    EXPECT_NE(boxes.find(c.told), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("Formül sete alınmadı."), std::string::npos) << boxes;
    ASSERT_EQ(formula::mbset().members.size(), 4u);
    EXPECT_TRUE(formula::mbset().members[3].missing);
    EXPECT_EQ(formula::mbset().CMBSETTANIM, "Karma");

    change_corn_price(price);
    script->clear();
    script->answer(MsgAnswer::Yes);  // the formulas too
    EXPECT_TRUE(mm().FILESAVE()) << ::testing::PrintToString(box_texts());
    const std::vector<std::string> after = set_records(set_file);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[1], before[1]) << "the refused record";
    EXPECT_EQ(after[4], before[4]) << "the row whose file is missing";
    for (std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(after[i], before[i]) << "record " << i + 1;
    for (const char* f : {"BR1.QXD", "BR2.QXD", "BR3.QXD"}) EXPECT_EQ(corn_price_in(data_folder() / f), price) << f;
    EXPECT_FALSE(formula::mbset().LSETDEG());
    script->clear();
    ASSERT_TRUE(mm().FILECLOSE());
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    price[6] = char(price[6] + 1);  // 13.500, 14.500, ...: a change each time
  }
}

// A description the set file cannot hold as it is typed (a character code page
// 1254 lacks, a control character) makes no set: the user is told why.
TEST_F(MultiMixTest, ADescriptionTheSetFileCannotHoldMakesNoSet) {
  three_formulas_to_choose();
  const std::pair<const char*, const char*> cases[] = {
      {"Kış ✓", "Set tanımındaki \"✓\" karakteri set dosyasına yazılamaz! Tanımı değiştiriniz."},
      {"Kış\tSeti", "Set tanımında denetim karakteri var! Tanımı değiştiriniz."},
  };
  for (const auto& [description, why] : cases) {
    SCOPED_TRACE(description);
    chosen->description = description;
    script->clear();
    EXPECT_FALSE(mm().FILENEW());
    EXPECT_EQ(box_texts(), std::vector<std::string>{why});
    EXPECT_FALSE(mm().loaded());
  }
  chosen->description = "Kış Şubat";
  EXPECT_TRUE(mm().FILENEW());
}
