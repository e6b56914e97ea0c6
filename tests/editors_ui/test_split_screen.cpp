// The split-screen window over the example formula, driven as a user drives it:
// prices and limits typed into both panes, constraint rows added and deleted
// through the lower pane's context menu, the nutrient-content and contribution
// views, the solve, and the save. The two panes edit one formula: a pane's
// command finds the other pane's edits in the formula.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>

#include "dialogs/ui/choice_lists.h"
#include "editor_driver.h"
#include "editors/ui/editor_menus.h"
#include "editors/ui/split_screen_window.h"
#include "editors/ui/view_dialogs.h"
#include "formula/text_util.h"
#include "platform/ui/command.h"
#include "mixes/single_fixture.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "support/screenshot.h"

using namespace zeva;
using namespace zeva::shell_test;
using test::click;
using test::click_cell;
using test::click_shell_tool;
using test::choose_ratio;
using test::click_tool;
using test::context_item;
using test::on_modal;
using test::row_of;
using test::type_cell;
using test::window;

namespace {

// Context-menu items of the panes.
constexpr int kContent = 9840;        // "BM &Muhtevasını Gör"
constexpr int kAddRatio = 9889;       // "BM &Oranı Ekle..."
constexpr int kDeleteRow = 9887;      // "Besin Maddesi &Sil"
constexpr int kContributions = 9894;  // "YM Katkı Ora&nlarını Gör"
// The split screen's toolbar.
constexpr int kClose = 679;
constexpr int kSolve = ui::editor_id::kSplitSolve;

std::string ing(const std::string& name, formula::YmCell c) {
  const formula::Formula& f = formula::sb();
  const long p = f.find_ingredient(name);
  return p < 0 ? std::string("?") : f.ingredients[std::size_t(p)].cells[c];
}
std::string row(const std::string& name, formula::BmCell c) {
  const formula::Formula& f = formula::sb();
  const long p = f.find_constraint(name);
  return p < 0 ? std::string("?") : f.constraints[std::size_t(p)].cells[c];
}

class SplitScreen : public SingleMixTest {
protected:
  void SetUp() override {
    SingleMixTest::SetUp();
    shell_.resize(1200, 820);
    shell_.show();
    shell_.SB_SOLUTION();
    file_ = example();
    ASSERT_TRUE(sm().DOOPENFILE_SB(file_.string()));
    // The file opens in the ingredient window; the split screen is a button of the shell.
    auto* ym = window<ui::ChildWindow>(shell_, "BYM_GIR_WIN");
    ASSERT_NE(ym, nullptr);
    click_tool(ym, 244);
    ASSERT_EQ(window<ui::ChildWindow>(shell_, "BYM_GIR_WIN"), nullptr);
    ASSERT_TRUE(shell_.menu()->is_enabled(mixes::sb_id::kSplit));
    click_shell_tool(shell_, mixes::sb_id::kSplit);
    sp_ = window<ui::SPLIT_SCREEN_WIND>(shell_, "SPLIT_SCREEN_WIND");
    ASSERT_NE(sp_, nullptr);
  }
  ui::Grid* ym() const { return sp_->SUB_FORM1->grid(); }
  ui::Grid* bm() const { return sp_->SUB_FORM2->grid(); }

