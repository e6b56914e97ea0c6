#include "maintenance/conversion.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/string_utils.h"
#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "common/work_folder.h"
#include "maintenance/backup.h"
#include "maintenance/startup.h"
#include "maintenance/reference_rows.h"
#include "maintenance/table_copy.h"
#include "maintenance/table_set.h"
#include "platform/atomic_file.h"
#include "platform/change_files.h"
#include "platform/change_record.h"
#include "platform/cp1254.h"
#include "platform/file_guard.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/replace_set.h"
#include "platform/table/table_wait.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/farm_table.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "startup/startup.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWeight = "     1.0000";

bool same_folder_as(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// A file of the source folder, found whatever the letter case of its name.
fs::path in_source(const fs::path& source, const char* name) {
  return find_existing_path(source.parent_path() / name);
}

bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

fs::path farm_table(const char* name) { return folder_set().FARMFOLDER / name; }

// Older databases are only read.
bool open_source(DbfTable& t, const fs::path& path) { return open_table_waiting(t, path, OpenOptions{true, true}); }

std::string pad_right(std::string_view text, std::size_t width) {
  std::size_t i = 0, count = 0;
  while (i < text.size()) {
    next_utf8(text, i);
    ++count;
  }
  return std::string(text) + std::string(count < width ? width - count : 0, ' ');
}

// Appends the weight nutrient that the older layouts lack.
void append_weight_row(DbfTable& bm) {
  if (!bm.append()) return;
  bm.put_number("KOD", bm.recno());
  bm.put_text("NAME", pad_right("Ağırlık", 30));
  bm.put_text("ABRRE", centred("AGIRLIK", 12));
  bm.put_text("UNIT", centred("Kg/Kg", 11));
  bm.put_number("DECIM", 4);
}

// The tables a command reads from its source folder, the chosen one first.
// Their companions (index, memo) come along with their copies.
std::vector<std::string> tables_read(std::string_view conversion_code, const fs::path& chosen) {
  std::vector<std::string> tables = {chosen.filename().string()};
  if (conversion_code == "OK_26") tables.push_back("ZQMBMDESC.DBF");
  if (conversion_code == "OK_12" || conversion_code == "OK_27" || conversion_code == "OK_28")
    for (const char* name : {kNutrientTable, kFlagTable, kAnimalTypeTable}) tables.push_back(name);
  return tables;
}

// A file name that is one of those tables or a companion of one: the same base
// name in any letter case, whatever the extension (a record may name an index
// or memo as a target of its own).
class ReadTables {
public:
  explicit ReadTables(const std::vector<std::string>& tables) {
    for (const std::string& t : tables) stems_.push_back(fold_file_name(fs::path(t).stem().string()));
  }
  bool concerns(std::string_view name) const {
    const std::string stem = fold_file_name(fs::path(name).stem().string());
    return std::find(stems_.begin(), stems_.end(), stem) != stems_.end();
  }
  // A word of a record that names such a file: the file itself, or a second
  // name of it (".~<file>.<tag>.new").
  bool named_in(std::string_view word) const {
    if (concerns(word)) return true;
    if (!word.starts_with(".~")) return false;
    const std::string folded = fold_file_name(word.substr(2));
    for (const std::string& stem : stems_)
      if (folded.starts_with(stem + ".")) return true;
    return false;
  }

private:
  std::vector<std::string> stems_;
};

// What changes of files replaced together (platform/replace_set.h) have left in
// a source folder that touches the tables a command reads.
struct UnfinishedChanges {
  std::vector<std::string> at_work;  // written by a process at work there, or half-written
  std::vector<std::string> waiting;  // a change still to be decided may replace them
  std::vector<std::string> records;  // the folders that hold those changes' records
  bool empty() const { return at_work.empty() && waiting.empty(); }
};

void add_once(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// The files of `tables` a record or part names: by its entries when it reads
// whole, else every word of it that names one (a cut or damaged copy may still
// be a change's).
std::vector<std::string> files_named(const Copy& copy, const ReadTables& tables) {
  std::vector<std::string> files;
  if (copy.whole) {
    for (const IntentEntry& e : copy.record.entries)
      if (tables.concerns(e.target)) add_once(files, e.target);
    return files;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= copy.text.size(); ++i) {
    if (i < copy.text.size() && std::string_view("\t\n\r /").find(copy.text[i]) == std::string_view::npos) continue;
    const std::string_view word = std::string_view(copy.text).substr(start, i - start);
    if (!word.empty() && tables.named_in(word)) add_once(files, std::string(word));
    start = i + 1;
  }
  return files;
}

// The temporary's target: ".<target>.~zv" and six characters.
std::string temp_target(const std::string& name) { return name.substr(1, name.size() - 1 - 4 - 6); }

UnfinishedChanges unfinished_changes(const fs::path& folder, const ReadTables& tables) {
  UnfinishedChanges left;
  const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return left;
  std::vector<std::string> names;
  if (DIR* dir = ::fdopendir(::dup(dirfd))) {
    while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (is_replace_record_name(name)) {
      // Never another user's file, nor what is no file (a FIFO, a folder).
      const Copy copy = read_copy(dirfd, name);
      if (!copy.exists || !copy.ours) continue;
      std::vector<std::string> files = files_named(copy, tables);
      if (copy.live) {
        // A process at work: whatever it writes here, the folder is not one backup now.
        if (files.empty() && copy.whole)
          for (const IntentEntry& e : copy.record.entries) add_once(files, e.target);
        for (const std::string& f : files) add_once(left.at_work, f);
        if (files.empty()) add_once(left.at_work, {});
      } else if (!files.empty()) {
        for (const std::string& f : files) add_once(left.waiting, f);
        if (copy.whole && copy.record.part >= 0 && !copy.record.folders.empty())
          add_once(left.records, copy.record.folders.front().string());
      }
    } else if (is_atomic_temp_name(name)) {
      struct stat st {};
      if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::string target = temp_target(name);
      bool live = false;
      if (const int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        live = st.st_uid == ::geteuid() && held_by_live_writer(fd);
        ::close(fd);
      }
      // A temporary of a table read is a copy being written (or one a writer
      // of another user left): that table is not whole yet.
      if (live || tables.concerns(target)) add_once(left.at_work, target);
    }
  }
  ::close(dirfd);
  std::sort(left.at_work.begin(), left.at_work.end());
  std::sort(left.waiting.begin(), left.waiting.end());
  return left;
}

std::string listed(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items)
    if (!item.empty()) list += (list.empty() ? "" : ", ") + item;
  return list;
}

// Why a command may not read its tables from the folder now.
std::string unfinished_text(const fs::path& folder, const UnfinishedChanges& left) {
  std::string text;
  if (!left.at_work.empty()) {
    const std::string files = listed(left.at_work);
    text = "Seçilen klasörde (" + folder.string() + ") yarım kalmış ya da süren bir yedekleme var" +
           (files.empty() ? "." : ": " + files + ".");
  }
  if (!left.waiting.empty()) {
    if (!text.empty()) text += "\r\n\r\n";
    text += "Seçilen klasördeki (" + folder.string() + ") şu dosyalar henüz sonuçlanmamış bir değişikliğin içinde: " +
            listed(left.waiting) + ".";
    if (!left.records.empty())
      text += " Değişikliğin kaydı şu klasörde: " + listed(left.records) +
              ". Değişiklik orada sonuçlandıktan sonra yeniden deneyiniz.";
  }
  return text;
}

// A source folder that a backup is writing, or that a killed backup left
// half-written, would give tables of two backups: what a dead process left is
// settled first (finished or rolled back). The folder is refused with *why when
// a change of the tables read is still at work there, or left for a settling
// elsewhere to decide; changes of other files (a set's save whose set file lies
// there) and names of ours on what is no file are no concern of the command.
bool settle_source_folder(const fs::path& folder, const ReadTables& tables, const NoticeFn& told, std::string* why) {
  std::string settle_failure;
  {
    // The folder is the user's: what the programs write there is a backup's
    // tables with their index files, and a writer's temporary of any other
    // file may be the user's own file named so (tables_settling). What was
    // settled is told once the folder is let go, before any question.
    FolderChange settling(told);
    settling.begin(folder, &settle_failure);
  }
  const UnfinishedChanges left = unfinished_changes(folder, tables);
  if (left.empty()) return true;
  *why = unfinished_text(folder, left);
  if (!settle_failure.empty()) *why += "\r\n\r\n" + settle_failure;
  *why += "\r\n\r\nVeritabanı dosyaları alınmadı; açık işletmenin dosyaları değişmedi.";
  return false;
}

} // namespace

