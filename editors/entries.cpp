/*
 * Turns typed text into the fixed-width number text that editor cells store, and reads stored
 * cells back as numbers. It also derives the limit arrows, cost boxes and solve status from a
 * formula. typed_digits splits a checked entry into sign, whole digits and fraction digits, and
 * both typed_value and typed_number build on it. The limit and cost helpers read solve state from
 * OpenFormula, and outdate_solution marks the formula and the set results stale together.
 */
#include "editors/entries.h"

#include <cstdlib>

#include "common/text_numbers.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"

namespace zeva::editors {

namespace fm = zeva::formula;

// Each '*' is dropped wherever it stands before text_to_number reads the rest, so "12.5*" reads as
// 12.5.
double cell_number(const std::string& cell) {
  std::string t;
  for (char c : cell)
    if (c != '*') t += c;
  return text_to_number(t);
}

namespace {

// The whole and fraction digits of a typed value, or nothing when it is refused.
struct TypedDigits {
  std::string whole, fraction;
  bool negative = false, digits = false;
  // Empty digit runs become "0" so strtod always sees a full number: whole "" with fraction "5"
  // gives "0.5", and whole "12" with fraction "" gives "12.0". The sign is applied after parsing.
  double value() const {
    const std::string number = (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);
    const double v = std::strtod(number.c_str(), nullptr);
    return negative ? -v : v;
  }
};

// Returns nothing exactly when plain_typed_number refuses the text, and passes its reason through
// `error`. A lone "-" leaves t empty once the sign is taken, so digits is false.
std::optional<TypedDigits> typed_digits(std::string_view typed, bool signed_value, std::string* error) {
  const std::optional<std::string> plain = plain_typed_number(typed, signed_value, error);
  if (!plain) return std::nullopt;
  TypedDigits d;
  std::string_view t = *plain;
  if (!t.empty() && t.front() == '-') {
    d.negative = true;
    t.remove_prefix(1);
  }
  const std::size_t point = t.find('.');
  // Without a point, npos makes substr take the whole rest, and the fraction stays empty.
  d.whole = std::string(t.substr(0, point));
  if (point != std::string_view::npos) d.fraction = std::string(t.substr(point + 1));
  d.digits = !t.empty();
  return d;
}

} // namespace

std::optional<double> typed_value(std::string_view typed, bool signed_value) {
  const std::optional<TypedDigits> d = typed_digits(typed, signed_value, nullptr);
  if (!d || !d->digits) return std::nullopt;
  return d->value();
}

std::optional<std::string> typed_number(std::string_view typed, int decimals, int shown, bool signed_value,
                                        std::string* error) {
  std::optional<TypedDigits> d = typed_digits(typed, signed_value, error);
  if (!d) return std::nullopt;
  // A blank entry is stored as kTextNumberWidth blanks, an emptied cell rather than a zero.
  if (!d->digits) return std::string(kTextNumberWidth, ' ');
  // The digits beyond the cell's decimals are dropped, not rounded away.
  if (decimals >= 0 && d->fraction.size() > std::size_t(decimals)) d->fraction.resize(std::size_t(decimals));
  double v = d->value();
  if (shown < decimals) v = MROUND(v, shown);
  const std::string out = format_number(v, kTextNumberWidth, shown);
  // A '*' in the formatted text is taken as the value not fitting the width, so the entry is
  // refused with kTooWideRefusal.
  if (out.find('*') != std::string::npos) {
    if (error) *error = kTooWideRefusal;
    return std::nullopt;
  }
  return out;
}

LimitPicture limit_picture(const LimitCells& c, SolveStatus status) {
  if (status != SolveStatus::Optimal) return LimitPicture::None;
  if (fm::is_blank(c.solution)) {
    // With a blank solution the only possible picture is AtMinimum. Constraint rows pass no
    // entering price, so they always get None here.
    if (c.entering_price && cell_number(*c.entering_price) > 0) return LimitPicture::AtMinimum;
    return LimitPicture::None;
  }
  const double s = cell_number(c.solution);
  const bool has_fix = !fm::is_blank(c.fix), has_min = !fm::is_blank(c.min), has_max = !fm::is_blank(c.max);
  // A filled fix decides alone, and min and max are not consulted. All comparisons are exact
  // equality of the parsed numbers.
  if (has_fix) return s == cell_number(c.fix) ? LimitPicture::AtMinimum : LimitPicture::None;
  if (has_max && s == cell_number(c.max)) return LimitPicture::AtMaximum;
  if (has_min && s == cell_number(c.min)) return LimitPicture::AtMinimum;
  return LimitPicture::None;
}

std::array<std::string, 5> cost_boxes(const fm::OpenFormula& f) {
  std::array<std::string, 5> out;
  auto money = [](double v) { return format_number(v, kTextNumberWidth, 3); };
  // The previous solution is the last optimum; before one there is none.
  const bool current = f.NCOZUMSAY() >= 1, previous = f.solve().has_previous(), saved = f.NFKCMALIYETI != 0;
  if (current) out[0] = money(f.NFCMALIYETI);
  if (previous) out[1] = money(f.NFOCMALIYETI());
  if (previous && f.NFCMALIYETI != 0 && f.NFOCMALIYETI() != 0) out[2] = money(f.NFCMALIYETI - f.NFOCMALIYETI());
  if (saved) out[3] = money(f.NFKCMALIYETI);
  if (current && saved && f.NFCMALIYETI != 0) out[4] = money(f.NFCMALIYETI - f.NFKCMALIYETI);
  return out;
}

SolveStatus solve_status(const fm::OpenFormula& f) {
  // A solve count at or below 0, or an outdated solution, wins over the CSBOPTI code. Any code
  // other than "E" or "H" also reads as NotSolved.
  if (f.NCOZUMSAY() <= 0 || f.solve().outdated()) return SolveStatus::NotSolved;
  if (f.CSBOPTI() == "E") return SolveStatus::Optimal;
  if (f.CSBOPTI() == "H") return SolveStatus::NoSolution;
  return SolveStatus::NotSolved;
}

void outdate_solution(fm::OpenFormula& f, optimizer::OptimizerState& results) {
  // The formula is marked first, then the set's solve in `results`.
  f.outdate_solution();
  // A set's formula: the set's solution is out of date too.
  results.outdate_set_solve();
}

} // namespace zeva::editors
