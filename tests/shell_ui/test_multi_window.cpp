// Multi-mix mode in the shell window, driven through its menu: a new set of
// three formulas, the solve, one formula in a formula window and back, the
// reports in the report pad, save, close, open again, formulas taken out and
// amounts changed, the sweep's result window.
//
// The set dialogs and the all-ingredient window are not in the program yet:
// their answers are scripted, and the multi-mix solve is the one their window
// will call. A small formula window made here stands in for the ingredient
// window, doing what it promises the shell (a grid of the formula's rows written
// back when it closes, the set's formula chooser); tests/editors_ui drives the
// real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "common/report_file.h"
#include "common/text_numbers.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs_ui/driver.h"
#include "formula/merge.h"
#include "formula/set_file.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/ui/sweep_window.h"
#include "platform/ui/command.h"
#include "reports/sb_reporter.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_window.h"
#include "mixes/multi_fixture.h"
#include "shell/ui/multi_commands.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
namespace mb_id = zeva::mixes::mb_id;

namespace {

// Stands in for the ingredient window of a set formula.
class FormulaWindow : public ui::ChildWindow {
  Q_OBJECT
public:
  explicit FormulaWindow(ui::ShellWindow* shell) : ChildWindow(shell, mixes::kIngredientWindow) {
    setWindowTitle("Yem Maddesi Verileri - " + QString::fromStdString(formula::sb().SFKOD));
    auto* layout = new QVBoxLayout(this);
    chooser = new QComboBox(this);
    for (const std::string& item : formula::GETCBARRAY(formula::mbset())) chooser->addItem(QString::fromStdString(item));
    chooser->setCurrentIndex(int(mixes::multi_mix().NFCBITEM) - 1);
    layout->addWidget(chooser);
    grid = new ui::Grid(this);
    std::vector<FieldDesc> fields{{"YMKOD", "N", 3, 0}, {"YMNAME", "C", 25, 0}, {"YMPRICE", "C", 11, 0},
                                  {"YMACOZUM", "C", 11, 0}};
    Rows rows;
    for (const auto& g : formula::sb().ingredients)
      rows.push_back({double(formula::row_code(g.cells)), g.cells[formula::YMNAME], g.cells[formula::YMPRICE],
                      g.cells[formula::YMACOZUM]});
    grid->USE(std::make_shared<ARRAYSERVER>(fields, rows));
    grid->add_all_columns();
    layout->addWidget(grid);
    // The chooser closes this window: it acts once the click's handler is over.
    connect(chooser, &QComboBox::activated, this, [](int i) {
      QTimer::singleShot(0, [i] { mixes::multi_mix().choose_set_formula(std::size_t(i) + 1); });
    });
  }
  QComboBox* chooser = nullptr;
  ui::Grid* grid = nullptr;

protected:
  // The rows go back into the single-mix globals, and the merged rows follow.
  void on_close() override {
    auto& f = formula::sb();
    grid->commit_edit();
    grid->SERVER()->COMMIT();
    const Rows& data = grid->SERVER()->DATA();
    for (std::size_t i = 0; i < data.size() && i < f.ingredients.size(); ++i) {
      const std::string price = format_number(text_to_number(std::get<std::string>(data[i][2])), 11, 3);
      if (formula::trim(price) == formula::trim(f.ingredients[i].cells[formula::YMPRICE])) continue;
      f.ingredients[i].cells[formula::YMPRICE] = price;
      f.changed(formula::OpenFormula::kIngredients);
    }
    if (f.LSETFDEG()) formula::RESET_MB_ACYMGIR(formula::mbset(), f);
  }
};

class MultiWindowTest : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    ui::WindowRegistry::instance().add(mixes::kIngredientWindow,
                                       [](ui::ShellWindow* s) -> QWidget* { return new FormulaWindow(s); });
    reports::report_context().clock = [] { return reports::ReportClock{"12/12/2026", "10:30:00"}; };
    mm().prompts.one_formula_data = [this](WindowHandle, formula::Formula&, reports::RAPORVERI& p) {
      p.NRTIPI = ReportType(report_type);
      p.NFORMAT = report_type == 2 ? ReportFormat::Text : ReportFormat::None;
      return true;
    };
  }
  void TearDown() override {
    ui::WindowRegistry::instance().remove(mixes::kIngredientWindow);
    MultiMixTest::TearDown();
  }

  FormulaWindow* formula_window(ui::SSHELLWINDOW& shell) {
    return qobject_cast<FormulaWindow*>(shell.GETDWINDOW(mixes::kIngredientWindow));
  }

  // Picks an item of the report choice list with the mouse, as a user does.
  void pick_report(unsigned row) {
    QTimer::singleShot(0, [row] {
      auto* d = qobject_cast<ui::BCHOICE*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << "no choice list";
      EXPECT_EQ(d->windowTitle(), "Rapor Seçimi");
      test::click_cell(d->BROWSER, int(row), 1);
      test::click(d->PBTAMAM_BUTTON);
    });
  }

  int report_type = 1;
};

} // namespace

