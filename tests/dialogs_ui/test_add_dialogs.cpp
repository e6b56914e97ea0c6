// The add-ingredient and add-nutrient dialogs over a small reference matrix,
// opened as the editors open them and driven with QTest.
#include <QComboBox>
#include <QLineEdit>

#include "common/folder_set.h"
#include "dialogs/ui/add_ingredient_dialog.h"
#include "dialogs/ui/add_nutrient_dialog.h"
#include "dialogs/ui/name_match_dialog.h"
#include "driver.h"
#include "formula/formula_fixtures.h"

using namespace zeva;
using namespace zeva::ui;
using namespace zeva::formula::fixtures;
using formula::Flags;
using formula::Texts;
using zeva::test::click;
using zeva::test::click_cell;
using zeva::test::key;
using zeva::test::run_modal;

namespace {

class AddDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto [k, n, u] : {std::tuple{1, "AGIRLIK", "Kg/Kg"}, {2, "KM", "%"}, {3, "HP", "%"}, {4, "CA", "%"},
                           {5, "P", "%"}})
      ref.nutrient(k, n, u);
    auto ing = [&](int k, const char* name, const char* group, std::vector<double> v) {
      ref.ingredient(k, name, "      " + std::to_string(k) + ".000", true, v);
      ref.matrix.records.back().GRUBU = formula::pad_right(group, 11);
    };
    ing(1, "Arpa", "TAHIL", {1, 88, 11, 0.08, 0.36});
    ing(2, "Mısır", "TAHIL", {1, 87, 8, 0.02, 0.28});
    ing(3, "Soya Küspesi", "KUSPE", {1, 89, 44, 0.30, 0.65});
    ing(4, "Kireçtaşı", "MINERAL", {1, 99, 0, 38, 0});
    ing(5, "Kepek", "", {1, 89, 15, 0.12, 1.20});
    ing(6, "Sorgum", "TAHIL", {1, 88, 10, 0.03, 0.30});
    ing(7, "Soya Yağı", "YAG", {1, 99, 0, 0, 0});
    ref.install();
    install_name_matching_dialog();
    static_cast<formula::Formula&>(formula::sb()) =
        make_formula({ym(2, "Mısır", 5.0)}, {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "HP", "%")});
    formula::sb().clear_changed();
  }
  static QStringList names(Grid* g) {
    QStringList out;
    for (int r = 1; r <= g->row_count(); ++r) out << g->cell_text(r, 3);
    return out;
  }
  static void choose_group(DATADLGSENSITIVESEARCH& d, int index) {
    d.CBGROUPS->setCurrentIndex(index);
    QApplication::processEvents();  // the list is refilled once the choice is done
  }
  // Answers the name-matching dialog that the next action opens.
  static void answer_match(const std::function<void(CB_HSEC&)>& answer) {
    QTimer::singleShot(0, [answer] {
      auto* m = qobject_cast<CB_HSEC*>(QApplication::activeModalWidget());
      ASSERT_NE(m, nullptr) << "no name-matching dialog";
      answer(*m);
    });
  }

  FakeReference ref;
};

TEST_F(AddDialogs, GroupsFillTheListInNameOrder) {
  DATADLGSENSITIVESEARCH dlg(nullptr, false);
  run_modal<DATADLGSENSITIVESEARCH>(dlg, [&](DATADLGSENSITIVESEARCH& d) {
    EXPECT_EQ(d.windowTitle(), "Yem Maddesi Ekle");
    QStringList groups;
    for (int i = 0; i < d.CBGROUPS->count(); ++i) groups << d.CBGROUPS->itemText(i);
    EXPECT_EQ(groups, (QStringList{" < Bir YM grubu seçiniz > ", "HEPSİ", "TAHIL", "KUSPE", "MINERAL", "YAG"}));
    EXPECT_EQ(d.BROWSER->row_count(), 0);
    EXPECT_FALSE(d.SEARCHFIELD->isVisible());
    choose_group(d, 1);
    EXPECT_EQ(names(d.BROWSER),
              (QStringList{"Arpa", "Kepek", "Kireçtaşı", "Mısır", "Sorgum", "Soya Küspesi", "Soya Yağı"}));
    EXPECT_EQ(d.BROWSER->cell_text(3, 2), "  4");
    EXPECT_EQ(d.BROWSER->CURRENTCOLUMN(), 3);
    test::save_screenshot(&d, "DATADLGSENSITIVESEARCH");
    d.CBGROUPS->setFocus();
    key(d.CBGROUPS, Qt::Key_Down);  // TAHIL, from the keyboard
    QApplication::processEvents();
    EXPECT_EQ(names(d.BROWSER), (QStringList{"Arpa", "Mısır", "Sorgum"}));
    choose_group(d, 0);
    EXPECT_EQ(d.BROWSER->row_count(), 0);
    click(d.PBIPTAL_BUTTON);
  });
  EXPECT_EQ(dlg.NRESULT, 0);
}

