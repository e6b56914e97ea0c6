#include "maintenance/editor_claims.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_read.h"
#include "common/string_utils.h"
#include "maintenance/reference_rows.h"
#include "maintenance/table_set.h"
#include "platform/file_io.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/session.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

struct Claim {
  const TableClaim* owner;
  std::string window;
  std::vector<std::string> tables;
};
struct Claims {
  std::vector<Claim> list;
};
Claims& claims() { return session().part<Claims>(); }

} // namespace

TableClaim::TableClaim(std::string window, std::vector<std::string> tables) {
  for (const Claim& c : claims().list) {
    for (const std::string& t : tables) {
      if (std::find(c.tables.begin(), c.tables.end(), t) != c.tables.end()) {
        holder_ = c.window;
        return;
      }
    }
  }
  claims().list.push_back({this, std::move(window), std::move(tables)});
  granted_ = true;
}

TableClaim::~TableClaim() {
  auto& l = claims().list;
  l.erase(std::remove_if(l.begin(), l.end(), [this](const Claim& c) { return c.owner == this; }), l.end());
}

std::string TableClaim::refusal_text() const {
  return "\"" + holder_ + "\" penceresi açık: aynı veritabanı dosyaları iki pencerede birden değiştirilemez."
         "\r\n\r\nÖnce o pencereyi kapatınız...";
}

namespace {

std::string table_title(const std::string& table) {
  const std::pair<const char*, const char*> titles[] = {{kMatrixTable, "Referans matris"},
                                                        {kNutrientTable, "Besin maddesi tanımları"},
                                                        {kFlagTable, "Hayvan türü BM özellikleri"},
                                                        {kAnimalTypeTable, "Hayvan türü kodları"}};
  for (const auto& [name, title] : titles)
    if (table == name) return table + " (" + title + ")";
  return table;
}

} // namespace

const std::vector<std::string>& reference_group() {
  static const std::vector<std::string> group = {kNutrientTable, kAnimalTypeTable, kFlagTable, kMatrixTable};
  return group;
}

// ---- the tables as read ----------------------------------------------------------------------------

namespace {

// Reads again while a box let the read lock go meanwhile; a read broken this
// often is refused.
constexpr int kReadTries = 3;

// The path of `table` in `folder` as it is spelled there.
fs::path table_path(const fs::path& folder, const std::string& table) { return find_existing_path(folder / table); }

bool same_name(const std::string& a, const std::string& b) { return upper_ascii(a) == upper_ascii(b); }

} // namespace

bool TablesRead::read(const fs::path& folder, const std::function<bool(Notice*)>& read, Notice* failure) {
  const SaveWaits waits;
  for (int tries = 0; tries < kReadTries; ++tries) {
    // What a dead program's save left half-done in the folder is settled first.
    FolderRead reading;
    std::string why;
    if (!reading.begin({{folder}}, &why))
      return zeva::failed(failure, error_notice("Veritabanı dosyaları okunamadı!\r\n\r\n" + why));
    if (std::optional<Notice> settled = reading.settled()) settled_ = std::move(settled);
    if (!read(failure)) return false;
    remember(folder);
    if (reading.kept()) return true;
  }
  return zeva::failed(failure, error_notice("Veritabanı dosyaları okunurken başka bir program onları değiştirdi.\r\n\r\n"
                                            "Pencereyi kapatıp yeniden açınız..."));
}

void TablesRead::remember(fs::path folder, std::vector<std::string> tables) {
  folder_ = std::move(folder);
  tables_.clear();
  for (std::string& t : tables) tables_.push_back({std::move(t), {}, true});
  FolderRead reading;
  std::string ignored;
  // Read as one version where the lock can be had; the save checks them again in any case.
  reading.begin({{folder_}}, &ignored);
  remember();
}

void TablesRead::remember() {
  for (Table& t : tables_) {
    t.files.clear();
    t.whole = true;
    for (const fs::path& f : table_files(folder_ / t.name)) {
      File file{f.filename().string(), identity_of(f), {}};
      if (!read_regular_file(f, &file.bytes)) t.whole = false;
      t.files.push_back(std::move(file));
    }
  }
}

