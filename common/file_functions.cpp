/*
 * Path text helpers, table-level file operations and folder checks on a Linux file system. A table
 * travels with .CDX and .FPT companions whose extensions follow the letter case of the table's
 * own. table_files gathers the existing ones through find_existing_path, and SFDELETE and SFCOPY
 * work over that list. Existence tests use symlink_status, so a link that leads nowhere still
 * counts as a name in use.
 */
#include "common/file_functions.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/turkish_text.h"
#include "platform/atomic_file.h"
#include "platform/file_attributes.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "common/string_utils.h"

namespace fs = std::filesystem;

namespace zeva {
namespace {

// Companion files of a table, by extension.
constexpr const char* kCompanions[] = {".CDX", ".FPT"};

// The companion path for `table` with extension `ext`, in the letter case of
// the table's own extension.
fs::path companion(const fs::path& table, std::string_view ext) {
  std::string e(ext);
  std::string own = table.extension().string();
  // Any lower-case ASCII letter in the table's extension makes the companion lower-case: "koy.Dbf"
  // gives "koy.cdx", while "KOY.DBF" keeps ".CDX".
  bool lower = !own.empty() && own.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
  if (lower)
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  fs::path p = table;
  p.replace_extension(e);
  return p;
}

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  // A dangling link or a FIFO counts as existing; an error while looking reports nothing there.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

} // namespace

// --- paths ----------------------------------------------------------------

std::string GETFILENAME(std::string_view path) {
  size_t p = path.rfind('/');
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string GETFILENAME2(const fs::path& file) { return file.filename().string(); }

std::string SFILEEXT(std::string_view path) {
  std::string t = trim(path);
  // Only the last four characters are examined: "KOY.QXD" gives ".QXD", while "KOY.JPEG" gives ""
  // because its fourth-last character is 'J'.
  if (t.size() < 4) return {};
  std::string last = t.substr(t.size() - 4);
  return last[0] == '.' ? last : std::string();
}

std::string SFILEBASE(std::string_view path) {
  std::string ext = SFILEEXT(path);
  if (ext.empty()) return std::string(path);
  // The extension comes from the trimmed text but is sought in the untrimmed one, so "KOY.QXD  "
  // still gives "KOY".
  size_t p = path.rfind(ext);
  return std::string(p == std::string_view::npos ? path : path.substr(0, p));
}

std::string SCHARFROMBASE(std::string_view path) {
  std::string ext = SFILEEXT(path);
  std::string base = SFILEBASE(path);
  size_t slash = base.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? base : base.substr(slash + 1);
  return folder + TRUPPERXQ(CHRCONT(name)) + ext;
}

bool ISSAMEFILE(std::string_view a, std::string_view b) {
  // The last four characters are compared upper-cased whatever they are; the bases are compared as
  // SFILEBASE returns them, letter case included.
  auto last4 = [](std::string_view s) { return upper_ascii(s.size() > 4 ? s.substr(s.size() - 4) : s); };
  return last4(a) == last4(b) && SFILEBASE(a) == SFILEBASE(b);
}

// --- files ------------------------------------------------------------------

bool FACLEARRO(const fs::path& path) { return FILEATTRIBUTES(path).CLEARRO(); }

std::vector<fs::path> table_files(const fs::path& table) {
  std::vector<fs::path> files;
  fs::path t = find_existing_path(table);
  if (!exists_no_follow(t)) return files;
  files.push_back(t);
  for (const char* ext : kCompanions) {
    fs::path c = find_existing_path(companion(t, ext));
    // An index file is no companion of itself.
    if (exists_no_follow(c) && c != t) files.push_back(c);
  }
  return files;
}

bool SFDELETE(const fs::path& table) {
  std::vector<fs::path> files = table_files(table);
  bool ok = true;
  for (const auto& f : files) {
    FILEATTRIBUTES fa(f);
    // Files whose attribute letters include H or R are made writable first; the result of
    // FACLEARRO is not checked, and the unlink decides.
    if (fa.DWATTRIBUTES != kInvalidFileAttributes &&
        fa.CATTRIBUTES.find_first_of("HR") != std::string::npos)
      FACLEARRO(f);
    // A file already gone counts as deleted, and the loop goes on past failures so as much of the
    // table as possible is removed.
    if (!unlink_file(f) && errno != ENOENT) ok = false;
  }
  return ok && !exists_no_follow(find_existing_path(table));
}

bool SFDELETEX(const fs::path& path) {
  fs::path f = find_existing_path(path);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(f, ec)) && !fs::is_symlink(fs::symlink_status(f, ec))) return false;
  FILEATTRIBUTES fa(f);
  if (fa.CATTRIBUTES.find_first_of("HR") != std::string::npos) FACLEARRO(f);
  return unlink_file(f);
}

