#include "common/ini_file.h"

#include <cctype>
#include <cerrno>
#include <climits>

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "common/string_utils.h"

namespace zeva {

namespace {

std::string trim_ini_blanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

bool same_name(std::string_view a, std::string_view b) { return upper_ascii(a) == upper_ascii(b); }

struct Line {
  enum Kind { Other, Section, Entry } kind = Other;
  std::string text;   // the line as in the file, without its line end
  std::string name;   // section or entry name, trimmed
  std::string value;  // entry value, trimmed, quotes removed
};

struct Profile {
  std::vector<Line> lines;
  std::string eol = "\n";
  std::string bom;  // a UTF-8 byte-order mark the file began with, kept on writing
  bool exists = false;
};

Line parse_line(std::string text) {
  Line l;
  l.text = std::move(text);
  const std::string t = trim_ini_blanks(l.text);
  if (t.empty() || t[0] == ';') return l;
  if (t[0] == '[') {
    l.kind = Line::Section;
    const std::size_t close = t.find(']');
    l.name = trim_ini_blanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return l;
  }
  l.kind = Line::Entry;
  const std::size_t eq = t.find('=');
  if (eq == std::string::npos) {
    l.name = t;
    return l;
  }
  l.name = trim_ini_blanks(t.substr(0, eq));
  std::string v = trim_ini_blanks(t.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  l.value = std::move(v);
  return l;
}

Profile load(const std::filesystem::path& path) {
  Profile p;
  // A FIFO, a device or a socket under the name is read as no file: never waited on.
  std::string content;
  if (!read_regular_file(path, &content)) return p;
  p.exists = true;
  if (content.find("\r\n") != std::string::npos) p.eol = "\r\n";
  std::size_t start = 0;
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    p.bom = content.substr(0, 3);
    start = 3;
  }
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = content.size();
    std::string line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p.lines.push_back(parse_line(std::move(line)));
    start = end + 1;
  }
  return p;
}

bool save(const std::filesystem::path& path, const Profile& p) {
  std::string out = p.bom;
  for (const Line& l : p.lines) {
    out += l.text;
    out += p.eol;
  }
  return write_file_atomically(path, out);
}

// [begin, end) of the first section of that name: begin is its header line.
bool find_section(const Profile& p, const std::string& section, std::size_t& begin, std::size_t& end) {
  for (std::size_t i = 0; i < p.lines.size(); ++i) {
    if (p.lines[i].kind == Line::Section && same_name(p.lines[i].name, section)) {
      begin = i;
      end = i + 1;
      while (end < p.lines.size() && p.lines[end].kind != Line::Section) ++end;
      return true;
    }
  }
  return false;
}

const Line* find_entry(const Profile& p, const std::string& section, const std::string& entry) {
  std::size_t b, e;
  if (!find_section(p, section, b, e)) return nullptr;
  for (std::size_t i = b + 1; i < e; ++i)
    if (p.lines[i].kind == Line::Entry && same_name(p.lines[i].name, entry)) return &p.lines[i];
  return nullptr;
}

bool has_line_end(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

INIFILE::INIFILE(std::string file_name) : file_name_(std::move(file_name)) {}

const std::string& INIFILE::FILENAME(std::string file_name) {
  file_name_ = std::move(file_name);
  return file_name_;
}

std::filesystem::path INIFILE::Path() const {
  std::filesystem::path p(file_name_);
  if (!p.has_parent_path() && !file_name_.empty()) return config_dir() / "Korvane_Int" / p;
  return p;
}

bool INIFILE::CREATE() {
  if (upper_ascii(trim_ini_blanks(file_name_)) == "WIN") return false;
  if (file_name_.empty()) return false;
  const auto path = Path();
  if (path.has_parent_path()) make_folders(path.parent_path());
  return write_file_atomically(path, {});
}

std::string INIFILE::GETSTRING(const std::string& section, const std::string& entry) {
  const Profile p = load(Path());
  const Line* l = find_entry(p, section, entry);
  return l ? trim_ini_blanks(l->value) : std::string();
}

std::string INIFILE::GETSTRINGUPPER(const std::string& section, const std::string& entry) {
  return upper_ascii(GETSTRING(section, entry));
}

long long INIFILE::GETINT(const std::string& section, const std::string& entry) {
  const std::string v = GETSTRING(section, entry);
  std::size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) {
    const int d = v[i] - '0';
    if (n > (LLONG_MAX - d) / 10) return negative ? LLONG_MIN : LLONG_MAX;  // saturate, never overflow
    n = n * 10 + d;
  }
  return negative ? -n : n;
}

bool INIFILE::GETLOGIC(const std::string& section, const std::string& entry) {
  const std::string v = GETSTRINGUPPER(section, entry);
  return v == "TRUE" || v == "ON" || v == "YES";
}

std::vector<std::pair<std::string, std::string>> INIFILE::GETSECTION(const std::string& section) {
  std::vector<std::pair<std::string, std::string>> result;
  std::vector<std::string> names;
  {
    const Profile p = load(Path());
    std::size_t b, e;
    if (!find_section(p, section, b, e)) return result;
    for (std::size_t i = b + 1; i < e; ++i)
      if (p.lines[i].kind == Line::Entry) names.push_back(p.lines[i].name);
  }
  // Values through GETSTRING, so that a subclass's reading applies here too.
  for (auto& n : names) {
    std::string v = GETSTRING(section, n);
    result.emplace_back(std::move(n), std::move(v));
  }
  return result;
}

bool INIFILE::SETSTRING(const std::string& section, const std::optional<std::string>& entry,
                        const std::optional<std::string>& value) {
  if (file_name_.empty() || has_line_end(section) || section.find(']') != std::string::npos) return false;
  if (entry && (has_line_end(*entry) || entry->find('=') != std::string::npos || trim_ini_blanks(*entry).empty())) return false;
  if (value && has_line_end(*value)) return false;
  const auto path = Path();
  Profile p = load(path);
  std::size_t b = 0, e = 0;
  const bool have_section = find_section(p, section, b, e);

  if (!entry) {  // delete the section
    if (!have_section) return true;
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(b), p.lines.begin() + static_cast<std::ptrdiff_t>(e));
    return save(path, p);
  }
  std::size_t at = p.lines.size();
  if (have_section) {
    for (std::size_t i = b + 1; i < e; ++i) {
      if (p.lines[i].kind == Line::Entry && same_name(p.lines[i].name, *entry)) {
        at = i;
        break;
      }
    }
  }
  if (!value) {  // delete the entry
    if (at == p.lines.size()) return true;
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(at));
    return save(path, p);
  }
  if (at != p.lines.size()) {
    p.lines[at] = parse_line(trim_ini_blanks(p.lines[at].name) + "=" + *value);
    return save(path, p);
  }
  const Line new_entry = parse_line(trim_ini_blanks(*entry) + "=" + *value);
  if (have_section) {
    // After the section's last non-blank line.
    std::size_t pos = e;
    while (pos > b + 1 && trim_ini_blanks(p.lines[pos - 1].text).empty()) --pos;
    p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(pos), new_entry);
  } else {
    if (!p.lines.empty() && !trim_ini_blanks(p.lines.back().text).empty()) p.lines.push_back(parse_line(""));
    p.lines.push_back(parse_line("[" + trim_ini_blanks(section) + "]"));
    p.lines.push_back(new_entry);
  }
  if (!p.exists && path.has_parent_path()) make_folders(path.parent_path());
  return save(path, p);
}

bool INIFILE::SETINT(const std::string& section, const std::string& entry, long long value) {
  return SETSTRING(section, entry, std::to_string(value));
}

bool INIFILE::SETLOGIC(const std::string& section, const std::string& entry, bool value) {
  return SETSTRING(section, entry, std::string(value ? "TRUE" : "FALSE"));
}

bool INIFILE::DELETEENTRY(const std::string& section, const std::string& entry) {
  return SETSTRING(section, entry, std::nullopt);
}

bool INIFILE::DELETESECTION(const std::string& section) { return SETSTRING(section, std::nullopt, std::nullopt); }

}  // namespace zeva
