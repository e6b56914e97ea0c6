// The user guide's worked set ("Çoklu karma: formül setleri"), built exactly as
// the guide tells it on the starter database that the setup step lays, after
// the guide's first chapter saved its formula BR-1: the
// four sample formulas in a new set with their amounts, a new soybean meal
// price, the set solved, a silo limit on the wheat, solved again, and the
// marginal price sweep. Every figure the guide quotes is asserted here against
// what the windows show, and the guide's pictures of these steps are taken on
// the way (written into data/help/yardim when ZEVA_GUIDE_PICTURES is set).
#include <QApplication>
#include <QRect>
#include <gtest/gtest.h>

#include "common/text_numbers.h"
#include "editors/ui/all_ingredient_window.h"
#include "editors/ui/set_dialogs.h"
#include "editors/ui/set_window_dialogs.h"
#include "formula/formula_object.h"
#include "mixes/multi_mix.h"
#include "optimizer/glpk_judge.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/roptimizer.h"
#include "optimizer/ui/sweep_window.h"
#include "set_driver.h"
#include "mixes/single_mix.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_dialogs.h"
#include "shell_ui/fresh_install.h"
#include "support/screenshot.h"

using namespace zeva;
using test::click;
using test::retype;
using test::when_shown;
namespace mb_id = zeva::mixes::mb_id;

