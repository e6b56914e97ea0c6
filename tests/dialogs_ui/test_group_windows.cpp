// The group and combination window with its help and its two fill dialogs,
// opened as the nutrient window opens them and driven with QTest.
#include <QRadioButton>

#include "dialogs/group_combination.h"
#include "dialogs/ui/group_windows.h"
#include "driver.h"
#include "formula/formula_fixtures.h"

using namespace zeva;
using namespace zeva::ui;
using namespace zeva::formula::fixtures;
using formula::Texts;
using zeva::test::click;
using zeva::test::click_cell;
using zeva::test::edit_cell;
using zeva::test::key;
using zeva::test::run_modal;

namespace {

// Five ingredients; a group row of Arpa and Soya (row 4) and a combination row
// of 2 Mısır to 3 Kepek (row 5).
class GroupWindows : public ::testing::Test {
protected:
  void SetUp() override {
    formula::Formula f = make_formula(
        {ym(1, "Arpa", 4.1), ym(2, "Mısır", 5.2), ym(3, "Soya Küspesi", 11), ym(5, "Kepek", 3), ym(6, "Buğday", 4.7)},
        {bm(1, "AGIRLIK", "Kg/Kg"), bm(2, "KM", "%"), bm(3, "HP", "%"), bm(101, "YEMLER_Grp", "%"),
         bm(102, "MISKEP_Kmb", "%")});
    f.ACFMATRIX[3] = dialogs::group_factors(5, {0, 2});
    f.ACFMATRIX[4] = dialogs::combination_factors(5, 1, 2, 3, 3);
    static_cast<formula::Formula&>(formula::sb()) = f;
  }

  // Runs `drive` on the fill dialog of type D that the next action opens.
  template <class D>
  static void answer_fill(const std::function<void(D&)>& drive) {
    QTimer::singleShot(0, [drive] {
      auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr) << "the fill dialog did not open";
      drive(*d);
      if (!d->is_ended()) {
        ADD_FAILURE() << "fill dialog left open";
        d->end_dialog(0);
      }
    });
  }
  static Texts grid_factors(GRP_KMB_WIND& w) { return w.factors(); }
  static Texts adata_factors(const GRP_KMB_WIND& w) {
    Texts out;
    for (const auto& r : w.ADATA) out.push_back(r.KOM1);
    return out;
  }
  static std::vector<bool> ticks(GRUP_BELIR_DLG& d) {
    std::vector<bool> out;
    for (const auto& r : d.BROWSER->SERVER()->DATA()) out.push_back(std::get<bool>(r[0]));
    return out;
  }
};

const Texts kGroup13{"     1.0000", "     0.0000", "     1.0000", "     0.0000", "     0.0000"};

TEST_F(GroupWindows, AddingAGroupFillsTheFactorsFromTheMembersDialog) {
  GRP_KMB_WIND w(nullptr, GroupWindowOpening::adding(3, 5));
  EXPECT_EQ(run_modal<GRP_KMB_WIND>(w,
                                    [&](GRP_KMB_WIND& d) {
                                      EXPECT_TRUE(d.RBGRUP->isChecked());
                                      EXPECT_EQ(d.BROWSER->row_count(), 5);
                                      EXPECT_EQ(d.BROWSER->cell_text(4, 2).trimmed(), "Kepek");
                                      EXPECT_EQ(grid_factors(d), Texts(5, ""));
                                      d.SLE_GKADI->setFocus();
                                      test::type(d.SLE_GKADI, "Tahıllar");
                                      answer_fill<GRUP_BELIR_DLG>([](GRUP_BELIR_DLG& m) {
                                        EXPECT_EQ(m.windowTitle(), "Grup Yem Maddeleri Seçimi");
                                        EXPECT_EQ(ticks(m), std::vector<bool>(5, false));  // a new row
                                        click_cell(m.BROWSER, 1, 3);
                                        click_cell(m.BROWSER, 3, 1);
                                        test::save_screenshot(&m, "GRUP_BELIR_DLG");
                                        click(m.PBKAYDET_BUTTON);
                                      });
                                      click(d.PBFILL0_BUTTON);
                                      EXPECT_EQ(grid_factors(d), kGroup13);
                                      test::save_screenshot(&d, "GRP_KMB_WIND");
                                      click(d.PBTAMAM_BUTTON);
                                    }),
            1);
  EXPECT_EQ(w.RESULT, 1);
  EXPECT_EQ(w.IGOK, 0);
  EXPECT_EQ(w.SGK_NAME, "Tahıllar_Grp");
  EXPECT_EQ(adata_factors(w), kGroup13);
  ASSERT_EQ(w.ADATA.size(), 5u);
  EXPECT_EQ(w.ADATA[3].KOD, 5);
}

