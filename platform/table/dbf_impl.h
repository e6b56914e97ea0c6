#pragma once
// Internal to the table layer: the state of an open table (DbfTable::Impl) and
// the helpers its three source files share. dbf_table.cpp: header and record
// I/O, navigation, fields, appends. dbf_rewrite.cpp: whole-file rewrites
// (create, copy, pack, zap, append-from, copy-to). dbf_orders.cpp: indexes,
// orders and seek.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

#include "platform/cp1254.h"
#include "platform/file_io.h"
#include "platform/table/cdx_index.h"
#include "platform/table/dbf_table.h"

namespace zeva {

namespace dbf_detail {

constexpr unsigned char kCp1254Mark = 0xCA;  // language driver byte of Windows-1254
constexpr off_t kWriterLockOffset = 0x7FFFFFFE; // byte range locked by shared writers

inline std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

inline std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(b, e - b));
}

inline std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void put_le32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline bool parse_double(std::string_view s, double& v) {
  std::string t = trim(s);
  std::string_view sv = t;
  if (!sv.empty() && sv[0] == '+') sv.remove_prefix(1);
  if (sv.empty()) return false;
  auto r = std::from_chars(sv.data(), sv.data() + sv.size(), v);
  return r.ec == std::errc() && r.ptr == sv.data() + sv.size() && std::isfinite(v);
}

// The existing file whose name matches path case-insensitively, when the exact
// name is missing (files copied from Windows).
inline std::filesystem::path find_case_insensitive(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string want = upper_ascii(path.filename().string());
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (upper_ascii(e.path().filename().string()) == want) return e.path();
  }
  return path;
}

inline bool valid_field_name(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  for (char c : n) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// A tag named after its index file: every character a field name cannot hold
// (a "-", a Turkish letter of a farm code) becomes "_".
inline std::string tag_from_file_name(std::string_view stem) {
  std::string tag;
  size_t i = 0;
  while (i < stem.size()) {
    const char32_t c = next_utf8(stem, i);
    const bool plain = c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == U'_');
    tag += plain ? static_cast<char>(c) : '_';
  }
  return tag;
}

