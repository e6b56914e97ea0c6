#include "common/string_utils.h"

#include <algorithm>

#include "platform/cp1254.h"

namespace zeva {
namespace {

// The separator characters, each as its UTF-8 bytes.
std::vector<std::string> separator_chars(std::string_view seps) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < seps.size()) {
    size_t start = i;
    next_utf8(seps, i);
    out.emplace_back(seps.substr(start, i - start));
  }
  return out;
}

// (0-based offset, length) of every separator, in text order.
std::vector<std::pair<size_t, size_t>> separator_spans(std::string_view text, std::string_view seps) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (const auto& s : separator_chars(seps)) {
    for (size_t p = text.find(s); p != std::string_view::npos; p = text.find(s, p + s.size()))
      spans.emplace_back(p, s.size());
  }
  std::sort(spans.begin(), spans.end());
  return spans;
}

std::string replace_once_each(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t f = s.find(from); f != std::string::npos; f = s.find(from, pos)) {
    out.append(s, pos, f - pos);
    out.append(to);
    pos = f + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

} // namespace

std::vector<size_t> ASEPPOSINSTR(std::string_view text, std::string_view separators) {
  std::vector<size_t> out;
  for (auto [p, len] : separator_spans(text, separators)) out.push_back(p + 1);
  return out;
}

std::vector<std::string> STRING2ARRAYUSINGSEPS(std::string_view text, std::string_view separators) {
  std::vector<std::string> pieces;
  std::string t(text);
  size_t a = t.find_first_not_of(' ');
  t = a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
  t = replace_once_each(t, "  ", " ");
  t = replace_once_each(t, ", ", ",");
  t = replace_once_each(t, " ,", ",");
  t = replace_once_each(t, ".,", ".");
  auto spans = separator_spans(t, separators);
  if (spans.empty()) return pieces;
  size_t start = 0;
  for (auto [p, len] : spans) {
    if (p < start) continue; // a separator inside one already taken
    pieces.push_back(t.substr(start, p + len - start));
    start = p + len;
  }
  std::string rest = t.substr(start);
  if (!rest.empty() && std::find(pieces.begin(), pieces.end(), rest) == pieces.end()) pieces.push_back(rest);
  return pieces;
}

std::vector<std::string> SPLITARRAYASASTRING(const std::vector<std::string>& words, size_t parts) {
  std::vector<std::string> out;
  size_t n = words.size();
  if (n <= 1 || parts < 2 || parts > n) return out;
  out.assign(parts, std::string());
  size_t share = n / parts;
  size_t k = 0;
  for (size_t part = 0; part < parts; ++part) {
    for (size_t j = 0; j < share; ++j, ++k) {
      if (words[k].empty()) continue;
      out[part] += words[k];
      if (k + 1 < n) out[part] += ' ';
    }
  }
  for (; k < n; ++k) {
    out[parts - 1] += words[k];
    if (k + 1 < n) out[parts - 1] += ' ';
  }
  return out;
}

std::vector<std::string> XQSTRING2ARRAY(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  if (!separator.empty()) {
    for (size_t p = text.find(separator); p != std::string_view::npos; p = text.find(separator)) {
      out.emplace_back(text.substr(0, p));
      text.remove_prefix(p + separator.size());
    }
  }
  if (!text.empty() && text.find_first_not_of(' ') != std::string_view::npos) out.emplace_back(text);
  return out;
}

std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

} // namespace zeva
