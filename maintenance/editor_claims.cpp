#include "maintenance/editor_claims.h"

#include <algorithm>

#include "platform/folders.h"
#include "platform/session.h"
#include "shared_tables/reference_tables.h"

namespace zeva::maint {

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

std::string TablesRead::changes() const {
  std::string lines;
  for (const auto& [table, was] : read_) {
    const FileIdentity now = identity_of(find_existing_path(folder_ / table));
    if (now == was) continue;
    const char* how = !now.exists                                                     ? "silindi"
                      : !was.exists                                                   ? "oluşturuldu"
                      : now.device != was.device || now.inode != was.inode            ? "yeniden kaydedildi"
                                                                                      : "içeriği değişti";
    lines += (lines.empty() ? "" : "\r\n") + table_title(table) + ": " + how;
  }
  return lines;
}

bool may_save_over(const TablesRead& read, const OverwriteTables& overwrite, std::string* error) {
  const std::string changes = read.changes();
  if (changes.empty()) return true;
  const std::string head = "Siz okuduktan sonra başka bir program şu veritabanı dosyalarını değiştirdi:\r\n\r\n" +
                           changes + "\r\n\r\n";
  if (!overwrite) {
    *error = head + "Değişiklikleriniz onun değişikliklerinin üzerine kaydedilmedi.";
    return false;
  }
  error->clear();
  return overwrite(head + "Kaydederseniz o programın değişiklikleri kaybolur. Değişikliklerinizi onların üzerine "
                          "kaydetmek istiyor musunuz?");
}

} // namespace zeva::maint
