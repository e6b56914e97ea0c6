#include "maintenance/group_save.h"

#include <algorithm>

#include "common/folder_change.h"
#include "maintenance/reference_rows.h"
#include "maintenance/table_set.h"
#include "platform/file_guard.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

namespace fs = std::filesystem;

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

GroupSave::GroupSave(TableSet& set, fs::path folder, TablesRead* read, std::vector<TableChange> agreed)
    : set_(set), folder_(std::move(folder)), read_(read), agreed_(std::move(agreed)) {}

GroupSave::~GroupSave() = default;

DbfTable* GroupSave::hold(const std::string& table, std::string* error, Written how) {
  for (const auto& [name, held] : held_)
    if (same_table_name(name, table)) return held;
  DbfTable* held = set_.hold(folder_ / table, error);
  if (held) {
    held_.emplace_back(table, held);
    (how == Written::Rebuilt ? rebuilt_ : written_).push_back(table);
  }
  return held;
}

bool GroupSave::changed(const std::string& table) const {
  return std::any_of(changes_.begin(), changes_.end(),
                     [&](const TableChange& c) { return same_table_name(c.table, table); });
}

namespace {

// The tables that must agree, pair by pair: the matrix's fields with the
// nutrients, the flag rows with the nutrients, the flag fields with the types.
const std::pair<const char*, const char*> kAgreeing[] = {
    {kMatrixTable, kNutrientTable}, {kNutrientTable, kFlagTable}, {kFlagTable, kAnimalTypeTable}};

bool named(const std::vector<std::string>& tables, const std::string& table) {
  return std::any_of(tables.begin(), tables.end(), [&](const std::string& t) { return same_table_name(t, table); });
}

} // namespace

bool GroupSave::check() {
  checked_ = true;
  asking_ = ask_ = false;
  const std::vector<TableChange> all = read_ ? read_->changed() : std::vector<TableChange>{};
  const auto changed_since = [&](const std::string& table) {
    return std::any_of(all.begin(), all.end(), [&](const TableChange& c) { return same_table_name(c.table, table); });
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
  // Not agreed to yet: built all the same, to know before the question
  // whether Evet can be had.
  ask_ = !same_changes(changes_, agreed_);
  return true;
}

DbfTable* GroupSave::as_read(const std::string& table, std::string* error) {
  if (!read_ || !changed(table)) {
    for (const auto& [name, held] : held_)
      if (same_table_name(name, table)) return held;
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
  // The tables as they will stand: a staged one; a table this save holds,
  // read through its hold (held alone, it would be in use to an open of its
  // own); any other as it stands now.
  std::vector<std::unique_ptr<DbfTable>> opened;
  std::vector<std::string> failures;
  const auto standing = [&](const char* table, bool told) -> DbfTable* {
    const fs::path staged = set_.staged(folder_ / table);
    if (staged.empty())
      for (const auto& [name, held] : held_)
        if (same_table_name(name, table)) return held;
    auto t = std::make_unique<DbfTable>();
    if (t->open(staged.empty() ? table_path(folder_, table) : staged, OpenOptions{true, true}))
      return opened.emplace_back(std::move(t)).get();
    if (told) failures.push_back(std::string(table) + ": " + (t->status() ? t->status()->text() : "açılamadı"));
    return nullptr;
  };
  DbfTable* nutrients = standing(kNutrientTable, true);
  DbfTable* flags = standing(kFlagTable, true);
  DbfTable* matrix = standing(kMatrixTable, true);
  // Types that cannot be read are no mismatch of the flags.
  DbfTable* types = standing(kAnimalTypeTable, false);
  std::string mismatch;
  if (!failures.empty()) {
    for (const std::string& f : failures) mismatch += (mismatch.empty() ? "" : ", ") + f;
  } else if (reference_tables_match(*matrix, *nutrients, *flags, &mismatch) &&
             (!types || animal_types_fit_flags(*types, *flags, &mismatch))) {
    return true;
  }
  refusal_ = mismatch;
  return false;
}

bool GroupSave::commit(std::string* error) {
  if (!checked_ && !check()) return false;
  // Saved over another program's change: the tables it reaches are what this
  // program read plus this change, and the farm agrees.
  if (!changes_.empty()) {
    for (const std::string& table : restored_)
      if (set_.staged(folder_ / table).empty() && !restore(table, error)) return false;
    if (!agrees()) return false;
  }
  // The set can be had; it goes in place once the user agreed.
  if (ask_) {
    asking_ = true;
    return false;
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
