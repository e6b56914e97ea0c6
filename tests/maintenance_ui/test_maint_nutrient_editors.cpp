// The nutrient-definitions editor with its definition dialog, the animal-type
// codes editor and the flags editor, driven through the shell's menu with
// clicks and keys; what they save reaches the formulation program's
// add-nutrient dialog and its new data file.
#include <QHeaderView>

#include "common/turkish_text.h"
#include "dialogs/ui/add_nutrient_dialog.h"
#include "formula/formula_model.h"
#include "maint_ui_fixture.h"
#include "maintenance/ui/animal_type_editor.h"
#include "maintenance/ui/nutrient_dialog.h"
#include "maintenance/ui/nutrient_editor.h"
#include "platform/folders.h"
#include "shared_tables/reference_tables.h"
#include "mixes/single_mix.h"
#include "shell/ui/single_dialogs.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
using maint_ui::BM_EDIT_WIN;
using maint_ui::BM_EKLE_DLG;
using maint_ui::BM_HAYTUR_WIND;
using maint_ui::HAY_TUR_KOD_WIND;
namespace id = maint_ui::menu_id;

// A left click in a grid cell (1-based row among the shown rows and column).
void click_cell(ui::Grid* g, int row, int column) {
  g->scrollTo(g->model()->index(row - 1, column - 1));
  const QRect r = g->visualRect(g->model()->index(row - 1, column - 1));
  QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

void go_to_row(ui::Grid* g, int row) { click_cell(g, row, 2); }

// Typing into the current cell: the first key opens its editor, the rest go
// there, Enter stores the value.
void type_in_cell(ui::Grid* g, const QString& text) {
  type(g, text.left(1));
  ASSERT_NE(g->open_editor(), nullptr);
  type(g->open_editor(), text.mid(1));
  QTest::keyClick(g->open_editor(), Qt::Key_Return);
  QApplication::processEvents();  // the view commits and closes its editor from the queue
}

std::vector<std::string> texts(const fs::path& table, const char* field) {
  DbfTable t;
  std::vector<std::string> v;
  if (!t.open(table, {true, true})) return v;
  for (t.go_top(); !t.eof(); t.skip()) v.push_back(trim(t.get_text(field)));
  return v;
}

std::vector<bool> flags_of_field(const fs::path& table, const std::string& field) {
  DbfTable t;
  std::vector<bool> v;
  if (!t.open(table, {true, true})) return v;
  for (t.go_top(); !t.eof(); t.skip()) v.push_back(t.get_logical(field));
  return v;
}

class NutrientEditors : public MaintUiTest {
protected:
  fs::path farm(const char* table) const { return folder_set().FARMFOLDER / table; }
};

TEST_F(NutrientEditors, ANutrientAddedHereIsOfferedByTheFormulationProgram) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(shell->menu()->is_enabled(id::kNutrients));
  ASSERT_TRUE(shell->menu()->trigger(id::kNutrients));
  BM_EDIT_WIN* w = window<BM_EDIT_WIN>(*shell);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Besin Maddesi Tanımları Yazımı");
  const std::size_t before = w->list().rows().size();
  ASSERT_EQ(w->BROWSER->row_count(), int(before));
  zeva::test::save_screenshot(w, "maint_BM_EDIT_WIN");

  QTest::mouseClick(w->PBEKLE_BUTTON, Qt::LeftButton);
  EXPECT_EQ(w->BROWSER->GETROWNO(), int(before) + 1) << "the cursor on the new row";
  define("Asit Deterjan Lignin", " adl ", "%", "2", "maint_BM_EKLE_DLG");
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  ASSERT_EQ(w->list().rows().size(), before + 1);
  EXPECT_EQ(w->list().rows().back(), (maint::NutrientRow{int(before) + 1, "Asit Deterjan Lignin", "ADL", "%", 2}));
  EXPECT_EQ(w->BROWSER->cell_text(int(before) + 1, 3).trimmed(), "ADL");

  QPointer<BM_EDIT_WIN> alive(w);
  script->answer(MsgAnswer::Yes);  // the backup
  QTest::mouseClick(w->PBKAYDET_BUTTON, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(!alive || alive->is_ended()) << "the editor closes after its save";
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"RM dosyasında gerekli değişiklikler yapıldı!",
                                                   "Değişen veritabanı kütükleri yedeklensin mi?\r\n\r\nÖnerilir!"}));
  EXPECT_EQ(field_names(farm(kMatrixTable)).back(), "ADL");
  EXPECT_EQ(texts(farm(kFlagTable), "ABRRE").back(), "ADL");
  EXPECT_EQ(field_names(kdata_dir() / "VTYed_Tuvo12" / kMatrixTable).back(), "ADL") << "the backup";

  // The formulation program's add-nutrient dialog lists it.
  formula::Formula f;
  ui::BBESMADEKLE_DLG pick(nullptr, f);
  ASSERT_NE(pick.BROWSER->SERVER(), nullptr);
  const Rows& offered = pick.BROWSER->SERVER()->DATA();
  ASSERT_EQ(offered.size(), before + 1);
  EXPECT_EQ(std::get<std::string>(offered.back()[2]), "ADL");
  EXPECT_EQ(std::get<std::string>(offered.back()[3]), "%");
  pick.BROWSER->go_to_row(int(offered.size()));
  zeva::test::save_screenshot(&pick, "maint_formulation_BBESMADEKLE_DLG_with_ADL");
}

