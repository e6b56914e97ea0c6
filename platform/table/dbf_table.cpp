#include "platform/table/dbf_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/atomic_file.h"
#include "platform/cp1254.h"
#include "platform/file_io.h"
#include "platform/table/cdx_index.h"

namespace fs = std::filesystem;

namespace zeva {

namespace {

constexpr unsigned char kCp1254Mark = 0xCA;  // language driver byte of Windows-1254
constexpr off_t kWriterLockOffset = 0x7FFFFFFE; // byte range locked by shared writers

std::string upper_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(b, e - b));
}

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void put_le32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool parse_double(std::string_view s, double& v) {
  std::string t = trim(s);
  std::string_view sv = t;
  if (!sv.empty() && sv[0] == '+') sv.remove_prefix(1);
  if (sv.empty()) return false;
  auto r = std::from_chars(sv.data(), sv.data() + sv.size(), v);
  return r.ec == std::errc() && r.ptr == sv.data() + sv.size() && std::isfinite(v);
}

// The existing file whose name matches path case-insensitively, when the exact
// name is missing (files copied from Windows).
fs::path find_case_insensitive(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string want = upper_ascii(path.filename().string());
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (upper_ascii(e.path().filename().string()) == want) return e.path();
  }
  return path;
}

bool valid_field_name(std::string_view n) {
  if (n.empty() || n.size() > 10) return false;
  for (char c : n) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// A tag named after its index file: every character a field name cannot hold
// (a "-", a Turkish letter of a farm code) becomes "_".
std::string tag_from_file_name(std::string_view stem) {
  std::string tag;
  size_t i = 0;
  while (i < stem.size()) {
    const char32_t c = next_utf8(stem, i);
    const bool plain = c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == U'_');
    tag += plain ? static_cast<char>(c) : '_';
  }
  return tag;
}

void today(unsigned char* ymd) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  ymd[0] = static_cast<unsigned char>(tm.tm_year);  // years since 1900
  ymd[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  ymd[2] = static_cast<unsigned char>(tm.tm_mday);
}

// Types whose bytes we interpret have a fixed width: a field of another length
// is a damaged header (its reader would take bytes of the next field, or read
// past the record). Other types are read as text of any length.
bool length_fits_type(const FieldSpec& s) {
  switch (s.type) {
  case 'L': return s.length == 1;
  case 'D': return s.length == 8;
  case 'I': return s.length == 4;
  default: return true;
  }
}

bool valid_date(const TableDate& d) {
  if (d.empty()) return true;
  if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int max = dim[d.month - 1];
  if (d.month == 2 && ((d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0)) max = 29;
  return d.day <= max;
}

} // namespace

// ---------------------------------------------------------------------------

std::string TableDate::dtos() const {
  if (empty()) return std::string(8, ' ');
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", year % 10000, month % 100, day % 100);
  return b;
}

TableDate TableDate::from_dtos(std::string_view s) {
  if (s.size() < 8) return {};
  TableDate d;
  for (int i = 0; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[size_t(i)]))) return {};
  }
  std::from_chars(s.data(), s.data() + 4, d.year);
  std::from_chars(s.data() + 4, s.data() + 6, d.month);
  std::from_chars(s.data() + 6, s.data() + 8, d.day);
  if (!valid_date(d)) return {};
  return d;
}

// ---------------------------------------------------------------------------

struct DbfTable::Impl {
  fs::path path;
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
  bool fail(TableError code, const std::string& what, int err = 0) {
    std::string d = path.filename().string();
    if (!what.empty()) d += ": " + what;
    if (err) d += " (" + os_error_text(err) + ")";
    status = make_table_status(code, d, err);
    return false;
  }
  bool need_open() { return fd >= 0 || fail(TableError::NotOpen, "tablo açık değil"); }
  bool need_write() {
    if (!need_open()) return false;
    if (opt.read_only) return fail(TableError::ReadOnly, "tablo salt okunur açıldı");
    return true;
  }
  bool need_exclusive(const char* op) {
    if (!need_write()) return false;
    if (opt.shared) return fail(TableError::Locked, std::string(op) + " özel (exclusive) kullanım ister");
    return true;
  }

  cdx::Tag* tag() const { return order > 0 ? orders[size_t(order - 1)].tag : nullptr; }
  off_t rec_offset(std::uint32_t r) const { return off_t(header_len) + off_t(r - 1) * off_t(record_len); }

  // ---- header
  bool parse_header(const std::string& h, std::uint64_t file_size) {
    const auto* b = reinterpret_cast<const unsigned char*>(h.data());
    unsigned char ver = b[0];
    version = ver;
    switch (ver) {
    case 0x03: case 0x83: case 0x8B: case 0xCB: case 0xF5: case 0xFB:
    case 0x30: case 0x31: case 0x32: case 0x04: case 0x05: case 0x43: case 0x63: case 0xE5:
      break;
    default:
      return fail(TableError::Corrupt, "dBASE tablosu değil (sürüm baytı " + std::to_string(ver) + ")");
    }
    count = le32(b + 4);
    header_len = unsigned(b[8] | b[9] << 8);
    record_len = unsigned(b[10] | b[11] << 8);
    if (header_len < 32 + 32 + 1 || record_len < 2) return fail(TableError::Corrupt, "başlık bozuk");
    if (file_size < header_len) return fail(TableError::Truncated, "başlık eksik");
    structure.clear();
    refs.clear();
    by_name.clear();
    int offset = 1;
    size_t pos = 32;
    for (;;) {
      if (pos >= h.size()) return fail(TableError::Corrupt, "alan listesinin sonu yok");
      if (b[pos] == 0x0D) break;
      if (pos + 32 > h.size()) return fail(TableError::Corrupt, "alan tanımı eksik");
      const unsigned char* f = b + pos;
      FieldSpec s;
      s.name = std::string(reinterpret_cast<const char*>(f), strnlen(reinterpret_cast<const char*>(f), 11));
      s.type = char(std::toupper(f[11]));
      s.length = f[16];
      s.decimals = f[17];
      if (s.type == 'C') {  // long character fields keep the high byte of the length here
        s.length |= s.decimals << 8;
        s.decimals = 0;
      }
      if (s.name.empty() || s.length <= 0) return fail(TableError::Corrupt, "alan tanımı bozuk");
      if (!length_fits_type(s)) return fail(TableError::Corrupt, "alan uzunluğu bozuk: " + s.name);
      cdx::FieldRef r{s.name, s.type, offset, s.length, s.decimals};
      offset += s.length;
      by_name.emplace(upper_ascii(s.name), int(structure.size()) + 1);
      refs.push_back(r);
      structure.push_back(std::move(s));
      pos += 32;
    }
    if (structure.empty()) return fail(TableError::Corrupt, "alan yok");
    if (unsigned(offset) != record_len) return fail(TableError::Corrupt, "kayıt uzunluğu alanlarla uyuşmuyor");
    std::uint64_t need = std::uint64_t(header_len) + std::uint64_t(count) * record_len;
    if (file_size < need)
      return fail(TableError::Truncated, "dosya başlıktaki " + std::to_string(count) + " kayıttan kısa");
    blank.assign(record_len, ' ');
    return true;
  }