bool SFCOPY(const fs::path& source, const fs::path& target) {
  std::vector<fs::path> files = table_files(source);
  if (files.empty()) return false;
  fs::path src = files.front();
  std::error_code ec;
  // When source and target are the same file, nothing is copied and true is returned. A missing
  // target makes equivalent false through ec, so the copy goes ahead.
  if (fs::equivalent(src, target, ec)) return true;
  if (!copy_file_atomically(src, target)) return false;
  for (const char* ext : kCompanions) {
    fs::path from = find_existing_path(companion(src, ext));
    // The target companion takes the letter case of the target table's extension, not the
    // source's.
    fs::path to = companion(target, ext);
    if (exists_no_follow(from)) {
      if (!copy_file_atomically(from, to)) return false;
    } else {
      // A stale index left beside the new table would not match it.
      fs::path stale = find_existing_path(to);
      if (exists_no_follow(stale) && !unlink_file(stale)) return false;
    }
  }
  return true;
}

bool DELETEFILES(const fs::path& folder, std::string_view pattern) {
  if (folder.empty()) return false;
  std::string pat = pattern.empty() ? std::string("*.*") : std::string(pattern);
  // "*.*" means every file, as on the system this pattern comes from.
  if (pat == "*.*") pat = "*";
  std::vector<std::string> names;
  std::error_code ec;
  // Names are gathered first and deleted afterwards, so the folder is not changed while it is
  // being listed. An error while listing deletes nothing and returns false.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string n = it->path().filename().string();
    // FNM_PERIOD keeps wildcards from matching a leading '.', so hidden files are not picked by
    // "*"; FNM_CASEFOLD ignores letter case.
    if (fnmatch(pat.c_str(), n.c_str(), FNM_PERIOD | FNM_CASEFOLD) == 0) names.push_back(n);
  }
  if (ec) return false;
  return DELETEFILES(folder, names);
}

bool DELETEFILES(const fs::path& folder, const std::vector<std::string>& names) {
  if (folder.empty()) return false;
  for (const auto& n : names) {
    // A name with '/', or a name that is "." or "..", would point outside the folder, so it ends
    // the run with false. Names earlier in the list stay deleted.
    if (n.empty() || n.find('/') != std::string::npos || n == "." || n == "..") return false;
    if (!unlink_file(folder / n)) return false;
  }
  return true;
}

// --- folders --------------------------------------------------------------

bool ISDIR(const fs::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // Entering a folder needs execute permission, which is checked with access.
  return fs::is_directory(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

bool ISDRIVEREADY(const fs::path& folder) { return ISDIR(folder) && ::access(folder.c_str(), R_OK) == 0; }

// --- names of the open data set -------------------------------------------

namespace {
std::string folder_of(std::string_view path) {
  size_t p = path.rfind('/');
  // The folder without its final '/'; "" when the path has none. For example, "/data/KOY.QXD"
  // gives "/data".
  return std::string(p == std::string_view::npos ? std::string_view() : path.substr(0, p));
}
// Base name without folder or extension: "/data/KOY.QXD" gives "KOY".
std::string stem_of(std::string_view path) { return GETFILENAME(SFILEBASE(path)); }
} // namespace

std::string PROBFILEBASE_SB(std::string_view sb_data_file) { return SFILEBASE(sb_data_file); }

std::string PROBFILENAME_SB(std::string_view sb_data_file) {
  return sb_data_file.empty() ? std::string(kUnnamed) : stem_of(sb_data_file);
}

std::string PROBFILEDIR_SB(std::string_view sb_data_file, std::string_view data_folder) {
  return sb_data_file.empty() ? std::string(data_folder) : folder_of(sb_data_file);
}

std::string MB_PROBFILEBASE(std::string_view mb_set_file, std::string_view data_folder) {
  // With nothing open, the base is the unnamed set's base in the data folder.
  return mb_set_file.empty() ? (fs::path(data_folder) / kUnnamed).string() : SFILEBASE(mb_set_file);
}

std::string PROBFILENAME_MB(std::string_view mb_set_file) {
  return mb_set_file.empty() ? std::string(kUnnamed) : stem_of(mb_set_file);
}

std::string PROBFILEDIR_MB(std::string_view mb_set_file, std::string_view data_folder) {
  return mb_set_file.empty() ? std::string(data_folder) : folder_of(mb_set_file);
}

std::string PROBFILEBASE(std::string_view mb_set_file) { return SFILEBASE(mb_set_file); }

bool file_there(const fs::path& p) {
  std::error_code ec;
  // is_regular_file follows a link, so a link to a regular file counts here, unlike in name_taken.
  return fs::is_regular_file(find_existing_path(p), ec);
}

bool name_taken(const fs::path& p) { return exists_no_follow(find_existing_path(p)); }

} // namespace zeva
