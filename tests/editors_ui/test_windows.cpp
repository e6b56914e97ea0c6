// The editor windows over the example formula, driven as a user drives them:
// the refusals of cell editing, cut, paste and the Delete key, the typing
// filters, deleting rows, macro linking through its dialogs, the status picture
// after edits, and the clipboard cell.
#include <QAbstractButton>
#include <set>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "support/screenshot.h"

#include "dialogs/ui/add_ingredient_dialog.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/macro_value_dialog.h"
#include "editor_driver.h"
#include "common/text_numbers.h"
#include "editors/editor_state.h"
#include "editors/ui/editor_menus.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/matrix_window.h"
#include "editors/ui/nutrient_window.h"
#include "editors/ui/view_dialogs.h"
#include "formula/text_util.h"
#include "mixes/single_fixture.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/shell_menus.h"
#include "shell/ui/single_commands.h"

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

class EditorWindows : public SingleMixTest {
protected:
  void SetUp() override {
    SingleMixTest::SetUp();
    shell_.resize(1100, 760);
    shell_.show();
    shell_.SB_SOLUTION();
    ASSERT_TRUE(sm().DOOPENFILE_SB(example().string()));
  }
  template <class W>
  W* open(int item, const char* class_name) {
    EXPECT_TRUE(shell_.menu()->trigger(item));
    return window<W>(shell_, class_name);
  }
  // Presses a key on the grid's current cell, as a user does.
  static void press(ui::Grid* g, int row, int column, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    g->setFocus();
    g->go_to_row(row);
    g->set_CURRENTCOLUMN(column);
    QTest::keyClick(g, key, mods);
    QApplication::processEvents();
  }
  ui::SSHELLWINDOW shell_;
};

TEST_F(EditorWindows, TheWeightRowsFixedValueRefusesEditingCutPasteAndDelete) {
  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  ui::Grid* g = bm->BROWSER;
  const int weight = row_of(g, 2, "AGIRLIK");
  const QString fixed = g->cell_text(weight, 4);
  editors::state().UCELLCLIP = "     5.0000";
  EXPECT_EQ(test::open_cell(g, weight, 4), nullptr);  // an edit
  EXPECT_FALSE(g->is_editing());
  press(g, weight, 4, Qt::Key_Delete);
  bm->own_menu()->trigger(30328);  // Kes
  bm->own_menu()->trigger(30330);  // Yapıştır
  ASSERT_EQ(box_texts().size(), 4u);
  for (const auto& b : script->shown()) {
    EXPECT_EQ(b.title, "Uyarı...");
    EXPECT_EQ(b.text, "AGIRLIK rezerve bir alan, değiştirmeye çalışmayınız...");
  }
  EXPECT_EQ(g->cell_text(weight, 4), fixed);
  EXPECT_FALSE(bm->GIRDEG());
  // Its minimum is an ordinary cell.
  type_cell(g, weight, 5, "1");
  EXPECT_EQ(g->cell_text(weight, 5), "     1.0000");
}

