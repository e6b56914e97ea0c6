// One writer at a time in a farm's folders. An editor's save beside another
// maintenance program's save waits for it, wherever that save stands, and
// neither loses anything of the other's; nothing is held while the question
// about another program's save waits, and a save made meanwhile is asked about
// again; a backup beside a save copies one version of the tables; and every
// change of a farm's folder, the backup folder or the data root is refused in
// the folder's busy words, nothing written, when another program's change
// holds that folder past the wait. The other program is a child process (a
// job of this program stopped at a named step) or another thread, which the
// folder's lock takes for another program.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "common/turkish_text.h"
#include "maint_fixture.h"
#include "maintenance/animal_types.h"
#include "maintenance/conversion.h"
#include "maintenance/group_save.h"
#include "maintenance/matrix_table.h"
#include "maintenance/nutrient_definitions.h"
#include "maintenance/reference_rows.h"
#include "maintenance/table_set.h"
#include "maintenance/tables_read.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/farm_table.h"
#include "shared_tables/reference_tables.h"
#include "support/held_folder.h"
#include "support/killed_child.h"
#include "support/other_program.h"
#include "support/short_waits.h"
#include "support/write_guard.h"

namespace zeva::maint_test {
namespace {

namespace fs = std::filesystem;
using test::OtherProgram;

const char* const kFourTables[] = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};

fs::path farm(const char* table) { return folder_set().FARMFOLDER / table; }

std::string busy_words(const fs::path& folder) {
  return folder.string() + " klasöründe başka bir program kaydediyor; biraz sonra tekrar deneyiniz.";
}

// A matrix cell as the editor stores a typed number: right-aligned in 11.
std::string cell(const std::string& value) { return std::string(11 - value.size(), ' ') + value; }

std::vector<std::string> type_names() {
  maint::AnimalTypeList l;
  std::vector<std::string> names;
  if (!l.load(nullptr)) return {"?"};
  for (const maint::AnimalTypeRow& r : l.rows()) names.push_back(r.HTNAME);
  return names;
}

std::vector<std::string> abbreviations() {
  maint::NutrientList l;
  std::vector<std::string> names;
  if (!l.load(nullptr)) return {"?"};
  for (const maint::NutrientRow& r : l.rows()) names.push_back(r.ABRRE);
  return names;
}

bool first_flag(std::size_t type) {
  maint::FlagEditorData data;
  return maint::load_flag_editor(&data, nullptr) && data.rows.at(0).flags.at(type);
}

// One editor's save: `load` reads the tables as the editor opens them and
// makes its change; `save` saves it (`overwrite` answers the question about
// another program's save); `kept` tells whether the change is in the farm's
// tables now. `load` comes first, in the process that saves.
struct EditorSave {
  std::function<void()> load;
  std::function<bool(const maint::OverwriteTables& overwrite)> save;
  std::function<bool()> kept;
};

// The matrix editor: Buğday's HP (or Arpa's, as another program's change).
EditorSave matrix_save(const std::string& ingredient, const std::string& hp) {
  struct State {
    maint::MatrixData m;
    maint::TablesRead read;
  };
  auto s = std::make_shared<State>();
  return {[=] {
            s->read.remember(folder_set().FARMFOLDER, {kMatrixTable, kNutrientTable});
            ASSERT_TRUE(maint::load_matrix(&s->m, nullptr));
            std::size_t field = 0;
            for (std::size_t f = 0; f < s->m.fields.size(); ++f)
              if (s->m.fields[f].name == "HP") field = f;
            ASSERT_GT(field, 0u);
            for (Row& r : s->m.rows)
              if (trim(std::get<std::string>(r[1])) == ingredient) r[field] = cell(hp);
          },
          [=](const maint::OverwriteTables& overwrite) {
            std::string error;
            Notice failure;
            const bool saved = maint::save_matrix(s->m.fields, s->m.rows, &error, &failure, &s->read, overwrite);
            EXPECT_TRUE(saved || error.empty()) << error << failure.text;
            return saved;
          },
          [=] { return stored_matrix_value(ingredient, "HP") == cell(hp); }};
}

// The nutrient editor: a nutrient added (the matrix rebuilt with its column).
EditorSave nutrient_save(const std::string& abbreviation) {
  auto l = std::make_shared<maint::NutrientList>();
  return {[=] {
            ASSERT_TRUE(l->load(nullptr));
            const std::size_t at = l->append();
            ASSERT_EQ(l->apply(at, {true, true, "Yeni " + abbreviation, abbreviation, "%", "2"}),
                      maint::AbbreviationFault::None);
          },
          [=](const maint::OverwriteTables& overwrite) {
            std::string error;
            const maint::SaveResult r = l->save(&error, overwrite);
            EXPECT_TRUE(r != maint::SaveResult::Failed) << error;
            return r == maint::SaveResult::Rebuilt;
          },
          [=] {
            const std::vector<std::string> a = abbreviations();
            return std::find(a.begin(), a.end(), abbreviation) != a.end() &&
                   stored_matrix_value("Buğday", abbreviation) != "-";
          }};
}

// The codes editor: a type renamed, or one inserted first (every flag shifts).
EditorSave types_save(std::size_t at, const std::string& name, bool insert) {
  auto l = std::make_shared<maint::AnimalTypeList>();
  return {[=] {
            ASSERT_TRUE(l->load(nullptr));
            if (insert) {
              ASSERT_EQ(l->insert_blank(at), maint::AnimalTypeList::Fault::None);
            }
            l->rename(at, name);
          },
          [=](const maint::OverwriteTables& overwrite) {
            std::string error;
            const bool saved = l->save(&error, overwrite);
            EXPECT_TRUE(saved || error.empty()) << error;
            return saved;
          },
          [=] {
            const std::vector<std::string> names = type_names();
            return at < names.size() && names[at] == name;
          }};
}

// The flags editor: the first nutrient's flag of a type turned over.
EditorSave flags_save(std::size_t type) {
  struct State {
    maint::FlagEditorData data;
    bool flag = false;
  };
  auto s = std::make_shared<State>();
  return {[=] {
            ASSERT_TRUE(maint::load_flag_editor(&s->data, nullptr));
            s->flag = s->data.rows.at(0).flags.at(type) = !s->data.rows.at(0).flags.at(type);
          },
          [=](const maint::OverwriteTables& overwrite) {
            std::string error;
            const bool saved = maint::save_flag_rows(s->data.folder, s->data.rows, &error, &s->data.read, overwrite);
            EXPECT_TRUE(saved || error.empty()) << error;
            return saved;
          },
          [=] { return first_flag(type) == s->flag; }};
}

class OneWriter : public MaintTest {
protected:
  void SetUp() override {
    MaintTest::SetUp();
    install_and_open_base_farm();
    for (const char* name : kFourTables) before[name] = zeva::test::read_file(farm(name));
    before[kFarmTable] = zeva::test::read_file(folder_set().DATAROOT / kFarmTable);
  }
  void TearDown() override { set_save_wait_notice(nullptr); }