// ---- commands ----------------------------------------------------------------------------------

const std::vector<ConversionCommand>& conversion_commands() {
  static const std::vector<ConversionCommand> commands = {
      {28385, "OK_12DONUS", "ZVAREFMAT.DBF", "QEN_12", "OK_12", "Seçili dizinde ZEVA_Tuvo 1.2 RM dosyası yok!",
       "Veritabanı yedekten alma işlemi tamamlandı..."},
      {28388, "OK_25DONUS", "MATNRC.DBF", "OK_25", "OK_25", "Seçili dizinde ZEVA_Mose 2.5 RM dosyası yok!",
       "ZEVA_Mose 2.5 veritabanı dönüştürme işlemi tamamlandı..."},
      {28390, "OK_26DONUS", "MATNRC6.DBF", "OK_26", "OK_26", "Seçili dizinde ZEVA_Mose 2.6 RM dosyası yok!",
       "ZEVA_Mose 2.6 veritabanı dönüştürme işlemi tamamlandı..."},
      {28392, "OK_27DONUS", "ZVAREFMAT.DBF", "OK_27", "OK_27", "Seçili dizinde ZEVA_Mose 2.7 RM dosyası yok!",
       "ZEVA_Mose 2.7 veritabanı dönüştürme işlemi tamamlandı..."},
      {28394, "OK_28DONUS", "ZVAREFMAT.DBF", "OK_28", "OK_28", "Seçili dizinde ZEVA_Mose 2.8 RM dosyası yok!",
       "ZEVA_Mose 2.8 veritabanı dönüştürme işlemi tamamlandı..."},
  };
  return commands;
}

