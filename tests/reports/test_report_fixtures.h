#pragma once
// Fixture formulas of the report tests, held the way the formula model holds
// them (rows of text cells, a text matrix), and the fixed report settings.
#include <string>
#include <vector>

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/text_util.h"
#include "reports/report_view.h"
#include "support/formula_builder.h"

namespace zeva::reports::test {

using zeva::test::Ing;
using zeva::test::make_formula;
using zeva::test::Nut;
using zeva::test::open_formula;

// A broiler feed of five ingredients: two-limit calcium row, a ratio row, a row
// without limit, a bran maximum, and an ingredient too dear to enter.
inline formula::Formula small_feed() {
  return make_formula(
      {{"MISIR", "5.20", "", "", "", true, 12, "66.000"},
       {"SOYA KUSPESI (%44)", "11.50", "", "", "", true, 31, "27.500"},
       {"BUGDAY KEPEGI", "4.10", "", "", "15", true, 17, "4.000"},
       {"KIREC TASI", "0.80", "", "", "", true, 52, "2.500"},
       {"BALIK UNU", "25.00", "", "", "", true, 40, ""}},
      {{"AGIRLIK", "1", "", "", {1, 1, 1, 1, 1}, 1, "Kg"},
       {"HP", "", "18", "", {8.5, 44, 15.5, 0, 62}, 2, "%"},
       {"ME", "", "2700", "", {3350, 2230, 1300, 0, 2900}, 3, "Kcal/Kg"},
       {"CA", "", "0.9", "1.2", {0.02, 0.3, 0.12, 38, 5.0}, 4, "%"},
       {"P", "", "", "", {0.28, 0.65, 1.0, 0, 3.0}, 5, "%"},
       {"CA/P", "", "1.2", "", {0, 0, 0, 0, 0}, 101, "Oran"}});
}

// Protein and energy minima that corn and soy cannot meet together; no saved solution.
inline formula::Formula violated_feed() {
  return make_formula({{"MISIR", "5.20", "", "", "", true, 12, ""},
                       {"SOYA KUSPESI (%44)", "11.50", "", "", "", true, 31, ""},
                       {"ARPA", "4.60", "", "", "20", true, 14, ""},
                       {"KIREC TASI", "0.80", "", "", "", true, 52, ""}},
                      {{"AGIRLIK", "1", "", "", {1, 1, 1, 1}, 1, "Kg"},
                       {"HP", "", "30", "", {8.5, 44, 11, 0}, 2, "%"},
                       {"ME", "", "3000", "", {3350, 2230, 2640, 0}, 3, "Kcal/Kg"},
                       {"CA", "", "", "1.0", {0.02, 0.3, 0.05, 38}, 4, "%"}});
}

// A layer feed of many ingredients and rows, with a group and a combination.
formula::Formula long_feed();

// The report settings of the fixtures.
inline RAPORVERI params(ReportType type, ReportFormat format, const std::string& currency = "Krş", const std::string& unit = "Kg") {
  RAPORVERI p;
  p.CMCAPAX = "2500.00";
  p.CPBIRIX = currency;
  p.CABIRIX = unit;
  p.CSKADIX = "ÖRNEK YEM SANAYİ A.Ş.";
  p.CKYADIX = "Etlik Piliç Başlangıç";
  p.CHAZIRX = "Zir. Müh. Ayşe Çelik";
  p.NRTIPI = type;
  p.NFORMAT = format;
  return p;
}

inline std::vector<std::string> producer_lines() {
  auto half = [](const std::string& a, const std::string& b) {
    return formula::pad_right(a, 35) + " " + formula::pad_right(b, 35);
  };
  return {half("İşletme kodu: ORNEK", "Karma yem kodu: EP-01"),
          half("İşletmeci: Örnek Tavukçuluk Ltd.", "Karma yem adı: Etlik Piliç Başlangıç"),
          half("Adres-1: Organize Sanayi Bölgesi", "Dosya adı: KARMA1.QXD"),
          half("Adres-2: 3. Cadde No: 14", ""),
          half("Adres-3: Bandırma / Balıkesir", ""),
          half("Posta kodu: 10200", ""),
          half("Tel: 0266 700 00 00", ""),
          half("Fax: 0266 700 00 01", ""),
          half("e-mail: bilgi@ornek.com.tr", "")};
}

} // namespace zeva::reports::test