  void put_farm_back() {
    const test::OutsideWrites user;
    for (const auto& [name, bytes] : before) ASSERT_TRUE(write_file_atomically(folder_set().DATAROOT / name, bytes));
  }
  // The matrix, nutrient and flag tables of a folder belong together.
  static bool tables_match(const fs::path& folder) {
    std::string mismatch;
    const bool match = maint::reference_tables_match(folder / kMatrixTable, folder / kNutrientTable,
                                                     folder / kFlagTable, &mismatch);
    EXPECT_TRUE(match) << mismatch;
    return match;
  }
  // The files of a folder with their bytes, but the folder's lock file (a
  // killed holder leaves it; the next holder removes it).
  static std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.is_regular_file() && e.path() != FolderLock::lock_file_of(folder))
        files[e.path().filename().string()] = zeva::test::read_file(e.path());
    return files;
  }

  std::map<std::string, std::string> before;
};

// Another program's save of the farm's tables, stopped at a step of it (while
// it holds the farm's folder): each editor's save of other tables waits until
// that save is over, and then saves; both changes are there, and no question
// was asked (the tables it checks are still the ones it read).
TEST_F(OneWriter, AnEditorsSaveWaitsForAnotherProgramsSaveAtEachOfItsSteps) {
  struct Pair {
    const char* what;
    std::function<EditorSave()> theirs, ours;
    std::vector<std::string> steps;
  };
  const std::vector<std::string> type_steps = {"intent", "commit", "put ZVAHATUKOD.DBF", "put ZVAHTBMSPEC.DBF",
                                               "clean", "done"};
  // The matrix written whole beside the live one: its temporary's first write,
  // its sync, the rename over the table.
  const std::vector<std::string> matrix_steps = {"io 1", "io 2", "io 3"};
  const std::vector<Pair> pairs = {
      {"types, then the matrix", [] { return types_save(0, "Bıldırcın", true); },
       [] { return matrix_save("Buğday", "13.2500"); }, type_steps},
      {"the matrix, then the nutrients", [] { return matrix_save("Arpa", "14.7500"); },
       [] { return nutrient_save("AA1"); }, matrix_steps},
      {"the matrix, then the types", [] { return matrix_save("Arpa", "14.7500"); },
       [] { return types_save(1, "Hindi", false); }, matrix_steps},
      {"the matrix, then the flags", [] { return matrix_save("Arpa", "14.7500"); }, [] { return flags_save(2); },
       matrix_steps},
  };
  for (const Pair& pair : pairs)
    for (const std::string& step : pair.steps) {
      SCOPED_TRACE(std::string(pair.what) + ", the other program stopped at " + step);
      put_farm_back();
      EditorSave ours = pair.ours(), theirs = pair.theirs();
      ours.load();
      {
        OtherProgram other({[&] { return theirs.save({}); }, step, [&] { theirs.load(); }});
        ASSERT_TRUE(other.there());
        ASSERT_TRUE(other.begin()) << "never stopped there";
        std::vector<bool> waited;
        set_save_wait_notice([&](bool waiting) {
          waited.push_back(waiting);
          if (waiting) other.go();
        });
        int asked = 0;
        EXPECT_TRUE(ours.save([&](const std::string&) { return ++asked, false; }));
        set_save_wait_notice(nullptr);
        EXPECT_FALSE(waited.empty()) << "saved beside the other program's save, not after it";
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(other.let_go()) << "the other program's save went through";
      }
      EXPECT_TRUE(theirs.kept()) << "the other program's change is lost";
      EXPECT_TRUE(ours.kept()) << "this program's change is lost";
      EXPECT_TRUE(tables_match(folder_set().FARMFOLDER));
    }
}