TEST_F(AddDialogs, EkleAppendsTheTickedIngredientsInNameOrder) {
  ScopedScriptedMessages script;
  const formula::Formula before = formula::sb();
  DATADLGSENSITIVESEARCH dlg(nullptr, false);
  EXPECT_EQ(run_modal<DATADLGSENSITIVESEARCH>(dlg,
                                              [&](DATADLGSENSITIVESEARCH& d) {
                                                choose_group(d, 1);
                                                click_cell(d.BROWSER, 6, 3);  // Soya Küspesi
                                                click_cell(d.BROWSER, 1, 1);  // Arpa
                                                click_cell(d.BROWSER, 4, 2);  // Mısır: already there
                                                EXPECT_TRUE(d.CHKDEG());
                                                click(d.PBEKLE_BUTTON);
                                              }),
            1);
  EXPECT_EQ(dlg.NRESULT, 1);
  const formula::OpenFormula& f = formula::sb();
  EXPECT_EQ(formula::row_names(f.ingredients), (Texts{"Mısır", "Arpa", "Soya Küspesi"}));
  EXPECT_EQ(f.ingredients[2].cells[formula::YMPRICE], "      3.000");
  EXPECT_EQ(f.ACFMATRIX[2], (formula::Row{before.ACFMATRIX[2][0], num(11), num(44)}));
  Flags stock;
  for (const auto& g : f.ingredients) stock.push_back(g.in_stock);
  EXPECT_EQ(stock, (Flags{true, true, true}));
  EXPECT_TRUE(f.LFYMDEG() && f.LFMATDEG());
  EXPECT_TRUE(script->shown().empty());
  EXPECT_FALSE(dlg.BROWSER->SERVER());  // the list is closed with the dialog
}

TEST_F(AddDialogs, CodesOnlyModeHandsTheCodesBackAndLeavesTheFormula) {
  const formula::Formula before = formula::sb();
  DATADLGSENSITIVESEARCH dlg(nullptr, true);
  run_modal<DATADLGSENSITIVESEARCH>(dlg, [&](DATADLGSENSITIVESEARCH& d) {
    choose_group(d, 1);
    click_cell(d.BROWSER, 7, 3);  // Soya Yağı
    click_cell(d.BROWSER, 2, 3);  // Kepek
    click(d.PBEKLE_BUTTON);
  });
  EXPECT_EQ(dlg.NRESULT, 1);
  EXPECT_EQ(dlg.ASECYMKOD, (std::vector<int>{5, 7}));
  EXPECT_EQ(formula::row_names(formula::sb().ingredients), formula::row_names(before.ingredients));
  EXPECT_FALSE(formula::sb().LFYMDEG());
}

