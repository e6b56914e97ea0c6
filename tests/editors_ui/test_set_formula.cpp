// One formula of a multi-mix set in the editor windows: the formula combobox
// switches formulas through the set, and the window's edits reach the set.
#include <QAbstractItemView>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <functional>
#include <map>

#include "dialogs/ui/add_ingredient_dialog.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/group_windows.h"
#include "editor_driver.h"
#include "editors/ui/editor_menus.h"
#include "editors/entries.h"
#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/matrix_window.h"
#include "formula/formula_object.h"
#include "editors/ui/nutrient_window.h"
#include "editors/ui/split_screen_window.h"
#include "formula/set_file.h"
#include "optimizer/optimizer_state.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "mixes/multi_fixture.h"
#include "shell/ui/multi_commands.h"
#include "shell/ui/shell_window.h"
#include "support/screenshot.h"

using namespace zeva;
using namespace zeva::shell_test;
using test::click_tool;
using test::row_of;
using test::type_cell;
using test::window;
namespace mb_id = zeva::mixes::mb_id;

namespace {

class SetFormula : public MultiMixTest {
protected:
  // A new set of three formulas in the shell's multi-mix mode.
  void new_set() {
    three_formulas_to_choose();
    shell.resize(1100, 760);
    shell.show();
    shell.MB_SOLUTION();
    ASSERT_TRUE(shell.menu()->trigger(mb_id::kNew));
  }
  // "Tüm Formüller" chosen in a formula window's formula list.
  static void all_formulas_in(ui::EditorWindow* w) {
    w->CB_FORMUL_LIST->setFocus();
    QTest::keyClick(w->CB_FORMUL_LIST, Qt::Key_Home);
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // The first formula of a new set in the ingredient window, and the split
  // screen opened beside it.
  void both_windows(ui::BYM_GIR_WIN*& ym, ui::SPLIT_SCREEN_WIND*& sp) {
    new_set();
    mm().choose_set_formula(2);
    ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
    ASSERT_NE(ym, nullptr);
    ASSERT_TRUE(shell.menu()->trigger(mb_id::kSplit));
    sp = window<ui::SPLIT_SCREEN_WIND>(shell, "SPLIT_SCREEN_WIND");
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(shell.GETDWINDOW("BYM_GIR_WIN"), nullptr);
  }
  // An item of a formula list picked with the mouse from its opened list, as a
  // user picks it (also the item shown already).
  static void pick(QComboBox* box, int item) {
    box->showPopup();
    QApplication::processEvents();
    QAbstractItemView* list = box->view();
    const QModelIndex index = list->model()->index(item - 1, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // Barley (of every group) added with the ingredient window's add dialog.
  static void add_barley(ui::BYM_GIR_WIN* ym) {
    test::on_modal<ui::DATADLGSENSITIVESEARCH>([](ui::DATADLGSENSITIVESEARCH& d) {
      d.CBGROUPS->setCurrentIndex(1);  // HEPSİ
      QApplication::processEvents();
      const int r = test::row_of(d.BROWSER, 3, "Arpa");
      ASSERT_NE(r, 0);
      test::click_visible(d.BROWSER, r, 3);
      test::click(d.PBEKLE_BUTTON);
    });
    click_tool(ym, 250);
  }
  // The solve button of the all-ingredient window.
  void solve_set(ui::OALL_ING_WIN* all) {
    script->clear();
    click_tool(all, 30651);
    QApplication::processEvents();
  }
  // A fixed amount of the set-wide row of an ingredient typed ("" deletes it).
  static void set_wide_fix(ui::OALL_ING_WIN* all, const std::string& name, const QString& amount) {
    std::uint32_t record = 0;
    for (std::uint32_t r = 1; r <= all->sheet().rows(); ++r)
      if (all->sheet().name(r) == name) record = r;
    ASSERT_NE(record, 0u) << name;
    const int row = all->BROWSER->row_of_recno(record);
    if (!amount.isEmpty()) {
      test::edit_cell(all->BROWSER, row, 4, amount);
      return;
    }
    all->BROWSER->setFocus();
    all->BROWSER->set_CURRENTCOLUMN(4);
    all->BROWSER->go_to_row(row);
    QTest::keyClick(all->BROWSER, Qt::Key_Delete);
    QApplication::processEvents();
  }
  ui::SSHELLWINDOW shell;
};

// A cell of a pane's grid by its field, trimmed.
QString cell(ui::Grid* g, int row, const char* field) {
  const int column = g->column_position(g->GETOPENCOLUMN(field));
  EXPECT_GT(column, 0) << field;
  return g->cell_text(row, column).trimmed();
}
// A column of a pane's grid by its field: row name -> trimmed text.
std::map<std::string, std::string> column_of(ui::Grid* g, const char* field) {
  std::map<std::string, std::string> out;
  for (int r = 1; r <= g->row_count(); ++r) out[g->cell_text(r, 2).trimmed().toStdString()] = cell(g, r, field).toStdString();
  return out;
}
// A difference cell with nothing to tell: blank, or 0.
bool no_difference(const std::string& t) { return t.empty() || editors::cell_number(t) == 0.0; }

TEST_F(SetFormula, TheFormulaComboboxSwitchesFormulasAndEditsReachTheSet) {
  new_set();
  mm().choose_set_formula(2);
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ASSERT_NE(ym->CB_FORMUL_LIST, nullptr);
  EXPECT_EQ(ym->CB_FORMUL_LIST->count(), 4);
  EXPECT_EQ(ym->CB_FORMUL_LIST->currentText(), " 1.- BR-1");

  // A price typed, then the next formula chosen in the window's own combobox.
  const int corn = test::row_of(ym->BROWSER, 2, "Mısır");
  type_cell(ym->BROWSER, corn, 3, "12,5");
  ym->CB_FORMUL_LIST->setFocus();
  QTest::keyClick(ym->CB_FORMUL_LIST, Qt::Key_Down);
  QApplication::processEvents();
  QApplication::processEvents();
  const auto& first = *formula::mbset().members[0].object;
  EXPECT_EQ(first.ingredients[std::size_t(first.find_ingredient("Mısır"))].cells[formula::YMPRICE], "     12.500");
  EXPECT_EQ(formula::sb().SFKOD, "BR-2");
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  EXPECT_EQ(ym->CB_FORMUL_LIST->currentText(), " 2.- BR-2");

  // The nutrient window of the same formula opens beside it, with its own combobox.
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kNutrients));
  auto* bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  EXPECT_NE(shell.GETDWINDOW("BYM_GIR_WIN"), nullptr);
  EXPECT_EQ(bm->CB_FORMUL_LIST->currentText(), " 2.- BR-2");
  EXPECT_TRUE(bm->own_menu()->is_enabled(ui::editor_id::kNutrientSolve));
  test::save_screenshot(&shell, "editor_set_formula_nutrients");

  // "Tüm Formüller" closes the formula windows.
  all_formulas_in(bm);
  EXPECT_EQ(shell.GETDWINDOW("BYM_GIR_WIN"), nullptr);
  EXPECT_EQ(shell.GETDWINDOW("BBM_GIR_WIN"), nullptr);
  mm().FILECLOSE();
}

TEST_F(SetFormula, TheSplitScreenEditsASetFormulaAndHandsItBack) {
  new_set();
  mm().choose_set_formula(3);
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kSplit));
  auto* sp = window<ui::SPLIT_SCREEN_WIND>(shell, "SPLIT_SCREEN_WIND");
  ASSERT_NE(sp, nullptr);
  ASSERT_NE(sp->CB_FORMUL_LIST, nullptr);
  EXPECT_EQ(sp->CB_FORMUL_LIST->currentText(), " 2.- BR-2");
  ui::Grid* ym = sp->SUB_FORM1->grid();
  ui::Grid* bm = sp->SUB_FORM2->grid();
  type_cell(ym, test::row_of(ym, 2, "Mısır"), 3, "12,5");
  type_cell(bm, test::row_of(bm, 2, "HP"), 5, "21");
  test::save_screenshot(&shell, "split_screen_set_formula");

