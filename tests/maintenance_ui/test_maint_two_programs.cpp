// Two maintenance programs on one farm (a second user of a shared data folder):
// a save of the other program between this editor's reading and its save is
// never overwritten without a question that names the changed tables, also
// when it was killed after its commit point and this program's save settles
// it; and an animal type picked from a list read before the other program's
// save of the types is looked up again where it is used (the ingredient form
// here, Dosya > Yeni of the formulation program). The other program is a
// process of its own: this test program run again with ZEVA_SECOND_PROGRAM
// naming what it saves.
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>

#include "formula/formula_model.h"
#include "maintenance/animal_types.h"
#include "maintenance/nutrient_definitions.h"
#include "maintenance/ui/ingredient_form.h"
#include "maintenance/ui/nutrient_editor.h"
#include "matrix_editor_fixture.h"
#include "mixes/single_mix.h"
#include "platform/replace_set.h"
#include "shared_tables/openers.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_dialogs.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
using maint_ui::BM_EDIT_WIN;
using maint_ui::RM_EDIT_WINDOW;
namespace rm = maint_ui::rm_id;

constexpr const char* kSecondProgram = "ZEVA_SECOND_PROGRAM";
constexpr const char* kSecondHome = "ZEVA_SECOND_PROGRAM_HOME";
constexpr const char* kSecondKilledAt = "ZEVA_SECOND_PROGRAM_KILLED_AT";

// The other program: opens the base farm of the home it is given and saves
// (killed at the named step of putting its tables in place, when given).
//   "matrix": Buğday's HP becomes 13.25 in the reference matrix;
//   "nutrients": a nutrient BB1 is added;
//   "types": the codes editor inserts an animal type "Deve" first;
//   "HP", "NEL": that nutrient's unit becomes "ppm".
TEST(SecondMaintenanceProgram, Saves) {
  const char* what = std::getenv(kSecondProgram);
  const char* home = std::getenv(kSecondHome);
  if (!what || !home) GTEST_SKIP() << "run by the two-program tests";
  if (const char* at = std::getenv(kSecondKilledAt))
    replace_set_testing::step = [at = std::string(at)](const std::string& step) {
      if (step == at) ::raise(SIGKILL);
    };
  setenv("HOME", home, 1);
  setenv("XDG_CONFIG_HOME", (fs::path(home) / "config").c_str(), 1);
  ASSERT_TRUE(maint::STATUSLAST(nullptr));
  maint::INITIALIZE({});
  Notice failure;
  ASSERT_TRUE(maint::open_farm("Temel", &failure)) << failure.text;
  std::string error;
  if (std::string_view(what) == "matrix") {
    maint::MatrixData m;
    ASSERT_TRUE(maint::load_matrix(&m, &failure)) << failure.text;
    std::size_t hp = 0;
    for (std::size_t f = 0; f < m.fields.size(); ++f)
      if (m.fields[f].name == "HP") hp = f;
    ASSERT_GT(hp, 0u);
    bool found = false;
    for (Row& r : m.rows)
      if (trim(std::get<std::string>(r[1])) == "Buğday") {
        r[hp] = pad_cell("13.2500");
        found = true;
      }
    ASSERT_TRUE(found);
    ASSERT_TRUE(maint::save_matrix(m.fields, m.rows, &error, &failure)) << error << failure.text;
  } else if (std::string_view(what) == "types") {
    maint::AnimalTypeList l;
    ASSERT_TRUE(l.load(&failure)) << failure.text;
    ASSERT_EQ(l.insert_blank(0), maint::AnimalTypeList::Fault::None);
    l.rename(0, "Deve");
    ASSERT_TRUE(l.save(&error)) << error;
  } else if (std::string_view(what) == "nutrients") {
    maint::NutrientList l;
    ASSERT_TRUE(l.load(&failure)) << failure.text;
    const std::size_t at = l.append();
    ASSERT_EQ(l.apply(at, {true, true, "Bir Numaralı", "BB1", "%", "2"}), maint::AbbreviationFault::None);
    ASSERT_NE(l.save(&error), maint::SaveResult::Failed) << error;
  } else {
    maint::NutrientList l;
    ASSERT_TRUE(l.load(&failure)) << failure.text;
    const auto& rows = l.rows();
    const auto r = std::find_if(rows.begin(), rows.end(), [&](const maint::NutrientRow& n) { return n.ABRRE == what; });
    ASSERT_NE(r, rows.end()) << what;
    ASSERT_EQ(l.apply(std::size_t(r - rows.begin()), {false, true, r->NAME, "", "ppm", std::to_string(r->DECIM)}),
              maint::AbbreviationFault::None);
    ASSERT_EQ(l.save(&error), maint::SaveResult::Saved) << error;
  }
}

