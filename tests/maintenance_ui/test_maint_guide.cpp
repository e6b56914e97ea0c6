// The maintenance program's user guide (ZEVA_Zov12.html) on a fresh install:
// its windows opened as the guide tells, on the starter database the setup step
// lays, with the figures, lists and paths the guide quotes asserted against what
// they show, and the guide's pictures taken on the way (written into
// data/help/yardim when ZEVA_GUIDE_PICTURES is set). Paths are shown as in a
// user's home under /home.
#include <QHeaderView>
#include <QRect>

#include "common/text_numbers.h"
#include "maintenance/conversion.h"
#include "maintenance/nutrient_definitions.h"
#include "maintenance/ui/animal_type_editor.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/ui/ingredient_form.h"
#include "maintenance/ui/nutrient_editor.h"
#include "matrix_editor_fixture.h"
#include "shell/setup.h"
#include "startup/ui/user_dialogs.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
namespace id = maint_ui::menu_id;
using maint_ui::RM_EDIT_WINDOW;

class MaintenanceGuide : public MatrixEditorTest {
protected:
  void SetUp() override {
    MatrixEditorTest::SetUp();
    guide = zeva::test::guide_text("ZEVA_Zov12.html");
  }
  // Each figure the guide quotes, in the words it quotes it with.
  void says(const std::string& words) const {
    EXPECT_NE(guide.find(words), std::string::npos) << "the guide does not say \"" << words << "\"";
  }
  std::string guide;
};