const ConversionCommand* find_conversion_command(std::string_view method) {
  for (const ConversionCommand& c : conversion_commands())
    if (method == c.method) return &c;
  return nullptr;
}

fs::path default_source_folder(std::string_view dialog_code) {
  // The open farm's own backups: another farm's (the base farm's) would
  // replace this farm's tables with that farm's.
  if (dialog_code == "QEN_12") return default_backup_folder();
  if (dialog_code == "OK_28") return kdata_dir() / "VTYed_Mose28";
  return kdata_dir() / "RMD_Yed";
}

std::string default_source_text(const ConversionCommand& command) {
  return (default_source_folder(command.dialog_code) / command.file_name).string();
}

fs::path work_folder() { return folder_set().DATAROOT / "Temp_Data"; }

std::string backup_owner(const fs::path& folder) {
  // The feed-code tables in the folder, by farm.
  std::string owner;
  fs::file_time_type newest{};
  auto consider = [&](const std::string& code, const std::string& file_name) {
    const fs::path table = find_existing_path(folder / file_name);
    std::error_code ec;
    if (!fs::is_regular_file(table, ec)) return;
    const fs::file_time_type time = fs::last_write_time(table, ec);
    if (ec || (!owner.empty() && time <= newest)) return;
    owner = code;
    newest = time;
  };
  // The farm codes, read without a box: the table may be open in the other program.
  std::vector<std::string> codes;
  {
    DbfTable farms;
    if (open_table_waiting(farms, find_existing_path(folder_set().DATAROOT / kFarmTable), OpenOptions{true, true})) {
      farms.set_deleted_hidden(true);
      for (farms.go_top(); !farms.eof(); farms.skip()) codes.push_back(trim(farms.get_text("OPERCODE")));
    }
  }
  consider(std::string(kBaseFarm), "ZVAFEEDKOD.DBF");
  for (const std::string& code : codes)
    if (code != kBaseFarm && is_single_name(code)) consider(code, code + ".DBF");
  if (!owner.empty()) return owner;
  // A folder of the backup root that the editors' backups fill.
  if (same_folder_as(folder, startup::farm_backup_folder(std::string(kBaseFarm)))) return std::string(kBaseFarm);
  if (same_folder_as(folder.parent_path(), kdata_dir()))
    for (const std::string& code : codes)
      if (code != kBaseFarm && fold_file_name(code) == fold_file_name(folder.filename().string())) return code;
  return {};
}

bool replaces_animal_types(std::string_view conversion_code) {
  return conversion_code != "OK_25" && conversion_code != "OK_26";
}

std::string conversion_question(std::string_view conversion_code, const std::string& farm, const fs::path& source,
                                const fs::path& backup) {
  std::string text = "\"" + farm + "\" işletmesinin ";
  if (replaces_animal_types(conversion_code))
    text += "referans matrisi (ZVAREFMAT.DBF), besin maddesi tanımları (ZVABMDESC.DBF), hayvan türü BM özellikleri "
            "(ZVAHTBMSPEC.DBF) ve hayvan türü kodları (ZVAHATUKOD.DBF), şu kaynaktakilerle değiştirilecek:\r\n\r\n" +
            source.string();
  else
    text += "referans matrisi (ZVAREFMAT.DBF) ve besin maddesi tanımları (ZVABMDESC.DBF), şu kaynaktan "
            "dönüştürülenlerle değiştirilecek:\r\n\r\n" + source.string() +
            "\r\n\r\nHayvan türü kodları (ZVAHATUKOD.DBF) değişmeyecek. Hayvan türü BM özellikleri (ZVAHTBMSPEC.DBF) "
            "yeni besin maddelerine göre yeniden yazılacak: kısaltması işletmede de olan bir besin maddesi hayvan "
            "türü işaretlerini korur, yeni bir besin maddesi hiçbir hayvan türünde işaretli olmaz.";
  return text + "\r\n\r\nBu dört dosyanın şimdiki halleri önce işletmenin yedek klasörüne alınacak (oradaki önceki "
                "yedeğin yerine):\r\n\r\n" + backup.string() +
         "\r\n\r\n\"Yedekten Al\" ile oradan geri alınabilir.\r\n\r\nDönüştürme başlatılsın mı?";
}