TEST_F(EditorWindows, OutOfStockRowsRefuseEditsWhateverTheirRoute) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");  // opened with the file
  ASSERT_NE(ym, nullptr);
  ui::Grid* g = ym->BROWSER;
  const int wheat = row_of(g, 2, "Buğday");
  g->go_to_row(wheat);
  ym->own_menu()->trigger(253);  // Stokda Var/Yok
  EXPECT_FALSE(ym->rows().in_stock(std::uint32_t(wheat)));
  EXPECT_TRUE(formula::sb().LFSTKDEG());
  EXPECT_TRUE(g->cell_colours(wheat, 2).first.isValid());  // its text takes the stock colour
  const QString price = g->cell_text(wheat, 3);
  editors::state().UCELLCLIP = "      1.000";
  EXPECT_EQ(test::open_cell(g, wheat, 3), nullptr);
  EXPECT_FALSE(g->is_editing());
  press(g, wheat, 3, Qt::Key_Delete);
  press(g, wheat, 3, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(g->cell_text(wheat, 3), price);
  // Copying from it is allowed.
  editors::state().UCELLCLIP.reset();
  press(g, wheat, 3, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(editors::state().UCELLCLIP, price.toStdString());
  // The toggle reaches the formula when the window closes.
  click_tool(ym, 244);
  EXPECT_FALSE(formula::sb().ingredients[std::size_t(formula::sb().find_ingredient("Buğday"))].in_stock);
  EXPECT_FALSE(editors::state().UCELLCLIP);  // closing an editor empties the clipboard cell
}

// Every character typed stays in the cell as typed: a letter is refused when
// the value is taken (the status bar names the typing, the cell keeps its value),
// never dropped so that the rest reads as another number.
TEST_F(EditorWindows, TypingKeepsEveryCharacterForTheRule) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ui::Grid* g = ym->BROWSER;
  const int corn = row_of(g, 2, "Mısır");
  const QString before = g->cell_text(corn, 5);
  QLineEdit* line = test::open_cell(g, corn, 5, '1');
  ASSERT_NE(line, nullptr);
  test::type(line, "x2,5");
  EXPECT_EQ(line->text(), "1x2,5");
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(g->cell_text(corn, 5), before);
  EXPECT_EQ(shell_.statusBar()->currentMessage(), "Girilen değer bir sayı değil: 1x2,5");
  type_cell(g, corn, 5, "12,5");
  EXPECT_EQ(g->cell_text(corn, 5), "     12.500");
  EXPECT_TRUE(ym->GIRDEG());
  EXPECT_EQ(ym->PBDURUM->toolTip(), "Çözüm yapılmadı");
  click_tool(ym, 244);
  // The matrix keeps a minus sign, and refuses a letter after it.
  auto* mat = open<ui::BAMAT_GIR_WIN>(mixes::sb_id::kMatrixEdit, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  const QString cell = mat->BROWSER->cell_text(3, 4);
  type_cell(mat->BROWSER, 3, 4, "-1,5x");
  EXPECT_EQ(mat->BROWSER->cell_text(3, 4), cell);
  type_cell(mat->BROWSER, 3, 4, "-1,5");
  EXPECT_EQ(mat->BROWSER->cell_text(3, 4), "    -1.5000");
}

// A typed value that would turn into another number is refused with the
// typed text named in the status bar, and the cell keeps its value; the
// Turkish thousands form reads as meant. The next accepted value clears the
// refusal.
TEST_F(EditorWindows, TypedNumbersNeverBecomeOtherNumbers) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ui::Grid* g = ym->BROWSER;
  const int corn = row_of(g, 2, "Mısır");
  auto status = [&] { return shell_.statusBar()->currentMessage(); };
  struct Case {
    int column;
    QString typed, refusal;
  };
  for (const Case& c : {Case{3, "-2,5", "Bu hücreye eksi değer girilemez: -2,5"},
                        Case{6, "-5", "Bu hücreye eksi değer girilemez: -5"},
                        Case{3, "1.2.3", "Girilen değer okunamadı: 1.2.3"},
                        Case{3, "7,,5", "Girilen değer okunamadı: 7,,5"},
                        Case{5, "1,5.7", "Girilen değer okunamadı: 1,5.7"}}) {
    SCOPED_TRACE(c.typed.toStdString());
    const QString before = g->cell_text(corn, c.column);
    type_cell(g, corn, c.column, c.typed);
    EXPECT_EQ(g->cell_text(corn, c.column), before);
    EXPECT_TRUE(status().startsWith(c.refusal)) << status().toStdString();
  }
  test::save_screenshot(&shell_, "editor_number_refused");
  type_cell(g, corn, 3, "1.250,50");
  EXPECT_EQ(g->cell_text(corn, 3), "   1250.500");
  EXPECT_EQ(status(), QString());
  click_tool(ym, 244);

  // A limit of the nutrient window holds no negative value; the matrix does.
  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  const int km = row_of(bm->BROWSER, 2, "KM");
  const QString km_min = bm->BROWSER->cell_text(km, 5);
  type_cell(bm->BROWSER, km, 5, "-12");
  EXPECT_EQ(bm->BROWSER->cell_text(km, 5), km_min);
  EXPECT_TRUE(status().startsWith("Bu hücreye eksi değer girilemez: -12"));
  click_tool(bm, 30326);
  auto* mat = open<ui::BAMAT_GIR_WIN>(mixes::sb_id::kMatrixEdit, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  type_cell(mat->BROWSER, 3, 4, "1.2.3");
  EXPECT_TRUE(status().startsWith("Girilen değer okunamadı: 1.2.3"));
  type_cell(mat->BROWSER, 3, 4, "-1.250,5");
  EXPECT_EQ(mat->BROWSER->cell_text(3, 4), " -1250.5000");
  EXPECT_EQ(status(), QString());
}

// A typed value keeps as many decimals as its cell holds; the digits beyond are
// dropped, not rounded, in every window (dry matter keeps 2, energy none).
TEST_F(EditorWindows, TypedValuesAreCutToTheirCellsDecimals) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  const int corn = row_of(ym->BROWSER, 2, "Mısır");
  type_cell(ym->BROWSER, corn, 3, "12,3456");
  EXPECT_EQ(ym->BROWSER->cell_text(corn, 3), "     12.345");
  click_tool(ym, 244);

  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  ui::Grid* g = bm->BROWSER;
  const int km = row_of(g, 2, "KM"), mek = row_of(g, 2, "MEK");
  type_cell(g, km, 5, "12.3456");
  EXPECT_EQ(g->cell_text(km, 5), "    12.3400");
  type_cell(g, mek, 5, "2950.7");
  EXPECT_EQ(g->cell_text(mek, 5), "  2950.0000");  // the fraction goes; never 29507
  click_tool(bm, 30326);

  auto* mat = open<ui::BAMAT_GIR_WIN>(mixes::sb_id::kMatrixEdit, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  const int km_row = row_of(mat->BROWSER, 2, "KM, %");
  ASSERT_NE(km_row, 0);
  type_cell(mat->BROWSER, km_row, 3, "88,789");
  EXPECT_EQ(mat->BROWSER->cell_text(km_row, 3), "    88.7800");
}

// An ingredient added from the farm's matrix comes with the matrix's stock flag:
// "Tüy Unu" is not in stock there, so the very next solve leaves it out.
TEST_F(EditorWindows, AnAddedIngredientTakesTheMatrixStockFlag) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  on_modal<ui::DATADLGSENSITIVESEARCH>([](ui::DATADLGSENSITIVESEARCH& d) {
    d.CBGROUPS->setCurrentIndex(1);  // every group
    QApplication::processEvents();
    for (const QString name : {"Tüy Unu", "Arpa"}) {
      const int r = row_of(d.BROWSER, 3, name);
      ASSERT_NE(r, 0) << name.toStdString();
      test::click_visible(d.BROWSER, r, 3);
    }
    click(d.PBEKLE_BUTTON);
  });
  click_tool(ym, 250);  // "Yem maddesi ekle"
  ui::Grid* g = ym->BROWSER;
  const int feather = row_of(g, 2, "Tüy Unu"), barley = row_of(g, 2, "Arpa");
  ASSERT_NE(feather, 0);
  ASSERT_NE(barley, 0);
  EXPECT_FALSE(ym->rows().in_stock(std::uint32_t(feather)));
  EXPECT_TRUE(ym->rows().in_stock(std::uint32_t(barley)));
  EXPECT_FALSE(formula::sb().ingredients[std::size_t(formula::sb().find_ingredient("Tüy Unu"))].in_stock);
  EXPECT_TRUE(g->cell_colours(feather, 2).first.isValid());  // drawn as out of stock
  test::save_screenshot(&shell_, "editor_added_out_of_stock");
  click_tool(ym, 258);  // solve
  ASSERT_EQ(formula::sb().CSBOPTI(), "E");
  const long f = formula::sb().find_ingredient("Tüy Unu");
  EXPECT_TRUE(formula::is_blank(formula::sb().ingredients[std::size_t(f)].cells[formula::YMACOZUM]));
}