// While the question about another program's save waits, this program holds
// nothing: another program takes the farm's folder and saves the tables once
// more. The question is then asked again, naming what changed, and only Evet
// twice saves; a question during which nothing changed is asked once.
TEST_F(OneWriter, NothingIsHeldWhileTheQuestionWaitsAndASaveMeanwhileIsAskedAgain) {
  for (const bool another_save : {true, false}) {
    SCOPED_TRACE(another_save ? "another save during the question" : "nothing during the question");
    put_farm_back();
    EditorSave ours = types_save(1, "Hindi", false);
    ours.load();
    EditorSave first = types_save(0, "Bıldırcın", true);
    first.load();
    ASSERT_TRUE(first.save({}));
    std::vector<std::string> questions;
    bool others_took_the_folder = false;
    EXPECT_TRUE(ours.save([&](const std::string& question) {
      questions.push_back(question);
      if (questions.size() > 1 || !another_save) return true;
      std::thread([&] {
        const test::ShortWaits waits(50);
        FolderLock lock;
        std::string why;
        others_took_the_folder = lock.take(test::lock_entry(), folder_set().FARMFOLDER, FolderLock::Use::Write, &why);
      }).join();
      EditorSave second = types_save(2, "Süt Sığırı", false);
      OtherProgram other({[&] { return second.save({}); }, {}, [&] { second.load(); }});
      EXPECT_TRUE(other.there() && other.begin());
      EXPECT_TRUE(other.let_go());
      EXPECT_TRUE(second.kept());
      return true;
    }));
    ASSERT_EQ(questions.size(), another_save ? 2u : 1u);
    for (const std::string& q : questions)
      EXPECT_NE(q.find("ZVAHATUKOD.DBF (Hayvan türü kodları): "), std::string::npos) << q;
    if (another_save) {
      EXPECT_TRUE(others_took_the_folder) << "the folder was held while the question waited";
    }
    EXPECT_TRUE(ours.kept());
  }
}