class TwoPrograms : public MatrixEditorTest {
protected:
  // Runs the other program to its end; true when its save went through.
  // Killed at `killed_at` (a step of putting its tables in place): true when
  // it was killed there.
  bool other_program_saves(const char* what, const std::string& killed_at = {}) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    setenv(kSecondProgram, what, 1);
    setenv(kSecondHome, home.c_str(), 1);
    if (!killed_at.empty()) setenv(kSecondKilledAt, killed_at.c_str(), 1);
    std::string out;
    const int rc = zeva::test::run_capture({self.string(), "--gtest_filter=SecondMaintenanceProgram.Saves"}, &out);
    unsetenv(kSecondProgram);
    unsetenv(kSecondHome);
    unsetenv(kSecondKilledAt);
    if (!killed_at.empty()) {
      EXPECT_EQ(rc, -1) << out;
      return rc == -1;
    }
    EXPECT_EQ(rc, 0) << out;
    return rc == 0 && out.find("[  PASSED  ] 1 test") != std::string::npos;
  }
};

TEST_F(TwoPrograms, TheMatrixEditorAsksBeforeSavingOverTheOtherProgramsSave) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int wheat = row_of(w, "Buğday"), barley = row_of(w, "Arpa");
  ASSERT_GT(wheat * barley, 0);
  EXPECT_EQ(cell(w, wheat, "HP"), pad_cell("12.50"));
  ASSERT_TRUE(other_program_saves("matrix"));
  ASSERT_EQ(maint_test::stored_matrix_value("Buğday", "HP"), pad_cell("13.2500"));

  // This editor still shows 12.50; its change of barley's ash asks first.
  click_cell(w->BROWSER, barley, column_of(w, "HK"));
  type_cell(w->BROWSER, "3");
  script->answer(MsgAnswer::No);
  menu(w, rm::kSave);
  EXPECT_EQ(box_texts(), std::vector<std::string>{
                             "Siz okuduktan sonra başka bir program şu veritabanı dosyalarını değiştirdi:\r\n\r\n"
                             "ZVAREFMAT.DBF (Referans matris): yeniden kaydedildi\r\n\r\n"
                             "Kaydederseniz o programın değişiklikleri kaybolur. Değişikliklerinizi onların üzerine "
                             "kaydetmek istiyor musunuz?"});
  EXPECT_TRUE(w->RMCHANGE()) << "nothing saved, the change stays in the window";
  EXPECT_EQ(maint_test::stored_matrix_value("Buğday", "HP"), pad_cell("13.2500"));
  EXPECT_NE(maint_test::stored_matrix_value("Arpa", "HK"), pad_cell("3.0000"));

  // Yes saves over it; the next save is over this editor's own table and asks nothing.
  script->clear();
  script->answer(MsgAnswer::Yes);
  menu(w, rm::kSave);
  EXPECT_EQ(script->shown().size(), 1u);
  EXPECT_FALSE(w->RMCHANGE());
  EXPECT_EQ(maint_test::stored_matrix_value("Arpa", "HK"), pad_cell("3.0000"));
  script->clear();
  click_cell(w->BROWSER, barley, column_of(w, "HK"));
  type_cell(w->BROWSER, "4");
  menu(w, rm::kSave);
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
  EXPECT_EQ(maint_test::stored_matrix_value("Arpa", "HK"), pad_cell("4.0000"));
  script->answer(MsgAnswer::No);
  menu(w, rm::kExit);
}

