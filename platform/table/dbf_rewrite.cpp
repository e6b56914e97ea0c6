// Whole-file rewrites of tables: creation, copies, pack and zap, append-from
// and copy-to, and a table rebuilt whole (replace_table_file). Each goes
// through an AtomicFileWriter, so a failure leaves the old file whole.
#include "platform/table/dbf_table.h"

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

// Writes records (a callback fills them) into a new file beside the table and
// renames it over the table; the open file handle moves to the new file.
template <class Fill>
bool DbfTable::Impl::rewrite(std::uint32_t new_count, Fill fill) {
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

bool DbfTable::create(const fs::path& path, const TableStructure& structure, TableStatus* status) {
  auto fail = [&](TableError code, const std::string& what, int e = 0) {
    std::string d = path.filename().string() + ": " + what;
    if (e) d += " (" + os_error_text(e) + ")";
    if (status) *status = make_table_status(code, d, e);
    return false;
  };
  std::string head;
  TableStatus bad;
  if (!new_table_bytes(structure, &head, &bad)) return fail(bad.code, bad.description);
  // Refuse to replace a table that someone has open, or what is no file.
  std::string not_a_file;
  int old = open_regular_file(path, O_RDONLY, &not_a_file);
  if (!not_a_file.empty()) return fail(TableError::NotAFile, not_a_file);
  if (old >= 0) {
    bool busy = ::flock(old, LOCK_EX | LOCK_NB) != 0;
    ::close(old);
    if (busy) return fail(TableError::Locked, "tablo kullanımda, yeniden oluşturulamaz");
  }
  AtomicFileWriter out;
  if (!out.open(path) || !out.write(head) || !out.commit()) {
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
    std::string not_a_file;
    int in = open_regular_file(from, O_RDONLY, &not_a_file);
    if (in < 0) {
      int e = errno;
      if (!not_a_file.empty()) return fail(TableError::NotAFile, from.filename().string() + ": " + not_a_file);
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
    if (upper_ascii(p.stem().string()) == stem && has_extension(p.filename().string(), {".CDX"})) {
      std::string ext = dest.extension().string();
      bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
      fs::path to = dest.parent_path() / (dest.stem().string() + (lower ? ".cdx" : ".CDX"));
      if (!copy_one(p, to)) return false;
      break;
    }
  }
  return true;
}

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

bool replace_table_file(const fs::path& path, TableStart start, const TableStructure& structure,
                        const std::function<bool(DbfTable&)>& fill, TableStatus* status, int* unsynced) {
  if (unsynced) *unsynced = 0;
  auto fail = [&](const std::string& what, int e) {
    std::string d = path.filename().string() + ": " + what;
    if (e) d += " (" + os_error_text(e) + ")";
    if (status) *status = make_table_status(e == EACCES || e == EPERM ? TableError::AccessDenied : TableError::IoError, d, e);
    return false;
  };
  AtomicFileWriter out;
  if (!out.open(path)) return fail("geçici dosya oluşturulamadı", out.error_code());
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
  if (unsynced) *unsynced = out.unsynced();
  return true;
}

bool DbfTable::remove_file(const fs::path& path, TableStatus* status) {
  fs::path p = find_case_insensitive(path);
  int fd = open_regular_file(p, O_RDONLY);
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
    if (upper_ascii(e.path().stem().string()) == stem && has_extension(e.path().filename().string(), {".CDX"}))
      victims.push_back(e.path());
  }
  for (const auto& v : victims) {
    if (!unlink_file(v) && errno != ENOENT) {
      int e = errno;
      if (status) *status = make_table_status(TableError::IoError, v.filename().string() + ": silinemedi", e);
      return false;
    }
  }
  return true;
}

} // namespace zeva
