// Single-mix mode in the shell window, driven as the menu drives it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTableWidget>
#include <QTimer>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/folder_change.h"
#include "common/report_file.h"
#include "platform/folder_lock.h"
#include "platform/ui/file_dialogs.h"
#include "common/text_numbers.h"
#include "editors/ui/ingredient_window.h"
#include "dialogs_ui/driver.h"
#include "dialogs/ui/name_match_dialog.h"
#include "formula/data_file.h"
#include "formula/text_util.h"
#include "platform/atomic_file.h"
#include "platform/ui/message_box.h"
#include "platform/ui/qt_messages.h"
#include "reports/pdf_report.h"
#include "reports/sb_reporter.h"
#include "reports/ui/pad_host.h"
#include "reports/ui/pad_window.h"
#include "mixes/single_fixture.h"
#include "shared_tables/feed_code_table.h"
#include "shell/setup.h"
#include "shell/ui/program.h"
#include "shell/ui/shell_window.h"
#include "shell/ui/single_commands.h"
#include "shell/ui/single_dialogs.h"
#include "support/real_boxes.h"
#include "support/screenshot.h"
#include "support/window_keys.h"
#include "support/write_guard.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;
using zeva::test::RealBoxes;

namespace {

class SingleWindowTest : public SingleMixTest {
protected:
  void SetUp() override {
    SingleMixTest::SetUp();
    reports::report_context().ask_parameters = [this](WindowHandle, reports::RAPORVERI& p) {
      p = wanted;
      return true;
    };
  }
  void TearDown() override {
    reports::report_context().ask_parameters = nullptr;
    SingleMixTest::TearDown();
  }
  reports::RAPORVERI wanted;
};

} // namespace

TEST_F(SingleWindowTest, OpenSolveReportSaveAndClose) {
  const fs::path file = example();
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  c->apply_menu_state();
  EXPECT_FALSE(shell.menu()->is_enabled(mixes::sb_id::kSolve));

  // From the menu, through the open dialog.
  c->choose_open = [&](QWidget*) { return QString::fromStdString(file.string()); };
  ASSERT_TRUE(c->FILEOPEN_SB());
  EXPECT_EQ(shell.windowTitle(), "ZEVA_Tuvo 1.2 - [Temel İşletme]> ORNEK.QXD");
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kSolve));
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kSave));
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kIngredients));
  EXPECT_NE(shell.GETDWINDOW("BYM_GIR_WIN"), nullptr);  // an open shows the ingredients
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kSplit));  // two ingredients and two rows at least

  // Detailed report in the pad.
  wanted.NRTIPI = ReportType::Detailed;
  c->COZUM();
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  EXPECT_EQ(formula::sb().CSBOPTI(), "E");
  test::save_screenshot(&shell, "single_mix_detailed_report");
  shell.RETURNTOMAIN();
  QApplication::processEvents();

  // Summary report in the pad, then as PDF.
  wanted.NRTIPI = ReportType::Summary;
  wanted.NFORMAT = ReportFormat::Text;
  c->COZUM();
  QApplication::processEvents();
  EXPECT_EQ(shell.pads()->pads().size(), 1u);
  test::save_screenshot(&shell, "single_mix_summary_report");
  shell.RETURNTOMAIN();
  fs::path viewed;
  mixes::single_mix().hooks.open_pdf = [&](const fs::path& p, std::string*) {
    viewed = p;
    return true;
  };
  wanted.NFORMAT = ReportFormat::Pdf;
  c->COZUM();
  ASSERT_FALSE(viewed.empty());
  std::string out;
  EXPECT_EQ(test::run_capture({"qpdf", "--check", viewed.string()}, &out), 0) << out;

  // A price changed and saved; the status bar says so.
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     13.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  c->KAYDET();
  EXPECT_EQ(shell.status_text(), "Değişikliklerin kaydı yapıldı...");

  // Save As, then close with the save question answered No, reopen, change, Yes.
  c->choose_save_as = [&](QWidget*, const QString&) {
    return QString::fromStdString((data_folder() / "KOPYA.QXD").string());
  };
  ASSERT_TRUE(c->FKAYDET());
  EXPECT_EQ(mixes::single_mix().SBDATAFILE, data_folder() / "KOPYA.QXD");
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     14.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  script->answer(MsgAnswer::No);
  c->FILECLOSE_SB();
  EXPECT_EQ(shell.windowTitle(), mixes::kNoFileCaption);
  EXPECT_FALSE(shell.menu()->is_enabled(mixes::sb_id::kSave));
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString((data_folder() / "KOPYA.QXD").string()), "E"));
  EXPECT_EQ(formula::sb().ingredients[0].cells[formula::YMPRICE], "     13.000");
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     14.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  script->answer(MsgAnswer::Yes);
  c->FILECLOSE_SB();
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString((data_folder() / "KOPYA.QXD").string()), "E"));
  EXPECT_EQ(formula::sb().ingredients[0].cells[formula::YMPRICE], "     14.000");
  c->FILECLOSE_SB();
}

