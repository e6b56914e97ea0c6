#include "maintenance/tables_read.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_read.h"
#include "common/string_utils.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

namespace fs = std::filesystem;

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

fs::path table_path(const fs::path& folder, const std::string& table) { return find_existing_path(folder / table); }

bool same_table_name(const std::string& a, const std::string& b) { return upper_ascii(a) == upper_ascii(b); }

namespace {

// Reads again while a box let the read lock go meanwhile; a read broken this
// often is refused.
constexpr int kReadTries = 3;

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
    if (same_table_name(t.name, table)) return &t;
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
                                    [&](const File& f) { return same_table_name(f.name, now[i].filename().string()); });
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

} // namespace zeva::maint
