// A day at a feed mill in multi-mix mode, driven through the program's own
// windows and dialogs with mouse clicks and typed keys: a new set of four
// formulas with their production amounts, a new soybean meal price for every
// formula, a set-wide limit on the wheat in the silo, the solve, the
// distribution of soybean meal over the formulas, a 20-step sweep of its price
// (and one stopped at once), the reports, saving the set under a typed name and
// closing it.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <QRadioButton>

#include <map>

#include "common/report_file.h"
#include "common/text_numbers.h"
#include "dialogs/ui/choice_lists.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "editors/ui/all_ingredient_window.h"
#include "editor_driver.h"
#include "editors/ui/ingredient_window.h"
#include "editors/ui/set_dialogs.h"
#include "editors/ui/set_report_dialogs.h"
#include "editors/ui/set_window_dialogs.h"
#include "formula/formula_object.h"
#include "optimizer/optimizer_state.h"
#include "formula/set_document.h"
#include "optimizer/set_table.h"
#include "optimizer/ui/progress_dialogs.h"
#include "optimizer/ui/sweep_window.h"
#include "reports/mb_reports.h"
#include "reports/sb_reporter.h"
#include "reports/ui/pad_host.h"
#include "set_driver.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
using test::click;
using test::retype;
using test::when_shown;
namespace mb_id = zeva::mixes::mb_id;

namespace {

class MillDay : public test::FourFeeds {
protected:
  void SetUp() override {
    FourFeeds::SetUp();
    set_formula("YT2.QXD", 4, 16.0, "YT-2");  // registered, joins the set later in the day
    reports::report_context().clock = [] { return reports::ReportClock{"12/01/2027", "07:30:00"}; };
  }

  // The grid row of an ingredient of the all-ingredient window.
  static int row_of(ui::OALL_ING_WIN* w, const std::string& name) {
    return w->BROWSER->row_of_recno(record_of(w, name));
  }

  // Chooses a report in the report choice list with the mouse.
  static void pick_report(unsigned row) {
    when_shown<ui::BCHOICE>([row](ui::BCHOICE& d) {
      test::click_cell(d.BROWSER, int(row), 1);
      click(d.PBTAMAM_BUTTON);
    });
  }
};

TEST_F(MillDay, FromANewSetOfFourFormulasToItsReports) {
  // Each formula file's rows as the day begins: no save of the set loses one.
  const std::vector<std::string> files = {"BR1.QXD", "BR2.QXD", "BR3.QXD", "YT1.QXD", "YT2.QXD"};
  std::map<std::string, OnDisk> morning;
  for (const auto& f : files) morning[f] = on_disk(data_folder() / f);
  auto files_whole = [&](const char* when) {
    for (const auto& f : files) {
      const OnDisk now = on_disk(data_folder() / f);
      EXPECT_EQ(now.rows, morning[f].rows) << f << " " << when;
      EXPECT_EQ(now.matrix_rows, morning[f].matrix_rows) << f << " " << when;
      EXPECT_NEAR(now.saved_cost, now.cost_of_shares, 0.002) << f << " " << when;
    }
  };
  ui::SSHELLWINDOW shell;
  shell.resize(1280, 800);
  shell.show();
  shell.MB_SOLUTION();
  ui::Menu* m = shell.menu();

  // A new set: the four registered formulas ticked, a description, the amounts.
  when_shown<ui::KYF_KOD_SECIM>([](ui::KYF_KOD_SECIM& d) {
    ASSERT_EQ(d.LV_KOD_FADI->topLevelItemCount(), 5);
    for (int r = 0; r < 4; ++r) test::click_row(d.LV_KOD_FADI, r);
    retype(d.SLE_TANIM, "Ocak 1. hafta");
    test::save_screenshot(&d, "mill_new_set_formulas");
    click(d.PB_TAMAM_BUTTON);
  });
  when_shown<ui::FPROD_IMP_WIND>([](ui::FPROD_IMP_WIND& d) {
    const char* tons[] = {"20", "15", "10", "5"};
    for (int r = 1; r <= 4; ++r) test::edit_cell(d.BROWSER, r, 2, tons[r - 1]);
    test::save_screenshot(&d, "mill_new_set_amounts");
    click(d.PB_TAMAM_BUTTON);
  });
  ASSERT_TRUE(m->trigger(mb_id::kNew));
  const auto& set = formula::mbset();
  ASSERT_EQ(set.members.size(), 4u);
  EXPECT_EQ(set.members[0].PAMOUNT, "20.000");
  EXPECT_EQ(set.members[3].KNAME, "YT-1");
  EXPECT_EQ(set.CMBSETTANIM, "Ocak 1. hafta");
  auto* w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->MBS_ACIKLAMA->text(), "Ocak 1. hafta");
  EXPECT_FALSE(w->own_menu()->is_enabled(30657)) << "no distribution before a solve";

