// Two editor windows open on one formula keep in step on every occasion: a
// price typed in each (neither written back yet), then a row command, a solve,
// a save, a report, a close, going to the other window, another formula of the
// set or a set-wide command. Afterwards the formula holds both prices and every
// window still open shows both, with the same status and costs; on a set's
// formula, the windows opened on it again do too.
#include <QComboBox>

#include "editor_driver.h"
#include "common/report_file.h"
#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/editor_menus.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/split_screen_window.h"
#include "formula/formula_object.h"
#include "formula/set_file.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "reports/sb_reporter.h"
#include "mixes/multi_fixture.h"
#include "mixes/single_fixture.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "support/screenshot.h"

using namespace zeva;
using namespace zeva::shell_test;
using test::click_shell_tool;
using test::click_tool;
using test::row_of;
using test::type_cell;
using test::window;

namespace {

constexpr int kAddRatioItem = 9889;  // "BM &Oranı Ekle..." of the nutrient rows' context menu

std::string price_in_formula(const formula::Formula& f, const char* name) {
  const long i = f.find_ingredient(name);
  return i < 0 ? std::string("missing") : formula::trim(f.ingredients[std::size_t(i)].cells[formula::YMPRICE]);
}

QString shown_price(ui::Grid* g, const char* name) {
  const int r = row_of(g, 2, name);
  return r == 0 ? QString("missing") : g->cell_text(r, 3).trimmed();
}

// The ingredient window and the split screen on one formula, a price typed in each.
struct TwoWindowsInStep {
  ui::SSHELLWINDOW& shell;
  ui::BYM_GIR_WIN* ym = nullptr;
  ui::SPLIT_SCREEN_WIND* sp = nullptr;