bool run_conversion_command(const ConversionCommand& command, const std::string& path_text,
                            const NoticeHooks& notice) {
  const std::string text = trim_right(path_text);
  if (trim(text).empty()) return false;
  const fs::path path(text);
  if (!path.is_absolute()) return false;
  // The settlings of the source folder and of the folders the run writes wait
  // for other programs' saves of their files within one allowance in all.
  const SaveWaits waits;
  const fs::path folder = path.parent_path();
  const bool restore = std::string_view(command.conversion_code) == "OK_12";
  if (same_folder_as(folder, folder_set().FARMFOLDER) || same_folder_as(folder, work_folder())) {
    pass_on(notice.tell, {"Uyarı...", "Program dizininden farklı bir dizin seçilmedi!", MsgIcon::Information});
    return false;
  }
  // A conversion keeps the farm's tables in its backup folder before it
  // replaces them: a source there would be overwritten.
  const fs::path backup = default_backup_folder();
  if (!restore && same_folder_as(folder, backup)) {
    pass_on(notice.tell, {"Uyarı...",
                          "Seçilen klasör işletmenin yedek klasörü:\r\n\r\n" + backup.string() +
                              "\r\n\r\nDönüştürmeden önce işletmenin şimdiki veritabanı dosyaları oraya yedeklenir. "
                              "Dönüştürülecek dosyaları başka bir klasöre kopyalayıp oradan dönüştürünüz.",
                          MsgIcon::Information});
    return false;
  }
  std::string unsettled;
  if (!settle_source_folder(folder, ReadTables(tables_read(command.conversion_code, path)), notice.tell,
                            &unsettled)) {
    pass_on(notice.tell, {"Hata...", unsettled, MsgIcon::Stop});
    return false;
  }
  const fs::path file = find_existing_path(path);
  if (!regular_file_at(file)) {
    pass_on(notice.tell, {"Uyarı...", command.missing_message, MsgIcon::Information});
    return false;
  }
  // A conversion replaces the open farm's tables: only when the user says so.
  if (!restore && !asked_yes(notice.ask, {"Duyuru...",
                                          conversion_question(command.conversion_code, folder_set().FARMCODE, file, backup),
                                          MsgIcon::Question}))
    return false;
  // Whose backup: another farm's tables are brought in only when the user says so.
  if (restore) {
    const std::string& open = folder_set().FARMCODE;
    const std::string from = backup_owner(folder);
    if (!from.empty() && fold_file_name(from) != fold_file_name(open) &&
        !asked_yes(notice.ask, {"Duyuru...",
                                "Seçilen yedek \"" + from + "\" işletmesine ait; açık işletme \"" + open +
                                    "\".\r\n\r\n\"" + from + "\" işletmesinin veritabanı dosyaları \"" + open +
                                    "\" işletmesinin dosyalarının yerine alınsın mı?",
                                MsgIcon::Question}))
      return false;
  }
  RM_DONUSUM_RUTS run(file, command.conversion_code, notice);
  Notice failure;
  REFMATCRYPT(MatrixProgram::Maintenance, &failure, notice.tell);
  pass_on(notice.tell, failure);
  if (run.status() == 1)
    pass_on(notice.tell, {"Bilgi...",
                          restore ? std::string(command.done_message)
                                  : std::string(command.done_message) +
                                        "\r\n\r\nİşletmenin önceki veritabanı dosyaları şu klasörde:\r\n\r\n" +
                                        backup.string() + "\r\n\r\n\"Yedekten Al\" ile geri alınabilir.",
                          MsgIcon::Information});
  return true;
}

// ---- the run ---------------------------------------------------------------------------------

RM_DONUSUM_RUTS::RM_DONUSUM_RUTS(const fs::path& source, std::string_view code, NoticeHooks notice)
    : notice_(std::move(notice)) {
  if (notice_.show) {
    notice_.show();
    notice_up_ = true;
  }
  // Nothing is told while the run holds its folders: what it has to say is
  // said once they are let go, what their settling finished first (it
  // happened first).
  const NoticeFn tell = std::exchange(notice_.tell, {});
  std::vector<Notice> settled, said;
  notice_.tell = [&said](const Notice& n) { said.push_back(n); };
  settled_ = [&settled](const Notice& n) { settled.push_back(n); };
  convert(source, code);
  notice_.tell = tell;
  settled_ = {};
  CLOSEALERT();
  for (const Notice& n : settled) pass_on(tell, n);
  for (const Notice& n : said) pass_on(tell, n);
}