TEST_F(EditorWindows, ARowDeletedInTheWindowLeavesTheFormulaInStep) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  ui::Grid* g = ym->BROWSER;
  const int n = g->row_count();
  const int salt = row_of(g, 2, "Tuz");
  g->go_to_row(salt);
  g->set_CURRENTCOLUMN(5);
  script->answer(MsgAnswer::No);
  click_tool(ym, 251);
  EXPECT_EQ(g->row_count(), n);
  script->answer(MsgAnswer::Yes);
  click_tool(ym, 251);
  EXPECT_EQ(g->row_count(), n - 1);
  EXPECT_EQ(formula::sb().find_ingredient("Tuz"), -1);
  EXPECT_TRUE(formula::sb().invariants_hold());
  EXPECT_EQ(g->GETROWNO(), std::min(salt, n - 1));  // the row that moved up, same column
  EXPECT_EQ(g->CURRENTCOLUMN(), 5);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Seçili Yem Maddesi Siliniyor!", "Seçili Yem Maddesi Siliniyor!"}));
  click_tool(ym, 244);

  // Nutrients: reserved rows are refused; a nutrient goes with its ratio rows.
  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  ASSERT_EQ(bm->rows().add_ratio("CA", "P"), editors::ConstraintSheet::Derived::Added);
  ASSERT_EQ(bm->rows().add_ratio("LIZ", "P"), editors::ConstraintSheet::Derived::Added);
  bm->BROWSER->REFRESH();
  script->clear();
  bm->BROWSER->go_to_row(row_of(bm->BROWSER, 2, "KM"));
  click_tool(bm, 30333);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"KM rezerve değişken. Silmeye çalışmayınız!"}));
  const int rows = bm->BROWSER->row_count();
  bm->BROWSER->go_to_row(row_of(bm->BROWSER, 2, "P"));
  script->answer(MsgAnswer::Yes);
  click_tool(bm, 30333);
  EXPECT_EQ(bm->BROWSER->row_count(), rows - 3);
  EXPECT_EQ(formula::sb().find_constraint("CA/P"), -1);
  EXPECT_EQ(formula::sb().find_constraint("LIZ/P"), -1);
  EXPECT_TRUE(formula::sb().invariants_hold());
}

