#pragma once
// Small formulas for the optimizer, report and shell tests, written the way the
// formula model holds them: rows of text cells, a text matrix, names, stock
// flags and report parameters. For test programs that link the formula library.
#include <memory>
#include <string>
#include <vector>

#include "common/text_numbers.h"
#include "formula/formula_model.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/text_util.h"

namespace zeva::test {

struct Ing {
  std::string name, price, fix = "", min = "", max = "";
  bool stock = true;
  int code = 0;            // 0: numbered 1, 2, ...
  std::string saved = "";  // saved solution in percent, "" for none
};
struct Nut {
  std::string name, fix = "", min = "", max = "";
  std::vector<double> values;  // one per ingredient
  int code = 0;                // 0: numbered 1, 2, ... (above 100 for derived rows: give it)
  std::string unit = "";
};

inline std::string num(const std::string& t) {
  return t.empty() ? std::string(11, ' ') : format_number(text_to_number(t), 11, 4);
}

inline formula::Formula make_formula(const std::vector<Ing>& ings, const std::vector<Nut>& nuts,
                                     const std::string& code = "") {
  formula::Formula f;
  int k = 0;
  for (const Ing& i : ings) {
    formula::Row r = formula::blank_ingredient_row();
    ++k;
    r[formula::YMKOD] = std::to_string(i.code ? i.code : k);
    r[formula::YMNAME] = formula::pad_right(i.name, 25);
    r[formula::YMPRICE] = i.price.empty() ? std::string(11, ' ') : format_number(text_to_number(i.price), 11, 2);
    r[formula::YMFIX] = num(i.fix);
    r[formula::YMLLIMIT] = num(i.min);
    r[formula::YMULIMIT] = num(i.max);
    if (!i.saved.empty()) {
      r[formula::YMKCOZUM] = format_number(text_to_number(i.saved), 11, 3);
      f.LFKCOZUM1 = true;
    }
    f.ingredients.push_back({r, i.name, i.stock});
  }
  int c = 0;
  for (const Nut& n : nuts) {
    formula::Row r = formula::blank_constraint_row();
    ++c;
    r[formula::BMKOD] = std::to_string(n.code ? n.code : c);
    r[formula::BMNAME] = formula::pad_right(n.name, 25);
    r[formula::BMUNIT] = n.unit;
    r[formula::BMFIX] = num(n.fix);
    r[formula::BMLLIMIT] = num(n.min);
    r[formula::BMULIMIT] = num(n.max);
    f.constraints.push_back({r, n.name, n.unit});
    formula::Row m;
    for (size_t j = 0; j < ings.size(); ++j) m.push_back(format_number(j < n.values.size() ? n.values[j] : 0.0, 11, 4));
    f.ACFMATRIX.push_back(m);
  }
  f.AFDEFPARMS = formula::default_parameters();
  f.SFKOD = code;
  return f;
}

// Puts a formula into the open-formula globals with a fresh solve history.
inline void open_formula(const formula::Formula& f) {
  formula::SB_MI_DISABLE(formula::sb());
  formula::GETSFORMULAARRS(formula::sb(), formula::reader(), f);
  formula::sb().take_solve({});
}

// Opens a set of formulas with their production amounts (texts) as the set
// windows leave it: set rows, formula objects and the merged arrays.
inline void open_set_of(const std::vector<formula::Formula>& formulas, const std::vector<std::string>& amounts) {
  auto& set = formula::mbset();
  set = formula::SetDocument{};
  std::vector<const formula::Formula*> list;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const formula::Formula& f = formulas[i];
    auto obj = std::make_shared<formula::SFD_MANUPLATION>();
    static_cast<formula::Formula&>(*obj) = f;
    obj->RESULT = 1;
    set.members.push_back({{f.SFKOD, amounts[i], f.SFKOD + ".QXD", false}, obj});
  }
  for (auto& m : set.members) list.push_back(m.object.get());
  formula::mbset().merged = formula::merge_formulas(list);
}

} // namespace zeva::test
