// The farm's four reference tables agree whatever two maintenance programs
// save. An editor reads its tables under the farm folder's read lock (another
// program's save waits for the load, which so reads one version of them) and
// remembers all four. Its save writes its own tables, and makes those it only
// keeps in step (the nutrient editor's flag rows and matrix) agree from the
// tables standing now; a table another program changed that must agree with
// what it writes from its own rows goes back to what this editor read, pair by
// pair (matrix and nutrients, nutrients and flags, flags and types). It asks
// about every table it would so save over, also one it does not write, and
// Evet leaves those tables as this editor read them plus its change. A save
// that cannot leave the farm agreeing is refused with nothing written, before
// the question.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "maintenance/animal_types.h"
#include "maintenance/group_save.h"
#include "maintenance/matrix_table.h"
#include "maintenance/nutrient_definitions.h"
#include "maintenance/reference_rows.h"
#include "maintenance/tables_read.h"
#include "small_farm.h"
#include "support/other_program.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;
using maint::AbbreviationFault;

// Each animal type's flags, by the type's name and the nutrient's abbreviation.
using FlagsByType = std::map<std::string, std::map<std::string, bool>>;

// The question's line of a table another program saved.
std::string saved_again(const std::string& table) {
  const std::map<std::string, std::string> titles = {{kMatrixTable, "Referans matris"},
                                                     {kNutrientTable, "Besin maddesi tanımları"},
                                                     {kFlagTable, "Hayvan türü BM özellikleri"},
                                                     {kAnimalTypeTable, "Hayvan türü kodları"}};
  return table + " (" + titles.at(table) + "): yeniden kaydedildi";
}

// One editor, of this program or another: `load` reads the farm's tables as
// the editor opens and makes its change; `save` saves it (`overwrite` answers
// the question about another program's save); `writes` are the tables it
// saves; `expect` makes its change in the flags by type; `kept` says whether
// its change is in the farm's tables.
struct Editor {
  std::vector<std::string> writes;
  std::function<void()> load;
  std::function<bool(const maint::OverwriteTables& overwrite)> save;
  std::function<void(FlagsByType&)> expect;
  std::function<bool()> kept;
};

class ReferenceGroup : public SmallFarm {
protected:
  void TearDown() override { maint::reference_rows_testing::table_read = nullptr; }

  FlagsByType flags_by_type() {
    const DbfContent types = dbf(farm(kAnimalTypeTable)), flags = dbf(farm(kFlagTable));
    const std::vector<std::string> names = types.column("HTNAME"), abbreviations = flags.column("ABRRE");
    FlagsByType by_type;
    for (std::size_t t = 0; t < names.size(); ++t) {
      const std::vector<std::string> field = flags.column(std::to_string(t + 1));
      for (std::size_t n = 0; n < abbreviations.size() && n < field.size(); ++n)
        by_type[names[t]][abbreviations[n]] = field[n] == "T";
    }
    return by_type;
  }
  std::vector<std::string> abbreviations() { return dbf(farm(kNutrientTable)).column("ABRRE"); }

  // The farm's tables agree: the matrix's fields, nutrient and flag rows, and
  // a flag field for every animal type.
  void expect_agreeing() {
    std::string mismatch;
    EXPECT_TRUE(maint::reference_tables_match(farm(kMatrixTable), farm(kNutrientTable), farm(kFlagTable), &mismatch))
        << mismatch;
    EXPECT_TRUE(maint::animal_types_fit_flags(farm(kAnimalTypeTable), farm(kFlagTable), &mismatch)) << mismatch;
  }

  // Two editors open on the farm: `first` in another program, which read the
  // farm before this one did, and `second` here; the first saves.
  static void saved_there_first(Editor& first, Editor& second) {
    test::OtherProgram other({[&] { return first.save({}); }, {}, [&] { first.load(); }});
    ASSERT_TRUE(other.there());
    second.load();
    ASSERT_TRUE(other.begin());
    ASSERT_TRUE(other.let_go()) << "the other program's save went through";
  }