TEST_F(AddDialogs, CancelAsksAboutTickedRowsOnly) {
  ScopedScriptedMessages script;
  const Texts before = formula::row_names(formula::sb().ingredients);
  // Ticked, cancelled, "No": nothing added.
  {
    script->answer(MsgAnswer::No);
    DATADLGSENSITIVESEARCH dlg(nullptr, false);
    run_modal<DATADLGSENSITIVESEARCH>(dlg, [&](DATADLGSENSITIVESEARCH& d) {
      choose_group(d, 2);
      click_cell(d.BROWSER, 1, 3);
      click(d.PBIPTAL_BUTTON);
    });
    ASSERT_EQ(script->shown().size(), 1u);
    EXPECT_EQ(script->shown()[0].title, "Uyarı...");
    EXPECT_EQ(script->shown()[0].text, "Seçilenler yem maddeleri var!\r\n\r\nAktif matrise ekleyecek misiniz?");
    EXPECT_EQ(script->shown()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dlg.NRESULT, 0);
    EXPECT_EQ(formula::row_names(formula::sb().ingredients), before);
  }
  // Ticked and unticked again by clicks, or cleared: cancel asks nothing, "Ekle" adds nothing.
  script->clear();
  for (bool clear_all : {false, true}) {
    DATADLGSENSITIVESEARCH dlg(nullptr, false);
    run_modal<DATADLGSENSITIVESEARCH>(dlg, [&](DATADLGSENSITIVESEARCH& d) {
      choose_group(d, 1);
      click_cell(d.BROWSER, 1, 3);
      if (clear_all)
        click(d.PBHKALDIR_BUTTON);
      else
        click_cell(d.BROWSER, 1, 3);
      click(clear_all ? d.PBEKLE_BUTTON : d.PBIPTAL_BUTTON);
    });
    EXPECT_EQ(dlg.NRESULT, 0);
  }
  EXPECT_TRUE(script->shown().empty());
  // Escape with ticks, "Yes": added as "Ekle" would.
  script->answer(MsgAnswer::Yes);
  DATADLGSENSITIVESEARCH dlg(nullptr, false);
  run_modal<DATADLGSENSITIVESEARCH>(dlg, [&](DATADLGSENSITIVESEARCH& d) {
    choose_group(d, 1);
    click(d.PBHSEC_BUTTON);
    key(d.BROWSER, Qt::Key_Escape);
  });
  EXPECT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(dlg.NRESULT, 1);
  EXPECT_EQ(formula::sb().ingredients.size(), 7u);
}

TEST_F(AddDialogs, LetterSearchFindsNamesFromTheFirstRow) {
  ScopedScriptedMessages script;
  DATADLGSENSITIVESEARCH dlg(nullptr, false);
  run_modal<DATADLGSENSITIVESEARCH>(dlg, [&](DATADLGSENSITIVESEARCH& d) {
    choose_group(d, 1);
    d.BROWSER->setFocus();
    test::type_at_focus("so");
    ASSERT_TRUE(d.SEARCHFIELD->isVisible());
    EXPECT_TRUE(d.SEARCH_BUTTON->isVisible());
    EXPECT_EQ(d.SEARCHFIELD->text(), "so");
    EXPECT_TRUE(d.SEARCHFIELD->hasFocus());
    test::save_screenshot(&d, "DATADLGSENSITIVESEARCH_search");
    key(d.SEARCHFIELD, Qt::Key_Return);
    EXPECT_EQ(d.BROWSER->GETROWNO(), 5);  // Sorgum
    key(d.SEARCHFIELD, Qt::Key_Down);     // the grid moves, the typing stays in the field
    EXPECT_EQ(d.BROWSER->GETROWNO(), 6);
    EXPECT_TRUE(d.SEARCHFIELD->hasFocus());
    key(d.SEARCHFIELD, Qt::Key_Return);  // nothing new typed: no move
    EXPECT_EQ(d.BROWSER->GETROWNO(), 6);
    test::type_at_focus("x");
    key(d.SEARCHFIELD, Qt::Key_Return);
    EXPECT_EQ(script->beeps().size(), 1u);
    EXPECT_EQ(d.SEARCHFIELD->text(), "sox");
    key(d.SEARCHFIELD, Qt::Key_Return);  // searched again
    EXPECT_EQ(script->beeps().size(), 2u);
    key(d.SEARCHFIELD, Qt::Key_Escape);
    EXPECT_FALSE(d.SEARCHFIELD->isVisible());
    EXPECT_FALSE(d.is_ended());

    // With the code column current the names are searched; the button searches as Enter does.
    d.BROWSER->set_CURRENTCOLUMN(2);
    d.BROWSER->setFocus();
    test::type_at_focus("k");
    EXPECT_EQ(d.SEARCHFIELD->maxLength(), 3);
    click(d.SEARCH_BUTTON);
    EXPECT_EQ(d.BROWSER->GETROWNO(), 2);  // Kepek
    EXPECT_TRUE(d.SEARCHFIELD->isVisible());
    // Leaving for another control closes the search.
    d.CBGROUPS->setFocus();
    EXPECT_FALSE(d.SEARCHFIELD->isVisible());

    // A search begun with the space key holds a leading blank and finds no name.
    d.BROWSER->set_CURRENTCOLUMN(3);
    d.BROWSER->setFocus();
    test::type_at_focus(" s");
    EXPECT_EQ(d.SEARCHFIELD->text(), " s");
    key(d.SEARCHFIELD, Qt::Key_Return);
    EXPECT_EQ(script->beeps().size(), 3u);
    click(d.PBIPTAL_BUTTON);
  });
  EXPECT_TRUE(script->shown().empty());
}

