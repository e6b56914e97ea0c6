#pragma once
// What a constraint row's name says about the row, and the texts of a row's
// limit type, limit violation, shadow price and entering price. The formula
// model, the optimizer and the reports all use these, so each rule lives once.
//
// Names are trimmed names. A ratio row's name holds "/" between the names of
// the two rows it divides; a group row's name ends in "_Grp", a combination
// row's in "_Kmb". Group and combination limits and values are percentages.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zeva::formula {

inline constexpr const char* kGroupSuffix = "_Grp";
inline constexpr const char* kCombinationSuffix = "_Kmb";
inline constexpr std::size_t kRatioPartWidth = 12;  // each side of a ratio name

bool is_ratio_name(const std::string& name);        // contains "/"
bool is_group_name(const std::string& name);        // ends in "_Grp"
bool is_combination_name(const std::string& name);  // ends in "_Kmb"
// A group or combination row: limits are entered and values shown in percent.
bool is_percent_name(const std::string& name);
// The group row that carries a combination row's limit: "_Kmb" becomes "_Grp".
std::string companion_group_name(const std::string& combination_name);

// Splits a ratio name at its first "/". False when it has none.
bool split_ratio(const std::string& name, std::string* numerator, std::string* denominator);
// A ratio part and a row name refer to the same row: both compared on their first
// 12 characters (the rule by which ratio names are built).
bool ratio_part_matches(const std::string& part, const std::string& row_name);
// Position (0-based) of the row a ratio part names among `count` rows: the first
// row of exactly that name, else the first row that is no ratio row and matches
// on the first 12 characters; -1 when none. `name_at` gives a row's name, or
// nullptr for a row that may not be named.
long find_ratio_part(const std::string& part, std::size_t count,
                     const std::function<const std::string*(std::size_t)>& name_at);
long find_ratio_part(const std::vector<std::string>& names, const std::string& part);

// The kind of a row's limit: the first of fixed, minimum and maximum that is set.
enum class LimitKind { None = 0, Fixed, Minimum, Maximum };
// "Sabit", "Alt", "Üst"; "Yok" for none.
const char* limit_type_text(LimitKind kind);
// True when `value` breaks a limit of that kind, both rounded to `decimals`:
// off a fixed limit, below a minimum, above a maximum. Never for LimitKind::None.
bool limit_broken(LimitKind kind, double value, double limit, int decimals);

// A row's value in a solution: the sum of MROUND(coef[m] * x[m], 14) over the
// columns where both are non-zero.
double row_value(const std::vector<double>& coef, const std::vector<double>& x);
// A combination row in a solution, over its member columns (coefficient and x
// non-zero): `share` the sum of MROUND(x[m], 14), the members' part of the mix;
// `activity` the sum of coef[m] * x[m], zero when the proportion holds.
struct CombinationValue {
  double share = 0, activity = 0;
};
CombinationValue combination_value(const std::vector<double>& coef, const std::vector<double>& x);

// `value` in `width` characters with `decimals` decimals after MROUND; a value
// that does not fit is shown with fewer decimals, never cut. `prefix` (a
// violation mark) stands before the number.
std::string fit_number(double value, int decimals, int width = 11, const std::string& prefix = "");
// Right-aligned in `width` characters; a longer text stays whole.
std::string pad_left(const std::string& s, std::size_t width = 11);
// Number of a result text: every "*" removed; blank gives 0.
double result_value(const std::string& text);

// Shadow price: "< 0.0000" below zero, "0.0000" at zero (within 1e-9), else 4
// decimals; 11 characters.
std::string shadow_price_text(double price);
// Highest entering price: "< 0.000" below zero, "0.000" at zero, else 3 decimals.
std::string entering_price_text(double price, int width = 11);

} // namespace zeva::formula