TEST_F(GroupWindows, OkWantsANameAndFactors) {
  ScopedScriptedMessages script;
  GRP_KMB_WIND w(nullptr, GroupWindowOpening::adding(3, 5));
  EXPECT_EQ(run_modal<GRP_KMB_WIND>(w,
                                    [&](GRP_KMB_WIND& d) {
                                      click(d.PBTAMAM_BUTTON);  // no name: the focus goes to it
                                      EXPECT_FALSE(d.is_ended());
                                      EXPECT_TRUE(d.SLE_GKADI->hasFocus());
                                      EXPECT_TRUE(script->shown().empty());
                                      test::type(d.SLE_GKADI, "Yeni");
                                      click(d.PBTAMAM_BUTTON);  // a name without factors
                                      EXPECT_FALSE(d.is_ended());
                                      ASSERT_EQ(script->shown().size(), 1u);
                                      EXPECT_EQ(script->shown()[0].title, "Uyarı...");
                                      // A factor typed by hand is written with 4 decimals and counts.
                                      edit_cell(d.BROWSER, 2, 3, "1,5");
                                      EXPECT_EQ(grid_factors(d)[1], "     1.5000");
                                      // One too wide for its 11 characters is refused; the cell keeps its value.
                                      edit_cell(d.BROWSER, 2, 3, "123456789012");
                                      QApplication::processEvents();
                                      EXPECT_EQ(grid_factors(d)[1], "     1.5000");
                                      ASSERT_EQ(script->shown().size(), 2u);
                                      EXPECT_EQ(script->shown()[1].text,
                                                "Girilen değer hücreye sığmıyor: önceki değer korundu.");
                                      click(d.PBTAMAM_BUTTON);
                                    }),
            1);
  EXPECT_EQ(w.SGK_NAME, "Yeni_Grp");
  EXPECT_EQ(adata_factors(w), (Texts{"", "     1.5000", "", "", ""}));
}

TEST_F(GroupWindows, ChangingACombinationIntoAGroupRefillsTheFactors) {
  ScopedScriptedMessages script;
  GRP_KMB_WIND w(nullptr, GroupWindowOpening::changing(5, 5, "_Kmb", "MISKEP"));
  run_modal<GRP_KMB_WIND>(w, [&](GRP_KMB_WIND& d) {
    EXPECT_TRUE(d.RBKOMB->isChecked());
    EXPECT_EQ(d.SLE_GKADI->text(), "MISKEP");
    EXPECT_EQ(grid_factors(d), formula::sb().ACFMATRIX[4]);
    answer_fill<GRUP_BELIR_DLG>([](GRUP_BELIR_DLG& m) {
      EXPECT_EQ(ticks(m), std::vector<bool>(5, false));  // the combination's factors are no members
      click_cell(m.BROWSER, 4, 3);
      click_cell(m.BROWSER, 5, 3);
      click(m.PBKAYDET_BUTTON);
    });
    click(d.RBGRUP);
    EXPECT_TRUE(d.RBGRUP->isChecked());
    EXPECT_EQ(grid_factors(d), (Texts{"     0.0000", "     0.0000", "     0.0000", "     1.0000", "     1.0000"}));
    // Filled as a group, the window keeps to it.
    click(d.RBKOMB);
    EXPECT_TRUE(d.RBGRUP->isChecked());
    ASSERT_EQ(script->shown().size(), 1u);
    EXPECT_EQ(script->shown()[0].text, "Grup olarak hazırlandı. Kombinasyon olarak kaydetmeyiniz!");
    EXPECT_EQ(script->shown()[0].icon, MsgIcon::Information);
    click(d.PBTAMAM_BUTTON);
  });
  EXPECT_EQ(w.RESULT, 1);
  EXPECT_EQ(w.IGOK, 0);
  EXPECT_EQ(w.SGK_NAME, "MISKEP_Grp");
}