TEST_F(AddDialogs, AConstraintRowTheMatrixLacksIsMatchedInTheDialog) {
  formula::sb().constraints[2].name = "PROTEIN";
  formula::sb().constraints[2].cells[formula::BMNAME] = formula::pad_right("PROTEIN", 25);
  DATADLGSENSITIVESEARCH dlg(nullptr, false);
  run_modal<DATADLGSENSITIVESEARCH>(dlg, [&](DATADLGSENSITIVESEARCH& d) {
    choose_group(d, 3);  // KUSPE
    click_cell(d.BROWSER, 1, 3);
    answer_match([&](CB_HSEC& m) {
      EXPECT_EQ(m.windowTitle(), "Eşleştirme Diyaloğu");
      EXPECT_EQ(m.parentWidget(), &d);
      QStringList offered;
      for (int i = 0; i < m.CB_HSECBOX->count(); ++i) offered << m.CB_HSECBOX->itemText(i);
      EXPECT_EQ(offered, (QStringList{"AGIRLIK", "CA", "HP", "KM", "P"}));  // nutrient fields only
      m.CB_HSECBOX->setCurrentIndex(2);
      click(m.PBTAMAM_BUTTON);
    });
    click(d.PBEKLE_BUTTON);
  });
  EXPECT_EQ(dlg.NRESULT, 1);
  EXPECT_EQ(formula::sb().constraints[2].name, "HP");
  EXPECT_EQ(formula::sb().ACFMATRIX[2][1], num(44));

  // Cancelled: nothing changes and the dialog closes.
  const formula::Formula before = formula::sb();
  formula::sb().constraints[1].name = "KURU MADDE";
  const Texts renamed = formula::row_names(formula::sb().constraints);
  DATADLGSENSITIVESEARCH again(nullptr, false);
  run_modal<DATADLGSENSITIVESEARCH>(again, [&](DATADLGSENSITIVESEARCH& d) {
    choose_group(d, 2);
    click_cell(d.BROWSER, 1, 3);
    answer_match([](CB_HSEC& m) { click(m.PBIPTAL_BUTTON); });
    click(d.PBEKLE_BUTTON);
  });
  EXPECT_EQ(again.NRESULT, 0);
  EXPECT_EQ(formula::row_names(formula::sb().ingredients), formula::row_names(before.ingredients));
  EXPECT_EQ(formula::row_names(formula::sb().constraints), renamed);
}

TEST_F(AddDialogs, AMissingReferenceTableEndsTheDialogBeforeItShows) {
  ScopedScriptedMessages script;
  formula::set_reference_loaders(nullptr, nullptr);  // the farm's own tables: none here
  folder_set().FARMFOLDER = test::fresh_dir("empty_farm");
  DATADLGSENSITIVESEARCH ing(nullptr, false);
  EXPECT_EQ(ing.show_modal(), 0);
  EXPECT_EQ(ing.NRESULT, 0);
  BBESMADEKLE_DLG nut(nullptr);
  EXPECT_EQ(nut.show_modal(), 0);
  EXPECT_EQ(nut.NRESULT, 0);
  ASSERT_EQ(script->shown().size(), 2u);
  EXPECT_EQ(script->shown()[0].text, "ZVAREFMAT.DBF dosyası yok..!");
  EXPECT_EQ(script->shown()[1].text, "ZVABMDESC.DBF dosyası yok..!");
}

// --- add-nutrient dialog -----------------------------------------------------------

