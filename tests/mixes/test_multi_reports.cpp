// The reports of a solved set, through the shell's report commands: the
// all-formula report and the detailed and summary report of one formula, for
// the current solution and for the saved ones, against reviewed golden files in
// tests/fixtures/reports (ZEVA_UPDATE_GOLDEN=1 rewrites them: review first).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <deque>

#include "common/report_file.h"
#include "formula/formula_object.h"
#include "multi_fixture.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/result_copy.h"
#include "reports/mb_reports.h"
#include "reports/pdf_report.h"
#include "reports/report_text.h"
#include "reports/sb_reporter.h"
#include "support/golden.h"

namespace fs = std::filesystem;
using namespace zeva;
using namespace zeva::shell_test;

namespace {

class MultiReportsTest : public MultiMixTest {
protected:
  void SetUp() override {
    MultiMixTest::SetUp();
    reports::report_context().clock = [] { return reports::ReportClock{"12/12/2026", "10:30:00"}; };
    reports::report_context().producer_lines = [this] { return producer; };
    mm().prompts.choose = [this](WindowHandle, const std::string& caption, const std::vector<std::string>& items) {
      choice_caption = caption;
      choice_items = items;
      const unsigned k = choices.empty() ? 0 : choices.front();
      if (!choices.empty()) choices.pop_front();
      return k;
    };
    mm().prompts.all_formula_data = [this](WindowHandle, mixes::AllFormulaReportData& d) {
      proposed_company = d.company;
      d.format = format;
      d.company = "Örnek Yem Fabrikası";
      d.preparer = "Dr. Ayşe Yılmaz";
      return true;
    };
    mm().prompts.one_formula_data = [this](WindowHandle, reports::RAPORVERI& p) {
      proposed = p;
      p.NRTIPI = ReportType(type);
      p.NFORMAT = type == 2 ? ReportFormat(format) : ReportFormat::None;
      p.CHAZIRX = "Dr. Ayşe Yılmaz";
      p.CKYADIX = "Etlik Yemi";
      p.CSKADIX = "Örnek Yem Fabrikası";
      return true;
    };
    mm().hooks.show_report = [this] { ++shown; };
    mm().hooks.open_pdf = [this](const fs::path& p, std::string*) {
      viewed = p;
      return true;
    };
  }

  // Runs a report command with these choices; returns the text of the last report.
  std::string report(bool current, unsigned choice, int report_type = 1, int report_format = 1) {
    choices = {choice};
    type = report_type;
    format = report_format;
    const int before = shown;
    const bool ok = current ? mm().RAPORAL() : mm().KRAPORAL();
    EXPECT_TRUE(ok);
    if (report_format == 1) {
      EXPECT_EQ(shown, before + 1) << "the report is shown in a pad";
      return test::read_file(last_report().CLASTREPFILE);
    }
    return test::read_file(folder_set().DATAROOT / "PDF_Out" / "pdfteks1.txt");
  }

  std::vector<std::string> producer{
      reports::left("İşletme kodu: Temel", 35) + " " + std::string(35, ' '),
      reports::left("İşletmeci: Örnek Yem Fabrikası", 35) + " " + std::string(35, ' '),
      reports::left("Adres-1: Sanayi Cad. 12", 35) + " " + std::string(35, ' '),
      reports::left("Tel: 0312 000 00 00", 35) + " " + std::string(35, ' '),
  };
  std::deque<unsigned> choices;
  std::string choice_caption;
  std::vector<std::string> choice_items;
  std::string proposed_company;
  reports::RAPORVERI proposed;
  int type = 1, format = 1, shown = 0;
  fs::path viewed;
};

} // namespace