  // "Tüm Formüller": the window closes and its edits go back into the set.
  all_formulas_in(sp);
  EXPECT_EQ(shell.GETDWINDOW("SPLIT_SCREEN_WIND"), nullptr);
  const auto& second = *formula::mbset().members[1].object;
  EXPECT_EQ(second.ingredients[std::size_t(second.find_ingredient("Mısır"))].cells[formula::YMPRICE], "     12.500");
  EXPECT_EQ(second.constraints[std::size_t(second.find_constraint("HP"))].cells[formula::BMLLIMIT], "    21.0000");
  mm().FILECLOSE();
}

// In multi-mix mode the split screen opens beside the ingredient window of the
// same formula: what is typed in either reaches the formula whichever closes
// first, and each shows the other's edits once the user goes back to it.
class TwoWindows : public SetFormula, public testing::WithParamInterface<bool> {};

std::string price_of(const formula::Formula& f, const char* name) {
  const long i = f.find_ingredient(name);
  return i < 0 ? std::string("missing") : f.ingredients[std::size_t(i)].cells[formula::YMPRICE];
}

TEST_P(TwoWindows, EditsInBothReachTheSet) {
  const bool split_closes_first = GetParam();
  ui::BYM_GIR_WIN* ym = nullptr;
  ui::SPLIT_SCREEN_WIND* sp = nullptr;
  ASSERT_NO_FATAL_FAILURE(both_windows(ym, sp));

  ui::Grid* upper = sp->SUB_FORM1->grid();
  ui::Grid* lower = sp->SUB_FORM2->grid();
  type_cell(upper, test::row_of(upper, 2, "Mısır"), 3, "12,5");
  type_cell(lower, test::row_of(lower, 2, "HP"), 5, "21,5");

  // Back in the ingredient window: the split screen's price is there; a price typed.
  shell.bring_forward(ym);
  QApplication::processEvents();
  EXPECT_EQ(ym->BROWSER->cell_text(test::row_of(ym->BROWSER, 2, "Mısır"), 3).trimmed(), "12.500");
  type_cell(ym->BROWSER, test::row_of(ym->BROWSER, 2, "Buğday"), 3, "9,5");

  // And the split screen shows it when the user goes there.
  shell.bring_forward(sp);
  QApplication::processEvents();
  EXPECT_EQ(upper->cell_text(test::row_of(upper, 2, "Buğday"), 3).trimmed(), "9.500");

  ui::EditorWindow* first = split_closes_first ? static_cast<ui::EditorWindow*>(sp) : ym;
  ui::EditorWindow* second = split_closes_first ? static_cast<ui::EditorWindow*>(ym) : sp;
  ASSERT_TRUE(first->end_window());
  QApplication::processEvents();
  ASSERT_TRUE(second->end_window());
  QApplication::processEvents();

  mm().MB_YM_WGIRIS();
  const auto& br1 = *formula::mbset().members[0].object;
  EXPECT_EQ(price_of(br1, "Mısır"), "     12.500");
  EXPECT_EQ(price_of(br1, "Buğday"), "      9.500");
  EXPECT_EQ(br1.constraints[std::size_t(br1.find_constraint("HP"))].cells[formula::BMLLIMIT], "    21.5000");
  mm().FILECLOSE();
}