TEST_F(MultiWindowTest, ASetFromNewToReportsSaveAndReopen) {
  three_formulas();
  script_prompts();
  chosen = mixes::NewSetChoice{{1, 2, 3}, "Etlik Seti"};
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "10"}, {"BR-2", "20"}, {"BR-3", "5"}};

  ui::SSHELLWINDOW shell;
  shell.resize(1100, 760);
  shell.show();
  shell.MB_SOLUTION();
  ui::Menu* m = shell.menu();
  ASSERT_TRUE(m->is_enabled(mb_id::kNew));
  EXPECT_FALSE(m->is_enabled(mb_id::kSave));

  // New set.
  ASSERT_TRUE(m->trigger(mb_id::kNew));
  EXPECT_EQ(shell.windowTitle(), "ZEVA_Tuvo 1.2 - [Temel İşletme]> Adsız...");
  for (int id : {mb_id::kClose, mb_id::kSave, mb_id::kSaveAs, mb_id::kSavedReport, mb_id::kAddRemove, mb_id::kAmounts})
    EXPECT_TRUE(m->is_enabled(id)) << id;
  EXPECT_FALSE(m->is_enabled(mb_id::kReport)) << "no solve yet";
  EXPECT_TRUE(m->is_enabled(mb_id::kAllIngredients));
  EXPECT_NE(shell.GETDWINDOW(mixes::kAllIngredientWindow), nullptr) << "the new set opens in its window";
  EXPECT_FALSE(m->is_enabled(mb_id::kIngredients));

  // Solve (the all-ingredient window's solve), then the report item is live.
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  EXPECT_TRUE(m->is_enabled(mb_id::kReport));

  // Formula 1 in its window: the single-formula items come on for the windows there are.
  mm().choose_set_formula(2);
  FormulaWindow* w = formula_window(shell);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(m->is_enabled(mb_id::kIngredients));
  EXPECT_TRUE(m->is_enabled(mb_id::kNutrients));
  EXPECT_EQ(w->chooser->currentText(), " 1.- BR-1");
  test::save_screenshot(&shell, "multi_mix_formula_window");
  // A price typed into the grid, then the next formula chosen in the window's chooser.
  test::edit_cell(w->grid, 1, 3, "12.5");
  QTest::keyClick(w->chooser, Qt::Key_Down);
  QApplication::processEvents();
  QApplication::processEvents();
  const auto& objs = formula::mbset().members;
  EXPECT_EQ(objs[0].object->ingredients[0].cells[formula::YMPRICE], "     12.500");
  EXPECT_TRUE(objs[0].object->LFDEG());
  w = formula_window(shell);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(formula::sb().SFKOD, "BR-2");
  EXPECT_EQ(w->chooser->currentText(), " 2.- BR-2");
  // Back to all formulas: the formula windows close.
  QTest::keyClick(w->chooser, Qt::Key_Home);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(formula_window(shell), nullptr);
  EXPECT_FALSE(m->is_enabled(mb_id::kIngredients));
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);

  // Reports: the choice list answered with the mouse, the report in the pad.
  pick_report(1);
  ASSERT_TRUE(m->trigger(mb_id::kReport));
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  EXPECT_EQ(last_report().CLASTREPFILE, (data_folder() / "Adsız.TXT").string());
  test::save_screenshot(&shell, "multi_mix_all_formula_report");
  shell.RETURNTOMAIN();
  QApplication::processEvents();
  m = shell.menu();
  EXPECT_TRUE(m->is_enabled(mb_id::kReport)) << "the set's state comes back with the menu";
  for (auto [row, type, name] : {std::tuple{3u, 1, "multi_mix_formula_detailed_report"},
                                 std::tuple{4u, 2, "multi_mix_formula_summary_report"}}) {
    report_type = type;
    pick_report(row);
    ASSERT_TRUE(m->trigger(mb_id::kReport));
    QApplication::processEvents();
    ASSERT_EQ(shell.pads()->pads().size(), 1u);
    test::save_screenshot(&shell, name);
    shell.RETURNTOMAIN();
    QApplication::processEvents();
    m = shell.menu();
  }
  pick_report(1);
  ASSERT_TRUE(m->trigger(mb_id::kSavedReport));
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  test::save_screenshot(&shell, "multi_mix_saved_all_formula_report");
  shell.RETURNTOMAIN();
  QApplication::processEvents();
  m = shell.menu();

  // Save under a name; the formulas take their shares of the solution.
  set_name = "GUI_SET";
  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(m->trigger(mb_id::kSave));
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Açık set formülleri değişti!\n\nKaydetmek istiyor musunuz?"}));
  const fs::path set_file = data_folder() / "GUI_SET.QEN";
  ASSERT_TRUE(fs::exists(set_file));
  ASSERT_TRUE(m->trigger(mb_id::kClose));
  EXPECT_EQ(shell.windowTitle().toStdString(), mixes::kMbNoSetCaption);
  EXPECT_FALSE(m->is_enabled(mb_id::kSave));

  // Open it again from the start menu.
  shell.ENDOFSOLAPP();
  EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::Start);
  mm().hooks.choose_open = [&] { return set_file.string(); };
  ASSERT_TRUE(shell.menu()->trigger(28443));
  EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::MultiMix);
  m = shell.menu();
  EXPECT_TRUE(m->is_enabled(mb_id::kClose));
  ASSERT_EQ(formula::mbset().members.size(), 3u);
  EXPECT_EQ(formula::mbset().members[0].object->ingredients[0].cells[formula::YMPRICE], "     12.500");

  // One formula out, then new amounts.
  add_remove = mixes::AddRemoveChoice{{{"BR-1", "BR1.QXD"}, {"BR-3", "BR3.QXD"}}, false, true};
  ASSERT_TRUE(m->trigger(mb_id::kAddRemove));
  ASSERT_EQ(formula::mbset().members.size(), 2u);
  amounts = std::vector<mixes::AmountRow>{{"BR-1", "8"}, {"BR-3", "7"}};
  ASSERT_TRUE(m->trigger(mb_id::kAmounts));
  EXPECT_EQ(formula::mbset().members[1].PAMOUNT, "7");
  EXPECT_NEAR(formula::mbset().NMBKCOZTON, 15.0, 1e-6);
  EXPECT_TRUE(shell.windowTitle().endsWith("GUI_SET.QEN"));

  // Leaving the mode asks about the changed set rows; Yes writes them.
  script->clear();
  script->answer(MsgAnswer::Yes);
  shell.ENDOFSOLAPP();
  EXPECT_EQ(box_texts(), (std::vector<std::string>{
                             "Açık set (GUI_SET.QEN) dosyası verileri değişti!\n\nKaydetmek istiyor musunuz?"}));
  EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::Start);
  ASSERT_TRUE(mm().DOOPENFILE_MB(set_file.string()));
  EXPECT_EQ(formula::mbset().members.size(), 2u);
  mm().FILECLOSE();
}