namespace {

class GuideSet : public shell_test::FreshInstall {
protected:
  static int row_of(ui::OALL_ING_WIN* w, const std::string& name) {
    for (std::uint32_t r = 1; r <= w->sheet().rows(); ++r)
      if (w->sheet().name(r) == name) return w->BROWSER->row_of_recno(r);
    ADD_FAILURE() << name << " is not in the set";
    return 0;
  }
};

TEST_F(GuideSet, TheGuidesWorkedSetShowsTheFiguresTheGuideQuotes) {
  const std::string guide = test::guide_text("ZEVA_Tuvo12.html");
  // Each figure the guide quotes, in the words it quotes it with.
  const auto says = [&guide](const std::string& words) {
    EXPECT_NE(guide.find(words), std::string::npos) << "the guide does not say \"" << words << "\"";
  };
  const auto t = [](const std::string& cell) { return formula::trim(cell); };
  ui::SSHELLWINDOW shell;
  shell.resize(1000, 700);
  shell.show();
  // The first chapter's formula, made and saved as that chapter makes it (its
  // code and file are what the set's list shows of it).
  shell.SB_SOLUTION();
  when_shown<ui::YENIDOSYADLG>([](ui::YENIDOSYADLG& d) {
    test::type(d.SLE_KYKODU, "BR-1");
    test::type(d.SLE_KYADI, "Etlik Büyütme");
    test::type(d.SLE_DADI, "broiler");
    d.CB_HTURU->setCurrentIndex(2);
    click(d.PBTAMAM_BUTTON);
  });
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kNew));
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSave));
  shell.ENDOFSOLAPP();
  shell.MB_SOLUTION();
  ui::Menu* m = shell.menu();

  // "Yeni set": the four samples below the first chapter's BR-1, the description, the amounts.
  std::vector<std::string> ticked;
  std::string first_listed;
  when_shown<ui::KYF_KOD_SECIM>([&ticked, &first_listed](ui::KYF_KOD_SECIM& d) {
    ASSERT_EQ(d.LV_KOD_FADI->topLevelItemCount(), 6);
    first_listed = d.LV_KOD_FADI->topLevelItem(0)->text(1).trimmed().toStdString();
    for (int r = 1; r <= 4; ++r) {
      test::click_row(d.LV_KOD_FADI, r);
      ticked.push_back(d.LV_KOD_FADI->topLevelItem(r)->text(1).trimmed().toStdString());
    }
    retype(d.SLE_TANIM, "Ocak 1. hafta");
    test::save_guide_picture(&d, "t_set_formuller");
    click(d.PB_TAMAM_BUTTON);
  });
  when_shown<ui::FPROD_IMP_WIND>([](ui::FPROD_IMP_WIND& d) {
    const char* tons[] = {"20", "15", "10", "5"};
    for (int r = 1; r <= 4; ++r) test::edit_cell(d.BROWSER, r, 2, tons[r - 1]);
    click(d.PB_TAMAM_BUTTON);
  });
  ASSERT_TRUE(m->trigger(mb_id::kNew));
  const auto& set = formula::mbset();
  ASSERT_EQ(set.members.size(), 4u);
  ASSERT_EQ(ticked.size(), 4u);
  EXPECT_EQ(first_listed, "BR-1");
  EXPECT_EQ(ticked, (std::vector<std::string>{"ORNEK1", "ORNEK2", "ORNEK3", "ORNEK4"}));
  says("(en az iki; örnekte " + ticked[0] + ", " + ticked[1] + ", " + ticked[2] + " ve " + ticked[3] +
       ". Listenin başındaki " + first_listed + ", ilk bölümde kaydettiğiniz formüldür; onu işaretlemeyin)");
  says("(Ocak 1. hafta)");
  says("miktarını ton olarak yazın (20, 15, 10, 5)");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(set.members[i].KNAME, ticked[i]);
  EXPECT_EQ(set.CMBSETTANIM, "Ocak 1. hafta");
  auto* w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);

  // The new soybean meal price reaches the formulas that use it.
  test::edit_cell(w->BROWSER, row_of(w, "Soya Küs. %44"), 3, "22,5");
  says("(örnekte Soya Küs. %44 için 22,5)");
  std::vector<std::string> users;
  for (const auto& o : set.members) {
    const long i = o.object->find_ingredient("Soya Küs. %44");
    if (i < 0) continue;
    users.push_back(o.object->SFKOD);
    EXPECT_EQ(o.object->ingredients[std::size_t(i)].cells[formula::YMPRICE], "     22.500") << o.object->SFKOD;
  }
  ASSERT_EQ(users.size(), 2u);
  says("(örnekte " + users[0] + " ve " + users[1] + "'e)");

  // Solved without a limit on the wheat: what the two poultry formulas may take.
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  const std::string first_cost = w->SLE_COZUM_MAL->text().trimmed().toStdString();
  const std::string free_wheat = t(test::set_row("Buğday")[formula::YMACOZUM]);
  const std::string corn_before = t(test::set_row("Mısır")[formula::YMACOZUM]);
  const auto wheat_cap = [&set](std::size_t formula) {
    const auto& f = *set.members[formula].object;
    return formula::trim(f.ingredients[std::size_t(f.find_ingredient("Buğday"))].cells[formula::YMULIMIT]);
  };
  EXPECT_EQ(wheat_cap(0), "15.000");
  EXPECT_EQ(wheat_cap(1), "20.000");
  says("set sınırsız çözüldüğünde " + free_wheat + " ton buğday kullanır (" + set.members[0].object->SFKOD +
       "'de buğday en çok %15, " + set.members[1].object->SFKOD + "'de en çok %20 olabilir)");
  says("ilk çözümün (buğday sınırı yokken) maliyeti " + first_cost + "'tür");

  // The silo's 5 tons, solved again: the limit holds and has its shadow price.
  test::edit_cell(w->BROWSER, row_of(w, "Buğday"), 6, "5");
  says("Buğday'ın Üst Sınır hücresine 5 yazılır");
  test::click_tool(w->own_menu(), 30651);
  QApplication::processEvents();
  ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
  const int wheat = row_of(w, "Buğday"), corn = row_of(w, "Mısır");
  const auto shown = [w](int row, int column) { return w->BROWSER->cell_text(row, column).trimmed().toStdString(); };
  EXPECT_EQ(shown(wheat, 7), "5.000");
  EXPECT_EQ(shown(wheat, 9), free_wheat);
  says("buğday bu sınıra dayanır (Çözüm " + shown(wheat, 7) + ", Ö. Çözüm " + shown(wheat, 9) + ")");
  EXPECT_EQ(shown(corn, 9), corn_before);
  says("mısır alır (" + corn_before + " tondan " + shown(corn, 7) + " tona)");
  EXPECT_EQ(w->SLE_OCOZUM_MAL->text().trimmed().toStdString(), first_cost);
  says("Maliyet " + w->SLE_COZUM_MAL->text().trimmed().toStdString() + " olur; önceki çözümün maliyeti kutusunda " +
       first_cost + ", fark kutusunda " + w->SLE_COZUM_FARKI->text().trimmed().toStdString() + " yazar");
  EXPECT_FALSE(shown(wheat, 8).empty());
  says("Buğdayın Gölge Fiyat hücresinde " + shown(wheat, 8) + " görünür");
  {
    // The column's explanation works the wheat's figure out for a ton.
    const double per_kg = text_to_number(shown(wheat, 8));
    says("Örnekte buğdayın gölge fiyatı Krş/Kg ile " + shown(wheat, 8) + ": bir ton için " + shown(wheat, 8) +
         " x 1000 Kg = " + formula::trim(format_number(per_kg * 1000, 12, 1)) + " Krş, yani " + formula::trim(format_number(per_kg * 10, 12, 2)) +
         " TL");
  }
  EXPECT_EQ(shown(corn, 8), "") << "no set-wide limit on the corn";
  // The part of the window the guide shows: the grid up to the previous solution and the costs, as wide as the help display shows it.
  test::save_guide_picture(w, "t_tum_yem", QRect(0, 0, 700, w->height()));

  // The sweep of the soybean meal's price from 15 to 34 in steps of 1.
  says("Başlangıç fiyatını (15), son fiyatı (34) ve artış aralığını (1)");
  w->BROWSER->go_to_row(row_of(w, "Soya Küs. %44"));
  when_shown<ui::HMFIYAT_ARALIGI_WIN>([](ui::HMFIYAT_ARALIGI_WIN& d) {
    EXPECT_EQ(d.SLE_YM_ADI->text(), "Soya Küs. %44");
    test::type_sweep_prices(d, "15", "34", "1");
    test::save_guide_picture(&d, "t_fiyat_araligi");
    click(d.findChild<QPushButton*>("PB_TAMAM"));
  });
  test::click_tool(w->own_menu(), 30653);
  QApplication::processEvents();
  auto* result = qobject_cast<ui::MEKO_ANAL_WIND*>(shell.GETDWINDOW("MEKO_ANAL_WIND"));
  ASSERT_NE(result, nullptr);
  const auto& G = optimizer::state();
  ASSERT_EQ(G.AMEKOANAL.size(), 20u);
  const auto& first = G.AMEKOANAL.front();
  const auto& last = G.AMEKOANAL.back();
  std::string soy_at_first;
  for (const auto& r : G.AMEKOYMLIST) {
    if (t(r[1]) == "Soya Küs. %44") soy_at_first = t(r[3]);
    if (t(r[1]) == "Buğday") {
      for (std::size_t k = 3; k < r.size(); ++k) EXPECT_EQ(t(r[k]), free_wheat) << "step " << k - 2;
    }
  }
  says("ilk sütunun başlığı " + t(first[0]) + ", " + t(first[1]) + " ve " + t(first[2]) + "'tür (soya küspesi 15 iken setin " +
       soy_at_first + " tonu), son sütununki " + t(last[0]) + ", " + t(last[1]) + " ve " + t(last[2]));
  says("örnekte analizin her adımında buğday " + free_wheat + " tondur, setin çözümünde " + shown(wheat, 7));
  test::save_guide_picture(result, "t_marjinal", QRect(0, 0, 700, result->height()));
}