TEST_F(GroupWindows, ASwitchOfKindWithoutANewFillGoesBack) {
  GRP_KMB_WIND w(nullptr, GroupWindowOpening::changing(4, 5, "_Grp", "YEMLER"));
  run_modal<GRP_KMB_WIND>(w, [&](GRP_KMB_WIND& d) {
    answer_fill<KOMB_BELIR_DLG>([](KOMB_BELIR_DLG& m) {
      EXPECT_EQ(m.BROWSER->cell_text(1, 1), "0");  // a group is no combination: it starts empty
      click(m.PBIPTAL_BUTTON);
    });
    click(d.RBKOMB);
    EXPECT_TRUE(d.RBGRUP->isChecked());
    EXPECT_EQ(grid_factors(d), kGroup13);
    // Nothing changed: OK answers 0.
    click(d.PBTAMAM_BUTTON);
  });
  EXPECT_EQ(w.RESULT, 0);
}

TEST_F(GroupWindows, ACombinationFillWritesTheCrossedMultiples) {
  GRP_KMB_WIND w(nullptr, GroupWindowOpening::adding(1, 5));
  run_modal<GRP_KMB_WIND>(w, [&](GRP_KMB_WIND& d) {
    click(d.RBKOMB);  // no factors yet: the kind just switches
    EXPECT_TRUE(d.RBKOMB->isChecked());
    test::type(d.SLE_GKADI, "Arpa Buğday Birlikte 1");  // 22 characters, 21 taken
    answer_fill<KOMB_BELIR_DLG>([](KOMB_BELIR_DLG& m) {
      edit_cell(m.BROWSER, 1, 2, "Arpa");
      edit_cell(m.BROWSER, 1, 3, "2");
      edit_cell(m.BROWSER, 2, 2, "Buğday");
      edit_cell(m.BROWSER, 2, 3, "3");
      EXPECT_EQ(m.BROWSER->cell_text(2, 1), "6");
      test::save_screenshot(&m, "KOMB_BELIR_DLG");
      click(m.PBTAMAM_BUTTON);
    });
    click(d.PBFILL0_BUTTON);
    click(d.PBTAMAM_BUTTON);
  });
  EXPECT_EQ(w.RESULT, 1);
  EXPECT_EQ(w.IGOK, 1);
  EXPECT_EQ(w.SGK_NAME, "Arpa Buğday Birlikte_Kmb");
  EXPECT_EQ(adata_factors(w), (Texts{"    -3.0000", "     0.0000", "     0.0000", "     0.0000", "     2.0000"}));
}

TEST_F(GroupWindows, HelpListsTheSteps) {
  GRP_KMB_WIND w(nullptr, GroupWindowOpening::adding(1, 5));
  run_modal<GRP_KMB_WIND>(w, [&](GRP_KMB_WIND& d) {
    QTimer::singleShot(0, [] {
      auto* h = qobject_cast<GRUP_KOMB_UYG_DLG*>(QApplication::activeModalWidget());
      ASSERT_NE(h, nullptr);
      EXPECT_TRUE(h->FT_ACIKLAMA->text().startsWith("                Grup-Kombinasyon Uygulama Sırası:"));
      EXPECT_TRUE(h->FT_ACIKLAMA->text().endsWith("detay raporda gözleyiniz."));
      test::save_screenshot(h, "GRUP_KOMB_UYG_DLG");
      click(h->PBTAMAM_BUTTON);
    });
    click(d.PBINF_BUTTON);
    click(d.PBIPTAL_BUTTON);
  });
  EXPECT_EQ(w.RESULT, 0);
}

