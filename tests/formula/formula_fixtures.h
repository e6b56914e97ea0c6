#pragma once
// Small formulas for the formula tests, built in memory and written with our
// writer, plus reference data served by fake loaders and a scripted name matcher.
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "formula/reference_data.h"
#include "formula/text_util.h"
#include "platform/message_service.h"
#include "support/test_env.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zeva::formula::fixtures {

inline std::string num(double v, int dec = 4) { return format_number(v, 11, dec); }

// One part (name, formula code, unit) of every merged row, in order.
template <class Merged>
Texts merged_parts(const std::vector<Merged>& rows, std::string Merged::*part) {
  return record_fields(rows, part);
}

// The stock flags / the units of a formula's rows, in order.
inline Flags stock_flags(const std::vector<FormulaIngredient>& rows) {
  return record_fields(rows, &FormulaIngredient::in_stock);
}
inline Texts row_units(const std::vector<FormulaConstraint>& rows) { return record_fields(rows, &FormulaConstraint::unit); }

// The boxes shown so far, one "title|text" line each.
inline std::string boxes(const ScriptedMessages& s) {
  std::string t;
  for (const auto& b : s.shown()) t += b.title + "|" + b.text + "\n";
  return t;
}
// The same for notices handed back instead of shown.
inline std::string boxes(const std::vector<Notice>& notices) {
  std::string t;
  for (const auto& b : notices) t += b.title + "|" + b.text + "\n";
  return t;
}
inline std::string boxes(const Notice& n) { return boxes(std::vector<Notice>{n}); }

inline Row ym(int code, const std::string& name, double price, const std::string& lo = "", const std::string& hi = "",
              const std::string& saved = "") {
  Row r = blank_ingredient_row();
  set_row_code(r, code);
  r[YMNAME] = pad_right(name, 30);
  r[YMPRICE] = num(price, 3);
  if (!lo.empty()) r[YMLLIMIT] = std::string(11 - lo.size(), ' ') + lo;
  if (!hi.empty()) r[YMULIMIT] = std::string(11 - hi.size(), ' ') + hi;
  if (!saved.empty()) r[YMKCOZUM] = std::string(11 - saved.size(), ' ') + saved;
  return r;
}

inline Row bm(int code, const std::string& name, const std::string& unit, const std::string& lo = "",
              const std::string& hi = "", const std::string& saved = "") {
  Row r = blank_constraint_row();
  set_row_code(r, code);
  r[BMNAME] = pad_right(name, 25);
  r[BMUNIT] = pad_right(unit, 11);
  if (!lo.empty()) r[BMLLIMIT] = std::string(11 - lo.size(), ' ') + lo;
  if (!hi.empty()) r[BMULIMIT] = std::string(11 - hi.size(), ' ') + hi;
  if (!saved.empty()) r[BMKCOZUM] = std::string(11 - saved.size(), ' ') + saved;
  return r;
}

// A formula of `ny` ingredients and the rows given; matrix cell (j, i) = (j+1)*10 + i + 1.
inline Formula make_formula(const std::vector<Row>& ings, const std::vector<Row>& rows) {
  Formula f;
  for (const Row& r : ings) f.ingredients.push_back({r, trim(r[YMNAME]), true});
  for (const Row& r : rows) f.constraints.push_back({r, trim(r[BMNAME]), trim(r[BMUNIT])});
  for (std::size_t j = 0; j < rows.size(); ++j) {
    Row m;
    for (std::size_t i = 0; i < ings.size(); ++i) m.push_back(num(double((j + 1) * 10 + i + 1)));
    f.ACFMATRIX.push_back(m);
  }
  f.AFDEFPARMS = default_parameters();
  return f;
}

// Corn, soy and wheat with AGIRLIK, KM, HP; every row carries a saved solution.
inline Formula small_formula() {
  return make_formula({ym(1, "Mısır", 5.5, "", "60.000", "50.000"), ym(2, "Soya Küspesi", 9.25, "10.000", "", "30.000"),
                       ym(3, "Buğday", 4.75, "", "", "20.000")},
                      {bm(1, "AGIRLIK", "%", "", "", "100.0000"), bm(2, "KM", "%", "88.0000", "", "88.5000"),
                       bm(3, "HP", "%", "18.0000", "22.0000", "19.0000")});
}

inline void set_all_changed(Formula& f) { f.mark_changed(Formula::kAllParts); }

// Writes f as a new data file (all parts), as a save of the program writes
// it: in a change of its folder.
inline bool write_file(const std::filesystem::path& p, Formula f, bool solved = false) {
  set_all_changed(f);
  const test::Writing change(p.parent_path());
  return save_formula_file(p, f, solved);
}

inline bool read_file(const std::filesystem::path& p, ReadResult* out, bool from_reference = false) {
  DbfTable t;
  if (!t.open(p, OpenOptions{true, false})) return false;
  ReadOptions o;
  o.from_reference = from_reference;
  return read_formula(t, o, out);
}

// Runs a python snippet with the system python; returns its standard output.
inline std::string python(const std::string& code, int* rc = nullptr) {
  std::filesystem::path script = test::fresh_dir("py") / "s.py";
  std::ofstream(script) << code;
  std::string out;
  int r = test::run_capture({test::system_python(), script.string()}, &out);
  if (rc) *rc = r;
  return out;
}

// Reference data for the refresh and the lookups.
struct FakeReference {
  ReferenceMatrix matrix;
  NutrientDefinitions defs;
  bool matrix_ok = true, defs_ok = true;
  int matrix_loads = 0;

  void install() {
    set_reference_loaders(
        [this](ReferenceMatrix& m) {
          ++matrix_loads;
          if (!matrix_ok) return false;
          m = matrix;
          return true;
        },
        [this](NutrientDefinitions& d) {
          if (!defs_ok) return false;
          d = defs;
          return true;
        });
  }
  ~FakeReference() { set_reference_loaders(nullptr, nullptr); }

  void nutrient(int kod, const std::string& abbr, const std::string& unit) {
    matrix.fields.push_back(abbr);
    defs.push_back({kod, abbr, pad_right(unit, 11)});
    for (auto& r : matrix.records) r.values.push_back(blank11());
  }
  void ingredient(int kod, const std::string& name, const std::string& price, bool stock, std::vector<double> values) {
    ReferenceIngredient r;
    r.KOD = kod;
    r.YM_ADI = name;
    r.FIATI = price;
    r.STOKDA = stock;
    for (double v : values) r.values.push_back(num(v));
    r.values.resize(matrix.fields.size(), blank11());
    matrix.records.push_back(r);
  }
};

// Name matcher answering from a script: {result, selected position}.
struct ScriptedMatcher : NameMatcher {
  std::deque<std::pair<int, std::size_t>> answers;
  std::vector<std::string> asked;  // names shown, in order
  std::vector<std::string> captions;
  std::vector<Texts> candidates;
  int match(WindowHandle, const std::string& caption, const std::string& name, const Texts& offered,
            std::size_t* selected) override {
    asked.push_back(name);
    captions.push_back(caption);
    candidates.push_back(offered);
    if (answers.empty()) return 0;
    auto [res, sel] = answers.front();
    answers.pop_front();
    *selected = sel;
    return res;
  }
};

struct MatcherGuard {
  std::shared_ptr<ScriptedMatcher> m = std::make_shared<ScriptedMatcher>();
  std::shared_ptr<NameMatcher> prev;
  MatcherGuard() { prev = set_name_matcher(m); }
  ~MatcherGuard() { set_name_matcher(prev); }
  ScriptedMatcher* operator->() { return m.get(); }
};

} // namespace zeva::formula::fixtures