  // Soybean meal costs more from today: typed once, every formula takes it.
  test::edit_cell(w->BROWSER, row_of(w, "Soya Küs. %44"), 3, "22,5");
  for (const auto& o : set.members) EXPECT_EQ(price_in(*o.object, "Soya Küs. %44"), "     22.500") << o.object->SFKOD;
  EXPECT_EQ(w->PBDURUM->toolTip(), "Çözüm yapılmadı");
  // The silo holds 35 tons of wheat.
  test::edit_cell(w->BROWSER, row_of(w, "Buğday"), 6, "35");
  EXPECT_EQ(test::set_row("Buğday")[formula::YMULIMIT], "     35.000");

  // Solve with the toolbar button.
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  EXPECT_EQ(formula::mbset().CMBOPTI(), "E");
  EXPECT_EQ(w->PBDURUM->toolTip(), "Çözüm optimum");
  // Without the limit the set would take about 39 tons of wheat: corn makes up the rest.
  EXPECT_NEAR(text_to_number(test::set_row("Buğday")[formula::YMACOZUM]), 35.0, 0.0005);
  EXPECT_GT(text_to_number(test::set_row("Mısır")[formula::YMACOZUM]), 0.0);
  EXPECT_NE(formula::trim(test::set_row("Buğday")[formula::YMAZFIAT]), "0.0000") << "the limit's shadow price";
  EXPECT_TRUE(formula::is_blank(test::set_row("Mısır")[formula::YMAZFIAT])) << "no set-wide limit";
  EXPECT_FALSE(w->SLE_COZUM_MAL->text().trimmed().isEmpty());
  // Each total under the grid reads "# " and its figure, the saved-cost difference too.
  const std::vector<QString> footers = w->FOOTERS->texts();
  ASSERT_EQ(footers.size(), 15u);
  for (std::size_t c : {6u, 10u, 11u, 12u, 13u, 14u})
    EXPECT_TRUE(QRegularExpression("^ *# -?[0-9]+\\.[0-9]+$").match(footers[c]).hasMatch())
        << "column " << c + 1 << ": \"" << footers[c].toStdString() << "\"";
  EXPECT_TRUE(w->own_menu()->is_enabled(30657));
  EXPECT_TRUE(w->context_menu()->is_enabled(9759));
  EXPECT_TRUE(m->is_enabled(mb_id::kReport));
  test::save_screenshot(&shell, "mill_all_ingredients_solved");

  // How the soybean meal splits over the formulas.
  const double soy = text_to_number(test::set_row("Soya Küs. %44")[formula::YMACOZUM]);
  w->BROWSER->go_to_row(row_of(w, "Soya Küs. %44"));
  when_shown<ui::MB_SYM_FMIKT_DLG>([soy](ui::MB_SYM_FMIKT_DLG& d) {
    ASSERT_EQ(d.BROWSER->row_count(), 4);
    double sum = 0;
    for (int r = 1; r <= 4; ++r) sum += text_to_number(d.BROWSER->cell_text(r, 3).toStdString());
    EXPECT_NEAR(sum, soy, 0.004);
    EXPECT_EQ(d.BROWSER->cell_text(4, 2), "YT-1");
    test::save_screenshot(&d, "mill_distribution");
    click(d.PBTAMAM_BUTTON);
  });
  ASSERT_TRUE(w->own_menu()->trigger(30657));