void RM_DONUSUM_RUTS::convert(const fs::path& source, std::string_view code) {
  // A conversion first keeps the farm's four tables, whole, in the farm's
  // backup folder; a restore puts back a backup the user chose (maybe that very
  // folder) and keeps none.
  const bool restore = code == "OK_12";
  // The backup folder, when missing, is made first (in a change of the backup
  // root), so that the change below holds it throughout.
  if (CheckedFolder backup; !restore && is_single_name(folder_set().FARMCODE)) {
    make_folder(kdata_dir());
    std::string ignored;
    open_work_folder(backup, default_backup_folder(), &ignored, settled_);
  }
  // One version of the source read, and no other program's change of the
  // farm's folders in between: one change that reads the source folder and
  // writes the farm's folder and its backup folder (each settled first),
  // throughout.
  std::vector<FolderChange::Folder> folders = {{source.parent_path(), FolderChange::Use::Read},
                                               {folder_set().FARMFOLDER, FolderChange::Use::Write}};
  if (!restore) folders.push_back({default_backup_folder(), FolderChange::Use::Write});
  FolderChange change(settled_);
  std::string why;
  if (!change.begin(std::move(folders), &why)) {
    fail(why + "\r\n\r\nVeritabanı dosyaları alınmadı; açık işletmenin dosyaları değişmedi.");
    return;
  }
  if (!restore && !VTSYEDEKLE()) return;
  status_ = 1;
  stage_ = std::make_unique<TableSet>(TableSet::Folder::AsSettled);
  stage_->set_kind(restore ? "restore" : "conversion");
  bool ok = true;
  if (code == "OK_25") ok = DODONUS25(source);
  else if (code == "OK_26") ok = DODONUS26(source);
  else if (code == "OK_27") ok = DOAKTAR27(source);
  else if (code == "OK_28") ok = DOAKTAR28(source);
  else if (code == "OK_12") ok = DOAKTAR12(source);
  if (ok && restore) ok = check_backup_set();
  if (ok && !stage_->commit(&why)) ok = fail("Yeni veritabanı dosyaları yerine konulamadı!\r\n\r\n" + why);
  stage_.reset();  // what was not put in place goes
  if (!ok) status_ = 0;
}

RM_DONUSUM_RUTS::~RM_DONUSUM_RUTS() = default;

bool RM_DONUSUM_RUTS::VTSYEDEKLE() {
  std::string why;
  if (backup_reference_tables(&why, settled_)) return true;
  return fail("Veritabanı yedekleme işlemi başarısız...\r\n\r\n" + why);
}

void RM_DONUSUM_RUTS::CLOSEALERT() {
  if (!notice_up_) return;
  notice_up_ = false;
  if (notice_.close) notice_.close();
}

void RM_DONUSUM_RUTS::EMESS(const std::string& text) {
  CLOSEALERT();
  pass_on(notice_.tell, {"Hata...", text, MsgIcon::Stop});
}

bool RM_DONUSUM_RUTS::fail(const std::string& text) {
  EMESS(text);
  return false;
}

fs::path RM_DONUSUM_RUTS::staged(const char* table) const { return stage_->staged(farm_table(table)); }

TableStructure RM_DONUSUM_RUTS::BM_CREATESTRUCT() { return nutrient_structure(12); }

TableStructure RM_DONUSUM_RUTS::RM_CREATESTRUCT(const fs::path& nutrients) {
  DbfTable t;
  std::vector<NutrientRow> rows;
  std::string why;
  if (!open_table_waiting(t, nutrients, OpenOptions{true, true}) || !read_nutrient_rows(t, &rows, &why)) return {};
  std::vector<std::string> abbreviations;
  for (const NutrientRow& r : rows) abbreviations.push_back(r.ABRRE);
  return matrix_structure(abbreviations, RepeatedAbbreviation::Drop);
}

bool RM_DONUSUM_RUTS::HTBSDONUSUM() {
  std::vector<NutrientRow> nutrients;
  {
    DbfTable bm;
    std::string why;
    if (!open_table_waiting(bm, staged(kNutrientTable), OpenOptions{true, true}) ||
        !read_nutrient_rows(bm, &nutrients, &why))
      return fail("Yeni BM kontrol dosyası açılamadı!");
  }
  // Each nutrient keeps the flags of the farm's row of its abbreviation (its
  // matrix field); a nutrient the farm did not have applies to no animal type.
  DbfTable live;
  const fs::path live_file = find_existing_path(farm_table(kFlagTable));
  HeldElsewhere held = HeldElsewhere::No;
  if (!open_table_waiting(live, live_file, OpenOptions{true, true}, &held)) {
    // The flag table stays as it is, after the notice the opener would give.
    pass_on(notice_.tell, regular_file_at(live_file)
                       ? Notice{"Hata...", open_failure_text(kFlagTable, why_table_not_opened(live, live_file, held)),
                                MsgIcon::Stop}
                       : Notice{"Uyarı...", std::string(kFlagTable) + " dosyası yok..!", MsgIcon::Information});
    return true;
  }
  live.set_deleted_hidden(true);
  // The farm's flag fields (4 to the last) by upper-case abbreviation; the
  // first row of an abbreviation counts.
  std::map<std::string, std::vector<std::string>> farm_flags;
  for (live.go_top(); !live.eof(); live.skip()) {
    const std::string abbreviation = upper_ascii(trim(live.get_text(3)));
    if (abbreviation.empty() || farm_flags.count(abbreviation)) continue;
    std::vector<std::string>& raw = farm_flags[abbreviation];
    for (int f = 4; f <= live.field_count(); ++f) raw.push_back(live.get_raw(f));
  }
  std::string why;
  const bool built = stage_->build(
      farm_table(kFlagTable), live.structure(),
      [&](DbfTable& flags, std::string*) {
        for (const NutrientRow& n : nutrients) {
          if (!flags.append()) return false;
          if (const auto it = farm_flags.find(upper_ascii(trim(n.ABRRE))); it != farm_flags.end())
            for (int f = 4; f <= flags.field_count(); ++f) flags.put_raw(f, it->second[std::size_t(f - 4)]);
          if (!flags.put(1, FieldValue(double(n.KOD))) || !flags.put(2, FieldValue(n.NAME)) ||
              !flags.put(3, FieldValue(n.ABRRE)))
            return false;
        }
        return true;
      },
      &why);
  return built || fail("Hayvan türü BM özellikleri yeni besin maddelerine uydurulamadı!\r\n\r\n" + why);
}

