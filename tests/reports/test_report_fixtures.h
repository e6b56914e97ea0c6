#pragma once
// Fixture formulas of the report tests, held the way the formula model holds
// them (rows of text cells, a text matrix), and the fixed report settings.
#include <string>
#include <vector>

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/text_util.h"
#include "reports/report_view.h"

namespace zeva::reports::test {

struct Ing {
  int code;
  std::string name, price, fix = "", min = "", max = "";
  std::string saved = "";  // saved solution in percent, "" for none
  bool stock = true;
};
struct Nut {
  int code;
  std::string name, unit, fix = "", min = "", max = "";
  std::vector<double> values;  // one per ingredient
};

inline std::string cell(const std::string& t, int decimals = 4) {
  return t.empty() ? std::string(11, ' ') : format_number(text_to_number(t), 11, decimals);
}

inline formula::Formula make_formula(const std::vector<Ing>& ings, const std::vector<Nut>& nuts) {
  formula::Formula f;
  for (const Ing& i : ings) {
    formula::Row r = formula::blank_ingredient_row();
    r[formula::YMKOD] = std::to_string(i.code);
    r[formula::YMNAME] = formula::pad_right(i.name, 25);
    r[formula::YMPRICE] = cell(i.price, 2);
    r[formula::YMFIX] = cell(i.fix);
    r[formula::YMLLIMIT] = cell(i.min);
    r[formula::YMULIMIT] = cell(i.max);
    r[formula::YMKCOZUM] = cell(i.saved, 3);
    f.ACFYMGIR.push_back(r);
    f.ACFYMNAME.push_back(i.name);
    f.ALFYMSTK.push_back(i.stock);
    if (!i.saved.empty()) f.LFKCOZUM1 = true;
  }
  for (const Nut& n : nuts) {
    formula::Row r = formula::blank_constraint_row();
    r[formula::BMKOD] = std::to_string(n.code);
    r[formula::BMNAME] = formula::pad_right(n.name, 25);
    r[formula::BMUNIT] = n.unit;
    r[formula::BMFIX] = cell(n.fix);
    r[formula::BMLLIMIT] = cell(n.min);
    r[formula::BMULIMIT] = cell(n.max);
    f.ACFBMGIR.push_back(r);
    f.ACFBMNAME.push_back(n.name);
    f.ACFBMUNIT.push_back(n.unit);
    formula::Row m;
    for (std::size_t j = 0; j < ings.size(); ++j)
      m.push_back(format_number(j < n.values.size() ? n.values[j] : 0.0, 11, 4));
    f.ACFMATRIX.push_back(m);
  }
  f.AFDEFPARMS = formula::default_parameters();
  return f;
}

inline void open_formula(const formula::Formula& f) {
  formula::SB_MI_DISABLE();
  formula::GETSFORMULAARRS(f);
}

// A broiler feed of five ingredients: two-limit calcium row, a ratio row, a row
// without limit, a bran maximum, and an ingredient too dear to enter.
inline formula::Formula small_feed() {
  return make_formula(
      {{12, "MISIR", "5.20", "", "", "", "66.000"},
       {31, "SOYA KUSPESI (%44)", "11.50", "", "", "", "27.500"},
       {17, "BUGDAY KEPEGI", "4.10", "", "", "15", "4.000"},
       {52, "KIREC TASI", "0.80", "", "", "", "2.500"},
       {40, "BALIK UNU", "25.00"}},
      {{1, "AGIRLIK", "Kg", "1", "", "", {1, 1, 1, 1, 1}},
       {2, "HP", "%", "", "18", "", {8.5, 44, 15.5, 0, 62}},
       {3, "ME", "Kcal/Kg", "", "2700", "", {3350, 2230, 1300, 0, 2900}},
       {4, "CA", "%", "", "0.9", "1.2", {0.02, 0.3, 0.12, 38, 5.0}},
       {5, "P", "%", "", "", "", {0.28, 0.65, 1.0, 0, 3.0}},
       {101, "CA/P", "Oran", "", "1.2", "", {0, 0, 0, 0, 0}}});
}

// Protein and energy minima that corn and soy cannot meet together; no saved solution.
inline formula::Formula violated_feed() {
  return make_formula({{12, "MISIR", "5.20"},
                       {31, "SOYA KUSPESI (%44)", "11.50"},
                       {14, "ARPA", "4.60", "", "", "20"},
                       {52, "KIREC TASI", "0.80"}},
                      {{1, "AGIRLIK", "Kg", "1", "", "", {1, 1, 1, 1}},
                       {2, "HP", "%", "", "30", "", {8.5, 44, 11, 0}},
                       {3, "ME", "Kcal/Kg", "", "3000", "", {3350, 2230, 2640, 0}},
                       {4, "CA", "%", "", "", "1.0", {0.02, 0.3, 0.05, 38}}});
}

// A layer feed of many ingredients and rows, with a group and a combination.
formula::Formula long_feed();

// The report settings of the fixtures.
inline RAPORVERI params(int type, int format, const std::string& currency = "Krş", const std::string& unit = "Kg") {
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
