#pragma once
// The factors of group and combination rows, and the small rules of the choice
// lists, without windows.
//
// A group row carries "1.0000" for each member ingredient and "0.0000" for the
// others, so that its value is the members' summed share. A combination row of
// ingredients A and B in the ratio a : b carries -b for A and a for B and 0 for
// the others, so that its weighted sum is zero exactly at that ratio. Factors are
// right-aligned in 11 characters with 4 decimals.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/formula_model.h"

namespace zeva::dialogs {

inline constexpr std::size_t kDerivedNameWidth = 20;  // a group or combination name, before its suffix
inline constexpr std::size_t kMultipleWidth = 5;      // the "Kat" cell of the combination dialog

// Factor texts of a group over `ingredients` ingredients; members are 0-based
// positions.
formula::Texts group_factors(std::size_t ingredients, const std::vector<std::size_t>& members);
// The members of a group row (0-based), read back from its matrix row: the cells
// that read exactly "1.0000" once trimmed.
std::vector<std::size_t> group_members(const formula::Row& matrix_row);

// A multiple as typed, read as every number cell reads a typing
// (plain_typed_number): "," or "." marks the decimals ("2,5" and "2.5" give
// 2.5, "007" gives 7), rounded to what its five characters can show. Nothing,
// with the reason in *error naming what was typed, for a minus sign, a second
// decimal mark, other characters or a value too wide for the cell. An entry
// without digits, like 0, comes back as 0: no multiple, which the caller refuses.
std::optional<double> read_multiple(std::string_view typed, std::string* error = nullptr);
// A factor typed into the group and combination window, read the same way: a
// minus sign only in a combination (its first ingredient carries one; a group
// sums its members' shares, so a negative factor means nothing there), the
// digits beyond 4 decimals dropped, right-aligned in 11 characters; "" for an
// entry without digits. Nothing, with the reason in *error, when refused.
std::optional<std::string> typed_factor(std::string_view typed, bool combination, std::string* error = nullptr);
// The multiple as its cell shows it: "2", "2.5", at most four decimals, no
// more than five characters.
std::string multiple_text(double multiple);

// Factor texts of the combination first : second = a : b over the ingredient
// positions given (0-based).
formula::Texts combination_factors(std::size_t ingredients, std::size_t first, double a, std::size_t second,
                                   double b);

// The two ingredients (0-based) and multiples of a combination row, read back
// from its matrix row: the first two cells with a value other than zero. Nothing
// when there are fewer than two.
struct CombinationParts {
  std::size_t first = 0, second = 0;
  double first_multiple = 0, second_multiple = 0;
};
std::optional<CombinationParts> read_combination(const formula::Row& matrix_row);

// True when some factor is a number other than zero.
bool has_factors(const formula::Texts& factors);

// The row name of a typed group or combination name: trimmed, cut to its first
// 20 characters, followed by "_Grp" or "_Kmb".
std::string derived_row_name(std::string_view typed, bool group);

// The warning of a single-choice list confirmed without a choice, in the words
// of its caption: "Rapor Seçimi" gives "Rapor seçimi yapılmadı!".
std::string nothing_chosen_text(std::string_view caption);

} // namespace zeva::dialogs
