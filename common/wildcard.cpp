#include "common/wildcard.h"

namespace zeva {

namespace {

bool rest_is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool match_from(std::string_view text, std::string_view pattern) {
  const std::size_t p = pattern.find_first_of("*?");
  if (p == std::string_view::npos) {
    // No wildcard left: the text must end here, trailing blanks aside.
    return text.substr(0, pattern.size()) == pattern && rest_is_blank(text.substr(std::min(pattern.size(), text.size()))) &&
           text.size() >= pattern.size();
  }
  if (text.size() < p || text.substr(0, p) != pattern.substr(0, p)) return false;
  if (pattern[p] == '?') {
    if (text.size() < p + 1) return false;
    return match_from(text.substr(p + 1), pattern.substr(p + 1));
  }
  std::size_t q = p;
  while (q + 1 < pattern.size() && pattern[q + 1] == '*') ++q;
  if (q + 1 == pattern.size()) return true;
  // Shortest run first: the "*" may match no character at all.
  const std::string_view rest = pattern.substr(q + 1);
  for (std::size_t j = p; j < text.size(); ++j)
    if (match_from(text.substr(j), rest)) return true;
  return false;
}

}  // namespace

std::size_t WILDPOS(std::string_view pattern) {
  const std::size_t p = pattern.find_first_of("*?");
  return p == std::string_view::npos ? 0 : p + 1;
}

bool WILDMATCH(std::string_view text, std::string_view pattern) { return match_from(text, pattern); }

bool WILDSEEK(WildSeekServer& server, const Usual& value) {
  server.NotifyIntentToMove();
  server.SuspendNotification();
  bool result = false;
  try {
    const std::string* pattern = std::get_if<std::string>(&value);
    const std::size_t p = pattern ? WILDPOS(*pattern) : 0;
    if (p == 0) {
      result = server.Seek(value);
    } else {
      const std::string prefix = pattern->substr(0, p - 1);
      const bool start = p == 1 ? server.GoTop() : server.Seek(Usual(prefix));
      if (start) {
        std::string key = server.OrderKeyVal();
        for (;;) {
          if (server.Eof()) break;
          if (WILDMATCH(key, *pattern)) {
            result = true;
            break;
          }
          if (key.compare(0, prefix.size(), prefix) != 0 || key.size() < prefix.size()) break;
          // A skip that fails without reaching the end would repeat forever.
          if (!server.Skip()) break;
          key = server.OrderKeyVal();
        }
      }
    }
  } catch (...) {
    server.ResetNotification();
    throw;
  }
  server.NotifyRecordChange();
  server.ResetNotification();
  server.Refresh();
  return result;
}

}  // namespace zeva