  bool write_header_counts() {
    unsigned char b[8];
    b[0] = 0x03;
    today(b + 1);
    put_le32(b + 4, count);
    if (!write_all(fd, b + 1, 7, 1)) return fail(TableError::IoError, "başlık yazılamadı", errno);
    header_dirty = false;
    unsynced = true;
    return true;
  }

  void refresh_count() {
    if (!opt.shared || fd < 0) return;
    unsigned char b[4];
    if (read_all(fd, b, 4, 4)) {
      std::uint32_t c = le32(b);
      struct stat st {};
      if (::fstat(fd, &st) == 0 &&
          std::uint64_t(st.st_size) >= std::uint64_t(header_len) + std::uint64_t(c) * record_len)
        count = c;
    }
  }

  // ---- writer lock for shared opens (appends, index rewrites)
  bool writer_lock(bool wait) {
    if (!opt.shared) return true;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kWriterLockOffset;
    fl.l_len = 1;
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    int e = errno;
    return fail(TableError::Locked, "başka bir kullanıcı kayıt ekliyor", e);
  }
  void writer_unlock() {
    if (!opt.shared) return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kWriterLockOffset;
    fl.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &fl);
  }

  // ---- records
  bool load(std::uint32_t r) {
    rec.resize(record_len);
    if (!read_all(fd, rec.data(), record_len, rec_offset(r)))
      return fail(TableError::IoError, "kayıt " + std::to_string(r) + " okunamadı", errno);
    orig = rec;
    recno = r;
    eof = false;
    return true;
  }
  void set_eof() {
    rec = blank;
    orig = blank;
    recno = count + 1;
    eof = true;
  }
  // A move that failed (a record that cannot be read, or the one left that
  // cannot be written) ends at EOF, so that scanning loops end too.
  bool moved(bool ok) {
    if (!ok) {
      set_eof();
      rec_dirty = false;
      if (cdx::Tag* t = tag()) ipos = t->entries.size();
    }
    return ok;
  }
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
  std::string key_of(const cdx::Tag& t, const std::string& record) const {
    std::string k;
    t.expr->key(record.data(), k);
    return k;
  }

  bool rebuild(cdx::Tag& t) {
    if (!t.maintainable()) return true;
    std::vector<cdx::Entry> e;
    e.reserve(count);
    bool ok = scan([&](std::uint32_t r, const char* p) {
      cdx::Entry en;
      t.expr->key(p, en.key);
      en.recno = r;
      e.push_back(std::move(en));
    });
    if (!ok) return false;
    std::sort(e.begin(), e.end(), cdx::entry_less);
    if (t.unique) {
      e.erase(std::unique(e.begin(), e.end(), [](const cdx::Entry& a, const cdx::Entry& b) { return a.key == b.key; }),
              e.end());
    }
    t.entries = std::move(e);
    t.needs_rebuild = false;
    return true;
  }

  bool ensure_current(cdx::Tag* t) {
    if (t && t->needs_rebuild) return rebuild(*t);
    return true;
  }

  void relocate() {
    cdx::Tag* t = tag();
    if (!t || eof) return;
    if (!t->expr || !t->sorted) {
      auto it = std::find_if(t->entries.begin(), t->entries.end(), [&](const cdx::Entry& e) { return e.recno == recno; });
      ipos = size_t(it - t->entries.begin());
      return;
    }
    cdx::Entry probe{key_of(*t, rec), recno};
    auto it = std::lower_bound(t->entries.begin(), t->entries.end(), probe, cdx::entry_less);
    ipos = size_t(it - t->entries.begin());
  }

  bool reload_indexes() {
    for (auto& f : indexes) {
      cdx::IndexFile fresh;
      TableStatus st;
      if (!cdx::read_index(f->path, refs, fresh, &st)) {
        status = st;
        return false;
      }
      // Keep the Tag objects' addresses for the order list: move contents over.
      for (auto& t : f->tags) {
        for (auto& nt : fresh.tags) {
          if (nt && nt->name == t->name) {
            t->entries = std::move(nt->entries);
            t->needs_rebuild = false;
          }
        }
      }
      f->ino = fresh.ino;
      f->size = fresh.size;
      f->mtime_ns = fresh.mtime_ns;
    }
    return true;
  }

  bool sync_shared() {
    if (!opt.shared || indexes.empty()) return true;
    for (auto& f : indexes) {
      if (cdx::identity_changed(*f)) return reload_indexes();
    }
    return true;
  }

  bool save_indexes(bool sync) {
    for (auto& f : indexes) {
      if (!f->dirty) continue;
      for (auto& t : f->tags) {
        if (!ensure_current(t.get())) return false;
      }
      TableStatus st;
      if (!cdx::write_index(*f, sync, &st)) {
        status = st;
        return false;
      }
    }
    return true;
  }

  // Applies a record's key change (old record image -> new) to every tag.
  void update_keys(std::uint32_t r, const std::string* before, const std::string& after) {
    for (auto& f : indexes) {
      for (auto& tp : f->tags) {
        cdx::Tag& t = *tp;
        if (!t.maintainable()) continue;
        std::string nk = key_of(t, after);
        if (before) {
          std::string ok = key_of(t, *before);
          if (ok == nk) continue;
          f->dirty = true;
          if (t.needs_rebuild) continue;
          cdx::Entry probe{ok, r};
          auto it = std::lower_bound(t.entries.begin(), t.entries.end(), probe, cdx::entry_less);
          if (it != t.entries.end() && it->recno == r && it->key == ok) {
            t.entries.erase(it);
            // Another record with the old key may now stand for it.
            if (t.unique) {
              t.needs_rebuild = true;
              continue;
            }
          }
        }
        f->dirty = true;
        if (t.needs_rebuild) continue;
        cdx::Entry ne{nk, r};
        if (t.unique) {
          auto it = std::lower_bound(t.entries.begin(), t.entries.end(), cdx::Entry{nk, 0}, cdx::entry_less);
          if (it != t.entries.end() && it->key == nk) {
            if (it->recno > r) t.needs_rebuild = true;
            continue;
          }
        }
        auto it = std::lower_bound(t.entries.begin(), t.entries.end(), ne, cdx::entry_less);
        t.entries.insert(it, std::move(ne));
      }
    }
  }

  bool index_change(std::uint32_t r, const std::string* before, const std::string& after, bool locked) {
    if (indexes.empty()) return true;
    if (opt.shared) {
      if (!locked && !writer_lock(true)) return false;
      bool ok = sync_shared();
      if (ok) {
        update_keys(r, before, after);
        ok = save_indexes(false);
      }
      if (!locked) writer_unlock();
      return ok;
    }
    update_keys(r, before, after);
    return true;
  }

  bool flush() {
    if (!rec_dirty || eof) {
      rec_dirty = false;
      return true;
    }
    if (!write_all(fd, rec.data(), record_len, rec_offset(recno)))
      return fail(TableError::IoError, "kayıt yazılamadı", errno);
    rec_dirty = false;
    unsynced = true;
    bool ok = index_change(recno, &orig, rec, false);
    orig = rec;
    if (ok) relocate();
    return ok;
  }

  // ---- positioning in the current order (record order or a tag)
  bool position_entry(size_t i) {
    cdx::Tag* t = tag();
    if (i >= t->entries.size()) {
      ipos = t->entries.size();
      set_eof();
      return true;
    }
    ipos = i;
    std::uint32_t r = t->entries[i].recno;
    if (r < 1 || r > count) {
      return fail(TableError::Corrupt, "indeks olmayan bir kaydı gösteriyor (" + std::to_string(r) + ")");
    }
    return load(r);
  }

  bool top() {
    bof = false;
    found = false;
    refresh_count();
    if (!sync_shared()) return false;
    cdx::Tag* t = tag();
    if (t && !ensure_current(t)) return false;
    if (t ? t->entries.empty() : count == 0) {
      set_eof();
      bof = true;
      ipos = 0;
      return true;
    }
    if (!(t ? position_entry(0) : load(1))) return false;
    if (hidden()) {
      if (!step(1)) return false;
      if (eof) bof = true;
    }
    return true;
  }

  bool bottom() {
    bof = false;
    found = false;
    refresh_count();
    if (!sync_shared()) return false;
    cdx::Tag* t = tag();
    if (t && !ensure_current(t)) return false;
    if (t ? t->entries.empty() : count == 0) {
      set_eof();
      bof = true;
      return true;
    }
    if (!(t ? position_entry(t->entries.size() - 1) : load(count))) return false;
    if (hidden()) {
      if (!step(-1)) return false;
      if (bof) {
        set_eof();
      }
    }
    return true;
  }

  // One step forward or back, passing hidden records. Stepping past the first
  // record sets BOF and stays on it; past the last sets EOF.
  bool step(int dir) {
    cdx::Tag* t = tag();
    if (t && !ensure_current(t)) return false;
    if (dir > 0) {
      if (eof) return true;
      for (;;) {
        if (t) {
          if (!position_entry(ipos + 1)) return false;
        } else {
          refresh_count();
          if (recno >= count) {
            set_eof();
          } else if (!load(recno + 1)) {
            return false;
          }
        }
        if (eof || !hidden()) return true;
      }
    }
    // backwards
    size_t start_pos = ipos;
    std::uint32_t start_rec = recno;
    bool was_eof = eof;
    for (;;) {
      bool at_first = t ? (eof ? t->entries.empty() : ipos == 0) : (eof ? count == 0 : recno <= 1);
      if (at_first) {
        bof = true;
        // stay on the first visible record (or where we were)
        if (was_eof) {
          set_eof();
          return true;
        }
        if (t) return position_entry(start_pos) && (void(bof = true), true);
        return load(start_rec) && (void(bof = true), true);
      }
      if (t) {
        size_t to = eof ? t->entries.size() - 1 : ipos - 1;
        if (!position_entry(to)) return false;
      } else {
        std::uint32_t to = eof ? count : recno - 1;
        if (!load(to)) return false;
      }
      if (!hidden()) return true;
    }
  }

  // ---- open / close
  void close_file() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    indexes.clear();
    orders.clear();
    order = 0;
    rec.clear();
    orig.clear();
    eof = bof = true;
    rec_dirty = header_dirty = unsynced = false;
  }

  bool commit(bool sync) {
    if (!flush()) return false;
    if (opt.read_only) return true;
    if (header_dirty && !write_header_counts()) return false;
    if (sync && unsynced) {
      if (::fdatasync(fd) != 0) return fail(TableError::IoError, "diske yazılamadı", errno);
      unsynced = false;
    }
    return save_indexes(sync);
  }

  // Writes records (a callback fills them) into a new file beside the table and
  // renames it over the table; the open file handle moves to the new file.
  template <class Fill>
  bool rewrite(std::uint32_t new_count, Fill fill) {
    AtomicFileWriter out;
    if (!out.open(path)) return fail(TableError::IoError, "geçici dosya açılamadı", out.error_code());
    const int nfd = out.fd();
    std::string head(header_len, '\0');
    if (!read_all(fd, head.data(), header_len, 0)) return fail(TableError::IoError, "başlık okunamadı", errno);
    auto* hb = reinterpret_cast<unsigned char*>(head.data());
    today(hb + 1);
    put_le32(hb + 4, new_count);
    if (!write_all(nfd, head.data(), head.size(), 0)) return fail(TableError::IoError, "geçici dosya yazılamadı", errno);
    off_t off = off_t(header_len);
    std::string buf;
    int write_error = 0;
    bool ok = fill([&](const char* r) {
      buf.append(r, record_len);
      if (buf.size() >= 262144) {
        if (!write_all(nfd, buf.data(), buf.size(), off)) {
          write_error = errno;
          return false;
        }
        off += off_t(buf.size());
        buf.clear();
      }
      return true;
    });
    if (!ok) return write_error == 0 && status ? false : fail(TableError::IoError, "geçici dosya yazılamadı", write_error);
    buf.push_back('\x1A');
    if (!write_all(nfd, buf.data(), buf.size(), off)) return fail(TableError::IoError, "geçici dosya yazılamadı", errno);
    if (::flock(nfd, LOCK_EX | LOCK_NB) != 0) return fail(TableError::IoError, "geçici dosya kilitlenemedi", errno);
    if (!out.commit()) return fail(TableError::IoError, "yeni dosya yerine konulamadı", out.error_code());
    ::close(fd);
    fd = out.release();
    count = new_count;
    header_dirty = false;
    return true;
  }

  bool rebuild_all_and_save() {
    for (auto& f : indexes) {
      for (auto& t : f->tags) {
        if (!rebuild(*t)) return false;
      }
      f->dirty = true;
    }
    return save_indexes(true);
  }

  int field_no(std::string_view name) const {
    auto it = by_name.find(upper_ascii(trim(name)));
    return it == by_name.end() ? 0 : it->second;
  }

  // ---- values
  FieldValue value(int f) const {
    const FieldSpec& s = structure[size_t(f - 1)];
    const cdx::FieldRef& r = refs[size_t(f - 1)];
    std::string_view raw(rec.data() + r.offset, size_t(r.length));
    switch (s.type) {
    case 'C': return cp1254_to_utf8(raw);
    case 'N':
    case 'F': {
      double v = 0;
      if (!parse_double(raw, v)) v = 0;
      return v;
    }
    case 'L': return raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y';
    case 'D': return TableDate::from_dtos(raw);
    case 'I':
      return double(std::int32_t(le32(reinterpret_cast<const unsigned char*>(raw.data()))));
    default: return cp1254_to_utf8(raw);
    }
  }

  bool encode(int f, const FieldValue& v, std::string& out) {
    const FieldSpec& s = structure[size_t(f - 1)];
    const size_t len = size_t(s.length);
    auto bad = [&](const std::string& why) { return fail(TableError::BadValue, s.name + ": " + why); };
    switch (s.type) {
    case 'C': {
      std::string bytes;
      if (auto* t = std::get_if<std::string>(&v)) bytes = utf8_to_cp1254(*t);
      else if (auto* d = std::get_if<double>(&v)) {
        char b[64];
        std::snprintf(b, sizeof b, "%.15g", *d);
        bytes = b;
      } else if (auto* l = std::get_if<bool>(&v)) bytes = *l ? "T" : "F";
      else if (auto* dt = std::get_if<TableDate>(&v)) bytes = dt->dtos();
      bytes.resize(len, ' ');
      out = std::move(bytes);
      return true;
    }
    case 'N':
    case 'F': {
      double d = 0;
      if (std::holds_alternative<std::monostate>(v)) {
        out.assign(len, ' ');
        return true;
      }
      if (auto* t = std::get_if<std::string>(&v)) {
        if (trim(*t).empty()) {
          out.assign(len, ' ');
          return true;
        }
        if (!parse_double(*t, d)) return bad("sayı değil: \"" + *t + "\"");
      } else if (auto* n = std::get_if<double>(&v)) {
        d = *n;
      } else {
        return bad("sayı bekleniyordu");
      }
      if (!std::isfinite(d)) return bad("sayı değil");
      char b[400];
      int n = std::snprintf(b, sizeof b, "%*.*f", s.length, s.decimals, d);
      std::string t(b, size_t(std::max(n, 0)));
      // A value that rounds to zero is stored without a minus sign.
      if (t.find_first_not_of(" -0.") == std::string::npos) {
        n = std::snprintf(b, sizeof b, "%*.*f", s.length, s.decimals, 0.0);
        t.assign(b, size_t(std::max(n, 0)));
      }
      if (t.size() > len) return bad("değer " + std::to_string(s.length) + " karaktere sığmıyor");
      out = std::move(t);
      return true;
    }
    case 'L': {
      char c = ' ';
      if (auto* l = std::get_if<bool>(&v)) c = *l ? 'T' : 'F';
      else if (auto* t = std::get_if<std::string>(&v)) {
        std::string x = upper_ascii(trim(*t));
        if (x == "T" || x == "Y" || x == ".T.") c = 'T';
        else if (x == "F" || x == "N" || x == ".F.") c = 'F';
        else if (!x.empty() && x != "?") return bad("mantıksal değer değil: \"" + *t + "\"");
      } else if (!std::holds_alternative<std::monostate>(v)) {
        return bad("mantıksal değer bekleniyordu");
      }
      out.assign(1, c);
      return true;
    }
    case 'D': {
      TableDate d;
      if (auto* dt = std::get_if<TableDate>(&v)) d = *dt;
      else if (auto* t = std::get_if<std::string>(&v)) {
        std::string x = trim(*t);
        if (!x.empty()) {
          d = TableDate::from_dtos(x);
          if (d.empty() || x.size() != 8) return bad("tarih değil: \"" + *t + "\"");
        }
      } else if (!std::holds_alternative<std::monostate>(v)) {
        return bad("tarih bekleniyordu");
      }
      if (!valid_date(d)) return bad("geçersiz tarih");
      out = d.dtos();
      return true;
    }
    default:
      return bad(std::string("bu alan tipine yazılamaz: ") + s.type);
    }
  }

  bool check_field(int f) {
    if (f < 1 || f > int(structure.size()))
      return fail(TableError::NoSuchField, "alan numarası " + std::to_string(f));
    return true;
  }

  bool store(int f, const std::string& bytes) {
    const cdx::FieldRef& r = refs[size_t(f - 1)];
    std::memcpy(rec.data() + r.offset, bytes.data(), std::min(bytes.size(), size_t(r.length)));
    if (bytes.size() < size_t(r.length))
      std::memset(rec.data() + r.offset + bytes.size(), ' ', size_t(r.length) - bytes.size());
    rec_dirty = true;
    return true;
  }

  // After a failed append (a full disk): the file ends again after the last
  // counted record, with its end mark, as the header and outside readers expect.
  void drop_partial_record(std::uint32_t r) {
    const off_t end = rec_offset(r);
    const bool marked = ::pwrite(fd, "\x1A", 1, end) == 1;
    if (::ftruncate(fd, end + (marked ? 1 : 0)) != 0) {
      // Nothing more to do: the header's count still excludes the partial record.
    }
  }

  bool append_blank(bool keep_locked_for_index) {
    if (!flush()) return false;
    if (!writer_lock(false)) return false;
    refresh_count();
    std::uint32_t r = count + 1;
    std::string data = blank;
    data.push_back('\x1A');
    if (!write_all(fd, data.data(), data.size(), rec_offset(r))) {
      int e = errno;
      drop_partial_record(r);
      writer_unlock();
      return fail(TableError::IoError, "kayıt eklenemedi", e);
    }
    count = r;
    // The count goes to the header at once: a crash loses no appended record.
    if (!write_header_counts()) {
      writer_unlock();
      return false;
    }
    rec = blank;
    orig = blank;
    recno = r;
    eof = bof = false;
    bool ok = index_change(r, nullptr, rec, true);
    if (!keep_locked_for_index) writer_unlock();
    relocate();
    return ok;
  }
};

