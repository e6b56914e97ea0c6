#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

#include "platform/cp1254.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
} // namespace

fs::path home_dir() {
  std::string h = env("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path config_dir() {
  std::string c = env("XDG_CONFIG_HOME");
  if (!c.empty() && fs::path(c).is_absolute()) return c;
  return home_dir() / ".config";
}

fs::path documents_dir() {
  // user-dirs.dirs lines look like: XDG_DOCUMENTS_DIR="$HOME/Belgeler"
  std::ifstream in(config_dir() / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 18, "XDG_DOCUMENTS_DIR=") != 0) continue;
    std::string v = line.substr(start + 18);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::string out;
    if (v.rfind("$HOME", 0) == 0) {
      std::string rest = v.substr(5);
      if (!rest.empty() && rest[0] != '/') continue;
      out = home_dir().string() + rest;
    } else if (!v.empty() && v[0] == '/') {
      out = v;
    } else {
      continue;
    }
    // Backslash escapes quote characters in the file's shell syntax.
    std::string unescaped;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\\' && i + 1 < out.size()) ++i;
      unescaped += out[i];
    }
    while (unescaped.size() > 1 && unescaped.back() == '/') unescaped.pop_back();
    fs::path p(unescaped);
    std::string home = home_dir().lexically_normal().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (p.lexically_normal().string() == home) break; // the home folder itself: a disabled entry
    return p;
  }
  return home_dir() / "Documents";
}

fs::path kdata_dir() { return home_dir() / "ZEVA_KData"; }
fs::path setup_download_dir() { return home_dir() / "ZVA-Setup"; }

fs::path temp_dir() {
  std::string t = env("TMPDIR");
  if (!t.empty() && fs::path(t).is_absolute()) return t;
  return "/tmp";
}

fs::path cache_dir() {
  std::string c = env("XDG_CACHE_HOME");
  if (!c.empty() && fs::path(c).is_absolute()) return c;
  return home_dir() / ".cache";
}

fs::path runtime_dir() {
  std::string r = env("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (!r.empty() && fs::path(r).is_absolute() && fs::is_directory(r, ec)) return r;
  return {};
}

bool is_single_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string fold_file_name(std::string_view name) {
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    size_t start = i;
    bool valid = true;
    char32_t c = next_utf8(name, i, &valid);
    if (!valid) {
      out.append(name.substr(start, i - start));
      continue;
    }
    if (c >= U'A' && c <= U'Z') c += 32;
    else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c += 32;
    else if (c == 0x130 || c == 0x131) c = U'i';
    else if (c == 0x11E) c = 0x11F;
    else if (c == 0x15E) c = 0x15F;
    else if (c == 0x160) c = 0x161;
    else if (c == 0x152) c = 0x153;
    else if (c == 0x178) c = 0xFF;
    append_utf8(out, c);
  }
  return out;
}

fs::path find_existing_path(const fs::path& path) {
  std::error_code ec;
  if (path.empty() || fs::symlink_status(path, ec).type() != fs::file_type::not_found) return path;
  fs::path found = path.root_path();
  bool changed = false;
  for (const auto& part : path.relative_path()) {
    fs::path exact = found.empty() ? part : found / part;
    if (part == "." || part == ".." || fs::symlink_status(exact, ec).type() != fs::file_type::not_found) {
      found = exact;
      continue;
    }
    std::string want = fold_file_name(part.string());
    fs::path match;
    fs::path dir = found.empty() ? fs::path(".") : found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      fs::path name = it->path().filename();
      if (fold_file_name(name.string()) == want && (match.empty() || name < match)) match = name;
    }
    if (match.empty()) return path;
    found = found.empty() ? match : found / match;
    changed = true;
  }
  return changed ? found : path;
}

} // namespace zeva