  ui::SSHELLWINDOW shell_;
  std::filesystem::path file_;
  ui::SPLIT_SCREEN_WIND* sp_ = nullptr;
};

TEST_F(SplitScreen, BothPanesEditOneFormulaFromOpeningToSave) {
  EXPECT_EQ(sp_->windowTitle(), "Yem Maddesi & Besin Maddesi Verileri Giriş ");
  EXPECT_EQ(sp_->PBDURUM->toolTip(), "Çözüm yapılmadı");
  EXPECT_EQ(sp_->CB_FORMUL_LIST, nullptr);  // single-mix mode
  EXPECT_EQ(ym()->row_count(), int(formula::sb().ingredient_count()));
  EXPECT_EQ(bm()->row_count(), int(formula::sb().constraint_count()));

  // A price and a limit in the upper pane, two limits in the lower one.
  type_cell(ym(), row_of(ym(), 2, "Mısır"), 3, "7,5");
  type_cell(ym(), row_of(ym(), 2, "Buğday"), 6, "35");
  type_cell(bm(), row_of(bm(), 2, "HP"), 5, "20");
  type_cell(bm(), row_of(bm(), 2, "CA"), 6, "1");
  EXPECT_EQ(ym()->cell_text(row_of(ym(), 2, "Mısır"), 3), "      7.500");
  EXPECT_EQ(bm()->cell_text(row_of(bm(), 2, "HP"), 5), "    20.0000");
  EXPECT_TRUE(sp_->YMGDEG());
  EXPECT_TRUE(sp_->BMGDEG());
  EXPECT_NE(ing("Mısır", formula::YMPRICE), "      7.500");  // typed, not yet in the formula

  // A ratio row from the lower pane: both panes' edits are in the formula first.
  choose_ratio("CA", "YP");
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "CA"), 2, kAddRatio);
  const int ratio = row_of(bm(), 2, "CA/YP");
  ASSERT_NE(ratio, 0);
  EXPECT_EQ(bm()->cell_text(ratio, 3).trimmed(), "Oran");
  EXPECT_EQ(ing("Mısır", formula::YMPRICE), "      7.500");
  EXPECT_EQ(ing("Buğday", formula::YMULIMIT), "     35.000");
  EXPECT_EQ(row("HP", formula::BMLLIMIT), "    20.0000");
  EXPECT_FALSE(sp_->YMGDEG());
  // And a ratio that goes with its nutrient.
  choose_ratio("LIZ", "MET");
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "LIZ"), 2, kAddRatio);
  ASSERT_NE(row_of(bm(), 2, "LIZ/MET"), 0);
  EXPECT_TRUE(formula::sb().invariants_hold());

  // Deleting: the reserved rows are refused without a question; a nutrient
  // goes with the ratio rows on it after one question.
  script->clear();
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "KM"), 2, kDeleteRow);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"KM rezerve değişken. Silmeye çalışmayınız!"});
  script->clear();
  const int rows_before = bm()->row_count();
  script->answer(MsgAnswer::Yes);
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "MET"), 2, kDeleteRow);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Seçili besin maddesi siliniyor!"});
  EXPECT_EQ(bm()->row_count(), rows_before - 2);
  EXPECT_EQ(row_of(bm(), 2, "MET"), 0);
  EXPECT_EQ(row_of(bm(), 2, "LIZ/MET"), 0);
  EXPECT_EQ(formula::sb().find_constraint("LIZ/MET"), -1);
  EXPECT_NE(row_of(bm(), 2, "CA/YP"), 0);
  EXPECT_TRUE(formula::sb().invariants_hold());
  EXPECT_EQ(sp_->PBDURUM->toolTip(), "Çözüm yapılmadı");

  // Before a solve the contribution view has nothing to show; the content view has.
  script->clear();
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "HP"), 2, kContributions);
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Henüz çözüm yapılmadı!"});
  // A limit typed below is in the formula when the upper pane's view opens.
  type_cell(bm(), row_of(bm(), 2, "SODYUM"), 6, "0,2");
  on_modal<ui::BM_MUHT_GOR_WIN>([this](ui::BM_MUHT_GOR_WIN& v) {
    EXPECT_EQ(v.windowTitle(), "Seçili YM'nin BM Muhtevası");
    QTreeWidget* list = v.LV_BMVALUES;
    ASSERT_EQ(list->columnCount(), 5);
    const formula::Formula& f = formula::sb();
    const std::size_t corn = std::size_t(f.find_ingredient("Mısır"));
    // Nutrients only: the ratio row is not listed, the numbers keep the rows' places.
    EXPECT_EQ(list->topLevelItemCount(), int(f.constraint_count()) - 1);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      const std::size_t p = std::size_t(item->text(0).toInt() - 1);
      ASSERT_LT(p, f.constraint_count());
      EXPECT_EQ(item->text(1).toStdString(), f.constraints[p].name);
      EXPECT_EQ(item->text(3).toStdString(), formula::trim(f.ACFMATRIX[p][corn]));
      if (f.constraints[p].name == "KM") {
        EXPECT_DOUBLE_EQ(item->text(4).toDouble(), item->text(3).toDouble());
      }
      if (f.constraints[p].name == "AGIRLIK") {
        EXPECT_EQ(item->text(4), "1.0000");
      }
    }
    test::save_screenshot(&v, "split_screen_content_view");
    click(v.PBTAMAM_BUTTON);
  });
  context_item(sp_->SUB_FORM1, row_of(ym(), 2, "Mısır"), 2, kContent);
  EXPECT_EQ(row("SODYUM", formula::BMULIMIT), "     0.2000");

  // The solve from the toolbar.
  test::save_screenshot(&shell_, "split_screen_edited");
  click_tool(sp_, kSolve);
  ASSERT_EQ(formula::sb().CSBOPTI(), "E") << "no optimum";
  EXPECT_EQ(sp_->PBDURUM->toolTip(), "Çözüm optimum");
  EXPECT_FALSE(sp_->SLE_COZUM_MAL->text().trimmed().isEmpty());
  EXPECT_GE(formula::cell_value(row("HP", formula::BMACOZUM)), 20 - 1e-4);
  EXPECT_LE(formula::cell_value(row("CA", formula::BMACOZUM)), 1 + 1e-4);
  // Both panes show the solution: ingredients by solution, largest first.
  double last = 1e9;
  for (int r = 1; r <= ym()->row_count(); ++r) {
    const double v = ym()->cell_text(r, 8).trimmed().toDouble();
    EXPECT_LE(v, last) << r;
    last = v;
  }
  EXPECT_EQ(bm()->cell_text(row_of(bm(), 2, "HP"), 8), QString::fromStdString(row("HP", formula::BMACOZUM)));
  test::save_screenshot(&shell_, "split_screen_solved");

  // Each ingredient's share of the protein: together the whole of it.
  on_modal<ui::HYM_KATILIYOR_WIN>([](ui::HYM_KATILIYOR_WIN& v) {
    EXPECT_EQ(v.windowTitle(), "Seçili BM'ye YM Katkıları");
    EXPECT_FALSE(v.FT_COZUMYOK->isVisibleTo(&v));
    QTreeWidget* list = v.LV_HYEMKATILIYOR;
    ASSERT_GT(list->topLevelItemCount(), 2);
    double total = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = list->topLevelItem(i);
      EXPECT_GE(formula::sb().find_ingredient(item->text(1).toStdString()), 0);
      total += item->text(3).toDouble();
    }
    EXPECT_NEAR(total, 100, 0.1);
    test::save_screenshot(&v, "split_screen_contribution_view");
    click(v.PBTAMAM_BUTTON);
  });
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "HP"), 2, kContributions);
  script->clear();
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "CA/YP"), 2, kContributions);
  EXPECT_EQ(box_texts(), std::vector<std::string>{
                             "Oran, Grup veya Kombinasyon'u seçtiniz!\r\n\r\nBu kontrolü gerçek besin maddeleri ile yapınız..."});

  // One more limit, then the window closes (its edits go into the formula) and the file is saved.
  type_cell(bm(), row_of(bm(), 2, "YP"), 6, "0,6");
  click_tool(sp_, kClose);
  ASSERT_EQ(window<ui::SPLIT_SCREEN_WIND>(shell_, "SPLIT_SCREEN_WIND"), nullptr);
  EXPECT_EQ(row("YP", formula::BMULIMIT), "     0.6000");
  click_shell_tool(shell_, mixes::sb_id::kSave);
  EXPECT_FALSE(formula::sb().any_changed());
  const formula::Rows solved = formula::row_cells(formula::sb().ingredients);

  ui::SingleMixCommands* commands = ui::single_mix_commands(&shell_);
  commands->FILECLOSE_SB();
  ASSERT_FALSE(sm().is_open());
  ASSERT_TRUE(sm().DOOPENFILE_SB(file_.string()));
  EXPECT_EQ(ing("Mısır", formula::YMPRICE), "      7.500");
  EXPECT_EQ(ing("Buğday", formula::YMULIMIT), "     35.000");
  EXPECT_EQ(row("HP", formula::BMLLIMIT), "    20.0000");
  EXPECT_EQ(row("CA", formula::BMULIMIT), "     1.0000");
  EXPECT_EQ(row("YP", formula::BMULIMIT), "     0.6000");
  EXPECT_NE(formula::sb().find_constraint("CA/YP"), -1);
  EXPECT_EQ(formula::sb().find_constraint("MET"), -1);
  for (const formula::Row& r : solved)
    EXPECT_EQ(ing(formula::trim(r[formula::YMNAME]), formula::YMKCOZUM), r[formula::YMACOZUM]) << r[formula::YMNAME];
}