// ---------------------------------------------------------------------------

DbfTable::DbfTable() : d_(std::make_unique<Impl>()) {}
DbfTable::~DbfTable() {
  if (d_) close();
}
DbfTable::DbfTable(DbfTable&&) noexcept = default;
DbfTable& DbfTable::operator=(DbfTable&& o) noexcept {
  if (this != &o) {
    if (d_) close();
    d_ = std::move(o.d_);
  }
  return *this;
}

bool DbfTable::new_table_bytes(const TableStructure& structure, std::string* bytes, TableStatus* status) {
  auto fail = [&](const std::string& what) {
    if (status) *status = make_table_status(TableError::BadStructure, what);
    return false;
  };
  if (structure.empty()) return fail("alan yok");
  if (structure.size() > 2046) return fail("alan sayısı çok büyük");
  std::string head(32 + 32 * structure.size() + 1, '\0');
  auto* h = reinterpret_cast<unsigned char*>(head.data());
  unsigned record_len = 1;
  std::vector<std::string> seen;
  for (size_t i = 0; i < structure.size(); ++i) {
    FieldSpec s = structure[i];
    s.name = upper_ascii(trim(s.name));
    s.type = char(std::toupper(static_cast<unsigned char>(s.type)));
    if (!valid_field_name(s.name)) return fail("geçersiz alan adı \"" + s.name + "\"");
    if (std::find(seen.begin(), seen.end(), s.name) != seen.end()) return fail("alan adı iki kez: " + s.name);
    seen.push_back(s.name);
    switch (s.type) {
    case 'C':
      if (s.length < 1 || s.length > 65000) return fail(s.name + ": uzunluk geçersiz");
      s.decimals = 0;
      break;
    case 'N':
    case 'F':
      if (s.length < 1 || s.length > 20 || s.decimals < 0 || (s.decimals > 0 && s.decimals > s.length - 2))
        return fail(s.name + ": uzunluk/ondalık geçersiz");
      break;
    case 'L': s.length = 1; s.decimals = 0; break;
    case 'D': s.length = 8; s.decimals = 0; break;
    default: return fail(s.name + ": desteklenmeyen alan tipi " + std::string(1, s.type));
    }
    unsigned char* f = h + 32 + 32 * i;
    std::memcpy(f, s.name.data(), s.name.size());
    f[11] = static_cast<unsigned char>(s.type);
    put_le32(f + 12, record_len);
    f[16] = static_cast<unsigned char>(s.length & 0xFF);
    f[17] = static_cast<unsigned char>(s.type == 'C' ? (s.length >> 8) : s.decimals);
    record_len += unsigned(s.length);
    if (record_len > 65535) return fail("kayıt çok uzun");
  }
  h[0] = 0x03;
  today(h + 1);
  put_le32(h + 4, 0);
  h[8] = static_cast<unsigned char>(head.size() & 0xFF);
  h[9] = static_cast<unsigned char>(head.size() >> 8);
  h[10] = static_cast<unsigned char>(record_len & 0xFF);
  h[11] = static_cast<unsigned char>(record_len >> 8);
  h[29] = kCp1254Mark;
  head.back() = '\x0D';
  head.push_back('\x1A');
  *bytes = std::move(head);
  return true;
}