TEST_F(SingleWindowTest, StartMenuOpenEntersTheMode) {
  const fs::path file = example();
  ui::SSHELLWINDOW shell;
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  c->choose_open = [&](QWidget*) { return QString(); };  // cancelled: stays in the start menu
  ASSERT_TRUE(shell.menu()->is_enabled(28442));
  shell.menu()->trigger(28442);
  EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::Start);
  c->choose_open = [&](QWidget*) { return QString::fromStdString(file.string()); };
  shell.menu()->trigger(28442);
  EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::SingleMix);
  EXPECT_EQ(mixes::single_mix().SBDATAFILE, file);
  EXPECT_EQ(shell.windowTitle(), mixes::kModeCaption);
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kSolve));
  shell.ENDOFSOLAPP();
  EXPECT_TRUE(mixes::single_mix().SBDATAFILE.empty());
}

TEST_F(SingleWindowTest, CommandLineFileAndListReports) {
  const fs::path file = example();
  std::unique_ptr<ui::SSHELLWINDOW> owned = ui::open_shell({"ZEVA_Tuvo12", "\"" + file.string() + "\""});
  ui::SSHELLWINDOW& shell = *owned;
  ASSERT_EQ(mixes::single_mix().SBDATAFILE, file);
  EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::SingleMix);
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);

  // Through the menu, as a click runs it.
  ASSERT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kActiveMatrix));
  shell.menu()->trigger(mixes::sb_id::kActiveMatrix);
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  test::save_screenshot(&shell, "single_mix_active_matrix");
  shell.RETURNTOMAIN();
  QApplication::processEvents();
  // Back from the pad: the combo shows the open file's code, the menu its state.
  ASSERT_NE(c->combo(), nullptr);
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kSolve));
  shell.menu()->trigger(mixes::sb_id::kPriceList);
  QApplication::processEvents();
  ASSERT_EQ(shell.pads()->pads().size(), 1u);
  EXPECT_EQ(last_report().CLASTREPFILE,
            (folder_set().DATAROOT / "Temp_Data" / "Yem_Maddesi_Fiyat_Listesi.TXT").string());
  test::save_screenshot(&shell, "single_mix_price_list");
  shell.RETURNTOMAIN();
  c->FILECLOSE_SB();
}

// Tab from the feed's code reaches its name before the file name, then the buttons.
TEST_F(SingleWindowTest, NewFileDialogTabGoesDownTheFields) {
  ui::YENIDOSYADLG dlg(nullptr);
  const QStringList visited = test::tab_walk(dlg.CB_HTURU, 5);
  EXPECT_EQ(visited, QStringList({"SLE_KYKODU", "SLE_KYADI", "SLE_DADI", "PBTAMAM", "PBIPTAL"}))
      << visited.join(", ").toStdString();
}

