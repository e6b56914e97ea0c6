// A feed mill's administrator changes the reference tables in the maintenance
// program; the formulation program then opens a formula with its ingredient
// data taken from the reference matrix, adds the new nutrient and solves.
#include "dialogs/ui/add_nutrient_dialog.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/nutrient_window.h"
#include "editors_ui/editor_driver.h"
#include "formula/formula_model.h"
#include "matrix_editor_fixture.h"
#include "maintenance/ui/dialogs.h"
#include "maintenance/ui/nutrient_editor.h"
#include "maintenance/ui/price_stock_dialog.h"
#include "optimizer/glpk_judge.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/folders.h"
#include "mixes/single_mix.h"
#include "shell/ui/program.h"
#include "startup/ui/user_dialogs.h"
#include "shell/ui/shell_menus.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"

namespace zeva::maint_ui_test {
namespace {

namespace fs = std::filesystem;
using maint_ui::FIAT_STOK_YAZ_WIN;
using maint_ui::RM_EDIT_WINDOW;
namespace rm = maint_ui::rm_id;

// Reads a cell's text through the formula's own number reading, so values typed with a decimal
// comma, such as "7,1", compare below as 7.1.
double number(const std::string& cell) { return formula::cell_value(cell); }

TEST_F(MatrixEditorTest, ReferenceChangesReachAFormulaOpenedFromTheMatrixAndItsSolve) {
  // The last step solves the same problem again with glpsol and compares the objectives, so
  // without that program the test cannot finish.
  ZEVA_NEEDS(zeva::test::have_program("glpsol"), "glpsol");
  // ---- maintenance: a new nutrient, then prices, stock and values ----
  ASSERT_TRUE(shell->menu()->trigger(maint_ui::menu_id::kNutrients));
  auto* nutrients = window<maint_ui::BM_EDIT_WIN>(*shell);
  ASSERT_NE(nutrients, nullptr);
  QTest::mouseClick(nutrients->PBEKLE_BUTTON, Qt::LeftButton);
  define("Asit Deterjan Lignin", "ADL", "%", "2");
  QTest::keyClick(nutrients->BROWSER, Qt::Key_Return);  // Enter defines the new row
  // Queued before the save click, so the save's first question gets No and the next box is the one
  // checked below.
  script->answer(MsgAnswer::No);  // no backup
  QTest::mouseClick(nutrients->PBKAYDET_BUTTON, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(box_texts().front(), "RM dosyasında gerekli değişiklikler yapıldı!");
  // Clearing here drops the box texts seen so far, so later checks see only the boxes that follow.
  script->clear();

  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  const int corn = row_of(w, "Mısır"), wheat = row_of(w, "Buğday"), soy = row_of(w, "Soya Küs. %48"),
            fullfat = row_of(w, "Tam Yağlı Soya");
  // row_of and column_of give 0 for a name they do not find, so the product is positive only when
  // all four ingredients were found.
  ASSERT_GT(corn * wheat * soy * fullfat, 0);
  ASSERT_GT(column_of(w, "ADL"), 0);
  const struct {
    int row;
    const char* field;
    const char* text;
  } typed[] = {{corn, "HP", "7,1"}, {corn, "ADL", "3"}, {wheat, "ADL", "1"}, {soy, "ADL", "2,5"}};
  for (const auto& t : typed) {
    click_cell(w->BROWSER, t.row, column_of(w, t.field));
    type_cell(w->BROWSER, t.text);
  }
  // Scheduled before the double click that opens the price and stock dialog, since on_modal acts
  // only once that dialog's modal loop runs; the dialog's current cell is then the wheat's, which
  // the 3.5 check relies on.
  on_modal<FIAT_STOK_YAZ_WIN>([&](FIAT_STOK_YAZ_WIN* d) {
    type_cell(d->BROWSER, "3,5");        // the wheat's price
    click_cell(d->BROWSER, fullfat, 4);  // full-fat soy out of stock
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  double_click_cell(w->BROWSER, wheat, 3);
  menu(w, rm::kSave);
  // Queued only after the save has run, so it answers a box raised by leaving the editor.
  script->answer(MsgAnswer::No);
  menu(w, rm::kExit);
  script->clear();
  // The maintenance shell goes before the formulation program's shell is built, so only the
  // formulation program's windows remain.
  shell.reset();

  // ---- the formulation program, ingredient data from the reference matrix ----
  ui::install_program_windows();
  ui::SSHELLWINDOW f;
  f.resize(1100, 760);
  f.show();
  if (!formula::reader().MATSOURCEFLAG) {
    ASSERT_TRUE(f.menu()->trigger(ui::menu_id::kReferenceMatrix));
  }
  // Whichever way the flag started, ingredient data must now come from the reference matrix, or
  // the values typed above could not reach the formula.
  ASSERT_TRUE(formula::reader().MATSOURCEFLAG);
  f.SB_SOLUTION();
  ui::SingleMixCommands* commands = ui::single_mix_commands(&f);
  const fs::path file = folder_set().DATAFOLDER / "ORNEK1.QXD";
  // Stands in for the file dialog, so FILEOPEN_SB opens the example formula without asking.
  commands->choose_open = [&](QWidget*) { return QString::fromStdString(file.string()); };
  ASSERT_TRUE(commands->FILEOPEN_SB());
  // front() is evaluated only when the expectation fails, that is when at least one box was shown.
  EXPECT_TRUE(script->shown().empty()) << box_texts().front();
  const formula::OpenFormula& sb = formula::sb();
  const long i_corn = sb.find_ingredient("Mısır"), i_wheat = sb.find_ingredient("Buğday"),
             i_soy = sb.find_ingredient("Soya Küs. %48"), i_fullfat = sb.find_ingredient("Tam Yağlı Soya");
  ASSERT_TRUE(i_corn >= 0 && i_wheat >= 0 && i_soy >= 0 && i_fullfat >= 0);
  EXPECT_DOUBLE_EQ(number(sb.ingredients[std::size_t(i_wheat)].cells[formula::YMPRICE]), 3.5);
  EXPECT_DOUBLE_EQ(number(sb.ACFMATRIX[std::size_t(sb.find_constraint("HP"))][std::size_t(i_corn)]), 7.1);
  EXPECT_FALSE(sb.ingredients[std::size_t(i_fullfat)].in_stock);

  // The new nutrient added in the nutrient window, at most 1.2 %.
  ASSERT_TRUE(f.menu()->trigger(mixes::sb_id::kNutrients));
  auto* bm = zeva::test::window<ui::BBM_GIR_WIN>(f, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  zeva::test::on_modal<ui::BBESMADEKLE_DLG>([](ui::BBESMADEKLE_DLG& d) {
    const int r = zeva::test::row_of(d.BROWSER, 3, "ADL");
    ASSERT_NE(r, 0);
    zeva::test::click_visible(d.BROWSER, r, 3);
    zeva::test::click(d.PBEKLE_BUTTON);
  });
  zeva::test::click_tool(bm, 30332);
  const int adl = zeva::test::row_of(bm->BROWSER, 2, "ADL");
  ASSERT_NE(adl, 0);
  // Column 6 of the ADL row takes the 1.2 limit; applying it fills the ADL constraint row from the
  // matrix, checked just after.
  zeva::test::type_cell(bm->BROWSER, adl, 6, "1,2");
  zeva::test::click_tool(bm, 30326);
  const long j_adl = sb.find_constraint("ADL");
  ASSERT_GE(j_adl, 0);
  const formula::Row& adl_row = sb.ACFMATRIX[std::size_t(j_adl)];
  EXPECT_DOUBLE_EQ(number(adl_row[std::size_t(i_corn)]), 3);
  EXPECT_DOUBLE_EQ(number(adl_row[std::size_t(i_wheat)]), 1);
  EXPECT_DOUBLE_EQ(number(adl_row[std::size_t(i_soy)]), 2.5);

  // The solve keeps to the new limit and leaves out what is not in stock.
  ASSERT_TRUE(f.menu()->trigger(mixes::sb_id::kIngredients));
  auto* ym = zeva::test::window<ui::BYM_GIR_WIN>(f, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  zeva::test::click_tool(ym, 258);
  ASSERT_EQ(sb.CSBOPTI(), "E") << "no optimum";
  // Amounts are percentages of the mix, so each adds amount/100 times its ADL value: 40 % corn at
  // ADL 3 adds 1.2, already the whole limit.
  double adl_level = 0, total = 0;
  for (std::size_t i = 0; i < sb.ingredients.size(); ++i) {
    const double amount = number(sb.ingredients[i].cells[formula::YMACOZUM]);
    total += amount;
    adl_level += amount / 100 * number(adl_row[i]);
  }
  EXPECT_NEAR(total, 100, 1e-3);
  EXPECT_LE(adl_level, 1.2 + 1e-6);
  // An ingredient marked out of stock in the maintenance program must get exactly zero in the
  // solution.
  EXPECT_EQ(number(sb.ingredients[std::size_t(i_fullfat)].cells[formula::YMACOZUM]), 0);
  EXPECT_NEAR(number(sb.ingredients[std::size_t(i_wheat)].cells[formula::YMACOZUM]), 15, 1e-3) << "the cheap wheat to its maximum";

  // A second optimizer built from the open formula hands its problem to glpsol, whose objective
  // must match the formula's cost within 1e-3.
  mixes::SB_ROPTIMIZER again(nullptr);
  ASSERT_TRUE(again.LOPTI_);
  const zeva::test::GlpkVerdict judge = zeva::test::glpsol_solve(again.problem());
  ASSERT_TRUE(judge.ran) << judge.output;
  EXPECT_EQ(judge.status, "OPTIMAL");
  EXPECT_NEAR(sb.NFCMALIYETI, judge.objective, 1e-3);
}

// A farm made in the maintenance program is offered at the formulation
// program's logon, and its formulas take that farm's own reference prices.
TEST_F(MatrixEditorTest, ANewFarmsOwnMatrixReachesItsFormulas) {
  const fs::path base_matrix = folder_set().FARMFOLDER / kMatrixTable, example = folder_set().DATAFOLDER / "ORNEK1.QXD";
  // The base farm's matrix bytes, kept to show that editing the new farm's matrix leaves them
  // alone.
  const std::string base = zeva::test::read_file(base_matrix);
  // Scheduled before the menu command that shows the farm details dialog; the code "Kuzey" is what
  // the logon later offers.
  on_modal<maint_ui::ISLETME_DETAY_DLG>([](maint_ui::ISLETME_DETAY_DLG* d) {
    type(d->SLE_ISL_KODU(), "Kuzey");
    type(d->SLE_ADSOYAD(), "Ali Veli");
    QTest::mouseClick(d->findChild<QPushButton*>("PBTAMAM"), Qt::LeftButton);
  });
  ASSERT_TRUE(shell->menu()->trigger(maint_ui::menu_id::kNew));
  script->clear();
  RM_EDIT_WINDOW* w = open_editor();
  ASSERT_NE(w, nullptr);
  // Opened by the double click on corn's third column below, so "20" goes to corn's price in the
  // new farm's matrix.
  on_modal<FIAT_STOK_YAZ_WIN>([](FIAT_STOK_YAZ_WIN* d) {
    type_cell(d->BROWSER, "20");
    QTest::mouseClick(d->PBKAYDET_BUTTON, Qt::LeftButton);
  });
  double_click_cell(w->BROWSER, row_of(w, "Mısır"), 3);
  menu(w, rm::kSave);
  script->answer(MsgAnswer::No);
  menu(w, rm::kExit);
  shell.reset();
  EXPECT_TRUE(zeva::test::read_file(base_matrix) == base) << "the base farm's matrix changed";

  // The formulation program's logon offers the farm.
  ui::install_program_windows();
  zeva::test::on_modal<ui::ISLETMEGIRDLG>([](ui::ISLETMEGIRDLG& d) {
    EXPECT_GE(d.CB_ISLSEC->findText("Kuzey"), 0);
    d.CB_ISLSEC->setCurrentText("Kuzey");
    type(d.SLE_PWORD, "MV57");
    zeva::test::click(d.PBTAMAM_BUTTON);
  });
  ui::ISLETMEGIRDLG logon(nullptr);
  // The logon dialog returns 1 once accepted; it makes "Kuzey" the open farm, which moves the
  // folders below to that farm.
  ASSERT_EQ(logon.show_modal(), 1);
  ASSERT_EQ(folder_set().FARMCODE, "Kuzey");
  const fs::path file = folder_set().DATAFOLDER / "ORNEK1.QXD";
  // The example path was taken at the start, from the base farm's data folder; the copy puts the
  // formula into the new farm's data folder.
  fs::copy_file(example, file);

  ui::SSHELLWINDOW f;
  f.show();
  if (!formula::reader().MATSOURCEFLAG) {
    ASSERT_TRUE(f.menu()->trigger(ui::menu_id::kReferenceMatrix));
  }
  f.SB_SOLUTION();
  ui::SingleMixCommands* commands = ui::single_mix_commands(&f);
  commands->choose_open = [&](QWidget*) { return QString::fromStdString(file.string()); };
  ASSERT_TRUE(commands->FILEOPEN_SB());
  const formula::OpenFormula& sb = formula::sb();
  const long corn = sb.find_ingredient("Mısır");
  ASSERT_GE(corn, 0);
  // The price 20 can only come from the new farm's own matrix, since the base farm's matrix was
  // left unchanged.
  EXPECT_DOUBLE_EQ(number(sb.ingredients[std::size_t(corn)].cells[formula::YMPRICE]), 20);
}

}  // namespace
}  // namespace zeva::maint_ui_test
