// The user guide's first formula ("İlk formül: adım adım"), through the real
// windows of a fresh install, as the guide tells it: a new data file for
// broilers, a dozen ingredients from the starter reference matrix with prices
// and limits, nutrient limits, a Ca/P ratio row, a group and a combination, one
// matrix cell, the solve with its solution and shadow prices in the windows, the
// same solution after saving, closing and opening the file again, its report,
// and the conflicting limits of "Çözüm bulunamazsa" on the same formula. Every
// figure the guide quotes is asserted against what the windows show, the
// guide's pictures of these steps are taken on the way (written into
// data/help/yardim when ZEVA_GUIDE_PICTURES is set), and the optimum is checked
// against glpsol.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <regex>

#include "common/text_numbers.h"
#include "dialogs/group_combination.h"
#include "dialogs/ui/add_ingredient_dialog.h"
#include "dialogs/ui/add_nutrient_dialog.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/group_windows.h"
#include "editor_driver.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/matrix_window.h"
#include "editors/ui/nutrient_window.h"
#include "formula/text_util.h"
#include "optimizer/glpk_judge.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/folders.h"
#include "reports/pdf_report.h"
#include "reports/sb_reporter.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_window.h"
#include "reports/ui/report_data_dialog.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "shell/ui/single_dialogs.h"
#include "shell_ui/fresh_install.h"
#include "startup/ui/user_dialogs.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
using test::click;
using test::click_cell;
using test::click_tool;
using test::type_cell;
using test::on_modal;
using test::row_of;
using test::window;

namespace {

const QStringList kIngredients{"Mısır",          "Buğday",           "Soya Küs. %48", "Tam Yağlı Soya",
                               "Mısır Gluteni %60", "Soya Yağı",     "Kireç Taşı",       "Dikalsiyum Fosfat",
                               "Tuz",            "DL-Metiyonin",     "L-Lizin HCl",      "Kanatlı Vit-Min Premiks"};

// The prices and limits of the ingredient window, each typed into its row's
// display column, and the guide's words before the figure.
struct IngredientEntry {
  const char* row;
  int column;
  const char* text;
  const char* words;
};
const IngredientEntry kIngredientEntries[] = {
    {"Mısır", 3, "11,75", "Mısır'ın fiyatı "},
    {"Buğday", 6, "25", "Buğday için üst sınır "},
    {"Tam Yağlı Soya", 6, "10", "Tam Yağlı Soya için üst sınır "},
    {"Mısır Gluteni %60", 6, "4", "Mısır Gluteni %60 için üst sınır "},
    {"Tuz", 6, "0,45", "Tuz için üst sınır "},
    {"Kanatlı Vit-Min Premiks", 4, "0,25", "Kanatlı Vit-Min Premiks için sabit "},
};

// The nutrient limits: a minimum, a maximum or both ("" for none).
struct NutrientEntry {
  const char* row;
  const char* minimum;
  const char* maximum;
};
const NutrientEntry kNutrientEntries[] = {
    {"HP", "21", ""},     {"MEK", "3050", ""},   {"HS", "", "5"},        {"CA", "0,9", "1,05"},   {"YP", "0,45", ""},
    {"SODYUM", "0,16", "0,22"}, {"LIZ", "1,20", ""}, {"MET", "0,48", ""}, {"METSIS", "0,86", ""},
};

std::string cell(const formula::Formula& f, const std::string& name, formula::YmCell c) {
  const long p = f.find_ingredient(name);
  return p < 0 ? std::string("?") : f.ingredients[std::size_t(p)].cells[c];
}
std::string row_cell(const formula::Formula& f, const std::string& name, formula::BmCell c) {
  const long p = f.find_constraint(name);
  return p < 0 ? std::string("?") : f.constraints[std::size_t(p)].cells[c];
}
std::string shown(ui::Grid* g, int row, int column) { return g->cell_text(row, column).trimmed().toStdString(); }

// Types one value into the row named in display column 2.
void type_into(ui::Grid* g, const char* row, int column, const QString& text) {
  const int r = row_of(g, 2, QString::fromUtf8(row));
  ASSERT_NE(r, 0) << row;
  type_cell(g, r, column, text);
}

// Chooses an ingredient in a row of the combination dialog as a reader does:
// a double click on the name cell opens a box there, a click on the box's
// arrow its list of the formula's ingredients, a click in the list the name;
// a click on the row's "Kat" cell takes the name, and the multiple is typed
// there and taken with Enter.
void choose_combined(ui::KOMB_BELIR_DLG& d, int row, const QString& name, const QString& multiple) {
  ui::Grid* g = d.BROWSER;
  const QModelIndex name_cell = g->model()->index(row - 1, 1);
  // A double click as the desktop sends it: a click, then the second press.
  const QPoint at = g->visualRect(name_cell).center();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(g->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QApplication::processEvents();
  auto* box = qobject_cast<QComboBox*>(g->open_editor());
  ASSERT_NE(box, nullptr) << "no box in the name cell of row " << row;
  EXPECT_FALSE(box->view()->isVisible()) << "the double click opens the box, not its list";
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.editable = box->isEditable();
  const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, arrow.center());
  QApplication::processEvents();
  QAbstractItemView* list = box->view();
  ASSERT_TRUE(list->isVisible()) << "the arrow opens the list";
  EXPECT_EQ(box->count(), kIngredients.size()) << "the list holds the formula's ingredients";
  const int item = box->findText(name);
  ASSERT_GE(item, 0) << name.toStdString();
  // The list takes no click in its first moments (a double click's second
  // release would choose at once).
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  const QModelIndex in_list = list->model()->index(item, 0);
  list->scrollTo(in_list);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(in_list).center());
  QApplication::processEvents();
  EXPECT_FALSE(list->isVisible());
  click_cell(g, row, 3);
  QApplication::processEvents();
  EXPECT_EQ(g->cell_text(row, 2).trimmed(), name) << "the click on the Kat cell takes the name";
  test::type_char(g, multiple[0]);
  QLineEdit* line = qobject_cast<QLineEdit*>(g->open_editor());
  ASSERT_NE(line, nullptr) << "typing into the Kat cell opens it";
  test::type(line, multiple.mid(1));
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(g->cell_text(row, 3).trimmed(), multiple);
}