bool DbfTable::create(const fs::path& path, const TableStructure& structure, TableStatus* status,
                      FileAccess access) {
  auto fail = [&](TableError code, const std::string& what, int e = 0) {
    std::string d = path.filename().string() + ": " + what;
    if (e) d += " (" + os_error_text(e) + ")";
    if (status) *status = make_table_status(code, d, e);
    return false;
  };
  std::string head;
  TableStatus bad;
  if (!new_table_bytes(structure, &head, &bad)) return fail(bad.code, bad.description);
  // Refuse to replace a table that someone has open.
  int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (old >= 0) {
    bool busy = ::flock(old, LOCK_EX | LOCK_NB) != 0;
    ::close(old);
    if (busy) return fail(TableError::Locked, "tablo kullanımda, yeniden oluşturulamaz");
  }
  AtomicFileWriter out;
  if (!out.open(path, access) || !out.write(head) || !out.commit()) {
    const int e = out.error_code();
    return fail(e == EACCES || e == EPERM ? TableError::AccessDenied : TableError::IoError, "oluşturulamadı", e);
  }
  return true;
}

bool DbfTable::copy_file(const fs::path& source, const fs::path& dest, TableStatus* status) {
  auto fail = [&](TableError code, const std::string& what, int e = 0) {
    std::string d = what;
    if (e) d += " (" + os_error_text(e) + ")";
    if (status) *status = make_table_status(code, d, e);
    return false;
  };
  fs::path src = find_case_insensitive(source);
  auto copy_one = [&](const fs::path& from, const fs::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      int e = errno;
      return fail(e == ENOENT ? TableError::NotFound : TableError::AccessDenied, from.filename().string(), e);
    }
    // Held over the copy: no exclusive opener can change the table meanwhile.
    if (::flock(in, LOCK_SH | LOCK_NB) != 0 && from == src) {
      ::close(in);
      return fail(TableError::Locked, from.filename().string() + ": tablo kullanımda");
    }
    std::string why;
    const bool ok = copy_file_atomically(from, to, &why);
    const int e = errno;
    ::close(in);
    if (!ok) return fail(TableError::IoError, to.filename().string(), e);
    return true;
  };
  if (!copy_one(src, dest)) return false;
  std::string stem = upper_ascii(src.stem().string());
  std::error_code ec;
  fs::path dir = src.parent_path().empty() ? fs::path(".") : src.parent_path();
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const fs::path& p = e.path();
    if (upper_ascii(p.stem().string()) == stem && upper_ascii(p.extension().string()) == ".CDX") {
      std::string ext = dest.extension().string();
      bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
      fs::path to = dest.parent_path() / (dest.stem().string() + (lower ? ".cdx" : ".CDX"));
      if (!copy_one(p, to)) return false;
      break;
    }
  }
  return true;
}

