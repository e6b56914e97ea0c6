// The name-matching dialog, the two choice lists and the macro-nutrient value
// dialog, opened as their callers open them and driven with QTest.
#include <QComboBox>
#include <QLineEdit>

#include "common/ui/grid.h"
#include "dialogs/ui/choice_lists.h"
#include "dialogs/ui/macro_value_dialog.h"
#include "dialogs/ui/name_match_dialog.h"
#include "driver.h"
#include "formula/reference_data.h"
#include "platform/message_service.h"

using namespace zeva;
using namespace zeva::ui;
using zeva::test::click;
using zeva::test::click_cell;
using zeva::test::key;
using zeva::test::run_modal;

namespace {

const std::vector<std::string> kGrains{"kepek", "Arpa", "çavdar"};

TEST(NameMatch, ListsTheCandidatesInTurkishOrderAndAnswersTheCallersPosition) {
  CB_HSEC dlg(nullptr, "KALSIYUM", kGrains);
  dlg.setWindowTitle("Besin Maddelerini Eşleştir");
  const int r = run_modal<CB_HSEC>(dlg, [](CB_HSEC& d) {
    QStringList shown;
    for (int i = 0; i < d.CB_HSECBOX->count(); ++i) shown << d.CB_HSECBOX->itemText(i);
    EXPECT_EQ(shown, (QStringList{"Arpa", "çavdar", "kepek"}));
    EXPECT_EQ(d.CB_HSECBOX->currentIndex(), -1);  // nothing chosen at the start
    EXPECT_EQ(d.FT_BM_UN->text(), "KALSIYUM ->\nEşini Seçiniz:");
    d.CB_HSECBOX->setFocus();
    for (int i = 0; i < 3; ++i) key(d.CB_HSECBOX, Qt::Key_Down);
    EXPECT_EQ(d.CB_HSECBOX->currentText(), "kepek");
    test::save_screenshot(&d, "CB_HSEC");
    click(d.PBTAMAM_BUTTON);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(dlg.NSELECTED, 1u);  // kepek's place in the caller's list
}

TEST(NameMatch, OkNeedsAListItemSkipAndCancelAnswerNothing) {
  {
    CB_HSEC dlg(nullptr, "Misir", kGrains);
    EXPECT_EQ(run_modal<CB_HSEC>(dlg,
                                 [](CB_HSEC& d) {
                                   click(d.PBTAMAM_BUTTON);
                                   EXPECT_FALSE(d.is_ended());
                                   // Typed text that names no candidate chooses nothing.
                                   test::type(d.CB_HSECBOX, "Arp");
                                   click(d.PBTAMAM_BUTTON);
                                   EXPECT_FALSE(d.is_ended());
                                   EXPECT_TRUE(d.CB_HSECBOX->hasFocus());
                                   click(d.PB_ATLA_BUTTON);
                                 }),
              2);
    EXPECT_EQ(dlg.NSELECTED, 0u);
  }
  {
    CB_HSEC dlg(nullptr, "Misir", kGrains);
    EXPECT_EQ(run_modal<CB_HSEC>(dlg, [](CB_HSEC& d) { click(d.PBIPTAL_BUTTON); }), 0);
  }
  {
    // Without its cancel button the window's close still answers 0.
    CB_HSEC dlg(nullptr, "Misir", {});
    dlg.IPTAL(true);
    EXPECT_EQ(run_modal<CB_HSEC>(dlg,
                                 [](CB_HSEC& d) {
                                   EXPECT_EQ(d.findChild<QPushButton*>("PBIPTAL"), nullptr);
                                   EXPECT_EQ(d.CB_HSECBOX->count(), 0);
                                   click(d.PBTAMAM_BUTTON);
                                   EXPECT_FALSE(d.is_ended());
                                   d.close();
                                 }),
              0);
    EXPECT_EQ(dlg.NSELECTED, 0u);
  }
}

TEST(NameMatch, TheInstalledPromptIsTheDialog) {
  install_name_matching_dialog();
  std::size_t selected = 99;
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<CB_HSEC*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Yem Maddelerini Eşleştir");
    d->CB_HSECBOX->setCurrentIndex(0);  // Arpa
    click(d->PBTAMAM_BUTTON);
  });
  EXPECT_EQ(formula::name_matcher()->match(nullptr, "Yem Maddelerini Eşleştir", "Eski Arpa", kGrains, &selected), 1);
  EXPECT_EQ(selected, 1u);  // 0-based in the list passed
}

// --- single-choice list ----------------------------------------------------------

const std::vector<std::string> kRows{"AGIRLIK", "KM", "HP", "CA", "P", "LIZIN"};

std::vector<std::uint32_t> marks(BCHOICE& d) {
  auto* c = dynamic_cast<CheckColumn*>(d.BROWSER->GETOPENCOLUMN("CHECK"));
  return {c->marks().begin(), c->marks().end()};
}

TEST(SingleChoice, OneTickAtATimeFromAnyCell) {
  ScopedScriptedMessages script;
  BCHOICE dlg(nullptr, "Bölünen Seçimi", kRows);
  EXPECT_EQ(run_modal<BCHOICE>(dlg,
                               [](BCHOICE& d) {
                                 EXPECT_EQ(d.windowTitle(), "Bölünen Seçimi");
                                 EXPECT_EQ(d.BROWSER->GETCOLUMN(1)->caption, "Seç");
                                 EXPECT_EQ(d.BROWSER->cell_text(2, 2), "  2");
                                 click_cell(d.BROWSER, 2, 1);
                                 click_cell(d.BROWSER, 5, 3);  // the name cell ticks too
                                 EXPECT_EQ(marks(d), (std::vector<std::uint32_t>{5}));
                                 test::save_screenshot(&d, "BCHOICE");
                                 click(d.PBTAMAM_BUTTON);
                               }),
            1);
  EXPECT_EQ(dlg.NSELECTED, 5u);
  EXPECT_TRUE(script->shown().empty());
}

TEST(SingleChoice, NothingChosenWarnsInTheWordsOfItsUse) {
  ScopedScriptedMessages script;
  BCHOICE dlg(nullptr, "Rapor Seçimi", {"Tüm Formüller", "BR1", "BR2"});
  EXPECT_EQ(run_modal<BCHOICE>(dlg,
                               [&](BCHOICE& d) {
                                 click_cell(d.BROWSER, 2, 2);
                                 click_cell(d.BROWSER, 2, 2);  // again: none ticked
                                 click(d.PBTAMAM_BUTTON);
                                 EXPECT_FALSE(d.is_ended());
                                 ASSERT_EQ(script->shown().size(), 1u);
                                 EXPECT_EQ(script->shown()[0].title, "Uyarı...");
                                 EXPECT_EQ(script->shown()[0].text, "Rapor seçimi yapılmadı!");
                                 EXPECT_EQ(script->shown()[0].icon, MsgIcon::Information);
                                 click_cell(d.BROWSER, 3, 1);
                                 click(d.PBIPTAL_BUTTON);
                               }),
            0);
  EXPECT_EQ(dlg.NSELECTED, 0u);

  // A ratio choice over an empty list: OK warns in its own words, only cancel ends it.
  script->clear();
  BCHOICE empty(nullptr, "Bölen Seçimi", {});
  EXPECT_EQ(run_modal<BCHOICE>(empty,
                               [&](BCHOICE& d) {
                                 click(d.PBTAMAM_BUTTON);
                                 EXPECT_FALSE(d.is_ended());
                                 d.close();
                               }),
            0);
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].text, "Bölen seçimi yapılmadı!");
}

