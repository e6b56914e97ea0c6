#include "maintenance/conversion.h"

#include <functional>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/messages.h"
#include "common/turkish_text.h"
#include "maintenance/backup.h"
#include "maintenance/startup.h"
#include "maintenance/reference_rows.h"
#include "maintenance/table_copy.h"
#include "platform/cp1254.h"
#include "platform/folders.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "shell/startup.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

const char* const kFarmTables[] = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};
constexpr const char* kWeight = "     1.0000";

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// A file of the source folder, found whatever the letter case of its name.
fs::path in_source(const fs::path& source, const char* name) {
  return find_existing_path(source.parent_path() / name);
}

bool file_there(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

fs::path farm_table(const char* name) { return folder_set().FARMFOLDER / name; }

// The work tables are this program's own: opened for exclusive writing.
bool open_work(DBSERVERR& t, const fs::path& path) {
  std::string error;
  return open_table_server(t, path, &error);
}

// Older databases are only read.
bool open_source(DbfTable& t, const fs::path& path) { return t.open(path, OpenOptions{true, true}); }

std::string pad_right(std::string_view text, std::size_t width) {
  std::size_t i = 0, count = 0;
  while (i < text.size()) {
    next_utf8(text, i);
    ++count;
  }
  return std::string(text) + std::string(count < width ? width - count : 0, ' ');
}

// Appends the weight nutrient that the older layouts lack.
void append_weight_row(DBSERVERR& bm) {
  if (!bm.APPEND()) return;
  bm.put_number("KOD", bm.recno());
  bm.put_text("NAME", pad_right("Ağırlık", 30));
  bm.put_text("ABRRE", centred("AGIRLIK", 12));
  bm.put_text("UNIT", centred("Kg/Kg", 11));
  bm.put_number("DECIM", 4);
}

} // namespace

// ---- commands ----------------------------------------------------------------------------------