TEST_F(SingleWindowTest, NewFileDialogTestsFieldsAndReturnsAnswers) {
  ASSERT_TRUE(mixes::ADDFEEDKOD("br-01", "", "YEM_1.QXD", test::scripted_notices()));
  ui::YENIDOSYADLG dlg(nullptr);
  EXPECT_EQ(dlg.SLE_ISLKODU->text(), "Temel");
  ASSERT_EQ(dlg.CB_HTURU->count(), 11);
  EXPECT_EQ(dlg.CB_HTURU->currentText(), "< Hayvan türü seçiniz >");
  test::save_screenshot(&dlg, "single_new_file_dialog");
  // The longest animal type shows whole; its box stays clear of the buttons.
  const int longest = dlg.CB_HTURU->findText("Yumurta Tavuğu (Piliç Büyütme)");
  ASSERT_GT(longest, 0);
  for (int i = 0; i < longest; ++i) QTest::keyClick(dlg.CB_HTURU, Qt::Key_Down);
  EXPECT_EQ(dlg.CB_HTURU->currentIndex(), longest);
  EXPECT_EQ(dlg.CB_HTURU->toolTip(), "Bir hayvan türü seçiniz");
  EXPECT_LT(dlg.CB_HTURU->geometry().right(), dlg.findChild<QWidget*>("PBTAMAM")->x());
  test::save_screenshot(&dlg, "single_new_file_dialog_long_type");
  dlg.CB_HTURU->setCurrentIndex(0);

  // A registered code (other case, underscore) is blanked; OK then stays open.
  dlg.SLE_KYKODU->setText("BR_01");
  dlg.field_left(dlg.SLE_KYKODU);
  EXPECT_EQ(dlg.SLE_KYKODU->text(), QString(15, ' '));
  dlg.SLE_DADI->setText("yeni");
  dlg.PBTAMAM();
  EXPECT_FALSE(dlg.is_ended());
  // A registered file name (yem.1 tests as YEM_1.QXD) is blanked too.
  dlg.SLE_DADI->setText("yem.1");
  dlg.field_left(dlg.SLE_DADI);
  EXPECT_EQ(dlg.SLE_DADI->text(), QString(25, ' '));
  ASSERT_EQ(script->shown().size(), 2u);

  dlg.SLE_KYKODU->setText("BR_02");
  dlg.field_left(dlg.SLE_KYKODU);
  EXPECT_EQ(dlg.SLE_KYKODU->text(), "BR-02");
  dlg.SLE_DADI->setText("yem.2");
  dlg.field_left(dlg.SLE_DADI);
  EXPECT_EQ(dlg.SLE_DADI->text(), "yem.2");  // kept as typed
  dlg.CB_HTURU->setCurrentIndex(2);
  dlg.PBTAMAM();
  ASSERT_TRUE(dlg.is_ended());
  EXPECT_EQ(dlg.result_code(), 1);
  EXPECT_EQ(dlg.CFKOD, "BR-02");
  EXPECT_EQ(dlg.CDOSYA, "yem.2");
  EXPECT_EQ(dlg.CFNAME, "");
  EXPECT_EQ(dlg.IHAYTURU, (ShownAnimalType{2, "Etlik Piliç Büyütme (11-24 gün)"}));
}

TEST_F(SingleWindowTest, NewFileFromTheMenuAndTheFormulaCombo) {
  const fs::path file = example();
  ASSERT_TRUE(mixes::ADDFEEDKOD("ORN", "", "ORNEK.QXD", test::scripted_notices()));
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  ASSERT_NE(c->combo(), nullptr);
  // The menu's commands reach the single-mix object.
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kNew));
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kOpen));
  ASSERT_EQ(c->combo()->count(), 2);
  EXPECT_EQ(c->combo()->currentIndex(), 0);

  // Choosing the code opens its file.
  c->combo()->setCurrentIndex(1);
  c->LISTBOXSELECT();
  EXPECT_EQ(mixes::single_mix().SBDATAFILE, file);

  c->ask_new_file = [](QWidget*, mixes::NewFileAnswers& a) {
    a = {"yeni", "Y-1", "Yeni yem", {7, "Süt Sığırı"}};
    return true;
  };
  c->YENIDOSYAGIR();
  EXPECT_EQ(mixes::single_mix().SBDATAFILE, data_folder() / "YENİ.QXD");
  ASSERT_EQ(c->combo()->count(), 3);
  EXPECT_EQ(c->combo()->currentText(), "    2.- Y-1");
  EXPECT_GE(formula::sb().find_constraint("MERUM"), 0);  // dairy rows
  test::save_screenshot(&shell, "single_mix_new_file");

  // The placeholder keeps the open file and shows its code again.
  c->combo()->setCurrentIndex(0);
  c->LISTBOXSELECT();
  EXPECT_EQ(c->combo()->currentIndex(), 2);
  // Closing puts the combo on its placeholder.
  c->FILECLOSE_SB();
  EXPECT_EQ(c->combo()->currentIndex(), 0);
}