bool DbfTable::open(const fs::path& path_in, OpenOptions options) {
  close();
  Impl& d = *d_;
  d.status.reset();
  d.path = find_case_insensitive(path_in);
  d.opt = options;
  int fd = ::open(d.path.c_str(), (options.read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    TableError code = e == ENOENT ? TableError::NotFound : TableError::AccessDenied;
    return d.fail(code, e == ENOENT ? "dosya yok" : "dosya açılamadı", e);
  }
  if (::flock(fd, (options.shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    return d.fail(TableError::Locked, "tablo başka bir kullanıcı veya program tarafından kullanılıyor", e);
  }
  struct stat st {};
  ::fstat(fd, &st);
  std::uint64_t size = std::uint64_t(st.st_size);
  if (size < 32) {
    ::close(fd);
    return d.fail(TableError::Truncated, "başlık eksik");
  }
  unsigned char b[32];
  if (!read_all(fd, b, 32, 0)) {
    int e = errno;
    ::close(fd);
    return d.fail(TableError::IoError, "başlık okunamadı", e);
  }
  unsigned hl = unsigned(b[8] | b[9] << 8);
  std::string head(std::max(32u, hl), '\0');
  if (hl > size || hl < 32) {
    // parse_header reports the exact fault
    std::memcpy(head.data(), b, 32);
  } else if (!read_all(fd, head.data(), hl, 0)) {
    int e = errno;
    ::close(fd);
    return d.fail(TableError::IoError, "başlık okunamadı", e);
  }
  if (!d.parse_header(head, size)) {
    ::close(fd);
    return false;
  }
  d.fd = fd;
  if (!d.top()) {
    TableStatus s = *d.status;
    close();
    d.status = s;
    return false;
  }
  return true;
}

void DbfTable::close() {
  Impl& d = *d_;
  if (d.fd < 0) return;
  std::optional<TableStatus> keep = d.status;
  if (!d.opt.read_only) d.commit(true);
  d.close_file();
  if (!d.status) d.status = keep;
}

bool DbfTable::is_open() const { return d_->fd >= 0; }
bool DbfTable::is_shared() const { return d_->opt.shared; }
bool DbfTable::is_read_only() const { return d_->opt.read_only; }
const fs::path& DbfTable::path() const { return d_->path; }
std::string DbfTable::name() const { return upper_ascii(d_->path.stem().string()); }
const std::optional<TableStatus>& DbfTable::status() const { return d_->status; }
void DbfTable::clear_status() { d_->status.reset(); }

const TableStructure& DbfTable::structure() const { return d_->structure; }
int DbfTable::field_count() const { return int(d_->structure.size()); }
std::string DbfTable::field_name(int f) const {
  if (f < 1 || f > field_count()) return {};
  return d_->structure[size_t(f - 1)].name;
}
int DbfTable::field_pos(std::string_view name) const { return d_->field_no(name); }
int DbfTable::record_length() const { return int(d_->record_len); }

bool DbfTable::go_top() {
  d_->status.reset();
  return d_->need_open() && d_->moved(d_->flush() && d_->top());
}
bool DbfTable::go_bottom() {
  d_->status.reset();
  return d_->need_open() && d_->moved(d_->flush() && d_->bottom());
}
bool DbfTable::go_to(std::uint32_t r) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_open() || !d.flush()) return false;
  d.refresh_count();
  if (!d.sync_shared()) return false;
  d.bof = false;
  d.found = false;
  if (r < 1 || r > d.count) {
    d.set_eof();
    if (auto* t = d.tag()) d.ipos = t->entries.size();
    return true;
  }
  if (!d.load(r)) return false;
  if (auto* t = d.tag()) {
    if (!d.ensure_current(t)) return false;
    d.relocate();
  }
  return true;
}
bool DbfTable::skip(long n) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_open()) return false;
  if (!d.flush()) return d.moved(false);
  if (n == 0) {
    if (d.eof) return true;
    return d.moved(d.load(d.recno));
  }
  d.bof = false;
  for (long i = 0; i < std::labs(n); ++i) {
    if (!d.step(n > 0 ? 1 : -1)) return d.moved(false);
    if ((n > 0 && d.eof) || (n < 0 && d.bof)) break;
  }
  return true;
}
bool DbfTable::eof() const { return d_->eof; }
bool DbfTable::bof() const { return d_->bof; }
std::uint32_t DbfTable::recno() const { return d_->eof ? d_->count + 1 : d_->recno; }
std::uint32_t DbfTable::reccount() const {
  const_cast<Impl&>(*d_).refresh_count();
  return d_->count;
}
void DbfTable::set_deleted_hidden(bool hidden) { d_->hide_deleted = hidden; }

