#pragma once
// Text numbers: numbers held as right-aligned text, normally 11 characters
// wide, with "." as the decimal point. Typed entries are normalised with the
// SDAYA family; computed figures go through MROUND.
#include <optional>
#include <string>
#include <string_view>

namespace zeva {

// Width of a text number in grids, data files and tables.
inline constexpr int kTextNumberWidth = 11;

// Normalises a typed entry to `decimals` decimals without rounding (the
// fraction is cut). "," counts as ".", a minus sign counts only in front, other
// characters are dropped. 0 decimals drops the digits after the point (12.5
// gives 12). Returns 11 characters: blanks for an entry without any number
// character, 11 '*' when the number does not fit.
std::string SDAYA(std::string_view text, unsigned decimals);

// As SDAYA, then rounds the value with MROUND to min(decimals, shown) decimals
// and formats it with `shown` decimals in 11 characters. A leading minus sign
// is kept.
std::string SDAYA2(std::string_view text, unsigned decimals, int shown = 4);
std::string SDAYA3(std::string_view text, unsigned decimals, int shown = 4);

// A number as a user typed it into a cell: blanks around it, a minus sign in
// front (only when `negative_allowed`), digits and at most one decimal mark,
// "." or ",". The Turkish thousands form with a decimal comma ("1.250,50")
// reads as 1250.50. Returns the number in plain form ("-2.5", "1250.50"; "" for
// an entry of blanks), or nothing with the refusal in *error, naming what was
// typed: a value never turns into another one, nor into no value, by dropping
// what was typed.
std::optional<std::string> plain_typed_number(std::string_view typed, bool negative_allowed, std::string* error);
// The refusal of a typed number too wide for its cell.
inline constexpr const char* kTooWideRefusal = "Girilen değer hücreye sığmıyor!";

// Filters applied while a cell is typed: trims blanks and keeps only the
// characters "-.,0123456789" (CHGALPHA1) or ".,0123456789" (CHGALPHA2).
std::string CHGALPHA1(std::string_view text);
std::string CHGALPHA2(std::string_view text);

// Rounds half away from zero to `decimals` decimals; a fraction within 1e-10 of
// one half counts as a half (1.005 -> 1.01). Values too large to carry that
// many decimals in a double (|value * 10^decimals| >= 2^52), NaN and infinities
// come back unchanged.
double MROUND(double value, int decimals);

// Tolerance comparisons at `decimals` decimals: FEQUAL and FLOWER are true when
// |a-b|, rounded, is below one unit of the last decimal; FGREATER when above.
bool FEQUAL(double a, double b, int decimals);
bool FLOWER(double a, double b, int decimals);
bool FGREATER(double a, double b, int decimals);

// Formats a value right-aligned in `width` characters with `decimals` decimals,
// rounded with MROUND. A value that does not fit (or is not finite) gives
// `width` '*' characters.
std::string format_number(double value, int width = kTextNumberWidth, int decimals = 2);
// As format_number, but a value wider than `width` is written whole, in as many
// characters as it needs: money figures that must never read as '*' (only a
// value that is not finite, or from 1e20 on, still gives `width` '*').
std::string format_whole(double value, int width = kTextNumberWidth, int decimals = 2);

// Reads a text number: leading blanks, an optional sign, digits and one point;
// reading stops at the first other character. No number gives 0.
double text_to_number(std::string_view text);

// True when the text is a text number: blanks, an optional minus sign, digits
// and at most one point, with at least one digit.
bool is_text_number(std::string_view text);

// A number read from a table as a whole number (cut toward zero) when it lies
// in [lo, hi]; nullopt for anything else (NaN, 1e99): a code out of range is a
// damaged field, never converted blindly.
std::optional<int> whole_number_in(double value, int lo, int hi);

} // namespace zeva