// "Açılış ve işletme açmak", "Kullanıcılar ve parolalar": the farm-open dialog
// with the first-start user, and the user dialog of "Ad ve Parola Değiştir".
TEST_F(MaintenanceGuide, TheFarmOpenAndUserDialogsWithTheFirstStartUser) {
  bool opened = false;
  on_modal<maint_ui::OPOPENDLG>([this, &opened](maint_ui::OPOPENDLG* d) {
    opened = true;
    EXPECT_EQ(d->windowTitle(), "İşletme Aç");
    EXPECT_EQ(d->CB_ISLSEC->currentText(), "Temel");
    says("(\"Temel\" kurulumla gelen temel işletmedir)");
    EXPECT_EQ(d->CB_UNAME->currentText(), "KOVR");
    says("kullanıcı adı KOVR, parola MV57");
    type(d->SLE_PWORD, "MV57");
    EXPECT_TRUE(QTest::qWaitFor([d] { return d->UNLOCKEDBMP->isVisible(); }, 10000)) << "the padlock opens";
    zeva::test::save_guide_picture(d, "d_isletme_ac");
    QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(id::kOpen));  // "&Aç...": the farm-open dialog
  ASSERT_TRUE(opened);
  EXPECT_EQ(shell->windowTitle(), "ZEVA_Dav 1.2 - Temel İşletme Verileri");
  says("(\"" + shell->windowTitle().toStdString() + "\")");
  bool shown = false;
  on_modal<ui::NEWPASSWORDDIALOG>([&shown](ui::NEWPASSWORDDIALOG* d) {
    shown = true;
    d->CURRENTPASSWORDSLE->setFocus();  // its focus empties the fields: before the typing
    QApplication::processEvents();
    type(d->CURRENTPASSWORDSLE, "MV57");
    EXPECT_TRUE(QTest::qWaitFor([d] { return d->unlocked(); }, 10000));
    type(d->NEWPASSWORDSLE, "yeni57");
    type(d->RETYPEPASSWORDSLE, "yeni57");
    type(d->SLENEWUSER, "Yönetici");
    zeva::test::save_guide_picture(d, "d_kullanici");
    QTest::mouseClick(d->findChild<QPushButton*>("PBIPTAL"), Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(id::kChangeUser));
  EXPECT_TRUE(shown);
}

// "Referans matris" and "Yem maddesini formda yazmak": the matrix as it opens,
// and the wheat's form with the general formulas on, its dry matter from 88 to 44.
TEST_F(MaintenanceGuide, TheReferenceMatrixAndTheFormOfAnIngredient) {
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Referans Matris Yazımı");
  says("(\"Referans Matris Yazımı\" penceresi)");
  // The program's window as wide as the help display shows a picture, its top rows.
  shell->resize(700, 520);
  QApplication::processEvents();
  zeva::test::save_guide_picture(shell.get(), "d_matris", QRect(0, 0, 700, 330));
  shell->resize(1100, 760);
  QApplication::processEvents();

  const int wheat = row_of(w, "Buğday");
  ASSERT_GT(wheat, 0);
  click_cell(w->BROWSER, wheat, 2);
  bool shown = false;
  on_modal<maint_ui::YM_YAZ_WIND>([&](maint_ui::YM_YAZ_WIND* d) {
    shown = true;
    EXPECT_EQ(d->windowTitle(), "Seçili Yem Maddesini Formda Yaz");
    EXPECT_EQ(d->CB_HAYTUR->currentText(), "Tüm Besin Maddeleri");
    EXPECT_FALSE(d->BROWSER->isVisible());
    d->CB_HAYTUR->setFocus();
    QTest::keyClick(d->CB_HAYTUR, Qt::Key_Tab);  // leaving the list shows the nutrients
    QApplication::processEvents();
    ASSERT_TRUE(d->BROWSER->isVisible());
    says("Besin maddeleri form açılınca henüz görünmez");
    says("\"Tüm Besin Maddeleri\" seçiliyken listeden Tab ya da Enter ile çıkılınca bütün besin maddeleri listelenir");
    QTest::mouseClick(d->FORMUL_ON, Qt::LeftButton);
    ASSERT_TRUE(d->FORMUL_ON->isChecked());
    EXPECT_EQ(d->FORMUL_ON->text(), "Genel fromüller devrede");
    script->answer(MsgAnswer::Yes);  // apply the general formulas
    ui::Grid* g = d->BROWSER;
    const int km = 2, hp = 3;
    EXPECT_EQ(g->GETCOLUMN(5)->caption.simplified(), "Orjinal Değer");
    EXPECT_EQ(g->GETCOLUMN(6)->caption.simplified(), "Aktüel Değer");
    click_cell(g, km, 6);
    type_cell(g, "44");
    const double before = text_to_number(g->cell_text(km, 5).toStdString());
    const double after = text_to_number(g->cell_text(km, 6).toStdString());
    says("(şekilde KM " + trim(format_number(before, 11, 0)) + "'den " + trim(format_number(after, 11, 0)) +
         "'e inince diğer değerler yarıya inmiştir)");
    EXPECT_DOUBLE_EQ(after * 2, before);
    for (int r = hp; r <= g->row_count(); ++r)
      EXPECT_NEAR(text_to_number(g->cell_text(r, 6).toStdString()) * 2, text_to_number(g->cell_text(r, 5).toStdString()),
                  0.0002)
          << g->cell_text(r, 2).toStdString();
    g->scrollToTop();
    QApplication::processEvents();
    zeva::test::save_guide_picture(d, "d_form");
    script->answer(MsgAnswer::No);  // the form's changes are not kept
    QTest::mouseClick(d->PBIPTAL_BUTTON, Qt::LeftButton);
  });
  QTest::keyClick(w->BROWSER, Qt::Key_Return);
  EXPECT_TRUE(shown);
}

// "Besin maddesi tanımları", "Hayvan türü besin maddesi özellikleri": the
// starter nutrients, every one of them in view, and the flags of the animal
// types with the type of a column named below.
TEST_F(MaintenanceGuide, TheStarterNutrientsAndTheirAnimalTypes) {
  shell::StarterData starter;
  std::string error;
  ASSERT_TRUE(shell::read_starter(zeva::test::source_dir() / "data" / "starter", &starter, &error)) << error;

  ASSERT_TRUE(shell->menu()->trigger(id::kNutrients));
  QApplication::processEvents();
  auto* nutrients = window<maint_ui::BM_EDIT_WIN>(*shell);
  ASSERT_NE(nutrients, nullptr);
  ASSERT_EQ(nutrients->list().rows().size(), starter.nutrients.size());
  ASSERT_EQ(nutrients->BROWSER->row_count(), int(starter.nutrients.size()));
  {
    ui::Grid* g = nutrients->BROWSER;
    const QRect last = g->visualRect(g->model()->index(g->row_count() - 1, 0));
    EXPECT_LE(last.bottom(), g->viewport()->height()) << "the last nutrient is in view";
  }
  zeva::test::save_guide_picture(nutrients, "d_besin_tanimlari");
  // The guide's example of an abbreviation made from a typed name.
  says("(örneğin \"Yağ asidi\" " + maint::normalise_abbreviation("Yağ asidi") + " olur)");
  nutrients->PBIPTAL();
  QApplication::processEvents();

  ASSERT_TRUE(shell->menu()->trigger(id::kAnimalNutrients));
  QApplication::processEvents();
  auto* flags = window<maint_ui::BM_HAYTUR_WIND>(*shell);
  ASSERT_NE(flags, nullptr);
  ui::Grid* g = flags->BROWSER;
  EXPECT_EQ(g->GETCOLUMN(4)->caption, "HT > 01");
  EXPECT_EQ(g->GETCOLUMN(g->column_count())->caption, "HT > 50");
  says("her hayvan türünü bir sütunda (\"HT > 01\" ... \"HT > 50\")");
  QHeaderView* header = g->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(4) + 5, header->height() / 2));  // HT > 02
  EXPECT_EQ(flags->SLE_HAYTUR->text().toStdString(), "2.- " + starter.animal_types[1].second);
  says("(\"" + flags->SLE_HAYTUR->text().toStdString() + "\" gibi)");
  zeva::test::save_guide_picture(flags, "d_bm_ozellikleri", QRect(0, 0, 700, 360));
}

// "Yedeklemek", "Yedekten almak", "Önceki veri tabanlarını dönüştürmek": the
// folder and files each item proposes in a user's home, as its window shows them.
TEST_F(MaintenanceGuide, TheBackupRestoreAndConversionsProposeTheirPlacesInTheHome) {
  const fs::path user_home = "/home/kullanici";
  if (fs::exists(user_home)) GTEST_SKIP() << user_home << " exists; a window could make a folder in it";
  zeva::test::ScopedEnv home_env("HOME", user_home.c_str());
  // The guide writes the home as "~".
  const auto in_guide = [&user_home](const QString& path) {
    EXPECT_TRUE(path.startsWith(QString::fromStdString(user_home.string()) + "/")) << path.toStdString();
    return "~" + path.mid(int(user_home.string().size())).toStdString();
  };
  {
    maint_ui::XQFOLDERDIALOGWINDOW backup(nullptr);
    backup.show();
    EXPECT_EQ(backup.SLEYEDDIZ->text(), "/home/kullanici/ZEVA_KData/VTYed_Tuvo12");
    says("Şekil pencereyi temel işletmede açıldığı gibi gösterir: alanda " + in_guide(backup.SLEYEDDIZ->text()) +
         " yazar");
    zeva::test::save_guide_picture(&backup, "d_yedekle");
  }
  // The guide's table of the items: the menu item, the file looked for, the path proposed.
  const std::pair<const char*, const char*> items[] = {{"OK_25DONUS", "ZEVA_Mose 2.5 Verileri"},
                                                       {"OK_26DONUS", "ZEVA_Mose 2.6 Verileri"},
                                                       {"OK_27DONUS", "ZEVA_Mose 2.7 Verileri"},
                                                       {"OK_28DONUS", "ZEVA_Mose 2.8 Verileri"}};
  for (const auto& [method, item] : items) {
    const maint::ConversionCommand* c = maint::find_conversion_command(method);
    ASSERT_NE(c, nullptr) << method;
    EXPECT_EQ(shell->menu()->action(c->menu_id)->text().remove('&').toStdString(), item);
    maint_ui::XQFDLGFORRMDONUS d(nullptr, *c);
    says(std::string(item) + c->file_name + in_guide(d.SLE_ORMAT->text()));
    if (std::string_view(method) == "OK_25DONUS") {
      d.show();
      says("Şekil pencereyi ZEVA_Mose 2.5 Verileri için açıldığı gibi gösterir: alanda " +
           in_guide(d.SLE_ORMAT->text()) + " yazar");
      zeva::test::save_guide_picture(&d, "d_donustur");
    }
  }
  const maint::ConversionCommand* restore = maint::find_conversion_command("OK_12DONUS");
  ASSERT_NE(restore, nullptr);
  maint_ui::XQFDLGFORRMDONUS d(nullptr, *restore);
  says("(temel işletme için " + in_guide(d.SLE_ORMAT->text()) + ")");
  EXPECT_FALSE(fs::exists(user_home));
}

} // namespace
} // namespace zeva::maint_ui_test
