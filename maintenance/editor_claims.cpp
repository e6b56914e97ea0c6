#include "maintenance/editor_claims.h"

#include <algorithm>

#include "common/settled_sets.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "platform/session.h"
#include "shared_tables/reference_tables.h"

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

void TablesRead::remember(std::filesystem::path folder, std::vector<std::string> tables) {
  folder_ = std::move(folder);
  read_.clear();
  for (std::string& t : tables) read_.push_back({std::move(t), FileIdentity{}});
  remember();
}

void TablesRead::remember() {
  for (auto& [table, identity] : read_) identity = identity_of(find_existing_path(folder_ / table));
}

void TablesRead::remember_created() {
  for (auto& [table, identity] : read_)
    if (!identity.exists) identity = identity_of(find_existing_path(folder_ / table));
}

std::vector<TableChange> TablesRead::changed() const {
  std::vector<TableChange> changes;
  for (const auto& [table, was] : read_)
    if (FileIdentity now = identity_of(find_existing_path(folder_ / table)); !(now == was))
      changes.push_back({table, was, std::move(now)});
  return changes;
}

std::string changes_text(const std::vector<TableChange>& changes) {
  std::string lines;
  for (const auto& [table, was, now] : changes) {
    const char* how = !now.exists                                                     ? "silindi"
                      : !was.exists                                                   ? "oluşturuldu"
                      : now.device != was.device || now.inode != was.inode            ? "yeniden kaydedildi"
                                                                                      : "içeriği değişti";
    lines += (lines.empty() ? "" : "\r\n") + table_title(table) + ": " + how;
  }
  return lines;
}

namespace {

// The same tables changed into the same versions.
bool same_changes(const std::vector<TableChange>& a, const std::vector<TableChange>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TableChange& x, const TableChange& y) { return x.table == y.table && x.now == y.now; });
}

} // namespace

SaveOver save_over_read(TablesRead* read, const fs::path& folder, const OverwriteTables& overwrite,
                        const NoticeFn& told, const std::function<bool(const std::function<bool()>&)>& attempt,
                        std::string* error) {
  // Its waits for other programs' changes share one allowance.
  const SaveWaits waits;
  // The changes the user agreed to save over, as they stood then.
  std::vector<TableChange> agreed;
  for (;;) {
    std::vector<SettledSet> settled;
    std::vector<TableChange> changes;
    bool began = false, saved = false, asking = false;
    {
      FolderLock lock;
      Settling tables;
      tables.own_file = is_table_file;
      began = begin_change(&lock, folder, tables, error, &settled);
      if (began) {
        saved = attempt([&] {
          if (read) changes = read->changed();
          asking = !changes.empty() && !same_changes(changes, agreed);
          return !asking;
        });
        if (saved && read) read->remember();
      }
    }
    // Nothing is held from here on.
    if (!settled.empty()) pass_on(told, settled_sets_notice(settled_sets_text(folder, settled), settled));
    if (!asking) return saved ? SaveOver::Saved : SaveOver::Failed;
    const std::string head = "Siz okuduktan sonra başka bir program şu veritabanı dosyalarını değiştirdi:\r\n\r\n" +
                             changes_text(changes) + "\r\n\r\n";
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