  // Soybean meal's price swept from 15 to 34 in 20 steps.
  std::vector<formula::Rows> formulas_before;
  for (const auto& o : set.members) formulas_before.push_back(formula::row_cells(o.object->ingredients));
  const auto table_before = formula::mbset().set_rows;
  w->BROWSER->go_to_row(row_of(w, "Soya Küs. %44"));
  when_shown<ui::HMFIYAT_ARALIGI_WIN>([](ui::HMFIYAT_ARALIGI_WIN& d) {
    EXPECT_EQ(d.SLE_YM_ADI->text(), "Soya Küs. %44");
    test::type_sweep_prices(d, "15", "34", "1");
    test::save_screenshot(&d, "mill_price_range");
    click(d.findChild<QPushButton*>("PB_TAMAM"));
  });
  test::click_tool(w->own_menu(), 30653);
  QApplication::processEvents();
  auto* result = qobject_cast<ui::MEKO_ANAL_WIND*>(shell.GETDWINDOW("MEKO_ANAL_WIND"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->BROWSER()->column_count(), 3 + 20);
  const auto& G = optimizer::state();
  ASSERT_EQ(G.AMEKOANAL.size(), 20u);
  EXPECT_EQ(G.AMEKOANAL.front()[0], "      15.00");
  EXPECT_EQ(G.AMEKOANAL.back()[0], "      34.00");
  // Dearer soybean meal never goes into the mix in larger amounts, and the set costs more.
  const std::vector<std::string>* soy_row = nullptr;
  for (const auto& r : G.AMEKOYMLIST)
    if (formula::trim(r[1]) == "Soya Küs. %44") soy_row = &r;
  ASSERT_NE(soy_row, nullptr);
  for (std::size_t k = 4; k < soy_row->size(); ++k)
    EXPECT_LE(text_to_number((*soy_row)[k]), text_to_number((*soy_row)[k - 1]) + 1e-9) << k;
  EXPECT_GT(text_to_number(G.AMEKOANAL.back()[2]), text_to_number(G.AMEKOANAL.front()[2]));
  for (std::size_t i = 0; i < set.members.size(); ++i)
    EXPECT_EQ(formula::row_cells(set.members[i].object->ingredients), formulas_before[i]) << "the sweep changes no formula";
  EXPECT_EQ(formula::mbset().set_rows, table_before);
  test::save_screenshot(&shell, "mill_sweep_result");

  // A 1000-step sweep, stopped with its button once 40 solves are done (the
  // workers wait there until it is stopped): meanwhile the window's thread
  // waits for events, so the progress is drawn and the button is taken. No
  // result, nothing changed.
  shell.bring_forward(w);
  w->BROWSER->go_to_row(row_of(w, "Soya Küs. %44"));
  test::hold_sweeps_after(40);
  int waits = 0;
  const auto counting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                         [&waits, w] { waits += w->sweep_progress() != nullptr; });
  when_shown<ui::HMFIYAT_ARALIGI_WIN>([](ui::HMFIYAT_ARALIGI_WIN& d) {
    retype(d.SLE_BFIYATI, "10");
    retype(d.SLE_SFIYAT, "1009");
    retype(d.SLE_AARALIGI, "1");
    click(d.findChild<QPushButton*>("PB_TAMAM"));
    when_shown<ui::ALERT>(
        [](ui::ALERT& a) {
          EXPECT_TRUE(QTest::qWaitFor([&a] { return a.ODCFT_COUNTER->text() == "iterasyon: 40"; }, 10000))
              << a.ODCFT_COUNTER->text().toStdString();
          EXPECT_EQ(a.OCCPBDURDUR->toolTip(), "Durdur");
          test::save_screenshot(&a, "mill_sweep_progress");
          QTest::keyClick(&a, Qt::Key_Escape);  // only the button stops it
          QApplication::processEvents();
          EXPECT_TRUE(a.isVisible());
          click(a.OCCPBDURDUR);
        },
        true);
  });
  ASSERT_TRUE(w->context_menu()->trigger(9756));
  QObject::disconnect(counting);
  editors::state().sweep_pace = {};
  EXPECT_GT(waits, 0) << "the window's thread never waited for events during the sweep";
  QApplication::processEvents();
  EXPECT_EQ(w->sweep_progress(), nullptr);
  int results = 0;
  for (QWidget* c : shell.children_list()) results += c->objectName() == "MEKO_ANAL_WIND";
  EXPECT_EQ(results, 1);
  EXPECT_EQ(G.AMEKOANAL.size(), 20u);
  EXPECT_EQ(formula::mbset().set_rows, table_before);

