// Animal types and their flags: the shift of the flag fields when a type comes
// or goes, the 50-type limit, the save of the type and flag tables as one set,
// and what the formulation program's new data file takes from them, also when
// another program changed the types after its dialog read them.
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "formula/formula_model.h"
#include "maint_fixture.h"
#include "maintenance/animal_types.h"
#include "maintenance/table_set.h"
#include "mixes/quiet_hooks.h"
#include "platform/atomic_file.h"
#include "mixes/single_mix.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/openers.h"
#include "small_farm.h"
#include "support/write_guard.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;
using maint::AnimalTypeList;
using maint::FlagRow;
using Fault = maint::AnimalTypeList::Fault;

// Flags as a text of T and F over the first places.
FlagRow flags_of(const std::string& text) {
  FlagRow r;
  for (std::size_t i = 0; i < text.size(); ++i) r.flags[i] = text[i] == 'T';
  return r;
}
std::string text_of(const FlagRow& r, std::size_t places) {
  std::string s;
  for (std::size_t i = 0; i < places; ++i) s += r.flags[i] ? 'T' : 'F';
  return s;
}

TEST(FlagShift, EachTypeKeepsItsOwnFlags) {
  struct Case {
    bool insert;
    std::size_t position, count;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {true, 3, 5, "TTTFTF", "TTFTFT"},   // fields 3..5 move to 4..6, field 3 clear
      {true, 1, 2, "TTF", "FTT"},
      {true, 3, 3, "FFTF", "FFFT"},       // in front of the last type
      {false, 2, 5, "TFTTFT", "TTTFFT"},  // fields 3..5 move to 2..4, field 5 clear
      {false, 5, 5, "TTTTTT", "TTTTFT"},  // the last type: only its field clears
      {false, 1, 1, "TF", "FF"},
  };
  for (const Case& c : cases) {
    std::vector<FlagRow> rows = {flags_of(c.before), flags_of(c.before)};
    if (c.insert) maint::shift_flags_for_insert(rows, c.position, c.count);
    else maint::shift_flags_for_delete(rows, c.position, c.count);
    for (const FlagRow& r : rows)
      EXPECT_EQ(text_of(r, std::string(c.before).size()), c.after)
          << (c.insert ? "insert " : "delete ") << c.position << " of " << c.count;
  }
  // The fiftieth place is the last: an insertion into a full list shifts nothing.
  std::vector<FlagRow> full = {flags_of(std::string(50, 'T'))};
  maint::shift_flags_for_insert(full, 1, 50);
  EXPECT_EQ(text_of(full[0], 50), std::string(50, 'T'));
}

class AnimalTypes : public SmallFarm {
protected:
  AnimalTypeList loaded() {
    AnimalTypeList l;
    EXPECT_TRUE(l.load(nullptr));
    return l;
  }
  // The flag table's first `places` flag fields, one text per record.
  std::vector<std::string> flag_columns(std::size_t places) {
    const DbfContent f = dbf(farm(kFlagTable));
    std::vector<std::string> rows(f.rows.size());
    for (std::size_t p = 1; p <= places; ++p) {
      const auto c = f.column(std::to_string(p));
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i] += c[i];
    }
    return rows;
  }
  std::vector<std::string> stored_flags(std::size_t places) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < nutrients().size(); ++i) {
      std::string s;
      for (std::size_t p = 1; p <= places; ++p) s += flag(i, int(p)) ? 'T' : 'F';
      rows.push_back(s);
    }
    return rows;
  }
};