  // The nutrient editor: ZZA added at the end.
  Editor nutrient_added() {
    auto l = std::make_shared<maint::NutrientList>();
    return {{kNutrientTable, kFlagTable, kMatrixTable},
            [=] {
              ASSERT_TRUE(l->load(nullptr));
              ASSERT_EQ(l->apply(l->append(), {true, true, "Yeni Besin", "ZZA", "%", "2"}), AbbreviationFault::None);
            },
            [=](const maint::OverwriteTables& overwrite) { return nutrients_saved(*l, overwrite); },
            [](FlagsByType& f) {
              for (auto& [type, flags] : f) flags["ZZA"] = false;
            },
            [this] { return abbreviations().back() == "ZZA"; }};
  }
  // The nutrient editor: CA deleted (its matrix column with it).
  Editor nutrient_deleted() {
    auto l = std::make_shared<maint::NutrientList>();
    return {{kNutrientTable, kFlagTable, kMatrixTable},
            [=] {
              ASSERT_TRUE(l->load(nullptr));
              ASSERT_EQ(l->remove(3), maint::RowFault::None);
            },
            [=](const maint::OverwriteTables& overwrite) { return nutrients_saved(*l, overwrite); },
            [](FlagsByType& f) {
              for (auto& [type, flags] : f) flags.erase("CA");
            },
            [this] {
              const std::vector<std::string> a = abbreviations();
              return std::find(a.begin(), a.end(), "CA") == a.end();
            }};
  }
  // The nutrient editor: HP's name changed (no matrix rebuild of its own).
  Editor nutrient_renamed() {
    auto l = std::make_shared<maint::NutrientList>();
    return {{kNutrientTable, kFlagTable},
            [=] {
              ASSERT_TRUE(l->load(nullptr));
              ASSERT_EQ(l->rows().at(2).ABRRE, "HP");
              ASSERT_EQ(l->apply(2, {false, true, "Ham Protein (yeni)", "", "%", "2"}), AbbreviationFault::None);
            },
            [=](const maint::OverwriteTables& overwrite) {
              std::string error;
              EXPECT_NE(l->save(&error, overwrite), maint::SaveResult::Failed) << error;
              return true;
            },
            [](FlagsByType&) {},
            [this] { return dbf(farm(kNutrientTable)).column("NAME").at(2) == "Ham Protein (yeni)"; }};
  }
  // The nutrient editor: the unit of the nutrient `abbreviation` changed
  // (the nutrient table alone changes).
  Editor nutrient_unit(const std::string& abbreviation, const std::string& unit) {
    auto l = std::make_shared<maint::NutrientList>();
    const auto place = [abbreviation] {
      for (std::size_t i = 0; i < nutrients().size(); ++i)
        if (nutrients()[i].abbreviation == abbreviation) return i;
      return nutrients().size();
    }();
    return {{kNutrientTable},
            [=] {
              ASSERT_TRUE(l->load(nullptr));
              ASSERT_EQ(l->rows().at(place).ABRRE, abbreviation);
              const maint::NutrientRow& r = l->rows()[place];
              ASSERT_EQ(l->apply(place, {false, true, r.NAME, "", unit, std::to_string(r.DECIM)}),
                        AbbreviationFault::None);
            },
            [=](const maint::OverwriteTables& overwrite) {
              std::string error;
              EXPECT_NE(l->save(&error, overwrite), maint::SaveResult::Failed) << error;
              return true;
            },
            [](FlagsByType&) {},
            [this, place, unit] { return dbf(farm(kNutrientTable)).column("UNIT").at(place) == unit; }};
  }
  static bool nutrients_saved(maint::NutrientList& l, const maint::OverwriteTables& overwrite) {
    std::string error;
    const maint::SaveResult r = l.save(&error, overwrite);
    EXPECT_NE(r, maint::SaveResult::Failed) << error;
    return r == maint::SaveResult::Rebuilt;
  }
  // The flags editor: HP's flag of Yumurta Tavuğu (type 2) turned over.
  Editor flag_turned() {
    auto data = std::make_shared<maint::FlagEditorData>();
    const bool was = flag(2, 2);
    return {{kFlagTable},
            [=] {
              ASSERT_TRUE(maint::load_flag_editor(data.get(), nullptr));
              ASSERT_EQ(data->rows.at(2).ABRRE, "HP");
              data->rows[2].flags[1] = !was;
            },
            [=](const maint::OverwriteTables& overwrite) {
              std::string error;
              const bool saved = maint::save_flag_rows(data->folder, data->rows, &error, &data->read, overwrite);
              EXPECT_TRUE(saved) << error;
              return saved;
            },
            [was](FlagsByType& f) { f["Yumurta Tavuğu"]["HP"] = !was; },
            [this, was] { return flags_by_type()["Yumurta Tavuğu"]["HP"] == !was; }};
  }
  // The codes editor: Bıldırcın inserted at place 1 (every flag shifts).
  Editor type_inserted() {
    auto l = std::make_shared<maint::AnimalTypeList>();
    return {{kAnimalTypeTable, kFlagTable},
            [=] {
              ASSERT_TRUE(l->load(nullptr));
              ASSERT_EQ(l->insert_blank(0), maint::AnimalTypeList::Fault::None);
              l->rename(0, "Bıldırcın");
            },
            [=](const maint::OverwriteTables& overwrite) {
              std::string error;
              const bool saved = l->save(&error, overwrite);
              EXPECT_TRUE(saved) << error;
              return saved;
            },
            [](FlagsByType& f) {
              for (const auto& [abbreviation, on] : f.begin()->second) f["Bıldırcın"][abbreviation] = false;
            },
            [this] { return dbf(farm(kAnimalTypeTable)).column("HTNAME").front() == "Bıldırcın"; }};
  }
  // The matrix editor: Mısır's HP typed anew.
  Editor matrix_changed() {
    struct State {
      std::vector<maint::MatrixNutrient> nutrients;
      maint::MatrixData m;
      maint::TablesRead read;
    };
    auto s = std::make_shared<State>();
    return {{kMatrixTable},
            [=] {
              ASSERT_TRUE(maint::load_matrix_editor(&s->nutrients, &s->m, &s->read, nullptr));
              for (std::size_t f = 0; f < s->m.fields.size(); ++f)
                if (s->m.fields[f].name == "HP") s->m.rows.at(0)[f] = std::string("     9.1000");
            },
            [=](const maint::OverwriteTables& overwrite) {
              std::string error;
              Notice failure;
              const bool saved = maint::save_matrix(s->m.fields, s->m.rows, &error, &failure, &s->read, overwrite);
              EXPECT_TRUE(saved) << error << failure.text;
              return saved;
            },
            [](FlagsByType&) {},
            [] { return stored_matrix_value("Mısır", "HP") == "     9.1000"; }};
  }
};