  // The report of every formula, with the company typed in.
  pick_report(1);
  when_shown<ui::MB_RAPVERI_DLG>([](ui::MB_RAPVERI_DLG& d) {
    EXPECT_TRUE(d.RB_TEKST->isChecked());
    retype(d.SLE_SKADI, "Örnek Yem A.Ş.");
    test::save_screenshot(&d, "mill_report_data_all");
    click(d.PB_TAMAM_BUTTON);
  });
  ASSERT_TRUE(m->trigger(mb_id::kReport));
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  EXPECT_NE(last_report().CLASTREPTEXT.find("Örnek Yem A.Ş."), std::string::npos);
  test::save_screenshot(&shell, "mill_report_all_formulas");
  shell.RETURNTOMAIN();
  QApplication::processEvents();
  m = shell.menu();

  // The summary of the layer feed, with its preparer: the formula keeps the entry.
  pick_report(5);
  when_shown<ui::KYPARMGIR_WIN>([](ui::KYPARMGIR_WIN& d) {
    QTest::mouseClick(d.RB_OZET, Qt::LeftButton);
    EXPECT_TRUE(d.RB_TEKST->isEnabled());
    retype(d.SLE_HAZIR, "Zir. Müh. Ayşe");
    test::save_screenshot(&d, "mill_report_data_formula");
    click(d.PB_TAMAM);
  });
  ASSERT_TRUE(m->trigger(mb_id::kReport));
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  EXPECT_NE(last_report().CLASTREPTEXT.find("Zir. Müh. Ayşe"), std::string::npos);
  const formula::SFD_MANUPLATION& layer = *set.members[3].object;
  EXPECT_EQ(layer.AFDEFPARMS[formula::PRM_PREPARER], "Zir. Müh. Ayşe");
  EXPECT_TRUE(layer.LFPARMDEG() && layer.LFDEG());
  test::save_screenshot(&shell, "mill_report_layer_summary");
  shell.RETURNTOMAIN();
  QApplication::processEvents();
  m = shell.menu();

