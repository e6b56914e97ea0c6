#include "shared_tables/feed_code_table.h"

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "shared_tables/openers.h"
#include "shared_tables/table_servers.h"
#include "common/turkish_text.h"
#include "platform/folders.h"

namespace zeva {

namespace {

bool fail(Notice* failure, std::string text) {
  if (failure) *failure = {"Hata...", std::move(text), MsgIcon::Stop};
  return false;
}

} // namespace

TableStructure feed_code_structure() {
  return {{"FEED_KOD", 'C', 15, 0}, {"FEED_NAME", 'C', 20, 0}, {"DATA_FNAME", 'C', 50, 0}};
}

std::vector<std::pair<std::string, std::string>> GETFKODLIST(Notice* failure) {
  std::vector<std::pair<std::string, std::string>> list;
  if (!FKDATAFOPEN(failure)) return list;
  DBSERVERR& t = *servers().FKSERVER;
  for (t.go_top(); !t.eof(); t.skip())
    list.emplace_back(trim(t.get_text("FEED_KOD")), trim(t.get_text("DATA_FNAME")));
  servers().FKSERVER.reset();
  return list;
}

std::filesystem::path feed_code_folder() {
  const FeedCodeNames names = feed_code_names();
  return names.valid ? names.table.parent_path() : std::filesystem::path();
}

bool begin_feed_code_change(FolderChange& change, const std::filesystem::path& folder, Notice* failure,
                            std::vector<FolderChange::Folder> more) {
  more.insert(more.begin(), FolderChange::Folder{folder});
  std::string why;
  if (change.begin(std::move(more), &why)) return true;
  return fail(failure, "Karma Yem Kodları veritabanı değiştirilemedi: " + why);
}

bool DOCREATEFKODDBF(const std::filesystem::path& path, Notice* failure) {
  FolderChange change;
  if (!begin_feed_code_change(change, path.parent_path(), failure)) return false;
  TableStatus status;
  if (!DbfTable::create(path, feed_code_structure(), &status))
    return fail(failure, "Karma yem kodu veritabanı oluşturma başarısız...\r\n\r\n" + status.text());
  return true;
}

bool index_feed_codes(const std::filesystem::path& table, const std::filesystem::path& index, const std::string& open_failed,
                      const std::string& index_failed, Notice* failure) {
  FolderChange change;
  if (!begin_feed_code_change(change, table.parent_path(), failure)) return false;
  DBSERVERR t(find_existing_path(table), false, false);
  if (t.status() || !t.is_open()) return fail(failure, open_failed + "\r\n\r\n" + t.why_not_opened());
  if (!t.create_order(index, "FEED_KOD", true)) {
    const std::string why = t.status() ? t.status()->text() : std::string();
    t.close();
    return fail(failure, index_failed + (why.empty() ? std::string() : "\r\n\r\n" + why));
  }
  t.commit();
  t.close();
  return true;
}

bool FILLTEMISLFKODDBF(Notice* failure) {
  const FolderSet& f = folder_set();
  FolderChange change;
  if (!begin_feed_code_change(change, f.DATAROOT, failure)) return false;
  DBSERVERR t(find_existing_path(f.DATAROOT / "ZVAFEEDKOD.DBF"), false, false);
  if (t.status() || !t.is_open()) return fail(failure, "Temel Karma Yem Kodu veritabanı açılamadı!");
  append_sample_feeds(t);
  t.commit();
  if (!t.create_order(f.DATAROOT / "FEEDKODX.CDX", "FEED_KOD", true)) {
    t.close();
    return fail(failure, "Karma Yem Kodu veritabanını indeksleme başarısız!");
  }
  t.commit();
  t.close();
  return true;
}

void append_sample_feeds(DBSERVERR& t) {
  const FolderSet& f = folder_set();
  for (int i = 1; i <= 5; ++i) {
    const std::string code = "ORNEK" + std::to_string(i);
    // Only a sample whose data file is there is registered: a code without its
    // file would be reported as missing every time the list is checked.
    if (!file_there(f.DATAROOT / "Data" / (code + ".QXD"))) continue;
    if (!t.APPEND()) continue;  // a sample the user gave up on is left out
    t.put_text("FEED_KOD", code);
    t.put_text("FEED_NAME", code);
    t.put_text("DATA_FNAME", code + ".QXD");
  }
}

bool KONTFKODDF(Notice* failure, const NoticeFn& told) {
  const FeedCodeNames names = feed_code_names();
  if (!names.valid) {
    if (failure) *failure = path_name_refusal(folder_set().FARMCODE);
    return false;
  }
  if (name_taken(names.table) && name_taken(names.index)) return true;
  // Made in a change of the farm's folder, looked at again once it is held.
  FolderChange change(told);
  if (!begin_feed_code_change(change, names.table.parent_path(), failure)) return false;
  if (!name_taken(names.table)) {
    if (!DOCREATEFKODDBF(names.table, failure)) return false;
    if (names.base) FILLTEMISLFKODDBF(failure);
  }
  if (!name_taken(names.index))
    return index_feed_codes(names.table, names.index, "Yem kodları veritabanı açma ve indeksleme başarısız!",
                            "Karma Yem kodları için indeks dosyası oluşturma başarısız!", failure);
  return true;
}

void FEEDKDBFSIL(Notice* failure) {
  const FeedCodeNames names = feed_code_names();
  if (!names.valid) {
    if (failure) *failure = path_name_refusal(folder_set().FARMCODE);
    return;
  }
  FolderChange change;
  if (!begin_feed_code_change(change, names.table.parent_path(), failure)) return;
  if (file_there(names.table)) SFDELETE(find_existing_path(names.table));
  if (file_there(names.index)) SFDELETE(find_existing_path(names.index));
}

} // namespace zeva