TEST_F(MultiWindowTest, ACancelledCloseKeepsTheModeAndTheSet) {
  new_set_of_three();
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.MB_SOLUTION();
  // The new set is to be saved, but its name is not given: the set and the mode stay.
  set_name.reset();
  script->answer(MsgAnswer::Yes);
  EXPECT_FALSE(shell.ask_to_close());
  EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::MultiMix);
  EXPECT_TRUE(mm().loaded());
  EXPECT_TRUE(shell.isVisible());
}

TEST_F(MultiWindowTest, ASetNamedOnTheCommandLineOpensInMultiMixMode) {
  new_set_of_three();
  set_name = "KOMUT";
  ASSERT_TRUE(mm().FILESAVE());
  ASSERT_TRUE(mm().FILECLOSE());
  const fs::path file = data_folder() / "KOMUT.QEN";
  std::unique_ptr<ui::SSHELLWINDOW> shell = ui::open_shell({"ZEVA_Tuvo12", "\"" + file.string() + "\""});
  EXPECT_EQ(shell->mode(), ui::SSHELLWINDOW::Mode::MultiMix);
  ASSERT_TRUE(mm().loaded());
  EXPECT_EQ(mm().set_file(), file);
  EXPECT_TRUE(shell->menu()->is_enabled(mb_id::kClose));
  EXPECT_FALSE(shell->menu()->is_enabled(mb_id::kReport)) << "no multi-mix solve yet";
  EXPECT_EQ(shell->windowTitle(), "ZEVA_Tuvo 1.2 - [Temel İşletme]> KOMUT.QEN");
}

TEST_F(MultiWindowTest, SweepResultWindowFromTheShell) {
  new_set_of_three();
  auto& G = optimizer::state();
  G.CMEKOYMADI = "Soya Küspesi %44";
  G.AMEKOANAL = {{"     20.000", "    1120.00", "    5120.00", "     35.000"},
                 {"     22.000", "    1100.00", "    5230.00", "     35.000"}};
  G.AMEKOYMLIST = {{"2", "Buğday", "     10.800", "     27.200", "     27.900"},
                   {"12", "Soya Küspesi %44", "     21.000", "      5.600", "      5.000"}};
  ui::SSHELLWINDOW shell;
  shell.resize(1000, 600);
  shell.show();
  shell.MB_SOLUTION();
  EXPECT_EQ(shell.dispatch("MB_EKOANAL_WIN"), ui::Dispatched::Shell);
  auto* w = qobject_cast<ui::MEKO_ANAL_WIND*>(shell.GETDWINDOW("MEKO_ANAL_WIND"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Soya Küspesi %44-Marjinal Ekonomik Analiz Sonuçları");
  test::save_screenshot(&shell, "multi_mix_sweep_window");
  // A second sweep opens a second window beside it.
  shell.dispatch("MB_EKOANAL_WIN");
  EXPECT_EQ(shell.children_list().size(), 2u);
  ASSERT_TRUE(w->own_menu()->trigger(21286));
  QApplication::processEvents();
  EXPECT_EQ(shell.children_list().size(), 1u);
  EXPECT_EQ(G.AMEKOANAL.size(), 2u);
}

#include "test_multi_window.moc"
