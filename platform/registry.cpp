#include "platform/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <system_error>
#include <sys/file.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/cp1254.h"
#include "platform/file_io.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

constexpr size_t kMaxValueChars = 2046;
constexpr const char* kDwordPrefix = "dword:";

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool iequal(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

// Steps 1 to 3 of normalising a key path: blanks, then trailing and leading backslashes.
std::string normalise_key(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  while (s.size() >= 2 && s.back() == '\\') s.remove_suffix(1);
  while (s.size() >= 2 && s.front() == '\\') s.remove_prefix(1);
  return std::string(s);
}

std::vector<std::string> split_key(std::string_view key) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : key) {
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  if (!parts.empty() && iequal(parts.front(), "Software")) parts.erase(parts.begin());
  return parts;
}

bool safe_file_part(const std::string& s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos;
}

int32_t code_of_errno(int e) {
  switch (e) {
  case ENOENT: return ERROR_FILE_NOT_FOUND_CODE;
  case EACCES: case EPERM: case EROFS: case ENOTDIR: case EISDIR: return ERROR_ACCESS_DENIED_CODE;
  case ENOSPC: case EDQUOT: return ERROR_DISK_FULL_CODE;
  default: return ERROR_WRITE_FAULT_CODE;
  }
}

// Where a key lives.
struct KeyLocation {
  std::vector<std::string> parts; // names after "Software"
  fs::path file;                  // set when parts.size() >= 2
  std::string section;            // parts[1..] joined by "\"
};

bool has_store(RegistryRoot root) { return root == HKEY_LOCAL_MACHINE || root == HKEY_CURRENT_USER; }

KeyLocation locate(std::string_view full_key) {
  KeyLocation loc;
  loc.parts = split_key(full_key);
  if (loc.parts.size() >= 2 && safe_file_part(loc.parts[0]) && safe_file_part(loc.parts[1])) {
    loc.file = config_dir() / loc.parts[0] / (loc.parts[1] + ".ini");
    for (size_t i = 1; i < loc.parts.size(); ++i) {
      if (i > 1) loc.section += '\\';
      loc.section += loc.parts[i];
    }
  }
  return loc;
}

// The lines of an INI file, edited in place so that comments and unknown
// sections survive a rewrite.
struct IniLines {
  std::vector<std::string> lines;
  bool exists = false;

  // A FIFO, a device or a socket in the file's place is read as no file:
  // never waited on, nor read without end.
  bool load(const fs::path& file) {
    std::string text;
    if (!read_regular_file(file, &text)) return false;
    exists = true;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      start = end + 1;
    }
    return true;
  }

  static bool header(const std::string& line, std::string* name) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] != '[') return false;
    size_t b = line.find(']', a);
    if (b == std::string::npos) return false;
    if (name) *name = line.substr(a + 1, b - a - 1);
    return true;
  }

  // [begin, end) of the section's entry lines; begin == npos when missing.
  std::pair<size_t, size_t> section(std::string_view name) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string n;
      if (header(lines[i], &n) && iequal(n, name)) {
        size_t j = i + 1;
        while (j < lines.size() && !header(lines[j], nullptr)) ++j;
        return {i + 1, j};
      }
    }
    return {std::string::npos, 0};
  }

  static bool entry(const std::string& line, std::string* key, std::string* value) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos || line[a] == ';' || line[a] == '#') return false;
    size_t eq = line.find('=', a);
    if (eq == std::string::npos) return false;
    std::string k = line.substr(a, eq - a);
    while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
    if (key) *key = k;
    if (value) *value = line.substr(eq + 1);
    return true;
  }

  // Line index of the entry, or npos.
  size_t find(std::string_view sect, std::string_view key, std::string* value) const {
    auto [b, e] = section(sect);
    if (b == std::string::npos) return std::string::npos;
    for (size_t i = b; i < e; ++i) {
      std::string k;
      if (entry(lines[i], &k, value) && iequal(k, key)) return i;
    }
    return std::string::npos;
  }

  // Creates the section and, as the registry creates every key along a path,
  // the sections of its parent keys.
  void ensure_section(std::string_view sect) {
    for (size_t cut = sect.find('\\'); cut != std::string_view::npos; cut = sect.find('\\', cut + 1))
      add_section(sect.substr(0, cut));
    add_section(sect);
  }

  void add_section(std::string_view sect) {
    if (section(sect).first != std::string::npos) return;
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back("[" + std::string(sect) + "]");
  }

  void set(std::string_view sect, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + std::string(value);
    size_t at = find(sect, key, nullptr);
    if (at != std::string::npos) {
      lines[at] = line;
      return;
    }
    ensure_section(sect);
    auto [b, e] = section(sect);
    size_t pos = e;
    while (pos > b && lines[pos - 1].empty()) --pos; // before the blank lines that part sections
    lines.insert(lines.begin() + std::ptrdiff_t(pos), line);
  }

  std::string text() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

