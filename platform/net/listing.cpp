#include "platform/net/listing.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>
#include <unordered_set>

namespace zeva::net {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}


int digits_value(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

std::optional<std::int64_t> utc_time(int y, int mo, int d, int h, int mi, int s) {
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo) || h < 0 || h > 23 ||
      mi < 0 || mi > 59 || s < 0 || s > 60)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<std::int64_t>(timegm(&tm));
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// The lines of a reply, without their CR LF or LF ends.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

struct Token {
  std::string_view text;
  std::size_t end;  // position just after the token in its line
};

std::vector<Token> tokens_of(std::string_view line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t b = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > b) out.push_back({line.substr(b, i - b), i});
  }
  return out;
}

int month_number(std::string_view s) {
  static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  if (s.size() != 3) return 0;
  const std::string l = lower(s);
  for (int i = 0; i < 12; ++i)
    if (l == names[i]) return i + 1;
  return 0;
}

// "HH:MM" into hours and minutes.
bool clock_time(std::string_view s, int* h, int* m) {
  if (s.size() != 5 || s[2] != ':' || !is_digits(s.substr(0, 2)) || !is_digits(s.substr(3))) return false;
  *h = digits_value(s.substr(0, 2));
  *m = digits_value(s.substr(3));
  return true;
}

int year_of(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm.tm_year + 1900;
}

std::optional<RemoteEntry> unix_line(std::string_view line, std::int64_t now) {
  const std::vector<Token> t = tokens_of(line);
  if (t.size() < 6 || t[0].text.size() < 10) return std::nullopt;
  const char kind = t[0].text[0];
  if (std::string_view("-dlbcps").find(kind) == std::string_view::npos) return std::nullopt;
  for (std::size_t m = 2; m + 2 < t.size(); ++m) {
    const int month = month_number(t[m].text);
    if (!month || !is_digits(t[m - 1].text) || !is_digits(t[m + 1].text) || t[m + 1].text.size() > 2) continue;
    const int day = digits_value(t[m + 1].text);
    int hour = 0, minute = 0, year = 0;
    const std::string_view when = t[m + 2].text;
    const bool has_clock = clock_time(when, &hour, &minute);
    if (!has_clock) {
      if (when.size() != 4 || !is_digits(when)) continue;
      year = digits_value(when);
    }
    std::size_t name_at = t[m + 2].end + 1;
    if (name_at > line.size()) return std::nullopt;
    std::string_view name = line.substr(name_at);
    if (kind == 'l') name = name.substr(0, name.find(" -> "));
    if (name.empty()) return std::nullopt;

    RemoteEntry e;
    e.name = std::string(name);
    e.is_dir = kind == 'd';
    e.size = parse_size(t[m - 1].text);
    if (has_clock) {
      year = year_of(now);
      auto at = utc_time(year, month, day, hour, minute, 0);
      // ls leaves the year out for the last six months; a date ahead of now is last year's.
      if (at && *at > now + 86400) at = utc_time(year - 1, month, day, hour, minute, 0);
      e.mtime = at;
    } else {
      e.mtime = utc_time(year, month, day, 0, 0, 0);
    }
    return e;
  }
  return std::nullopt;
}

