#pragma once
// Turkish-aware text functions over UTF-8 text. One letter becomes one letter
// unless said otherwise; characters the functions do not know stay as they are.
#include <string>
#include <string_view>

namespace zeva {

// Turkish upper case: i -> İ, ı -> I, ç ğ ö ş ü -> Ç Ğ Ö Ş Ü, other letters of
// the code page in the ordinary way. Blanks are kept as they are.
std::string TRUPPERXQ(std::string_view text);
std::string TRUPPER1(std::string_view text); // same result as TRUPPERXQ

// Turkish lower case (İ -> i, I -> ı); the counterpart of TRUPPERXQ.
std::string trlower(std::string_view text);

// Upper case with plain letters only: the result holds no Turkish letter.
std::string TRENUPPER(std::string_view text);

// Turkish letters replaced by plain letters of the same case (ş -> s, İ -> I ...).
std::string TRENDIRECT2(std::string_view text);

// Sort key: byte order of the keys is Turkish alphabetical order (C < CZ < Ç < D).
// Each Turkish letter becomes its plain letter followed by "[".
std::string TURKCE(std::string_view text);

// Replaces every occurrence of `what` by `replacement`, in one pass.
std::string TRENSTUFF(std::string_view text, std::string_view what, std::string_view replacement);

// Trimmed, with each of | : . \ * / < > replaced by "_", for use inside a file name.
std::string CHRCONT(std::string_view text);
std::string CHRCONTAMPLE(std::string_view text); // same result as CHRCONT

// Trims blanks (spaces only) at both ends, as the programs' trimming does.
std::string trim(std::string_view text);
std::string trim_left(std::string_view text);
std::string trim_right(std::string_view text);

} // namespace zeva