// --- group members ----------------------------------------------------------------

TEST_F(GroupWindows, MembersStartTickedAndOnlyAChangeIsAccepted) {
  GRUP_BELIR_DLG same(nullptr, 4);
  run_modal<GRUP_BELIR_DLG>(same, [](GRUP_BELIR_DLG& m) {
    EXPECT_EQ(ticks(m), (std::vector<bool>{true, false, true, false, false}));
    EXPECT_FALSE(m.LGRPBDEG);
    click(m.PBKAYDET_BUTTON);
  });
  EXPECT_EQ(same.RESULT, 0);

  GRUP_BELIR_DLG changed(nullptr, 4);
  run_modal<GRUP_BELIR_DLG>(changed, [](GRUP_BELIR_DLG& m) {
    click_cell(m.BROWSER, 1, 2);  // Arpa off
    m.BROWSER->setFocus();
    m.BROWSER->go_to_row(5);
    key(m.BROWSER, Qt::Key_Space);  // Buğday on
    click(m.PBKAYDET_BUTTON);
  });
  EXPECT_EQ(changed.RESULT, 1);
  EXPECT_EQ(changed.ANSELECTED, (std::vector<unsigned>{3, 5}));
}

TEST_F(GroupWindows, FewerThanTwoMembersAreRefused) {
  ScopedScriptedMessages script;
  GRUP_BELIR_DLG m(nullptr, 6);
  run_modal<GRUP_BELIR_DLG>(m, [&](GRUP_BELIR_DLG& d) {
    click_cell(d.BROWSER, 2, 3);
    click(d.PBKAYDET_BUTTON);
    EXPECT_FALSE(d.is_ended());
    ASSERT_EQ(script->shown().size(), 1u);
    EXPECT_EQ(script->shown()[0].text,
              "En az iki yem maddesi bir gurup olabilir!\r\n\r\nYada Çıkış için <İptal>'i tuşlayınız...");
    click(d.PBIPTAL_BUTTON);  // one member: no question
  });
  EXPECT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(m.RESULT, 0);

  // Three members and cancel: the question, and Yes keeps them.
  script->clear();
  script->answer(MsgAnswer::Yes);
  GRUP_BELIR_DLG three(nullptr, 6);
  run_modal<GRUP_BELIR_DLG>(three, [](GRUP_BELIR_DLG& d) {
    for (int r : {1, 2, 4}) click_cell(d.BROWSER, r, 3);
    d.close();
  });
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].text, "Yeni seçim yapıldı, kaydedecek misiniz?");
  EXPECT_EQ(three.RESULT, 1);
  EXPECT_EQ(three.ANSELECTED, (std::vector<unsigned>{1, 2, 4}));
}

// --- combination -------------------------------------------------------------------

TEST_F(GroupWindows, CombinationOpensOnItsRowAndAcceptsOnlyAChange) {
  KOMB_BELIR_DLG d(nullptr, 5);
  run_modal<KOMB_BELIR_DLG>(d, [](KOMB_BELIR_DLG& m) {
    EXPECT_EQ(m.windowTitle(), "Kombinasyon Belirleme Diyalogu");
    // 2 Mısır to 3 Kepek, read back from -3 and 2.
    EXPECT_EQ(m.BROWSER->cell_text(1, 1), "2");
    EXPECT_EQ(formula::trim(m.BROWSER->cell_text(1, 2).toStdString()), "Mısır");
    EXPECT_EQ(m.BROWSER->cell_text(1, 3), "2");
    EXPECT_EQ(formula::trim(m.BROWSER->cell_text(2, 2).toStdString()), "Kepek");
    EXPECT_EQ(m.BROWSER->cell_text(2, 3), "3");
    click(m.PBTAMAM_BUTTON);
  });
  EXPECT_EQ(d.RESULT, 0);
}