FieldValue DbfTable::get(int f) const {
  if (d_->fd < 0 || f < 1 || f > field_count()) return {};
  return d_->value(f);
}
FieldValue DbfTable::get(std::string_view name) const { return get(field_pos(name)); }

std::string DbfTable::get_raw(int f) const {
  if (d_->fd < 0 || f < 1 || f > field_count()) return {};
  const auto& r = d_->refs[size_t(f - 1)];
  return d_->rec.substr(size_t(r.offset), size_t(r.length));
}
std::string DbfTable::get_raw(std::string_view name) const { return get_raw(field_pos(name)); }

std::string DbfTable::get_text(int f) const { return cp1254_to_utf8(get_raw(f)); }
std::string DbfTable::get_text(std::string_view name) const { return get_text(field_pos(name)); }

double DbfTable::get_number(int f) const {
  FieldValue v = get(f);
  if (auto* n = std::get_if<double>(&v)) return *n;
  if (auto* s = std::get_if<std::string>(&v)) {
    double x = 0;
    return parse_double(*s, x) ? x : 0;
  }
  return 0;
}
double DbfTable::get_number(std::string_view name) const { return get_number(field_pos(name)); }
bool DbfTable::get_logical(int f) const {
  FieldValue v = get(f);
  auto* b = std::get_if<bool>(&v);
  return b && *b;
}
bool DbfTable::get_logical(std::string_view name) const { return get_logical(field_pos(name)); }
TableDate DbfTable::get_date(int f) const {
  FieldValue v = get(f);
  if (auto* t = std::get_if<TableDate>(&v)) return *t;
  return {};
}
TableDate DbfTable::get_date(std::string_view name) const { return get_date(field_pos(name)); }

bool DbfTable::put(int f, const FieldValue& value) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_write() || !d.check_field(f)) return false;
  if (d.eof) return d.fail(TableError::NoRecord, "dosya sonunda alan yazılamaz");
  std::string bytes;
  if (!d.encode(f, value, bytes)) return false;
  return d.store(f, bytes);
}
bool DbfTable::put(std::string_view name, const FieldValue& value) {
  int f = field_pos(name);
  if (f == 0) {
    d_->status.reset();
    return d_->fail(TableError::NoSuchField, "alan yok: " + std::string(name));
  }
  return put(f, value);
}
bool DbfTable::put_raw(int f, std::string_view bytes) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_write() || !d.check_field(f)) return false;
  if (d.eof) return d.fail(TableError::NoRecord, "dosya sonunda alan yazılamaz");
  return d.store(f, std::string(bytes));
}
bool DbfTable::put_raw(std::string_view name, std::string_view bytes) {
  int f = field_pos(name);
  if (f == 0) {
    d_->status.reset();
    return d_->fail(TableError::NoSuchField, "alan yok: " + std::string(name));
  }
  return put_raw(f, bytes);
}

bool DbfTable::append() {
  Impl& d = *d_;
  d.status.reset();
  return d.need_write() && d.append_blank(false);
}

bool DbfTable::delete_record() {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_write()) return false;
  if (d.eof) return d.fail(TableError::NoRecord, "silinecek kayıt yok");
  d.rec[0] = '*';
  d.rec_dirty = true;
  return true;
}
bool DbfTable::recall() {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_write()) return false;
  if (d.eof) return d.fail(TableError::NoRecord, "geri alınacak kayıt yok");
  d.rec[0] = ' ';
  d.rec_dirty = true;
  return true;
}
bool DbfTable::deleted() const { return !d_->eof && !d_->rec.empty() && d_->rec[0] == '*'; }

bool DbfTable::pack() {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_exclusive("PACK") || !d.flush()) return false;
  std::uint32_t kept = 0;
  if (!d.scan([&](std::uint32_t, const char* r) { kept += r[0] != '*'; })) return false;
  bool ok = d.rewrite(kept, [&](auto&& emit) {
    bool good = true;
    bool scanned = d.scan([&](std::uint32_t, const char* r) {
      if (good && r[0] != '*') good = emit(r);
    });
    return scanned && good;
  });
  if (!ok) return false;
  return d.rebuild_all_and_save() && d.top();
}

bool DbfTable::zap() {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_exclusive("ZAP") || !d.flush()) return false;
  d.rec_dirty = false;
  if (!d.rewrite(0, [](auto&&) { return true; })) return false;
  return d.rebuild_all_and_save() && d.top();
}

bool DbfTable::commit() {
  Impl& d = *d_;
  d.status.reset();
  return d.need_open() && d.commit(true);
}

bool DbfTable::append_from(DbfTable& source) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_write() || !d.flush()) return false;
  Impl& s = *source.d_;
  if (s.fd < 0) return d.fail(TableError::NotOpen, "kaynak tablo açık değil");
  if (!s.flush()) {
    d.status = s.status;
    return false;
  }
  // Field pairs by name; same type and size copy bytes, others convert.
  struct Pair {
    int to, from;
    bool raw;
  };
  std::vector<Pair> pairs;
  for (int f = 1; f <= int(d.structure.size()); ++f) {
    int g = s.field_no(d.structure[size_t(f - 1)].name);
    if (!g) continue;
    const FieldSpec& a = d.structure[size_t(f - 1)];
    const FieldSpec& b = s.structure[size_t(g - 1)];
    bool raw = a.type == b.type && (a.type == 'C' || a.type == 'L' || a.type == 'D' ||
                                    (a.length == b.length && a.decimals == b.decimals));
    pairs.push_back({f, g, raw});
  }
  std::uint32_t saved = s.recno;
  bool saved_eof = s.eof;
  s.refresh_count();
  std::uint32_t n = s.count;
  bool ok = true;
  for (std::uint32_t r = 1; r <= n && ok; ++r) {
    if (!s.load(r)) {
      d.status = s.status;
      ok = false;
      break;
    }
    if (s.rec[0] == '*') continue;
    if (!d.append_blank(false)) {
      ok = false;
      break;
    }
    for (const Pair& p : pairs) {
      const auto& fr = s.refs[size_t(p.from - 1)];
      if (p.raw) {
        d.store(p.to, s.rec.substr(size_t(fr.offset), size_t(fr.length)));
      } else {
        std::string bytes;
        if (!d.encode(p.to, s.value(p.from), bytes)) {
          ok = false;
          break;
        }
        d.store(p.to, bytes);
      }
    }
  }
  if (!d.flush()) ok = false;
  if (saved_eof) s.set_eof();
  else if (saved >= 1 && saved <= s.count) s.load(saved);
  return ok;
}