  void find() {
    ym = window<ui::BYM_GIR_WIN>(shell, "BYM_GIR_WIN");
    sp = window<ui::SPLIT_SCREEN_WIND>(shell, "SPLIT_SCREEN_WIND");
  }
  void type_prices() {
    ASSERT_NE(ym, nullptr);
    ASSERT_NE(sp, nullptr);
    shell.bring_forward(ym);
    QApplication::processEvents();
    type_cell(ym->BROWSER, row_of(ym->BROWSER, 2, "Mısır"), 3, "12,5");
    shell.bring_forward(sp);
    QApplication::processEvents();
    ui::Grid* upper = sp->SUB_FORM1->grid();
    type_cell(upper, row_of(upper, 2, "Buğday"), 3, "9,5");
    // Going to the split screen wrote the ingredient window's price back; the
    // split screen's own is only typed.
    ASSERT_EQ(price_in_formula(formula::sb(), "Mısır"), "12.500");
    ASSERT_NE(price_in_formula(formula::sb(), "Buğday"), "9.500");
  }
  // Every window still open shows both prices, and the same status and cost.
  void expect_in_step() {
    find();
    std::vector<ui::EditorWindow*> open;
    if (ym) {
      open.push_back(ym);
      EXPECT_EQ(shown_price(ym->BROWSER, "Mısır"), "12.500") << "ingredient window";
      EXPECT_EQ(shown_price(ym->BROWSER, "Buğday"), "9.500") << "ingredient window";
    }
    if (sp) {
      open.push_back(sp);
      EXPECT_EQ(shown_price(sp->SUB_FORM1->grid(), "Mısır"), "12.500") << "split screen";
      EXPECT_EQ(shown_price(sp->SUB_FORM1->grid(), "Buğday"), "9.500") << "split screen";
    }
    if (ym && sp) {
      EXPECT_EQ(ym->PBDURUM->toolTip(), sp->PBDURUM->toolTip());
      EXPECT_EQ(ym->SLE_COZUM_MAL->text(), sp->SLE_COZUM_MAL->text());
      EXPECT_EQ(ym->SLE_KCOZUM_MAL->text(), sp->SLE_KCOZUM_MAL->text());
      ui::Grid* upper = sp->SUB_FORM1->grid();
      for (const char* name : {"Mısır", "Buğday", "Soya Küs. %44"})
        EXPECT_EQ(ym->BROWSER->cell_text(row_of(ym->BROWSER, 2, name), 8).trimmed(),
                  upper->cell_text(row_of(upper, 2, name), 8).trimmed())
            << "solution of " << name;
    }
  }
  // A ratio row added in the split screen's nutrient pane.
  void add_ratio() {
    ui::Grid* lower = sp->SUB_FORM2->grid();
    test::choose_ratio("CA", "YP");
    test::context_item(sp->SUB_FORM2, row_of(lower, 2, "CA"), 2, kAddRatioItem);
    EXPECT_NE(formula::sb().find_constraint("CA/YP"), -1);
  }
  // The solve of the split screen, and the cost a fresh solve of the formula gives.
  void solve() {
    click_tool(sp, ui::editor_id::kSplitSolve);
    ASSERT_EQ(formula::sb().CSBOPTI(), "E");
    EXPECT_EQ(sp->PBDURUM->toolTip(), "Çözüm optimum");
    mixes::SB_ROPTIMIZER again(nullptr);
    EXPECT_NEAR(again.cost(), formula::sb().NFCMALIYETI, 1e-3) << "the solve left out a window's price";
  }
};

// ---- single mix ---------------------------------------------------------------------------

struct SingleOccasion {
  const char* name;
  std::function<void(TwoWindowsInStep&, mixes::SingleMix&, const std::filesystem::path&)> act;
};

void PrintTo(const SingleOccasion& o, std::ostream* os) { *os << o.name; }

const SingleOccasion kSingleOccasions[] = {
    {"RowCommand", [](TwoWindowsInStep& w, mixes::SingleMix&, const std::filesystem::path&) { w.add_ratio(); }},
    {"Solve", [](TwoWindowsInStep& w, mixes::SingleMix&, const std::filesystem::path&) { w.solve(); }},
    {"Save",
     [](TwoWindowsInStep& w, mixes::SingleMix& sm, const std::filesystem::path& file) {
       click_shell_tool(w.shell, mixes::sb_id::kSave);
       EXPECT_FALSE(formula::sb().any_changed());
       w.expect_in_step();
       // The file holds both: read again, it opens in the ingredient window.
       sm.FILECLOSE_SB();
       ASSERT_FALSE(sm.is_open());
       ASSERT_TRUE(sm.DOOPENFILE_SB(file.string()));
     }},
    {"Report",
     [](TwoWindowsInStep& w, mixes::SingleMix& sm, const std::filesystem::path&) {
       reports::report_context().ask_parameters = [](WindowHandle, reports::RAPORVERI& p) {
         p.NRTIPI = ReportType::Detailed;
         return true;
       };
       EXPECT_EQ(sm.COZUM(), mixes::ReportShown::Pad);
       reports::report_context().ask_parameters = nullptr;
       ASSERT_EQ(formula::sb().CSBOPTI(), "E");
       mixes::SB_ROPTIMIZER again(nullptr);
       EXPECT_NEAR(again.cost(), formula::sb().NFCMALIYETI, 1e-3) << "the report left out a window's price";
       w.shell.RETURNTOMAIN();
       QApplication::processEvents();
     }},
    {"Close",
     [](TwoWindowsInStep& w, mixes::SingleMix&, const std::filesystem::path&) {
       ASSERT_TRUE(w.sp->end_window());
       QApplication::processEvents();
       EXPECT_EQ(window<ui::SPLIT_SCREEN_WIND>(w.shell, "SPLIT_SCREEN_WIND"), nullptr);
     }},
    {"SwitchWindow",
     [](TwoWindowsInStep& w, mixes::SingleMix&, const std::filesystem::path&) {
       // Each window takes the other's price when the user goes to it.
       w.shell.bring_forward(w.ym);
       QApplication::processEvents();
       EXPECT_EQ(shown_price(w.ym->BROWSER, "Buğday"), "9.500");
       w.shell.bring_forward(w.sp);
       QApplication::processEvents();
     }},
};

class SingleMixWindowsInStep : public SingleMixTest, public testing::WithParamInterface<SingleOccasion> {
protected:
  ui::SSHELLWINDOW shell_;
};

TEST_P(SingleMixWindowsInStep, BothWindowsShowBothPricesAfterTheOccasion) {
  shell_.resize(1200, 820);
  shell_.show();
  shell_.SB_SOLUTION();
  const std::filesystem::path file = example();
  ASSERT_TRUE(sm().DOOPENFILE_SB(file.string()));
  // The file opens in the ingredient window; the split screen opens beside it
  // by its class name (the menu would close the ingredient window).
  shell_.open_window_class("SPLIT_SCREEN_WIND");
  TwoWindowsInStep w{shell_};
  w.find();
  ASSERT_NO_FATAL_FAILURE(w.type_prices());

  ASSERT_NO_FATAL_FAILURE(GetParam().act(w, sm(), file));
  EXPECT_EQ(price_in_formula(formula::sb(), "Mısır"), "12.500");
  EXPECT_EQ(price_in_formula(formula::sb(), "Buğday"), "9.500");
  w.expect_in_step();
  EXPECT_TRUE(formula::sb().invariants_hold());
}

INSTANTIATE_TEST_SUITE_P(Occasions, SingleMixWindowsInStep, testing::ValuesIn(kSingleOccasions),
                         [](const testing::TestParamInfo<SingleOccasion>& i) { return std::string(i.param.name); });

// ---- a formula of a set -------------------------------------------------------------------

class SetWindowsInStep;
struct SetOccasion {
  const char* name;
  void (SetWindowsInStep::*act)(TwoWindowsInStep&);
};
void PrintTo(const SetOccasion& o, std::ostream* os) { *os << o.name; }

class SetWindowsInStep : public MultiMixTest, public testing::WithParamInterface<SetOccasion> {
public:
  void row_command(TwoWindowsInStep& w) { w.add_ratio(); }
  void solve(TwoWindowsInStep& w) { w.solve(); }
  void save(TwoWindowsInStep&) {
    set_name = std::string("Etlik.QEN");
    script->clear();
    script->answer(MsgAnswer::Yes);  // the set's formulas changed: saved
    ASSERT_TRUE(shell.menu()->trigger(mixes::mb_id::kSave));
    // The formula's file holds both prices.
    formula::SFD_MANUPLATION saved(nullptr, "BR1.QXD", "BR-1");
    ASSERT_EQ(saved.RESULT, 1);
    EXPECT_EQ(price_in_formula(saved, "Mısır"), "12.500");
    EXPECT_EQ(price_in_formula(saved, "Buğday"), "9.500");
  }
  void report(TwoWindowsInStep& w) {
    // The saved report of the first formula: the windows close, and the report
    // is of what they held.
    mm().prompts.choose = [](WindowHandle, const std::string&, const std::vector<std::string>&) { return 2u; };
    ASSERT_TRUE(shell.menu()->trigger(mixes::mb_id::kSavedReport));
    QApplication::processEvents();
    EXPECT_EQ(shell.GETDWINDOW("BYM_GIR_WIN"), nullptr);
    // The split screen's price, typed only, is the report's.
    const std::string& text = last_report().CLASTREPTEXT;
    const std::size_t wheat = text.find("Buğday");
    ASSERT_NE(wheat, std::string::npos) << text;
    EXPECT_NE(text.substr(wheat, text.find('\n', wheat) - wheat).find(" 9.500 "), std::string::npos) << text;
    shell.RETURNTOMAIN();
    QApplication::processEvents();
    first_formula_again(w);
  }
  void close(TwoWindowsInStep& w) {
    ASSERT_TRUE(w.sp->end_window());
    QApplication::processEvents();
  }
  void switch_window(TwoWindowsInStep& w) {
    shell.bring_forward(w.ym);
    QApplication::processEvents();
    EXPECT_EQ(shown_price(w.ym->BROWSER, "Buğday"), "9.500");
    shell.bring_forward(w.sp);
    QApplication::processEvents();
  }
  void switch_formula(TwoWindowsInStep& w) {
    // The next formula in the ingredient window's formula list: both windows close.
    w.ym->CB_FORMUL_LIST->setFocus();
    QTest::keyClick(w.ym->CB_FORMUL_LIST, Qt::Key_Down);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(formula::sb().SFKOD, "BR-2");
    EXPECT_EQ(shell.GETDWINDOW("SPLIT_SCREEN_WIND"), nullptr);
    first_formula_again(w);
  }
  void set_command(TwoWindowsInStep& w) {
    // A set-wide price of an ingredient typed in the all-ingredient window: the
    // formula's windows close, and the price reaches the formula.
    auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
    ASSERT_NE(all, nullptr);
    std::uint32_t soy = 0;
    for (std::uint32_t r = 1; r <= all->sheet().rows(); ++r)
      if (all->sheet().name(r) == "Soya Küs. %44") soy = r;
    ASSERT_NE(soy, 0u);
    shell.bring_forward(all);
    QApplication::processEvents();
    type_cell(all->BROWSER, all->BROWSER->row_of_recno(soy), 3, "27,5");
    EXPECT_EQ(shell.GETDWINDOW("SPLIT_SCREEN_WIND"), nullptr);
    first_formula_again(w);
    EXPECT_EQ(shown_price(w.ym->BROWSER, "Soya Küs. %44"), "27.500");
  }
  void set_solve(TwoWindowsInStep& w) {
    // The set's solve from the all-ingredient window's toolbar: it solves what
    // the formula's windows held, and both show the formula's share afterwards.
    auto* all = window<ui::OALL_ING_WIN>(shell, "OALL_ING_WIN");
    ASSERT_NE(all, nullptr);
    shell.bring_forward(all);
    QApplication::processEvents();
    click_tool(all, 30651);
    QApplication::processEvents();
    ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
    EXPECT_EQ(all->PBDURUM->toolTip(), "Çözüm optimum");
    EXPECT_EQ(shell.GETDWINDOW("SPLIT_SCREEN_WIND"), nullptr);
    first_formula_again(w);
    EXPECT_EQ(w.ym->PBDURUM->toolTip(), "Çözüm optimum");
  }

protected:
  // The first formula chosen again, in the ingredient window and the split screen.
  void first_formula_again(TwoWindowsInStep& w) {
    mm().choose_set_formula(2);
    ASSERT_TRUE(shell.menu()->trigger(mixes::mb_id::kSplit));
    w.find();
    ASSERT_NE(w.ym, nullptr);
    ASSERT_NE(w.sp, nullptr);
    ASSERT_EQ(formula::sb().SFKOD, "BR-1");
  }
  ui::SSHELLWINDOW shell;
};

const SetOccasion kSetOccasions[] = {
    {"RowCommand", &SetWindowsInStep::row_command},   {"Solve", &SetWindowsInStep::solve},
    {"Save", &SetWindowsInStep::save},                {"Report", &SetWindowsInStep::report},
    {"Close", &SetWindowsInStep::close},              {"SwitchWindow", &SetWindowsInStep::switch_window},
    {"SwitchFormula", &SetWindowsInStep::switch_formula}, {"SetWidePrice", &SetWindowsInStep::set_command},
    {"SetSolve", &SetWindowsInStep::set_solve},
};

TEST_P(SetWindowsInStep, BothWindowsShowBothPricesAfterTheOccasion) {
  three_formulas_to_choose();
  shell.resize(1100, 760);
  shell.show();
  shell.MB_SOLUTION();
  ASSERT_TRUE(shell.menu()->trigger(mixes::mb_id::kNew));
  ASSERT_NE(shell.GETDWINDOW("OALL_ING_WIN"), nullptr);
  mm().choose_set_formula(2);
  ASSERT_TRUE(shell.menu()->trigger(mixes::mb_id::kSplit));
  TwoWindowsInStep w{shell};
  w.find();
  ASSERT_NO_FATAL_FAILURE(w.type_prices());

  ASSERT_NO_FATAL_FAILURE((this->*GetParam().act)(w));
  test::save_screenshot(&shell, std::string("set_windows_in_step_") + GetParam().name);
  ASSERT_EQ(formula::sb().SFKOD, "BR-1");
  EXPECT_EQ(price_in_formula(formula::sb(), "Mısır"), "12.500");
  EXPECT_EQ(price_in_formula(formula::sb(), "Buğday"), "9.500");
  w.expect_in_step();
  EXPECT_TRUE(formula::sb().invariants_hold());
  // Handed back into the set, the formula holds both prices there.
  mm().choose_set_formula(1);
  const formula::Formula& first = *formula::mbset().members[0].object;
  EXPECT_EQ(price_in_formula(first, "Mısır"), "12.500");
  EXPECT_EQ(price_in_formula(first, "Buğday"), "9.500");
  mm().FILECLOSE();
}

INSTANTIATE_TEST_SUITE_P(Occasions, SetWindowsInStep, testing::ValuesIn(kSetOccasions),
                         [](const testing::TestParamInfo<SetOccasion>& i) { return std::string(i.param.name); });

} // namespace