TEST_F(SingleWindowTest, FarmFeedDetailShowsTheOpenFormulasRegistration) {
  const fs::path file = example();
  ASSERT_TRUE(mixes::ADDFEEDKOD("ORN", "Örnek yem", "ORNEK.QXD", test::scripted_notices()));
  ASSERT_TRUE(mixes::single_mix().DOOPENFILE_SB(file.string()));
  ui::ISLETME_KYEM_DETAY dlg(nullptr);
  ASSERT_EQ(dlg.LV_ISLRDETAY->topLevelItemCount(), 9);
  EXPECT_EQ(dlg.LV_ISLRDETAY->topLevelItem(0)->text(2), "Karma yem kodu: ORN");
  EXPECT_EQ(dlg.LV_ISLRDETAY->topLevelItem(1)->text(2), "Karma yem adı: Örnek yem");
  dlg.show();
  test::save_screenshot(&dlg, "single_farm_feed_detail");
  dlg.PBTAMAM();
  EXPECT_EQ(dlg.result_code(), 1);
  mixes::single_mix().FILECLOSE_SB();
}

TEST_F(SingleWindowTest, CodeEntryWindowAsksBeforeLosingEntries) {
  for (const char* f : {"A.QXD", "B.QXD"}) std::ofstream(data_folder() / f) << "x";
  ASSERT_TRUE(mixes::ADDFEEDKOD("K-1", "", "B.QXD", test::scripted_notices()));
  for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
    ui::KOD_GIR_WIN w(nullptr);
    ASSERT_TRUE(w.usable());
    ASSERT_EQ(w.BROWSER->rowCount(), 2);
    EXPECT_FALSE(w.BROWSER->item(0, 2)->flags() & Qt::ItemIsEditable);
    w.show();
    if (answer == MsgAnswer::No) test::save_screenshot(&w, "single_code_entry");
    // A registered code is blanked; an underscore becomes a hyphen.
    const int a_row = w.BROWSER->item(0, 2)->text() == "A.QXD" ? 0 : 1;
    script->clear();
    w.BROWSER->item(a_row, 0)->setText("k_1");
    EXPECT_EQ(w.BROWSER->item(a_row, 0)->text(), QString(15, ' '));
    ASSERT_EQ(script->shown().size(), 1u);
    EXPECT_EQ(script->shown()[0].text, "Bu karma yem kodu mevcut!");
    EXPECT_FALSE(w.changed());
    w.BROWSER->item(a_row, 0)->setText("A_1");
    EXPECT_EQ(w.BROWSER->item(a_row, 0)->text(), "A-1");
    EXPECT_TRUE(w.changed());
    script->answer(answer);
    w.PBIPTAL();
    EXPECT_EQ(w.RESULT, answer == MsgAnswer::Yes ? 1 : 0);
    EXPECT_EQ(script->shown().back().text, "Kod girişi yapıldı!\r\n\r\nKaydedecek misiniz?");
  }
  EXPECT_EQ(mixes::KODBUL(data_folder() / "A.QXD", test::scripted_notices()), "A-1");
}

