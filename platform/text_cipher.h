#pragma once
// The string cipher of the reference matrix: keyed, self-inverse and
// length-preserving. One call ciphers, the same call with the same key
// deciphers.
//
// Each character position has its own keyed pairing of the printable ASCII
// characters '!'..'~' (no character is paired with itself). Blanks, control
// characters and everything outside ASCII are left as they are, so:
//   - the result has as many characters as the input, and as many code-page
//     bytes, so it fits the field it came from;
//   - a non-blank text never becomes a blank one;
//   - padding with blanks commutes with ciphering, so a short text stored in a
//     wider field still deciphers to the text plus blanks;
//   - every digit, '-' and '.' is paired with a letter, so the cipher of a text
//     number is all blanks and letters and can never be read as a number.
#include <string>
#include <string_view>

namespace zeva {

std::string text_cipher(std::string_view text, std::string_view key);

// True for a text number: optional blanks, an optional minus sign, digits with
// at most one decimal point (at least one digit), optional blanks.
bool reads_as_text_number(std::string_view text);

} // namespace zeva