TEST_F(EditorWindows, MacroLinkingThroughItsDialogs) {
  auto* mat = open<ui::BAMAT_GIR_WIN>(mixes::sb_id::kMatrixEdit, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  ui::Grid* g = mat->BROWSER;
  // On the name column: the command wants an ingredient's column.
  g->go_to_row(1);
  g->set_CURRENTCOLUMN(2);
  mat->own_menu()->trigger(30495);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Önce bir yem maddesinin sütununu seçiniz!"}));

  const int soy = 3 + int(formula::sb().find_ingredient("Soya Küs. %44"));
  const int hp = row_of(g, 2, "HP, %"), liz = row_of(g, 2, "LIZ, %"), met = row_of(g, 2, "MET, %");
  const double old_hp = g->cell_text(hp, soy).toDouble(), old_liz = g->cell_text(liz, soy).toDouble();
  const QString other = g->cell_text(liz, soy + 1), met_before = g->cell_text(met, soy);
  g->set_CURRENTCOLUMN(soy);
  on_modal<ui::BCHOICE>([&](ui::BCHOICE& d) {
    EXPECT_EQ(row_of(d.BROWSER, 3, "AGIRLIK"), 0);  // never offered
    click_cell(d.BROWSER, row_of(d.BROWSER, 3, "HP"), 3);
    on_modal<ui::MBM_WIND>([](ui::MBM_WIND& v) {
      EXPECT_EQ(v.FIXEDTEXT1->text(), "Soya Küs. %44->HP Değerini Giriniz:");
      v.MBM_EDIT->selectAll();
      test::type(v.MBM_EDIT, "46,0");
      on_modal<ui::BMARKTOPBOT>([](ui::BMARKTOPBOT& m) {
        EXPECT_EQ(row_of(m.BROWSER, 3, "HP"), 0);  // the macro is no dependent
        click_cell(m.BROWSER, row_of(m.BROWSER, 3, "LIZ"), 3);
        click(m.PBTAMAM_BUTTON);
      });
      click(v.PBTAMAM_BUTTON);
    });
    click(d.PBTAMAM_BUTTON);
  });
  mat->own_menu()->trigger(30495);
  EXPECT_EQ(g->cell_text(hp, soy), "    46.0000");
  EXPECT_EQ(g->cell_text(liz, soy).trimmed().toStdString(), formula::trim(format_number(MROUND(old_liz / old_hp * 46.0, 4), 11, 4)));
  EXPECT_EQ(g->cell_text(met, soy), met_before);
  EXPECT_EQ(g->cell_text(liz, soy + 1), other);
  EXPECT_TRUE(mat->GIRDEG());
}

TEST_F(EditorWindows, TheStatusPictureFollowsEveryChangeThatOutdatesTheSolution) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  click_tool(ym, 258);
  ASSERT_EQ(ym->PBDURUM->toolTip(), "Çözüm optimum");
  click_tool(ym, 244);
  // A matrix edit in another window...
  auto* mat = open<ui::BAMAT_GIR_WIN>(mixes::sb_id::kMatrixEdit, "BAMAT_GIR_WIN");
  ASSERT_NE(mat, nullptr);
  type_cell(mat->BROWSER, 3, 3, "9");
  click_tool(mat, 30482);
  // ...outdates the solution that the nutrient window would show.
  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->PBDURUM->toolTip(), "Çözüm yapılmadı");
  ASSERT_TRUE(bm->own_menu()->is_enabled(ui::editor_id::kNutrientSolve));
  click_tool(bm, ui::editor_id::kNutrientSolve);
  EXPECT_EQ(bm->PBDURUM->toolTip(), "Çözüm optimum");
  // A cost box shows the current cost, and the previous one after a second solve.
  EXPECT_FALSE(bm->SLE_COZUM_MAL->text().trimmed().isEmpty());
  EXPECT_FALSE(bm->SLE_OCOZUM_MAL->text().trimmed().isEmpty());
}