// "MM-DD-YY  HH:MMAM  <DIR>  name" or with a size in place of <DIR>.
std::optional<RemoteEntry> dos_line(std::string_view line) {
  const std::vector<Token> t = tokens_of(line);
  if (t.size() < 4) return std::nullopt;
  const std::string_view date = t[0].text;
  if ((date.size() != 8 && date.size() != 10) || date[2] != '-' || date[5] != '-' ||
      !is_digits(date.substr(0, 2)) || !is_digits(date.substr(3, 2)) || !is_digits(date.substr(6)))
    return std::nullopt;
  std::string_view clock = t[1].text;
  bool pm = false, am = false;
  if (clock.size() == 7) {
    const std::string suffix = lower(clock.substr(5));
    pm = suffix == "pm";
    am = suffix == "am";
    if (!pm && !am) return std::nullopt;
    clock = clock.substr(0, 5);
  }
  int hour = 0, minute = 0;
  if (!clock_time(clock, &hour, &minute)) return std::nullopt;
  if (am || pm) {
    if (hour < 1 || hour > 12) return std::nullopt;
    hour = hour % 12 + (pm ? 12 : 0);
  }
  RemoteEntry e;
  if (t[2].text == "<DIR>") {
    e.is_dir = true;
  } else {
    e.size = parse_size(t[2].text);
    if (!e.size) return std::nullopt;
  }
  std::size_t name_at = t[2].end;
  while (name_at < line.size() && line[name_at] == ' ') ++name_at;
  if (name_at >= line.size()) return std::nullopt;
  e.name = std::string(line.substr(name_at));
  int year = digits_value(date.substr(6));
  if (date.size() == 8) year += year < 70 ? 2000 : 1900;
  e.mtime = utc_time(year, digits_value(date.substr(0, 2)), digits_value(date.substr(3, 2)), hour, minute, 0);
  return e;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    out += '?';
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The HTML character references of an attribute value.
std::string decode_entities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const std::size_t semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    const std::string_view ref = s.substr(i + 1, semi - i - 1);
    if (ref == "amp") out += '&';
    else if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "quot") out += '"';
    else if (ref == "apos") out += '\'';
    else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty() || digits.size() > 7) {
        out += s[i];
        continue;
      }
      unsigned long cp = 0;
      bool ok = true;
      for (char c : digits) {
        const int v = hex ? hex_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (v < 0) ok = false;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v < 0 ? 0 : v);
      }
      if (!ok) {
        out += s[i];
        continue;
      }
      append_utf8(out, cp);
    } else {
      out += s[i];
      continue;
    }
    i = semi;
  }
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The raw href value of one tag's attribute text, if it has one.
std::optional<std::string_view> href_of(std::string_view tag) {
  std::size_t i = 0;
  while (i < tag.size()) {
    while (i < tag.size() && (is_space(tag[i]) || tag[i] == '/')) ++i;
    const std::size_t name_begin = i;
    while (i < tag.size() && !is_space(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
    const std::string name = lower(tag.substr(name_begin, i - name_begin));
    while (i < tag.size() && is_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') {
      if (name.empty() && i < tag.size()) ++i;  // a stray character
      continue;
    }
    ++i;
    while (i < tag.size() && is_space(tag[i])) ++i;
    std::string_view value;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const char q = tag[i++];
      const std::size_t end = tag.find(q, i);
      value = tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
      i = end == std::string_view::npos ? tag.size() : end + 1;
    } else {
      const std::size_t b = i;
      while (i < tag.size() && !is_space(tag[i])) ++i;
      value = tag.substr(b, i - b);
    }
    if (name == "href") return value;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> parse_size(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!is_digits(text)) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = 0;
  for (char c : text) {
    const unsigned d = static_cast<unsigned>(c - '0');
    if (n > (kMax - d) / 10) return kMax;
    n = n * 10 + d;
  }
  return n;
}

std::optional<std::int64_t> parse_ftp_time(std::string_view text) {
  if (text.size() < 14 || !is_digits(text.substr(0, 14))) return std::nullopt;
  if (text.size() > 14 && (text[14] != '.' || !is_digits(text.substr(15)))) return std::nullopt;
  return utc_time(digits_value(text.substr(0, 4)), digits_value(text.substr(4, 2)), digits_value(text.substr(6, 2)),
                  digits_value(text.substr(8, 2)), digits_value(text.substr(10, 2)), digits_value(text.substr(12, 2)));
}

std::vector<RemoteEntry> parse_mlsd(std::string_view text) {
  std::vector<RemoteEntry> out;
  for (std::string_view line : lines_of(text)) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 1 >= line.size()) continue;
    RemoteEntry e;
    e.name = std::string(line.substr(space + 1));
    std::string_view facts = line.substr(0, space);
    bool typed = false;
    while (!facts.empty()) {
      const std::size_t semi = facts.find(';');
      const std::string_view fact = facts.substr(0, semi);
      facts.remove_prefix(semi == std::string_view::npos ? facts.size() : semi + 1);
      const std::size_t eq = fact.find('=');
      if (eq == std::string_view::npos) continue;
      const std::string key = lower(fact.substr(0, eq));
      const std::string_view value = fact.substr(eq + 1);
      if (key == "type") {
        const std::string type = lower(value);
        typed = true;
        e.is_dir = type == "dir" || type == "cdir" || type == "pdir";
        if (type == "cdir") e.name = ".";
        if (type == "pdir") e.name = "..";
      } else if (key == "size" || key == "sizd") {
        e.size = parse_size(value);
      } else if (key == "modify") {
        e.mtime = parse_ftp_time(value);
        e.exact_time = e.mtime.has_value();
      }
    }
    if (typed) out.push_back(std::move(e));
  }
  return out;
}

std::vector<RemoteEntry> parse_ftp_list(std::string_view text, std::int64_t now) {
  std::vector<RemoteEntry> out;
  for (std::string_view line : lines_of(text)) {
    if (auto e = unix_line(line, now)) out.push_back(std::move(*e));
    else if (auto d = dos_line(line)) out.push_back(std::move(*d));
  }
  return out;
}

std::vector<RemoteEntry> parse_http_index(std::string_view html) {
  std::vector<RemoteEntry> out;
  std::unordered_set<std::string> seen;
  std::size_t pos = 0;
  while (pos < html.size()) {
    const std::size_t open = html.find('<', pos);
    if (open == std::string_view::npos) break;
    pos = open + 1;
    if (open + 2 >= html.size() || (html[open + 1] != 'a' && html[open + 1] != 'A') || !is_space(html[open + 2]))
      continue;
    const std::size_t close = html.find('>', open);
    if (close == std::string_view::npos) break;
    pos = close + 1;
    const auto raw = href_of(html.substr(open + 2, close - open - 2));
    if (!raw) continue;
    std::string href = decode_entities(*raw);
    if (href.empty() || href.find_first_of("?#:") != std::string::npos || href[0] == '/') continue;
    if (href.rfind("./", 0) == 0) href.erase(0, 2);
    RemoteEntry e;
    if (!href.empty() && href.back() == '/') {
      e.is_dir = true;
      href.pop_back();
    }
    if (href.empty() || href.find('/') != std::string::npos) continue;
    e.name = percent_decode(href);
    if (e.name.empty() || e.name == "." || e.name == "..") continue;
    if (!seen.insert(e.name).second) continue;
    out.push_back(std::move(e));
  }
  return out;
}

} // namespace zeva::net