// Every refusal of OK names the first cell that is missing, row by row, with
// the cursor put on it; a duplicate, a stranger and a multiple of 0 are simply
// not taken, so OK asks for them.
TEST_F(GroupWindows, CombinationRefusesMissingCellsDuplicatesStrangersAndZero) {
  ScopedScriptedMessages script;
  KOMB_BELIR_DLG d(nullptr, 6);
  run_modal<KOMB_BELIR_DLG>(d, [&](KOMB_BELIR_DLG& m) {
    const std::string tail = "\r\n\r\nYada Çıkış için <İptal>'i tuşlayınız...";
    // OK with the dialog as it stands: the message of the first missing cell, the cursor on it.
    auto refused = [&](const std::string& text, int row, int column) {
      const std::size_t before = script->shown().size();
      click(m.PBTAMAM_BUTTON);
      EXPECT_FALSE(m.is_ended());
      ASSERT_EQ(script->shown().size(), before + 1);
      EXPECT_EQ(script->shown().back().title, "Uyarı...");
      EXPECT_EQ(script->shown().back().text, text + tail);
      EXPECT_EQ(m.BROWSER->GETROWNO(), row);
      EXPECT_EQ(m.BROWSER->CURRENTCOLUMN(), column);
    };
    refused("1. Yem maddesi seçimi Yapılmadı!", 1, 2);

    edit_cell(m.BROWSER, 1, 2, "Arpa");
    edit_cell(m.BROWSER, 2, 2, "Arpa");  // the same ingredient again: refused silently
    EXPECT_EQ(formula::trim(m.BROWSER->cell_text(2, 2).toStdString()), "");
    edit_cell(m.BROWSER, 2, 2, "Yulaf");  // no ingredient of the formula: not taken either
    EXPECT_EQ(formula::trim(m.BROWSER->cell_text(2, 2).toStdString()), "");
    EXPECT_EQ(script->shown().size(), 1u);

    refused("1. Yem maddesi Kat'ı girilmedi!", 1, 3);
    edit_cell(m.BROWSER, 1, 3, "2");
    edit_cell(m.BROWSER, 1, 3, "0");  // no multiple
    EXPECT_EQ(m.BROWSER->cell_text(1, 3), "");
    refused("1. Yem maddesi Kat'ı girilmedi!", 1, 3);
    edit_cell(m.BROWSER, 1, 3, "4");
    refused("2. Yem maddesi seçimi Yapılmadı!", 2, 2);
    edit_cell(m.BROWSER, 2, 2, "Mısır");
    refused("2. Yem maddesi Kat'ı girilmedi!", 2, 3);
    click(m.PBIPTAL_BUTTON);  // a cell is missing: discarded without a question
  });
  EXPECT_EQ(d.RESULT, 0);
  EXPECT_TRUE(d.AKMBDATA.empty());
  EXPECT_NE(script->shown().back().text, "Yeni değişiklik yapıldı, kaydedecek misiniz?");
}

TEST_F(GroupWindows, CombinationCancelAfterAChangeAsks) {
  ScopedScriptedMessages script;
  script->answer(MsgAnswer::Yes);
  KOMB_BELIR_DLG d(nullptr, 5);
  run_modal<KOMB_BELIR_DLG>(d, [](KOMB_BELIR_DLG& m) {
    edit_cell(m.BROWSER, 2, 3, "4");
    click(m.PBIPTAL_BUTTON);
  });
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].text, "Yeni değişiklik yapıldı, kaydedecek misiniz?");
  EXPECT_EQ(d.RESULT, 1);
  ASSERT_EQ(d.AKMBDATA.size(), 2u);
  EXPECT_EQ(d.AKMBDATA[1].YMKOD, 5);
  EXPECT_EQ(d.AKMBDATA[1].AGRKAT, "4");
}