TEST_F(SingleWindowTest, AddCodesCommandRefillsTheCombo) {
  std::ofstream(data_folder() / "A.QXD") << "x";
  ui::SSHELLWINDOW shell;
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  ASSERT_EQ(c->combo()->count(), 1);
  EXPECT_TRUE(shell.menu()->is_enabled(mixes::sb_id::kAddCodes));
  c->enter_codes = [](QWidget*) {
    std::vector<mixes::CodeRow> rows;
    EXPECT_TRUE(mixes::unregistered_code_rows(&rows, test::scripted_notices()));
    rows.at(0).FEED_KOD = "A-1";
    EXPECT_EQ(mixes::save_code_rows(rows, test::scripted_notices()), 1);
    return 1;
  };
  c->EXDOKODEKLE();
  ASSERT_EQ(c->combo()->count(), 2);
  EXPECT_EQ(c->combo()->currentIndex(), 0);
  EXPECT_EQ(c->combo()->itemText(1), "    1.- A-1");
}

namespace {

// Drives the next code-entry window once it is on screen: the code typed into
// the row of `file` as a user does (to the cell, F2, the text, Enter), then Tamam.
void register_code_in_window(const QString& file, const QString& code, int tries = 4000) {
  QTimer::singleShot(5, [file, code, tries] {
    auto* w = qobject_cast<ui::KOD_GIR_WIN*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) {
      if (tries > 0) register_code_in_window(file, code, tries - 1);
      else ADD_FAILURE() << "the code-entry window never came";
      return;
    }
    [&] {
      const QList<QTableWidgetItem*> rows = w->BROWSER->findItems(file, Qt::MatchExactly);
      ASSERT_EQ(rows.size(), 1) << file.toStdString();
      w->activateWindow();
      w->BROWSER->setFocus();
      w->BROWSER->setCurrentCell(rows[0]->row(), 0);
      QTest::keyClick(w->BROWSER, Qt::Key_F2);
      auto* editor = w->BROWSER->viewport()->findChild<QLineEdit*>();
      ASSERT_NE(editor, nullptr) << "no cell editor";
      QTest::keyClicks(editor, code);
      QTest::keyClick(editor, Qt::Key_Return);
      QApplication::processEvents();
      QTest::mouseClick(w->PBTAMAM_BUTTON, Qt::LeftButton);
    }();
    if (!w->is_ended()) {
      ADD_FAILURE() << "the code-entry window is still open";
      w->end_dialog(0);
    }
  });
}

} // namespace

// A sample opened, saved under a new name and its code registered with Kod
// Ekle: the formula list shows the open formula's code, also when a code
// registered later comes before it in the list.
TEST_F(SingleWindowTest, FormulaListShowsTheCodeRegisteredForTheOpenFile) {
  shell::StarterData data;
  std::string error;
  ASSERT_TRUE(shell::read_starter(test::source_dir() / "data" / "starter", &data, &error)) << error;
  std::ostringstream log;
  ASSERT_GT(shell::lay_sample_formulas(data.samples, data_folder(), log), 0) << log.str();
  FEEDKDBFSIL(nullptr);
  ASSERT_TRUE(KONTFKODDF(nullptr));  // registers the samples, as the setup does

  ui::SSHELLWINDOW shell;
  shell.resize(1024, 740);
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  c->choose_open = [&](QWidget*) { return QString::fromStdString((data_folder() / "ORNEK1.QXD").string()); };
  shell.menu()->trigger(mixes::sb_id::kOpen);
  ASSERT_EQ(mixes::single_mix().SBDATAFILE, data_folder() / "ORNEK1.QXD");
  EXPECT_EQ(c->combo()->currentText().toStdString(), "    1.- ORNEK1");

  c->choose_save_as = [&](QWidget*, const QString&) { return QString::fromStdString((data_folder() / "BRB2").string()); };
  shell.menu()->trigger(mixes::sb_id::kSaveAs);
  ASSERT_EQ(mixes::single_mix().SBDATAFILE, data_folder() / "BRB2.QXD");
  EXPECT_EQ(c->combo()->currentText().toStdString(), mixes::kComboPlaceholder) << "no code yet";

  register_code_in_window("BRB2.QXD", "BRB-2");
  shell.menu()->trigger(mixes::sb_id::kAddCodes);
  EXPECT_EQ(mixes::KODBUL(data_folder() / "BRB2.QXD", test::scripted_notices()), "BRB-2");
  EXPECT_EQ(c->combo()->currentText().toStdString(), "    1.- BRB-2");

  // A file copied in from outside gets a code that comes first in the list.
  std::filesystem::copy_file(data_folder() / "ORNEK2.QXD", data_folder() / "AA.QXD");
  register_code_in_window("AA.QXD", "AA-1");
  shell.menu()->trigger(mixes::sb_id::kAddCodes);
  EXPECT_EQ(c->combo()->itemText(1).toStdString(), "    1.- AA-1");
  EXPECT_EQ(c->combo()->currentText().toStdString(), "    2.- BRB-2");
  shell.CLOSECHILDREN();  // the shell's own tool bar, with the list
  QApplication::processEvents();
  EXPECT_EQ(c->combo()->currentText().toStdString(), "    2.- BRB-2");
  test::save_screenshot(&shell, "single_mix_code_registered");
  c->FILECLOSE_SB();
  EXPECT_EQ(c->combo()->currentText().toStdString(), mixes::kComboPlaceholder);
}

