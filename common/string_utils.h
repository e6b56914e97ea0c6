#pragma once
// Array and string utilities. Positions are 1-based, as the callers count.
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>


namespace zeva {

// The text with a-z upper-cased, every other byte as it is (names of fields, files and keys).
std::string upper_ascii(std::string_view s);

// Position of the first largest / smallest element; 0 for an empty array.
template <typename T>
size_t AMAX(const std::vector<T>& a) {
  if (a.empty()) return 0;
  size_t best = 0;
  for (size_t i = 1; i < a.size(); ++i)
    if (a[best] < a[i]) best = i;
  return best + 1;
}

template <typename T>
size_t AMIN(const std::vector<T>& a) {
  if (a.empty()) return 0;
  size_t best = 0;
  for (size_t i = 1; i < a.size(); ++i)
    if (a[i] < a[best]) best = i;
  return best + 1;
}

namespace detail {
template <typename T> struct is_vector : std::false_type {};
template <typename T, typename A> struct is_vector<std::vector<T, A>> : std::true_type {};

template <typename T>
void dimensions(const std::vector<T>& a, std::vector<size_t>& out) {
  out.push_back(a.size());
  if constexpr (is_vector<T>::value) {
    if (!a.empty()) dimensions(a.front(), out);
  }
}

template <typename T>
std::string to_text(const T& v) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? ".T." : ".F.";
  } else {
    std::ostringstream s;
    s << v;
    return s.str();
  }
}
} // namespace detail

// The length of each level of a nested array, looking at the first element of
// each level: a 3 by 5 array gives {3, 5}; an empty array gives {}.
template <typename T>
std::vector<size_t> ADIMENS(const std::vector<T>& a) {
  std::vector<size_t> out;
  if (a.empty()) return out;
  detail::dimensions(a, out);
  return out;
}

// A copy without the element at `pos` (1-based); an out-of-range position
// gives an unchanged copy.
template <typename T>
std::vector<T> AKILL(const std::vector<T>& a, size_t pos) {
  std::vector<T> copy = a;
  if (pos >= 1 && pos <= copy.size()) copy.erase(copy.begin() + std::ptrdiff_t(pos - 1));
  return copy;
}

// 1-based byte positions of every separator character in the text, ascending.
std::vector<size_t> ASEPPOSINSTR(std::string_view text, std::string_view separators);

// Splits a name into words, each keeping its closing separator; the rest after
// the last separator comes last. A text without separators gives no piece.
std::vector<std::string> STRING2ARRAYUSINGSEPS(std::string_view text, std::string_view separators);

// Joins words into `parts` lines of equal shares; the remainder goes to the
// last line. Empty unless 2 <= parts <= the number of words.
std::vector<std::string> SPLITARRAYASASTRING(const std::vector<std::string>& words, size_t parts);

// Splits at a separator; empty pieces in between are kept, a blank rest is not.
std::vector<std::string> XQSTRING2ARRAY(std::string_view text, std::string_view separator);

} // namespace zeva