const TablesRead::Table* TablesRead::find(const std::string& table) const {
  for (const Table& t : tables_)
    if (same_name(t.name, table)) return &t;
  return nullptr;
}

const std::vector<TablesRead::File>* TablesRead::files(const std::string& table) const {
  const Table* t = find(table);
  return t && t->whole ? &t->files : nullptr;
}

std::vector<TableChange> TablesRead::changed() const {
  std::vector<TableChange> changes;
  for (const Table& t : tables_) {
    const std::vector<fs::path> now = table_files(folder_ / t.name);
    TableChange c{t.name, {}, {}, {}};
    if (!t.files.empty()) c.was = t.files.front().identity;
    if (!now.empty()) c.now = identity_of(now.front());
    // Its index and memo files too: the same ones, with the same bytes.
    bool same = c.was == c.now && now.size() == t.files.size();
    for (std::size_t i = 1; i < now.size(); ++i) {
      c.companions_now.push_back(identity_of(now[i]));
      if (!same) continue;
      const auto was = std::find_if(t.files.begin() + 1, t.files.end(),
                                    [&](const File& f) { return same_name(f.name, now[i].filename().string()); });
      same = was != t.files.end() && was->identity == c.companions_now.back();
    }
    if (!same) changes.push_back(std::move(c));
  }
  return changes;
}

namespace {

// A table of bytes that are no file of the farm: a memory file, opened
// through its descriptor's path, gone when closed.
std::unique_ptr<DbfTable> table_of_bytes(const std::string& name, const std::string& bytes, Notice* failure) {
  const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  const auto fail = [&](const std::string& why) {
    if (fd >= 0) ::close(fd);
    zeva::failed(failure, open_failure_notice(name, why));
    return nullptr;
  };
  if (fd < 0) return fail(os_error_text(errno));
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(os_error_text(errno));
    done += std::size_t(n);
  }
  auto t = std::make_unique<DbfTable>();
  const bool open = t->open("/proc/self/fd/" + std::to_string(fd), OpenOptions{true, true});
  ::close(fd);  // the table has its own
  if (!open) return fail(t->status() ? t->status()->text() : "?");
  return t;
}

} // namespace

std::unique_ptr<DbfTable> TablesRead::open_as_read(const std::string& table, Notice* failure) const {
  const Table* t = find(table);
  if (!t || t->files.empty()) {
    zeva::failed(failure, missing_file_notice(table));
    return nullptr;
  }
  if (!t->whole) {
    zeva::failed(failure, open_failure_notice(table, "okunamamıştı"));
    return nullptr;
  }
  return table_of_bytes(table, t->files.front().bytes, failure);
}

std::string changes_text(const std::vector<TableChange>& changes) {
  std::string lines;
  for (const TableChange& c : changes) {
    const char* how = !c.now.exists                                                 ? "silindi"
                      : !c.was.exists                                               ? "oluşturuldu"
                      : c.now.device != c.was.device || c.now.inode != c.was.inode ? "yeniden kaydedildi"
                                                                                    : "içeriği değişti";
    lines += (lines.empty() ? "" : "\r\n") + table_title(c.table) + ": " + how;
  }
  return lines;
}

namespace {

// The same tables changed into the same versions.
bool same_changes(const std::vector<TableChange>& a, const std::vector<TableChange>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TableChange& x, const TableChange& y) {
    return x.table == y.table && x.now == y.now && x.companions_now == y.companions_now;
  });
}

const char* const kChangedHead = "Siz okuduktan sonra başka bir program şu veritabanı dosyalarını değiştirdi:\r\n\r\n";

} // namespace

std::string not_saved_text(const std::string& heading, SaveOver over, const std::string& why) {
  return heading + why +
         (over == SaveOver::Refused
              ? ""
              : "\r\n\r\nHiçbir değişiklik kaydedilmedi; işletmenin veritabanı dosyaları önceki halleriyle duruyor.");
}