// A backup of the farm beside another program's nutrient save stopped at each
// of its steps: it waits for the save and copies the tables as it left them,
// all of one version; held past the wait, it is refused and writes nothing.
TEST_F(OneWriter, ABackupBesideASaveCopiesOneVersionOfTheTables) {
  const fs::path backup = zeva::test::fresh_dir("yedek");
  for (const std::string step :
       {"intent", "commit", "put ZVABMDESC.DBF", "put ZVAHTBMSPEC.DBF", "put ZVAREFMAT.DBF", "clean"}) {
    SCOPED_TRACE("the other program stopped at " + step);
    put_farm_back();
    clear_told();
    EditorSave theirs = nutrient_save("BB1");
    OtherProgram other({[&] { return theirs.save({}); }, step, [&] { theirs.load(); }});
    ASSERT_TRUE(other.there());
    ASSERT_TRUE(other.begin());
    set_save_wait_notice([&](bool waiting) {
      if (waiting) other.go();
    });
    EXPECT_TRUE(maint::backup_farm(backup.string(), hooks())) << testing::PrintToString(told);
    set_save_wait_notice(nullptr);
    EXPECT_TRUE(other.let_go());
    for (const char* name : kFourTables)
      EXPECT_EQ(zeva::test::read_file(backup / name), zeva::test::read_file(farm(name))) << name;
    EXPECT_TRUE(tables_match(backup));
    EXPECT_TRUE(theirs.kept());
  }
  put_farm_back();
  const auto backed_up = contents(backup);
  EditorSave theirs = nutrient_save("BB1");
  OtherProgram other({[&] { return theirs.save({}); }, "put ZVAHTBMSPEC.DBF", [&] { theirs.load(); }});
  ASSERT_TRUE(other.there());
  ASSERT_TRUE(other.begin());
  {
    const test::ShortWaits waits(100);
    clear_told();
    EXPECT_FALSE(maint::backup_farm(backup.string(), hooks()));
  }
  EXPECT_EQ(told, std::vector<std::string>{"Veritabanı yedekleme işlemi başarısız...\r\n\r\n" +
                                           busy_words(folder_set().FARMFOLDER)});
  EXPECT_EQ(contents(backup), backed_up);
  EXPECT_TRUE(other.let_go());
}