INSTANTIATE_TEST_SUITE_P(CloseOrder, TwoWindows, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "SplitScreenFirst" : "IngredientWindowFirst");
                         });

TEST_F(SetFormula, ASolveInOneWindowSolvesWhatTheOtherHolds) {
  ui::BYM_GIR_WIN* ym = nullptr;
  ui::SPLIT_SCREEN_WIND* sp = nullptr;
  ASSERT_NO_FATAL_FAILURE(both_windows(ym, sp));

  // Soybean meal made dear in the ingredient window, the solve run in the split screen.
  shell.bring_forward(ym);
  QApplication::processEvents();
  type_cell(ym->BROWSER, test::row_of(ym->BROWSER, 2, "Soya Küs. %44"), 3, "500");
  shell.bring_forward(sp);
  QApplication::processEvents();
  click_tool(sp, ui::editor_id::kSplitSolve);
  const formula::OpenFormula& f = formula::sb();
  EXPECT_EQ(f.CSBOPTI(), "E");
  EXPECT_EQ(price_of(f, "Soya Küs. %44"), "    500.000");
  const double cost = f.NFCMALIYETI;
  {
    mixes::SB_ROPTIMIZER again(nullptr);
    ASSERT_TRUE(again.LOPTI_);
    EXPECT_NEAR(again.cost(), cost, 1e-3) << "the solve left out the ingredient window's price";
  }

  // The ingredient window shows the solution, and closing it keeps the solve intact.
  const formula::Row solved = f.ingredients[std::size_t(f.find_ingredient("Soya Küs. %44"))].cells;
  const formula::Row wheat = f.ingredients[std::size_t(f.find_ingredient("Buğday"))].cells;
  ASSERT_FALSE(formula::is_blank(wheat[formula::YMACOZUM]));
  EXPECT_EQ(ym->BROWSER->cell_text(test::row_of(ym->BROWSER, 2, "Buğday"), 8).trimmed(),
            QString::fromStdString(formula::trim(wheat[formula::YMACOZUM])));
  EXPECT_EQ(ym->SLE_COZUM_MAL->text(), sp->SLE_COZUM_MAL->text());
  ASSERT_TRUE(ym->end_window());
  QApplication::processEvents();
  EXPECT_EQ(f.CSBOPTI(), "E");
  EXPECT_EQ(f.ingredients[std::size_t(f.find_ingredient("Soya Küs. %44"))].cells, solved);
  EXPECT_DOUBLE_EQ(f.NFCMALIYETI, cost);
  ASSERT_TRUE(sp->end_window());
  mm().FILECLOSE();
}