  // Corn costs more since the solve: the report of every formula says that its
  // solution is out of date.
  ASSERT_TRUE(m->trigger(mb_id::kAllIngredients));
  w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);
  test::edit_cell(w->BROWSER, row_of(w, "Mısır"), 3, "12");
  EXPECT_EQ(w->PBDURUM->toolTip(), "Çözüm yapılmadı");
  pick_report(1);
  when_shown<ui::MB_RAPVERI_DLG>([](ui::MB_RAPVERI_DLG& d) { click(d.PB_TAMAM_BUTTON); });
  ASSERT_TRUE(m->trigger(mb_id::kReport));
  QApplication::processEvents();
  EXPECT_NE(last_report().CLASTREPTEXT.find(reports::kOutdatedSolution), std::string::npos);
  shell.RETURNTOMAIN();
  QApplication::processEvents();
  m = shell.menu();

  // Soybean oil is not to be used this week; then a fifth formula joins the set:
  // it takes the set's soybean meal price and the oil's flag, not its file's.
  ASSERT_TRUE(m->trigger(mb_id::kAllIngredients));
  w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);
  w->BROWSER->go_to_row(row_of(w, "Soya Yağı"));
  test::click_tool(w->own_menu(), 30649);
  {
    formula::SFD_MANUPLATION own(nullptr, "YT2.QXD", "YT-2");
    ASSERT_EQ(own.RESULT, 1);
    ASSERT_NE(price_in(own, "Soya Küs. %44"), "     22.500");
  }
  when_shown<ui::FEKLE_CIKAR_DWIN>([](ui::FEKLE_CIKAR_DWIN& d) {
    when_shown<ui::FEKLE_DWIND>([](ui::FEKLE_DWIND& a) {
      ASSERT_EQ(a.LV_FEKLE->topLevelItemCount(), 1);
      test::click_row(a.LV_FEKLE, 0);
      click(a.PB_TAMAM_BUTTON);
    });
    click(d.PB_EKLE_BUTTON);
    when_shown<ui::FPROD_IMP_WIND>([](ui::FPROD_IMP_WIND& p) {
      test::edit_cell(p.BROWSER, 5, 2, "8");
      click(p.PB_TAMAM_BUTTON);
    });
    click(d.PB_TAMAM_BUTTON);
  });
  ASSERT_TRUE(m->trigger(mb_id::kAddRemove));
  ASSERT_EQ(set.members.size(), 5u);
  const formula::SFD_MANUPLATION& joined = *set.members[4].object;
  EXPECT_EQ(price_in(joined, "Soya Küs. %44"), "     22.500");
  EXPECT_FALSE(joined.ingredients[std::size_t(joined.find_ingredient("Soya Yağı"))].in_stock);
  EXPECT_TRUE(joined.LFDEG());
  // Solved again: what the set's solve pays with each formula's prices is the
  // cost the window shows at the set's prices.
  w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  auto cost_by_formula = [&] {
    double by_formula = 0;
    for (std::size_t i = 0; i < set.members.size(); ++i) {
      mm().choose_set_formula(i + 2);
      for (const formula::FormulaIngredient& g : formula::sb().ingredients)
        by_formula += editors::cell_number(g.cells[formula::YMACOZUM]) / 100.0 *
                      text_to_number(set.members[i].PAMOUNT) * editors::cell_number(g.cells[formula::YMPRICE]) *
                      formula::set_cost_units(formula::mbset().merged).factor;
    }
    mm().choose_set_formula(1);
    return by_formula;
  };
  EXPECT_NEAR(formula::mbset().NMBMALIYETI, cost_by_formula(), 0.05);

  // Corn typed at 12.75 in the starter's own ingredient window: back in all
  // formulas, that is the set's price of corn, every formula's, and the one
  // the solve charges.
  mm().choose_set_formula(2);
  auto* ym = qobject_cast<ui::BYM_GIR_WIN*>(shell.GETDWINDOW("BYM_GIR_WIN"));
  ASSERT_NE(ym, nullptr);
  const int corn_row = test::row_of(ym->BROWSER, 2, "Mısır");
  ASSERT_NE(corn_row, 0);
  test::edit_cell(ym->BROWSER, corn_row, 3, "12,75");
  mm().choose_set_formula(1);
  w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(test::set_row("Mısır")[formula::YMPRICE], "     12.750");
  EXPECT_EQ(w->BROWSER->cell_text(row_of(w, "Mısır"), 3).trimmed(), "12.750");
  for (const auto& o : set.members) EXPECT_EQ(price_in(*o.object, "Mısır"), "     12.750") << o.object->SFKOD;
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  // (the shares are rounded to 3 decimals: a few kuruş over the set)
  EXPECT_NEAR(formula::mbset().NMBMALIYETI, cost_by_formula(), 0.1);
  test::save_screenshot(&shell, "mill_price_from_a_formula");

  // Saved under a typed name (the extension typed too); the formulas are written.
  when_shown<ui::YENIDOSYAWINDOW>([](ui::YENIDOSYAWINDOW& d) {
    test::type(d.DOSYAADILINE, "Ocak.QEN");
    test::save_screenshot(&d, "mill_set_name");
    click(d.PBTAMAM_BUTTON);
  });
  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(m->trigger(mb_id::kSave));
  EXPECT_TRUE(fs::exists(data_folder() / "Ocak.QEN"));
  EXPECT_FALSE(fs::exists(data_folder() / "Ocak.QEN.QEN"));
  formula::SFD_MANUPLATION reread(nullptr, "YT1.QXD", "YT-1");
  ASSERT_EQ(reread.RESULT, 1);
  EXPECT_EQ(price_in(reread, "Soya Küs. %44"), "     22.500");
  EXPECT_EQ(formula::trim(reread.AFDEFPARMS[formula::PRM_PREPARER]), "Zir. Müh. Ayşe");
  formula::SFD_MANUPLATION joined_file(nullptr, "YT2.QXD", "YT-2");
  ASSERT_EQ(joined_file.RESULT, 1);
  EXPECT_EQ(price_in(joined_file, "Soya Küs. %44"), "     22.500");
  files_whole("after the save");

  // Next week's set: the fifth formula taken out again, saved under another
  // name; this week's file stays as it was.
  const std::string this_week = test::read_file(data_folder() / "Ocak.QEN");
  when_shown<ui::FEKLE_CIKAR_DWIN>([](ui::FEKLE_CIKAR_DWIN& d) {
    test::click_row(d.DLV_EKLE_CIKAR, 4);
    click(d.PB_CIKAR_BUTTON);
    click(d.PB_TAMAM_BUTTON);
  });
  ASSERT_TRUE(m->trigger(mb_id::kAddRemove));
  ASSERT_EQ(set.members.size(), 4u) << ::testing::PrintToString(box_texts());
  mm().hooks.choose_save_as = [this](const std::string&) { return (data_folder() / "Subat").string(); };
  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(m->trigger(mb_id::kSaveAs));
  EXPECT_EQ(mm().set_file(), data_folder() / "SUBAT.QEN");
  EXPECT_EQ(test::read_file(data_folder() / "Ocak.QEN"), this_week);

  // Corn dearer again, solved and saved once more: the saved costs follow the
  // new shares.
  test::edit_cell(w->BROWSER, row_of(w, "Mısır"), 3, "13");
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  script->clear();
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(m->trigger(mb_id::kSave));
  files_whole("after the second save");

  // Closing asks first: the silo's limit is kept in no file.
  script->clear();
  script->answer(MsgAnswer::No);
  m->trigger(mb_id::kClose);
  EXPECT_TRUE(mm().loaded());
  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(m->trigger(mb_id::kClose));
  EXPECT_FALSE(mm().loaded());
  ASSERT_GE(box_texts().size(), 2u);
  EXPECT_EQ(box_texts()[0].rfind("Set geneli sabit, alt ve üst sınır miktarları set dosyasına kaydedilmez", 0), 0u);
  // The new file holds next week's four formulas.
  DbfTable next_week;
  ASSERT_TRUE(next_week.open(data_folder() / "SUBAT.QEN", OpenOptions{true, true}));
  std::size_t rows = 0;
  for (bool more = next_week.go_top(); more && !next_week.eof(); more = next_week.skip())
    rows += !formula::trim(next_week.get_text("KNAME")).empty();
  EXPECT_EQ(rows, 4u);
  next_week.close();

  // Opened again: each formula is what its file holds, rows and saved cost.
  script->clear();
  ASSERT_TRUE(mm().DOOPENFILE_MB((data_folder() / "SUBAT.QEN").string())) << ::testing::PrintToString(box_texts());
  ASSERT_EQ(set.members.size(), 4u);
  for (const auto& o : set.members) {
    const OnDisk file = on_disk(data_folder() / set.members[&o - set.members.data()].DFPAN);
    EXPECT_EQ(formula::row_names(o.object->constraints), file.rows) << o.object->SFKOD;
    EXPECT_NEAR(o.object->NFKCMALIYETI, file.cost_of_shares, 0.002) << o.object->SFKOD;
  }
}