TEST_F(NutrientEditors, RowCommandsKeepTheReservedRowsAndCloseWithoutSaving) {
  auto shell = start_with_base_farm();
  const std::string nutrients = zeva::test::read_file(farm(kNutrientTable));
  ASSERT_TRUE(shell->menu()->trigger(id::kNutrients));
  BM_EDIT_WIN* w = window<BM_EDIT_WIN>(*shell);
  ASSERT_NE(w, nullptr);
  const auto rows = w->list().rows();
  ASSERT_EQ(rows[0].ABRRE, "AGIRLIK");
  ASSERT_EQ(rows[1].ABRRE, "KM");

  go_to_row(w->BROWSER, 1);
  QTest::mouseClick(w->PBSIL_BUTTON, Qt::LeftButton);
  go_to_row(w->BROWSER, 2);
  QTest::mouseClick(w->PBGIR_BUTTON, Qt::LeftButton);
  ASSERT_TRUE(w->context_menu()->trigger(17593));  // "Se&ç..." on KM
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Rezerve alan, silmeye/değiştirmeye çalışmayınız...",
                                                   "Rezerve alan, silmeye/değiştirmeye çalışmayınız...",
                                                   "KM rezerve alan, kaydırmaya çalışmayınız..."}));
  EXPECT_FALSE(w->context_menu()->is_enabled(maint_ui::kMoveItem));
  EXPECT_EQ(w->list().rows(), rows);

  // Insert a blank row in front of row 4, then move row 7 in front of row 3.
  go_to_row(w->BROWSER, 4);
  QTest::mouseClick(w->PBGIR_BUTTON, Qt::LeftButton);
  EXPECT_EQ(w->list().rows()[3].ABRRE, "");
  EXPECT_EQ(w->list().rows()[4].ABRRE, rows[3].ABRRE);
  go_to_row(w->BROWSER, 7);
  ASSERT_TRUE(w->context_menu()->trigger(17593));
  EXPECT_TRUE(w->context_menu()->is_enabled(maint_ui::kMoveItem));
  go_to_row(w->BROWSER, 3);
  ASSERT_TRUE(w->context_menu()->trigger(maint_ui::kMoveItem));
  EXPECT_EQ(w->list().rows()[2].ABRRE, rows[5].ABRRE);
  EXPECT_EQ(w->BROWSER->GETROWNO(), 3) << "the cursor follows the moved row";
  EXPECT_FALSE(w->context_menu()->is_enabled(maint_ui::kMoveItem));
  zeva::test::save_screenshot(w, "maint_BM_EDIT_WIN_moved");

  // The Delete key deletes a defined row after two questions.
  script->clear();
  script->answer({MsgAnswer::Yes, MsgAnswer::Yes});
  const std::string deleted = w->list().rows()[2].ABRRE;
  go_to_row(w->BROWSER, 3);
  QTest::keyClick(w->BROWSER, Qt::Key_Delete);
  EXPECT_EQ(script->shown().size(), 2u);
  EXPECT_NE(w->list().rows()[2].ABRRE, deleted);

  // Closing: the save question answered No writes nothing.
  script->clear();
  script->answer(MsgAnswer::No);
  QTest::mouseClick(w->PBIPTAL_BUTTON, Qt::LeftButton);
  EXPECT_EQ(box_texts(),
            std::vector<std::string>{"Besin maddesi tanımları değişti.\r\n\r\nKaydetmek istiyor musunuz?"});
  EXPECT_TRUE(w->is_ended());
  EXPECT_EQ(zeva::test::read_file(farm(kNutrientTable)), nutrients);
}