// Holds an exclusive lock on "<file>.lock" so that two programs changing the
// same settings file do not lose each other's values. Another program's
// write takes a moment: it is waited for a few seconds at most, never for a
// program stuck holding the lock.
class FileLock {
public:
  explicit FileLock(const fs::path& file) {
    fd_ = open_file(file.string() + ".lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    for (int waited_ms = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; waited_ms += kStepMs) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || waited_ms >= kMostMs) {
        held_elsewhere_ = errno == EWOULDBLOCK;
        break;
      }
      ::usleep(kStepMs * 1000);
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Another program held the lock for longer than the wait.
  bool held_elsewhere() const { return held_elsewhere_; }

private:
  static constexpr int kStepMs = 10, kMostMs = 3000;
  int fd_ = -1;
  bool held_elsewhere_ = false;
};

std::string value_key(std::string_view value_name) {
  return value_name.empty() ? std::string("@") : std::string(value_name);
}

bool valid_value_name(std::string_view n) {
  return n.find_first_of("=\r\n") == std::string_view::npos && (n.empty() || (n[0] != '[' && n[0] != ';' && n[0] != '#' && n[0] != ' '));
}

// Cuts a text to at most n characters, never inside a UTF-8 sequence.
std::string cut_chars(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    next_utf8(s, i);
    ++count;
  }
  return std::string(s.substr(0, i));
}

} // namespace

fs::path registry_key_file(std::string_view full_key) { return locate(full_key).file; }

CLASS_REGISTRY_::CLASS_REGISTRY_() { WORKING_SUBKEY(""); }

const std::string& CLASS_REGISTRY_::WORKING_SUBKEY(std::string_view subkey) {
  working_subkey_ = normalise_key(subkey);
  return working_subkey_;
}

RegistryRoot CLASS_REGISTRY_::HKEY(RegistryRoot root) {
  switch (root) {
  case HKEY_CLASSES_ROOT: case HKEY_CURRENT_USER: case HKEY_LOCAL_MACHINE:
  case HKEY_USERS: case HKEY_CURRENT_CONFIG: case HKEY_DYN_DATA:
    root_ = root;
    break;
  default:
    root_ = HKEY_LOCAL_MACHINE;
  }
  return root_;
}

int32_t CLASS_REGISTRY_::finish(int32_t code, std::string text) {
  last_error_ = code;
  last_error_text_ = code == 0 ? std::string() : std::move(text);
  return code;
}

std::string CLASS_REGISTRY_::BUILD_FULL_SUBKEY(std::string_view subkey) const {
  std::string s = normalise_key(subkey);
  if (s == "\\") s.clear();
  if (s.empty()) return working_subkey_;
  if (working_subkey_.empty()) return s;
  return working_subkey_ + "\\" + s;
}