// Every change of a farm's folder, the farm's backup folder, a backup folder
// of the user's or the data root, beside another program's change of that
// folder held past the wait: refused in that folder's words, the folder as it
// was. (A read of the farm's tables that must agree waits the same.)
TEST_F(OneWriter, EveryChangeOfAFolderIsRefusedWhileAnotherProgramsChangeHoldsIt) {
  const fs::path user_backup = zeva::test::fresh_dir("yedek");
  const fs::path farm_backup = maint::default_backup_folder();
  std::string why;
  ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
  const maint::ConversionCommand& restore = *maint::find_conversion_command("OK_12DONUS");
  const maint::ConversionCommand& convert27 = *maint::find_conversion_command("OK_27DONUS");
  const fs::path old_tables = zeva::test::fresh_dir("eski");
  for (const char* name : kFourTables) fs::copy_file(farm(name), old_tables / name);
  const auto told_text = [&] { return told.empty() ? std::string() : told.back(); };
  const auto yes = [this](const Notice& q, MsgButtons) {
    told.push_back(q.text);
    return MsgAnswer::Yes;
  };

  struct Change {
    const char* what;
    fs::path held;
    std::function<void()> prepare;
    // The refusal's text; none when the change went through.
    std::function<std::optional<std::string>()> run;
    fs::path unchanged;  // the folder that must stay as it was
  };
  const fs::path root = folder_set().DATAROOT;
  // Changes run beside another program's change of one folder and of another.
  const auto editors_backup = []() -> std::optional<std::string> {
    std::string error;
    return maint::backup_reference_tables(&error) ? std::nullopt : std::optional(error);
  };
  const auto restored = [&]() -> std::optional<std::string> {
    maint::run_conversion_command(restore, (farm_backup / kMatrixTable).string(), hooks());
    return told_text().ends_with("tamamlandı...") ? std::nullopt : std::optional(told_text());
  };
  const auto copied = [&]() -> std::optional<std::string> {
    std::string error;
    return maint::copy_table(farm(kMatrixTable), user_backup / kMatrixTable, &error) ? std::nullopt
                                                                                    : std::optional(error);
  };
  // The editors load before the other program holds the folder (a load waits for it too).
  const auto nutrients = std::make_shared<maint::NutrientList>();
  const auto types = std::make_shared<maint::AnimalTypeList>();
  const auto flags = std::make_shared<maint::FlagEditorData>();
  std::vector<Change> changes = {
      {"an editor's load", root, {},
       [] {
         maint::NutrientList l;
         Notice failure;
         return l.load(&failure) ? std::nullopt : std::optional(failure.text);
       },
       root},
      {"the nutrient save", root,
       [nutrients] {
         ASSERT_TRUE(nutrients->load(nullptr));
         nutrients->apply(nutrients->append(), {true, true, "Yeni", "AA1", "%", "2"});
       },
       [nutrients] {
         std::string error;
         return nutrients->save(&error) == maint::SaveResult::Failed ? std::optional(error) : std::nullopt;
       },
       root},
      {"the animal-type save", root,
       [types] {
         ASSERT_TRUE(types->load(nullptr));
         types->rename(0, "Bıldırcın");
       },
       [types] {
         std::string error;
         return types->save(&error) ? std::nullopt : std::optional(error);
       },
       root},
      {"the flags save", root,
       [flags] {
         ASSERT_TRUE(maint::load_flag_editor(flags.get(), nullptr));
         flags->rows.at(0).flags[0] = !flags->rows.at(0).flags[0];
       },
       [flags] {
         std::string error;
         return maint::save_flag_rows(flags->folder, flags->rows, &error) ? std::nullopt : std::optional(error);
       },
       root},
      {"the matrix save", root, {},
       [] {
         maint::MatrixData m;
         EXPECT_TRUE(maint::load_matrix(&m, nullptr));
         std::string error;
         Notice failure;
         return maint::save_matrix(m.fields, m.rows, &error, &failure) ? std::nullopt : std::optional(error);
       },
       root},
      {"the nutrient editor making a missing flag table", root, [] { fs::remove(farm(kFlagTable)); },
       [] {
         maint::NutrientList l;
         Notice failure;
         return l.load(&failure) ? std::nullopt : std::optional(failure.text);
       },
       root},
      {"the codes editor making a missing type table", root, [] { fs::remove(farm(kAnimalTypeTable)); },
       [] {
         maint::AnimalTypeList l;
         Notice failure;
         return l.load(&failure) ? std::nullopt : std::optional(failure.text);
       },
       root},
      {"the flags editor making a missing flag table", root, [] { fs::remove(farm(kFlagTable)); },
       [] {
         maint::FlagEditorData data;
         Notice failure;
         return maint::load_flag_editor(&data, &failure) ? std::nullopt : std::optional(failure.text);
       },
       root},
      {"the matrix editor making a missing matrix", root, [] { fs::remove(farm(kMatrixTable)); },
       [] {
         Notice failure;
         return maint::create_matrix_table(&failure) ? std::nullopt : std::optional(failure.text);
       },
       root},
      {"the editors' backup, into its folder", farm_backup, {}, editors_backup, farm_backup},
      {"the editors' backup, of the farm's tables", root, {}, editors_backup, farm_backup},
      {"a backup into a folder of the user's", user_backup, {},
       [&] {
         return maint::backup_farm(user_backup.string(), hooks()) ? std::nullopt : std::optional(told_text());
       },
       user_backup},
      {"a restore, into the farm's folder", root, {}, restored, root},
      {"a restore, from a backup folder", farm_backup, {}, restored, root},
      {"a conversion's own backup", farm_backup, {},
       [&] {
         maint::NoticeHooks h = hooks();
         h.ask = yes;
         maint::run_conversion_command(convert27, (old_tables / kMatrixTable).string(), h);
         return told_text().find("tamamlandı...") != std::string::npos ? std::nullopt : std::optional(told_text());
       },
       root},
      {"a table copied into a folder", user_backup, {}, copied, user_backup},
      {"a table copied from a folder", root, {}, copied, user_backup},
      {"a new farm's record", root, {},
       [&] {
         maint::FarmDetails details{};
         details[0] = "KUZEY";
         return maint::YENIISLETME(details, tell(), {}) ? std::nullopt : std::optional(told_text());
       },
       root},
      {"a table held for a set of tables", root, {},
       [] {
         maint::TableSet set;
         std::string error;
         return set.hold(farm(kNutrientTable), &error) ? std::nullopt : std::optional(error);
       },
       root},
      {"the farm list making the base farm's record", root,
       [] {
         ASSERT_TRUE(replace_table_file(folder_set().DATAROOT / kFarmTable, TableStart::Empty, ISLTMLRDBFSTRUCT(),
                                        [](DbfTable&) { return true; }));
       },
       [] {
         Notice failure;
         bool opened = false;
         const std::vector<std::string> farms = maint::farm_list(&opened, &failure);
         return farms.empty() ? std::optional(failure.text) : std::nullopt;
       },
       root},
      {"the base farm's details", root, {},
       [] {
         maint::FarmDetails details{};
         Notice failure;
         EXPECT_TRUE(maint::read_base_farm(&details, &failure));
         details[1] = "Başka Üretici";
         return maint::write_base_farm(details, &failure) ? std::nullopt : std::optional(failure.text);
       },
       root},
  };
  const FolderSet farm_open = folder_set();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    folder_set() = farm_open;  // a new farm that went through would be the open one
    put_farm_back();
    if (c.prepare) {
      const test::OutsideWrites user;
      c.prepare();
    }
    clear_told();
    const auto was = contents(c.unchanged);
    std::optional<std::string> refused;
    {
      const test::HeldFolder other(c.held);
      const test::ShortWaits waits(100);
      refused = c.run();
    }
    EXPECT_TRUE(refused) << "it went through beside the other program's change";
    if (!refused) continue;
    EXPECT_NE(refused->find(busy_words(c.held)), std::string::npos) << *refused;
    EXPECT_EQ(contents(c.unchanged), was);
  }
}

