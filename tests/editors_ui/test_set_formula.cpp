// One formula of a multi-mix set in the editor windows: the formula combobox
// switches formulas through the set, and the window's edits reach the set.
#include <QComboBox>

#include "editor_driver.h"
#include "editors/ui/editor_menus.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/nutrient_window.h"
#include "editors/ui/split_screen_window.h"
#include "formula/set_file.h"
#include "shell/multi_fixture.h"
#include "shell/ui/multi_commands.h"
#include "shell/ui/shell_window.h"
#include "support/screenshot.h"

using namespace zeva;
using namespace zeva::shell_test;
using test::click_tool;
using test::type_cell;
using test::window;
namespace mb_id = zeva::shell::mb_id;

namespace {

class SetFormula : public MultiMixTest {
protected:
  // A new set of three formulas in the shell's multi-mix mode.
  void new_set() {
    three_formulas();
    script_prompts();
    chosen = shell::NewSetChoice{{1, 2, 3}, "Etlik Seti"};
    amounts = std::vector<shell::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}};
    shell.resize(1100, 760);
    shell.show();
    shell.MB_SOLUTION();
    ASSERT_TRUE(shell.menu()->trigger(mb_id::kNew));
  }
  ui::SSHELLWINDOW shell;
};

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
  const auto& first = *formula::mbset().AFASOBJARR[0];
  EXPECT_EQ(first.ACFYMGIR[std::size_t(first.find_ingredient("Mısır"))][formula::YMPRICE], "     12.500");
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
  bm->CB_FORMUL_LIST->setFocus();
  QTest::keyClick(bm->CB_FORMUL_LIST, Qt::Key_Home);
  QApplication::processEvents();
  QApplication::processEvents();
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
  sp->CB_FORMUL_LIST->setFocus();
  QTest::keyClick(sp->CB_FORMUL_LIST, Qt::Key_Home);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(shell.GETDWINDOW("SPLIT_SCREEN_WIND"), nullptr);
  const auto& second = *formula::mbset().AFASOBJARR[1];
  EXPECT_EQ(second.ACFYMGIR[std::size_t(second.find_ingredient("Mısır"))][formula::YMPRICE], "     12.500");
  EXPECT_EQ(second.ACFBMGIR[std::size_t(second.find_constraint("HP"))][formula::BMLLIMIT], "    21.0000");
  mm().FILECLOSE();
}

} // namespace