// A formula's stock flags and matrix cells edited in its windows are what the
// set's solve works with, and what the save after it writes.
TEST_F(SetFormula, StockAndMatrixEditsInAFormulasWindowsReachTheSetsSolveAndSave) {
  new_set();
  mm().choose_set_formula(2);
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ASSERT_EQ(formula::sb().SFKOD, "BR-1");
  // No wheat left for the starter; its corn tested at 60 % protein.
  test::context_item(ym->panes().front(), test::row_of(ym->BROWSER, 2, "Buğday"), 2, 9838);
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kMatrix));
  auto* mat = window<ui::BAMAT_GIR_WIN>(shell, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  const int corn_column = 3 + int(formula::sb().find_ingredient("Mısır"));
  type_cell(mat->BROWSER, test::row_of(mat->BROWSER, 2, "HP, %"), corn_column, "60");
  all_formulas_in(mat);

  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  click_tool(all, 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  auto share = [](const char* name) {
    const formula::OpenFormula& f = formula::sb();
    const long i = f.find_ingredient(name);
    return i < 0 ? -1.0 : editors::cell_number(f.ingredients[std::size_t(i)].cells[formula::YMACOZUM]);
  };
  mm().choose_set_formula(2);
  EXPECT_EQ(share("Buğday"), 0.0) << "wheat is out of stock for the starter";
  EXPECT_GT(share("Mısır"), 0.0) << "the starter's corn is rich in protein now";
  // A set has one valid flag per ingredient: the flag set in the starter's
  // window is the set's.
  mm().choose_set_formula(3);
  EXPECT_EQ(share("Buğday"), 0.0) << "wheat is out of stock for the whole set";
  for (std::size_t j = 0; j < formula::mbset().set_rows.size(); ++j)
    if (formula::trim(formula::mbset().set_rows[j].cells[formula::YMNAME]) == "Buğday") {
      EXPECT_FALSE(formula::mbset().set_rows[j].valid);
    }

  mm().choose_set_formula(1);
  set_name = std::string("Etlik.QEN");
  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kSave));
  formula::SFD_MANUPLATION reread(nullptr, "BR1.QXD", "BR-1");
  ASSERT_EQ(reread.RESULT, 1);
  const auto wheat = std::size_t(reread.find_ingredient("Buğday"));
  const auto corn = std::size_t(reread.find_ingredient("Mısır"));
  EXPECT_FALSE(reread.ingredients[wheat].in_stock);
  EXPECT_EQ(formula::trim(reread.ACFMATRIX[std::size_t(reread.find_constraint("HP"))][corn]), "60.0000");
  mm().FILECLOSE();
}

// After the set's solve a formula's window shows that formula's cost in the
// set's solution. No set-wide limit ties the formulas here, so each one's
// share is its own optimum: the cost it was saved with after its own solve.
TEST_F(SetFormula, AFormulaOfASolvedSetShowsItsShareOfTheCost) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  click_tool(all, 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  for (int entry : {2, 3, 4}) {
    mm().choose_set_formula(entry);
    auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
    ASSERT_NE(ym, nullptr);
    EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm optimum");
    const QString saved = ym->SLE_KCOZUM_MAL->text().trimmed();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_NEAR(ym->SLE_COZUM_MAL->text().trimmed().toDouble(), saved.toDouble(), 0.002) << entry;
  }
  mm().FILECLOSE();
}

// Once a formula has been changed after the set's solve, that solution belongs
// to the set no more: the all-ingredient window and every formula's windows say
// so until the set is solved again.
TEST_F(SetFormula, AFormulaChangedAfterTheSetsSolveLeavesTheSolutionOutOfDate) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  // The first formula chosen in the all-ingredient window's formula list.
  auto choose_first = [&] {
    all->CB_FORMUL_LIST->setFocus();
    QTest::keyClick(all->CB_FORMUL_LIST, Qt::Key_Down);
    QApplication::processEvents();
    QApplication::processEvents();
  };
  click_tool(all, 30651);
  QApplication::processEvents();
  ASSERT_EQ(all->PBDURUM->toolTip(), "Çözüm optimum");

  choose_first();
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ASSERT_EQ(formula::sb().SFKOD, "BR-1");
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm optimum");
  type_cell(ym->BROWSER, test::row_of(ym->BROWSER, 2, "Buğday"), 3, "14");
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm yapılmadı");
  all_formulas_in(ym);
  ASSERT_EQ(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  EXPECT_EQ(all->PBDURUM->toolTip(), "Çözüm yapılmadı");

  // Another formula of the set shows the set's solution as out of date too.
  mm().choose_set_formula(3);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ASSERT_EQ(formula::sb().SFKOD, "BR-2");
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm yapılmadı");

  // Solved again; then the formula's own solve in its window changes nothing of the set.
  all_formulas_in(ym);
  click_tool(all, 30651);
  QApplication::processEvents();
  mm().choose_set_formula(2);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  click_tool(ym, ui::editor_id::kIngredientSolve);
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm optimum");
  all_formulas_in(ym);
  EXPECT_EQ(all->PBDURUM->toolTip(), "Çözüm optimum");
  mm().choose_set_formula(3);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm optimum");
  mm().FILECLOSE();
}