// Every change of the maintenance program and of the shared tables begins
// through the one entry: beside another program's change of its folder it
// waits for that change to end and then goes through; a change a dead program
// left in its folder past its commit point is finished first, and told once
// every folder is let go.
TEST_F(OneWriter, EveryChangeWaitsForAnotherProgramsAndSettlesWhatADeadOneLeft) {
  const fs::path root = folder_set().DATAROOT, farm_backup = maint::default_backup_folder();
  std::string why;
  ASSERT_TRUE(maint::backup_reference_tables(&why)) << why;
  const fs::path user_backup = zeva::test::fresh_dir("yedek"), old_tables = zeva::test::fresh_dir("eski");
  for (const char* name : kFourTables) fs::copy_file(farm(name), old_tables / name);
  const fs::path new_farm = root / "OPERATIONS" / "KUZEY", new_backup = kdata_dir() / "KUZEY";
  std::vector<std::string> heard;
  bool told_while_held = false;
  const NoticeFn told = [&](const Notice& n) {
    heard.push_back(n.text);
    told_while_held = told_while_held || writes_any_folder();
  };
  const maint::NoticeHooks hooks{{}, {}, told, [](const Notice&, MsgButtons) { return MsgAnswer::Yes; }};
  const auto command_done = [&] { return !heard.empty() && heard.back().find("tamamlandı...") != std::string::npos; };
  const auto restore = [&] {
    maint::run_conversion_command(*maint::find_conversion_command("OK_12DONUS"), (farm_backup / kMatrixTable).string(),
                                  hooks);
    return command_done();
  };
  const auto convert = [&] {
    maint::run_conversion_command(*maint::find_conversion_command("OK_27DONUS"), (old_tables / kMatrixTable).string(),
                                  hooks);
    return command_done();
  };
  const auto new_farm_made = [&] {
    maint::FarmDetails details{};
    details[0] = "KUZEY";
    return maint::YENIISLETME(details, told, {});
  };
  struct Site {
    const char* what;
    fs::path folder;                // the folder the other program changes, or a dead one left a change in
    std::function<void()> prepare;  // written as a user would, before the change
    std::function<bool()> run;      // whether the change went through
  };
  const std::vector<Site> sites = {
      {"the farm list making the base farm's record", root,
       [&] {
         ASSERT_TRUE(replace_table_file(root / kFarmTable, TableStart::Empty, ISLTMLRDBFSTRUCT(),
                                        [](DbfTable&) { return true; }));
       },
       [&] {
         bool opened = false;
         Notice failure;
         return !maint::farm_list(&opened, &failure, told).empty();
       }},
      {"the base farm's details", root, {},
       [&] {
         maint::FarmDetails details{};
         Notice failure;
         return maint::read_base_farm(&details, &failure) && maint::write_base_farm(details, &failure, told);
       }},
      {"the farm table made at a start", root, [&] { fs::remove(root / kFarmTable); },
       [&] {
         Notice failure;
         return ISISLETMEEXIST(maint::maintenance_farm_table_texts(), &failure, told) && fs::exists(root / kFarmTable);
       }},
      {"the base farm's feed-code table", root,
       [&] {
         fs::remove(root / "ZVAFEEDKOD.DBF");
         fs::remove(root / "FEEDKODX.CDX");
       },
       [&] {
         Notice failure;
         return maint::CREATEMISLFKODDBF(&failure, told);
       }},
      {"a farm's feed-code table", root, [&] { fs::remove(root / "DENEME.DBF"); },
       [&] {
         Notice failure;
         return maint::CREAISLFKODDBF(root / "DENEME.DBF", &failure, told);
       }},
      {"a missing farm table made", root, [&] { fs::remove(farm(kFlagTable)); },
       [&] {
         Notice failure;
         return maint::make_missing_farm_table(
             farm(kFlagTable), "olmadı", [&] { return DbfTable::create(farm(kFlagTable), flag_structure()); },
             &failure, told);
       }},
      {"a missing matrix made", root, [&] { fs::remove(farm(kMatrixTable)); },
       [&] {
         Notice failure;
         return maint::create_matrix_table(&failure, told);
       }},
      {"a plain matrix ciphered once", root,
       [&] {
         fs::remove(farm(kMatrixTable));
         ASSERT_TRUE(DbfTable::create(farm(kMatrixTable), matrix_structure({"AGIRLIK", "KM"}, RepeatedAbbreviation::Drop)));
         DbfTable m;
         ASSERT_TRUE(m.open(farm(kMatrixTable)));
         ASSERT_TRUE(m.append() && m.put_number("KOD", 1) && m.put_text("YM_ADI", "Mısır") &&
                     m.put_text("FIATI", cell("0.4500")) && m.put_text("KM", cell("88.0000")) && m.commit());
       },
       [&] {
         Notice failure;
         const std::string plain = zeva::test::read_file(farm(kMatrixTable));
         return REFMATCRYPT(MatrixProgram::Maintenance, &failure, told) &&
                zeva::test::read_file(farm(kMatrixTable)) != plain;
       }},
      {"a set of tables replaced on its own", root, {},
       [&] {
         std::string error;
         maint::TableSet set(maint::TableSet::Folder::Settle, told);
         return set.hold(farm(kNutrientTable), &error) != nullptr;
       }},
      {"a table copied", user_backup, {},
       [&] {
         std::string error;
         return maint::copy_table(farm(kMatrixTable), user_backup / kMatrixTable, &error, told);
       }},
      {"a backup", user_backup, {}, [&] { return maint::backup_farm(user_backup.string(), hooks); }},
      {"the editors' backup", farm_backup, {},
       [&] {
         std::string error;
         return maint::backup_reference_tables(&error, told);
       }},
      {"a restore, into the farm's folder", root, {}, restore},
      {"a restore, from its source folder", farm_backup, {}, restore},
      {"a conversion, into the farm's folder", root, {}, convert},
      {"a conversion's own backup", farm_backup, {}, convert},
      {"a new farm's record", root, {}, new_farm_made},
      {"a new farm's backup folder", new_backup, [&] { fs::create_directories(new_backup); }, new_farm_made},
      {"a new farm's folder a killed attempt left", new_farm, [&] { fs::create_directories(new_farm); },
       new_farm_made},
  };
  const FolderSet farm_open = folder_set();
  for (const Site& c : sites)
    for (const bool dead : {false, true}) {
      SCOPED_TRACE(std::string(c.what) +
                   (dead ? ", beside a dead program's change" : ", beside another program's change"));
      folder_set() = farm_open;  // a new farm made is the open one
      put_farm_back();
      fs::remove_all(new_farm);
      fs::remove_all(new_backup);
      if (c.prepare) {
        const test::OutsideWrites user;
        c.prepare();
      }
      heard.clear();
      told_while_held = false;
      if (dead) {
        zeva::test::killed_past_its_commit(c.folder, "NOTLAR.TXT");
        EXPECT_TRUE(c.run()) << testing::PrintToString(heard);
        EXPECT_EQ(zeva::test::read_file(c.folder / "NOTLAR.TXT"), "yeni") << "not settled";
        const std::string settled = c.folder.string() + " klasöründeki NOTLAR.TXT yeni haliyle.";
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(),
                                [&](const std::string& t) { return t.find(settled) != std::string::npos; }))
            << "not told: " << testing::PrintToString(heard);
        const test::OutsideWrites user;
        fs::remove(c.folder / "NOTLAR.TXT");
      } else {
        std::vector<bool> waited;
        {
          test::HeldFolder other(c.folder);
          set_save_wait_notice([&](bool waiting) {
            waited.push_back(waiting);
            if (waiting) other.let_go();
          });
          EXPECT_TRUE(c.run()) << testing::PrintToString(heard);
          set_save_wait_notice(nullptr);
        }
        EXPECT_FALSE(waited.empty()) << "it went through beside the other program's change";
      }
      EXPECT_FALSE(told_while_held);
    }
}