// ---- one editor's save -----------------------------------------------------------------------------

GroupSave::GroupSave(TableSet& set, fs::path folder, TablesRead* read, std::vector<TableChange> agreed)
    : set_(set), folder_(std::move(folder)), read_(read), agreed_(std::move(agreed)) {}

GroupSave::~GroupSave() = default;

DbfTable* GroupSave::hold(const std::string& table, std::string* error, Written how) {
  for (const auto& [name, held] : held_)
    if (same_name(name, table)) return held;
  DbfTable* held = set_.hold(folder_ / table, error);
  if (held) {
    held_.emplace_back(table, held);
    (how == Written::Rebuilt ? rebuilt_ : written_).push_back(table);
  }
  return held;
}

bool GroupSave::changed(const std::string& table) const {
  return std::any_of(changes_.begin(), changes_.end(), [&](const TableChange& c) { return same_name(c.table, table); });
}

namespace {

// The tables that must agree, pair by pair: the matrix's fields with the
// nutrients, the flag rows with the nutrients, the flag fields with the types.
const std::pair<const char*, const char*> kAgreeing[] = {
    {kMatrixTable, kNutrientTable}, {kNutrientTable, kFlagTable}, {kFlagTable, kAnimalTypeTable}};

bool named(const std::vector<std::string>& tables, const std::string& table) {
  return std::any_of(tables.begin(), tables.end(), [&](const std::string& t) { return same_name(t, table); });
}

} // namespace

bool GroupSave::unchanged() {
  checked_ = true;
  asking_ = false;
  const std::vector<TableChange> all = read_ ? read_->changed() : std::vector<TableChange>{};
  const auto changed_since = [&](const std::string& table) {
    return std::any_of(all.begin(), all.end(), [&](const TableChange& c) { return same_name(c.table, table); });
  };
  // What this save writes stands as this program read it plus its change; a
  // table another program changed that must agree with one of those goes back
  // to what this program read, and so on along the pairs that must agree. A
  // table another program changed that agrees with what this save leaves
  // stays its change (a price saved beside a type renamed), and is no
  // question.
  // (A rebuilt table is made from the one standing now to agree with this
  // save's tables and with the others as they stand: it goes nowhere back.)
  std::vector<std::string> ours = written_;
  for (bool more = true; more;) {
    more = false;
    for (const auto& [a, b] : kAgreeing)
      for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}})
        if (named(ours, from) && !named(ours, to) && !named(rebuilt_, to) && changed_since(to)) {
          ours.push_back(to);
          more = true;
        }
  }
  // Saved over: what this save writes from its own rows, and what goes back,
  // that another program changed; and then also a rebuilt table it changed,
  // whose rebuild to this save's rows leaves out what it added to agree with
  // its own (a nutrient's matrix column, its flag row).
  const bool over = std::any_of(all.begin(), all.end(), [&](const TableChange& c) { return named(ours, c.table); });
  changes_.clear();
  for (const TableChange& c : all)
    if (named(ours, c.table) || (over && named(rebuilt_, c.table))) changes_.push_back(c);
  restored_.clear();
  for (const std::string& t : ours)
    if (!named(written_, t)) restored_.push_back(t);
  if (changes_.empty()) return true;
  // What was not there cannot be put back: the farm would not be what was read.
  for (const TableChange& c : changes_) {
    if (named(ours, c.table) && !c.was.exists && c.now.exists) {
      refusal_ = c.table + " siz okuduğunuzda yoktu.";
      return false;
    }
  }
  if (same_changes(changes_, agreed_)) return true;
  asking_ = true;
  return false;
}

DbfTable* GroupSave::as_read(const std::string& table, std::string* error) {
  if (!read_ || !changed(table)) {
    for (const auto& [name, held] : held_)
      if (same_name(name, table)) return held;
    auto live = std::make_unique<DbfTable>();
    if (!live->open(table_path(folder_, table), OpenOptions{true, true})) {
      *error = open_failure_text(table, live->status() ? live->status()->text() : "?");
      return nullptr;
    }
    return opened_.emplace_back(std::move(live)).get();
  }
  Notice failure;
  std::unique_ptr<DbfTable> copy = read_->open_as_read(table, &failure);
  if (!copy) {
    *error = failure.text;
    return nullptr;
  }
  return opened_.emplace_back(std::move(copy)).get();
}

