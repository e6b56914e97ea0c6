// The set reports on small views made here: units and labels, the short forms
// without producer lines, rows with two limits, reports without a saved
// solution, report file names. Whole reports of a solved set are compared with
// golden files in tests/shell/test_multi_reports.cpp.
#include <gtest/gtest.h>

#include "reports/mb_reports.h"

namespace zeva::reports {
namespace {

const ReportClock kClock{"01/02/2026", "09:00:00"};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

SetFormulaView formula_view(const std::string& currency, const std::string& weight) {
  SetFormulaView v;
  v.ingredients = {{12, "Mısır", "     10.000", "     60.000"}, {31, "Soya", "     20.000", "     40.000"},
                   {40, "Kepek", "      5.000", std::string(11, ' ')}};
  v.constraints = {{1, "AGIRLIK", "     1.0000", "", "", "     1.0000", "     9.0000"},
                   {3, "HP", "", "     18.000", "     22.000", "    20.0000", "     0.0000"}};
  v.params.CMCAPAX = "500.00";
  v.params.CPBIRIX = currency;
  v.params.CABIRIX = weight;
  v.params.CSKADIX = "Yem A.Ş.";
  v.params.CKYADIX = "Besi";
  v.params.CHAZIRX = "Ali";
  v.code = "B-1";
  v.amount = 10;
  v.data_file = "BESI.QXD";
  v.set_name = "SET";
  v.set_folder = "/veri";
  v.description = "Besi seti";
  v.data_folder = "/veri";
  return v;
}

TEST(SetReports, CostsFollowTheSetsCurrencyAndWeightUnit) {
  struct Case {
    const char* currency;
    const char* weight;
    const char* unit_line;  // price unit and cost label as the header shows them
    const char* soy_cost;   // 4 t of soy at 20.000
  };
  const Case cases[] = {
      {"Krş", "Kg", "Krş/Kg", "800.00"},
      {"Cent", "Kg", "Cent/Kg", "800.00"},
      {"$", "Kg", "$/Kg", "80000.00"},
      {"TL", "Ton", "TL/Ton", "80.00"},
      {"", "", "Krş/Kg", "800.00"},
  };
  for (const Case& c : cases) {
    const SetFormulaView v = formula_view(c.currency, c.weight);
    const std::string label = std::string(c.currency) == "Cent" || std::string(c.currency) == "$" ? "$" : "TL";
    for (const std::string& text :
         {formula_detailed_report(v, kClock).text(), formula_summary_report(v, kClock).report.text()}) {
      EXPECT_TRUE(has(text, c.unit_line)) << c.currency << c.weight << "\n" << text;
      EXPECT_TRUE(has(text, centre("Ton", 12) + " " + centre(label, 11))) << c.currency << c.weight << "\n" << text;
      EXPECT_TRUE(has(text, "4.000 " + right(c.soy_cost, 11))) << c.currency << c.weight << "\n" << text;
    }
  }
  // The all-formula report labels its costs by the same rule.
  SetReportView all;
  all.currency = "$";
  all.weight = "Kg";
  all.rows = {{"12", "Mısır", "     10.000", "", "", "", "      6.000", "", "", "", "      6.000", "", "   60000.00",
               "   60000.00", ""}};
  const std::string text = all_formula_report(all, kClock).report.text();
  EXPECT_TRUE(has(text, centre("$/Kg", 11) + " " + centre("Ton", 11))) << text;
  EXPECT_TRUE(has(text, centre("Ton", 12) + " " + centre("$", 12))) << text;
}

TEST(SetReports, RowsLimitsAndShortForms) {
  SetFormulaView v = formula_view("Krş", "Kg");
  const std::string detailed = formula_detailed_report(v, kClock).text();
  // A row with a minimum and a maximum gives two lines, the minimum first; the
  // unpriced row without a share is left out.
  const auto alt = detailed.find("  3 HP                          Alt         18.000");
  const auto ust = detailed.find("  3 HP                          Üst         22.000");
  EXPECT_NE(alt, std::string::npos) << detailed;
  EXPECT_NE(ust, std::string::npos) << detailed;
  EXPECT_LT(alt, ust);
  EXPECT_FALSE(has(detailed, "Kepek"));
  EXPECT_TRUE(has(detailed, "Birim Maliyet = 14.000 Krş/Kg"));
  // No producer lines: the file block, and the feed name with the formula code.
  EXPECT_TRUE(has(detailed, "        § DOSYA: Çoklu Karma Set Dosyası: SET.QEN"));
  EXPECT_TRUE(has(detailed, "                 Veri/Rapor Dosyası Dizini: /veri"));
  EXPECT_TRUE(has(detailed, "        § KARMA YEM ADI/KODU: Besi (B-1)"));
  const SummaryTexts summary = formula_summary_report(v, kClock);
  EXPECT_TRUE(has(summary.pdf.text(), "        § KARMA YEM ADI (Kodu): Besi (B-1)"));
  EXPECT_FALSE(has(summary.pdf.text(), "ZEVA_Tuvo S 1.2")) << "the PDF text has no title block";
  EXPECT_EQ(summary.date_line, "Tarih: 01/02/2026  Saat: 09:00:00");

  // A solve without optimum says so; a saved view without a saved solution says so and stops.
  // Its values are no mix: the report lists the broken limits, never amounts,
  // mixer entries, costs or totals.
  v.optimum = false;
  v.unmet = {"HP (Alt)", "Premiks (Sabit)"};
  for (const std::string& text : {formula_detailed_report(v, kClock).text(), formula_summary_report(v, kClock).report.text()}) {
    EXPECT_TRUE(has(text, "Optimum Çözüm Bulunamadı")) << text;
    EXPECT_TRUE(has(text, "§ KARŞILANAMAYAN SINIRLIKLAR:")) << text;
    EXPECT_TRUE(has(text, "          Premiks (Sabit)")) << text;
    for (const char* none : {"Seçilen Yem Maddeleri", "TOPLAM:", "MALİYET DURUMU", "Mikser", "§ SINIRLIKLAR:"})
      EXPECT_FALSE(has(text, none)) << none << "\n" << text;
  }
  {
    SetReportView all;
    all.optimum = false;
    all.unmet = {"Set geneli - Buğday (Sabit)", "B-1 formülü - HP (Alt)"};
    all.rows = {{"12", "Mısır", "     10.000", "", "", "", "      6.000", "", "", "", "", "", "     60.000", "", ""}};
    all.current_tons = 6;
    const std::string text = all_formula_report(all, kClock).report.text();
    EXPECT_TRUE(has(text, "       B-1 formülü - HP (Alt)")) << text;
    for (const char* none : {"Mısır", "TOPLAM:", "A.Çözüm"}) EXPECT_FALSE(has(text, none)) << none << "\n" << text;
  }
  v.unmet.clear();
  v.saved = true;
  v.has_solution = false;
  const std::string none = formula_detailed_report(v, kClock).text();
  EXPECT_TRUE(has(none, "§ ÇÖZÜM DURUMU: Kayıtlı çözüm yok."));
  EXPECT_FALSE(has(none, "§ SINIRLIKLAR:"));
  SetReportView all;
  all.saved = true;
  all.rows = {{"12", "Mısır", "     10.000", "", "", "", "      6.000", "", "", "", std::string(11, ' '), "", "", "", ""}};
  const std::string saved_all = all_formula_report(all, kClock).report.text();
  EXPECT_TRUE(has(saved_all, "kayıtlı bir çözüm bulunmuyor")) << saved_all;
  EXPECT_TRUE(has(saved_all, "       ÇOKLU KARMA KODU:")) << "short form without the § mark";
}

// A solve the optimizer could not certify is no sign of limits that cannot be met:
// every report says the optimizer did not reach a trustworthy answer instead.
TEST(SetReports, AnEndingThatCouldNotBeCertifiedIsNotCalledInfeasible) {
  const std::string limits = "Sınırlık ve imkanlari kontrol ediniz";
  const std::string untrusted = "Optimizasyon güvenilir bir çözüme ulaşamadı; bulunan değerler kullanılmamalı...";
  SetFormulaView v = formula_view("Krş", "Kg");
  SetReportView all;
  all.rows = {{"12", "Mısır", "     10.000", "", "", "", "      6.000", "", "", "", "      6.000", "", "", "", ""}};
  for (const bool uncertain : {false, true}) {
    v.optimum = all.optimum = false;
    v.uncertain = all.uncertain = uncertain;
    const std::vector<std::string> texts = {formula_detailed_report(v, kClock).text(),
                                            formula_summary_report(v, kClock).report.text(),
                                            all_formula_report(all, kClock).report.text()};
    for (const std::string& text : texts) {
      EXPECT_EQ(has(text, limits), !uncertain) << text;
      EXPECT_EQ(has(text, untrusted), uncertain) << text;
    }
    EXPECT_EQ(has(texts[0], "§ ÇÖZÜM DURUMU: Güvenilir Çözüm Bulunamadı."), uncertain) << texts[0];
  }
}

TEST(SetReports, ReportFilesAreSingleNamesInTheDataFolder) {
  EXPECT_EQ(formula_report_file("/veri", "BESI.QXD"), std::filesystem::path("/veri/BESI.TXT"));
  EXPECT_EQ(formula_report_file("/veri", "BESI.V2.QXD"), std::filesystem::path("/veri/BESI.V2.TXT"));
  EXPECT_EQ(formula_report_file("/veri", "BESI"), std::filesystem::path("/veri/BESI.TXT"));
  EXPECT_TRUE(formula_report_file("/veri", "../BESI.QXD").empty());
  EXPECT_TRUE(formula_report_file("/veri", "alt/BESI.QXD").empty());
  SetReportView v;
  v.data_folder = "/veri";
  EXPECT_EQ(all_formula_report_file(v), std::filesystem::path("/veri/Adsız.TXT"));
  v.set_name = "ETLIK";
  EXPECT_EQ(all_formula_report_file(v), std::filesystem::path("/veri/ETLIK.TXT"));
}

} // namespace
} // namespace zeva::reports
