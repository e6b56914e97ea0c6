#include "dialogs/group_combination.h"

#include <algorithm>
#include <cmath>

#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "formula/text_util.h"
#include "platform/cp1254.h"

namespace zeva::dialogs {

namespace {

std::string factor(double v) { return format_number(v, kTextNumberWidth, 4); }

// The shortest text of a value with at most `decimals` decimals.
std::string shortest(double v, int decimals) {
  std::string s = trim(format_number(v, 30, decimals));
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

} // namespace

formula::Texts group_factors(std::size_t ingredients, const std::vector<std::size_t>& members) {
  formula::Texts out(ingredients, factor(0));
  for (std::size_t m : members)
    if (m < ingredients) out[m] = factor(1);
  return out;
}

std::vector<std::size_t> group_members(const formula::Row& matrix_row) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < matrix_row.size(); ++i)
    if (trim(matrix_row[i]) == "1.0000") out.push_back(i);
  return out;
}

std::optional<double> read_multiple(std::string_view typed, std::string* error) {
  const std::optional<std::string> plain = plain_typed_number(typed, false, error);
  if (!plain) return std::nullopt;
  if (plain->empty()) return 0.0;
  const double v = text_to_number(*plain);
  if (!std::isfinite(v) || shortest(v, 0).size() > kMultipleWidth) {
    if (error) *error = kTooWideRefusal;
    return std::nullopt;
  }
  return MROUND(text_to_number(multiple_text(v)), 4);
}

std::optional<std::string> typed_factor(std::string_view typed, bool combination, std::string* error) {
  const std::optional<std::string> plain = plain_typed_number(typed, combination, error);
  if (!plain) return std::nullopt;
  if (plain->empty()) return std::string();
  std::string factor = SDAYA(*plain, 4);
  if (factor.find('*') != std::string::npos) {  // asterisks would read as 0
    if (error) *error = kTooWideRefusal;
    return std::nullopt;
  }
  return factor;
}

std::string multiple_text(double multiple) {
  const double v = std::fabs(multiple);
  for (int d = 4; d > 0; --d) {
    std::string s = shortest(v, d);
    if (s.size() <= kMultipleWidth) return s;
  }
  return shortest(v, 0);
}

formula::Texts combination_factors(std::size_t ingredients, std::size_t first, double a, std::size_t second,
                                   double b) {
  formula::Texts out(ingredients, factor(0));
  if (first < ingredients) out[first] = factor(-b);
  if (second < ingredients) out[second] = factor(a);
  return out;
}

std::optional<CombinationParts> read_combination(const formula::Row& matrix_row) {
  std::vector<std::pair<std::size_t, double>> cells;
  for (std::size_t i = 0; i < matrix_row.size() && cells.size() < 2; ++i) {
    const double v = formula::cell_value(matrix_row[i]);
    if (v != 0) cells.emplace_back(i, std::fabs(v));
  }
  if (cells.size() < 2) return std::nullopt;
  // Each ingredient carries the other's multiple.
  return CombinationParts{cells[0].first, cells[1].first, cells[1].second, cells[0].second};
}

bool has_factors(const formula::Texts& factors) {
  return std::any_of(factors.begin(), factors.end(),
                     [](const std::string& f) { return !formula::is_blank(f) && formula::cell_value(f) != 0; });
}

std::string derived_row_name(std::string_view typed, bool group) {
  std::string name = trim(typed);
  name.resize(utf8_prefix_bytes(name, kDerivedNameWidth));
  return name + (group ? formula::kGroupSuffix : formula::kCombinationSuffix);
}

std::string nothing_chosen_text(std::string_view caption) {
  constexpr std::string_view kWord = " Seçimi";
  std::string c = trim(caption);
  if (c.size() > kWord.size() && c.compare(c.size() - kWord.size(), kWord.size(), kWord) == 0)
    return c.substr(0, c.size() - kWord.size()) + " seçimi yapılmadı!";
  return "Seçim yapılmadı!";
}

} // namespace zeva::dialogs