namespace {

// Opens a finished table of the set; a failure is left to the caller's check.
template <class F>
void finish_matrix(const fs::path& matrix, F&& step) {
  DbfTable m;
  if (!open_table_waiting(m, matrix, OpenOptions{false, false})) return;
  step(m);
  m.commit();
}

} // namespace

void RM_DONUSUM_RUTS::AGIRLIKFULL(const fs::path& matrix) {
  finish_matrix(matrix, [](DbfTable& m) {
    m.set_deleted_hidden(true);
    for (m.go_top(); !m.eof(); m.skip())
      if (!m.put_raw("AGIRLIK", kWeight)) break;
  });
}

void RM_DONUSUM_RUTS::STOKDAFULL(const fs::path& matrix) {
  finish_matrix(matrix, [](DbfTable& m) {
    m.set_deleted_hidden(true);
    double code = 1;
    for (m.go_top(); !m.eof(); m.skip(), ++code) {
      m.put_logical("STOKDA", true);
      m.put_number("KOD", code);
    }
  });
}

void RM_DONUSUM_RUTS::DELLUNITS(const fs::path& matrix) {
  finish_matrix(matrix, [](DbfTable& m) {
    m.set_deleted_hidden(false);
    m.go_top();
    if (!m.eof() && trim_right(m.get_text("YM_ADI")) == "BIRIM") {
      m.delete_record();
      if (m.deleted()) m.pack();
    }
  });
}

// ---- procedures ------------------------------------------------------------------------------

bool RM_DONUSUM_RUTS::build_nutrients(const fs::path& old_table, const StepTexts& texts,
                                      const std::function<void(DbfTable&, DbfTable&)>& fill) {
  DbfTable old;
  if (!open_source(old, old_table)) return fail(texts.source_open);
  old.set_deleted_hidden(true);
  old.go_top();
  std::string why;
  if (stage_->build(farm_table(kNutrientTable), BM_CREATESTRUCT(),
                    [&](DbfTable& bm, std::string*) {
                      fill(bm, old);
                      return true;
                    },
                    &why))
    return HTBSDONUSUM();
  return fail(std::string(texts.work_open) + "\r\n\r\n" + why);
}

bool RM_DONUSUM_RUTS::build_matrix(const fs::path& source, const StepTexts& texts) {
  const TableStructure layout = RM_CREATESTRUCT(staged(kNutrientTable));
  if (layout.empty()) return fail("Yeni RM dosyası oluşturulamıyor!");
  DbfTable old;
  if (!open_source(old, source)) return fail(texts.source_open);
  bool appended = true;
  std::string why;
  if (stage_->build(farm_table(kMatrixTable), layout,
                    [&](DbfTable& mat, std::string*) { return appended = append_matrix_by_name(mat, old); }, &why))
    return true;
  return fail(appended ? std::string(texts.work_open) + "\r\n\r\n" + why : "Yeni RM dosyasına veriler aktarılamadı!");
}

bool RM_DONUSUM_RUTS::copy_checked(const char* table, const fs::path& from, const char* failed_text) {
  std::string why;
  if (!stage_->copy(farm_table(table), from, &why)) return fail(failed_text);
  // The whole copy is read before it may go in place: a damaged table never
  // becomes the farm's.
  DbfTable t;
  HeldElsewhere held = HeldElsewhere::No;
  if (!open_table_waiting(t, staged(table), OpenOptions{true, true}, &held))
    return fail(open_failure_text(table, why_table_not_opened(t, staged(table), held)));
  t.set_deleted_hidden(false);
  for (t.go_top(); !t.eof(); t.skip())
    for (int f = 1; f <= t.field_count(); ++f) t.get_raw(f);
  return true;
}

bool RM_DONUSUM_RUTS::check_backup_set() {
  std::string mismatch;
  if (reference_tables_match(staged(kMatrixTable), staged(kNutrientTable), staged(kFlagTable), &mismatch)) return true;
  return fail("Yedekteki veritabanı dosyaları birbirine uymuyor; yedekten alınmadı!\r\n\r\n" + mismatch +
              "\r\n\r\nİşletmenin veritabanı dosyaları önceki halleriyle duruyor.");
}