// Nothing is told or asked while this program holds a folder's write lock:
// a conversion's boxes (its failure, its end), a new farm's, and what the
// settling at an editor's load finished (a save another program was killed in
// after its commit point) come once the folders are let go.
TEST_F(OneWriter, NothingIsToldOrAskedWhileAFolderIsHeld) {
  const fs::path old_tables = zeva::test::fresh_dir("eski");
  for (const char* name : kFourTables) fs::copy_file(farm(name), old_tables / name);
  const fs::path not_a_matrix = zeva::test::fresh_dir("bozuk") / "MATNRC.DBF";
  ASSERT_TRUE(replace_table_file(not_a_matrix, TableStart::Empty, {{"AD", 'C', 10, 0}}, [](DbfTable&) { return true; }));
  std::vector<std::string> heard;
  std::vector<bool> while_held;
  maint::NoticeHooks h;
  h.tell = [&](const Notice& n) {
    heard.push_back(n.text);
    while_held.push_back(writes_any_folder());
  };
  h.ask = [&](const Notice& q, MsgButtons) {
    heard.push_back(q.text);
    while_held.push_back(writes_any_folder());
    return MsgAnswer::Yes;
  };
  struct Job {
    const char* what;
    std::function<void()> run;
  };
  const Job jobs[] = {
      {"a conversion that fails",
       [&] { maint::run_conversion_command(*maint::find_conversion_command("OK_25DONUS"), not_a_matrix.string(), h); }},
      {"a conversion", [&] {
         maint::run_conversion_command(*maint::find_conversion_command("OK_27DONUS"),
                                       (old_tables / kMatrixTable).string(), h);
       }},
      {"a new farm", [&] {
         maint::FarmDetails details{};
         details[0] = "GUNEY";
         maint::YENIISLETME(details, h.tell, {});
       }},
      {"an editor's load settling another program's killed save", [&] {
         const EditorSave killed = types_save(0, "Bıldırcın", true);
         killed.load();
         OtherProgram other({[&] { return killed.save({}); }, "put ZVAHTBMSPEC.DBF"});
         ASSERT_TRUE(other.there() && other.begin());
         ASSERT_TRUE(other.kill());
         // The load settles it first, and reads the tables as the settling left them.
         maint::AnimalTypeList l;
         ASSERT_TRUE(l.load(nullptr));
         if (const std::optional<Notice> settled = l.settled()) h.tell(*settled);
         l.rename(1, "Hindi");
         std::string error;
         const maint::OverwriteTables overwrite = [&](const std::string& q) {
           return h.ask({"Uyarı...", q, MsgIcon::Question}, MsgButtons::YesNo) == MsgAnswer::Yes;
         };
         EXPECT_TRUE(l.save(&error, overwrite, h.tell)) << error;
       }},
  };
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.what);
    put_farm_back();
    heard.clear();
    while_held.clear();
    job.run();
    ASSERT_FALSE(heard.empty()) << "nothing was told";
    for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_FALSE(while_held[i]) << heard[i];
  }
}

// A new farm takes the base farm's tables in one version: no other program's
// change of the data root comes between two of its copies.
TEST_F(OneWriter, ANewFarmCopiesTheBaseFarmsTablesInOneVersion) {
  int copies = 0, taken = 0;
  maint::FarmDetails details{};
  details[0] = "DOGU";
  ASSERT_TRUE(maint::YENIISLETME(details, tell(), [&](const std::string&) {
    ++copies;
    std::thread([&] {
      const test::ShortWaits waits(20);
      FolderLock lock;
      std::string why;
      taken += lock.take(test::lock_entry(), folder_set().DATAROOT, FolderLock::Use::Write, &why);
    }).join();
  }));
  EXPECT_EQ(copies, 4);
  EXPECT_EQ(taken, 0) << "another program changed the base farm between the copies";
}

} // namespace
} // namespace zeva::maint_test