// Each change of a row or a limit leaves the solution out of date: the status
// button says so and the limit arrows go, whichever command made the change.
TEST_F(EditorWindows, EveryChangeInTheNutrientWindowShowsTheSolutionOutOfDate) {
  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  ui::Grid* g = bm->BROWSER;
  struct Route {
    const char* what;
    std::function<void()> change;
  };
  const Route routes[] = {
      {"a ratio row added",
       [&] {
         test::choose_ratio("CA", "P");
         click_tool(bm, 30335);  // "Besin maddesi oranı ekle"
         ASSERT_NE(row_of(g, 2, "CA/P"), 0);
       }},
      {"a limit typed", [&] { type_cell(g, row_of(g, 2, "HP"), 5, "19"); }},
      {"a limit cleared", [&] { press(g, row_of(g, 2, "HP"), 5, Qt::Key_Delete); }},
      {"a row deleted",
       [&] {
         g->go_to_row(row_of(g, 2, "CA/P"));
         script->answer(MsgAnswer::Yes);
         click_tool(bm, 30333);  // "Seçili besin maddesini sil"
         ASSERT_EQ(row_of(g, 2, "CA/P"), 0);
       }},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.what);
    click_tool(bm, ui::editor_id::kNutrientSolve);
    ASSERT_EQ(bm->PBDURUM->toolTip(), "Çözüm optimum");
    bool arrows = false;
    for (int i = 1; i <= g->row_count(); ++i)
      arrows = arrows || bm->rows().picture(std::uint32_t(i)) != editors::LimitPicture::None;
    ASSERT_TRUE(arrows);
    r.change();
    EXPECT_EQ(bm->PBDURUM->toolTip(), "Çözüm yapılmadı");
    for (int i = 1; i <= g->row_count(); ++i)
      EXPECT_TRUE(bm->rows().picture(std::uint32_t(i)) == editors::LimitPicture::None) << i;
  }
}