TEST(SingleChoice, SpaceTicksTheCurrentRowWhileTheGridHasTheFocus) {
  BCHOICE dlg(nullptr, "Makro BM Seçimi", kRows);
  run_modal<BCHOICE>(dlg, [](BCHOICE& d) {
    d.BROWSER->setFocus();
    key(d.BROWSER, Qt::Key_Down);
    key(d.BROWSER, Qt::Key_Space);
    EXPECT_EQ(marks(d), (std::vector<std::uint32_t>{2}));
    key(d.BROWSER, Qt::Key_Down);
    key(d.BROWSER, Qt::Key_Space);
    EXPECT_EQ(marks(d), (std::vector<std::uint32_t>{3}));
    d.PBIPTAL_BUTTON->setFocus();
    d.CHKSELECT();  // the grid has no focus: nothing happens
    EXPECT_EQ(marks(d), (std::vector<std::uint32_t>{3}));
    click(d.PBTAMAM_BUTTON);
  });
  EXPECT_EQ(dlg.NSELECTED, 3u);
}

// --- multiple-choice list --------------------------------------------------------

TEST(MultipleChoice, PositionsComeInListOrder) {
  BMARKTOPBOT dlg(nullptr, "Bağlı BM'lerin Seçimi", kRows);
  EXPECT_EQ(run_modal<BMARKTOPBOT>(dlg,
                                   [](BMARKTOPBOT& d) {
                                     EXPECT_EQ(d.windowTitle(), "Bağlı BM'lerin Seçimi");
                                     click_cell(d.BROWSER, 4, 3);
                                     click_cell(d.BROWSER, 1, 1);
                                     click_cell(d.BROWSER, 3, 2);
                                     test::save_screenshot(&d, "BMARKTOPBOT");
                                     click(d.PBTAMAM_BUTTON);
                                   }),
            1);
  EXPECT_EQ(dlg.ANSELECTED, (std::vector<unsigned>{1, 3, 4}));

  BMARKTOPBOT all(nullptr, "Bağlı BM'lerin Seçimi", kRows);
  run_modal<BMARKTOPBOT>(all, [](BMARKTOPBOT& d) {
    click(d.PBHSEC_BUTTON);
    click_cell(d.BROWSER, 2, 3);
    d.BROWSER->setFocus();
    key(d.BROWSER, Qt::Key_Down);  // row 3
    key(d.BROWSER, Qt::Key_Space);
    click(d.PBTAMAM_BUTTON);
  });
  EXPECT_EQ(all.ANSELECTED, (std::vector<unsigned>{1, 4, 5, 6}));
}

