#pragma once
// Directory entries of the update window's two lists: the local download
// folder and the remote folder, the display form both lists take, what a list
// item shows and keeps, and the lists' sort order.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/listing.h"

namespace zeva::updater {

// Name, size (nothing: a folder, shown "<Dir>"), date and time, attribute
// letters ("D" for a folder).
struct DirEntry {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> time;  // seconds since the epoch; nothing when unknown
  std::string attributes;
  bool is_dir() const { return attributes.find('D') != std::string::npos; }
};

std::vector<DirEntry> remote_entries(const std::vector<net::RemoteEntry>& listing);
// The entries of a local folder, folders included; none when it cannot be read.
std::vector<DirEntry> local_entries(const std::filesystem::path& folder);

// The display entries: the parent entry "[..]" first (today's date and "D"
// when the listing has none), then the other folders with their names in
// brackets, then the files. Other folders whose names begin with "." are left
// out.
std::vector<DirEntry> GETDIR_(const std::vector<DirEntry>& raw, std::int64_t now);

// The entries named exactly `name` (case counts) that can stand as one file
// name. Both lists show only the setup file.
std::vector<DirEntry> entries_named(const std::vector<DirEntry>& entries, std::string_view name);

// The size of the entry named exactly `name`; nothing when there is none or it
// is a folder.
std::optional<std::uint64_t> GETSIZE_(const std::vector<DirEntry>& raw, std::string_view name);

// Columns of a file list.
enum class ListColumn { NAME, EXT, SIZE, DATE, TIME, ATTR };

// What one row of a file list shows and keeps.
struct ListItem {
  std::string name;  // kept: the whole name
  std::string shown_name;
  std::string ext;
  std::string shown_size;
  std::uint64_t size = 0;  // kept: 0 for a folder or an unknown size
  std::string date;        // "dd/mm/yyyy", local time
  std::string clock;       // "HH:MM:SS", local time
  std::optional<std::int64_t> time;
  std::string attributes;
};

// The size column of a file whose size the server did not give.
inline constexpr const char* kUnknownSize = "Bilinmiyor";

// A row: "<Dir>" in the size column of a folder, kUnknownSize for a file of
// unknown size.
ListItem NEWITEM_(const DirEntry& entry);

// Negative when a goes first, positive when b does, 0 when they rank alike.
// Names and types compare exactly; dates by the calendar.
int MYSORT(const ListItem& a, const ListItem& b, ListColumn column, bool ascending);

} // namespace zeva::updater