std::string CLASS_REGISTRY_::GETSTRING(std::string_view subkey, std::string_view value_name) {
  KeyLocation loc = locate(BUILD_FULL_SUBKEY(subkey));
  IniLines ini;
  if (!has_store(root_) || loc.file.empty() || !ini.load(loc.file) ||
      ini.section(loc.section).first == std::string::npos) {
    finish(ERROR_FILE_NOT_FOUND_CODE, "key not found");
    return {};
  }
  std::string value;
  if (ini.find(loc.section, value_key(value_name), &value) == std::string::npos) {
    finish(ERROR_FILE_NOT_FOUND_CODE, "value not found");
    return {};
  }
  finish(0);
  if (value.rfind(kDwordPrefix, 0) == 0) return {}; // a number, not a text
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

int32_t CLASS_REGISTRY_::GETINT(std::string_view subkey, std::string_view value_name) {
  KeyLocation loc = locate(BUILD_FULL_SUBKEY(subkey));
  IniLines ini;
  if (!has_store(root_) || loc.file.empty() || !ini.load(loc.file) ||
      ini.section(loc.section).first == std::string::npos) {
    finish(ERROR_FILE_NOT_FOUND_CODE, "key not found");
    return 0;
  }
  std::string value;
  if (ini.find(loc.section, value_key(value_name), &value) == std::string::npos) {
    finish(ERROR_FILE_NOT_FOUND_CODE, "value not found");
    return 0;
  }
  finish(0);
  if (value.rfind(kDwordPrefix, 0) != 0) return 0;
  unsigned long v = std::strtoul(value.c_str() + std::strlen(kDwordPrefix), nullptr, 16);
  return int32_t(uint32_t(v));
}

namespace {
// Changes one settings file under its lock; `edit` returns a result code.
template <typename Edit>
int32_t change_file(const fs::path& file, std::string* why, Edit edit) {
  if (!make_folders(file.parent_path())) {
    const int e = errno ? errno : EIO;
    *why = file.parent_path().string() + ": " + std::error_code(e, std::generic_category()).message();
    return code_of_errno(e);
  }
  FileLock lock(file);
  if (lock.held_elsewhere()) {
    *why = file.string() + ": ayar dosyasını başka bir program yazıyor; yazılamadı";
    return ERROR_ACCESS_DENIED_CODE;
  }
  IniLines ini;
  ini.load(file);
  int32_t code = edit(ini);
  if (code != 0) return code;
  // Settings may hold secrets (a default password): readable by the owner only.
  if (!write_file_atomically(file, ini.text(), why, FileAccess::OwnerOnly)) {
    int e = errno;
    return code_of_errno(e == 0 ? EIO : e);
  }
  return 0;
}
} // namespace

int32_t CLASS_REGISTRY_::CREATEKEY(std::string_view subkey) {
  KeyLocation loc = locate(BUILD_FULL_SUBKEY(subkey));
  if (!has_store(root_)) return finish(ERROR_ACCESS_DENIED_CODE, "this root holds no keys");
  if (loc.file.empty()) {
    if (loc.parts.size() == 1 && safe_file_part(loc.parts[0])) {
      if (!make_folders(config_dir() / loc.parts[0])) {
        const int e = errno ? errno : EIO;
        return finish(code_of_errno(e), std::error_code(e, std::generic_category()).message());
      }
    }
    return finish(loc.parts.size() <= 1 ? 0 : ERROR_INVALID_PARAMETER_CODE, "invalid key name");
  }
  std::string why;
  int32_t code = change_file(loc.file, &why, [&](IniLines& ini) {
    ini.ensure_section(loc.section);
    return 0;
  });
  return finish(code, why);
}

int32_t CLASS_REGISTRY_::WRITESTRING(std::string_view subkey, std::string_view value_name, std::string_view value) {
  std::string v = cut_chars(value, kMaxValueChars);
  if (v.find_first_of("\r\n") != std::string::npos || v.find('\0') != std::string::npos)
    return finish(ERROR_INVALID_PARAMETER_CODE, "a setting cannot hold a line break");
  return write_value(subkey, value_name, v);
}

int32_t CLASS_REGISTRY_::WRITEINT(std::string_view subkey, std::string_view value_name, int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%08x", kDwordPrefix, unsigned(uint32_t(value)));
  return write_value(subkey, value_name, buf);
}

int32_t CLASS_REGISTRY_::UPDATESTRING(std::string_view subkey, std::string_view value_name,
                                      const std::function<std::string(const std::string&)>& edit) {
  return change_value(subkey, value_name, [&](std::string& value, std::string* why) {
    if (value.rfind(kDwordPrefix, 0) == 0) value.clear();
    while (!value.empty() && value.back() == ' ') value.pop_back();
    value = cut_chars(edit(value), kMaxValueChars);
    if (value.find_first_of("\r\n") == std::string::npos && value.find('\0') == std::string::npos) return 0;
    *why = "a setting cannot hold a line break";
    return ERROR_INVALID_PARAMETER_CODE;
  });
}

int32_t CLASS_REGISTRY_::write_value(std::string_view subkey, std::string_view value_name, const std::string& text) {
  return change_value(subkey, value_name, [&](std::string& value, std::string*) {
    value = text;
    return 0;
  });
}

int32_t CLASS_REGISTRY_::change_value(std::string_view subkey, std::string_view value_name,
                                      const std::function<int32_t(std::string& value, std::string* why)>& edit) {
  KeyLocation loc = locate(BUILD_FULL_SUBKEY(subkey));
  if (!has_store(root_)) return finish(ERROR_ACCESS_DENIED_CODE, "this root holds no keys");
  if (loc.file.empty() || !valid_value_name(value_name))
    return finish(ERROR_INVALID_PARAMETER_CODE, "invalid key or value name");
  std::string why;
  int32_t code = change_file(loc.file, &why, [&](IniLines& ini) {
    std::string value;
    if (ini.find(loc.section, value_key(value_name), &value) == std::string::npos) value.clear();
    if (const int32_t refused = edit(value, &why)) return refused;
    ini.set(loc.section, value_key(value_name), value);
    return 0;
  });
  return finish(code, why);
}

std::vector<std::string> CLASS_REGISTRY_::GET_SUBKEY_VALUENAMES(std::string_view subkey) {
  std::vector<std::string> names;
  if (!has_store(root_)) {
    finish(ERROR_FILE_NOT_FOUND_CODE, "key not found");
    return names;
  }
  KeyLocation loc = locate(BUILD_FULL_SUBKEY(subkey));
  std::error_code ec;
  if (loc.parts.size() < 2) {
    fs::path dir = config_dir();
    if (loc.parts.size() == 1) dir /= loc.parts[0];
    if (!fs::is_directory(dir, ec)) {
      finish(ERROR_FILE_NOT_FOUND_CODE, "key not found");
      return names;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (loc.parts.empty() && it->is_directory(ec)) names.push_back(it->path().filename().string());
      if (loc.parts.size() == 1 && it->path().extension() == ".ini")
        names.push_back(it->path().stem().string());
    }
  } else {
    IniLines ini;
    if (loc.file.empty() || !ini.load(loc.file) || ini.section(loc.section).first == std::string::npos) {
      finish(ERROR_FILE_NOT_FOUND_CODE, "key not found");
      return names;
    }
    std::string prefix = ascii_lower(loc.section) + "\\";
    std::set<std::string> seen;
    for (const auto& line : ini.lines) {
      std::string n;
      if (!IniLines::header(line, &n) || ascii_lower(n).rfind(prefix, 0) != 0) continue;
      std::string rest = n.substr(prefix.size());
      rest = rest.substr(0, rest.find('\\'));
      if (!rest.empty() && seen.insert(ascii_lower(rest)).second) names.push_back(rest);
    }
  }
  std::sort(names.begin(), names.end());
  finish(0);
  return names;
}

int32_t CLASS_REGISTRY_::DELETEVALUE(std::string_view subkey, std::string_view value_name) {
  KeyLocation loc = locate(BUILD_FULL_SUBKEY(subkey));
  IniLines probe;
  if (!has_store(root_) || loc.file.empty() || !probe.load(loc.file) ||
      probe.section(loc.section).first == std::string::npos)
    return finish(ERROR_FILE_NOT_FOUND_CODE, "key not found");
  std::string why;
  int32_t code = change_file(loc.file, &why, [&](IniLines& ini) {
    size_t at = ini.find(loc.section, value_key(value_name), nullptr);
    if (at == std::string::npos) {
      why = "value not found";
      return ERROR_FILE_NOT_FOUND_CODE;
    }
    ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(at));
    return 0;
  });
  return finish(code, why);
}