// The layer feed made over into a second one in single-mix mode: a price typed
// in its ingredient window, saved under a new name. The new file holds the
// price; the file it came from stays byte for byte.
TEST_F(MillDay, SaveAsInSingleMixLeavesTheOpenFileAsItWas) {
  ui::SSHELLWINDOW shell;
  shell.resize(1280, 800);
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  const fs::path layer = data_folder() / "YT1.QXD";
  const std::string layer_bytes = test::read_file(layer);
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString(layer.string()), "E"));
  auto* ym = qobject_cast<ui::BYM_GIR_WIN*>(shell.GETDWINDOW("BYM_GIR_WIN"));
  ASSERT_NE(ym, nullptr);
  const int corn = test::row_of(ym->BROWSER, 2, "Mısır");
  ASSERT_NE(corn, 0);
  test::edit_cell(ym->BROWSER, corn, 3, "13");
  c->choose_save_as = [this](QWidget*, const QString&) {
    return QString::fromStdString((data_folder() / "YT3").string());
  };
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSaveAs));
  const fs::path copy = data_folder() / "YT3.QXD";
  EXPECT_EQ(mixes::single_mix().SBDATAFILE, copy);
  EXPECT_TRUE(test::read_file(layer) == layer_bytes) << "YT1.QXD was rewritten";
  DbfTable t;
  ASSERT_TRUE(t.open(copy, OpenOptions{true, true}));
  formula::ReadResult saved;
  ASSERT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &saved));
  EXPECT_EQ(price_in(saved.formula, "Mısır"), "     13.000");
  EXPECT_EQ(on_disk(copy).rows, on_disk(layer).rows);
}