bool DbfTable::append_from(const fs::path& source) {
  DbfTable src;
  if (!src.open(source, {true, true})) {
    d_->status = src.status();
    return false;
  }
  return append_from(src);
}

bool DbfTable::copy_to(const fs::path& dest) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_open() || !d.flush()) return false;
  std::string head;
  TableStatus st;
  if (!new_table_bytes(d.structure, &head, &st)) {
    d.status = st;
    return false;
  }
  AtomicFileWriter file;
  if (!file.open(dest) || !file.write(head))
    return d.fail(TableError::IoError, dest.filename().string(), file.error_code());
  bool ok = true;
  {
    DbfTable out;
    if (!out.open(file.temp_path())) {
      d.status = out.status();
      return false;
    }
    std::uint32_t saved = d.recno;
    bool saved_eof = d.eof;
    size_t saved_pos = d.ipos;
    ok = d.top();
    while (ok && !d.eof) {
      if (!out.d_->append_blank(false)) {
        d.status = out.status();
        ok = false;
        break;
      }
      out.d_->rec = d.rec;
      out.d_->rec_dirty = true;
      ok = d.step(1);
    }
    if (ok && !out.d_->commit(true)) {
      d.status = out.status();
      ok = false;
    }
    out.close();
    if (saved_eof) {
      d.set_eof();
      d.ipos = saved_pos;
    } else if (d.load(saved)) {
      d.relocate();
    }
  }
  if (ok && !file.commit()) ok = d.fail(TableError::IoError, dest.filename().string(), file.error_code());
  return ok;
}

// ---- indexes -----------------------------------------------------------------

bool DbfTable::create_order(const fs::path& index_file, const std::string& key_expression, bool unique,
                            std::string tag_name) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_write() || !d.flush()) return false;
  std::string err;
  auto expr = cdx::KeyExpr::compile(key_expression, d.refs, &err);
  if (!expr) return d.fail(TableError::BadExpression, "\"" + key_expression + "\": " + err);
  if (tag_name.empty()) tag_name = tag_from_file_name(index_file.stem().string());
  tag_name = upper_ascii(trim(tag_name)).substr(0, 10);
  if (!valid_field_name(tag_name)) return d.fail(TableError::BadExpression, "geçersiz etiket adı " + tag_name);

  fs::path ipath = find_case_insensitive(index_file);
  cdx::IndexFile* file = nullptr;
  std::error_code ec;
  for (auto& f : d.indexes) {
    if (fs::equivalent(f->path, ipath, ec)) file = f.get();
  }
  if (!file) {
    auto nf = std::make_unique<cdx::IndexFile>();
    TableStatus st;
    if (!fs::exists(ipath, ec) || !cdx::read_index(ipath, d.refs, *nf, &st)) {
      nf = std::make_unique<cdx::IndexFile>();
      nf->path = ipath;
      // A new index is no more readable than its table (the user table's is private).
      struct stat st {};
      nf->owner_only = ::fstat(d.fd, &st) == 0 && (st.st_mode & 077) == 0;
    }
    if (d.opt.shared && !d.writer_lock(true)) return false;
    d.indexes.push_back(std::move(nf));
    file = d.indexes.back().get();
  } else if (d.opt.shared && !d.writer_lock(true)) {
    return false;
  }
  auto t = std::make_unique<cdx::Tag>();
  t->name = tag_name;
  t->expression = key_expression;
  t->unique = unique;
  t->key_type = expr->type();
  t->key_length = expr->key_length();
  t->expr = std::move(expr);
  bool ok = d.rebuild(*t);
  if (ok) {
    auto it = std::find_if(file->tags.begin(), file->tags.end(), [&](const auto& x) { return x->name == tag_name; });
    if (it != file->tags.end()) {
      // The old Tag object may be in the order list: replace its contents in place.
      **it = std::move(*t);
    } else {
      file->tags.push_back(std::move(t));
    }
    file->dirty = true;
    ok = d.save_indexes(true);
  }
  d.writer_unlock();
  if (!ok) return false;
  // Rebuild the order list, pointing at the new tag.
  d.orders.clear();
  for (auto& f : d.indexes)
    for (auto& tg : f->tags) d.orders.push_back({f.get(), tg.get()});
  for (size_t i = 0; i < d.orders.size(); ++i) {
    if (d.orders[i].file == file && d.orders[i].tag->name == tag_name) d.order = int(i) + 1;
  }
  return d.top();
}

bool DbfTable::set_index(const fs::path& index_file) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_open() || !d.flush()) return false;
  auto f = std::make_unique<cdx::IndexFile>();
  TableStatus st;
  if (!cdx::read_index(find_case_insensitive(index_file), d.refs, *f, &st)) {
    d.status = st;
    return false;
  }
  if (d.visual_foxpro()) {
    for (auto& t : f->tags) t->expr.reset();
  }
  // A tag ordered by another engine's collation is read as written; opened for
  // writing it is rebuilt in byte order (ours), so that we can keep it current.
  if (!d.opt.read_only) {
    for (auto& t : f->tags) t->sorted = true;
  }
  if (!d.opt.read_only) {
    for (auto& t : f->tags) {
      if (!t->maintainable())
        return d.fail(TableError::BadExpression, f->path.filename().string() + " etiketi " + t->name + " (" +
                                                     t->expression + ") güncel tutulamaz; salt okunur açın");
    }
  }
  // An index file that was not attached while the table changed (appends, key
  // writes, a zap) no longer matches it. Each tag we can evaluate is checked
  // against the records and rebuilt when it differs, rather than seek wrongly.
  d.refresh_count();
  for (auto& t : f->tags) {
    if (t->maintainable()) {
      std::vector<cdx::Entry> loaded = std::move(t->entries);
      if (!d.rebuild(*t)) return false;
      bool same = loaded.size() == t->entries.size() &&
                  std::equal(loaded.begin(), loaded.end(), t->entries.begin(), [](const cdx::Entry& x, const cdx::Entry& y) {
                    return x.recno == y.recno && x.key == y.key;
                  });
      if (!same && !d.opt.read_only) f->dirty = true;
      continue;
    }
    for (const auto& e : t->entries) {
      if (e.recno < 1 || e.recno > d.count)
        return d.fail(TableError::Corrupt, f->path.filename().string() + " tabloya uymuyor (kayıt " +
                                               std::to_string(e.recno) + ")");
    }
  }
  size_t first = d.orders.size();
  for (auto& t : f->tags) d.orders.push_back({f.get(), t.get()});
  d.indexes.push_back(std::move(f));
  if (d.orders.size() > first) d.order = int(first) + 1;
  return d.top();
}

void DbfTable::close_index() {
  Impl& d = *d_;
  if (d.fd < 0) return;
  d.flush();
  d.save_indexes(true);
  d.indexes.clear();
  d.orders.clear();
  d.order = 0;
}

bool DbfTable::reindex() {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_write() || !d.flush()) return false;
  if (!d.writer_lock(true)) return false;
  bool ok = d.rebuild_all_and_save();
  d.writer_unlock();
  return ok && d.top();
}