// "Küçült" cascades the shell's children: the window stays open at a size in
// which its grid can be read, it is not collapsed to a title bar.
TEST_F(EditorWindows, CascadeKeepsTheEditorUsable) {
  struct Case {
    int open_item;
    const char* class_name;
    int cascade_item;
  } const cases[] = {{mixes::sb_id::kIngredients, "BYM_GIR_WIN", 241},
                     {mixes::sb_id::kNutrients, "BBM_GIR_WIN", 30323},
                     {mixes::sb_id::kSplit, "SPLIT_SCREEN_WIND", 676}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    auto* w = open<ui::EditorWindow>(c.open_item, c.class_name);
    ASSERT_NE(w, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(w->own_menu()->trigger(c.cascade_item));
    QApplication::processEvents();
    const QSize area = shell_.mdi_area()->viewport()->size();
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_GE(sub->width(), area.width() / 2);
    EXPECT_GE(sub->height(), area.height() / 2);
    EXPECT_LE(sub->height(), area.height());
    for (ui::EditorPane* p : w->findChildren<ui::EditorPane*>()) {
      EXPECT_TRUE(p->grid()->isVisible());
      EXPECT_GT(p->grid()->viewport()->height(), 3 * p->grid()->verticalHeader()->defaultSectionSize());
    }
    EXPECT_EQ(shell_.active_child(), w);
    test::save_screenshot(&shell_, std::string("editor_cascaded_") + c.class_name);
  }
}

// The nutrient window's buttons that add a ratio row and a group or combination
// row do not look like the shell's buttons that open the ingredient and nutrient
// windows, nor like each other.
TEST_F(EditorWindows, RowButtonsDoNotLookLikeTheWindowButtons) {
  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  auto picture = [](ui::Menu* m, int id) {
    QWidget* w = m->toolbar()->widgetForAction(m->action(id));
    EXPECT_NE(w, nullptr) << id;
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b ? b->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
  };
  const QImage ratio = picture(bm->own_menu(), 30335), group = picture(bm->own_menu(), 30337);
  const QImage ingredients = picture(shell_.menu(), mixes::sb_id::kIngredients);
  const QImage nutrients = picture(shell_.menu(), mixes::sb_id::kNutrients);
  ASSERT_FALSE(ratio.isNull());
  ASSERT_FALSE(ingredients.isNull());
  for (const QImage& window_button : {ingredients, nutrients}) {
    EXPECT_NE(ratio, window_button);
    EXPECT_NE(group, window_button);
  }
  EXPECT_NE(ratio, group);
  test::save_screenshot(&shell_, "editor_nutrients_toolbar");
}

TEST_F(EditorWindows, ASolveWithoutOptimumShowsTheBrokenLimitsInRed) {
  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  ui::Grid* g = bm->BROWSER;
  type_cell(g, row_of(g, 2, "HS"), 5, "50");  // no ingredient of the formula has half as much fibre
  click_tool(bm, ui::editor_id::kNutrientSolve);
  EXPECT_EQ(formula::sb().CSBOPTI(), "H");
  EXPECT_EQ(bm->PBDURUM->toolTip(), "Çözüm Yok");
  int marked = 0;
  for (int r = 1; r <= g->row_count(); ++r) {
    if (!g->cell_text(r, 8).trimmed().startsWith('*')) continue;
    ++marked;
    EXPECT_EQ(g->cell_colours(r, 8).first, QColor(255, 0, 0)) << r;
    EXPECT_TRUE(bm->rows().picture(std::uint32_t(r)) == editors::LimitPicture::None);
  }
  EXPECT_GT(marked, 0);
  test::save_screenshot(&shell_, "editor_nutrients_no_solution");
}

TEST_F(EditorWindows, CloseWaitsUntilTheCommandIsOver) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  QPointer<ui::BYM_GIR_WIN> alive(ym);
  ym->own_menu()->trigger(244);
  EXPECT_FALSE(ym->is_closed());
  QApplication::processEvents();
  EXPECT_TRUE(alive.isNull() || alive->is_closed());
  EXPECT_EQ(shell_.GETDWINDOW("BYM_GIR_WIN"), nullptr);
}

TEST_F(EditorWindows, SolveWithoutEnoughDataSaysSo) {
  auto* ym = window<ui::BYM_GIR_WIN>(shell_, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  formula::sb().LFRENABLED = false;
  click_tool(ym, 258);
  EXPECT_EQ(shell_.status_text(), "Çözüm için yeterli veri girişi yok...");
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 0);
}

TEST_F(EditorWindows, TheIngredientAndNutrientWindowsOpenTheTwoViews) {
  auto* ym = open<ui::BYM_GIR_WIN>(mixes::sb_id::kIngredients, "BYM_GIR_WIN");
  ASSERT_NE(ym, nullptr);
  EXPECT_TRUE(ym->own_menu()->is_enabled(255));
  on_modal<ui::BM_MUHT_GOR_WIN>([](ui::BM_MUHT_GOR_WIN& v) {
    EXPECT_EQ(v.LV_BMVALUES->topLevelItemCount(), int(formula::sb().constraint_count()));
    click(v.PBTAMAM_BUTTON);
  });
  test::context_item(ym->pane(), row_of(ym->BROWSER, 2, "Buğday"), 2, 9840);

  auto* bm = open<ui::BBM_GIR_WIN>(mixes::sb_id::kNutrients, "BBM_GIR_WIN");
  ASSERT_NE(bm, nullptr);
  bm->BROWSER->go_to_row(row_of(bm->BROWSER, 2, "MEK"));
  ASSERT_TRUE(bm->own_menu()->trigger(30340));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Henüz çözüm yapılmadı!"});
  click_tool(bm, ui::editor_id::kNutrientSolve);
  ASSERT_EQ(formula::sb().CSBOPTI(), "E");
  on_modal<ui::HYM_KATILIYOR_WIN>([](ui::HYM_KATILIYOR_WIN& v) {
    EXPECT_GT(v.LV_HYEMKATILIYOR->topLevelItemCount(), 1);
    click(v.PBTAMAM_BUTTON);
  });
  test::context_item(bm->pane(), row_of(bm->BROWSER, 2, "MEK"), 2, 9894);
}

} // namespace