TEST_F(AddDialogs, NutrientsTickedByClickAndSpaceAreAdded) {
  BBESMADEKLE_DLG dlg(nullptr);
  EXPECT_EQ(run_modal<BBESMADEKLE_DLG>(dlg,
                                       [&](BBESMADEKLE_DLG& d) {
                                         EXPECT_EQ(d.windowTitle(), "Besin Maddesi Ekleme Diyaloğu");
                                         EXPECT_EQ(d.BROWSER->row_count(), 5);
                                         EXPECT_EQ(d.BROWSER->cell_text(4, 3), "CA");
                                         click_cell(d.BROWSER, 5, 2);  // P
                                         d.BROWSER->setFocus();
                                         d.BROWSER->go_to_row(4);
                                         key(d.BROWSER, Qt::Key_Space);  // CA
                                         click_cell(d.BROWSER, 3, 3);    // HP: already a row
                                         EXPECT_TRUE(d.CHKDEG());
                                         test::save_screenshot(&d, "BBESMADEKLE_DLG");
                                         click(d.PBEKLE_BUTTON);
                                       }),
            1);
  EXPECT_EQ(dlg.NRESULT, 1);
  const formula::OpenFormula& f = formula::sb();
  EXPECT_EQ(formula::row_names(f.constraints), (Texts{"AGIRLIK", "KM", "HP", "CA", "P"}));
  EXPECT_EQ(f.ACFMATRIX[3], (formula::Row{num(0.02)}));
  EXPECT_EQ(f.ACFMATRIX[4], (formula::Row{num(0.28)}));
  EXPECT_TRUE(f.LFBMDEG() && f.LFMATDEG());
}

TEST_F(AddDialogs, AnIngredientTheMatrixLacksIsSkippedInTheDialog) {
  formula::sb().ingredients[0].name = "Eski Mısır";
  BBESMADEKLE_DLG dlg(nullptr);
  run_modal<BBESMADEKLE_DLG>(dlg, [&](BBESMADEKLE_DLG& d) {
    click_cell(d.BROWSER, 4, 3);
    answer_match([&](CB_HSEC& m) {
      EXPECT_EQ(m.windowTitle(), "Yem Maddesi Eşleştir");
      EXPECT_EQ(m.FT_BM_UN->text(), "Eski Mısır ->\nEşini Seçiniz:");
      EXPECT_EQ(m.CB_HSECBOX->count(), 7);
      click(m.PB_ATLA_BUTTON);
    });
    click(d.PBEKLE_BUTTON);
  });
  EXPECT_EQ(dlg.NRESULT, 1);
  EXPECT_TRUE(formula::sb().ingredients.empty());
  EXPECT_EQ(formula::sb().constraints.back().name, "CA");
  EXPECT_TRUE(formula::sb().invariants_hold());
}

TEST_F(AddDialogs, NutrientCancelAsksAboutTickedRows) {
  ScopedScriptedMessages script;
  script->answer({MsgAnswer::No, MsgAnswer::Yes});
  for (MsgAnswer a : {MsgAnswer::No, MsgAnswer::Yes}) {
    BBESMADEKLE_DLG dlg(nullptr);
    run_modal<BBESMADEKLE_DLG>(dlg, [](BBESMADEKLE_DLG& d) {
      click_cell(d.BROWSER, 5, 3);
      d.close();
    });
    EXPECT_EQ(dlg.NRESULT, a == MsgAnswer::Yes ? 1 : 0);
  }
  ASSERT_EQ(script->shown().size(), 2u);
  EXPECT_EQ(script->shown()[0].text, "Seçilen besin maddeleri var!\r\n\r\nAktif matrise eklensin mi?");
  EXPECT_EQ(formula::sb().constraints.back().name, "P");

  // All ticked then all cleared: "Ekle" closes without adding or asking.
  script->clear();
  BBESMADEKLE_DLG cleared(nullptr);
  EXPECT_EQ(run_modal<BBESMADEKLE_DLG>(cleared,
                                       [](BBESMADEKLE_DLG& d) {
                                         click(d.PBHSEC_BUTTON);
                                         click(d.PBHKALDIR_BUTTON);
                                         click(d.PBEKLE_BUTTON);
                                       }),
            0);
  EXPECT_TRUE(script->shown().empty());
}

} // namespace