// The factor cells of the window and the multiples of the combination dialog
// read a typing as every number cell does: a comma or a point marks the
// decimals, and a typing that would become another number is refused with its
// reason, the cell keeping what it held.
struct TypedCase {
  QString typed;
  const char* cell;     // what the cell holds after it; nullptr: refused
  std::string refusal;  // the box's text
};

std::string unreadable(const std::string& typed) {
  return "Girilen değer okunamadı: " + typed + " (ondalık işareti bir kez yazılır; binlikler 1.250,50 gibi)";
}

void expect_typed_cells(ui::Grid* g, int row, int column, ScopedScriptedMessages& script,
                        std::initializer_list<TypedCase> cases) {
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const QString before = g->cell_text(row, column);
    const std::size_t boxes = script->shown().size();
    edit_cell(g, row, column, c.typed);
    QApplication::processEvents();  // a refusal's box comes from the queue
    if (c.cell) {
      EXPECT_EQ(g->cell_text(row, column), c.cell);
      EXPECT_EQ(script->shown().size(), boxes);
    } else {
      EXPECT_EQ(g->cell_text(row, column), before);
      ASSERT_EQ(script->shown().size(), boxes + 1);
      EXPECT_EQ(script->shown().back().title, "Uyarı...");
      std::string box = c.refusal;
      if (box.back() == '!') box.pop_back();
      EXPECT_EQ(script->shown().back().text, box + ": önceki değer korundu.");
    }
  }
}

TEST_F(GroupWindows, TypedFactorsAndMultiplesNeverBecomeOtherNumbers) {
  ScopedScriptedMessages script;
  GRP_KMB_WIND w(nullptr, GroupWindowOpening::adding(3, 5));
  run_modal<GRP_KMB_WIND>(w, [&](GRP_KMB_WIND& d) {
    // A group sums its members' shares: a negative factor means nothing there.
    ASSERT_TRUE(d.RBGRUP->isChecked());
    expect_typed_cells(d.BROWSER, 2, 3, script,
                       {{"2,5", "     2.5000", ""},
                        {"1.2.3", nullptr, unreadable("1.2.3")},
                        {"-5", nullptr, "Bu hücreye eksi değer girilemez: -5"},
                        {"2.5", "     2.5000", ""}});
    click(d.PBIPTAL_BUTTON);
  });
  GRP_KMB_WIND c(nullptr, GroupWindowOpening::adding(3, 5));
  run_modal<GRP_KMB_WIND>(c, [&](GRP_KMB_WIND& d) {
    click(d.RBKOMB);  // no factors yet: no fill dialog
    ASSERT_TRUE(d.RBKOMB->isChecked());
    expect_typed_cells(d.BROWSER, 2, 3, script,
                       {{"7,,5", nullptr, unreadable("7,,5")},
                        {"-2,25", "    -2.2500", ""},  // a combination's first ingredient
                        {"1,5.7", nullptr, unreadable("1,5.7")},
                        {"1.250,50", "  1250.5000", ""},
                        {"123456789012", nullptr, "Girilen değer hücreye sığmıyor!"},
                        {"0,12345", "     0.1234", ""}});
    click(d.PBIPTAL_BUTTON);
  });
  KOMB_BELIR_DLG k(nullptr, 6);
  run_modal<KOMB_BELIR_DLG>(k, [&](KOMB_BELIR_DLG& m) {
    expect_typed_cells(m.BROWSER, 1, 3, script,
                       {{"2,5", "2.5", ""},
                        {"-3", nullptr, "Bu hücreye eksi değer girilemez: -3"},
                        {"2.5", "2.5", ""},
                        {"1.2.3", nullptr, unreadable("1.2.3")},
                        {"007", "7", ""},
                        {"7,,5", nullptr, unreadable("7,,5")},
                        {"1,23456", "1.235", ""},  // what five characters show
                        {"123456", nullptr, "Girilen değer hücreye sığmıyor!"},
                        {"1,5.7", nullptr, unreadable("1,5.7")}});
    script->answer(MsgAnswer::No);
    click(m.PBIPTAL_BUTTON);
  });
}

} // namespace
