#include "maintenance/backup.h"

#include <iterator>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "common/work_folder.h"
#include "maintenance/startup.h"
#include "maintenance/table_copy.h"
#include "platform/checked_folder.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "startup/startup.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// The base farm's folder (the data root) or a folder under OPERATIONS: the
// live tables of a farm, which copies of the open farm's tables would replace.
bool is_farm_folder(const fs::path& folder) {
  const fs::path& root = folder_set().DATAROOT;
  if (same_folder(folder, root)) return true;
  std::error_code ec;
  const fs::path parent = fs::weakly_canonical(folder, ec).parent_path();
  return !ec && same_folder(parent, root / "OPERATIONS");
}

// True when `inner` is `outer` or a folder inside it (paths as the system
// resolves them; a folder still to be made counts by its name).
bool is_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  if (outer.empty()) return false;
  const fs::path in = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path out = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == out.end()) break;  // a trailing "/"
    if (i == in.end() || *i != *o) return false;
  }
  return true;
}

// The program's own work folder that holds `folder` (Temp_Data and PDF_Out in
// the data root, the program folder), or empty: the programs write there, and
// the copies would meet what they write.
fs::path work_folder_holding(const fs::path& folder) {
  const FolderSet& f = folder_set();
  for (const fs::path& work : {f.DATAROOT / "Temp_Data", f.DATAROOT / "PDF_Out", f.PROGFOLDER})
    if (is_within(folder, work)) return work;
  return {};
}

} // namespace

std::vector<std::string> backup_set() {
  const FeedCodeNames feed = feed_code_names();
  std::vector<std::string> set = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable,
                                  feed.table.filename().string()};
  // The feed-code table's index has a name of its own (FEEDKODX.CDX, <farm>X.CDX),
  // so it is no companion that comes with the table.
  std::error_code ec;
  const fs::path index = find_existing_path(folder_set().FARMFOLDER / feed.index.filename());
  if (!feed.index.empty() && fs::is_regular_file(index, ec)) set.push_back(feed.index.filename().string());
  return set;
}

fs::path default_backup_folder() { return startup::farm_backup_folder(folder_set().FARMCODE); }

bool backup_farm(const std::string& folder_text, const NoticeHooks& notice) {
  const auto tell = [&](const std::string& title, const std::string& text, MsgIcon icon = MsgIcon::Information) {
    if (notice.tell) notice.tell({title, text, icon});
  };
  const std::string text = trim(folder_text);
  if (text.empty()) return false;
  const fs::path folder(text);
  if (!folder.is_absolute()) return false;
  const fs::path& farm = folder_set().FARMFOLDER;
  if (same_folder(folder, farm)) {
    tell("Uyarı...", "Farklı bir sürücü/klasör seçilmedi...");
    return false;
  }
  if (is_farm_folder(folder)) {
    tell("Uyarı...", "Seçilen klasör başka bir işletmenin veri klasörü, yedek oraya alınamaz...");
    return false;
  }
  if (const fs::path work = work_folder_holding(folder); !work.empty()) {
    tell("Uyarı...", "Seçilen klasör programın kendi çalışma klasöründe (" + work.string() +
                         "), yedek oraya alınamaz...");
    return false;
  }
  std::error_code ec;
  const bool missing = !fs::exists(fs::symlink_status(folder, ec));
  if (missing &&
      !asked_yes(notice.ask, {"Duyuru...", text + " klasörü yok.\r\n\r\nKlasör oluşturulsun mu?", MsgIcon::Question}))
    return false;
  // A link in the folder's place, or another user's folder, is no backup
  // folder. One made is made in a change of the folder it is made in (the
  // backup root, the data root, ...).
  CheckedFolder target;
  std::string why;
  if (missing ? !open_work_folder(target, folder, &why, notice.tell) : !target.open(folder, &why)) {
    tell("Hata...", (missing ? "Klasör oluşturulamadı!\r\n\r\n" : "Yedekleme yapılamadı!\r\n\r\n") + why, MsgIcon::Stop);
    return false;
  }
  const std::vector<std::string> names = backup_set();
  std::vector<TableCopy> copies;
  for (const std::string& name : names) {
    const fs::path source = find_existing_path(farm / name);
    // Something that is no file under the name fails its copy, saying what it is.
    if (!name_taken(source)) {
      tell("Uyarı...", name + " veritabanı dosyası yok...");
      return false;
    }
    copies.push_back({source, folder / name});
  }
  if (notice.show) notice.show();
  std::size_t failed = 0;
  std::vector<Notice> settled;
  const bool ok = copy_tables_whole(copies, &failed, &why, [&settled](const Notice& n) { settled.push_back(n); });
  if (notice.close) notice.close();
  // What the settling of the folders finished comes first: it happened first.
  for (const Notice& n : settled) pass_on(notice.tell, n);
  if (ok) tell("Bilgi...", "Veritabanı yedekleme işlemi tamamlandı...\r\n\r\n" + text);
  else if (failed < names.size()) tell("Uyarı...", names[failed] + " veritabanı dosyasını yedekleme başarısız...\r\n\r\n" + why);
  else tell("Uyarı...", "Veritabanı yedekleme işlemi başarısız...\r\n\r\n" + why);
  ZVADEFAULTS();
  return ok;
}

bool backup_reference_tables(std::string* why, const NoticeFn& told) {
  if (!is_single_name(folder_set().FARMCODE)) {
    *why = folder_set().FARMCODE + ": " + os_error_text(EINVAL);
    return false;
  }
  // The backup root first (in the home), then the farm's folder in it, made in
  // a change of the root; both checked.
  make_folder(kdata_dir());
  CheckedFolder target;
  if (!open_work_folder(target, default_backup_folder(), why, told)) return false;
  std::vector<TableCopy> copies;
  for (const char* name : {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable})
    copies.push_back({folder_set().FARMFOLDER / name, target.path() / name});
  return copy_tables_whole(copies, nullptr, why, told);
}

} // namespace zeva::maint
