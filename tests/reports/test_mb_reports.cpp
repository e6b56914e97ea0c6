// The set reports on small views made here: units and labels, the short forms
// without producer lines, rows with two limits, reports without a saved
// solution, report file names. Whole reports of a solved set are compared with
// golden files in tests/shell/test_multi_reports.cpp.
#include <gtest/gtest.h>

#include <cmath>

#include "common/text_numbers.h"
#include "reports/mb_reports.h"
#include "reports/test_pdf_support.h"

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

// The figure a line ends with: its value, its decimals and the character it ends at.
struct Figure {
  double value = 0;
  int decimals = 0;
  std::size_t end = 0;
};
Figure last_figure(const std::string& line) {
  const std::size_t end = line.find_last_not_of(' ');
  const std::size_t begin = line.find_last_of(' ', end) + 1;
  const std::string t = line.substr(begin, end + 1 - begin);
  const std::size_t dot = t.find('.');
  return {text_to_number(t), dot == std::string::npos ? 0 : int(t.size() - dot - 1), chars(line.substr(0, end + 1))};
}

// Every money figure of a report stands for its value to the decimals it shows
// and ends where the others of its column end; no '*' stands in for one.
// `figures`: a text each figure's line holds (the ingredient's name, "TOPLAM:") and the value.
void expect_money(const std::string& text, const std::vector<std::pair<std::string, double>>& figures) {
  EXPECT_EQ(text.find('*'), std::string::npos) << text;
  std::size_t column_end = 0;
  for (const std::string& l : test::pdf::lines_of(text)) EXPECT_EQ(chars(l), kLineWidth) << "\"" << l << "\"";
  for (const auto& [key, value] : figures) {
    std::string line;
    for (const std::string& l : test::pdf::lines_of(text))
      if (l.find(key) != std::string::npos) line = l;
    ASSERT_FALSE(line.empty()) << key << "\n" << text;
    const Figure f = last_figure(line);
    EXPECT_LE(std::fabs(f.value - value), 0.5 * std::pow(10.0, -f.decimals) + std::fabs(value) * 1e-15)
        << key << ": " << value << "\n" << line;
    if (column_end == 0) column_end = f.end;
    EXPECT_EQ(f.end, column_end) << line;
  }
}

// The costs of a set grow past the 11 characters of the reports' cost columns:
// a figure drops decimals as the totals do, and one that does not fit even whole
// widens its column into the line's free end and the name column. The columns
// stay aligned, the lines 100 characters long.
TEST(SetReports, CostsTooWideForTheirColumnStayWhole) {
  struct Case {
    const char* what;
    double amount;      // tons of the formula
    const char* price;  // of both ingredients, TL/Kg
    const char* shown;  // the first ingredient's cost as the detailed report shows it
  };
  const Case cases[] = {
      {"an ordinary formula", 10, "      1.500", "9000.00"},
      {"45,000 t at 9 TL/Kg", 45000, "      9.000", "243000000.0"},
      {"the largest set at the largest price", 9999999.999, "9999999.999", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFormulaView v = formula_view("TL", "Kg");
    v.amount = c.amount;
    for (SetFormulaIngredient& i : v.ingredients) i.price = c.price;
    const double price = text_to_number(c.price);
    const double corn = c.amount * 0.6 * price * 1000, soy = c.amount * 0.4 * price * 1000;
    const double sum = MROUND(corn, 2) + MROUND(soy, 2);
    for (const bool saved : {false, true}) {
      v.saved = saved;
      for (const std::string& text : {formula_detailed_report(v, kClock).text(),
                                      formula_summary_report(v, kClock).report.text(),
                                      formula_summary_report(v, kClock).pdf.text()})
        expect_money(text, {{"Mısır", corn}, {"Soya", soy}, {"TOPLAM:", sum}});
    }
    if (c.shown) {
      EXPECT_TRUE(has(formula_detailed_report(v, kClock).text(), " " + right(c.shown, 11)));
    }

    // The all-formula report prints the cost cells of the set-wide rows, which
    // hold the figures whole, and the set's totals.
    SetReportView all;
    all.currency = "TL";
    all.weight = "Kg";
    const std::string tons = format_number(c.amount * 0.6, 11, 3);
    auto row = [&](const char* code, const char* name, double cost) {
      return std::vector<std::string>{code, name, c.price, "", "", "", tons, "", "", "", tons, "      0.000",
                                      format_whole(cost, 11, 2), format_whole(cost, 11, 2), "       0.00"};
    };
    all.rows = {row("12", "Mısır", corn), row("31", "Soya", soy),
                {"40", "Kepek", "      5.000", "", "", "", "", "", "", "", "", "", "", "", ""}};
    all.current_cost = all.saved_cost = sum;
    for (const bool saved : {false, true}) {
      all.saved = saved;
      const SummaryTexts t = all_formula_report(all, kClock);
      for (const std::string& text : {t.report.text(), t.pdf.text()})
        expect_money(text, {{"Mısır", corn}, {"Soya", soy}, {"TOPLAM:", sum}});
    }
  }
}

} // namespace
} // namespace zeva::reports