// An ingredient that one formula gains in its window joins the set-wide rows:
// the all-ingredient window lists it, and the set's tons and cost count it.
TEST_F(SetFormula, AnIngredientAddedInAFormulasWindowJoinsTheSetWideRows) {
  new_set();
  mm().choose_set_formula(2);
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  add_barley(ym);
  // Barley at a bargain: the starter takes it.
  type_cell(ym->BROWSER, test::row_of(ym->BROWSER, 2, "Arpa"), 3, "1");
  all_formulas_in(ym);

  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  std::uint32_t barley = 0;
  for (std::uint32_t r = 1; r <= all->sheet().rows(); ++r)
    if (all->sheet().name(r) == "Arpa") barley = r;
  ASSERT_NE(barley, 0u) << "the all-ingredient window lists the new ingredient";
  click_tool(all, 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  EXPECT_GT(editors::cell_number(all->sheet().text(barley, formula::YMACOZUM + 1)), 0.0);
  EXPECT_NEAR(formula::mbset().NMBCOZTON, 10 + 20 + 5, 0.002) << "every ton of the set is counted";
  mm().FILECLOSE();
}

// The all-ingredient window hands over to a formula's windows and takes the
// user back whichever way they close, and its formula list opens a formula
// again after the set-wide commands have closed its windows.
TEST_F(SetFormula, TheAllIngredientWindowComesBackWholeAndItsListOpensTheSameFormulaAgain) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  pick(all->CB_FORMUL_LIST, 3);
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ASSERT_EQ(formula::sb().SFKOD, "BR-2");

  // Pencere > Kapat... of the formula's window: the all-ingredient window is whole.
  ASSERT_TRUE(ym->own_menu()->trigger(244));
  QApplication::processEvents();
  ASSERT_EQ(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  EXPECT_TRUE(all->isVisible());
  for (QWidget* part : std::initializer_list<QWidget*>{all->BROWSER, all->CB_FORMUL_LIST, all->SLE_COZUM_MAL, all->PBDURUM})
    EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
  test::save_screenshot(&shell, "set_all_ingredients_after_formula_closed");

  // The same formula chosen again opens its window again.
  pick(all->CB_FORMUL_LIST, 3);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  EXPECT_EQ(formula::sb().SFKOD, "BR-2");

  // A set-wide command closes the formula's windows: the list offers every
  // formula, and the formula chosen before opens again.
  shell.bring_forward(all);
  QApplication::processEvents();
  type_cell(all->BROWSER, all->BROWSER->row_of_recno(1), 3, "9,5");
  EXPECT_EQ(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  EXPECT_EQ(all->CB_FORMUL_LIST->currentIndex(), 0);
  pick(all->CB_FORMUL_LIST, 3);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  EXPECT_EQ(formula::sb().SFKOD, "BR-2");
  const int first = test::row_of(ym->BROWSER, 2, QString::fromStdString(all->sheet().name(1)));
  ASSERT_GT(first, 0);
  EXPECT_EQ(ym->BROWSER->cell_text(first, 3).trimmed(), "9.500");
  mm().FILECLOSE();
}

// A click on the close button in the title bar of a child window's frame.
void click_close_box(QWidget* child) {
  auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
  ASSERT_NE(sub, nullptr);
  QStyleOptionTitleBar bar;
  bar.initFrom(sub);
  bar.titleBarFlags = sub->windowFlags();
  bar.titleBarState = int(sub->windowState());
  bar.subControls = QStyle::SC_All;
  // As the frame lays its title bar out: inside a border of 4 pixels.
  const int border = 4;
  bar.rect = QRect(border, border, sub->width() - 2 * border,
                   sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub) - border);

  const QRect button = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, sub);
  ASSERT_TRUE(button.isValid());
  // The frame takes a press on the button its pointer came over (from
  // elsewhere: a move to where the pointer is already moves nothing).
  QTest::mouseMove(sub, sub->rect().center());
  QTest::mouseMove(sub, button.center());
  QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, button.center());
  QApplication::processEvents();
}