// Keyboard only: F6 and Shift+F6 go between the panes (an open cell is taken
// first), the cells are reached with the arrow keys, the solve comes from the
// menu bar's own keys, and after it the pane that had the focus keeps it.
TEST_F(SplitScreen, F6MovesBetweenThePanesAndTheSolveKeepsThePaneThatHadTheFocus) {
  shell_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&shell_));
  const auto focus = [] { return QApplication::focusWidget(); };
  const auto press = [&focus](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    ASSERT_NE(focus(), nullptr);
    QTest::keyClick(focus(), Qt::Key(key), mods);
    QApplication::processEvents();
  };
  ASSERT_EQ(focus(), ym());
  // Tab moves from cell to cell inside a pane; F6 leaves it.
  press(Qt::Key_Tab);
  EXPECT_EQ(focus(), ym());
  press(Qt::Key_F6);
  EXPECT_EQ(focus(), bm());
  press(Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(focus(), ym());
  press(Qt::Key_F6);
  ASSERT_EQ(focus(), bm());

  // To HP's lower limit with the arrows, and typed.
  const auto go_to = [&](ui::Grid* g, const QString& name, int column) {
    press(Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < g->row_count() && g->cell_text(g->GETROWNO(), 2).trimmed() != name; ++i) press(Qt::Key_Down);
    ASSERT_EQ(g->cell_text(g->GETROWNO(), 2).trimmed(), name);
    for (int i = 0; i < 12 && g->CURRENTCOLUMN() != column; ++i)
      press(g->CURRENTCOLUMN() < column ? Qt::Key_Right : Qt::Key_Left);
    ASSERT_EQ(g->CURRENTCOLUMN(), column);
  };
  const auto type_keys = [&](const QString& text) {
    for (const QChar c : text) {
      ASSERT_NE(focus(), nullptr);
      QTest::keyClicks(focus(), QString(c));
      QApplication::processEvents();
    }
  };
  go_to(bm(), "HP", 5);
  type_keys("20");
  press(Qt::Key_Return);
  EXPECT_EQ(bm()->cell_text(row_of(bm(), 2, "HP"), 5), "    20.0000");
  EXPECT_EQ(focus(), bm());

  // The solve: the menu bar's key of "Araçlar", then Enter on its first item.
  const auto solve = [&] {
    QAction* tools = nullptr;
    for (QAction* a : shell_.menuBar()->actions())
      if (a->text().remove('&') == "Araçlar") tools = a;
    ASSERT_NE(tools, nullptr);
    const QString caption = tools->text();
    const QChar key = caption.at(caption.indexOf('&') + 1).toUpper();
    press(key.unicode(), Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+" << QString(key).toStdString() << " opened no menu";
    ASSERT_NE(menu->activeAction(), nullptr);
    ASSERT_EQ(menu->activeAction()->text(), "&Çözüm");
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
  };
  const int solves = formula::sb().NCOZUMSAY();
  solve();
  ASSERT_EQ(formula::sb().NCOZUMSAY(), solves + 1);
  ASSERT_EQ(formula::sb().CSBOPTI(), "E");
  EXPECT_GE(formula::cell_value(row("HP", formula::BMACOZUM)), 20 - 1e-4);
  EXPECT_EQ(focus(), bm()) << "the solve took the focus from the nutrient pane";

  // A cell opened in the lower pane is taken when F6 leaves it; a solve from
  // the upper pane leaves the focus there.
  go_to(bm(), "CA", 6);
  type_keys("1");
  ASSERT_TRUE(bm()->is_editing());
  press(Qt::Key_F6);
  EXPECT_EQ(focus(), ym());
  EXPECT_FALSE(bm()->is_editing());
  EXPECT_EQ(bm()->cell_text(row_of(bm(), 2, "CA"), 6), "     1.0000");
  EXPECT_TRUE(sp_->BMGDEG());
  solve();
  ASSERT_EQ(formula::sb().NCOZUMSAY(), solves + 2);
  EXPECT_LE(formula::cell_value(row("CA", formula::BMACOZUM)), 1 + 1e-4);
  EXPECT_EQ(focus(), ym());
  test::save_screenshot(&shell_, "split_screen_keyboard");
}

// Scrolled to their last columns, both panes still show each row's code and name.
TEST_F(SplitScreen, CodeAndNameStayInViewWhenThePanesScrollSideways) {
  sp_->parentWidget()->resize(640, 560);  // narrower than the panes' columns
  QApplication::processEvents();
  for (ui::Grid* g : {ym(), bm()}) {
    SCOPED_TRACE(g == ym() ? "ingredients" : "nutrients");
    g->scrollTo(g->model()->index(0, g->model()->columnCount() - 1));
    QApplication::processEvents();
    ASSERT_GT(g->horizontalScrollBar()->value(), 0) << "the pane did not scroll";
    auto* fixed = g->findChild<QTableView*>("FROZEN");
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_FALSE(fixed->isColumnHidden(0));
    EXPECT_FALSE(fixed->isColumnHidden(1));
    EXPECT_TRUE(fixed->isColumnHidden(2));
    EXPECT_EQ(fixed->width(), g->columnWidth(0) + g->columnWidth(1));
    // What stands in the fixed columns is the row's own code and name.
    const QModelIndex name = fixed->indexAt(QPoint(g->columnWidth(0) + 4, fixed->rowViewportPosition(0) + 2));
    EXPECT_EQ(name.column(), 1);
    EXPECT_EQ(name.data().toString(), g->cell_text(1, 2));
  }
  test::save_screenshot(&shell_, "split_screen_scrolled_sideways");
}

TEST_F(SplitScreen, WithoutAnOptimumTheContributionViewSaysSoInsteadOfListingShares) {
  // No ingredient of the formula has half as much fibre.
  type_cell(bm(), row_of(bm(), 2, "HS"), 5, "50");
  click_tool(sp_, kSolve);
  ASSERT_EQ(formula::sb().CSBOPTI(), "H");
  EXPECT_EQ(sp_->PBDURUM->toolTip(), "Çözüm Yok");
  on_modal<ui::HYM_KATILIYOR_WIN>([](ui::HYM_KATILIYOR_WIN& v) {
    EXPECT_FALSE(v.LV_HYEMKATILIYOR->isVisibleTo(&v));
    EXPECT_EQ(v.LV_HYEMKATILIYOR->topLevelItemCount(), 0);
    EXPECT_TRUE(v.FT_COZUMYOK->isVisibleTo(&v));
    EXPECT_TRUE(v.FT_COZUMYOK->text().startsWith("Son çözümde optimum bulunamadı."));
    test::save_screenshot(&v, "split_screen_contribution_no_optimum");
    click(v.PBTAMAM_BUTTON);
  });
  context_item(sp_->SUB_FORM2, row_of(bm(), 2, "HP"), 2, kContributions);
  test::save_screenshot(&shell_, "split_screen_no_solution");
}

TEST_F(SplitScreen, WithoutEnoughDataTheSolveSaysSoInTheStatusBar) {
  // Deleting ingredients down to one leaves the formula without a solve.
  const int total = ym()->row_count();
  for (int i = 1; i < total; ++i) {
    script->answer(MsgAnswer::Yes);
    context_item(sp_->SUB_FORM1, 1, 2, 9836);
  }
  ASSERT_EQ(ym()->row_count(), 1);
  EXPECT_EQ(formula::sb().ingredient_count(), 1u);
  EXPECT_TRUE(formula::sb().invariants_hold());
  EXPECT_FALSE(formula::sb().LFRENABLED);
  click_tool(sp_, kSolve);
  EXPECT_EQ(shell_.status_text(), "Çözüm için yeterli veri girişi yok...");
  EXPECT_EQ(formula::sb().NCOZUMSAY(), 0);
}

TEST_F(SplitScreen, NutrientsWithoutLimitsGoTogetherAfterOneQuestion) {
  // No menu item sends the command; it is reached by its name.
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(ui::call_by_name(sp_->SUB_FORM2, "SINBMSIL"));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Sınır verilmemiş besin maddeleri silinsin mi?"});
  const formula::Formula& f = formula::sb();
  EXPECT_TRUE(f.invariants_hold());
  EXPECT_EQ(bm()->row_count(), int(f.constraint_count()));
  for (std::size_t p = 0; p < f.constraint_count(); ++p) {
    const formula::Row& r = f.constraints[p].cells;
    const bool reserved = f.constraints[p].name == "AGIRLIK" || f.constraints[p].name == "KM";
    EXPECT_TRUE(reserved || !formula::is_blank(r[formula::BMFIX]) || !formula::is_blank(r[formula::BMLLIMIT]) ||
                !formula::is_blank(r[formula::BMULIMIT]))
        << f.constraints[p].name;
  }
  EXPECT_EQ(sp_->PBDURUM->toolTip(), "Çözüm yapılmadı");
  script->clear();
  ASSERT_TRUE(ui::call_by_name(sp_->SUB_FORM2, "SINBMSIL"));
  EXPECT_EQ(box_texts(), std::vector<std::string>{"Geçerli, sınır verilmemiş besin maddesi bulunmuyor!"});
}

} // namespace