// Two programs' editors open on one farm; the first saves, then the second.
// The second asks about every table the first saved that it would save over
// (one it writes from its own rows, or one that must agree with such a table
// and goes back as it read it), also one it does not write, and Evet leaves
// the farm as it read it plus its change; a save that reaches none of the
// first's tables asks nothing, and both changes stay. Either way the tables
// agree, and every animal type keeps its own flags (by its name, against the
// flags before both saves).
TEST_F(ReferenceGroup, TwoEditorsSavesInEitherOrderLeaveTheFarmAgreeing) {
  const std::vector<std::string> reverted = {kNutrientTable, kFlagTable, kMatrixTable};
  const struct {
    const char* what;
    std::function<Editor()> first, second;
    std::vector<std::string> asked;  // the tables the question names
  } cases[] = {
      {"a nutrient added, then an animal type inserted", [this] { return nutrient_added(); },
       [this] { return type_inserted(); }, reverted},
      {"an animal type inserted, then a nutrient added", [this] { return type_inserted(); },
       [this] { return nutrient_added(); }, {}},
      {"a nutrient deleted, then an animal type inserted", [this] { return nutrient_deleted(); },
       [this] { return type_inserted(); }, reverted},
      {"an animal type inserted, then a nutrient deleted", [this] { return type_inserted(); },
       [this] { return nutrient_deleted(); }, {}},
      {"a flag turned over, then an animal type inserted", [this] { return flag_turned(); },
       [this] { return type_inserted(); }, {kFlagTable}},
      {"an animal type inserted, then a flag turned over", [this] { return type_inserted(); },
       [this] { return flag_turned(); }, {kAnimalTypeTable, kFlagTable}},
      {"a nutrient added, then a matrix value typed", [this] { return nutrient_added(); },
       [this] { return matrix_changed(); }, reverted},
      {"a matrix value typed, then a nutrient added", [this] { return matrix_changed(); },
       [this] { return nutrient_added(); }, {}},
      // Saved over a nutrient deleted: it comes back with its flags and its
      // matrix values as this program read them, not blank.
      {"a nutrient deleted, then another renamed", [this] { return nutrient_deleted(); },
       [this] { return nutrient_renamed(); }, reverted},
      {"a nutrient renamed, then another deleted", [this] { return nutrient_renamed(); },
       [this] { return nutrient_deleted(); }, {kNutrientTable, kFlagTable}},
      // The editor that saves second holds the flag table and the matrix to
      // keep them in step, and writes neither.
      {"HP's unit changed, then ME's", [this] { return nutrient_unit("HP", "ppm"); },
       [this] { return nutrient_unit("ME", "MJ/kg"); }, {kNutrientTable}},
      {"ME's unit changed, then HP's", [this] { return nutrient_unit("ME", "MJ/kg"); },
       [this] { return nutrient_unit("HP", "ppm"); }, {kNutrientTable}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_tables();
    const FlagsByType before = flags_by_type();
    const std::string calcium = stored_matrix_value("Mısır", "CA");
    Editor first = c.first(), second = c.second();
    ASSERT_NO_FATAL_FAILURE(saved_there_first(first, second));
    ASSERT_TRUE(first.kept());
    std::vector<std::string> questions;
    EXPECT_TRUE(second.save([&](const std::string& q) {
      questions.push_back(q);
      return true;
    }));
    std::string lines;
    for (const std::string& table : maint::reference_group())
      if (std::find(c.asked.begin(), c.asked.end(), table) != c.asked.end())
        lines += (lines.empty() ? "" : "\r\n") + saved_again(table);
    ASSERT_EQ(questions.size(), c.asked.empty() ? 0u : 1u) << (questions.empty() ? "" : questions[0]);
    if (!questions.empty()) {
      EXPECT_NE(questions[0].find(":\r\n\r\n" + lines + "\r\n\r\n"), std::string::npos) << questions[0];
    }

    EXPECT_TRUE(second.kept());
    const bool both = c.asked.empty();
    EXPECT_EQ(first.kept(), both) << (both ? "the other program's change was lost" : "it was not saved over");
    expect_agreeing();
    FlagsByType expected = before;
    if (both) first.expect(expected);
    second.expect(expected);
    EXPECT_EQ(flags_by_type(), expected);
    if (flags_by_type().begin()->second.count("CA")) {
      EXPECT_EQ(stored_matrix_value("Mısır", "CA"), calcium) << "CA's values as read";
    }
  }
}

// Every pairing of the editors, each order: another program's editor saves
// first, and this program's save, answered Evet to any question, goes
// through, its change kept and the farm's tables agreeing. None is refused
// for a table its own program holds.
TEST_F(ReferenceGroup, EveryPairOfEditorsAnsweredEvetSavesAndLeavesTheFarmAgreeing) {
  const std::pair<const char*, std::function<Editor()>> editors[] = {
      {"a nutrient added", [this] { return nutrient_added(); }},
      {"a nutrient deleted", [this] { return nutrient_deleted(); }},
      {"a nutrient renamed", [this] { return nutrient_renamed(); }},
      {"HP's unit changed", [this] { return nutrient_unit("HP", "ppm"); }},
      {"ME's unit changed", [this] { return nutrient_unit("ME", "MJ/kg"); }},
      {"a flag turned over", [this] { return flag_turned(); }},
      {"an animal type inserted", [this] { return type_inserted(); }},
      {"a matrix value typed", [this] { return matrix_changed(); }},
  };
  for (const auto& [first_what, first_editor] : editors) {
    for (const auto& [second_what, second_editor] : editors) {
      SCOPED_TRACE(std::string(first_what) + " there, then " + second_what + " here");
      write_tables();
      Editor first = first_editor(), second = second_editor();
      ASSERT_NO_FATAL_FAILURE(saved_there_first(first, second));
      EXPECT_TRUE(second.save([](const std::string&) { return true; }));
      EXPECT_TRUE(second.kept());
      expect_agreeing();
    }
  }
}

// A save over another program's change that cannot leave the farm as this
// editor read it plus its change, agreeing, is refused with the words to open
// the editor again, before any question: a table that was not there when it
// was read, or tables as read that do not agree. What was found before the
// question is found again after it: tables made to disagree while the
// question waited refuse Evet. Nothing is written, and the editor keeps its
// rows and its change.
TEST_F(ReferenceGroup, ASaveThatCannotLeaveTheFarmAgreeingIsRefusedBeforeTheQuestionAndWritesNothing) {
  const auto flag_saved_elsewhere = [this] {
    Editor other = flag_turned();
    other.load();
    ASSERT_TRUE(other.save({}));
  };
  // The matrix without LYS's column, as a user copies it in.
  const auto matrix_without_lysine = [this] {
    std::vector<std::string> abbreviations;
    for (const Nutrient& n : nutrients())
      if (std::string(n.abbreviation) != "LYS") abbreviations.push_back(n.abbreviation);
    const test::OutsideWrites outside;
    ASSERT_TRUE(replace_table_file(farm(kMatrixTable), TableStart::Empty,
                                   matrix_structure(abbreviations, RepeatedAbbreviation::Keep),
                                   [](DbfTable&) { return true; }));
  };
  const std::string no_lysine = "Referans matriste (ZVAREFMAT.DBF) şu besin maddelerinin sütunu yok: LYS.";
  const struct {
    const char* what;
    std::function<void()> farm;   // the farm as this editor reads it
    std::function<void()> other;  // another program's save after that
    std::function<void()> while_asked;  // another change while the question waits (none: not asked)
    std::string why;
  } cases[] = {
      {"a flag table made since the farm was read without one",
       [this] { fs::remove(farm(kFlagTable)); },
       [] {
         maint::NutrientList other;
         Notice failure;
         ASSERT_TRUE(other.load(&failure)) << failure.text;
       },
       {}, "ZVAHTBMSPEC.DBF siz okuduğunuzda yoktu."},
      {"a matrix without a nutrient's column", matrix_without_lysine, flag_saved_elsewhere, {}, no_lysine},
      {"a flag table with the fields of two animal types",
       [this] {
         TableStructure two = flag_structure(12);
         two.resize(std::size_t(kFlagFixedFields) + 2);
         const test::OutsideWrites outside;
         ASSERT_TRUE(replace_table_file(farm(kFlagTable), TableStart::Empty, two, [](DbfTable& t) {
           for (std::size_t i = 0; i < nutrients().size(); ++i)
             if (!t.append() || !t.put_number("KOD", int(i + 1)) || !t.put_text("BMNAME", nutrients()[i].name) ||
                 !t.put_text("ABRRE", nutrients()[i].abbreviation))
               return false;
           return true;
         }));
       },
       flag_saved_elsewhere, {},
       "Hayvan türü kodlarında (ZVAHATUKOD.DBF) 3 tür, hayvan türü BM özelliklerinde (ZVAHTBMSPEC.DBF) 2 türün "
       "alanı var."},
      {"a matrix without a nutrient's column, copied in while the question waited", [] {}, flag_saved_elsewhere,
       matrix_without_lysine, no_lysine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_tables();
    c.farm();
    maint::AnimalTypeList mine;
    ASSERT_TRUE(mine.load(nullptr));
    mine.rename(0, "Etlik Piliç");
    c.other();
    auto before = snapshot();
    int asked = 0;
    std::string error;
    EXPECT_FALSE(mine.save(&error, [&](const std::string&) {
      if (++asked == 1 && c.while_asked) {
        c.while_asked();
        before = snapshot();
      }
      return true;
    }));
    EXPECT_EQ(asked, c.while_asked ? 1 : 0);
    EXPECT_NE(error.find("\r\n\r\n" + c.why + "\r\n\r\n"), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("Hiçbir değişiklik kaydedilmedi. Pencereyi kapatıp yeniden açınız; "
                                "değişikliklerinizi dosyaların şimdiki halleri üzerinde yeniden yapınız."))
        << error;
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(mine.changed());
    EXPECT_EQ(mine.rows().front().HTNAME, "Etlik Piliç");
  }
}

// Another program's save that begins while an editor's load stands between
// two of its tables waits for the load (the farm folder's read lock), and the
// load reads the tables of one version, remembered as read: its save asks
// about every table the other program saved.
TEST_F(ReferenceGroup, AnotherProgramsSaveWaitsForALoadBetweenItsTables) {
  const std::vector<std::string> types_before = {"Broyler", "Yumurta Tavuğu", "Süt İneği"};
  const struct {
    const char* what;
    const char* between;  // the load's table read when the other program saves
    std::function<Editor()> theirs;
    // Loads and checks what was read; its save (No to the question about
    // another program's save) gives the question.
    std::function<std::function<std::string()>()> load;
  } cases[] = {
      {"the flags editor, an animal type inserted", kAnimalTypeTable, [this] { return type_inserted(); },
       [&] {
         auto data = std::make_shared<maint::FlagEditorData>();
         EXPECT_TRUE(maint::load_flag_editor(data.get(), nullptr));
         EXPECT_EQ(data->type_names, types_before);
         EXPECT_EQ(data->rows.size(), nutrients().size());
         for (std::size_t i = 0; i < data->rows.size(); ++i)
           for (int t = 1; t <= 3; ++t)
             EXPECT_EQ(data->rows[i].flags[std::size_t(t - 1)], flag(i, t)) << "nutrient " << i << ", type " << t;
         return std::function<std::string()>([data] {
           std::string error, asked;
           EXPECT_FALSE(maint::save_flag_rows(data->folder, data->rows, &error, &data->read, [&](const std::string& q) {
             asked = q;
             return false;
           }));
           return asked;
         });
       }},
      {"the matrix editor, a nutrient added", kNutrientTable, [this] { return nutrient_added(); },
       [&] {
         struct State {
           std::vector<maint::MatrixNutrient> list;
           maint::MatrixData m;
           maint::TablesRead read;
         };
         auto s = std::make_shared<State>();
         EXPECT_TRUE(maint::load_matrix_editor(&s->list, &s->m, &s->read, nullptr));
         EXPECT_EQ(s->list.size(), nutrients().size());
         EXPECT_EQ(s->m.fields.size(), std::size_t(kMatrixFixedFields) + nutrients().size());
         return std::function<std::string()>([s] {
           std::string error, asked;
           Notice failure;
           EXPECT_FALSE(maint::save_matrix(s->m.fields, s->m.rows, &error, &failure, &s->read, [&](const std::string& q) {
             asked = q;
             return false;
           }));
           return asked;
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_tables();
    Editor theirs = c.theirs();
    test::OtherProgram other({[&] { return theirs.save({}); }, "waiting", [&] {
                                theirs.load();
                                set_save_wait_notice([](bool waiting) {
                                  if (waiting) test::OtherProgram::step("waiting");
                                });
                              }});
    ASSERT_TRUE(other.there());
    bool waited = false, begun = false;
    maint::reference_rows_testing::table_read = [&](const std::string& table) {
      if (table != c.between || begun) return;
      // Its save begins now, and stops once it waits for the farm's folder.
      begun = true;
      waited = other.begin();
      if (waited) other.go();
    };
    const std::function<std::string()> save = c.load();
    maint::reference_rows_testing::table_read = nullptr;
    EXPECT_TRUE(waited) << "the other program's save did not wait for the load";
    EXPECT_TRUE(other.let_go()) << "its save went through once the load was done";
    EXPECT_TRUE(theirs.kept());
    const std::string asked = save();
    std::string lines;
    for (const std::string& table : maint::reference_group())
      if (std::find(theirs.writes.begin(), theirs.writes.end(), table) != theirs.writes.end())
        lines += (lines.empty() ? "" : "\r\n") + saved_again(table);
    EXPECT_NE(asked.find(":\r\n\r\n" + lines + "\r\n\r\n"), std::string::npos) << asked;
  }
}

// A box in the middle of a load lets its read lock go while it waits for the
// user, and another program saves meanwhile: the load reads again, so its
// tables are of one version (the other program's), remembered as read, and
// its save asks nothing.
TEST_F(ReferenceGroup, ALoadThatABoxBrokeReadsAgain) {
  Editor theirs = type_inserted();
  test::OtherProgram other({[&] { return theirs.save({}); }, {}, [&] { theirs.load(); }});
  ASSERT_TRUE(other.there());
  script->on_show = [&](const MessageBoxRequest&) -> std::optional<MsgAnswer> {
    EXPECT_TRUE(other.begin());
    EXPECT_TRUE(other.let_go()) << "the other program saved while the box waited";
    return std::nullopt;
  };
  int types_read = 0;
  maint::reference_rows_testing::table_read = [&](const std::string& table) {
    if (table == kAnimalTypeTable && types_read++ == 0)
      show_box(box_request(nullptr, "Uyarı...", "Bir kutu", MsgIcon::Information, MsgButtons::Ok));
  };
  maint::FlagEditorData data;
  ASSERT_TRUE(maint::load_flag_editor(&data, nullptr));
  maint::reference_rows_testing::table_read = nullptr;
  EXPECT_EQ(types_read, 2) << "read again";
  EXPECT_EQ(data.type_names, (std::vector<std::string>{"Bıldırcın", "Broyler", "Yumurta Tavuğu", "Süt İneği"}));
  ASSERT_EQ(data.rows.size(), nutrients().size());
  for (std::size_t i = 0; i < data.rows.size(); ++i)
    for (int t = 1; t <= 4; ++t)
      EXPECT_EQ(data.rows[i].flags[std::size_t(t - 1)], t > 1 && flag(i, t - 1)) << "nutrient " << i << ", type " << t;
  data.rows[2].flags[0] = true;
  std::string error;
  EXPECT_TRUE(maint::save_flag_rows(data.folder, data.rows, &error, &data.read, [](const std::string& q) {
    ADD_FAILURE() << q;
    return false;
  })) << error;
}

} // namespace
} // namespace zeva::maint_test