// The all-ingredient window's formula list names a formula only while a window
// of that formula is open: closed by its frame's close button, by its menu's
// Kapat, or by a set-wide command, the last window of the formula leaves the
// list on "Tüm Formüller"; while another window of the formula is open it keeps
// the formula's name.
TEST_F(SetFormula, TheFormulaListShowsAllFormulasOnceNoWindowOfTheFormulaIsOpen) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  const QString chosen = all->CB_FORMUL_LIST->itemText(2);
  ASSERT_EQ(chosen, " 2.- BR-2");
  const struct {
    const char* what;
    std::function<void(ui::BYM_GIR_WIN*)> close;
  } ways[] = {
      {"the frame's close button", [](ui::BYM_GIR_WIN* ym) { click_close_box(ym); }},
      {"the window menu's Kapat", [](ui::BYM_GIR_WIN* ym) { ASSERT_TRUE(ym->own_menu()->trigger(244)); }},
      {"a set-wide command of the all-ingredient window",
       [&](ui::BYM_GIR_WIN*) {
         shell.bring_forward(all);
         ASSERT_TRUE(all->own_menu()->trigger(30649));  // an ingredient declared invalid
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    pick(all->CB_FORMUL_LIST, 3);
    auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
    ASSERT_NE(ym, nullptr);
    EXPECT_EQ(all->CB_FORMUL_LIST->currentText(), chosen);
    way.close(ym);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
    EXPECT_EQ(all->CB_FORMUL_LIST->currentText(), "Tüm Formüller");
  }
  test::save_screenshot(&shell, "set_formula_list_after_closing");

  // Two windows of the formula: the list follows the last of them.
  pick(all->CB_FORMUL_LIST, 3);
  ASSERT_NE(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kNutrients));
  auto* bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  shell.bring_forward(ym);
  click_close_box(ym);
  QApplication::processEvents();
  ASSERT_EQ(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  ASSERT_EQ(window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN"), bm);
  EXPECT_EQ(all->CB_FORMUL_LIST->currentText(), chosen);
  shell.bring_forward(bm);
  click_close_box(bm);
  QApplication::processEvents();
  ASSERT_EQ(window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN"), nullptr);
  EXPECT_EQ(all->CB_FORMUL_LIST->currentText(), "Tüm Formüller");
  // And the formula chosen again opens its window again.
  pick(all->CB_FORMUL_LIST, 3);
  ASSERT_NE(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  EXPECT_EQ(formula::sb().SFKOD, "BR-2");
  EXPECT_EQ(all->CB_FORMUL_LIST->currentText(), chosen);
  script->clear();
  script->answer(MsgAnswer::No);
  mm().FILECLOSE();
}

// The windows of a set formula carry the multi-mix menu's "Tek Formül
// Verileri": its nutrient window opens from the ingredient window, and a
// nutrient limit changed there is what the set's solve holds.
TEST_F(SetFormula, ASetFormulasNutrientWindowOpensFromItsIngredientWindowAndItsLimitsReachTheSolve) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  pick(all->CB_FORMUL_LIST, 3);
  ASSERT_NE(window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN"), nullptr);
  // The item as the menu bar on screen holds it.
  auto menu_item = [this](const QString& popup, const QString& item) -> QAction* {
    for (QAction* p : shell.menuBar()->actions())
      if (p->text() == popup && p->menu())
        for (QAction* a : p->menu()->actions())
          if (a->text() == item) return a;
    return nullptr;
  };
  QAction* nutrients = menu_item("Tek &Formül Verileri", "&Besin Maddesi Verileri");
  ASSERT_NE(nutrients, nullptr) << "the ingredient window's menu bar offers no way to the nutrient window";
  ASSERT_TRUE(nutrients->isEnabled());
  nutrients->trigger();
  auto* bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->CB_FORMUL_LIST->currentText(), " 2.- BR-2");
  test::save_screenshot(&shell, "set_formula_nutrient_window");
  // Crude protein at least 21 % for the grower, then back to all formulas and solved.
  type_cell(bm->BROWSER, test::row_of(bm->BROWSER, 2, "HP"), 5, "21");
  QAction* all_formulas = menu_item("&Tüm Formüller", "&Yem Maddeleri");
  ASSERT_NE(all_formulas, nullptr);
  all_formulas->trigger();
  QApplication::processEvents();
  EXPECT_EQ(window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN"), nullptr);
  const auto& grower = *formula::mbset().members[1].object;
  EXPECT_EQ(grower.constraints[std::size_t(grower.find_constraint("HP"))].cells[formula::BMLLIMIT], "    21.0000");
  click_tool(all, 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  mm().choose_set_formula(3);
  const formula::OpenFormula& f = formula::sb();
  EXPECT_GE(editors::cell_number(f.constraints[std::size_t(f.find_constraint("HP"))].cells[formula::BMACOZUM]), 21.0 - 5e-4);
  mm().FILECLOSE();
}

// An ingredient that the last formula holding it loses in its window leaves the
// set-wide rows, with its set-wide amount.
TEST_F(SetFormula, AnIngredientNoFormulaHoldsAnyMoreLeavesTheSetWideRows) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  auto barley_row = [&]() -> std::uint32_t {
    for (std::uint32_t r = 1; r <= all->sheet().rows(); ++r)
      if (all->sheet().name(r) == "Arpa") return r;
    return 0;
  };
  // Barley for the starter alone, with a set-wide upper amount.
  pick(all->CB_FORMUL_LIST, 2);
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  add_barley(ym);
  all_formulas_in(ym);
  ASSERT_NE(barley_row(), 0u);
  type_cell(all->BROWSER, all->BROWSER->row_of_recno(barley_row()), 6, "5");
  ASSERT_TRUE(mixes::MultiMix::has_set_wide_amounts());

  // The starter's barley deleted in its window: the set-wide row goes.
  pick(all->CB_FORMUL_LIST, 2);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  script->clear();
  script->answer(MsgAnswer::Yes);
  test::context_item(ym->panes().front(), test::row_of(ym->BROWSER, 2, "Arpa"), 2, 9836);
  ASSERT_EQ(formula::sb().find_ingredient("Arpa"), -1);
  all_formulas_in(ym);
  EXPECT_EQ(barley_row(), 0u);
  for (const auto& r : formula::mbset().set_rows) EXPECT_NE(formula::trim(r.cells[formula::YMNAME]), "Arpa");
  EXPECT_FALSE(mixes::MultiMix::has_set_wide_amounts());
  script->clear();
  script->answer(MsgAnswer::No);
  mm().FILECLOSE();
}

// After a solve of the set without optimum a formula's windows show the
// amounts where the solve stopped, with their marks, and nothing read off
// them: no cost, no shadow or entering price, no difference to the last
// optimum or to the saved solution. The previous solution stays the last
// optimum's, and the next optimum is compared with that one.
TEST_F(SetFormula, ASetSolveWithoutOptimumShowsOnlyItsAmountsAndTheNextOptimumComparesWithTheLastOne) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  solve_set(all);
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  mm().choose_set_formula(2);
  auto* ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  const std::map<std::string, std::string> optimum = column_of(ym->BROWSER, "YMACOZUM");
  const QString optimum_cost = ym->SLE_COZUM_MAL->text();
  ASSERT_GT(optimum_cost.trimmed().toDouble(), 0.0);
  all_formulas_in(ym);

  // 100 t of wheat fixed for a set of 35 t.
  set_wide_fix(all, "Buğday", "100");
  solve_set(all);
  ASSERT_EQ(formula::mbset().CMBOPTI(), "H");
  // The cost boxes say what one formula's windows say after a solve without
  // optimum: no cost and no differences; the previous cost is the last optimum's.
  auto expect_no_costs = [&](ui::EditorWindow* w) {
    EXPECT_EQ(w->PBDURUM->toolTip(), "Çözüm Yok");
    EXPECT_EQ(w->SLE_COZUM_MAL->text().trimmed().toDouble(), 0.0);
    EXPECT_EQ(w->SLE_OCOZUM_MAL->text(), optimum_cost);
    EXPECT_TRUE(w->SLE_COZUM_FARKI->text().trimmed().isEmpty());
    EXPECT_TRUE(w->SLE_KCOZUM_FARKI->text().trimmed().isEmpty());
  };
  auto expect_amounts_only = [](ui::Grid* g, const char* solution, std::initializer_list<const char*> none) {
    int shown = 0;
    for (int r = 1; r <= g->row_count(); ++r) {
      SCOPED_TRACE(g->cell_text(r, 2).trimmed().toStdString());
      shown += !cell(g, r, solution).isEmpty();
      for (const char* field : none) EXPECT_TRUE(cell(g, r, field).isEmpty()) << field;
    }
    EXPECT_GT(shown, 0) << "the amounts are shown";
  };
  const std::initializer_list<const char*> kIngredientNone{"YMAZFIAT", "YMCFARKI", "YMKCFARKI"};
  const std::initializer_list<const char*> kNutrientNone{"BMSPRICE", "BMCFARKI", "BMKCFARKI"};
  mm().choose_set_formula(2);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  expect_no_costs(ym);
  expect_amounts_only(ym->BROWSER, "YMACOZUM", kIngredientNone);
  const std::map<std::string, std::string> stopped = column_of(ym->BROWSER, "YMACOZUM");
  ASSERT_NE(stopped, optimum) << "the solve without optimum stopped where the optimum was";
  EXPECT_EQ(column_of(ym->BROWSER, "YMOCOZUM"), optimum);
  test::save_screenshot(&shell, "set_formula_ingredients_no_solution");
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kNutrients));
  auto* bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  expect_no_costs(bm);
  expect_amounts_only(bm->BROWSER, "BMACOZUM", kNutrientNone);
  test::save_screenshot(&shell, "set_formula_nutrients_no_solution");
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kSplit));
  auto* sp = window<ui::SPLIT_SCREEN_WIND>(shell, "SPLIT_SCREEN_WIND");
  ASSERT_NE(sp, nullptr);
  expect_no_costs(sp);
  expect_amounts_only(sp->SUB_FORM1->grid(), "YMACOZUM", kIngredientNone);
  expect_amounts_only(sp->SUB_FORM2->grid(), "BMACOZUM", kNutrientNone);
  test::save_screenshot(&shell, "set_formula_split_screen_no_solution");
  all_formulas_in(sp);

  // The same optimum again: compared with the first one, not with where the
  // solve between stopped.
  set_wide_fix(all, "Buğday", "");
  solve_set(all);
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  mm().choose_set_formula(2);
  ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm optimum");
  EXPECT_EQ(column_of(ym->BROWSER, "YMACOZUM"), optimum);
  EXPECT_EQ(column_of(ym->BROWSER, "YMOCOZUM"), optimum);
  for (const auto& [name, difference] : column_of(ym->BROWSER, "YMCFARKI"))
    EXPECT_TRUE(no_difference(difference)) << name << ": " << difference;
  EXPECT_EQ(ym->SLE_COZUM_MAL->text(), optimum_cost);
  EXPECT_EQ(ym->SLE_OCOZUM_MAL->text(), optimum_cost);
  EXPECT_EQ(ym->SLE_COZUM_FARKI->text().trimmed().toDouble(), 0.0);
  mm().FILECLOSE();
}

