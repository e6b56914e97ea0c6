// The report-data dialog of the single-formula reports: what it proposes, how
// its choices couple, what it hands back and stores, and the whole report road
// from the solve through the dialog to the report file beside the data file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "shared_tables/farm_table.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/report_file.h"
#include "common/text_numbers.h"
#include "formula/text_util.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "reports/sb_reporter.h"
#include "reports/ui/report_data_dialog.h"
#include "support/screenshot.h"
#include "support/window_keys.h"
#include "support/test_env.h"

namespace zeva::ui {
namespace {

namespace fm = zeva::formula;

std::string p11(const std::string& s) { return std::string(11 - s.size(), ' ') + s; }

// A formula with the given report parameters (elements 2..7) and a clear flag.
fm::Formula formula_with(const std::string& capa, const std::string& cur, const std::string& wt,
                         const std::string& company = "", const std::string& feed = "",
                         const std::string& prep = "") {
  fm::Formula f;
  f.AFDEFPARMS = fm::default_parameters();
  f.AFDEFPARMS[fm::PRM_MIXER] = capa;
  f.AFDEFPARMS[fm::PRM_CURRENCY] = cur;
  f.AFDEFPARMS[fm::PRM_WEIGHT] = wt;
  f.AFDEFPARMS[fm::PRM_COMPANY] = company;
  f.AFDEFPARMS[fm::PRM_FEED] = feed;
  f.AFDEFPARMS[fm::PRM_PREPARER] = prep;
  return f;
}

// Types into an edit as the user does (key events, so textEdited fires).
void type_into(QLineEdit* e, const QString& text) {
  e->selectAll();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(e, &del);
  for (QChar c : text) {
    QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(e, &k);
  }
}

struct ReportDataDialog : ::testing::Test {
  ScopedScriptedMessages msgs;
  void SetUp() override { producer_globals() = ProducerGlobals{}; }
};

TEST_F(ReportDataDialog, ProposesTheFormulasParameters) {
  producer_globals().CPRODUCER = "Örnek Tavukçuluk";
  producer_globals().CFEEDNAME = "Yumurta Tavuğu";
  fm::Formula f = formula_with("    2500.00", "Cent", "Ton", "", "", "Ayşe");
  KYPARMGIR_WIN_SB dlg(nullptr, f);
  dlg.show();
  zeva::test::save_screenshot(&dlg, "report_data_dialog");
  EXPECT_EQ(dlg.windowTitle(), "Rapor Verileri");
  EXPECT_EQ(dlg.MIXCAPA->text(), "    2500.00");
  EXPECT_EQ(dlg.GETPARBIR(), "Cent");
  EXPECT_EQ(dlg.GETAGIRBIR(), "Ton");
  EXPECT_EQ(dlg.CB_PARBIR->count(), 4);
  EXPECT_EQ(dlg.SLE_SKADI->text(), "Örnek Tavukçuluk");  // empty company: the farm's producer
  EXPECT_EQ(dlg.SLE_KYADI->text(), "Yumurta Tavuğu");
  EXPECT_EQ(dlg.SLE_HAZIR->text(), "Ayşe");
  EXPECT_TRUE(dlg.RB_DETAY->isChecked());
  EXPECT_TRUE(dlg.RB_TEKST->isChecked());
  EXPECT_FALSE(dlg.RB_TEKST->isEnabled());
  EXPECT_FALSE(dlg.RB_PDF->isEnabled());

  fm::Formula g = formula_with("    1000.00", "EUR", "lb", "Firma", "Yem");
  KYPARMGIR_WIN_SB other(nullptr, g);
  EXPECT_EQ(other.GETPARBIR(), "Krş");  // not in the list: the first item
  EXPECT_EQ(other.GETAGIRBIR(), "Kg");
  EXPECT_EQ(other.SLE_SKADI->text(), "Firma");
}

// Tab from the mixer's capacity goes down the dialog as it stands: the money and weight lists
// come before the texts, and OK and Cancel after the report's type and format.
TEST_F(ReportDataDialog, TabGoesDownTheFieldsThenToTheButtons) {
  fm::Formula f = formula_with("    1000.00", "TL", "Kg", "Firma", "Yem");
  KYPARMGIR_WIN_SB dlg(nullptr, f);
  const QStringList visited = zeva::test::tab_walk(dlg.MIXCAPA, 8);
  // (a detailed report has no format to choose: its buttons are off and Tab passes them)
  EXPECT_EQ(visited, QStringList({"CB_PARBIR", "CB_AGRBIR", "SLE_SKADI", "SLE_KYADI", "SLE_HAZIR", "RB_DETAY",
                                  "PBTAMAM", "PBIPTAL"}))
      << visited.join(", ").toStdString();
}

// Report type and format as the radio buttons leave them.
TEST_F(ReportDataDialog, TypeAndFormatFollowTheRadioButtons) {
  struct Case {
    std::vector<const char*> clicks;
    ReportType type;
    ReportFormat format;
  } cases[] = {
      {{}, ReportType::Detailed, ReportFormat::None},
      {{"ozet"}, ReportType::Summary, ReportFormat::Text},
      {{"ozet", "pdf"}, ReportType::Summary, ReportFormat::Pdf},
      {{"ozet", "pdf", "detay"}, ReportType::Detailed, ReportFormat::None},  // a detailed report is never PDF
      {{"ozet", "pdf", "tekst"}, ReportType::Summary, ReportFormat::Text},
  };
  for (const Case& c : cases) {
    fm::Formula f = formula_with("    1000.00", "Krş", "Kg");
    KYPARMGIR_WIN_SB dlg(nullptr, f);
    for (const char* b : c.clicks) {
      const std::string n = b;
      QRadioButton* r = n == "ozet" ? dlg.RB_OZET : n == "pdf" ? dlg.RB_PDF : n == "tekst" ? dlg.RB_TEKST : dlg.RB_DETAY;
      r->setChecked(true);
      dlg.BUTTONCLICK(r);
    }
    if (c.format == ReportFormat::Pdf) zeva::test::save_screenshot(&dlg, "report_data_dialog_pdf");
    dlg.PBTAMAM();
    SCOPED_TRACE(c.clicks.size());
    EXPECT_EQ(dlg.NRTIPI, c.type);
    EXPECT_EQ(dlg.NFORMAT, c.format);
    EXPECT_EQ(dlg.RB_PDF->isEnabled(), c.type == ReportType::Summary);
  }
}

// The capacity as the field is left: 2 decimals, the default for an empty
// field. What is no number above 0 is refused in a box naming it, and the field
// keeps the capacity it held (every mixer amount of the report comes from it).
TEST_F(ReportDataDialog, CapacityIsNormalisedOrRefusedWhenTheFieldIsLeft) {
  const struct {
    QString typed;
    const char* shown;    // nullptr: refused
    const char* refusal;  // the box
  } cases[] = {{"1500,5", "1500.50", nullptr},
               {"", "1000.00", nullptr},
               {"0012.345", "12.34", nullptr},
               {"1.250,50", "1250.50", nullptr},
               {"abc", nullptr, "Girilen değer bir sayı değil: abc"},
               {"0", nullptr, "Mikser kapasitesi sıfırdan büyük bir sayı olmalıdır: 0"},
               {"-250", nullptr, "Bu hücreye eksi değer girilemez: -250"},
               {"TL", nullptr, "Girilen değer bir sayı değil: TL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    msgs->clear();
    fm::Formula f = formula_with("     750.00", "Krş", "Kg");
    KYPARMGIR_WIN_SB dlg(nullptr, f);
    dlg.show();
    type_into(dlg.MIXCAPA, c.typed);
    EXPECT_EQ(dlg.EDITFOCUSCHANGE(), c.shown != nullptr);
    QApplication::processEvents();  // a refusal's box comes from the queue
    const std::string shown = p11(c.shown ? c.shown : "750.00");
    EXPECT_EQ(dlg.MIXCAPA->text().toStdString(), shown);
    EXPECT_EQ(msgs->texts(), c.refusal ? std::vector<std::string>{std::string(c.refusal) + ": önceki değer korundu."}
                                       : std::vector<std::string>{});
    dlg.PBTAMAM();
    EXPECT_EQ(dlg.CMCAPAX, fm::trim(shown));
  }
}

// A capacity the reports cannot use ("TL" from a damaged file) is not proposed;
// the report gets the default without the user touching the field.
TEST_F(ReportDataDialog, StoredCapacityThatIsNoPositiveNumberIsNotProposed) {
  fm::Formula f = formula_with("TL", "Krş", "Kg");
  KYPARMGIR_WIN_SB dlg(nullptr, f);
  EXPECT_EQ(dlg.MIXCAPA->text().toStdString(), p11("1000.00"));
  dlg.PBTAMAM();
  EXPECT_EQ(dlg.CMCAPAX, "1000.00");
}

// The currency and weight unit are the report's: the formula keeps those its
// prices were entered in, so its figures never change their meaning.
TEST_F(ReportDataDialog, EditedAnswersAreTrimmedAndStoredBack) {
  fm::Formula f = formula_with("    1000.00", "Krş", "Kg", "Eski Firma");
  KYPARMGIR_WIN_SB dlg(nullptr, f);
  type_into(dlg.SLE_SKADI, "  Yem, Un ve Gıda A.Ş.  ");
  EXPECT_TRUE(f.LFPARMDEG());
  dlg.CB_PARBIR->setCurrentIndex(1);
  dlg.CB_AGRBIR->setCurrentIndex(1);
  dlg.PBTAMAM();
  EXPECT_EQ(dlg.result_code(), 1);
  EXPECT_EQ(dlg.CSKADIX, "Yem  Un ve Gıda A.Ş.");
  EXPECT_EQ(dlg.CPBIRIX, "TL");
  EXPECT_EQ(dlg.CABIRIX, "Ton");
  EXPECT_EQ(f.AFDEFPARMS[fm::PRM_COMPANY], "Yem  Un ve Gıda A.Ş.");
  EXPECT_EQ(f.AFDEFPARMS[fm::PRM_CURRENCY], "Krş");
  EXPECT_EQ(f.AFDEFPARMS[fm::PRM_WEIGHT], "Kg");
  EXPECT_EQ(f.AFDEFPARMS[fm::PRM_MIXER], "1000.00");
  EXPECT_EQ(f.AFDEFPARMS[fm::PRM_KIND], "K");  // elements 1 and 8 untouched
}

// Prices in TL money cannot be reported in $ money: there is no rate between them.
TEST_F(ReportDataDialog, AReportInAnotherMoneyIsRefused) {
  struct Case {
    const char *currency, *weight;
    int chosen;  // in "Krş", "TL", "Cent", "$"
    const char* refusal;
  } const cases[] = {
      {"Krş", "Kg", 3, "Fiyatlar Krş/Kg olarak girilmiş: rapor Krş veya TL cinsinden hazırlanabilir!"},
      {"TL", "Ton", 2, "Fiyatlar TL/Ton olarak girilmiş: rapor Krş veya TL cinsinden hazırlanabilir!"},
      {"$", "Kg", 0, "Fiyatlar $/Kg olarak girilmiş: rapor Cent veya $ cinsinden hazırlanabilir!"},
      {"Cent", "Kg", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currency);
    msgs->clear();
    fm::Formula f = formula_with("    1000.00", c.currency, c.weight);
    KYPARMGIR_WIN_SB dlg(nullptr, f);
    dlg.show();
    dlg.CB_PARBIR->setCurrentIndex(c.chosen);
    QTest::mouseClick(dlg.PB_TAMAM, Qt::LeftButton);
    if (!c.refusal) {
      EXPECT_TRUE(dlg.is_ended());
      EXPECT_TRUE(msgs->shown().empty());
      continue;
    }
    EXPECT_FALSE(dlg.is_ended());
    ASSERT_EQ(msgs->shown().size(), 1u);
    EXPECT_EQ(msgs->shown()[0].title, "Uyarı...");
    EXPECT_EQ(msgs->shown()[0].text, c.refusal);
  }
}

TEST_F(ReportDataDialog, ChoosingFromTheListsAloneStoresNothing) {
  fm::Formula f = formula_with("    1000.00", "Krş", "Kg");
  const fm::Texts before = f.AFDEFPARMS;
  KYPARMGIR_WIN_SB dlg(nullptr, f);
  dlg.CB_PARBIR->setCurrentIndex(1);
  dlg.PBTAMAM();
  EXPECT_EQ(dlg.CPBIRIX, "TL");  // the report uses the new currency
  EXPECT_FALSE(f.LFPARMDEG());
  EXPECT_EQ(f.AFDEFPARMS, before);
}

// Cancel drops the dialog's own edits but keeps a change made before it.
TEST_F(ReportDataDialog, CancelDropsOnlyTheDialogsOwnChanges) {
  for (int run = 0; run < 4; ++run) {
    const bool changed_before = run & 1, close_box = run & 2;
    fm::Formula f = formula_with("    1000.00", "Krş", "Kg");
    if (changed_before) f.mark_changed(fm::Formula::kParameters);
    else f.clear_changed(fm::Formula::kParameters);
    const fm::Texts before = f.AFDEFPARMS;
    KYPARMGIR_WIN_SB dlg(nullptr, f);
    type_into(dlg.SLE_HAZIR, "Başka Biri");
    if (close_box) dlg.reject();  // Escape and the close box end here
    else dlg.PBIPTAL();
    EXPECT_EQ(dlg.result_code(), 0);
    EXPECT_EQ(f.LFPARMDEG(), changed_before);
    EXPECT_EQ(f.AFDEFPARMS, before);
  }
}

// The shell's solve: the optimizer asks for the report data through the dialog,
// and the report lands beside the data file.
TEST_F(ReportDataDialog, ReportModeSolveWritesTheReportBesideTheDataFile) {
  std::filesystem::path dir = zeva::test::fresh_dir("solve");
  std::filesystem::path data = dir / "YUMURTA.QXD";
  folder_set().DATAFOLDER = dir;
  folder_set().DATAROOT = dir;
  auto& ctx = reports::report_context();
  ctx = reports::ReportContext{};
  ctx.open_data_file = [&] { return data; };
  ctx.producer_lines = [] { return std::vector<std::string>{}; };
  install_report_data_dialog();

  fm::Formula f = formula_with("    1000.00", "TL", "Ton", "Firma", "Yem", "Hazırlayan");
  auto add_ing = [&](const char* code, const char* name, const char* price) {
    fm::Row r = fm::blank_ingredient_row();
    r[fm::YMKOD] = code;
    r[fm::YMNAME] = fm::pad_right(name, 25);
    r[fm::YMPRICE] = format_number(text_to_number(price), 11, 2);
    f.ingredients.push_back({r, name, true});
  };
  add_ing("12", "MISIR", "5.20");
  add_ing("31", "SOYA", "11.50");
  auto add_row = [&](const char* code, const char* name, const char* mn, std::vector<double> v) {
    fm::Row r = fm::blank_constraint_row();
    r[fm::BMKOD] = code;
    r[fm::BMNAME] = fm::pad_right(name, 25);
    if (std::string(name) == "AGIRLIK") r[fm::BMFIX] = p11("1.0000");
    else r[fm::BMLLIMIT] = format_number(text_to_number(mn), 11, 4);
    f.constraints.push_back({r, name, "%"});
    fm::Row m;
    for (double x : v) m.push_back(format_number(x, 11, 4));
    f.ACFMATRIX.push_back(m);
  };
  add_row("1", "AGIRLIK", "", {1, 1});
  add_row("2", "HP", "20", {8, 44});
  fm::SB_MI_DISABLE(fm::sb());
  fm::GETSFORMULAARRS(fm::sb(), fm::reader(), f);

  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<KYPARMGIR_WIN_SB*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    zeva::test::save_screenshot(dlg, "report_data_dialog_solve");
    dlg->RB_OZET->setChecked(true);
    dlg->BUTTONCLICK(dlg->RB_OZET);
    dlg->PBTAMAM();
  });
  mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::Report);
  reports::RAPORVERI asked;
  ASSERT_TRUE(reports::PARMGIR(nullptr, &asked));
  EXPECT_EQ(asked.NRTIPI, ReportType::Summary);
  EXPECT_EQ(asked.NFORMAT, ReportFormat::Text);
  opt.finish();
  {
    // Written as the report command writes it: in a change of its folder.
    FolderChange change;
    std::string why;
    ASSERT_TRUE(change.begin(dir, &why)) << why;
    ASSERT_TRUE(reports::write_solve_report(opt, formula::sb(), asked, nullptr));
  }
  ASSERT_EQ(opt.RESULT(), 1);
  std::filesystem::path report = dir / "YUMURTA.TXT";
  ASSERT_TRUE(std::filesystem::exists(report));
  EXPECT_EQ(last_report().CLASTREPFILE, report.string());
  std::ifstream in(report);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("§ ÇÖZÜM SONUÇLARI:"), std::string::npos);
  EXPECT_NE(ss.str().find("Karma Yem Adı: Yem"), std::string::npos);

  // Cancel: no report, RESULT 0.
  std::filesystem::remove(report);
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<KYPARMGIR_WIN_SB*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->PBIPTAL();
  });
  mixes::SB_ROPTIMIZER cancelled(nullptr, optimizer::SolveMode::Report);
  EXPECT_FALSE(reports::PARMGIR(nullptr, &asked));
  EXPECT_EQ(cancelled.RESULT(), 0);
  EXPECT_FALSE(std::filesystem::exists(report));

  ctx = reports::ReportContext{};
}

} // namespace
} // namespace zeva::ui