TEST_F(AnimalTypes, InsertRenameAndDeleteShiftTheFlagTable) {
  AnimalTypeList l = loaded();
  ASSERT_EQ(l.rows().size(), 3u);
  ASSERT_EQ(l.insert_blank(1), Fault::None);  // in front of "Yumurta Tavuğu"
  EXPECT_FALSE(l.changed()) << "an insertion alone is no change";
  l.rename(1, "Hindi");
  ASSERT_EQ(l.remove(3), Fault::None);  // "Süt İneği", now the last
  std::string error;
  ASSERT_TRUE(l.save(&error)) << error;

  const DbfContent t = dbf(farm(kAnimalTypeTable));
  EXPECT_EQ(t.column("KOD"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(t.column("HTNAME"), (std::vector<std::string>{"Broyler", "Hindi", "Yumurta Tavuğu"}));
  // Type 1 keeps field 1, Hindi has field 2 clear, Yumurta Tavuğu moved to field 3,
  // and Süt İneği's flags are gone.
  const auto old = stored_flags(3);
  std::vector<std::string> expected;
  for (const std::string& o : old) expected.push_back(std::string(1, o[0]) + "F" + o[1]);
  EXPECT_EQ(flag_columns(3), expected);
  EXPECT_FALSE(l.changed());
  EXPECT_FALSE(l.flags_shifted());
}

// Another program (a second user of the data folder) saves the tables after
// this editor read them: the codes editor and the flags editor save over that
// only when asked and told yes, and a No leaves the other program's tables.
TEST_F(AnimalTypes, ASaveOverAnotherProgramsSaveIsAskedFirst) {
  const std::string types_changed = "ZVAHATUKOD.DBF (Hayvan türü kodları): yeniden kaydedildi";
  const std::string flags_changed = "ZVAHTBMSPEC.DBF (Hayvan türü BM özellikleri): yeniden kaydedildi";
  auto other_program_inserts_a_type = [&] {
    AnimalTypeList other = loaded();
    ASSERT_EQ(other.insert_blank(0), Fault::None);
    other.rename(0, "Bıldırcın");
    std::string error;
    ASSERT_TRUE(other.save(&error)) << error;
  };
  {
    AnimalTypeList mine = loaded();
    mine.rename(0, "Etlik Piliç");
    other_program_inserts_a_type();
    std::string error, asked;
    EXPECT_FALSE(mine.save(&error, [&](const std::string& q) {
      asked = q;
      return false;
    }));
    EXPECT_EQ(error, "");
    EXPECT_NE(asked.find(types_changed + "\r\n" + flags_changed), std::string::npos) << asked;
    EXPECT_TRUE(mine.changed());
    EXPECT_EQ(dbf(farm(kAnimalTypeTable)).column("HTNAME").front(), "Bıldırcın");
    // Nobody to ask: refused, naming the tables.
    EXPECT_FALSE(mine.save(&error));
    EXPECT_NE(error.find(types_changed), std::string::npos) << error;
    EXPECT_TRUE(mine.save(&error, [](const std::string&) { return true; })) << error;
    EXPECT_EQ(dbf(farm(kAnimalTypeTable)).column("HTNAME").front(), "Etlik Piliç");
    // Its own save is no change of another program.
    mine.rename(1, "Hindi");
    EXPECT_TRUE(mine.save(&error)) << error;
  }
  {
    maint::FlagEditorData data;
    ASSERT_TRUE(maint::load_flag_editor(&data, nullptr));
    std::vector<FlagRow> rows = data.rows;
    rows[0].flags[0] = !rows[0].flags[0];
    other_program_inserts_a_type();
    std::string error, asked;
    EXPECT_FALSE(maint::save_flag_rows(data.folder, rows, &error, &data.read, [&](const std::string& q) {
      asked = q;
      return false;
    }));
    EXPECT_EQ(error, "");
    EXPECT_NE(asked.find(flags_changed), std::string::npos) << asked;
    EXPECT_EQ(dbf(farm(kAnimalTypeTable)).column("HTNAME").front(), "Bıldırcın");
    EXPECT_TRUE(maint::save_flag_rows(data.folder, rows, &error, &data.read, [](const std::string&) { return true; }));
    rows[1].flags[0] = !rows[1].flags[0];
    EXPECT_TRUE(maint::save_flag_rows(data.folder, rows, &error, &data.read)) << error;
  }
}

TEST_F(AnimalTypes, AnInsertionTakenBackIsNoChange) {
  const auto before = snapshot();
  AnimalTypeList l = loaded();
  ASSERT_EQ(l.insert_blank(0), Fault::None);
  ASSERT_EQ(l.flags()[2].flags[0], false);
  l.drop_blank_rows();
  EXPECT_EQ(l.rows().size(), 3u);
  EXPECT_FALSE(l.changed());
  for (std::size_t i = 0; i < nutrients().size(); ++i) EXPECT_EQ(text_of(l.flags()[i], 3), stored_flags(3)[i]);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(AnimalTypes, NoMoreThanFiftyTypes) {
  std::vector<maint::AnimalTypeRow> rows;
  for (int k = 1; k <= 50; ++k) rows.push_back({k, "Tür " + std::to_string(k)});
  AnimalTypeList l;
  l.assign(folder_set().FARMFOLDER, rows);
  EXPECT_EQ(l.append().fault, Fault::Limit);
  EXPECT_EQ(l.insert_blank(10), Fault::Limit);
  EXPECT_EQ(l.rows().size(), 50u);
  ASSERT_EQ(l.remove(49), Fault::None);
  const auto a = l.append();
  EXPECT_EQ(a.fault, Fault::None);
  EXPECT_TRUE(a.added);
  EXPECT_EQ(a.place, 49u);
  EXPECT_EQ(l.rows()[49].KOD, 50);
  // A list with a blank row fills that one first, full or not.
  l.rename(20, "");
  EXPECT_EQ(l.append().place, 20u);
}

TEST_F(AnimalTypes, AMissingFlagTableIsReportedAndNothingCountsAsSaved) {
  fs::remove(farm(kFlagTable));
  AnimalTypeList l = loaded();
  EXPECT_EQ(l.insert_blank(0), Fault::FlagsFailed);
  EXPECT_EQ(l.flags_failure().text, "ZVAHTBMSPEC.DBF dosyası yok..!");
  EXPECT_EQ(l.remove(0), Fault::FlagsFailed);
  EXPECT_EQ(l.flags_failure().text, "ZVAHTBMSPEC.DBF dosyası yok..!");
  EXPECT_EQ(l.rows().size(), 3u) << "the list stays as it was";
  EXPECT_TRUE(box_texts().empty());

  // Gone between the shift and the save: neither table is written.
  write_tables();
  const auto before = snapshot();
  l = loaded();
  ASSERT_EQ(l.remove(0), Fault::None);
  fs::remove(farm(kFlagTable));
  std::string error;
  EXPECT_FALSE(l.save(&error));
  EXPECT_NE(error.find("ZVAHTBMSPEC.DBF dosyası yok..!"), std::string::npos) << error;
  auto after = snapshot();
  after.emplace(kFlagTable, before.at(kFlagTable));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(l.changed());
  EXPECT_TRUE(l.flags_shifted());
}

TEST_F(AnimalTypes, AFailedSaveLeavesBothTablesAsTheyWere) {
  const auto before = snapshot();
  for (const char* step : {"build ZVAHATUKOD.DBF", "fill ZVAHTBMSPEC.DBF", "commit ZVAHTBMSPEC.DBF"}) {
    AnimalTypeList l = loaded();
    ASSERT_EQ(l.remove(1), Fault::None);
    maint::table_set_hooks().fail = [&](const std::string& s) { return s == step; };
    std::string error;
    EXPECT_FALSE(l.save(&error)) << step;
    EXPECT_EQ(snapshot(), before) << step;
    maint::table_set_hooks().fail = nullptr;
  }
}

// The flags editor over a flag table without records, then the formulation
// program's new data file for a new animal type.
TEST_F(AnimalTypes, ANewTypeGivesTheFormulationProgramItsNutrientRows) {
  AnimalTypeList l = loaded();
  const auto slot = l.append();
  ASSERT_TRUE(slot.added);
  l.rename(slot.place, "Besi Sığırı");
  std::string error;
  ASSERT_TRUE(l.save(&error)) << error;

  {
    // A flag table without records, as another xBase tool leaves it.
    const test::OutsideWrites outside;
    ASSERT_TRUE(replace_table_file(farm(kFlagTable), TableStart::Empty, flag_structure(12),
                                   [](DbfTable&) { return true; }));
  }
  maint::FlagEditorData data;
  ASSERT_TRUE(maint::load_flag_editor(&data, nullptr));
  EXPECT_EQ(data.type_names,
            (std::vector<std::string>{"Broyler", "Yumurta Tavuğu", "Süt İneği", "Besi Sığırı"}));
  ASSERT_EQ(data.rows.size(), nutrients().size()) << "one row per nutrient definition";
  EXPECT_EQ(data.rows[2].ABRRE, "HP");
  EXPECT_EQ(dbf(farm(kFlagTable)).rows.size(), 0u) << "nothing is written at opening";
  for (std::size_t i : {2u, 5u}) data.rows[i].flags[3] = true;  // HP and ME for type 4
  ASSERT_TRUE(maint::save_flag_rows(data.folder, data.rows, &error)) << error;

  const auto types = mixes::animal_type_list(test::scripted_notices());
  ASSERT_EQ(types.size(), 5u);
  EXPECT_EQ(types.back(), (std::pair<std::string, int>{"Besi Sığırı", 4}));
  Notice failure;
  bool changed = false;
  const std::optional<AnimalTypeFlags> type = resolve_animal_type({4, "Besi Sığırı"}, {}, &failure, &changed);
  ASSERT_TRUE(type) << failure.text;
  ASSERT_TRUE(mixes::single_mix().GETBMFROMHTBS(formula::sb(), *type, &failure)) << failure.text;
  EXPECT_EQ(formula::row_names(formula::sb().constraints), (formula::Texts{"AGIRLIK", "KM", "HP", "ME"}));
  formula::Texts units;
  for (const auto& c : formula::sb().constraints) units.push_back(c.unit);
  EXPECT_EQ(units, (formula::Texts{"Kg/Kg", "%", "%", "Kcal/Kg"}));
}

TEST_F(AnimalTypes, AMissingFlagTableOpensTheFlagsEditorWithOneRow) {
  fs::remove(farm(kFlagTable));
  maint::FlagEditorData data;
  ASSERT_TRUE(maint::load_flag_editor(&data, nullptr));
  ASSERT_EQ(data.rows.size(), 1u);
  EXPECT_EQ(data.rows[0].KOD, 1);
  DbfTable t;
  ASSERT_TRUE(t.open(farm(kFlagTable), {true, true}));
  EXPECT_EQ(t.reccount(), 1u);
  EXPECT_EQ(t.field_count(), 53);
  EXPECT_EQ(t.structure()[2].length, 12);
}

// A number alone is no animal type: the new file's answers do not take one,
// and no flag field is had but by looking the type up.
template <class Answers>
concept TakesANumberForItsType = requires { Answers{"", "", "", 7}; };
static_assert(!TakesANumberForItsType<mixes::NewFileAnswers>);
static_assert(!std::is_constructible_v<AnimalTypeFlags, ShownAnimalType>);

// The formulation program's Dosya > Yeni on the starter farm, its dialog's
// type list read before the codes editor of another program saves (the
// maintenance program's own save code).
class NewFormulaType : public MaintTest {
protected:
  void SetUp() override {
    MaintTest::SetUp();
    install_and_open_base_farm();
    mixes::single_mix().hooks.tell = test::scripted_notices();
    mixes::single_mix().hooks.ask = test::scripted_questions();
    mixes::set_quiet_hooks();
  }
  // The type of that name as the dialog's list shows it now.
  static ShownAnimalType listed(const std::string& name) {
    for (const auto& [shown, number] : mixes::animal_type_list(test::scripted_notices()))
      if (shown == name) return {number, shown};
    ADD_FAILURE() << name << " is not listed";
    return {};
  }
  // Every file of the data folder and the farm's feed-code table, each with
  // a hash of its bytes.
  static std::map<std::string, std::size_t> written() {
    const auto hash = [](const fs::path& f) { return std::hash<std::string>{}(test::read_file(f)); };
    std::map<std::string, std::size_t> files{{"codes", hash(feed_code_names().table)}};
    for (const auto& e : fs::directory_iterator(folder_set().DATAFOLDER)) files[e.path().filename().string()] = hash(e.path());
    return files;
  }
};

TEST_F(NewFormulaType, ATypeChangedWhileTheDialogWasOpenIsRefusedAndChosenAgain) {
  const formula::Texts dairy{"AGIRLIK", "KM",     "HP", "HY", "HS",     "HK",       "NDF",    "ADF", "NISASTA",
                             "MERUM",   "NEL",    "CA", "P",  "SODYUM", "POTASYUM", "SULFUR", "DCAD"};
  struct Case {
    const char* what;
    std::function<void(AnimalTypeList&)> change;
    const char* again;  // the type chosen again after a refusal; none: made at once
  };
  const Case cases[] = {
      {"nothing changed", nullptr, nullptr},
      {"a type inserted first", [](AnimalTypeList& l) {
         ASSERT_EQ(l.insert_blank(0), Fault::None);
         l.rename(0, "Deve");
       }, "Süt Sığırı"},
      {"the type renamed", [](AnimalTypeList& l) { l.rename(6, "Süt İneği"); }, "Süt İneği"},
      {"the type before it removed", [](AnimalTypeList& l) { ASSERT_EQ(l.remove(5), Fault::None); }, "Süt Sığırı"},
      {"a type added last", [](AnimalTypeList& l) { l.rename(l.append().place, "Deve"); }, nullptr},
  };
  const fs::path types = folder_set().FARMFOLDER / kAnimalTypeTable, flags = folder_set().FARMFOLDER / kFlagTable;
  const std::string types_bytes = test::read_file(types), flags_bytes = test::read_file(flags);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      const test::OutsideWrites user;
      ASSERT_TRUE(write_file_atomically(types, types_bytes) && write_file_atomically(flags, flags_bytes));
    }
    script->clear();
    const std::string file = "YENI" + std::to_string(++n);
    const ShownAnimalType picked = listed("Süt Sığırı");
    ASSERT_EQ(picked, (ShownAnimalType{7, "Süt Sığırı"}));
    if (c.change) {
      AnimalTypeList other;
      ASSERT_TRUE(other.load(nullptr));
      c.change(other);
      std::string error;
      ASSERT_TRUE(other.save(&error)) << error;
    }
    const auto before = written();
    bool types_changed = false;
    const bool made = mixes::single_mix().YENIDOSYAGIR({file, file, "Yeni", picked}, &types_changed);
    EXPECT_EQ(made, !c.again);
    EXPECT_EQ(types_changed, bool(c.again));
    if (c.again) {
      EXPECT_EQ(written(), before) << "nothing written";
      EXPECT_EQ(box_texts(), std::vector<std::string>{
                                 "Hayvan türleri, seçim penceresi açıkken başka bir program tarafından değiştirildi; "
                                 "seçilen \"Süt Sığırı\" türü listede artık gösterildiği gibi değil.\r\n\r\n" +
                                 file + ".QXD dosyası oluşturulmadı, hiçbir şey kaydedilmedi.\r\n\r\n"
                                 "Lütfen hayvan türünü yenilenen listeden yeniden seçiniz..."});
      // Chosen again from the list read anew.
      script->clear();
      ASSERT_TRUE(mixes::single_mix().YENIDOSYAGIR({file, file, "Yeni", listed(c.again)}, &types_changed));
      EXPECT_FALSE(types_changed);
    }
    EXPECT_TRUE(box_texts().empty()) << box_texts().front();
    EXPECT_EQ(mixes::single_mix().SBDATAFILE, folder_set().DATAFOLDER / (file + ".QXD"));
    EXPECT_EQ(formula::row_names(formula::sb().constraints), dairy);
    mixes::single_mix().FILECLOSE_SB();
  }
}

} // namespace
} // namespace zeva::maint_test