// Two solves of the set that find the same optimum: a formula's windows show
// its previous solution as they show the current one, and every difference
// between them is nothing, as one formula's windows show an unchanged solution.
TEST_F(SetFormula, TwoEqualOptimaOfTheSetDifferByNothingInAFormulasWindows) {
  new_set();
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  for (int solve = 0; solve < 2; ++solve) {
    solve_set(all);
    ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  }
  for (int entry : {2, 3, 4}) {
    mm().choose_set_formula(entry);
    ASSERT_TRUE(shell.menu()->trigger(mb_id::kSplit));
    auto* sp = window<ui::SPLIT_SCREEN_WIND>(shell, "SPLIT_SCREEN_WIND");
    ASSERT_NE(sp, nullptr);
    struct Pane {
      ui::Grid* grid;
      const char *current, *previous, *difference;
    };
    for (const Pane& p : {Pane{sp->SUB_FORM1->grid(), "YMACOZUM", "YMOCOZUM", "YMCFARKI"},
                          Pane{sp->SUB_FORM2->grid(), "BMACOZUM", "BMOCOZUM", "BMCFARKI"}}) {
      SCOPED_TRACE(std::to_string(entry) + " " + p.current);
      EXPECT_EQ(column_of(p.grid, p.previous), column_of(p.grid, p.current));
      for (const auto& [name, difference] : column_of(p.grid, p.difference))
        EXPECT_TRUE(no_difference(difference)) << name << ": " << difference;
    }
    EXPECT_EQ(sp->SLE_COZUM_FARKI->text().trimmed().toDouble(), 0.0);
    if (entry == 2) test::save_screenshot(&shell, "set_formula_two_equal_optima");
    all_formulas_in(sp);
  }
  mm().FILECLOSE();
}

