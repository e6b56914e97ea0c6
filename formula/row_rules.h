#pragma once
// What kind a constraint row is, and the texts of a row's limit type, limit
// violation, shadow price and entering price. The formula model, the optimizer
// and the reports all use these, so each rule lives once.
//
// Names are trimmed names. A ratio row's name holds "/" between the names of
// the two rows it divides and its unit is "Oran"; a group row's name ends in
// "_Grp", a combination row's in "_Kmb", and their unit is "%". Group and
// combination limits and values are percentages. A row's kind is worked out
// once, by constraint_kind(), where the row is read or made, and travels with
// the row's record from then on (formula, merged, programme and report rows).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zeva::formula {

inline constexpr const char* kGroupSuffix = "_Grp";
inline constexpr const char* kCombinationSuffix = "_Kmb";
inline constexpr const char* kRatioUnit = "Oran";
inline constexpr std::size_t kRatioPartWidth = 12;  // each side of a ratio name

// The kinds of constraint rows. Ratio, group and combination rows are the
// derived rows: the program makes them from other rows or from ingredients, and
// gives them codes above 100. The weight row "AGIRLIK" and dry matter "KM" are
// nutrient rows (codes 1 and 2 of the nutrient definitions).
enum class RowKind { Nutrient, Ratio, Group, Combination };

// The kind of a row read or made with this code, trimmed name and trimmed unit:
//  - a ratio row: "/" in the name and the unit "Oran", as ratio rows are made;
//  - else a combination row (name ends in "_Kmb") or a group row ("_Grp"), also
//    when the name the user gave it holds "/";
//  - else a ratio row: "/" in the name (a ratio row read with another unit),
//    unless the code (1 to 100) is that of a nutrient definition;
//  - else a nutrient row.
RowKind constraint_kind(int code, const std::string& name, const std::string& unit);
// A ratio, group or combination row.
inline bool is_derived(RowKind k) { return k != RowKind::Nutrient; }
// A group or combination row: limits are entered and values shown in percent.
inline bool is_percent(RowKind k) { return k == RowKind::Group || k == RowKind::Combination; }

// The group row that carries a combination row's limit: "_Kmb" becomes "_Grp".
std::string companion_group_name(const std::string& combination_name);

// Splits a ratio name at its first "/". False when it has none.
bool split_ratio(const std::string& name, std::string* numerator, std::string* denominator);
// A ratio part and a row name refer to the same row: both compared on their first
// 12 characters (the rule by which ratio names are built).
bool ratio_part_matches(const std::string& part, const std::string& row_name);
// A row among which find_ratio_part looks: its name (nullptr for a row that
// may not be named) and whether it is a ratio row.
struct RatioPartCandidate {
  const std::string* name = nullptr;
  bool ratio = false;
};
// Position (0-based) of the row a ratio part names among `count` rows: the first
// row of exactly that name, else the first row that is no ratio row and matches
// on the first 12 characters; -1 when none.
long find_ratio_part(const std::string& part, std::size_t count,
                     const std::function<RatioPartCandidate(std::size_t)>& row_at);
// The same among records with a trimmed `name` and a `kind` (formula and merged rows).
template <class Record>
long find_ratio_part(const std::vector<Record>& rows, const std::string& part) {
  return find_ratio_part(part, rows.size(), [&](std::size_t i) {
    return RatioPartCandidate{&rows[i].name, rows[i].kind == RowKind::Ratio};
  });
}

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