TEST(MultipleChoice, NothingTickedCancelledOrEmptyAnswersNothing) {
  for (bool cancel : {false, true}) {
    BMARKTOPBOT dlg(nullptr, "Bağlı BM'lerin Seçimi", kRows);
    run_modal<BMARKTOPBOT>(dlg, [&](BMARKTOPBOT& d) {
      click(d.PBHSEC_BUTTON);
      if (!cancel) click(d.PBHKALDIR_BUTTON);
      click(cancel ? d.PBIPTAL_BUTTON : d.PBTAMAM_BUTTON);
    });
    EXPECT_TRUE(dlg.ANSELECTED.empty());
  }
  BMARKTOPBOT empty(nullptr, "Bağlı BM'lerin Seçimi", {});
  EXPECT_EQ(run_modal<BMARKTOPBOT>(empty, [](BMARKTOPBOT& d) { click(d.PBTAMAM_BUTTON); }), 1);
  EXPECT_TRUE(empty.ANSELECTED.empty());
}

// --- macro-nutrient value ---------------------------------------------------------

TEST(MacroValue, OkTakesTheValueFormattedWhenTheEditIsLeft) {
  MBM_WIND dlg(nullptr, "Ham Protein (%)", "    18.0000");
  EXPECT_EQ(run_modal<MBM_WIND>(dlg,
                                [](MBM_WIND& d) {
                                  EXPECT_EQ(d.FIXEDTEXT1->text(), "Ham Protein (%)");
                                  d.MBM_EDIT->setFocus();
                                  d.MBM_EDIT->selectAll();
                                  test::type(d.MBM_EDIT, "12,5");
                                  test::save_screenshot(&d, "MBM_WIND");
                                  click(d.PBTAMAM_BUTTON);
                                }),
            1);
  EXPECT_EQ(dlg.CTXTVAL, "    12.5000");
}

TEST(MacroValue, UntouchedOrCancelledKeepsTheValuePassedIn) {
  MBM_WIND ok(nullptr, "HP", "    18.0000");
  EXPECT_EQ(run_modal<MBM_WIND>(ok, [](MBM_WIND& d) { click(d.PBTAMAM_BUTTON); }), 1);
  EXPECT_EQ(ok.CTXTVAL, "    18.0000");
  // Cancelled, even over a typing that is no number: nothing is said of it.
  ScopedScriptedMessages script;
  for (const char* typed : {"3", "3x"})
    for (bool escape : {false, true}) {
      MBM_WIND dlg(nullptr, "HP", "18");
      EXPECT_EQ(run_modal<MBM_WIND>(dlg,
                                    [&](MBM_WIND& d) {
                                      d.MBM_EDIT->setFocus();
                                      test::type(d.MBM_EDIT, typed);
                                      if (escape)
                                        key(d.MBM_EDIT, Qt::Key_Escape);
                                      else
                                        click(d.PBIPTAL_BUTTON);
                                    }),
                0);
      QApplication::processEvents();
      EXPECT_EQ(dlg.CTXTVAL, "18");
      EXPECT_TRUE(script->shown().empty()) << typed << " " << escape;
    }
}

// A value that is no number is refused when OK is pressed: the box names it,
// the edit gets its value back and the dialog stays open.
TEST(MacroValue, ATypingThatIsNoNumberIsRefusedAndTheDialogStays) {
  ScopedScriptedMessages script;
  MBM_WIND dlg(nullptr, "HP", "    18.0000");
  EXPECT_EQ(run_modal<MBM_WIND>(dlg,
                                [&](MBM_WIND& d) {
                                  d.MBM_EDIT->setFocus();
                                  d.MBM_EDIT->selectAll();
                                  test::type(d.MBM_EDIT, "12,5x");
                                  key(d.MBM_EDIT, Qt::Key_Return);  // the default button: OK
                                  QApplication::processEvents();
                                  EXPECT_FALSE(d.is_ended());
                                  EXPECT_EQ(d.MBM_EDIT->text(), "    18.0000");
                                  EXPECT_EQ(script->texts(), std::vector<std::string>{
                                                                 "Girilen değer bir sayı değil: 12,5x: önceki değer korundu."});
                                  d.MBM_EDIT->selectAll();
                                  test::type(d.MBM_EDIT, "-1.250,5");
                                  key(d.MBM_EDIT, Qt::Key_Return);
                                }),
            1);
  EXPECT_EQ(dlg.CTXTVAL, " -1250.5000");
}

} // namespace