// "Oturum açmak ve işletme seçmek": the start dialog of a fresh install, with
// the base farm and the user the install makes.
class GuideStart : public FreshInstall {};

TEST_F(GuideStart, TheStartDialogOffersTheBaseFarmAndTheFirstUser) {
  const std::string guide = test::guide_text("ZEVA_Tuvo12.html");
  ui::ISLETMEGIRDLG d(nullptr);
  d.show();
  ASSERT_EQ(d.CB_ISLSEC->count(), 1);
  EXPECT_EQ(d.CB_ISLSEC->currentText(), "Temel");
  EXPECT_NE(guide.find("adı \"Temel\"dir"), std::string::npos);
  ASSERT_EQ(d.CB_UNAME->count(), 1);
  EXPECT_EQ(d.CB_UNAME->currentText(), "KOVR");
  EXPECT_NE(guide.find("kullanıcı adı KOVR, parola MV57"), std::string::npos);
  EXPECT_TRUE(d.LOCKEDBMP->isVisible());
  {
    // The start menu's data source: the data file on a fresh install.
    ui::SSHELLWINDOW shell;
    EXPECT_TRUE(shell.menu()->ISCHECKED(28455));   // "&Veri Dosyası"
    EXPECT_FALSE(shell.menu()->ISCHECKED(28453));  // "&Referans Matris"
    EXPECT_NE(guide.find("İlk kurulumda Veri Dosyası işaretlidir."), std::string::npos);
  }
  // The picture shows the dialog's fields and buttons, beside its title picture:
  // from the farm list's and the user group's captions to the dialog's corner.
  QRect fields = d.CB_ISLSEC->geometry();
  for (const char* caption : {"FT_ISLSEC", "GB_KDEN", "FT_KADI"}) {
    auto* w = d.findChild<QWidget*>(caption);
    ASSERT_NE(w, nullptr) << caption;
    fields |= w->geometry();
  }
  fields = QRect(fields.topLeft() - QPoint(8, 8), QPoint(d.width() - 1, d.height() - 1));
  test::save_guide_picture(&d, "t_oturum", fields);
}