TEST_F(TwoPrograms, TheNutrientEditorAsksBeforeSavingOverTheOtherProgramsSave) {
  ASSERT_TRUE(shell->menu()->trigger(maint_ui::menu_id::kNutrients));
  auto* w = window<BM_EDIT_WIN>(*shell);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(other_program_saves("nutrients"));

  QTest::mouseClick(w->PBEKLE_BUTTON, Qt::LeftButton);
  define("Bir Numaralı A", "AA1", "%", "2");
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  QPointer<BM_EDIT_WIN> alive(w);
  script->answer(MsgAnswer::No);
  QTest::mouseClick(w->PBKAYDET_BUTTON, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(box_texts().size(), 1u);
  EXPECT_EQ(box_texts().front(),
            "Siz okuduktan sonra başka bir program şu veritabanı dosyalarını değiştirdi:\r\n\r\n"
            "ZVABMDESC.DBF (Besin maddesi tanımları): yeniden kaydedildi\r\n"
            "ZVAHTBMSPEC.DBF (Hayvan türü BM özellikleri): yeniden kaydedildi\r\n"
            "ZVAREFMAT.DBF (Referans matris): yeniden kaydedildi\r\n\r\n"
            "Kaydederseniz o programın değişiklikleri kaybolur. Değişikliklerinizi onların üzerine kaydetmek istiyor "
            "musunuz?");
  ASSERT_TRUE(alive && !alive->is_ended()) << "the editor stays open with its rows";
  // The matrix keeps the other program's column.
  maint::MatrixData m;
  ASSERT_TRUE(maint::load_matrix(&m, nullptr));
  EXPECT_EQ(m.fields.back().name, "BB1");
  script->clear();
  script->answer(MsgAnswer::No);  // close without saving
  QTest::mouseClick(w->PBIPTAL_BUTTON, Qt::LeftButton);
  QApplication::processEvents();
}

// Both programs' nutrient editors change a unit, of another nutrient each;
// the other program saves first. This editor's save asks about the nutrient
// table only, and Evet saves it as this editor read it plus its change (the
// flag table and the matrix, which it only keeps in step, stay as they are),
// in each order, the farm's tables agreeing after it.
TEST_F(TwoPrograms, TheNutrientEditorSavesAUnitOverTheOtherProgramsUnit) {
  const fs::path farm = folder_set().FARMFOLDER;
  std::map<fs::path, std::string> before;
  for (const auto& e : fs::directory_iterator(farm))
    if (e.is_regular_file()) before[e.path()] = zeva::test::read_file(e.path());
  const auto units = [] {
    maint::NutrientList l;
    EXPECT_TRUE(l.load(nullptr));
    std::map<std::string, std::string> by_abbreviation;
    for (const maint::NutrientRow& r : l.rows()) by_abbreviation[r.ABRRE] = r.UNIT;
    return by_abbreviation;
  };
  const std::map<std::string, std::string> units_before = units();
  const struct {
    const char* theirs;  // the nutrient whose unit the other program makes "ppm"
    const char* mine;    // the nutrient whose unit this editor makes "MJ/kg"
  } cases[] = {{"HP", "NEL"}, {"NEL", "HP"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.theirs) + " saved there, then " + c.mine + " here");
    for (const auto& [file, bytes] : before) std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    script->clear();
    ASSERT_TRUE(shell->menu()->trigger(maint_ui::menu_id::kNutrients));
    auto* w = window<BM_EDIT_WIN>(*shell);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(other_program_saves(c.theirs));

    const auto& rows = w->list().rows();
    const auto mine =
        std::find_if(rows.begin(), rows.end(), [&](const maint::NutrientRow& r) { return r.ABRRE == c.mine; });
    ASSERT_NE(mine, rows.end());
    const auto row = int(mine - rows.begin()) + 1;
    click_cell(w->BROWSER, row, 2);
    define(QString(), QString(), "MJ/kg", QString());
    QTest::keyClick(w->BROWSER, Qt::Key_Return);
    ASSERT_EQ(w->list().rows()[std::size_t(row - 1)].UNIT, "MJ/kg");
    QPointer<BM_EDIT_WIN> alive(w);
    script->answer(MsgAnswer::Yes);  // save over the other program's change
    QTest::mouseClick(w->PBKAYDET_BUTTON, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(box_texts(), std::vector<std::string>{
                               "Siz okuduktan sonra başka bir program şu veritabanı dosyalarını değiştirdi:\r\n\r\n"
                               "ZVABMDESC.DBF (Besin maddesi tanımları): yeniden kaydedildi\r\n\r\n"
                               "Kaydederseniz o programın değişiklikleri kaybolur. Değişikliklerinizi onların üzerine "
                               "kaydetmek istiyor musunuz?"});
    EXPECT_TRUE(!alive || alive->is_ended()) << "the editor closes after its save";

    std::map<std::string, std::string> expected = units_before;
    expected[c.mine] = "MJ/kg";
    EXPECT_EQ(units(), expected);
    std::string mismatch;
    EXPECT_TRUE(maint::reference_tables_match(farm / kMatrixTable, farm / kNutrientTable, farm / kFlagTable, &mismatch))
        << mismatch;
    EXPECT_TRUE(maint::animal_types_fit_flags(farm / kAnimalTypeTable, farm / kFlagTable, &mismatch)) << mismatch;
    for (const char* kept : {kFlagTable, kMatrixTable})
      EXPECT_EQ(zeva::test::read_file(farm / kept), before.at(farm / kept)) << kept;
  }
}

// The other program's nutrient save is killed after its commit point, its
// record left saying forward, while this program's nutrient editor is open:
// the editor's save settles it first and tells it, then asks before saving
// over the tables it put; No leaves them as the settled save left them.
TEST_F(TwoPrograms, TheNutrientEditorSettlesAKilledSaveFirstAndAsks) {
  const fs::path farm = folder_set().FARMFOLDER;
  std::map<fs::path, std::string> before;
  for (const auto& e : fs::directory_iterator(farm))
    if (e.is_regular_file()) before[e.path()] = zeva::test::read_file(e.path());
  struct Step {
    const char* at;
    bool told;  // the settling puts a table in place (at "clean" every one was)
  };
  for (const Step& step : {Step{"put ZVABMDESC.DBF", true}, Step{"put ZVAHTBMSPEC.DBF", true},
                           Step{"put ZVAREFMAT.DBF", true}, Step{"clean", false}}) {
    SCOPED_TRACE(std::string("the other program killed at ") + step.at);
    for (const auto& [file, bytes] : before) std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    script->clear();
    ASSERT_TRUE(shell->menu()->trigger(maint_ui::menu_id::kNutrients));
    auto* w = window<BM_EDIT_WIN>(*shell);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(other_program_saves("nutrients", step.at));

    QTest::mouseClick(w->PBEKLE_BUTTON, Qt::LeftButton);
    define("Bir Numaralı A", "AA1", "%", "2");
    QTest::keyClick(w->BROWSER, Qt::Key_Return);
    script->clear();
    script->answer(MsgAnswer::No);
    QTest::mouseClick(w->PBKAYDET_BUTTON, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(box_texts().size(), step.told ? 2u : 1u) << testing::PrintToString(box_texts());
    if (step.told) {
      EXPECT_NE(box_texts()[0].find(" tamamlandı"), std::string::npos) << "the settling is told: " << box_texts()[0];
    }
    EXPECT_TRUE(box_texts().back().starts_with("Siz okuduktan sonra başka bir program şu veritabanı dosyalarını "
                                           "değiştirdi:\r\n\r\nZVABMDESC.DBF (Besin maddesi tanımları)"))
        << box_texts().back();
    // The tables as the other program saved them.
    maint::MatrixData m;
    ASSERT_TRUE(maint::load_matrix(&m, nullptr));
    EXPECT_EQ(m.fields.back().name, "BB1");
    maint::NutrientList l;
    Notice failure;
    ASSERT_TRUE(l.load(&failure)) << failure.text;
    EXPECT_EQ(l.rows().back().ABRRE, "BB1");
    script->clear();
    script->answer(MsgAnswer::No);  // close without saving
    QTest::mouseClick(w->PBIPTAL_BUTTON, Qt::LeftButton);
    QApplication::processEvents();
  }
}

// The ingredient form of this program, its animal-type list read when it
// opened; the other program then inserts a type first, which renumbers the
// types and moves their flags along. "Süt Sığırı" picked from the form's list
// shows no other type's nutrients: the form says so, shows all nutrients and
// reads the list anew, from which the type picked again shows its own.
TEST_F(TwoPrograms, TheIngredientFormsFilterTakesNoTypeTheOtherProgramRenumbered) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int wheat = row_of(w, "Buğday");
  ASSERT_GT(wheat, 0);
  const int all = int(w->nutrients().size());
  // The grid's abbreviations.
  const auto shown = [](maint_ui::YM_YAZ_WIND* d) {
    std::vector<std::string> a;
    for (int r = 1; r <= d->BROWSER->row_count(); ++r) a.push_back(trim(d->BROWSER->cell_text(r, 3).toStdString()));
    return a;
  };
  const auto pick = [](maint_ui::YM_YAZ_WIND* d, const QString& type) {
    const int at = d->CB_HAYTUR->findText(type);
    ASSERT_GT(at, 0);
    d->CB_HAYTUR->setCurrentIndex(at);
    emit d->CB_HAYTUR->activated(at);
    QApplication::processEvents();
  };
  click_cell(w->BROWSER, wheat, 2);
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    // A failure below ends the form all the same.
    const auto end = qScopeGuard([&] {
      if (d->is_ended()) return;
      script->answer(MsgAnswer::No);  // close without handing anything back
      QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
    });
    EXPECT_EQ(d->CB_HAYTUR->itemData(d->CB_HAYTUR->findText("Süt Sığırı")).toInt(), 7);
    ASSERT_TRUE(other_program_saves("types"));
    script->clear();
    pick(d, "Süt Sığırı");
    EXPECT_EQ(box_texts(), std::vector<std::string>{
                               "Hayvan türleri, seçim penceresi açıkken başka bir program tarafından değiştirildi; "
                               "seçilen \"Süt Sığırı\" türü listede artık gösterildiği gibi değil.\r\n\r\n"
                               "Besin maddeleri bu türe göre süzülmedi; tüm besin maddeleri gösteriliyor.\r\n\r\n"
                               "Lütfen hayvan türünü yenilenen listeden yeniden seçiniz..."});
    EXPECT_TRUE(d->BROWSER->isVisible());
    EXPECT_EQ(d->BROWSER->row_count(), all) << "all nutrients, none of another type's only";
    EXPECT_EQ(d->CB_HAYTUR->currentText(), "Tüm Besin Maddeleri");
    EXPECT_EQ(d->CB_HAYTUR->itemText(1), "Deve") << "the list read anew";
    EXPECT_EQ(d->CB_HAYTUR->itemData(d->CB_HAYTUR->findText("Süt Sığırı")).toInt(), 8);
    zeva::test::save_screenshot(d, "maint_YM_YAZ_WIND_types_changed");

    script->clear();
    pick(d, "Süt Sığırı");
    EXPECT_TRUE(script->shown().empty()) << box_texts().front();
    const std::vector<std::string> dairy = shown(d);
    EXPECT_LT(int(dairy.size()), all);
    EXPECT_NE(std::find(dairy.begin(), dairy.end(), "NEL"), dairy.end());
    EXPECT_EQ(std::find(dairy.begin(), dairy.end(), "MEK"), dairy.end()) << "no poultry energy";
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_FALSE(w->RMCHANGE());
}

// The formulation program's Dosya > Yeni with "Süt Sığırı" picked while the
// other program inserts a type first: Tamam is refused in words with nothing
// written, the dialog comes back as typed with the list read anew, and the
// type picked again gives the new formula the dairy rows (not those of
// "Hindi", which took its number).
TEST_F(TwoPrograms, DosyaYeniTakesNoTypeTheOtherProgramRenumberedWhileItsBoxWasOpen) {
  shell.reset();
  ui::install_program_windows();
  ui::SSHELLWINDOW f;
  f.show();
  f.SB_SOLUTION();
  const fs::path file = folder_set().DATAFOLDER / "SUT1.QXD";
  const std::string codes = zeva::test::read_file(feed_code_names().table);
  // The type picked with the keys, as a user goes down the list.
  const auto pick = [](ui::YENIDOSYADLG* d, const QString& type) {
    d->CB_HTURU->setFocus();
    for (int i = 0; i < d->CB_HTURU->count() && d->CB_HTURU->currentText() != type; ++i)
      QTest::keyClick(d->CB_HTURU, Qt::Key_Down);
    ASSERT_EQ(d->CB_HTURU->currentText(), type);
  };
  bool asked_again = false;
  // A failure in a dialog ends it all the same.
  const auto end = [](ui::YENIDOSYADLG* d) {
    return qScopeGuard([d] {
      if (!d->is_ended()) d->PBIPTAL();
    });
  };
  on_modal<ui::YENIDOSYADLG>([&](ui::YENIDOSYADLG* d) {
    const auto ended = end(d);
    pick(d, "Süt Sığırı");
    EXPECT_EQ(d->CB_HTURU->currentData().toInt(), 7);
    type(d->SLE_KYKODU, "SUT-1");
    type(d->SLE_KYADI, "Süt yemi");
    type(d->SLE_DADI, "sut1");
    ASSERT_TRUE(other_program_saves("types"));
    script->clear();
    next_modal<ui::YENIDOSYADLG>([&](ui::YENIDOSYADLG* again) {
      const auto ended_again = end(again);
      asked_again = true;
      EXPECT_EQ(box_texts(), std::vector<std::string>{
                                 "Hayvan türleri, seçim penceresi açıkken başka bir program tarafından değiştirildi; "
                                 "seçilen \"Süt Sığırı\" türü listede artık gösterildiği gibi değil.\r\n\r\n"
                                 "SUT1.QXD dosyası oluşturulmadı, hiçbir şey kaydedilmedi.\r\n\r\n"
                                 "Lütfen hayvan türünü yenilenen listeden yeniden seçiniz..."});
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(zeva::test::read_file(feed_code_names().table), codes) << "no code registered";
      EXPECT_EQ(again->SLE_KYKODU->text(), "SUT-1");
      EXPECT_EQ(again->SLE_KYADI->text(), "Süt yemi");
      EXPECT_EQ(again->SLE_DADI->text(), "sut1");
      EXPECT_EQ(again->CB_HTURU->currentText(), "< Hayvan türü seçiniz >");
      EXPECT_EQ(again->CB_HTURU->itemText(1), "Deve") << "the list read anew";
      zeva::test::save_screenshot(again, "single_new_file_dialog_types_changed");
      script->clear();
      pick(again, "Süt Sığırı");
      EXPECT_EQ(again->CB_HTURU->currentData().toInt(), 8);
      QTest::mouseClick(again->PBTAMAM_BUTTON, Qt::LeftButton);
    });
    QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
  });
  ASSERT_TRUE(f.menu()->trigger(mixes::sb_id::kNew));
  QApplication::processEvents();
  EXPECT_TRUE(asked_again);
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
  EXPECT_EQ(mixes::single_mix().SBDATAFILE, file);
  EXPECT_EQ(formula::row_names(formula::sb().constraints),
            (formula::Texts{"AGIRLIK", "KM", "HP", "HY", "HS", "HK", "NDF", "ADF", "NISASTA", "MERUM", "NEL", "CA", "P",
                            "SODYUM", "POTASYUM", "SULFUR", "DCAD"}));
  EXPECT_EQ(mixes::KODBUL(file, {}), "SUT-1");
  mixes::single_mix().FILECLOSE_SB();
}

} // namespace
} // namespace zeva::maint_ui_test