// "% 100 KM de" of a formula of a set is what the formula's own window shows
// for the same solution, for every kind of row: a nutrient, the dry matter and
// weight rows, a ratio (no amount, so not divided by the production amount)
// and a group.
TEST_F(SetFormula, AFormulasDryMatterColumnIsTheSameInItsSetWindowAndItsOwnWindow) {
  three_formulas_to_choose();
  shell.resize(1100, 760);
  shell.show();
  // The starter, in single-mix mode, gains a Ca/P ratio and a cereal group.
  shell.SB_SOLUTION();
  ASSERT_TRUE(sm().DOOPENFILE_SB((data_folder() / "BR1.QXD").string()));
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNutrients));
  auto* bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  test::choose_ratio("CA", "YP");
  click_tool(bm, 30335);
  ASSERT_NE(row_of(bm->BROWSER, 2, "CA/YP"), 0);
  test::on_modal<ui::GRP_KMB_WIND>([](ui::GRP_KMB_WIND& w) {
    test::type(w.SLE_GKADI, "Tahıllar");
    test::on_modal<ui::GRUP_BELIR_DLG>([](ui::GRUP_BELIR_DLG& m) {
      test::click_cell(m.BROWSER, row_of(m.BROWSER, 3, "Mısır"), 3);
      test::click_cell(m.BROWSER, row_of(m.BROWSER, 3, "Buğday"), 3);
      test::click(m.PBKAYDET_BUTTON);
    });
    test::click(w.PBFILL0_BUTTON);
    test::click(w.PBTAMAM_BUTTON);
  });
  click_tool(bm, 30337);
  ASSERT_NE(row_of(bm->BROWSER, 2, "Tahıllar_Grp"), 0);
  click_tool(bm, ui::editor_id::kNutrientSolve);
  ASSERT_EQ(formula::sb().CSBOPTI(), "E");
  const std::map<std::string, std::string> own_values = column_of(bm->BROWSER, "BMACOZUM");
  const std::map<std::string, std::string> own = column_of(bm->BROWSER, "BMKMYYUZ");
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSave));
  shell.ENDOFSOLAPP();
  ASSERT_FALSE(sm().is_open());

  // The set of the three, solved: nothing ties the starter to the others, so
  // its share is its own optimum.
  shell.MB_SOLUTION();
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kNew));
  auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
  ASSERT_NE(all, nullptr);
  solve_set(all);
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  mm().choose_set_formula(2);
  ASSERT_EQ(formula::sb().SFKOD, "BR-1");
  ASSERT_TRUE(shell.menu()->trigger(mb_id::kNutrients));
  bm = window<ui::BBM_GIR_WIN>(shell, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  // The set's figures are the formula's times its 10 t, with 4 decimals: divided
  // back, a value may come out one in its last decimal apart.
  const std::map<std::string, std::string> values = column_of(bm->BROWSER, "BMACOZUM");
  ASSERT_EQ(values.size(), own_values.size());
  for (const auto& [row, value] : own_values)
    ASSERT_NEAR(editors::cell_number(values.at(row)), editors::cell_number(value), 1.5e-4) << row << " is not the formula's own optimum";
  // Every row that shows the same value shows the same figure on dry matter.
  const std::map<std::string, std::string> in_set = column_of(bm->BROWSER, "BMKMYYUZ");
  ASSERT_EQ(values.at("KM"), own_values.at("KM"));
  for (const char* row : {"CA/YP", "Tahıllar_Grp", "HP", "KM", "AGIRLIK"}) {
    ASSERT_EQ(values.at(row), own_values.at(row)) << row;
    EXPECT_FALSE(own.at(row).empty()) << row;
  }
  for (const auto& [row, figure] : own) {
    if (values.at(row) == own_values.at(row)) {
      EXPECT_EQ(in_set.at(row), figure) << row;
    }
  }
  test::save_screenshot(&shell, "set_formula_nutrients_dry_matter");
  mm().FILECLOSE();
}

} // namespace
