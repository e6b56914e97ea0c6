/*
 * Builds the display lines of two read-only views on a formula's matrix: one ingredient's nutrient
 * content, as fed and on dry matter, and each solved ingredient's share of a nutrient. Small
 * helpers pad text to a width, strip '*' marks and read matrix cells. The cell reader returns an
 * empty text for any row or column out of range, so missing rows and columns fall through without
 * error.
 */
#include "editors/matrix_views.h"

#include <algorithm>

#include "common/text_numbers.h"
#include "editors/entries.h"
#include "formula/text_util.h"

namespace zeva::editors {

namespace fm = zeva::formula;

namespace {

std::string right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string number2(std::size_t n) { return right(std::to_string(n), 2); }

// Negative indices, such as a failed find returns, give the shared empty text.
const std::string& cell(const fm::Matrix& m, long row, long column) {
  static const std::string none;
  if (row < 0 || column < 0 || std::size_t(row) >= m.size() || std::size_t(column) >= m[std::size_t(row)].size())
    return none;
  return m[std::size_t(row)][std::size_t(column)];
}

std::string without_marks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '*') out += c;
  return fm::trim(out);
}

} // namespace

std::vector<ContentLine> nutrient_content(const fm::Formula& f, const std::string& ingredient) {
  std::vector<ContentLine> out;
  const long column = f.find_ingredient(ingredient);
  if (column < 0) return out;
  // The dry-matter value is read once and is the divisor for every other row.
  const double dm = fm::cell_value(cell(f.ACFMATRIX, f.find_constraint(fm::kDryMatterRow), column));
  for (std::size_t i = 0; i < f.constraints.size(); ++i) {
    const std::string& name = f.constraints[i].name;
    if (fm::is_derived(f.constraints[i].kind)) continue;  // no content of an ingredient
    const std::string& as_fed = cell(f.ACFMATRIX, long(i), column);
    double on_dm = 0;
    if (name == fm::kDryMatterRow) on_dm = dm;
    else if (name == fm::kWeightRow) on_dm = 1;
    else if (dm > 0) on_dm = fm::cell_value(as_fed) * 100 / dm;
    out.push_back({number2(i + 1), name, f.constraints[i].unit,
                   right(fm::trim(as_fed), kTextNumberWidth), format_number(on_dm, kTextNumberWidth, 4)});
  }
  return out;
}

Contributions contributions(const fm::OpenFormula& f, const std::string& nutrient, const std::string& solution) {
  Contributions out;
  // Before any solve, the default state NotSolved is returned with no lines.
  if (f.NCOZUMSAY() <= 0) return out;
  if (f.CSBOPTI() == "H") {
    out.state = Contributions::State::NoOptimum;
    return out;
  }
  const std::string amount_text = without_marks(solution);
  const long row = f.find_constraint(nutrient);
  if (amount_text.empty() || row < 0) {
    out.state = Contributions::State::NoValue;
    return out;
  }
  const double amount = text_to_number(amount_text);
  for (std::size_t i = 0; i < f.ingredients.size(); ++i) {
    const fm::Row& r = f.ingredients[i].cells;
    const std::string inclusion = r.size() > fm::YMACOZUM ? without_marks(r[fm::YMACOZUM]) : std::string();
    if (inclusion.empty()) continue;
    // Example: a content of 40 at an inclusion of 25 gives a part of 10, and with an amount of 20
    // the share is 50.
    const double part = fm::cell_value(cell(f.ACFMATRIX, row, long(i))) * text_to_number(inclusion) / 100;
    const double share = amount != 0 ? part / amount * 100 : 0;
    out.lines.push_back({number2(i + 1), r[fm::YMNAME], r[fm::YMACOZUM], format_number(MROUND(share, 2), 6, 2)});
  }
  // When no ingredient had a solution the lines stay empty, which also reads as NoValue.
  out.state = out.lines.empty() ? Contributions::State::NoValue : Contributions::State::Listed;
  return out;
}

std::string contributions_notice(Contributions::State state) {
  switch (state) {
    case Contributions::State::Listed: return {};
    case Contributions::State::NotSolved: return "Henüz çözüm yapılmadı!";
    case Contributions::State::NoOptimum:
      return "Son çözümde optimum bulunamadı.\r\nYem maddelerinin katkı oranları hesaplanamaz.";
    case Contributions::State::NoValue:
      return "Seçili besin maddesinin çözümde değeri yok.\r\nYem maddelerinin katkı oranları hesaplanamaz.";
  }
  // Reached only for a value outside the enum's four states.
  return {};
}

} // namespace zeva::editors