TEST_F(MultiReportsTest, CurrentAndSavedReportsOfASolvedSet) {
  new_set_of_three();
  // Before a solve only the saved solutions can be reported.
  script->clear();
  EXPECT_FALSE(mm().RAPORAL());
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Henüz çoklu çözüm yapılmadı..."}));
  // The silo holds 4 t of soybean meal for the whole set: the solution differs from the saved ones.
  for (auto& r : optimizer::state().set_rows)
    if (formula::trim(r.cells[formula::YMKOD]) == "12") r.cells[formula::YMULIMIT] = "      4.000";
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);

  // The unsaved set's all-formula report is "Adsız.TXT" in the data folder.
  const std::string all_current = report(true, 1);
  EXPECT_EQ(choice_caption, "Rapor Seçimi");
  EXPECT_EQ(choice_items, (std::vector<std::string>{"Tüm Formüller", "BR-1", "BR-2", "BR-3"}));
  EXPECT_EQ(last_report().CLASTREPFILE, (data_folder() / "Adsız.TXT").string());
  test::expect_golden("reports/set_all_current.txt", all_current);

  set_name = "ETLIK";
  script->answer(MsgAnswer::No);  // the formulas are not written
  ASSERT_TRUE(mm().FILESAVE());
  ASSERT_TRUE(mm().set_file_open());

  test::expect_golden("reports/set_formula2_detailed.txt", report(true, 3, 1));
  EXPECT_EQ(last_report().CLASTREPFILE, (data_folder() / "BR2.TXT").string());
  // The report-data dialog proposes the formula's own parameters and the set's units.
  EXPECT_EQ(proposed.CMCAPAX, "1000.00");
  EXPECT_EQ(proposed.CPBIRIX, "Krş");
  EXPECT_EQ(proposed.CABIRIX, "Kg");
  EXPECT_EQ(proposed.NRTIPI, ReportType::Detailed);
  test::expect_golden("reports/set_formula3_summary.txt", report(true, 4, 2));
  EXPECT_EQ(last_report().CLASTREPFILE, (data_folder() / "BR3.TXT").string());

  test::expect_golden("reports/set_all_saved.txt", report(false, 1));
  EXPECT_EQ(last_report().CLASTREPFILE, (data_folder() / "ETLIK_KAYITLI.TXT").string());
  test::expect_golden("reports/set_formula1_detailed_saved.txt", report(false, 2, 1));
  EXPECT_EQ(last_report().CLASTREPFILE, (data_folder() / "BR1_KAYITLI.TXT").string());
  test::expect_golden("reports/set_formula2_summary_saved.txt", report(false, 3, 2));

  // The summary as PDF: its text, then a PDF that qpdf accepts, opened in the viewer.
  const std::string pdf_text = report(true, 2, 2, 2);
  test::expect_golden("reports/set_formula1_summary_pdf.txt", pdf_text);
  ASSERT_EQ(viewed, folder_set().DATAROOT / "PDF_Out" / "ZEVA_Tuvo_Cozum_Sonuclari.pdf");
  std::string out;
  EXPECT_EQ(test::run_capture({"qpdf", "--check", viewed.string()}, &out), 0) << out;

  // Every line holds exactly 100 characters.
  for (const std::string& text : {all_current, pdf_text}) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      EXPECT_EQ(reports::chars(text.substr(start, end - start)), 100u);
      start = end == std::string::npos ? text.size() : end + 1;
    }
  }

  // A cancelled choice or report-data dialog writes nothing.
  const std::string last = last_report().CLASTREPFILE;
  choices = {0};
  EXPECT_FALSE(mm().KRAPORAL());
  mm().prompts.all_formula_data = [](WindowHandle, mixes::AllFormulaReportData&) { return false; };
  choices = {1};
  EXPECT_FALSE(mm().KRAPORAL());
  EXPECT_EQ(last_report().CLASTREPFILE, last);
}

// A row with a lower and an upper limit is two rows of the programme: each line
// of a set formula's report shows its own row's shadow price, as the single-mix
// report does, while the window shows the one the row lies at.
TEST_F(MultiReportsTest, EachLimitOfARowWithTwoShowsItsOwnShadowPrice) {
  new_set_of_three();
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  std::map<std::string, int> checked;
  for (unsigned choice : {2u, 3u, 4u}) {
    const std::string text = report(true, choice, 1);
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
      // "Kod Adı Tip limit value shadow": a limit the value stays off has a shadow price of 0.
      std::istringstream cells(l);
      std::string code, name, type, limit, value, shadow;
      if (!(cells >> code >> name >> type >> limit >> value) || (type != "Üst" && type != "Alt")) continue;
      std::getline(cells, shadow);
      const double v = text_to_number(value), L = text_to_number(limit);
      if (type == "Üst" ? !(v < L - 1e-4) : !(v > L + 1e-4)) continue;
      EXPECT_EQ(reports::trim(shadow), "0.0000") << l;
      ++checked[type];
    }
  }
  EXPECT_GT(checked["Üst"], 0) << "no upper limit that does not bind";
  EXPECT_GT(checked["Alt"], 0) << "no lower limit that does not bind";
}