namespace {

// Fields an older table must have before it is taken for one of its kind (the
// ingredient's own fields of a matrix, which the conversion carries over by
// name; a nutrient table's fields). True with *fault saying what is wrong.
bool source_fields_fault(const fs::path& file, std::initializer_list<const char*> first_fields, bool in_order,
                         std::string* fault) {
  DbfTable t;
  HeldElsewhere held = HeldElsewhere::No;
  if (!open_table_waiting(t, file, OpenOptions{true, true}, &held)) {
    *fault = open_failure_text(file.filename().string(), why_table_not_opened(t, file, held));
    return true;
  }
  std::vector<std::string> missing;
  int place = 0;
  for (const char* name : first_fields) {
    ++place;
    const int at = t.field_pos(name);
    if (!at || (in_order && at != place)) missing.push_back(name);
  }
  if (missing.empty()) return false;
  std::string list;
  for (const char* name : first_fields) list += (list.empty() ? "" : ", ") + std::string(name);
  *fault = file.filename().string() + (in_order ? ": ilk alanları " + list + " olmalı." : ": şu alanlar olmalı: " + list + ".");
  return true;
}

} // namespace

bool RM_DONUSUM_RUTS::DODONUS25(const fs::path& source) {
  // Fields 1 to 4 are the ingredient's; the nutrients are the fields after
  // them, with the units of the first record.
  std::string fault;
  if (source_fields_fault(source, {"KOD", "YM_ADI", "FIATI", "STOKDA"}, true, &fault))
    return fail("Seçilen dosya bir ZEVA_Mose 2.5 RM dosyası değil!\r\n\r\n" + fault);
  if (!build_nutrients(source, {"Yeni BM kontrol dosyası oluşturulamıyor!", "Mevcut RM dosyası kullanıma açılamadı!"},
                       [](DbfTable& bm, DbfTable& old) {
                         if (!old.field_pos("AGIRLIK")) append_weight_row(bm);
                         for (int f = 5; f <= old.field_count(); ++f) {
                           if (!bm.append()) continue;
                           const std::string name = old.field_name(f);
                           bm.put_number("KOD", bm.recno());
                           bm.put_text("NAME", pad_right(name, 30));
                           bm.put_text("ABRRE", centred(name, 12));
                           bm.put_text("UNIT", centred(trim(old.get_text(f)), 11));
                           bm.put_number("DECIM", 4);
                         }
                       }))
    return false;
  if (!build_matrix(source, {"Yeni RM dosyası oluşturulamıyor!", "Mevcut RM dosyası açılamıyor!"})) return false;
  AGIRLIKFULL(staged(kMatrixTable));
  DELLUNITS(staged(kMatrixTable));
  STOKDAFULL(staged(kMatrixTable));
  return true;
}

bool RM_DONUSUM_RUTS::DODONUS26(const fs::path& source) {
  const fs::path old_nutrients = in_source(source, "ZQMBMDESC.DBF");
  if (!regular_file_at(old_nutrients)) return fail("ZEVA_Mose 2.6 BM kontrol veritabanı seçilen dizinde yok!");
  std::string fault;
  if (source_fields_fault(source, {"KOD", "YM_ADI", "FIATI", "STOKDA"}, false, &fault) ||
      source_fields_fault(old_nutrients, {"NAME", "ABRRE", "UNIT", "DECIM"}, false, &fault))
    return fail("Seçilen dizindeki dosyalar bir ZEVA_Mose 2.6 veritabanı değil!\r\n\r\n" + fault);
  if (!build_nutrients(old_nutrients, {"Yeni BM dosyası açılamıyor!", "Yedekli BM dosyası açılamıyor!"},
                       [](DbfTable& bm, DbfTable& old) {
                         if (trim(old.get_text("ABRRE")) != "AGIRLIK") append_weight_row(bm);
                         for (; !old.eof(); old.skip()) {
                           if (!bm.append()) continue;
                           bm.put_number("KOD", bm.recno());
                           for (const char* field : {"NAME", "ABRRE", "UNIT"}) bm.put_raw(field, old.get_raw(field));
                           bm.put("DECIM", old.get("DECIM"));
                         }
                       }))
    return false;
  if (!build_matrix(source, {"Yeni RM dosyası açılamıyor!", "Yedekli RM dosyası açılamıyor!"})) return false;
  AGIRLIKFULL(staged(kMatrixTable));
  STOKDAFULL(staged(kMatrixTable));
  return true;
}