bool GroupSave::restore(const std::string& table, std::string* error) {
  const std::vector<TablesRead::File>* files = read_->files(table);
  if (!files) {
    refusal_ = table + " okunamamıştı.";
    return false;
  }
  // Held like a table this save writes: nobody has it open when it goes back.
  std::error_code ec;
  if (fs::exists(table_path(folder_, table), ec) && !hold(table, error)) return false;
  std::vector<std::pair<std::string, std::string>> bytes;
  for (const TablesRead::File& f : *files) bytes.emplace_back(f.name, f.bytes);
  return set_.restore(folder_ / table, bytes, error);
}

bool GroupSave::agrees() {
  const auto standing = [&](const char* table) {
    const fs::path staged = set_.staged(folder_ / table);
    return staged.empty() ? table_path(folder_, table) : staged;
  };
  std::string mismatch;
  if (reference_tables_match(standing(kMatrixTable), standing(kNutrientTable), standing(kFlagTable), &mismatch) &&
      animal_types_fit_flags(standing(kAnimalTypeTable), standing(kFlagTable), &mismatch))
    return true;
  refusal_ = mismatch;
  return false;
}

bool GroupSave::commit(std::string* error) {
  if (!checked_ && !unchanged()) return false;
  // Saved over another program's change: the tables it reaches are what this
  // program read plus this change, and the farm agrees.
  if (!changes_.empty()) {
    for (const std::string& table : restored_)
      if (set_.staged(folder_ / table).empty() && !restore(table, error)) return false;
    if (!agrees()) return false;
  }
  return set_.commit(error);
}

SaveOver save_over_read(TablesRead* read, const fs::path& folder, const OverwriteTables& overwrite,
                        const NoticeFn& told, const std::function<bool(GroupSave&)>& attempt, std::string* error) {
  // Its waits for other programs' changes share one allowance.
  const SaveWaits waits;
  // The changes the user agreed to save over, as they stood then.
  std::vector<TableChange> agreed;
  for (;;) {
    std::vector<TableChange> changes;
    std::string refusal;
    bool saved = false, asking = false;
    {
      FolderChange change(told);
      if (change.begin(folder, error)) {
        TableSet set(TableSet::Folder::AsSettled);
        set.set_kind("save");
        GroupSave save(set, folder, read, agreed);
        saved = attempt(save);
        if (saved && read) read->remember();
        asking = save.asking();
        changes = save.changes();
        refusal = save.refusal();
      }
      // The set abandoned, the lock let go, then what the settling finished told.
    }
    // Nothing is held from here on.
    if (!refusal.empty()) {
      *error = kChangedHead + changes_text(changes) +
               "\r\n\r\nDeğişiklikleriniz onların üzerine, veritabanı dosyaları birbirine uyacak biçimde "
               "kaydedilemiyor:\r\n\r\n" +
               refusal +
               "\r\n\r\nHiçbir değişiklik kaydedilmedi. Pencereyi kapatıp yeniden açınız; değişikliklerinizi "
               "dosyaların şimdiki halleri üzerinde yeniden yapınız.";
      return SaveOver::Refused;
    }
    if (!asking) return saved ? SaveOver::Saved : SaveOver::Failed;
    const std::string head = kChangedHead + changes_text(changes) + "\r\n\r\n";
    if (!overwrite) {
      *error = head + "Değişiklikleriniz onun değişikliklerinin üzerine kaydedilmedi.";
      return SaveOver::Failed;
    }
    error->clear();
    if (!overwrite(head + "Kaydederseniz o programın değişiklikleri kaybolur. Değişikliklerinizi onların üzerine "
                          "kaydetmek istiyor musunuz?"))
      return SaveOver::Cancelled;
    agreed = std::move(changes);
  }
}

} // namespace zeva::maint
