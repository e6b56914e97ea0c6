#pragma once
// Windows-1254 (Turkish) code page. Tables store texts in this code page; the
// programs hold UTF-8 in memory.
#include <string>
#include <string_view>

namespace zeva {

// Every byte converts; the bytes the code page leaves undefined (0x81, 0x8D,
// 0x8E, 0x8F, 0x90, 0x9D, 0x9E) become the C1 controls U+0081 etc., so any
// byte string survives cp1254 -> UTF-8 -> cp1254 unchanged.
std::string cp1254_to_utf8(std::string_view bytes);

// Characters the code page cannot hold become '?', and so does each byte of
// invalid UTF-8; either sets *lossless to false (it is set true otherwise).
std::string utf8_to_cp1254(std::string_view utf8, bool* lossless = nullptr);

// The code point of one cp1254 byte, and the byte of a code point (-1 if none).
char32_t cp1254_code_point(unsigned char byte);
int cp1254_byte(char32_t code_point);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t cp);

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for an invalid
// sequence (advancing one byte) and sets *valid=false when given.
char32_t next_utf8(std::string_view s, size_t& i, bool* valid = nullptr);

// True when the bytes are well-formed UTF-8 (text files may be UTF-8 or Windows-1254).
bool is_valid_utf8(std::string_view s);

// Widths of UTF-8 text count characters, not bytes.
size_t utf8_length(std::string_view s);
// Byte length of the first n characters (all of s when it is shorter).
size_t utf8_prefix_bytes(std::string_view s, size_t n);

// A control character: C0 (tab and line ends among them), DEL, or C1 (what the
// undefined bytes of the code page read as).
bool is_control_char(char32_t c);
// True when the UTF-8 text holds a control character.
bool has_control_chars(std::string_view utf8);
// The text with each control character replaced by `with`, so that no name
// read from a file can ring, move the cursor or start a line where it is shown.
std::string replace_control_chars(std::string_view utf8, char with);

} // namespace zeva
