#include "formula/text_util.h"

#include "platform/cp1254.h"

namespace zeva::formula {

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::size_t char_count(std::string_view s) { return utf8_length(s); }

std::string pad_right(std::string_view s, std::size_t width) {
  std::string r(s);
  std::size_t n = char_count(s);
  if (n < width) r.append(width - n, ' ');
  return r;
}

Texts split_cells(std::string_view text) {
  Texts cells;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) break;
    cells.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return cells;
}

std::string join_cells(const Texts& cells) {
  std::string r;
  for (const auto& c : cells) {
    r += c;
    r += ',';
  }
  return r;
}

} // namespace zeva::formula