TEST_F(NutrientEditors, AbbreviationsTheMatrixCannotTakeAreRefused) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(shell->menu()->trigger(id::kNutrients));
  BM_EDIT_WIN* w = window<BM_EDIT_WIN>(*shell);
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w->PBEKLE_BUTTON, Qt::LeftButton);
  const std::size_t row = w->list().rows().size() - 1;

  // A fixed field name: the dialog says so and stays open until it is changed.
  on_modal<BM_EKLE_DLG>([](BM_EKLE_DLG* d) {
    type(d->SLE_BMADI, "Kodlu");
    type(d->SLE_KISALTMA, "kod");
    type(d->SLE_BRIM, "%");
    type(d->SLE_DESIM, "2");
    QTest::mouseClick(d->PB_OK_BUTTON, Qt::LeftButton);
    EXPECT_FALSE(d->is_ended());
    EXPECT_EQ(d->SLE_KISALTMA->text(), "KOD");
    d->SLE_KISALTMA->clear();
    type(d->SLE_KISALTMA, "hp");  // taken: the editor refuses it
    QTest::mouseClick(d->PB_OK_BUTTON, Qt::LeftButton);
    EXPECT_TRUE(d->is_ended());
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{maint::abbreviation_fault_text(maint::AbbreviationFault::FixedField),
                                                   "Girilen besin maddesi Referans Matriste mevcut!"}));
  EXPECT_EQ(w->list().rows()[row].ABRRE, "");
  EXPECT_EQ(w->list().rows()[row].NAME, "") << "nothing of the answer is stored";
  EXPECT_FALSE(w->list().changed());

  // Save without a change: the editor says so and stays.
  script->clear();
  QTest::mouseClick(w->PBKAYDET_BUTTON, Qt::LeftButton);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Henüz bir değişiklik yapılmadı..."});
  EXPECT_FALSE(w->is_ended());
  w->PBIPTAL();
}

TEST_F(NutrientEditors, TwoEditorsOfOneTableCannotBothBeOpen) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(shell->menu()->trigger(id::kNutrients));
  BM_EDIT_WIN* w = window<BM_EDIT_WIN>(*shell);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(shell->menu()->trigger(id::kAnimalTypes));
  ASSERT_TRUE(shell->menu()->trigger(id::kAnimalNutrients));
  ASSERT_TRUE(shell->menu()->trigger(id::kNutrients));
  const std::string refusal =
      "\"Besin Maddesi Tanımları Yazımı\" penceresi açık: aynı veritabanı dosyaları iki pencerede birden "
      "değiştirilemez.\r\n\r\nÖnce o pencereyi kapatınız...";
  EXPECT_EQ(box_texts(), (std::vector<std::string>{refusal, refusal, refusal}));
  EXPECT_EQ(window<HAY_TUR_KOD_WIND>(*shell), nullptr);
  EXPECT_EQ(window<BM_HAYTUR_WIND>(*shell), nullptr);
  w->PBIPTAL();
  QApplication::processEvents();
  ASSERT_TRUE(shell->menu()->trigger(id::kAnimalTypes));
  HAY_TUR_KOD_WIND* types = window<HAY_TUR_KOD_WIND>(*shell);
  ASSERT_NE(types, nullptr);
  types->PBCIKIS();
}

TEST_F(NutrientEditors, AnInsertedAnimalTypeShiftsTheFlagsOfEveryNutrient) {
  auto shell = start_with_base_farm();
  const auto field2 = flags_of_field(farm(kFlagTable), "2");
  const auto field3 = flags_of_field(farm(kFlagTable), "3");
  const auto names = texts(farm(kAnimalTypeTable), "HTNAME");
  ASSERT_TRUE(shell->menu()->trigger(id::kAnimalTypes));
  HAY_TUR_KOD_WIND* w = window<HAY_TUR_KOD_WIND>(*shell);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Hayvan Türleri Kod ve Ad Girişi");
  zeva::test::save_screenshot(w, "maint_HAY_TUR_KOD_WIND");

  go_to_row(w->BROWSER, 2);
  QTest::mouseClick(w->PBINS_BUTTON, Qt::LeftButton);
  EXPECT_EQ(w->BROWSER->GETROWNO(), 2);
  EXPECT_EQ(w->BROWSER->CURRENTCOLUMN(), 2);
  type_in_cell(w->BROWSER, "Ördek");
  EXPECT_EQ(w->list().rows()[1].HTNAME, "Ördek");
  EXPECT_TRUE(w->HTKCHANGE());

  QTest::mouseClick(w->PBKAYDET_BUTTON, Qt::LeftButton);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Değişikliklerin kaydı yapıldı..."});
  EXPECT_TRUE(w->is_ended());
  auto expected = names;
  expected.insert(expected.begin() + 1, "Ördek");
  EXPECT_EQ(texts(farm(kAnimalTypeTable), "HTNAME"), expected);
  EXPECT_EQ(flags_of_field(farm(kFlagTable), "2"), std::vector<bool>(field2.size(), false));
  EXPECT_EQ(flags_of_field(farm(kFlagTable), "3"), field2);
  EXPECT_EQ(flags_of_field(farm(kFlagTable), "4"), field3);
}