TEST_F(SingleWindowTest, DataFileDetailRefusesTakenCodes) {
  ASSERT_TRUE(mixes::ADDFEEDKOD("br-01", "", "A.QXD", test::scripted_notices()));
  ui::DATAFILE_DETAY dlg(nullptr);
  EXPECT_EQ(dlg.windowTitle(), "Yeni Veri Dosyası Aç");
  EXPECT_EQ(dlg.CB_HTURU->itemText(0), "<Bir hayvan türü seçiniz>");
  dlg.show();
  test::save_screenshot(&dlg, "single_data_file_detail");
  dlg.SLE_RKODU->setText("BR-01");  // another case: taken
  dlg.code_focused();
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].text, "Bu kodu alan bir karma yem mevcut!");
  dlg.SLE_RKODU->setText("BR-02");
  dlg.code_focused();
  EXPECT_EQ(script->shown().size(), 1u);
  dlg.PBTAMAM();
  EXPECT_FALSE(dlg.is_ended());  // no file name yet
  dlg.SLE_VDADI->setText(" B.QXD ");
  dlg.PBTAMAM();
  ASSERT_TRUE(dlg.is_ended());
  EXPECT_EQ(dlg.SRKODU, "BR-02");
  EXPECT_EQ(dlg.SDATAFILE, "B.QXD");

  // With a preset file name the codes of this session count.
  for (int i = 0; i < 2; ++i) {
    ui::DATAFILE_DETAY preset(nullptr);
    preset.SRKODU = "N-1";
    preset.SDATAFILE = "N.QXD";
    preset.SETDFILE();
    EXPECT_TRUE(preset.SLE_VDADI->isReadOnly());
    preset.code_focused();
  }
  EXPECT_EQ(script->shown().size(), 2u);
  EXPECT_EQ(startup::state().AYENIKODLAR, std::vector<std::string>{"N-1"});
}

