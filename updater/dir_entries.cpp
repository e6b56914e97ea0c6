#include "updater/dir_entries.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/file_attributes.h"
#include "platform/folders.h"

namespace zeva::updater {

namespace fs = std::filesystem;

namespace {

std::tm local(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

std::string date_text(std::int64_t t) {
  const std::tm tm = local(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

std::string clock_text(std::int64_t t) {
  const std::tm tm = local(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The calendar day as yyyymmdd; -1 when unknown, so unknown days go first.
long day_key(const std::optional<std::int64_t>& t) {
  if (!t) return -1;
  const std::tm tm = local(*t);
  return (tm.tm_year + 1900L) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

template <class T>
int compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

std::vector<DirEntry> remote_entries(const std::vector<net::RemoteEntry>& listing) {
  std::vector<DirEntry> out;
  for (const auto& r : listing) {
    DirEntry e;
    e.name = r.name;
    if (!r.is_dir) e.size = r.size;  // unknown stays unknown: a download checks only a known size
    e.time = r.mtime;
    e.attributes = r.is_dir ? "D" : "";
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<DirEntry> local_entries(const fs::path& folder) {
  std::vector<DirEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    DirEntry e;
    e.name = it->path().filename().string();
    if (!S_ISDIR(st.st_mode)) e.size = static_cast<std::uint64_t>(st.st_size);
    e.time = static_cast<std::int64_t>(st.st_mtime);
    e.attributes = FILEATTRIBUTES::DW2STRING(FILEATTRIBUTES::read_bits(it->path()));
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<DirEntry> GETDIR_(const std::vector<DirEntry>& raw, std::int64_t now) {
  std::optional<DirEntry> parent;
  std::vector<DirEntry> folders, files;
  for (const DirEntry& e : raw) {
    if (!e.is_dir()) {
      files.push_back(e);
    } else if (e.name.rfind(".", 0) == 0) {
      if (e.name.rfind("..", 0) == 0 && !parent) parent = DirEntry{"[..]", std::nullopt, e.time, e.attributes};
    } else {
      DirEntry f = e;
      f.size.reset();
      if (f.name.find('[') == std::string::npos) f.name = "[" + f.name + "]";
      folders.push_back(std::move(f));
    }
  }
  std::vector<DirEntry> out;
  out.push_back(parent ? *parent : DirEntry{"[..]", std::nullopt, now, "D"});
  out.insert(out.end(), folders.begin(), folders.end());
  out.insert(out.end(), files.begin(), files.end());
  return out;
}

std::vector<DirEntry> entries_named(const std::vector<DirEntry>& entries, std::string_view name) {
  std::vector<DirEntry> out;
  for (const DirEntry& e : entries)
    if (e.name == name && is_single_file_name(e.name)) out.push_back(e);
  return out;
}

std::optional<std::uint64_t> GETSIZE_(const std::vector<DirEntry>& raw, std::string_view name) {
  for (const DirEntry& e : raw)
    if (e.name == name) return e.is_dir() ? std::nullopt : e.size;
  return std::nullopt;
}

ListItem NEWITEM_(const DirEntry& e) {
  ListItem item;
  item.name = e.name;
  const std::size_t dot = e.name.find('.');
  if (e.name.find('[') != std::string::npos || dot == std::string::npos) {
    item.shown_name = e.name;
  } else {
    item.shown_name = e.name.substr(0, dot);
    item.ext = e.name.substr(dot + 1);
  }
  if (e.is_dir()) {
    item.shown_size = "<Dir>";
  } else if (e.size) {
    item.size = *e.size;
    item.shown_size = std::to_string(*e.size);
  } else {
    item.shown_size = kUnknownSize;
  }
  item.time = e.time;
  if (e.time) {
    item.date = date_text(*e.time);
    item.clock = clock_text(*e.time);
  }
  item.attributes = e.attributes;
  return item;
}

int MYSORT(const ListItem& a, const ListItem& b, ListColumn column, bool ascending) {
  int first = 0, second = 0;
  switch (column) {
    case ListColumn::NAME:
      first = compare(a.name, b.name);
      second = compare(a.ext, b.ext);
      break;
    case ListColumn::EXT:
      first = compare(a.ext, b.ext);
      second = compare(a.name, b.name);
      break;
    case ListColumn::SIZE:
      first = compare(a.size, b.size);
      break;
    case ListColumn::DATE:
      first = compare(day_key(a.time), day_key(b.time));
      second = compare(a.clock, b.clock);
      break;
    case ListColumn::TIME:
      first = compare(a.clock, b.clock);
      second = compare(day_key(a.time), day_key(b.time));
      break;
    case ListColumn::ATTR:
      return 0;
  }
  const int r = first != 0 ? first : second;
  return ascending ? r : -r;
}

} // namespace zeva::updater
