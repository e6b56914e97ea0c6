#pragma once
// The largest production amount a set can hold.
#include <string>

namespace zeva::formula {

// Tons. A set shows its amounts and its totals of tons with three decimals in 11
// characters: the set file's amount field, the amount dialog, the all-ingredient
// window's columns and footers and the set reports' totals. A larger total would
// show as asterisks there, and the solution's cells would lose their decimals.
inline constexpr double kLargestSetAmount = 9999999.999;

// Why formula `code` cannot be given `amount` tons (a production amount as typed
// or read) beside the `others` tons of the set's other formulas, naming the
// formula, the amount and the largest one accepted: "" when it can.
std::string amount_too_large(const std::string& code, const std::string& amount, double others);

} // namespace zeva::formula