bool RM_DONUSUM_RUTS::DOAKTAR27(const fs::path& source) {
  if (!copy_checked(kMatrixTable, source, "Dosya kopyalama hatası!\r\n\r\nŞimdi yapılan değişikliği geri alacağım..."))
    return false;
  AGIRLIKFULL(staged(kMatrixTable));
  const fs::path old_nutrients = in_source(source, kNutrientTable);
  if (!regular_file_at(old_nutrients)) return fail("BM tanımları veritabanı seçili dizinde yok!");
  DbfTable old;
  if (!open_source(old, old_nutrients)) return fail("Mevcut BM kontrol dosyası açılamıyor!");
  bool appended = true;
  std::string why;
  if (!stage_->build(farm_table(kNutrientTable), BM_CREATESTRUCT(),
                     [&](DbfTable& bm, std::string*) { return appended = bm.append_from(old); }, &why))
    return fail(appended ? "Yeni dosya oluşturulamıyor!\r\n\r\n" + why : "Yeni BM Kontrol dosyasına veriler aktarılamadı!");
  const fs::path flags = in_source(source, kFlagTable);
  if (!regular_file_at(flags)) return fail("BMS veritabanı seçilen dizinde yok!");
  if (!copy_checked(kFlagTable, flags,
                    "Yedekli HTBS dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım..."))
    return false;
  const fs::path types = in_source(source, kAnimalTypeTable);
  if (!regular_file_at(types)) return fail("HT kod-ad veritabanı seçili dizinde yok!");
  return copy_checked(kAnimalTypeTable, types,
                      "HT kod-ad dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...");
}

struct RM_DONUSUM_RUTS::CopyTexts {
  const char* matrix_failed;
  const char* nutrients_missing;
  const char* nutrients_failed;
  const char* flags_missing;
  const char* flags_failed;
  const char* types_missing;
  const char* types_failed;
};

bool RM_DONUSUM_RUTS::import_whole(const fs::path& source, const CopyTexts& texts) {
  // The four tables must come from one backup: one put into the folder while
  // they are copied changes their bytes.
  std::vector<std::pair<fs::path, FileIdentity>> read;
  read.push_back({source, identity_of(source)});
  for (const char* name : {kNutrientTable, kFlagTable, kAnimalTypeTable}) {
    const fs::path file = in_source(source, name);
    read.push_back({file, identity_of(file)});
  }
  if (!import_tables(source, texts)) return false;
  std::string changed;
  for (const auto& [file, identity] : read)
    if (!(identity_of(file) == identity)) changed += (changed.empty() ? "" : ", ") + file.filename().string();
  const ReadTables tables({source.filename().string(), kNutrientTable, kFlagTable, kAnimalTypeTable});
  if (changed.empty() && unfinished_changes(source.parent_path(), tables).empty()) return true;
  return fail("Seçilen klasördeki veritabanı dosyaları okunurken değişti" +
              (changed.empty() ? std::string() : " (" + changed + ")") +
              "; başka bir yedekleme sürüyor olabilir.\r\n\r\nVeritabanı dosyaları alınmadı; açık işletmenin "
              "dosyaları değişmedi.");
}

bool RM_DONUSUM_RUTS::import_tables(const fs::path& source, const CopyTexts& texts) {
  if (!copy_checked(kMatrixTable, source, texts.matrix_failed)) return false;
  AGIRLIKFULL(staged(kMatrixTable));
  const std::pair<const char*, std::pair<const char*, const char*>> rest[] = {
      {kNutrientTable, {texts.nutrients_missing, texts.nutrients_failed}},
      {kFlagTable, {texts.flags_missing, texts.flags_failed}},
      {kAnimalTypeTable, {texts.types_missing, texts.types_failed}},
  };
  for (const auto& [name, message] : rest) {
    const fs::path file = in_source(source, name);
    if (!regular_file_at(file)) return fail(message.first);
    if (!copy_checked(name, file, message.second)) return false;
  }
  return true;
}

bool RM_DONUSUM_RUTS::DOAKTAR28(const fs::path& source) {
  static const CopyTexts texts = {
      "Yedekli RM dosyası aktarımı başarısız!\r\n\r\nŞimdi yapılan değişikliği geri alacağım...",
      "BM tanımları veritabanı seçilen dizinde yok!",
      "Yedek BM dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...",
      "Besin madde filtresi veritabanı yok!",
      "Yedekli HTBS dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...",
      "Hayvan türü kodları veritabanı yok!",
      "HTK dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...",
  };
  return import_whole(source, texts);
}

bool RM_DONUSUM_RUTS::DOAKTAR12(const fs::path& source) {
  static const CopyTexts texts = {
      "Dosya kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliğ geri alacağım...",
      "Besin maddesi tanımları veritabanı yok!",
      "BM kontrol VT dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geri alacağım...",
      "Besin madde filtresi veritabanı yok!",
      "Yedekli HTBS dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...",
      "Hayvan türü kodları veritabanı yok!",
      "HTK dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...",
  };
  return import_whole(source, texts);
}

// ---- helpers -----------------------------------------------------------------------------------

std::string centred(std::string_view text, std::size_t width) {
  std::size_t i = 0, count = 0;
  while (i < text.size()) {
    next_utf8(text, i);
    ++count;
  }
  if (count >= width) return std::string(text);
  const std::size_t blanks = width - count;
  return std::string(blanks / 2, ' ') + std::string(text) + std::string(blanks - blanks / 2, ' ');
}

} // namespace zeva::maint