const std::vector<ConversionCommand>& conversion_commands() {
  static const std::vector<ConversionCommand> commands = {
      {28385, "OK_12DONUS", "ZVAREFMAT.DBF", "QEN_12", "OK_12", "Seçili dizinde ZEVA_Tuvo 1.2 RM dosyası yok!"},
      {28388, "OK_25DONUS", "MATNRC.DBF", "OK_25", "OK_25", "Seçili dizinde ZEVA_Mose 2.5 RM dosyası yok!"},
      {28390, "OK_26DONUS", "MATNRC6.DBF", "OK_26", "OK_26", "Seçili dizinde ZEVA_Mose 2.6 RM dosyası yok!"},
      {28392, "OK_27DONUS", "ZVAREFMAT.DBF", "OK_27", "OK_27", "Seçili dizinde ZEVA_Mose 2.7 RM dosyası yok!"},
      {28394, "OK_28DONUS", "ZVAREFMAT.DBF", "OK_28", "OK_28", "Seçili dizinde ZEVA_Mose 2.8 RM dosyası yok!"},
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

bool run_conversion_command(const ConversionCommand& command, const std::string& path_text, WindowHandle owner,
                            const NoticeHooks& notice) {
  const std::string text = trim_right(path_text);
  if (trim(text).empty()) return false;
  const fs::path path(text);
  if (!path.is_absolute()) return false;
  const fs::path folder = path.parent_path();
  // The work folder would be overwritten by the run's own backup before it is read.
  if (same_folder(folder, folder_set().FARMFOLDER) || same_folder(folder, work_folder())) {
    INFOBOX(owner, "Uyarı...", "Program dizininden farklı bir dizin seçilmedi!");
    return false;
  }
  const fs::path file = find_existing_path(path);
  if (!file_there(file)) {
    INFOBOX(owner, "Uyarı...", command.missing_message);
    return false;
  }
  RM_DONUSUM_RUTS run(owner, file, command.conversion_code, notice);
  REFMATCRYPT(MatrixProgram::Maintenance);
  return true;
}

// ---- the run ---------------------------------------------------------------------------------

RM_DONUSUM_RUTS::RM_DONUSUM_RUTS(WindowHandle owner, const fs::path& source, std::string_view code,
                                 NoticeHooks notice)
    : owner_(owner), notice_(std::move(notice)) {
  // Made when missing, so that a first conversion does not fail on its backup.
  std::error_code ec;
  fs::create_directories(work_folder(), ec);
  if (notice_.show) {
    notice_.show();
    notice_up_ = true;
  }
  if (!VTSYEDEKLE()) {
    CLOSEALERT();
    return;
  }
  status_ = 1;
  bool ok = true;
  if (code == "OK_25") ok = DODONUS25(source);
  else if (code == "OK_26") ok = DODONUS26(source);
  else if (code == "OK_27") ok = DOAKTAR27(source);
  else if (code == "OK_28") ok = DOAKTAR28(source);
  else if (code == "OK_12") ok = DOAKTAR12(source);
  if (!ok) status_ = 0;
  // After a failure the copies in the work folder are kept: when the restore
  // fails too they are the only whole tables.
  if (status_ == 0) VTSGERIAL();
  else SILYEDVTS();
  CLOSEALERT();
}

bool RM_DONUSUM_RUTS::VTSYEDEKLE() {
  std::vector<TableCopy> copies;
  for (const char* name : kFarmTables) copies.push_back({farm_table(name), work_folder() / name});
  if (copy_tables_whole(copies)) return true;
  EMESS("Veritabanı yedekleme işlemi başarısız...");
  return false;
}

bool RM_DONUSUM_RUTS::VTSGERIAL() {
  std::vector<TableCopy> copies;
  for (const char* name : kFarmTables) copies.push_back({work_folder() / name, farm_table(name)});
  if (copy_tables_whole(copies)) return true;
  EMESS("Veritabanı geri alma işlemi başarısız...");
  return false;
}

void RM_DONUSUM_RUTS::SILYEDVTS() {
  for (const char* name : kFarmTables) SFDELETE(work_folder() / name);
}

void RM_DONUSUM_RUTS::CLOSEALERT() {
  if (!notice_up_) return;
  notice_up_ = false;
  if (notice_.close) notice_.close();
}

void RM_DONUSUM_RUTS::EMESS(const std::string& text) {
  CLOSEALERT();
  ERRMESS(owner_, text);
}

bool RM_DONUSUM_RUTS::fail(const std::string& text, const fs::path& work_table) {
  EMESS(text);
  if (!work_table.empty()) SFDELETE(work_table);
  return false;
}

TableStructure RM_DONUSUM_RUTS::BM_CREATESTRUCT() { return nutrient_structure(12); }

TableStructure RM_DONUSUM_RUTS::RM_CREATESTRUCT() {
  bool opened = false;
  const std::vector<std::string> abbreviations = nutrient_abbreviations(&opened);
  if (!opened) return {};
  return matrix_structure(abbreviations, RepeatedAbbreviation::Drop);
}

bool RM_DONUSUM_RUTS::BM_CREATENEWDBF(const fs::path& path) {
  SFDELETE(path);
  if (DbfTable::create(path, BM_CREATESTRUCT())) return true;
  EMESS("Yeni BM kontrol dosyası oluşturulamıyor!");
  return false;
}

bool RM_DONUSUM_RUTS::RM_CREATENEWDBF(const fs::path& path) {
  SFDELETE(path);
  const TableStructure layout = RM_CREATESTRUCT();
  if (layout.empty()) return false;
  if (DbfTable::create(path, layout)) return true;
  EMESS("Yeni RM dosyası oluşturulamıyor!");
  return false;
}

void RM_DONUSUM_RUTS::HTBSDONUSUM() {
  struct Nutrient {
    double code;
    std::string name, abbreviation;
  };
  std::vector<Nutrient> nutrients;
  if (!BMDATAFOPEN()) return;
  {
    DBSERVERR& bm = *servers().BMSERVER;
    bm.set_deleted_hidden(true);
    for (bm.go_top(); !bm.eof(); bm.skip())
      nutrients.push_back({bm.get_number("KOD"), bm.get_text("NAME"), bm.get_text("ABRRE")});
    servers().BMSERVER.reset();
  }
  if (!HTBMSDFOPEN()) return;
  DBSERVERR& flags = *servers().HTBMSSERVER;
  flags.set_deleted_hidden(true);
  flags.go_top();
  if (flags.eof() && !flags.APPEND()) {
    servers().HTBMSSERVER.reset();
    return;
  }
  for (std::size_t i = 0; i < nutrients.size(); ++i) {
    flags.put(1, nutrients[i].code);
    flags.put(2, nutrients[i].name);
    flags.put(3, nutrients[i].abbreviation);
    flags.skip();
    if (flags.eof() && i + 1 < nutrients.size() && !flags.APPEND()) break;
  }
  if (!flags.eof()) {
    int removed = 0;
    for (; !flags.eof(); flags.skip())
      if (flags.delete_record()) ++removed;
    if (removed > 0) flags.pack();
  }
  flags.commit();
  servers().HTBMSSERVER.reset();
}

void RM_DONUSUM_RUTS::AGIRLIKFULL() {
  if (!RMDATAFOPEN(MatrixProgram::Maintenance)) return;
  CRYPTDBSERVER& m = *servers().RMSERVER;
  m.set_deleted_hidden(true);
  for (m.go_top(); !m.eof(); m.skip())
    if (!m.FIELDPUT("AGIRLIK", FieldValue(std::string(kWeight)))) break;
  m.commit();
  servers().RMSERVER.reset();
}

void RM_DONUSUM_RUTS::STOKDAFULL() {
  if (!RMDATAFOPEN(MatrixProgram::Maintenance)) return;
  CRYPTDBSERVER& m = *servers().RMSERVER;
  m.set_deleted_hidden(true);
  double code = 1;
  for (m.go_top(); !m.eof(); m.skip(), ++code) {
    m.put_logical("STOKDA", true);
    m.put_number("KOD", code);
  }
  m.commit();
  servers().RMSERVER.reset();
}

void RM_DONUSUM_RUTS::DELLUNITS() {
  if (!RMDATAFOPEN(MatrixProgram::Maintenance)) return;
  CRYPTDBSERVER& m = *servers().RMSERVER;
  m.set_deleted_hidden(false);
  m.go_top();
  if (!m.eof() && trim_right(m.get_text("YM_ADI")) == "BIRIM") {
    m.delete_record();
    if (m.deleted()) m.pack();
  }
  m.commit();
  servers().RMSERVER.reset();
}

// ---- procedures ------------------------------------------------------------------------------

bool RM_DONUSUM_RUTS::build_nutrients(const fs::path& old_table, const StepTexts& texts,
                                      const std::function<void(DBSERVERR&, DbfTable&)>& fill) {
  const fs::path newbm = work_folder() / "NEWBM.DBF";
  if (!BM_CREATENEWDBF(newbm)) return false;
  {
    DBSERVERR bm;
    if (!open_work(bm, newbm)) return fail(texts.work_open, newbm);
    DbfTable old;
    if (!open_source(old, old_table)) {
      bm.close();
      return fail(texts.source_open, newbm);
    }
    old.set_deleted_hidden(true);
    old.go_top();
    fill(bm, old);
    old.close();
    bm.commit();
    bm.close();
  }
  if (!copy_table(newbm, farm_table(kNutrientTable))) return fail(texts.copy_failed, newbm);
  HTBSDONUSUM();
  SFDELETE(newbm);
  return true;
}

bool RM_DONUSUM_RUTS::build_matrix(const fs::path& source, const StepTexts& texts) {
  const fs::path newmat = work_folder() / "NEWMAT.DBF";
  if (!RM_CREATENEWDBF(newmat)) return false;
  {
    DBSERVERR mat;
    if (!open_work(mat, newmat)) return fail(texts.work_open, newmat);
    DbfTable old;
    if (!open_source(old, source)) {
      mat.close();
      return fail(texts.source_open, newmat);
    }
    const bool appended = append_matrix_by_name(mat, old);
    old.close();
    mat.close();
    if (!appended) return fail("Yeni RM dosyasına veriler aktarılamadı!", newmat);
  }
  if (!copy_table(newmat, farm_table(kMatrixTable))) return fail(texts.copy_failed, newmat);
  return true;
}

bool RM_DONUSUM_RUTS::DODONUS25(const fs::path& source) {
  // The nutrients are the old matrix's fields after the first four, with the
  // units of its first record.
  const bool nutrients = build_nutrients(
      source,
      {"Yeni BM kontrol dosyası kullanıma açılamadı!", "Mevcut RM dosyası kullanıma açılamadı!",
       "Yeni BM kontrol dosyası program dizinine aktarılamadı!\r\n\r\nŞimdi yapılan değişikliği geri alacağım..."},
      [](DBSERVERR& bm, DbfTable& old) {
        if (!old.field_pos("AGIRLIK")) append_weight_row(bm);
        for (int f = 5; f <= old.field_count(); ++f) {
          if (!bm.APPEND()) continue;
          const std::string name = old.field_name(f);
          bm.put_number("KOD", bm.recno());
          bm.put_text("NAME", pad_right(name, 30));
          bm.put_text("ABRRE", centred(name, 12));
          bm.put_text("UNIT", centred(trim(old.get_text(f)), 11));
          bm.put_number("DECIM", 4);
        }
      });
  if (!nutrients) return false;
  if (!build_matrix(source,
                    {"Yeni RM dosyası açılamıyor!", "Mevcut RM dosyası açılamıyor!",
                     "Yeni RM dosyası kopyalanamadı!\r\n\r\nŞimdi yapılan değişikliği geri almaya çalışacağım..."}))
    return false;
  AGIRLIKFULL();
  DELLUNITS();
  STOKDAFULL();
  SFDELETE(work_folder() / "NEWMAT.DBF");
  return true;
}

bool RM_DONUSUM_RUTS::DODONUS26(const fs::path& source) {
  const fs::path old_nutrients = in_source(source, "ZQMBMDESC.DBF");
  if (!file_there(old_nutrients)) {
    EMESS("ZEVA_Mose 2.6 BM kontrol veritabanı seçilen dizinde yok!");
    return false;
  }
  const bool nutrients = build_nutrients(
      old_nutrients,
      {"Yeni BM dosyası açılamıyor!", "Yedekli BM dosyası açılamıyor!",
       "Yeni BM dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geri alacağım..."},
      [](DBSERVERR& bm, DbfTable& old) {
        if (trim(old.get_text("ABRRE")) != "AGIRLIK") append_weight_row(bm);
        for (; !old.eof(); old.skip()) {
          if (!bm.APPEND()) continue;
          bm.put_number("KOD", bm.recno());
          for (const char* field : {"NAME", "ABRRE", "UNIT"}) bm.put_raw(field, old.get_raw(field));
          bm.put("DECIM", old.get("DECIM"));
        }
      });
  if (!nutrients) return false;
  if (!build_matrix(source, {"Yeni RM dosyası açılamıyor!", "Yedekli RM dosyası açılamıyor!",
                             "Yeni RM dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliğ geri alacağım..."}))
    return false;
  AGIRLIKFULL();
  STOKDAFULL();
  SFDELETE(work_folder() / "NEWMAT.DBF");
  return true;
}

bool RM_DONUSUM_RUTS::DOAKTAR27(const fs::path& source) {
  if (!copy_table(source, farm_table(kMatrixTable))) {
    EMESS("Dosya kopyalama hatası!\r\n\r\nŞimdi yapılan değişikliği geri alacağım...");
    return false;
  }
  AGIRLIKFULL();
  const fs::path old_nutrients = in_source(source, kNutrientTable);
  if (!file_there(old_nutrients)) {
    EMESS("BM tanımları veritabanı seçili dizinde yok!");
    return false;
  }
  const fs::path newbm = work_folder() / "NEWBM.DBF";
  if (!BM_CREATENEWDBF(newbm)) {
    EMESS("Yeni dosya oluşturulamıyor!");
    return false;
  }
  {
    DBSERVERR bm;
    if (!open_work(bm, newbm)) return fail("Yeni BM kontrol dosyası açılamıyor!", newbm);
    DbfTable old;
    if (!open_source(old, old_nutrients)) {
      bm.close();
      return fail("Mevcut BM kontrol dosyası açılamıyor!", newbm);
    }
    const bool appended = bm.append_from(old) && bm.commit();
    bm.close();
    old.close();
    if (!appended) return fail("Yeni BM Kontrol dosyasına veriler aktarılamadı!", newbm);
  }
  if (!copy_table(newbm, farm_table(kNutrientTable)))
    return fail(
        "Yeni BM dosyası program dizinine kopyalanamadı!\r\n\r\nŞimdi yapılan değişiklikleri geri alacağım...", newbm);
  SFDELETE(newbm);
  const fs::path flags = in_source(source, kFlagTable);
  if (!file_there(flags)) {
    EMESS("BMS veritabanı seçilen dizinde yok!");
    return false;
  }
  if (!copy_table(flags, farm_table(kFlagTable))) {
    EMESS("Yedekli HTBS dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...");
    return false;
  }
  const fs::path types = in_source(source, kAnimalTypeTable);
  if (!file_there(types)) {
    EMESS("HT kod-ad veritabanı seçili dizinde yok!");
    return false;
  }
  if (!copy_table(types, farm_table(kAnimalTypeTable))) {
    EMESS("HT kod-ad dosyası kopyalama başarısız!\r\n\r\nŞimdi yapılan değişikliği geriye alacağım...");
    return false;
  }
  return true;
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
  if (!copy_table(source, farm_table(kMatrixTable))) {
    EMESS(texts.matrix_failed);
    return false;
  }
  AGIRLIKFULL();
  const std::pair<const char*, std::pair<const char*, const char*>> rest[] = {
      {kNutrientTable, {texts.nutrients_missing, texts.nutrients_failed}},
      {kFlagTable, {texts.flags_missing, texts.flags_failed}},
      {kAnimalTypeTable, {texts.types_missing, texts.types_failed}},
  };
  for (const auto& [name, message] : rest) {
    const fs::path file = in_source(source, name);
    if (!file_there(file)) {
      EMESS(message.first);
      return false;
    }
    if (!copy_table(file, farm_table(name))) {
      EMESS(message.second);
      return false;
    }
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