// On a desktop without a PDF program xdg-open tries its fallbacks for seconds
// before it fails: the user is told when it does, with the file's name.
TEST_F(MultiReportsTest, AViewerThatFailsLateIsReportedWithTheFile) {
  const fs::path bin = test::fresh_dir("viewer");
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\n/bin/sleep 2\nexit 3\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
  auto told = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
  mm().hooks.tell = [told](const Notice& n) {
    std::lock_guard<std::mutex> lock(told->first);
    told->second.push_back(n.text);
  };
  mm().hooks.open_pdf = {};  // the desktop's viewer
  new_set_of_three();
  ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
  report(true, 2, 2, 2);
  const fs::path pdf = folder_set().DATAROOT / "PDF_Out" / "ZEVA_Tuvo_Cozum_Sonuclari.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  auto texts = [told] {
    std::lock_guard<std::mutex> lock(told->first);
    return told->second;
  };
  EXPECT_TRUE(texts().empty()) << "nothing is known yet";
  for (int i = 0; i < 1000 && texts().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  setenv("PATH", saved_path.c_str(), 1);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0].rfind(pdf.string() + " dosyası yazıldı, fakat PDF görüntüleyici açılamadı.", 0), 0u) << texts()[0];
  EXPECT_NE(texts()[0].find("Bu tür belgeleri açacak bir program bulunamadı"), std::string::npos) << texts()[0];
}

TEST_F(MultiReportsTest, AFormulaWithoutSavedSolutionIsReportedAsSuch) {
  new_set_of_three();
  // Formula 2 rebuilt from the formula windows without its saved solution.
  mm().hooks.open_window = [](const std::string&) { return true; };
  mm().choose_set_formula(3);
  for (auto& g : formula::sb().ingredients) g.cells[formula::YMKCOZUM] = formula::blank11();
  formula::sb().changed(0);
  mm().choose_set_formula(1);
  producer.clear();
  const std::string text = report(false, 3, 1);
  EXPECT_NE(text.find("§ ÇÖZÜM DURUMU: Kayıtlı çözüm yok."), std::string::npos) << text;
  EXPECT_EQ(text.find("§ MEVCUT ÇÖZÜM:"), std::string::npos) << text;
  // Without producer lines the file block names the set and the formula.
  EXPECT_NE(text.find("§ DOSYA: Coklu Karma Set Dosyası: Adsız.QEN"), std::string::npos) << text;
  EXPECT_NE(text.find("§ KARMA YEM ADI/KODU: Etlik Yemi (BR-2)"), std::string::npos) << text;
}

// The set solved with 4 t of soybean meal for the whole set, so that its
// solution differs from the formulas' saved ones.
class SavedReports : public MultiReportsTest {
protected:
  void SetUp() override {
    MultiReportsTest::SetUp();
    new_set_of_three();
    for (auto& r : optimizer::state().set_rows)
      if (formula::trim(r.cells[formula::YMKOD]) == "12") r.cells[formula::YMULIMIT] = "      4.000";
    ASSERT_EQ(mm().solve_set(), mixes::SetSolve::Optimal);
    set_name = "ETLIK";
  }
  static const optimizer::UltRow& soybean_meal() {
    for (const auto& r : optimizer::state().set_rows)
      if (formula::trim(r.cells[formula::YMKOD]) == "12") return r.cells;
    static const optimizer::UltRow none;
    return none;
  }
};

