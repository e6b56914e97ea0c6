// Indexes of a table: keeping the attached tags current, orders, seek.
#include "platform/table/dbf_table.h"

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

// Appends the tag's key for a record image to an empty string. Callers must make sure the tag has
// an expression: the ones here only call it for maintainable tags, for sorted tags with an
// expression, or after checking expr.
std::string DbfTable::Impl::key_of(const cdx::Tag& t, const std::string& record) const {
  std::string k;
  t.expr->key(record.data(), k);
  return k;
}

// Tags that are not maintainable keep the entries they were read with. Every record is keyed,
// deleted ones included. If the scan fails, entries and needs_rebuild are left untouched.
bool DbfTable::Impl::rebuild(cdx::Tag& t) {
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
  // Equal keys sort by record number. For a unique tag, std::unique then keeps the lowest record
  // of each key. Example: A@5, A@2, B@3 sorts to A@2, A@5, B@3, and the unique tag keeps A@2 and
  // B@3.
  std::sort(e.begin(), e.end(), cdx::entry_less);
  if (t.unique) {
    e.erase(std::unique(e.begin(), e.end(), [](const cdx::Entry& a, const cdx::Entry& b) { return a.key == b.key; }),
            e.end());
  }
  t.entries = std::move(e);
  t.needs_rebuild = false;
  return true;
}

// A null tag (record order) or a tag without a pending rebuild needs no work.
bool DbfTable::Impl::ensure_current(cdx::Tag* t) {
  if (t && t->needs_rebuild) return rebuild(*t);
  return true;
}

// Sets ipos to the current record's place in the current tag. In record order or at EOF, ipos is
// left alone.
void DbfTable::Impl::relocate() {
  cdx::Tag* t = tag();
  if (!t || eof) return;
  // Without a usable key order, the record is looked up by number. If it is absent, ipos is the
  // end of the entries.
  if (!t->expr || !t->sorted) {
    auto it = std::find_if(t->entries.begin(), t->entries.end(), [&](const cdx::Entry& e) { return e.recno == recno; });
    ipos = size_t(it - t->entries.begin());
    return;
  }
  // lower_bound on (key, recno) finds the record's entry. If a unique tag left the record out,
  // ipos lands on the next entry.
  cdx::Entry probe{key_of(*t, rec), recno};
  auto it = std::lower_bound(t->entries.begin(), t->entries.end(), probe, cdx::entry_less);
  ipos = size_t(it - t->entries.begin());
}

// Re-reads every attached file after another writer changed it. A read failure stops the loop, so
// files before it are already reloaded.
bool DbfTable::Impl::reload_indexes() {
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
    // Storing the fresh identity stops sync_shared from seeing the same change again.
    f->ino = fresh.ino;
    f->size = fresh.size;
    f->mtime_ns = fresh.mtime_ns;
  }
  return true;
}

// Only shared opens can see other writers. If any one file's identity changed, all files are
// reloaded.
bool DbfTable::Impl::sync_shared() {
  if (!opt.shared || indexes.empty()) return true;
  for (auto& f : indexes) {
    if (cdx::identity_changed(*f)) return reload_indexes();
  }
  return true;
}

