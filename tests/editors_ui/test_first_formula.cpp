// A nutritionist's first formula, through the real windows: a new data file for
// broilers, a dozen ingredients from the starter reference matrix with prices and
// limits, nutrient limits, a Ca/P ratio row, a group and a combination, one
// matrix cell, the solve with its solution and shadow prices in the windows, and
// the same solution after saving, closing and opening the file again. The
// optimum is checked against glpsol.
#include <QComboBox>
#include <QRect>
#include <QStatusBar>
#include <algorithm>
#include <QLineEdit>
#include <QRadioButton>
#include <regex>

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
#include "mixes/single_fixture.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "shell/ui/single_dialogs.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
using test::click;
using test::click_cell;
using test::click_tool;
using test::edit_cell;
using test::type_cell;
using test::on_modal;
using test::row_of;
using test::window;

namespace {

const QStringList kIngredients{"Mısır",          "Buğday",           "Soya Küs. %48", "Tam Yağlı Soya",
                               "Mısır Gluteni %60", "Soya Yağı",     "Kireç Taşı",       "Dikalsiyum Fosfat",
                               "Tuz",            "DL-Metiyonin",     "L-Lizin HCl",      "Kanatlı Vit-Min Premiks"};

std::string cell(const formula::Formula& f, const std::string& name, formula::YmCell c) {
  const long p = f.find_ingredient(name);
  return p < 0 ? std::string("?") : f.ingredients[std::size_t(p)].cells[c];
}
std::string row_cell(const formula::Formula& f, const std::string& name, formula::BmCell c) {
  const long p = f.find_constraint(name);
  return p < 0 ? std::string("?") : f.constraints[std::size_t(p)].cells[c];
}

// Limits typed into a grid: {row name, display column, text}.
struct Typed {
  const char* row;
  int column;
  const char* text;
};

void type_limits(ui::Grid* g, std::initializer_list<Typed> list) {
  for (const Typed& t : list) {
    const int r = row_of(g, 2, QString::fromUtf8(t.row));
    ASSERT_NE(r, 0) << t.row;
    type_cell(g, r, t.column, QString::fromUtf8(t.text));
  }
}

class FirstFormula : public SingleMixTest {};

// The guide's text, its line breaks made blanks.
std::string guide() {
  std::string g = test::read_file(test::source_dir() / "data" / "help" / "ZEVA_Tuvo12.html");
  std::replace(g.begin(), g.end(), '\n', ' ');
  return g;
}

TEST_F(FirstFormula, FromANewDataFileToASavedSolution) {
  ZEVA_NEEDS(test::have_program("glpsol"), "glpsol");
  ui::install_program_windows();
  ui::SSHELLWINDOW shell;
  shell.resize(1100, 760);
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* commands = ui::single_mix_commands(&shell);

  // ---- a new data file for broilers (grower) ----
  on_modal<ui::YENIDOSYADLG>([](ui::YENIDOSYADLG& d) {
    test::type(d.SLE_KYKODU, "BR-1");
    test::type(d.SLE_KYADI, "Etlik Büyütme");
    test::type(d.SLE_DADI, "broiler");
    d.CB_HTURU->setFocus();
    QTest::keyClick(d.CB_HTURU, Qt::Key_Down);
    QTest::keyClick(d.CB_HTURU, Qt::Key_Down);
    click(d.PBTAMAM_BUTTON);
  });
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNew));
  const fs::path file = sm().SBDATAFILE;
  ASSERT_EQ(file.filename(), "BROİLER.QXD");
  EXPECT_EQ(formula::sb().ingredient_count(), 0u);
  EXPECT_NE(formula::sb().find_constraint("MEK"), -1);

  // ---- ingredients: the new file opens in the ingredient window ----
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  on_modal<ui::DATADLGSENSITIVESEARCH>([](ui::DATADLGSENSITIVESEARCH& d) {
    d.CBGROUPS->setCurrentIndex(1);  // HEPSİ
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
  ASSERT_EQ(ym->BROWSER->row_count(), 12);
  EXPECT_TRUE(formula::sb().invariants_hold());
  EXPECT_EQ(formula::sb().ingredient_count(), 12u);
  EXPECT_TRUE(std::all_of(formula::sb().ingredients.begin(), formula::sb().ingredients.end(),
                          [](const formula::FormulaIngredient& g) { return g.in_stock; }));
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kMatrixEdit));  // two ingredients and two rows now

  // Prices and limits, typed as a user types them. A slip with a letter is no
  // number: the status bar names it and the cell stays empty, so it is typed again.
  type_limits(ym->BROWSER, {{"Buğday", 6, "2a5"}});
  EXPECT_EQ(ym->BROWSER->cell_text(row_of(ym->BROWSER, 2, "Buğday"), 6).trimmed(), "");
  EXPECT_EQ(shell.statusBar()->currentMessage(), "Girilen değer bir sayı değil: 2a5");
  type_limits(ym->BROWSER, {{"Mısır", 3, "11,75"},
                            {"Buğday", 6, "25"},
                            {"Tam Yağlı Soya", 6, "10"},
                            {"Mısır Gluteni %60", 6, "4"},
                            {"Tuz", 6, "0.45"},
                            {"Kanatlı Vit-Min Premiks", 4, "0,25"}});
  EXPECT_EQ(ym->BROWSER->cell_text(row_of(ym->BROWSER, 2, "Mısır"), 3), "     11.750");
  EXPECT_EQ(ym->BROWSER->cell_text(row_of(ym->BROWSER, 2, "Buğday"), 6), "     25.000");
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm yapılmadı");
  click_tool(ym, 244);  // Kapat: the edits reach the formula
  EXPECT_EQ(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  EXPECT_EQ(cell(formula::sb(), "Mısır", formula::YMPRICE), "     11.750");
  EXPECT_EQ(cell(formula::sb(), "Kanatlı Vit-Min Premiks", formula::YMFIX), "      0.250");

  // ---- nutrients: minima and maxima ----
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNutrients));
  auto* bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  type_limits(bm->BROWSER, {{"HP", 5, "21"},
                            {"MEK", 5, "3050,6"},  // kcal without decimals: the fraction goes
                            {"HS", 6, "5"},
                            {"CA", 5, "0,9"},
                            {"CA", 6, "1.05"},
                            {"YP", 5, "0.45"},
                            {"SODYUM", 5, "0.16"},
                            {"SODYUM", 6, "0.22"},
                            {"LIZ", 5, "1.20"},
                            {"MET", 5, "0.48"},
                            {"METSIS", 5, "0.86"}});
  EXPECT_EQ(bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, "MEK"), 5), "  3050.0000");
  {
    // The guide tells what a nutrient without decimals makes of that typing.
    static const std::regex said(R"re(ondalıksız bir besin maddesine[^.]*?(\d+,\d+) yazılırsa[^.]*?(\d+) olur)re");
    std::smatch m;
    const std::string text = guide();
    ASSERT_TRUE(std::regex_search(text, m, said)) << "the guide no longer gives the example";
    EXPECT_EQ(m[1].str(), "3050,6");
    EXPECT_EQ(m[2].str() + ".0000", bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, "MEK"), 5).trimmed().toStdString());
  }
  EXPECT_EQ(bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, "CA"), 5), "     0.9000");

  // A Ca/P ratio row.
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
  EXPECT_EQ(bm->BROWSER->cell_text(ratio, 3).trimmed(), "Oran");
  type_cell(bm->BROWSER, ratio, 5, "1,3");
  type_cell(bm->BROWSER, ratio, 6, "2");

  // A group of the two cereals, at most 62 % of the mix.
  on_modal<ui::GRP_KMB_WIND>([](ui::GRP_KMB_WIND& w) {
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
  const int group = row_of(bm->BROWSER, 2, "Tahıllar_Grp");
  ASSERT_NE(group, 0);
  type_cell(bm->BROWSER, group, 6, "62");

  // A combination: soybean meal and full-fat soy 4 : 1, at least 25 % together.
  on_modal<ui::GRP_KMB_WIND>([](ui::GRP_KMB_WIND& w) {
    click(w.RBKOMB);
    test::type(w.SLE_GKADI, "Soyalar");
    on_modal<ui::KOMB_BELIR_DLG>([](ui::KOMB_BELIR_DLG& m) {
      edit_cell(m.BROWSER, 1, 2, "Soya Küs. %48");
      edit_cell(m.BROWSER, 1, 3, "4");
      edit_cell(m.BROWSER, 2, 2, "Tam Yağlı Soya");
      edit_cell(m.BROWSER, 2, 3, "1");
      click(m.PBTAMAM_BUTTON);
    });
    click(w.PBFILL0_BUTTON);
    click(w.PBTAMAM_BUTTON);
  });
  bm->own_menu()->trigger(30337);
  const int combination = row_of(bm->BROWSER, 2, "Soyalar_Kmb");
  ASSERT_NE(combination, 0);
  type_cell(bm->BROWSER, combination, 5, "25");
  EXPECT_TRUE(formula::sb().invariants_hold());
  EXPECT_GT(formula::row_code(formula::sb().constraints[std::size_t(formula::sb().find_constraint("Soyalar_Kmb"))].cells), 100);
  // Changing either row opens the window on its kind and its given name; İptal keeps it.
  struct Change {
    int row;
    bool combination;
    const char* given;
  };
  for (const Change c : {Change{group, false, "Tahıllar"}, Change{combination, true, "Soyalar"}}) {
    click_cell(bm->BROWSER, c.row, 2);
    bool shown = false;
    on_modal<ui::GRP_KMB_WIND>([&](ui::GRP_KMB_WIND& w) {
      shown = true;
      EXPECT_EQ(w.RBKOMB->isChecked(), c.combination) << c.given;
      EXPECT_EQ(w.RBGRUP->isChecked(), !c.combination) << c.given;
      EXPECT_EQ(w.SLE_GKADI->text(), QString::fromUtf8(c.given));
      click(w.PBIPTAL_BUTTON);
    });
    bm->own_menu()->trigger(30338);
    EXPECT_TRUE(shown) << c.given;
  }
  EXPECT_NE(formula::sb().find_constraint("Soyalar_Kmb"), -1);
  click_tool(bm, 30326);
  EXPECT_EQ(row_cell(formula::sb(), "HP", formula::BMLLIMIT), "    21.0000");
  EXPECT_EQ(row_cell(formula::sb(), "Tahıllar_Grp", formula::BMULIMIT), "    62.0000");

  // ---- one matrix cell: the wheat's protein ----
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kMatrixEdit));
  auto* mat = window<ui::BAMAT_GIR_WIN>(shell, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  const int hp = row_of(mat->BROWSER, 2, "HP, %");
  const int wheat = 3 + int(formula::sb().find_ingredient("Buğday"));
  ASSERT_NE(hp, 0);
  type_cell(mat->BROWSER, hp, wheat, "12,84");
  EXPECT_EQ(mat->BROWSER->cell_text(hp, wheat), "    12.8400");
  click_tool(mat, 30482);
  EXPECT_EQ(formula::sb().ACFMATRIX[std::size_t(formula::sb().find_constraint("HP"))]
                                   [std::size_t(formula::sb().find_ingredient("Buğday"))],
            "    12.8400");

  // ---- solve in the ingredient window ----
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
    EXPECT_EQ(ym->BROWSER->cell_text(gluten, 3).trimmed(), "32.00");
    EXPECT_EQ(ym->BROWSER->cell_text(gluten, 9).trimmed(), "29.047");
    EXPECT_NE(guide().find("Mısır Gluteni %60 fiyatı 32,00 iken azami fiyatı 29,047'dir"), std::string::npos);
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
  EXPECT_FALSE(bm->BROWSER->cell_text(hp_row, 8).trimmed().isEmpty());   // solution
  EXPECT_FALSE(bm->BROWSER->cell_text(hp_row, 9).trimmed().isEmpty());   // shadow price
  EXPECT_FALSE(bm->BROWSER->cell_text(hp_row, 10).trimmed().isEmpty());  // on dry matter
  test::save_screenshot(&shell, "editor_nutrients_solved");
  // The rows the guide names as held at their minimum show "< 0.0000".
  for (const char* at_minimum : {"MEK", "YP", "LIZ", "METSIS"})
    EXPECT_EQ(bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, at_minimum), 9).trimmed(), "< 0.0000") << at_minimum;
  EXPECT_NE(guide().find("Örnek şekilde MEK, YP, LIZ ve METSIS alt sınırlarındadır"), std::string::npos);
  // CA lies at the upper of its two limits: the window shows that limit's own
  // figure (glpsol's dual of CA <= 1.05 is -0.1473), not the lower one's 0. The
  // combination lies above its 25 %: its limit does not bind.
  EXPECT_EQ(bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, "CA"), 9).trimmed(), "0.1473");
  EXPECT_EQ(bm->BROWSER->cell_text(row_of(bm->BROWSER, 2, "Soyalar_Kmb"), 9).trimmed(), "0.0000");
  test::save_guide_picture(bm, "t_besin_penceresi", QRect(0, 0, 700, bm->height()));
  click_tool(bm, 30326);
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kMatrixEdit));
  ASSERT_NE(window<ui::BAMAT_GIR_WIN>(shell, "BAMAT_GIR_WIN"), nullptr);
  test::save_screenshot(&shell, "editor_matrix_solved");

  // ---- save, close, open again, solve again ----
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSave));
  EXPECT_FALSE(formula::sb().any_changed());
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
}

} // namespace