// After a save the report of the saved solutions shows what the save wrote, and
// the two reports of the set are two files.
TEST_F(SavedReports, AfterASaveTheSavedReportShowsWhatWasSaved) {
  ASSERT_NE(formula::trim(soybean_meal()[formula::YMKCOZUM]), "4.000");
  script->answer(MsgAnswer::Yes);  // the formulas are written with their shares
  ASSERT_TRUE(mm().FILESAVE());
  const auto& G = optimizer::state();
  EXPECT_EQ(formula::trim(soybean_meal()[formula::YMKCOZUM]), "4.000");
  EXPECT_NEAR(G.NMBKCOZTON, G.NMBCOZTON, 1e-6);
  EXPECT_NEAR(G.NMBKMALIYETI, G.NMBMALIYETI, 0.1) << "the saved shares are rounded to 3 decimals";

  const std::string current = report(true, 1);
  const std::string saved = report(false, 1);
  EXPECT_NE(saved.find("TOPLAM:"), std::string::npos);
  EXPECT_NE(saved.find(reports::num(G.NMBKMALIYETI, 11, 2)), std::string::npos) << saved;
  EXPECT_NE(saved.find(reports::num(G.NMBKCOZTON, 11, 3)), std::string::npos) << saved;
  EXPECT_EQ(test::read_file(data_folder() / "ETLIK.TXT"), current);
  EXPECT_EQ(test::read_file(data_folder() / "ETLIK_KAYITLI.TXT"), saved);
  // A formula's saved report shows its share of the saved solve.
  const std::string formula1 = report(false, 2, 2);
  optimizer::GETSFAFROMMBSOL view(1, formula::sb(), formula::mbset(), formula::mb(), optimizer::state());
  view.GETADATA();
  for (const auto& g : formula::sb().ingredients) {
    const formula::Row& r = g.cells;
    if (formula::is_blank(r[formula::YMACOZUM])) continue;
    EXPECT_NE(formula1.find(reports::right(formula::trim(r[formula::YMACOZUM]), 11)), std::string::npos)
        << formula::trim(r[formula::YMNAME]);
  }
  // The set saved after its solve can still change its formulas' amounts.
  std::string why;
  EXPECT_TRUE(mm().set_amounts({{"BR-1", "12"}, {"BR-2", "20"}, {"BR-3", "5"}}, &why)) << why;
}

// A solution the set changed after is reported as out of date, and a save
// keeps the formulas' saved solutions instead of writing it.
TEST_F(SavedReports, AnOutOfDateSolutionIsSaidSoAndNotSaved) {
  const std::vector<formula::Row> saved_before = formula::row_cells(formula::mbset().AFASOBJARR[0]->ingredients);
  EXPECT_EQ(report(true, 1).find(reports::kOutdatedSolution), std::string::npos);
  // A price changed after the solve, as the all-ingredient window changes it.
  auto& first = *formula::mbset().AFASOBJARR[0];
  first.ingredients[0].cells[formula::YMPRICE] = "     99.000";
  first.mark_changed(formula::Formula::kIngredients);
  first.mark_object_changed();
  formula::mbset().mark_changed();
  optimizer::state().outdate_set_solve();
  EXPECT_NE(report(true, 1).find(reports::kOutdatedSolution), std::string::npos);
  EXPECT_NE(report(true, 2, 1).find(reports::kOutdatedSolution), std::string::npos);
  EXPECT_NE(report(true, 2, 2).find(reports::kOutdatedSolution), std::string::npos);
  EXPECT_EQ(report(false, 1).find(reports::kOutdatedSolution), std::string::npos);

  script->answer(MsgAnswer::Yes);
  ASSERT_TRUE(mm().FILESAVE());
  formula::SFD_MANUPLATION reread(nullptr, "BR1.QXD", "BR-1");
  ASSERT_EQ(reread.RESULT, 1);
  EXPECT_EQ(reread.ingredients[0].cells[formula::YMPRICE], "     99.000");
  ASSERT_EQ(reread.ingredients.size(), saved_before.size());
  for (std::size_t i = 0; i < saved_before.size(); ++i)
    EXPECT_EQ(formula::trim(reread.ingredients[i].cells[formula::YMKCOZUM]), formula::trim(saved_before[i][formula::YMKCOZUM]))
        << formula::trim(saved_before[i][formula::YMNAME]);
}