// Counts the paints of progress windows.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(std::atomic<int>& paints) : paints_(paints) { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && qobject_cast<ui::ALERT*>(o)) ++paints_;
    return false;
  }

private:
  std::atomic<int>& paints_;
};

// Every core busy with other work (twice as many spinning threads as there are
// processors, started before the sweep): the sweep's progress is drawn and its
// stop button is taken, whenever it is clicked. (How soon: a figure of
// bench/with_fixtures/bench_window_times.cpp.)
TEST_F(MillDay, ASweepStopsWhileEveryCoreIsBusy) {
  ui::SSHELLWINDOW shell;
  shell.resize(1280, 800);
  shell.show();
  QApplication::processEvents();
  shell.MB_SOLUTION();
  std::string why;
  ASSERT_TRUE(mm().new_set({{"BR-1", "10", "BR1.QXD"}, {"BR-2", "20", "BR2.QXD"}, {"BR-3", "5", "BR3.QXD"},
                            {"YT-1", "15", "YT1.QXD"}},
                           "Yük", &why))
      << why;
  auto* w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");

  std::atomic<bool> busy{true};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
    load.emplace_back([&busy] {
      volatile unsigned long n = 0;
      while (busy.load(std::memory_order_relaxed)) n = n + 1;
    });
  struct Unload {
    std::atomic<bool>& busy;
    std::vector<std::thread>& load;
    ~Unload() {
      busy = false;
      for (std::thread& t : load) t.join();
    }
  } unload{busy, load};

  // The progress window's paints, as the first solve of a sweep found them.
  std::atomic<int> paints{0}, paints_at_first_solve{-1};
  PaintCounter counter_of_paints(paints);
  // Each solve takes 3 ms more of the processor, as on a slow machine: the
  // 4000 solves take longer than the test waits.
  editors::state().sweep_pace = [&](lp::SweepControl&) {
    int unset = -1;
    paints_at_first_solve.compare_exchange_strong(unset, paints.load());
    QElapsedTimer spent;
    spent.start();
    volatile unsigned long n = 0;
    while (spent.elapsed() < 3) n = n + 1;
  };
  // Clicked while the first steps are solved, and again once the progress is
  // drawn: a sweep that went on would open its result window.
  for (const bool after_progress : {false, true}) {
    SCOPED_TRACE(after_progress ? "once the progress is drawn" : "at once");
    w->BROWSER->go_to_row(row_of(w, "Soya Küs. %44"));
    bool clicked = false;
    paints = 0;
    paints_at_first_solve = -1;
    QString counter;
    when_shown<ui::HMFIYAT_ARALIGI_WIN>([&](ui::HMFIYAT_ARALIGI_WIN& d) {
      retype(d.SLE_BFIYATI, "10");
      retype(d.SLE_SFIYAT, "1009");
      retype(d.SLE_AARALIGI, "1");
      click(d.findChild<QPushButton*>("PB_TAMAM"));
      when_shown<ui::ALERT>(
          [&](ui::ALERT& a) {
            auto* look = new QTimer(&a);
            QObject::connect(look, &QTimer::timeout, &a, [&, look, alert = &a] {
              counter = alert->ODCFT_COUNTER->text();
              if (after_progress && !counter.startsWith("iterasyon: ")) return;
              look->stop();
              clicked = true;
              click(alert->OCCPBDURDUR);
            });
            look->start(after_progress ? 10 : 0);
          },
          true);
    });
    ASSERT_TRUE(w->context_menu()->trigger(9756));
    ASSERT_TRUE(clicked) << "the sweep ended before its progress was drawn";
    if (after_progress) {
      EXPECT_TRUE(counter.startsWith("iterasyon: ")) << "no progress drawn under load";
    }
    EXPECT_GT(paints_at_first_solve.load(), 0) << "the workers started before the progress window was drawn";
    QApplication::processEvents();
    EXPECT_EQ(w->sweep_progress(), nullptr);
    EXPECT_EQ(shell.GETDWINDOW("MEKO_ANAL_WIND"), nullptr) << "the stop went unseen";
  }
  editors::state().sweep_pace = {};
}

} // namespace
