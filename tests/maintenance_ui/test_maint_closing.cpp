// Every way out of a maintenance editor with unsaved edits asks its save
// question with Evet, Hayır and İptal. İptal, Escape and the box's close
// button end the close there: the editor stays open with its edits, the
// program and the farm with it, and no table of the farm changes.
#include "maintenance/ui/animal_type_editor.h"
#include "maintenance/ui/nutrient_editor.h"
#include "matrix_editor_fixture.h"
#include "shared_tables/reference_tables.h"
#include "support/real_boxes.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
namespace id = maint_ui::menu_id;

void go_to_cell(ui::Grid* g, int row, int column) {
  g->setFocus();
  g->go_to_row(row);
  g->set_CURRENTCOLUMN(column);
}

// The shell over the base farm, as the matrix editor's tests have it.
class MaintClosing : public MatrixEditorTest {
protected:
  std::vector<std::string> tables() const {
    std::vector<std::string> out;
    for (const char* t : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable})
      out.push_back(zeva::test::read_file(folder_set().FARMFOLDER / t));
    return out;
  }
  template <class W>
  W* open(int item) {
    EXPECT_TRUE(shell->menu()->trigger(item));
    QApplication::processEvents();
    for (W* w : shell->findChildren<W*>())
      if (!w->isHidden()) return w;
    return nullptr;
  }
};

TEST_F(MaintClosing, CancellingAnEditorsSaveQuestionKeepsItAndTheProgram) {
  // How the program is closed around an open editor; the exit question comes first.
  std::vector<zeva::test::WayOut> program_ways{
      {"Çıkış", [&] { ASSERT_TRUE(shell->menu()->trigger(id::kExit)); }},
      {"Kapat, the farm", [&] { ASSERT_TRUE(shell->menu()->trigger(id::kClose)); }},
  };
  for (const zeva::test::WayOut& w : zeva::test::ways_out_of(*shell)) program_ways.push_back(w);
  using Way = zeva::test::WayOut;
  // An editor: opened, changed, its own ways out, and whether it kept its edits.
  struct Editor {
    const char* name;
    QString question;
    std::function<QWidget*()> open_and_change;
    std::vector<Way> own_ways;
    std::function<bool()> kept;
  };
  maint_ui::RM_EDIT_WINDOW* matrix = nullptr;
  maint_ui::BM_EDIT_WIN* nutrients = nullptr;
  maint_ui::HAY_TUR_KOD_WIND* types = nullptr;
  maint_ui::BM_HAYTUR_WIND* flags = nullptr;
  std::string moved;
  int protein = 0;
  const Editor editors[] = {
      {"the matrix editor", "Referans matris dosyası (ZVAREFMAT.DBF) değişmiş.",
       [&]() -> QWidget* {
         matrix = open_editor();
         if (!matrix) return nullptr;
         // The first ingredient's protein, typed in place.
         protein = column_of(matrix, "HP");
         click_cell(matrix->BROWSER, 1, protein);
         type_cell(matrix->BROWSER, "9,25");
         return matrix;
       },
       {{"its Çıkış", [&] { ASSERT_TRUE(matrix->own_menu()->trigger(17251)); }}},
       [&] { return matrix->RMCHANGE() && matrix->BROWSER->cell_text(1, protein).trimmed().startsWith("9.25"); }},
      {"the nutrient definitions", "Besin maddesi tanımları değişti.",
       [&]() -> QWidget* {
         nutrients = open<maint_ui::BM_EDIT_WIN>(id::kNutrients);
         if (!nutrients) return nullptr;
         // Row 7 moved in front of row 3.
         moved = nutrients->list().rows()[6].ABRRE;
         go_to_cell(nutrients->BROWSER, 7, 2);
         EXPECT_TRUE(nutrients->context_menu()->trigger(17593));  // "Se&ç..."
         go_to_cell(nutrients->BROWSER, 3, 2);
         EXPECT_TRUE(nutrients->context_menu()->trigger(maint_ui::kMoveItem));
         return nutrients;
       },
       {{"its İptal", [&] { QTest::mouseClick(nutrients->PBIPTAL_BUTTON, Qt::LeftButton); }},
        {"Escape", [&] { QTest::keyClick(nutrients, Qt::Key_Escape); }}},
       [&] { return nutrients->list().changed() && nutrients->list().rows()[2].ABRRE == moved; }},
      {"the animal-type codes", "Hayvan Türü - Kod tanımları değişti.",
       [&]() -> QWidget* {
         types = open<maint_ui::HAY_TUR_KOD_WIND>(id::kAnimalTypes);
         if (!types) return nullptr;
         go_to_cell(types->BROWSER, 2, 2);
         zeva::maint_ui_test::type(types->BROWSER, "Ö");
         if (QWidget* e = types->BROWSER->open_editor()) {
           zeva::maint_ui_test::type(e, "rdek");
           QTest::keyClick(e, Qt::Key_Return);
         }
         QApplication::processEvents();
         return types;
       },
       {{"its Çıkış", [&] { QTest::mouseClick(types->PBCIKIS_BUTTON, Qt::LeftButton); }},
        {"Escape", [&] { QTest::keyClick(types, Qt::Key_Escape); }}},
       [&] { return types->HTKCHANGE() && types->list().rows()[1].HTNAME == "Ördek"; }},
      {"the nutrients' flags", "Hayvan Türü - Besin Maddesi tanımları değişti.",
       [&]() -> QWidget* {
         flags = open<maint_ui::BM_HAYTUR_WIND>(id::kAnimalNutrients);
         if (!flags) return nullptr;
         go_to_cell(flags->BROWSER, 3, 4);
         QTest::keyClick(flags->BROWSER, Qt::Key_Space);
         return flags;
       },
       {{"its Çıkış", [&] { ASSERT_TRUE(flags->own_menu()->trigger(26581)); }}},
       [&] { return flags->HTBMCHANGE(); }},
  };
  const std::vector<std::string> stored = tables();
  for (const Editor& editor : editors) {
    SCOPED_TRACE(editor.name);
    QPointer<QWidget> w = editor.open_and_change();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(editor.kept());
    std::vector<Way> ways = editor.own_ways;
    ways.insert(ways.end(), program_ways.begin(), program_ways.end());
    for (const Way& way : ways)
      for (const zeva::test::Dismissal& no : zeva::test::dismissals()) {
        SCOPED_TRACE(std::string(way.how) + ", " + no.how);
        std::vector<QString> asked;
        {
          zeva::test::RealBoxes boxes([&](QMessageBox* mb) {
            asked.push_back(mb->text());
            if (mb->text().startsWith("ZEVA_Dav 1.2'den çıkmak")) mb->button(QMessageBox::Yes)->click();
            else no.act(mb);
          });
          way.take();
        }
        ASSERT_FALSE(asked.empty());
        EXPECT_TRUE(asked.back().startsWith(editor.question)) << asked.back().toStdString();
        ASSERT_FALSE(w.isNull()) << "the editor is gone";
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(editor.kept());
        EXPECT_TRUE(shell->isVisible());
        EXPECT_EQ(folder_set().FARMCODE, "Temel");
        EXPECT_EQ(tables(), stored);
      }
    // Hayır lets it go without a word written.
    zeva::test::RealBoxes boxes([](QMessageBox* mb) { mb->button(QMessageBox::No)->click(); });
    editor.own_ways.front().take();
    QApplication::processEvents();
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    EXPECT_EQ(tables(), stored);
  }
}

} // namespace
} // namespace zeva::maint_ui_test