// Pending rebuilds run before a file is written, so no tag is saved with stale entries. Clean
// files are skipped.
bool DbfTable::Impl::save_indexes(bool sync) {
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
void DbfTable::Impl::update_keys(std::uint32_t r, const std::string* before, const std::string& after) {
  for (auto& f : indexes) {
    for (auto& tp : f->tags) {
      cdx::Tag& t = *tp;
      // Non-maintainable tags are never updated here, so their entries may fall behind the
      // records.
      if (!t.maintainable()) continue;
      std::string nk = key_of(t, after);
      // A null before means a new record with no old key to remove.
      if (before) {
        std::string ok = key_of(t, *before);
        if (ok == nk) continue;
        f->dirty = true;
        // A tag already waiting for a rebuild will be rebuilt from the records, so it gets no
        // incremental change.
        if (t.needs_rebuild) continue;
        cdx::Entry probe{ok, r};
        auto it = std::lower_bound(t.entries.begin(), t.entries.end(), probe, cdx::entry_less);
        // The exact (old key, r) entry may be missing when a unique tag had left r out.
        if (it != t.entries.end() && it->recno == r && it->key == ok) {
          t.entries.erase(it);
          // Another record with the old key may now stand for it.
          if (t.unique) {
            // Example: A@2 is listed and A@7 was dropped as a duplicate. Erasing A@2 leaves A with
            // no entry, so the whole tag is rebuilt.
            t.needs_rebuild = true;
            continue;
          }
        }
      }
      f->dirty = true;
      if (t.needs_rebuild) continue;
      cdx::Entry ne{nk, r};
      if (t.unique) {
        // Record 0 sorts before any real record, so this finds the first entry with the new key.
        // If that entry's record is after r, r must take its place and the tag is rebuilt.
        // Otherwise r stays out of the tag.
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

// In a shared open, the change is made under the writer lock (unless the caller already holds it),
// after reloading other writers' changes, and is written at once without fsync. In an exclusive
// open the change stays in memory and only marks the file dirty.
bool DbfTable::Impl::index_change(std::uint32_t r, const std::string* before, const std::string& after, bool locked) {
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

// ---- positioning in the current order (record order or a tag)
bool DbfTable::Impl::position_entry(size_t i) {
  // Needs a current tag. An index past the end puts the table at EOF and still succeeds.
  cdx::Tag* t = tag();
  if (i >= t->entries.size()) {
    ipos = t->entries.size();
    set_eof();
    return true;
  }
  ipos = i;
  std::uint32_t r = t->entries[i].recno;
  // An entry naming a record beyond the current count means the index does not match the table.
  if (r < 1 || r > count) {
    return fail(TableError::Corrupt, "indeks olmayan bir kaydı gösteriyor (" + std::to_string(r) + ")");
  }
  return load(r);
}

bool DbfTable::Impl::rebuild_all_and_save() {
  // Every file is marked dirty, so each one is rewritten and fsynced, even when its tags could not
  // be rebuilt.
  for (auto& f : indexes) {
    for (auto& t : f->tags) {
      if (!rebuild(*t)) return false;
    }
    f->dirty = true;
  }
  return save_indexes(true);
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
  // Example: the file "sube-2.cdx" with no tag name gives the tag "SUBE_2". The name is then
  // upper-cased and cut to 10 characters.
  if (tag_name.empty()) tag_name = tag_from_file_name(index_file.stem().string());
  tag_name = upper_ascii(trim(tag_name)).substr(0, 10);
  if (!valid_field_name(tag_name)) return d.fail(TableError::BadExpression, "geçersiz etiket adı " + tag_name);

  fs::path ipath = find_case_insensitive(index_file);
  cdx::IndexFile* file = nullptr;
  std::error_code ec;
  for (auto& f : d.indexes) {
    // When ipath does not exist yet, equivalent reports false with ec set, so a new file is never
    // matched.
    if (fs::equivalent(f->path, ipath, ec)) file = f.get();
  }
  if (!file) {
    auto nf = std::make_unique<cdx::IndexFile>();
    TableStatus st;
    // A missing or unreadable file starts a new, empty index at that path. When it is saved, it
    // replaces whatever unreadable file was there.
    if (!fs::exists(ipath, ec) || !cdx::read_index(ipath, d.refs, *nf, &st)) {
      nf = std::make_unique<cdx::IndexFile>();
      nf->path = ipath;
      // A new index is no more readable than its table (the user table's is private).
      struct stat st {};
      // The new index is owner-only when the table's open file has no group or other permission
      // bits.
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
  // A new tag has an expression and no FOR clause, is ascending and sorted, so rebuild always
  // builds it.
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
  // Without expressions, Visual FoxPro tags are not maintainable. They can therefore only be
  // attached read-only, because the check below rejects them otherwise.
  if (d.visual_foxpro()) {
    for (auto& t : f->tags) t->expr.reset();
  }
  // A tag ordered by another engine's collation is read as written; opened for
  // writing it is rebuilt in byte order (ours), so that we can keep it current.
  if (!d.opt.read_only) {
    // Marking each tag sorted makes the rebuild below re-sort it in our byte order.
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
      // Every maintainable tag is rebuilt from the records and then compared with what was loaded.
      // A difference marks the file for rewriting only when the table is writable. A read-only
      // open still uses the rebuilt entries, in memory only.
      std::vector<cdx::Entry> loaded = std::move(t->entries);
      if (!d.rebuild(*t)) return false;
      bool same = loaded.size() == t->entries.size() &&
                  std::equal(loaded.begin(), loaded.end(), t->entries.begin(), [](const cdx::Entry& x, const cdx::Entry& y) {
                    return x.recno == y.recno && x.key == y.key;
                  });
      if (!same && !d.opt.read_only) f->dirty = true;
      continue;
    }
    // Tags we cannot evaluate (read-only opens) are only checked for record numbers outside the
    // table.
    for (const auto& e : t->entries) {
      if (e.recno < 1 || e.recno > d.count)
        return d.fail(TableError::Corrupt, f->path.filename().string() + " tabloya uymuyor (kayıt " +
                                               std::to_string(e.recno) + ")");
    }
  }
  size_t first = d.orders.size();
  for (auto& t : f->tags) d.orders.push_back({f.get(), t.get()});
  d.indexes.push_back(std::move(f));
  // The file's first tag becomes the current order. A file with no tags leaves the order
  // unchanged.
  if (d.orders.size() > first) d.order = int(first) + 1;
  return d.top();
}

void DbfTable::close_index() {
  Impl& d = *d_;
  if (d.fd < 0) return;
  // Errors from flush and save are not returned here; they only remain in status.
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
  // The writer lock is taken in exclusive opens too.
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
  // Order 0 is record order, where tag() is null.
  if (order < 0 || order > int(d.orders.size())) return d.fail(TableError::NoIndex, "sıra yok: " + std::to_string(order));
  if (!d.flush()) return false;
  d.order = order;
  if (auto* t = d.tag()) {
    if (!d.ensure_current(t)) return false;
    // At EOF, ipos points past the last entry, so stepping back reaches the last entry.
    if (d.eof) d.ipos = t->entries.size();
    else d.relocate();
  }
  return true;
}
bool DbfTable::set_order(std::string_view tag) {
  std::string want = upper_ascii(trim(tag));
  for (size_t i = 0; i < d_->orders.size(); ++i) {
    // Tag names are compared upper-cased and trimmed. The first match across all files wins.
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
  // The count and the indexes are refreshed before the lookup, so records and keys added by other
  // writers can be found.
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
      // Char tags compare text. A number becomes its %.15g text (12.5 gives "12.5"), and a date
      // becomes its dtos text.
      std::snprintf(b, sizeof b, "%.15g", *n);
      k = b;
    } else if (auto* dt = std::get_if<TableDate>(&key)) k = dt->dtos();
    else return d.fail(TableError::BadValue, "arama anahtarı geçersiz");
    // A key longer than the tag is cut to fit. If the cut part held anything but spaces, no entry
    // can match it. Example: with length 5, "ABCDEFG" becomes "ABCDE" and the search can never
    // report found.
    if (k.size() > size_t(t->key_length)) {
      if (k.find_first_not_of(' ', size_t(t->key_length)) != std::string::npos) cut_miss = true;
      k.resize(size_t(t->key_length));
    }
  } else {
    double v = 0;
    if (auto* n = std::get_if<double>(&key)) v = *n;
    else if (auto* dt = std::get_if<TableDate>(&key)) v = cdx::julian_day(*dt);
    else if (auto* s = std::get_if<std::string>(&key)) {
      // A string searched in a date tag is read as dtos text. In a number tag, a string that does
      // not parse searches for 0.
      if (t->key_type == cdx::KeyType::Date) v = cdx::julian_day(TableDate::from_dtos(trim(*s)));
      else if (!parse_double(*s, v)) v = 0;
    } else {
      return d.fail(TableError::BadValue, "arama anahtarı geçersiz");
    }
    if (t->key_length == 4) {  // 4-byte integer keys of other engines
      // Flipping the sign bit of the big-endian int makes the bytes sort as numbers: -1 gives
      // 7FFFFFFF and 1 gives 80000001.
      std::uint32_t u = std::uint32_t(std::int32_t(v)) ^ 0x80000000u;
      k.resize(4);
      for (int i = 0; i < 4; ++i) k[size_t(i)] = char(u >> (24 - 8 * i));
    } else {
      k = cdx::number_key(v);
    }
  }
  // Only the first k.size() bytes of each entry are compared, so a shorter key finds the first
  // entry that begins with it. For example, "AB" finds "ABC  ".
  auto prefix_less = [&](const cdx::Entry& e, const std::string& x) { return e.key.compare(0, x.size(), x) < 0; };
  size_t pos;
  if (t->sorted) {
    pos = size_t(std::lower_bound(t->entries.begin(), t->entries.end(), k, prefix_less) - t->entries.begin());
  } else {
    // When the keys are in a foreign order, a linear scan finds the first entry with the prefix,
    // or the end if none has it.
    pos = t->entries.size();
    for (size_t i = 0; i < t->entries.size(); ++i) {
      if (t->entries[i].key.compare(0, k.size(), k) == 0) { pos = i; break; }
    }
  }
  auto matches = [&](size_t i) { return !cut_miss && i < t->entries.size() && t->entries[i].key.compare(0, k.size(), k) == 0; };
  d.bof = false;
  if (!d.position_entry(pos)) return false;
  // A deleted record that is hidden is passed forward, and the match is checked at the record the
  // step lands on.
  if (d.hidden() && !d.step(1)) return false;
  d.found = !d.eof && matches(d.ipos);
  // A soft seek that misses stays on the next entry in key order (or at EOF). A hard miss always
  // ends at EOF.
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
  // The value is empty without a current tag, at EOF, or when the tag's expression cannot be
  // evaluated.
  if (!t || d.eof || !t->expr) return {};
  std::string k = d.key_of(*t, d.rec);
  switch (t->key_type) {
  case cdx::KeyType::Char: return cp1254_to_utf8(k);
  case cdx::KeyType::Number: return cdx::number_from_key(k);
  // Date keys hold the Julian day as an 8-byte number key.
  case cdx::KeyType::Date: return cdx::from_julian_day(long(cdx::number_from_key(k)));
  }
  return {};
}

} // namespace zeva