int DbfTable::order_count() const { return int(d_->orders.size()); }
bool DbfTable::set_order(int order) {
  Impl& d = *d_;
  d.status.reset();
  if (!d.need_open()) return false;
  if (order < 0 || order > int(d.orders.size())) return d.fail(TableError::NoIndex, "sıra yok: " + std::to_string(order));
  if (!d.flush()) return false;
  d.order = order;
  if (auto* t = d.tag()) {
    if (!d.ensure_current(t)) return false;
    if (d.eof) d.ipos = t->entries.size();
    else d.relocate();
  }
  return true;
}
bool DbfTable::set_order(std::string_view tag) {
  std::string want = upper_ascii(trim(tag));
  for (size_t i = 0; i < d_->orders.size(); ++i) {
    if (d_->orders[i].tag->name == want) return set_order(int(i) + 1);
  }
  d_->status.reset();
  return d_->fail(TableError::NoIndex, "etiket yok: " + want);
}
int DbfTable::order() const { return d_->order; }
std::string DbfTable::order_name(int order) const {
  if (order < 1 || order > order_count()) return {};
  return d_->orders[size_t(order - 1)].tag->name;
}
std::string DbfTable::order_expression(int order) const {
  if (order < 1 || order > order_count()) return {};
  return d_->orders[size_t(order - 1)].tag->expression;
}

bool DbfTable::seek(const FieldValue& key, bool soft) {
  Impl& d = *d_;
  d.status.reset();
  d.found = false;
  if (!d.need_open() || !d.flush()) return false;
  cdx::Tag* t = d.tag();
  if (!t) return d.fail(TableError::NoIndex, "arama için sıra seçilmedi");
  d.refresh_count();
  if (!d.sync_shared()) return false;
  t = d.tag();
  if (!d.ensure_current(t)) return false;
  std::string k;
  bool cut_miss = false;
  if (t->key_type == cdx::KeyType::Char) {
    if (auto* s = std::get_if<std::string>(&key)) k = utf8_to_cp1254(*s);
    else if (auto* n = std::get_if<double>(&key)) {
      char b[64];
      std::snprintf(b, sizeof b, "%.15g", *n);
      k = b;
    } else if (auto* dt = std::get_if<TableDate>(&key)) k = dt->dtos();
    else return d.fail(TableError::BadValue, "arama anahtarı geçersiz");
    if (k.size() > size_t(t->key_length)) {
      if (k.find_first_not_of(' ', size_t(t->key_length)) != std::string::npos) cut_miss = true;
      k.resize(size_t(t->key_length));
    }
  } else {
    double v = 0;
    if (auto* n = std::get_if<double>(&key)) v = *n;
    else if (auto* dt = std::get_if<TableDate>(&key)) v = cdx::julian_day(*dt);
    else if (auto* s = std::get_if<std::string>(&key)) {
      if (t->key_type == cdx::KeyType::Date) v = cdx::julian_day(TableDate::from_dtos(trim(*s)));
      else if (!parse_double(*s, v)) v = 0;
    } else {
      return d.fail(TableError::BadValue, "arama anahtarı geçersiz");
    }
    if (t->key_length == 4) {  // 4-byte integer keys of other engines
      std::uint32_t u = std::uint32_t(std::int32_t(v)) ^ 0x80000000u;
      k.resize(4);
      for (int i = 0; i < 4; ++i) k[size_t(i)] = char(u >> (24 - 8 * i));
    } else {
      k = cdx::number_key(v);
    }
  }
  auto prefix_less = [&](const cdx::Entry& e, const std::string& x) { return e.key.compare(0, x.size(), x) < 0; };
  size_t pos;
  if (t->sorted) {
    pos = size_t(std::lower_bound(t->entries.begin(), t->entries.end(), k, prefix_less) - t->entries.begin());
  } else {
    pos = t->entries.size();
    for (size_t i = 0; i < t->entries.size(); ++i) {
      if (t->entries[i].key.compare(0, k.size(), k) == 0) { pos = i; break; }
    }
  }
  auto matches = [&](size_t i) { return !cut_miss && i < t->entries.size() && t->entries[i].key.compare(0, k.size(), k) == 0; };
  d.bof = false;
  if (!d.position_entry(pos)) return false;
  if (d.hidden() && !d.step(1)) return false;
  d.found = !d.eof && matches(d.ipos);
  if (!d.found && !soft) {
    d.set_eof();
    d.ipos = t->entries.size();
  }
  return d.found;
}

bool DbfTable::found() const { return d_->found; }

FieldValue DbfTable::order_key_value() const {
  const Impl& d = *d_;
  cdx::Tag* t = d.tag();
  if (!t || d.eof || !t->expr) return {};
  std::string k = d.key_of(*t, d.rec);
  switch (t->key_type) {
  case cdx::KeyType::Char: return cp1254_to_utf8(k);
  case cdx::KeyType::Number: return cdx::number_from_key(k);
  case cdx::KeyType::Date: return cdx::from_julian_day(long(cdx::number_from_key(k)));
  }
  return {};
}

bool replace_table_file(const fs::path& path, TableStart start, const TableStructure& structure,
                        const std::function<bool(DbfTable&)>& fill, TableStatus* status, FileAccess access) {
  auto fail = [&](const std::string& what, int e) {
    std::string d = path.filename().string() + ": " + what;
    if (e) d += " (" + os_error_text(e) + ")";
    if (status) *status = make_table_status(e == EACCES || e == EPERM ? TableError::AccessDenied : TableError::IoError, d, e);
    return false;
  };
  AtomicFileWriter out;
  if (!out.open(path, access)) return fail("geçici dosya oluşturulamadı", out.error_code());
  std::error_code ec;
  if (start == TableStart::Copy && fs::exists(path, ec)) {
    if (!out.copy_from(path)) return fail("kopyalanamadı", out.error_code());
  } else {
    std::string head;
    if (!DbfTable::new_table_bytes(structure, &head, status)) return false;
    if (!out.write(head)) return fail("yazılamadı", out.error_code());
  }
  {
    DbfTable t;
    if (!t.open(out.temp_path(), OpenOptions{false, false})) {
      if (status && t.status()) *status = *t.status();
      return false;
    }
    const bool ok = fill(t) && t.commit();
    const std::optional<TableStatus> why = t.status();
    t.close();
    if (!ok) {
      if (status) *status = why ? *why : make_table_status(TableError::IoError, path.filename().string() + ": yazılamadı");
      return false;
    }
  }
  if (!out.commit()) return fail("yerine konulamadı", out.error_code());
  return true;
}

bool DbfTable::remove_file(const fs::path& path, TableStatus* status) {
  fs::path p = find_case_insensitive(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (busy) {
      if (status) *status = make_table_status(TableError::Locked, p.filename().string() + ": tablo kullanımda");
      return false;
    }
  }
  std::string stem = upper_ascii(p.stem().string());
  std::error_code ec;
  fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  std::vector<fs::path> victims{p};
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (upper_ascii(e.path().stem().string()) == stem && upper_ascii(e.path().extension().string()) == ".CDX")
      victims.push_back(e.path());
  }
  for (const auto& v : victims) {
    if (::unlink(v.c_str()) != 0 && errno != ENOENT) {
      int e = errno;
      if (status) *status = make_table_status(TableError::IoError, v.filename().string() + ": silinemedi", e);
      return false;
    }
  }
  return true;
}

} // namespace zeva
