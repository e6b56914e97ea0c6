// dBASE tables: the header and record I/O, navigation, fields and appends.
// Whole-file rewrites are in dbf_rewrite.cpp, indexes in dbf_orders.cpp.
#include "platform/table/dbf_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/cp1254.h"
#include "platform/file_io.h"
#include "platform/table/dbf_impl.h"

namespace fs = std::filesystem;

namespace zeva {

using namespace dbf_detail;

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

// ---- the open table

// ---- status helpers
bool DbfTable::Impl::fail(TableError code, const std::string& what, int err) {
  std::string d = path.filename().string();
  if (!what.empty()) d += ": " + what;
  if (err) d += " (" + os_error_text(err) + ")";
  status = make_table_status(code, d, err);
  return false;
}

bool DbfTable::Impl::need_write() {
  if (!need_open()) return false;
  if (opt.read_only) return fail(TableError::ReadOnly, "tablo salt okunur açıldı");
  return true;
}

bool DbfTable::Impl::need_exclusive(const char* op) {
  if (!need_write()) return false;
  if (opt.shared) return fail(TableError::Locked, std::string(op) + " özel (exclusive) kullanım ister");
  return true;
}

// ---- header
bool DbfTable::Impl::parse_header(const std::string& h, std::uint64_t file_size) {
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
  if (const std::uint64_t uncounted = (file_size - need) / record_len; opt.exact_count && uncounted > 0)
    return fail(TableError::Corrupt, "dosya başlıktaki " + std::to_string(count) + " kayıttan uzun (başlığın saymadığı " +
                                         std::to_string(uncounted) + " kayıt var)");
  blank.assign(record_len, ' ');
  return true;
}

bool DbfTable::Impl::write_header_counts() {
  unsigned char b[8];
  b[0] = 0x03;
  today(b + 1);
  put_le32(b + 4, count);
  if (!write_all(fd, b + 1, 7, 1)) return fail(TableError::IoError, "başlık yazılamadı", errno);
  header_dirty = false;
  unsynced = true;
  return true;
}

void DbfTable::Impl::refresh_count() {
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
bool DbfTable::Impl::writer_lock(bool wait) {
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

void DbfTable::Impl::writer_unlock() {
  if (!opt.shared) return;
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kWriterLockOffset;
  fl.l_len = 1;
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

// ---- records
bool DbfTable::Impl::load(std::uint32_t r) {
  rec.resize(record_len);
  if (!read_all(fd, rec.data(), record_len, rec_offset(r)))
    return fail(TableError::IoError, "kayıt " + std::to_string(r) + " okunamadı", errno);
  orig = rec;
  recno = r;
  eof = false;
  return true;
}

void DbfTable::Impl::set_eof() {
  rec = blank;
  orig = blank;
  recno = count + 1;
  eof = true;
}

// A move that failed (a record that cannot be read, or the one left that
// cannot be written) ends at EOF, so that scanning loops end too.
bool DbfTable::Impl::moved(bool ok) {
  if (!ok) {
    set_eof();
    rec_dirty = false;
    if (cdx::Tag* t = tag()) ipos = t->entries.size();
  }
  return ok;
}

bool DbfTable::Impl::flush() {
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

bool DbfTable::Impl::at_end(cdx::Tag*& t, bool& none) {
  bof = false;
  found = false;
  refresh_count();
  if (!sync_shared()) return false;
  t = tag();
  if (t && !ensure_current(t)) return false;
  none = t ? t->entries.empty() : count == 0;
  if (none) {
    set_eof();
    bof = true;
    ipos = 0;
  }
  return true;
}

bool DbfTable::Impl::top() {
  cdx::Tag* t = nullptr;
  bool none = false;
  if (!at_end(t, none)) return false;
  if (none) return true;
  if (!(t ? position_entry(0) : load(1))) return false;
  if (hidden()) {
    if (!step(1)) return false;
    if (eof) bof = true;
  }
  return true;
}

bool DbfTable::Impl::bottom() {
  cdx::Tag* t = nullptr;
  bool none = false;
  if (!at_end(t, none)) return false;
  if (none) return true;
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
bool DbfTable::Impl::step(int dir) {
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
void DbfTable::Impl::close_file() {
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

bool DbfTable::Impl::commit(bool sync) {
  if (!flush()) return false;
  if (opt.read_only) return true;
  if (header_dirty && !write_header_counts()) return false;
  if (sync && unsynced) {
    if (::fdatasync(fd) != 0) return fail(TableError::IoError, "diske yazılamadı", errno);
    unsynced = false;
  }
  return save_indexes(sync);
}

// ---- values
FieldValue DbfTable::Impl::value(int f) const {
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

bool DbfTable::Impl::encode(int f, const FieldValue& v, std::string& out) {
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

bool DbfTable::Impl::check_field(int f) {
  if (f < 1 || f > int(structure.size()))
    return fail(TableError::NoSuchField, "alan numarası " + std::to_string(f));
  return true;
}

bool DbfTable::Impl::store(int f, const std::string& bytes) {
  const cdx::FieldRef& r = refs[size_t(f - 1)];
  std::memcpy(rec.data() + r.offset, bytes.data(), std::min(bytes.size(), size_t(r.length)));
  if (bytes.size() < size_t(r.length))
    std::memset(rec.data() + r.offset + bytes.size(), ' ', size_t(r.length) - bytes.size());
  rec_dirty = true;
  return true;
}

// After a failed append (a full disk): the file ends again after the last
// counted record, with its end mark, as the header and outside readers expect.
void DbfTable::Impl::drop_partial_record(std::uint32_t r) {
  const off_t end = rec_offset(r);
  const bool marked = write_all(fd, "\x1A", 1, end);
  if (!truncate_file(fd, end + (marked ? 1 : 0))) {
    // Nothing more to do: the header's count still excludes the partial record.
  }
}

bool DbfTable::Impl::append_blank(bool keep_locked_for_index) {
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




bool DbfTable::open(const fs::path& path_in, OpenOptions options) {
  close();
  Impl& d = *d_;
  d.status.reset();
  d.path = find_case_insensitive(path_in);
  d.opt = options;
  // A FIFO, a device or a socket in the table's place is refused, never waited on.
  std::string not_a_file;
  int fd = open_regular_file(d.path, options.read_only ? O_RDONLY : O_RDWR, &not_a_file);
  if (fd < 0) {
    int e = errno;
    if (!not_a_file.empty()) return d.fail(TableError::NotAFile, not_a_file);
    if (e == ENOENT)
      if (const std::string link = broken_link_text(d.path); !link.empty()) return d.fail(TableError::NotFound, link);
    TableError code = e == ENOENT ? TableError::NotFound : TableError::AccessDenied;
    return d.fail(code, e == ENOENT ? "dosya yok" : "dosya açılamadı", e);
  }
  if (::flock(fd, (options.shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    // The caption says what EWOULDBLOCK would say again.
    return d.fail(TableError::Locked, "tablo başka bir kullanıcı veya program tarafından kullanılıyor",
                  e == EWOULDBLOCK ? 0 : e);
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



bool DbfTable::commit() {
  Impl& d = *d_;
  d.status.reset();
  return d.need_open() && d.commit(true);
}





} // namespace zeva