TEST_F(SingleWindowTest, AnUnknownIngredientIsPutToTheUserWhenTheFormulaOpens) {
  // The example formula with one ingredient under a name the reference matrix lacks.
  const fs::path file = example();
  formula::ReadResult read;
  {
    DbfTable t;
    ASSERT_TRUE(t.open(file, OpenOptions{true, true}));
    ASSERT_TRUE(formula::read_formula(t, formula::ReadOptions{}, &read));
  }
  formula::Formula f = read.formula;
  const long wheat = f.find_ingredient("Buğday");
  ASSERT_GE(wheat, 0);
  f.ingredients[std::size_t(wheat)].name = "Eski Buğday";
  f.ingredients[std::size_t(wheat)].cells[formula::YMNAME] = formula::pad_right("Eski Buğday", 25);
  f.mark_changed(formula::Formula::kAllParts);
  {
    // Saved as an earlier run saved it: in a change of the data folder.
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(file.parent_path(), &why)) << why;
    ASSERT_TRUE(formula::save_formula_file(file, f, false));
  }

  ui::install_program_windows();
  formula::reader().MATSOURCEFLAG = true;  // "Referans Matris": the open refreshes from the reference tables
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  c->choose_open = [&](QWidget*) { return QString::fromStdString(file.string()); };
  bool asked = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<ui::CB_HSEC*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr) << "no name-matching dialog";
    asked = true;
    EXPECT_EQ(d->windowTitle(), "Yem Maddelerini Eşleştir");
    EXPECT_EQ(d->FT_BM_UN->text(), "Eski Buğday ->\nEşini Seçiniz:");
    d->CB_HSECBOX->setCurrentIndex(d->CB_HSECBOX->findText("Buğday"));
    test::save_screenshot(d, "CB_HSEC_on_open");
    QTest::mouseClick(d->PBTAMAM_BUTTON, Qt::LeftButton);
  });
  EXPECT_TRUE(c->FILEOPEN_SB());
  EXPECT_TRUE(asked);
  EXPECT_EQ(formula::sb().ingredients[std::size_t(wheat)].name, "Buğday");
  EXPECT_EQ(shell.windowTitle(), "ZEVA_Tuvo 1.2 - [Temel İşletme]> ORNEK.QXD");
}

TEST_F(SingleWindowTest, SaveAsksBeforeOverwritingAnotherProgramsChange) {
  const fs::path file = example();
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString(file.string()), "E"));
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     13.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  // Another program saved the file since it was opened here (here only the
  // header's day of last update differs).
  std::string theirs = test::read_file(file);
  theirs[3] = theirs[3] == 1 ? 2 : 1;
  {
    const test::OutsideWrites other_program;
    ASSERT_TRUE(write_file_atomically(file, theirs));
  }

  script->clear();
  script->answer(MsgAnswer::No);
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSave));
  ASSERT_EQ(script->shown().size(), 1u);
  EXPECT_EQ(script->shown()[0].title, "Uyarı...");
  EXPECT_EQ(script->shown()[0].text, formula::changed_on_disk_question({file}));
  EXPECT_EQ(script->shown()[0].icon, MsgIcon::Stop);
  EXPECT_EQ(test::read_file(file), theirs);
  EXPECT_TRUE(formula::sb().LFYMDEG());

  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSave));
  EXPECT_NE(test::read_file(file), theirs);
  EXPECT_EQ(shell.status_text(), "Değişikliklerin kaydı yapıldı...");
  script->answer(MsgAnswer::No);
  c->FILECLOSE_SB();
}