// The local date of now (stamp_time) as a header's date of its last update.
inline void today(unsigned char* ymd) {
  const std::time_t t = stamp_time();
  std::tm tm{};
  localtime_r(&t, &tm);
  ymd[0] = static_cast<unsigned char>(tm.tm_year);  // years since 1900
  ymd[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  ymd[2] = static_cast<unsigned char>(tm.tm_mday);
}

// Types whose bytes we interpret have a fixed width: a field of another length
// is a damaged header (its reader would take bytes of the next field, or read
// past the record). Other types are read as text of any length.
inline bool length_fits_type(const FieldSpec& s) {
  switch (s.type) {
  case 'L': return s.length == 1;
  case 'D': return s.length == 8;
  case 'I': return s.length == 4;
  default: return true;
  }
}

inline bool valid_date(const TableDate& d) {
  if (d.empty()) return true;
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = dim[d.month - 1];
  if (d.month == 2 && ((d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0)) max = 29;
  return d.day <= max;
}

} // namespace dbf_detail

struct DbfTable::Impl {
  std::filesystem::path path;
  int fd = -1;
  OpenOptions opt;
  std::optional<TableStatus> status;

  TableStructure structure;
  std::vector<cdx::FieldRef> refs;
  std::unordered_map<std::string, int> by_name;  // upper name -> 1-based number
  unsigned header_len = 0, record_len = 0;
  std::uint32_t count = 0;
  unsigned char version = 0x03;
  // Visual FoxPro tables (null flags, other key rules): their indexes are read as written.
  bool visual_foxpro() const { return version >= 0x30 && version <= 0x32; }
  std::string blank;  // a blank record

  std::string rec, orig;  // current record buffer and its stored form
  std::uint32_t recno = 0;
  bool eof = true, bof = true, found = false;
  bool rec_dirty = false, header_dirty = false;
  bool unsynced = false;  // written since the last flush to disk
  bool hide_deleted = false;

  std::vector<std::unique_ptr<cdx::IndexFile>> indexes;
  struct Order {
    cdx::IndexFile* file;
    cdx::Tag* tag;
  };
  std::vector<Order> orders;
  int order = 0;
  size_t ipos = 0;  // position of the current record in the order's entries

  // ---- status helpers
  bool fail(TableError code, const std::string& what, int err = 0);
  bool need_open() { return fd >= 0 || fail(TableError::NotOpen, "tablo açık değil"); }
  bool need_write();
  bool need_exclusive(const char* op);

  cdx::Tag* tag() const { return order > 0 ? orders[size_t(order - 1)].tag : nullptr; }
  off_t rec_offset(std::uint32_t r) const { return off_t(header_len) + off_t(r - 1) * off_t(record_len); }

  // ---- header
  bool parse_header(const std::string& h, std::uint64_t file_size);
  bool write_header_counts();
  void refresh_count();

  // ---- writer lock for shared opens (appends, index rewrites)
  bool writer_lock(bool wait);
  void writer_unlock();

  // ---- records
  bool load(std::uint32_t r);
  void set_eof();
  // A move that failed (a record that cannot be read, or the one left that
  // cannot be written) ends at EOF, so that scanning loops end too.
  bool moved(bool ok);
  bool hidden() const { return hide_deleted && !eof && !rec.empty() && rec[0] == '*'; }

  // Calls fn(recno, record) for every record, reading in blocks.
  template <class Fn>
  bool scan(Fn fn) {
    const std::uint32_t block = std::max<std::uint32_t>(1, 262144 / record_len);
    std::string buf;
    for (std::uint32_t r = 1; r <= count; r += block) {
      std::uint32_t n = std::min(block, count - r + 1);
      buf.resize(size_t(n) * record_len);
      if (!read_all(fd, buf.data(), buf.size(), rec_offset(r)))
        return fail(TableError::IoError, "kayıtlar okunamadı", errno);
      for (std::uint32_t i = 0; i < n; ++i) fn(r + i, buf.data() + size_t(i) * record_len);
    }
    return true;
  }

  // ---- indexes
  std::string key_of(const cdx::Tag& t, const std::string& record) const;

  bool rebuild(cdx::Tag& t);
  bool ensure_current(cdx::Tag* t);
  void relocate();
  bool reload_indexes();
  bool sync_shared();
  bool save_indexes(bool sync);

  // Applies a record's key change (old record image -> new) to every tag.
  void update_keys(std::uint32_t r, const std::string* before, const std::string& after);
  bool index_change(std::uint32_t r, const std::string* before, const std::string& after, bool locked);
  bool flush();

  // ---- positioning in the current order (record order or a tag)
  bool position_entry(size_t i);
  // The common start of top() and bottom(): t is the order's tag (or null);
  // none when there is no record, the table then at EOF and BOF.
  bool at_end(cdx::Tag*& t, bool& none);
  bool top();
  bool bottom();

  // One step forward or back, passing hidden records. Stepping past the first
  // record sets BOF and stays on it; past the last sets EOF.
  bool step(int dir);

  // ---- open / close
  void close_file();
  bool commit(bool sync);

  // Writes records (a callback fills them) into a new file beside the table and
  // renames it over the table; the open file handle moves to the new file.
  template <class Fill>
  bool rewrite(std::uint32_t new_count, Fill fill);
  bool rebuild_all_and_save();

  int field_no(std::string_view name) const {
    auto it = by_name.find(dbf_detail::upper_ascii(dbf_detail::trim(name)));
    return it == by_name.end() ? 0 : it->second;
  }

  // ---- values
  FieldValue value(int f) const;

  bool encode(int f, const FieldValue& v, std::string& out);
  bool check_field(int f);
  bool store(int f, const std::string& bytes);

  // After a failed append (a full disk): the file ends again after the last
  // counted record, with its end mark, as the header and outside readers expect.
  void drop_partial_record(std::uint32_t r);
  bool append_blank(bool keep_locked_for_index);
};

} // namespace zeva
