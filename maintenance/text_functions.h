#pragma once
// The maintenance program's own text function. The table copy and delete
// (SFCOPY, SFDELETE in common/file_functions.h) already treat a table with its
// companion files, and SDAYA3 and MROUND (common/text_numbers.h) give this
// program's results, so both programs call those.
#include <string>
#include <string_view>

namespace zeva::maint {

// The trimmed text with every blank and every ASCII punctuation or symbol
// character (codes 32-47, 58-64, 91-96, 123-126) replaced by "_": a nutrient
// name made into an abbreviation. Letters, digits and other characters stay.
std::string CHRCONTAMPLE(std::string_view text);

} // namespace zeva::maint
