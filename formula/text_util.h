#pragma once
// Small text helpers of the formula code: trimming, padding, fixed-width number
// texts and the comma-list rule of the data file.
#include "formula/formula_model.h"

#include <string>
#include <string_view>

namespace zeva::formula {

std::string trim(std::string_view s);
// s padded on the right with blanks to width characters (UTF-8 aware); longer texts stay.
std::string pad_right(std::string_view s, std::size_t width);
// Number of characters (code points) of a UTF-8 text.
std::size_t char_count(std::string_view s);
// The comma-list rule of YMBMAT: the part before each "," is one cell; whatever
// follows the last "," is dropped; a text without "," gives no cells.
Texts split_cells(std::string_view text);
// Cells each followed by ",".
std::string join_cells(const Texts& cells);

} // namespace zeva::formula