// "Dosyalar nerede": the data root in the documents folder, its folders and the PDF report.
TEST_F(GuideStart, TheFoldersAreWhereTheGuideSaysTheyAre) {
  const std::string guide = test::guide_text("ZEVA_Tuvo12.html");
  const auto says = [&guide](const std::string& words) {
    EXPECT_NE(guide.find(words), std::string::npos) << "the guide does not say \"" << words << "\"";
  };
  const fs::path root = folder_set().DATAROOT;
  const std::string name = root.filename().string();
  EXPECT_EQ(name, startup::kDataRootName);
  EXPECT_EQ(root.parent_path(), documents_dir());
  says("~/Belgeler/" + name + ": masaüstünün belgeler klasöründe");
  says("~/Documents/" + name);
  EXPECT_EQ(folder_set().DATAFOLDER, root / "Data");
  says(name + "/Data");
  const fs::path pdf = pdf_report_file(root);
  EXPECT_EQ(pdf.parent_path().parent_path(), root);
  says(name + "/" + pdf.parent_path().filename().string() + "/" + pdf.filename().string());
}

class GuideFirstFormula : public FreshInstall {
protected:
  static mixes::SingleMix& sm() { return mixes::single_mix(); }
};

TEST_F(GuideFirstFormula, FromANewDataFileToASavedSolutionItsReportAndAConflict) {
  ZEVA_NEEDS(test::have_program("glpsol"), "glpsol");
  const std::string guide = test::guide_text("ZEVA_Tuvo12.html");
  // Each figure the guide quotes, in the words it quotes it with.
  const auto says = [&guide](const std::string& words) {
    EXPECT_NE(guide.find(words), std::string::npos) << "the guide does not say \"" << words << "\"";
  };
  reports::report_context().clock = [] { return reports::ReportClock{"12/01/2027", "09:30:00"}; };
  ui::SSHELLWINDOW shell;
  shell.resize(1100, 760);
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* commands = ui::single_mix_commands(&shell);

  // ---- 1. a new data file for broilers (grower) ----
  on_modal<ui::YENIDOSYADLG>([&says](ui::YENIDOSYADLG& d) {
    test::save_guide_picture(&d, "t_yeni_dosya");
    test::type(d.SLE_KYKODU, "BR-1");
    test::type(d.SLE_KYADI, "Etlik Büyütme");
    test::type(d.SLE_DADI, "broiler");
    d.CB_HTURU->setFocus();
    QTest::keyClick(d.CB_HTURU, Qt::Key_Down);
    QTest::keyClick(d.CB_HTURU, Qt::Key_Down);
    says("(örnekte \"" + d.CB_HTURU->currentText().toStdString() + "\")");
    EXPECT_EQ(d.CB_HTURU->currentText(), "Etlik Piliç Büyütme (11-24 gün)");
    click(d.PBTAMAM_BUTTON);
  });
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNew));
  says("örneğin BR-1");
  says("örneğin Etlik Büyütme");
  says("örneğin broiler");
  const fs::path file = sm().SBDATAFILE;
  ASSERT_EQ(file.filename(), "BROİLER.QXD");
  says("BROİLER.QXD olarak oluşturulur");
  EXPECT_EQ(formula::sb().ingredient_count(), 0u);
  EXPECT_EQ(formula::row_names(formula::sb().constraints).front(), "AGIRLIK");
  EXPECT_EQ(formula::row_names(formula::sb().constraints)[1], "KM");
  EXPECT_NE(formula::sb().find_constraint("MEK"), -1);

  // ---- 2. ingredients: the new file opens in the ingredient window ----
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  on_modal<ui::DATADLGSENSITIVESEARCH>([](ui::DATADLGSENSITIVESEARCH& d) {
    EXPECT_EQ(d.BROWSER->row_count(), 0) << "the list waits for a group";
    for (const char* group : {"Tahıl", "Küspe"}) EXPECT_GE(d.CBGROUPS->findText(group), 0) << group;
    EXPECT_EQ(d.CBGROUPS->itemText(1), "HEPSİ");
    d.CBGROUPS->setCurrentIndex(1);
    QApplication::processEvents();
    for (const QString& name : kIngredients) {
      const int r = row_of(d.BROWSER, 3, name);
      ASSERT_NE(r, 0) << name.toStdString();
      test::click_visible(d.BROWSER, r, 3);
    }
    test::save_guide_picture(&d, "t_yem_ekle");
    click(d.PBEKLE_BUTTON);
  });
  click_tool(ym, 250);
  says("işaretleyin (örnekte " + kIngredients.join(", ").toStdString() + ")");
  ASSERT_EQ(ym->BROWSER->row_count(), 12);
  EXPECT_TRUE(formula::sb().invariants_hold());
  EXPECT_EQ(formula::sb().ingredient_count(), 12u);
  EXPECT_TRUE(std::all_of(formula::sb().ingredients.begin(), formula::sb().ingredients.end(),
                          [](const formula::FormulaIngredient& g) { return g.in_stock; }));
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kMatrixEdit));  // two ingredients and two rows now

  // ---- 3. prices and limits, typed as the guide gives them ----
  // A slip with a letter is no number: the status bar names it and the cell
  // stays empty, so it is typed again.
  type_into(ym->BROWSER, "Buğday", 6, "2a5");
  EXPECT_EQ(ym->BROWSER->cell_text(row_of(ym->BROWSER, 2, "Buğday"), 6).trimmed(), "");
  EXPECT_EQ(shell.statusBar()->currentMessage(), "Girilen değer bir sayı değil: 2a5");
  {
    std::string sentence = "Örnekte: ";
    for (const IngredientEntry& e : kIngredientEntries) {
      type_into(ym->BROWSER, e.row, e.column, QString::fromUtf8(e.text));
      sentence += std::string(e.words) + e.text + (&e == std::end(kIngredientEntries) - 1 ? "." : "; ");
    }
    says(sentence);
  }
  EXPECT_EQ(ym->BROWSER->cell_text(row_of(ym->BROWSER, 2, "Mısır"), 3), "     11.750");
  says("11,75 yazılırsa 11.750 olur");
  EXPECT_TRUE(ym->BROWSER->GETCOLUMN(3)->caption.contains("Krş/Kg")) << ym->BROWSER->GETCOLUMN(3)->caption.toStdString();
  says("Sütun başlığı para ve ağırlık birimini gösterir (örneğin Krş/Kg)");
  EXPECT_EQ(ym->BROWSER->cell_text(row_of(ym->BROWSER, 2, "Buğday"), 6), "     25.000");
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm yapılmadı");
  click_tool(ym, 244);  // Kapat: the edits reach the formula
  EXPECT_EQ(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  EXPECT_EQ(cell(formula::sb(), "Mısır", formula::YMPRICE), "     11.750");
  EXPECT_EQ(cell(formula::sb(), "Tuz", formula::YMULIMIT), "      0.450");
  EXPECT_EQ(cell(formula::sb(), "Kanatlı Vit-Min Premiks", formula::YMFIX), "      0.250");

  // ---- 4. nutrients: minima and maxima ----
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNutrients));
  auto* bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  {
    std::string sentence = "Örnekte: ";
    for (const NutrientEntry& e : kNutrientEntries) {
      sentence += e.row;
      if (*e.minimum) {
        type_into(bm->BROWSER, e.row, 5, QString::fromUtf8(e.minimum));
        sentence += std::string(" alt ") + e.minimum;
      }
      if (*e.maximum) {
        type_into(bm->BROWSER, e.row, 6, QString::fromUtf8(e.maximum));
        sentence += std::string(" üst ") + e.maximum;
      }
      sentence += &e == std::end(kNutrientEntries) - 1 ? "." : "; ";
    }
    says(sentence);
  }
  EXPECT_EQ(bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, "CA"), 5), "     0.9000");
  EXPECT_EQ(bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, "CA"), 6), "     1.0500");
  {
    // The guide tells what a nutrient without decimals makes of a fraction.
    static const std::regex said(R"re(ondalıksız bir besin maddesine[^.]*?(\d+,\d+) yazılırsa[^.]*?(\d+) olur)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(guide, m, said)) << "the guide no longer gives the example";
    type_into(bm->BROWSER, "MEK", 5, QString::fromStdString(m[1].str()));
    EXPECT_EQ(m[2].str() + ".0000", shown(bm->BROWSER, row_of(bm->BROWSER, 2, "MEK"), 5));
  }

  // ---- 5. a Ca/P ratio row ----
  on_modal<ui::BCHOICE>(
      [](ui::BCHOICE& d) {
        click_cell(d.BROWSER, row_of(d.BROWSER, 3, "CA"), 3);
        on_modal<ui::BCHOICE>(
            [](ui::BCHOICE& e) {
              click_cell(e.BROWSER, row_of(e.BROWSER, 3, "P"), 3);
              click(e.PBTAMAM_BUTTON);
            },
            "Bölen Seçimi");
        click(d.PBTAMAM_BUTTON);
      },
      "Bölünen Seçimi");
  click_tool(bm, 30335);
  const int ratio = row_of(bm->BROWSER, 2, "CA/P");
  ASSERT_NE(ratio, 0);
  EXPECT_EQ(ratio, bm->BROWSER->row_count()) << "at the end of the list";
  EXPECT_EQ(shown(bm->BROWSER, ratio, 3), "Oran");
  says("Listenin sonuna \"CA/P\" adlı, birimi \"Oran\" olan bir satır eklenir");
  type_cell(bm->BROWSER, ratio, 5, "1,3");
  type_cell(bm->BROWSER, ratio, 6, "2");
  says("(örnekte alt 1,3, üst 2)");

  // ---- 6. a group of the two cereals, at most 62 % of the mix ----
  on_modal<ui::GRP_KMB_WIND>([](ui::GRP_KMB_WIND& w) {
    EXPECT_EQ(w.windowTitle(), "Grup + Kombinasyon Penceresi");
    EXPECT_TRUE(w.RBGRUP->isChecked());
    test::type(w.SLE_GKADI, "Tahıllar");
    on_modal<ui::GRUP_BELIR_DLG>([](ui::GRUP_BELIR_DLG& m) {
      click_cell(m.BROWSER, row_of(m.BROWSER, 3, "Mısır"), 3);
      click_cell(m.BROWSER, row_of(m.BROWSER, 3, "Buğday"), 3);
      click(m.PBKAYDET_BUTTON);
    });
    click(w.PBFILL0_BUTTON);
    test::save_guide_picture(&w, "t_grup");
    click(w.PBTAMAM_BUTTON);
  });
  click_tool(bm, 30337);
  says("Grup eklemek (örnekte iki tahıl en çok %62)");
  says("bir ad yazın (Tahıllar)");
  says("grubun yem maddelerini (Mısır, Buğday) işaretleyip kaydedin");
  const int group = row_of(bm->BROWSER, 2, "Tahıllar_Grp");
  ASSERT_NE(group, 0);
  EXPECT_EQ(shown(bm->BROWSER, group, 3), "%");
  says("\"Tahıllar_Grp\" adlı, birimi % olan bir satır eklenir. Üst sınırına 62 yazın.");
  type_cell(bm->BROWSER, group, 6, "62");

  // A combination: soybean meal and full-fat soy 4 : 1, at least 25 % together,
  // its two ingredients chosen in the dialog as the guide's steps tell.
  on_modal<ui::GRP_KMB_WIND>([](ui::GRP_KMB_WIND& w) {
    click(w.RBKOMB);
    test::type(w.SLE_GKADI, "Soyalar");
    on_modal<ui::KOMB_BELIR_DLG>([](ui::KOMB_BELIR_DLG& m) {
      EXPECT_EQ(m.windowTitle(), "Kombinasyon Belirleme Diyalogu");
      EXPECT_EQ(m.BROWSER->GETCOLUMN(2)->caption, "Yem Maddesi Adı");
      EXPECT_EQ(m.BROWSER->GETCOLUMN(3)->caption, "Kat");
      choose_combined(m, 1, "Soya Küs. %48", "4");
      choose_combined(m, 2, "Tam Yağlı Soya", "1");
      click(m.PBTAMAM_BUTTON);
    });
    click(w.PBFILL0_BUTTON);
    click(w.PBTAMAM_BUTTON);
  });
  bm->own_menu()->trigger(30337);
  says("(örnekte soya küspesi ile tam yağlı soya 4'e 1, ikisi birlikte en az %25)");
  says("\"Kombinasyon Belirleme Diyalogu\" açılır. Birinci satırın Yem Maddesi Adı hücresine çift tıklayın: "
       "hücrede bir seçim kutusu açılır. Kutunun okuna tıklayın: formülün yem maddelerinin listesi gelir; "
       "Soya Küs. %48'i seçin. Sonra aynı satırın Kat hücresine tıklayın, 4 yazıp Enter'a basın. İkinci satırda "
       "aynı biçimde Tam Yağlı Soya'yı seçip Kat hücresine 1 yazın ve onay düğmesine basın.");
  const int combination = row_of(bm->BROWSER, 2, "Soyalar_Kmb");
  ASSERT_NE(combination, 0);
  says("\"Soyalar_Kmb\" satırı eklenir; alt sınırına 25 yazın.");
  type_cell(bm->BROWSER, combination, 5, "25");
  EXPECT_TRUE(formula::sb().invariants_hold());
  EXPECT_GT(formula::row_code(formula::sb().constraints[std::size_t(formula::sb().find_constraint("Soyalar_Kmb"))].cells), 100);
  {
    // The row holds the two ingredients chosen, 4 parts to 1.
    const formula::Formula& f = formula::sb();
    const auto parts = dialogs::read_combination(f.ACFMATRIX[std::size_t(f.find_constraint("Soyalar_Kmb"))]);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->first, std::size_t(f.find_ingredient("Soya Küs. %48")));
    EXPECT_EQ(parts->second, std::size_t(f.find_ingredient("Tam Yağlı Soya")));
    EXPECT_DOUBLE_EQ(parts->first_multiple, 4);
    EXPECT_DOUBLE_EQ(parts->second_multiple, 1);
  }
  // Changing either row opens the window on its kind and its given name; İptal keeps it.
  struct Change {
    int row;
    bool combination;
    const char* given;
  };
  for (const Change c : {Change{group, false, "Tahıllar"}, Change{combination, true, "Soyalar"}}) {
    click_cell(bm->BROWSER, c.row, 2);
    bool opened = false;
    on_modal<ui::GRP_KMB_WIND>([&](ui::GRP_KMB_WIND& w) {
      opened = true;
      EXPECT_EQ(w.RBKOMB->isChecked(), c.combination) << c.given;
      EXPECT_EQ(w.RBGRUP->isChecked(), !c.combination) << c.given;
      EXPECT_EQ(w.SLE_GKADI->text(), QString::fromUtf8(c.given));
      click(w.PBIPTAL_BUTTON);
    });
    bm->own_menu()->trigger(30338);
    EXPECT_TRUE(opened) << c.given;
  }
  EXPECT_NE(formula::sb().find_constraint("Soyalar_Kmb"), -1);
  click_tool(bm, 30326);
  EXPECT_EQ(row_cell(formula::sb(), "HP", formula::BMLLIMIT), "    21.0000");
  EXPECT_EQ(row_cell(formula::sb(), "Tahıllar_Grp", formula::BMULIMIT), "    62.0000");

  // ---- 7. one matrix cell: the wheat's protein ----
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kMatrixEdit));
  auto* mat = window<ui::BAMAT_GIR_WIN>(shell, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  const int hp = row_of(mat->BROWSER, 2, "HP, %");
  const int wheat = 3 + int(formula::sb().find_ingredient("Buğday"));
  ASSERT_NE(hp, 0);
  type_cell(mat->BROWSER, hp, wheat, "12,84");
  EXPECT_EQ(mat->BROWSER->cell_text(hp, wheat), "    12.8400");
  says("(örnekte HP satırında Buğday sütunu) değeri yazıp Enter'a basın (12,84)");
  click_tool(mat, 30482);
  EXPECT_EQ(formula::sb().ACFMATRIX[std::size_t(formula::sb().find_constraint("HP"))]
                                   [std::size_t(formula::sb().find_ingredient("Buğday"))],
            "    12.8400");

  // ---- 8. solve in the ingredient window ----
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kIngredients));
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  click_tool(ym, 258);
  ASSERT_EQ(formula::sb().CSBOPTI(), "E") << "no optimum";
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm optimum");
  EXPECT_FALSE(ym->SLE_COZUM_MAL->text().trimmed().isEmpty());
  // Rows by solution, largest first.
  double last = 1e9;
  for (int r = 1; r <= ym->BROWSER->row_count(); ++r) {
    const double v = ym->BROWSER->cell_text(r, 8).trimmed().toDouble();
    EXPECT_LE(v, last) << r;
    last = v;
  }
  test::save_screenshot(&shell, "editor_ingredients_solved");
  // What the guide says of the picture: the gluten meal stays out at its price
  // of 32,00 and would come in below 29,047.
  {
    const int gluten = row_of(ym->BROWSER, 2, "Mısır Gluteni %60");
    EXPECT_EQ(shown(ym->BROWSER, gluten, 3), "32.00");
    EXPECT_EQ(shown(ym->BROWSER, gluten, 9), "29.047");
    says("Mısır Gluteni %60 fiyatı 32,00 iken azami fiyatı 29,047'dir");
  }
  test::save_guide_picture(ym, "t_yem_penceresi", QRect(0, 0, 700, ym->height()));
  const formula::Rows solved_rows = formula::row_cells(formula::sb().ingredients);
  const double cost = formula::sb().NFCMALIYETI;
  EXPECT_GT(cost, 0);

  // Shadow prices in the nutrient window.
  click_tool(ym, 244);
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNutrients));
  bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->PBDURUM->toolTip(), "Çözüm optimum");
  const int hp_row = row_of(bm->BROWSER, 2, "HP");
  EXPECT_FALSE(shown(bm->BROWSER, hp_row, 8).empty());   // solution
  EXPECT_FALSE(shown(bm->BROWSER, hp_row, 9).empty());   // shadow price
  EXPECT_FALSE(shown(bm->BROWSER, hp_row, 10).empty());  // on dry matter
  test::save_screenshot(&shell, "editor_nutrients_solved");
  // The nutrient rows the guide names as held at their minimum are the ones
  // that show "< 0.0000".
  {
    std::vector<std::string> at_minimum;
    for (int r = 1; r <= bm->BROWSER->row_count(); ++r) {
      const std::string name = shown(bm->BROWSER, r, 2);
      if (shown(bm->BROWSER, r, 9) == "< 0.0000" && name != "AGIRLIK") at_minimum.push_back(name);
    }
    EXPECT_EQ(at_minimum, (std::vector<std::string>{"MEK", "YP", "LIZ", "METSIS"}));
    says("Örnek şekilde MEK, YP, LIZ ve METSIS alt sınırlarındadır");
  }
  // The group lies at its maximum of 62 %, with a shadow price above 0.
  EXPECT_EQ(shown(bm->BROWSER, group, 8), "62.0000");
  EXPECT_GT(text_to_number(shown(bm->BROWSER, group, 9)), 0);
  says("Örnek şekilde Tahıllar_Grp satırı üst sınırı olan %62'ye dayanmıştır");
  // CA lies at the upper of its two limits: the window shows that limit's own
  // figure (glpsol's dual of CA <= 1.05 is -0.1473), not the lower one's 0. The
  // combination lies above its 25 %: its limit does not bind.
  EXPECT_EQ(shown(bm->BROWSER, row_of(bm->BROWSER, 2, "CA"), 9), "0.1473");
  EXPECT_EQ(shown(bm->BROWSER, row_of(bm->BROWSER, 2, "Soyalar_Kmb"), 9), "0.0000");
  test::save_guide_picture(bm, "t_besin_penceresi", QRect(0, 0, 700, bm->height()));
  click_tool(bm, 30326);
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kMatrixEdit));
  ASSERT_NE(window<ui::BAMAT_GIR_WIN>(shell, "BAMAT_GIR_WIN"), nullptr);
  test::save_screenshot(&shell, "editor_matrix_solved");

  // ---- 9. save, close, open again, solve again ----
  click_tool(window<ui::BAMAT_GIR_WIN>(shell, "BAMAT_GIR_WIN"), 30482);
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSave));
  EXPECT_FALSE(formula::sb().any_changed());
  EXPECT_EQ(shell.statusBar()->currentMessage().toStdString(), mixes::kSavedStatus);
  says(std::string("durum satırında \"") + mixes::kSavedStatus + "\" görünür");
  commands->FILECLOSE_SB();
  EXPECT_FALSE(sm().is_open());
  commands->choose_open = [&](QWidget*) { return QString::fromStdString(file.string()); };
  ASSERT_TRUE(commands->FILEOPEN_SB());
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  EXPECT_EQ(formula::sb().ingredient_count(), 12u);
  EXPECT_TRUE(formula::sb().LFKCOZUM1);
  for (const formula::Row& r : solved_rows)
    EXPECT_EQ(cell(formula::sb(), formula::trim(r[formula::YMNAME]), formula::YMKCOZUM), r[formula::YMACOZUM])
        << r[formula::YMNAME];
  click_tool(ym, 258);
  EXPECT_EQ(formula::sb().CSBOPTI(), "E");
  EXPECT_DOUBLE_EQ(formula::sb().NFCMALIYETI, cost);
  for (const formula::Row& r : solved_rows)
    EXPECT_EQ(cell(formula::sb(), formula::trim(r[formula::YMNAME]), formula::YMACOZUM), r[formula::YMACOZUM]);
  EXPECT_EQ(ym->SLE_KCOZUM_FARKI->text().trimmed(), "0.000");

  // The programme of the reopened formula, judged by glpsol.
  {
    mixes::SB_ROPTIMIZER again(nullptr);
    ASSERT_TRUE(again.LOPTI_);
    const test::GlpkVerdict judge = test::glpsol_solve(again.problem());
    ASSERT_TRUE(judge.ran) << judge.output;
    EXPECT_EQ(judge.status, "OPTIMAL");
    EXPECT_NEAR(again.cost(), judge.objective, 1e-6 * judge.objective);
    EXPECT_NEAR(cost, judge.objective, 1e-3);
  }

  // ---- the report of the formula ("Raporlar") ----
  click_tool(ym, 244);
  on_modal<ui::KYPARMGIR_WIN_SB>([&says](ui::KYPARMGIR_WIN_SB& d) {
    EXPECT_EQ(d.MIXCAPA->text(), "1000.00");
    says("(boş bırakılırsa " + d.MIXCAPA->text().toStdString() + ")");
    const auto items = [](QComboBox* list) {
      QStringList texts;
      for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
      return texts.join(", ").toStdString();
    };
    says("Para birimi (" + items(d.CB_PARBIR) + ") ve Ağırlık birimi (" + items(d.CB_AGRBIR) + ")");
    EXPECT_EQ(d.CB_PARBIR->currentText(), "Krş");
    EXPECT_EQ(d.CB_AGRBIR->currentText(), "Kg");
    says("(yeni formüllerde Krş/Kg)");
    EXPECT_TRUE(d.RB_DETAY->isChecked());
    test::save_guide_picture(&d, "t_rapor_verileri");
    click(d.PB_TAMAM);
  });
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSolve));
  QApplication::processEvents();
  EXPECT_EQ(formula::sb().CSBOPTI(), "E");
  {
    const auto pads = shell.pads()->pads();
    ASSERT_EQ(pads.size(), 1u);
    ui::PADWIN* pad = pads.front();
    const fs::path report = folder_set().DATAFOLDER / "BROİLER.TXT";
    EXPECT_TRUE(fs::is_regular_file(report));
    EXPECT_EQ(pad->windowTitle().toStdString(), report.filename().string());
    says("veri dosyasının adıyla ve .TXT uzantısıyla işletmenin veri klasörüne yazılır");
    // The program's window as wide as the help display shows a picture, without its status bar (and clock).
    shell.resize(700, 520);
    QApplication::processEvents();
    test::save_guide_picture(&shell, "t_rapor", QRect(0, 0, 700, shell.statusBar()->y()));
    shell.resize(1100, 760);
  }
  ASSERT_TRUE(shell.menu()->trigger(29872));  // the pad's "&Çıkış...": back to the formula
  QApplication::processEvents();

  // ---- "Çözüm bulunamazsa": a minimum of 50 beside the maximum of 5 on HS ----
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNutrients));
  bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  const int hs = row_of(bm->BROWSER, 2, "HS");
  ASSERT_NE(hs, 0);
  EXPECT_EQ(shown(bm->BROWSER, hs, 6), "5.0000");
  type_cell(bm->BROWSER, hs, 5, "50");
  click_tool(bm, 30342);
  EXPECT_NE(formula::sb().CSBOPTI(), "E");
  EXPECT_EQ(bm->PBDURUM->toolTip(), "Çözüm Yok");
  const std::string unmet = shown(bm->BROWSER, hs, 8);
  ASSERT_TRUE(unmet.starts_with("*")) << unmet;
  EXPECT_EQ(unmet, "*3.1398");
  says("Şekildeki formül, İlk formül bölümünün BROİLER formülüdür: çözümden sonra besin maddesi penceresinde HS "
       "(ham selüloz) satırına üst sınır 5'in yanında alt sınır 50 yazılmıştır");
  says("HS satırı \"" + unmet + "\" gösterir");
  says("maliyet kutusu " + bm->SLE_COZUM_MAL->text().trimmed().toStdString() + " gösterir");
  test::save_guide_picture(bm, "t_cozum_yok", QRect(0, 0, 700, 300));
  // The whole way gave no box the guide does not tell of.
  EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

} // namespace