// Every way out of a changed formula asks "… veriler değişti!" with Evet,
// Hayır and İptal; İptal, Escape and the box's close button end the close
// there, and the quit with it: the file stays open in the mode with the price
// just typed into its ingredient window, the shell stays, no exit question
// comes, and the file on disk is as it was until the user saves.
TEST_F(SingleWindowTest, CancellingTheCloseQuestionKeepsTheFileAndItsChanges) {
  const fs::path file = example();
  const fs::path other = example("ORNEK2.QXD");
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  c->DOOPENFILE_SB(QString::fromStdString(file.string()), "E");
  ASSERT_EQ(sm().SBDATAFILE, file);
  sm().hooks.ask = questions_in(&shell);
  const std::string stored = test::read_file(file);
  ui::ScopedScriptedFileDialogs file_dialogs;

  std::vector<test::WayOut> ways{
      {"Kapat", [&] { ASSERT_TRUE(shell.menu()->trigger(874)); }},
      {"Çıkış", [&] { ASSERT_TRUE(shell.menu()->trigger(879)); }},
      {"Aç, another file", [&] {
         file_dialogs->answer(other);
         ASSERT_TRUE(shell.menu()->trigger(873));
       }},
  };
  for (const test::WayOut& w : test::ways_out_of(shell)) ways.push_back(w);
  double price = 13;
  for (const test::WayOut& way : ways) {
    for (const test::Dismissal& no : test::dismissals()) {
      SCOPED_TRACE(std::string(way.how) + ", " + no.how);
      // A price typed into the open ingredient window.
      ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kIngredients));
      auto* ym = qobject_cast<ui::BYM_GIR_WIN*>(shell.GETDWINDOW("BYM_GIR_WIN"));
      ASSERT_NE(ym, nullptr);
      price += 0.25;
      int corn_row = 0;
      for (int r = 1; r <= ym->BROWSER->row_count(); ++r)
        if (ym->BROWSER->cell_text(r, 2).trimmed() == "Mısır") corn_row = r;
      ASSERT_GT(corn_row, 0);
      test::edit_cell(ym->BROWSER, corn_row, 3, QString::number(price, 'f', 2));
      {
        RealBoxes boxes(no.act);
        way.take();
        ASSERT_EQ(boxes.buttons.size(), 1u) << "the close question alone";
        EXPECT_EQ(boxes.buttons[0], (QStringList{"Evet", "Hayır", "İptal"}));
        EXPECT_TRUE(boxes.texts[0].startsWith("ORNEK.QXD Dosyasındaki veriler değişti!"));
      }
      EXPECT_EQ(sm().SBDATAFILE, file);
      const long corn = formula::sb().find_ingredient("Mısır");
      ASSERT_GE(corn, 0);
      EXPECT_EQ(formula::sb().ingredients[std::size_t(corn)].cells[formula::YMPRICE], format_number(price, 11, 3));
      EXPECT_TRUE(formula::sb().any_changed());
      EXPECT_EQ(shell.mode(), ui::SSHELLWINDOW::Mode::SingleMix);
      EXPECT_EQ(shell.menu()->name(), "EMPTYSHELLMENU_SB");
      EXPECT_TRUE(shell.isVisible());
      EXPECT_EQ(test::read_file(file), stored);
    }
  }
  // A session that may not ask saves nothing and keeps the formula as it is.
  {
    RealBoxes boxes([](QMessageBox* mb) { mb->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(shell.session_may_end(false));
    EXPECT_TRUE(boxes.buttons.empty());
  }
  EXPECT_EQ(sm().SBDATAFILE, file);
  EXPECT_TRUE(formula::sb().any_changed());
  EXPECT_EQ(test::read_file(file), stored);
  // Hayır discards and closes.
  RealBoxes boxes([](QMessageBox* mb) { mb->button(QMessageBox::No)->click(); });
  ASSERT_TRUE(shell.menu()->trigger(874));
  EXPECT_TRUE(sm().SBDATAFILE.empty());
  EXPECT_EQ(test::read_file(file), stored);
}

// Enter on "… başka bir programca değiştirildi!" answers Hayır: the other
// program's file stays.
TEST_F(SingleWindowTest, EnterOnTheChangedOnDiskQuestionKeepsTheOtherProgramsFile) {
  const fs::path file = example();
  ui::SSHELLWINDOW shell;
  shell.show();
  shell.SB_SOLUTION();
  ui::SingleMixCommands* c = ui::single_mix_commands(&shell);
  ASSERT_TRUE(c->DOOPENFILE_SB(QString::fromStdString(file.string()), "E"));
  formula::sb().ingredients[0].cells[formula::YMPRICE] = "     13.000";
  formula::sb().mark_changed(formula::Formula::kIngredients);
  std::string theirs = test::read_file(file);
  theirs[3] = theirs[3] == 1 ? 2 : 1;  // another program's save of another day
  {
    const test::OutsideWrites other_program;
    ASSERT_TRUE(write_file_atomically(file, theirs));
  }
  {
    RealBoxes boxes([](QMessageBox* mb) { QTest::keyClick(mb, Qt::Key_Return); });
    ASSERT_TRUE(shell.menu()->trigger(mixes::sb_id::kSave));
    ASSERT_GE(boxes.defaults.size(), 1u);
    EXPECT_EQ(boxes.defaults[0], "Hayır");
  }
  EXPECT_EQ(test::read_file(file), theirs);
  EXPECT_TRUE(formula::sb().LFYMDEG());
  script->answer(MsgAnswer::No);
  c->FILECLOSE_SB();
}