// The guide's set with set-wide amounts on one ingredient at a time: the
// window's shadow price of the row is glpsol's figure of the limit the row lies
// at (its dual, the change of the set's cost as that limit is lowered by a ton),
// whether the row has one limit or two, is fixed, or lies between its limits.
TEST_F(GuideSet, ASetWideRowShowsTheFigureOfTheLimitItLiesAt) {
  ZEVA_NEEDS(test::have_program("glpsol"), "glpsol");
  ui::SSHELLWINDOW shell;
  shell.resize(1000, 700);
  shell.show();
  shell.MB_SOLUTION();
  std::string why;
  ASSERT_TRUE(mixes::multi_mix().new_set({{"ORNEK1", "20", "ORNEK1.QXD"}, {"ORNEK2", "15", "ORNEK2.QXD"},
                                          {"ORNEK3", "10", "ORNEK3.QXD"}, {"ORNEK4", "5", "ORNEK4.QXD"}},
                                         "Ocak 1. hafta", &why))
      << why;
  auto* w = qobject_cast<ui::OALL_ING_WIN*>(shell.GETDWINDOW("OALL_ING_WIN"));
  ASSERT_NE(w, nullptr);
  test::edit_cell(w->BROWSER, row_of(w, "Soya Küs. %44"), 3, "22,5");

  // The set-wide cells of a row as typed; blank ones cleared with the Delete key.
  const auto amounts = [w](const std::string& name, const char* fix, const char* min, const char* max) {
    const int row = row_of(w, name);
    const char* typed[] = {fix, min, max};
    for (int column = 4; column <= 6; ++column) {
      const char* t = typed[column - 4];
      if (*t) {
        test::edit_cell(w->BROWSER, row, column, t);
        continue;
      }
      w->BROWSER->setFocus();
      w->BROWSER->set_CURRENTCOLUMN(column);
      w->BROWSER->go_to_row(row);
      QTest::keyClick(w->BROWSER, Qt::Key_Delete);
      QApplication::processEvents();
    }
  };
  struct Case {
    const char* what;
    const char* ingredient;
    const char *fix, *min, *max;
    int side;  // the limit it lies at: 1 an upper one, -1 a lower one, 0 none
  };
  // The set takes 6.000 t of wheat and 19.055 t of maize without set-wide amounts.
  const Case cases[] = {
      {"the silo's 5 t of wheat over a minimum of 2 t", "Buğday", "", "2", "5", 1},
      {"the silo's 5 t of wheat alone", "Buğday", "", "", "5", 1},
      {"wheat fixed at 5 t", "Buğday", "5", "", "", 1},
      {"wheat between 2 and 10 t", "Buğday", "", "2", "10", 0},
      {"maize at its minimum of 20 t, below 30 t", "Mısır", "", "20", "30", -1},
      {"maize at its minimum of 20 t alone", "Mısır", "", "20", "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"Buğday", "Mısır"}) amounts(name, "", "", "");
    amounts(c.ingredient, c.fix, c.min, c.max);
    test::click_tool(w->own_menu(), 30651);
    QApplication::processEvents();
    ASSERT_EQ(formula::mbset().CMBOPTI(), "E");
    const std::string shown = w->BROWSER->cell_text(row_of(w, c.ingredient), 8).trimmed().toStdString();

    // glpsol's dual of the row's limits (the one that does not bind has none).
    const optimizer::SolveResult r = optimizer::solve_set(formula::mbset());
    const test::GlpkVerdict g = test::glpsol_solve(r.problem());
    ASSERT_EQ(g.status, "OPTIMAL");
    EXPECT_NEAR(g.objective, r.solution().objective, 1e-6);
    double figure = 0;
    int limits = 0;
    for (const optimizer::CatalogueRow& row : r.catalogue())
      if (row.part == optimizer::CatalogueRow::SetWide && row.own_name == c.ingredient && row.lp_row >= 0) {
        figure -= g.marginal[std::size_t(row.lp_row)];
        ++limits;
      }
    EXPECT_EQ(limits, (*c.fix ? 1 : 0) + (*c.min ? 1 : 0) + (*c.max ? 1 : 0));
    EXPECT_EQ(figure > 1e-4 ? 1 : figure < -1e-4 ? -1 : 0, c.side) << figure;
    if (c.side > 0) EXPECT_NEAR(text_to_number(shown), figure, 5e-5) << shown;
    else EXPECT_EQ(shown, c.side < 0 ? "< 0.0000" : "0.0000");
    if (&c == &cases[0]) test::save_screenshot(w, "set_wide_row_at_its_maximum");
  }
}

} // namespace