int32_t CLASS_REGISTRY_::DELETESUBKEY(std::string_view subkey) {
  KeyLocation loc = locate(BUILD_FULL_SUBKEY(subkey));
  if (!has_store(root_) || loc.file.empty()) return finish(ERROR_ACCESS_DENIED_CODE, "cannot delete this key");
  if (!GET_SUBKEY_VALUENAMES(subkey).empty()) return finish(ERROR_ACCESS_DENIED_CODE, "the key has subkeys");
  if (last_error_ != 0) return last_error_;
  std::string why;
  int32_t code = change_file(loc.file, &why, [&](IniLines& ini) {
    auto [b, e] = ini.section(loc.section);
    if (b == std::string::npos) {
      why = "key not found";
      return ERROR_FILE_NOT_FOUND_CODE;
    }
    ini.lines.erase(ini.lines.begin() + std::ptrdiff_t(b - 1), ini.lines.begin() + std::ptrdiff_t(e));
    return 0;
  });
  return finish(code, why);
}

int32_t CLASS_REGISTRY_::FLUSH() { return finish(0); }

std::string settings_text_fault(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark of an editor
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = std::to_string(number) + ". satır";
    for (std::size_t i = 0; i < line.size();) {
      bool valid = true;
      const char32_t c = next_utf8(line, i, &valid);
      if (!valid) return where + " UTF-8 metin değil";
      if (c != '\t' && is_control_char(c)) return where + "da denetim karakteri var";
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';' || line[first] == '#') continue;
    if (!IniLines::header(line, nullptr) && !IniLines::entry(line, nullptr, nullptr))
      return where + " bir ayar satırı değil";
  }
  return {};
}

} // namespace zeva