TEST_F(NutrientEditors, ANewAnimalTypeGivesANewDataFileItsNutrients) {
  auto shell = start_with_base_farm();
  ASSERT_TRUE(shell->menu()->trigger(id::kAnimalTypes));
  HAY_TUR_KOD_WIND* types = window<HAY_TUR_KOD_WIND>(*shell);
  ASSERT_NE(types, nullptr);
  const int count = int(types->list().rows().size());
  QTest::mouseClick(types->PBYENI_BUTTON, Qt::LeftButton);
  EXPECT_EQ(types->BROWSER->GETROWNO(), count + 1);
  type_in_cell(types->BROWSER, "Kuzu Besi");
  QTest::mouseClick(types->PBKAYDET_BUTTON, Qt::LeftButton);
  ASSERT_TRUE(types->is_ended());
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Değişikliklerin kaydı yapıldı..."});
  script->clear();
  const int code = count + 1;

  // Its flags: a click on its column's caption names it; clicks on two cells tick HP and HY.
  ASSERT_TRUE(shell->menu()->trigger(id::kAnimalNutrients));
  BM_HAYTUR_WIND* flags = window<BM_HAYTUR_WIND>(*shell);
  ASSERT_NE(flags, nullptr);
  const int column = 3 + code;
  QHeaderView* header = flags->BROWSER->horizontalHeader();
  EXPECT_EQ(flags->BROWSER->GETCOLUMN(column)->caption, QString("HT > %1").arg(code, 2, 10, QChar('0')));
  flags->BROWSER->scrollTo(flags->BROWSER->model()->index(0, column - 1));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(column - 1) + 5, header->height() / 2));
  EXPECT_EQ(flags->SLE_HAYTUR->text(), QString("%1.- Kuzu Besi").arg(code));
  EXPECT_FALSE(flags->HTBMCHANGE()) << "a caption click toggles nothing";
  click_cell(flags->BROWSER, 3, column);  // HP
  click_cell(flags->BROWSER, 4, 3);       // the abbreviation column: nothing
  go_to_row(flags->BROWSER, 4);
  flags->BROWSER->set_CURRENTCOLUMN(column);
  QTest::keyClick(flags->BROWSER, Qt::Key_Space);  // HY
  EXPECT_TRUE(flags->HTBMCHANGE());
  zeva::test::save_screenshot(flags, "maint_BM_HAYTUR_WIND");
  ASSERT_TRUE(flags->own_menu()->trigger(26579));  // "&Kaydet"
  EXPECT_FALSE(flags->HTBMCHANGE());
  ASSERT_TRUE(flags->own_menu()->trigger(26581));  // "&Çıkış...": nothing to ask
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
  const auto ticked = flags_of_field(farm(kFlagTable), std::to_string(code));
  EXPECT_EQ(std::count(ticked.begin(), ticked.end(), true), 2);

  // The formulation program's new data file: the type is offered, and its
  // rows are the weight and dry-matter rows and the ticked nutrients.
  ui::YENIDOSYADLG dlg(nullptr);
  const int index = dlg.CB_HTURU->findText("Kuzu Besi");
  ASSERT_GE(index, 0);
  dlg.CB_HTURU->setCurrentIndex(index);
  dlg.LISTBOXSELECT();
  EXPECT_EQ(dlg.IHAYTURU, (ShownAnimalType{code, "Kuzu Besi"}));
  zeva::test::save_screenshot(&dlg, "maint_formulation_YENIDOSYADLG_with_new_type");
  Notice failure;
  bool changed = false;
  const std::optional<AnimalTypeFlags> type = resolve_animal_type(dlg.IHAYTURU, {}, &failure, &changed);
  ASSERT_TRUE(type) << failure.text;
  ASSERT_TRUE(mixes::single_mix().GETBMFROMHTBS(formula::sb(), *type, &failure)) << failure.text;
  EXPECT_EQ(formula::row_names(formula::sb().constraints), (formula::Texts{"AGIRLIK", "KM", "HP", "HY"}));
}

} // namespace
} // namespace zeva::maint_ui_test
