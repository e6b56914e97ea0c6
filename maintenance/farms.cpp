#include "maintenance/farms.h"

#include <cerrno>
#include <system_error>

#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "maintenance/conversion.h"
#include "maintenance/startup.h"
#include "maintenance/state.h"
#include "maintenance/table_copy.h"
#include "platform/checked_folder.h"
#include "platform/cp1254.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/feed_code_table.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_rewrite.h"  // server_error
#include "platform/file_io.h"
#include "startup/startup.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

const char* const kReferenceTables[] = {kMatrixTable, kNutrientTable, kFlagTable, kAnimalTypeTable};

bool is_code_character(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
  if (c == U'_' || c == U'-') return true;
  // Turkish letters, circumflexed vowels included.
  for (char32_t t : U"çÇğĞıİöÖşŞüÜâÂîÎûÛ")
    if (t != 0 && c == t) return true;
  return false;
}

} // namespace

FarmTableTexts maintenance_farm_table_texts() {
  return {"Temel işletme veritabanı oluşturulamıyor...", "Temel işletme veritabanına kayıt ekleme başarısız..."};
}

const std::array<const char*, 9>& farm_fields() {
  static const std::array<const char*, 9> fields = {"OPERCODE", "PRODUCER", "ADRESS1",  "ADRESS2", "ADRESS3",
                                                    "POSTCODE", "TELNUMBR", "FAXNUMBR", "EMAIL"};
  return fields;
}

namespace {
bool feed_code_table_made(const fs::path& table, Notice* failure) {
  return name_taken(table) || DOCREATEFKODDBF(table, failure);
}
} // namespace

// ---- opening and closing --------------------------------------------------------------------

std::vector<std::string> farm_list(bool* opened, Notice* failure) {
  if (opened) *opened = false;
  if (!IDSERVEROPEN(failure)) return {};
  servers().FARMSERVER->set_deleted_hidden(true);
  servers().FARMSERVER->go_top();
  if (servers().FARMSERVER->eof()) {
    // The record is written in place: a change of the data root, under its
    // write lock (taken before the table's), and only while the table is still empty.
    servers().FARMSERVER.reset();
    FolderLock lock;
    std::string why;
    if (!lock.take(folder_set().DATAROOT, FolderLock::Use::Write, &why)) {
      *failure = error_notice(std::string(maintenance_farm_table_texts().append_failed) + "\r\n\r\n" + why);
      return {};
    }
    if (!IDSERVEROPEN(failure)) return {};
    DBSERVERR& farms = *servers().FARMSERVER;
    farms.set_deleted_hidden(true);
    farms.go_top();
    bool ok = true;
    if (farms.eof()) {
      ok = farms.APPEND();
      for (const auto& [field, value] : base_farm_record()) ok = ok && farms.put_text(field, value);
      ok = ok && farms.commit();
    }
    servers().FARMSERVER.reset();
    if (!ok) {
      *failure = error_notice(maintenance_farm_table_texts().append_failed);
      return {};
    }
  }
  servers().FARMSERVER.reset();
  return startup::farm_codes(opened, failure);
}

bool open_farm(std::string_view farm_code, Notice* failure, Notice* warning, Notice* settled) {
  FolderSet& f = folder_set();
  const FolderSet before = f;
  if (!startup::choose_farm(farm_code, failure, settled)) return false;
  f.DATAFOLDER = f.FARMFOLDER / "Data";
  if (!REFMATCRYPT(MatrixProgram::Maintenance, failure)) {
    f = before;
    return false;
  }
  // Said now, not first when the matrix editor refuses to open.
  if (warning) {
    std::unique_ptr<CRYPTDBSERVER> matrix;
    Notice why;
    if (!open_matrix_to_read(matrix, &why) && why.text == wrong_cipher_key_text())
      *warning = {"Uyarı...", why.text, MsgIcon::Exclamation};
  }
  ZVADEFAULTS();
  state().FARMOPEN = true;
  return true;
}

void close_farm() {
  ZVADEFAULTS();
  state().FARMOPEN = false;
}

bool settle_open_farm(std::string* error, Notice* settled) {
  if (!state().FARMOPEN) return true;
  const FolderSet& f = folder_set();
  std::string done;
  std::vector<SettledSet> told;
  // A folder another program's change holds is left for now: the command's
  // own change of it waits for that program and says so if it must.
  const bool ok = startup::settle_farm_folders(f.FARMCODE, f.FARMFOLDER, error, &done, nullptr, &told);
  if (settled) *settled = startup::settled_farm_notice(done, told, {});
  return ok;
}

// ---- new farms ------------------------------------------------------------------------------

const char* const kMalformedFarmCode =
    "İşletme kodu 1 ile 15 karakter arasında olmalı; yalnızca harf, rakam, \"_\" ve \"-\" içerebilir!";

bool well_formed_farm_code(std::string_view code) {
  std::size_t i = 0, count = 0;
  while (i < code.size()) {
    bool valid = true;
    const char32_t c = next_utf8(code, i, &valid);
    if (!valid || !is_code_character(c)) return false;
    ++count;
  }
  return count >= 1 && count <= 15;
}

FarmCodeFault check_new_farm_code(std::string_view raw, Notice* failure) {
  const std::string code = trim(raw);
  if (code.empty()) return FarmCodeFault::Empty;
  if (!well_formed_farm_code(code)) return FarmCodeFault::Malformed;
  // Folder names are looked up without regard to case (farm_folder_for,
  // find_existing_path), so two codes that fold alike would share a folder.
  const std::string folded = fold_file_name(code);
  if (folded == fold_file_name(kBaseFarm)) return FarmCodeFault::Taken;
  if (IDSERVEROPEN(failure)) {
    DBSERVERR& farms = *servers().FARMSERVER;
    farms.set_deleted_hidden(true);
    bool taken = false;
    for (farms.go_top(); !farms.eof() && !taken; farms.skip())
      taken = fold_file_name(trim(farms.get_text("OPERCODE"))) == folded;
    servers().FARMSERVER.reset();
    if (taken) return FarmCodeFault::Taken;
  }
  return FarmCodeFault::None;
}

bool YENIISLETME(const FarmDetails& details, const NoticeFn& tell,
                 const std::function<void(const std::string&)>& status) {
  FolderSet& f = folder_set();
  const std::string code = trim(details[0]);
  if (!well_formed_farm_code(code)) return false;
  Notice failure;
  if (!IDSERVEROPEN(&failure)) {
    pass_on(tell, failure);
    return false;
  }
  {
    // The farm table with the new record is made beside the live one and put in
    // its place only when complete: a full or broken disk leaves the table as it
    // was, never a blank or half-written record. Written in place, it is a
    // change of its folder (the data root), under that folder's write lock.
    const fs::path table = servers().FARMSERVER->path();
    servers().FARMSERVER.reset();
    TableStatus st;
    FolderLock lock;
    std::string why;
    const bool ok = lock.take(table.parent_path(), FolderLock::Use::Write, &why) &&
                    replace_table_file(table, TableStart::Copy, ISLTMLRDBFSTRUCT(), [&](DbfTable& farms) {
                      if (!farms.append()) return false;
                      for (std::size_t i = 0; i < details.size(); ++i)
                        if (!farms.put_text(farm_fields()[i], i == 0 ? code : trim_right(details[i]))) return false;
                      return farms.commit();
                    }, &st);
    lock.release();
    if (!ok) {
      if (why.empty()) why = st.os_error ? os_error_text(st.os_error) : st.text();
      pass_on(tell, error_notice("İşletme kaydı yapılamadı! Sonra tekrar deneyin..." +
                        (why.empty() ? std::string() : "\r\n\r\n" + why)));
      return false;
    }
  }

  const fs::path operations = f.DATAROOT / "OPERATIONS";
  const fs::path folder = operations / code;
  {
    // Each folder made when missing; a link in its place or another user's
    // folder is refused (the farm's tables would be written there).
    CheckedFolder root, ops, farm, data;
    std::string why;
    if (!root.open(f.DATAROOT, &why) || !ops.open_inside(root, "OPERATIONS", &why, true) ||
        !farm.open_inside(ops, code, &why, true) || !data.open_inside(farm, "Data", &why, true)) {
      pass_on(tell, error_notice(why));
      return false;
    }
  }
  f.MOREFARMS = true;
  f.FARMFOLDER = folder;
  f.FARMCODE = code;
  f.DATAFOLDER = folder / "Data";
  SETISLPATH();

  const fs::path backup = kdata_dir() / code;
  std::error_code ec;
  fs::create_directories(backup, ec);
  // The base farm's tables are copied in one version (its folder held for
  // reading), the new farm's folder and its backup folder written meanwhile;
  // what there is to tell is told once they are let go.
  std::vector<Notice> said;
  const NoticeFn tell_later = [&said](const Notice& n) { said.push_back(n); };
  {
    std::vector<FolderLock> locks;
    std::string why;
    if (!take_folder_locks(locks,
                           {{f.DATAROOT, FolderLock::Use::Read},
                            {folder, FolderLock::Use::Write},
                            {backup, FolderLock::Use::Write}},
                           &why))
      said.push_back(error_notice(why));
    if (!CREAISLFKODDBF(folder / (code + ".DBF"), &failure)) pass_on(tell_later, failure);
    for (const char* name : kReferenceTables) {
      const fs::path source = f.DATAROOT / name;
      if (!file_there(source)) {
        if (status) status(std::string(name) + " DBF dosyası bulunamadı...");
      } else if (copy_table(source, folder / name)) {
        if (status) status(source.string() + " DBF'ye ait dosya başarıyla kopyalandı...");
      } else if (status) {
        status(source.string() + " DBF kopyalanamadı...");
      }
    }
    // The new farm is the open farm even when its matrix could not be ciphered
    // (the notice says why): the matrix editor creates a missing matrix.
    failure = {};
    if (!REFMATCRYPT(MatrixProgram::Maintenance, &failure)) pass_on(tell_later, failure);
    state().FARMOPEN = true;

    for (const char* name : kReferenceTables) {
      const fs::path source = f.DATAROOT / name;
      if (!file_there(source))
        pass_on(tell_later, error_notice(std::string(name) + " dosyası bulunamadı..."));
      else if (copy_table(source, backup / name))
        pass_on(tell_later, {"Bilgi...", std::string(name) + " dosyası başarıyla kopyalandı...", MsgIcon::Information});
      else
        pass_on(tell_later, error_notice(std::string(name) + " dosyası kopyalanamadı..."));
    }
  }
  for (const Notice& n : said) pass_on(tell, n);
  ZVADEFAULTS();
  return true;
}

bool read_base_farm(FarmDetails* details, Notice* failure) {
  if (!IDSERVEROPEN(failure)) return false;
  DBSERVERR& farms = *servers().FARMSERVER;
  farms.set_deleted_hidden(true);
  farms.go_top();
  for (std::size_t i = 0; i < details->size(); ++i) (*details)[i] = trim_right(farms.get_text(farm_fields()[i]));
  servers().FARMSERVER.reset();
  return true;
}

bool write_base_farm(const FarmDetails& details, Notice* failure) {
  // Written in place: a change of the data root, under its write lock, taken
  // before the table's.
  FolderLock lock;
  std::string held;
  if (!lock.take(folder_set().DATAROOT, FolderLock::Use::Write, &held)) {
    *failure = error_notice("Temel işletme bilgileri kaydedilemedi! : " + held);
    return false;
  }
  if (!IDSERVEROPEN(failure)) return false;
  DBSERVERR& farms = *servers().FARMSERVER;
  farms.set_deleted_hidden(true);
  farms.go_top();
  bool ok = !farms.eof();
  std::string why;
  if (!ok) why = "İşletme veritabanında temel işletme kaydı yok.";
  for (std::size_t i = 1; ok && i < details.size(); ++i) ok = farms.put_text(farm_fields()[i], trim_right(details[i]));
  ok = ok && farms.commit();
  if (!ok && why.empty()) why = server_error(farms);
  servers().FARMSERVER.reset();
  if (!ok) *failure = error_notice("Temel işletme bilgileri kaydedilemedi! : " + why);
  return ok;
}

bool CREAISLFKODDBF(const fs::path& table, Notice* failure) {
  if (!feed_code_table_made(table, failure)) return false;
  fs::path index = table;
  index.replace_filename(table.stem().string() + "X.CDX");
  if (name_taken(index)) return true;
  return index_feed_codes(table, index, "İşletme karma yem kodu (" + table.filename().string() + ") dosyası açılamadı!",
                          "İndeks dosyası oluşturma başarısız!", failure);
}

bool CREATEMISLFKODDBF(Notice* failure) {
  const FolderSet& f = folder_set();
  const fs::path table = f.DATAROOT / "ZVAFEEDKOD.DBF";
  const fs::path index = f.DATAROOT / "FEEDKODX.CDX";
  if (!feed_code_table_made(table, failure)) return false;
  DBSERVERR t(find_existing_path(table), false, false);
  if (t.status() || !t.is_open() || (file_there(index) && !t.set_index(find_existing_path(index)))) {
    *failure = error_notice("Karma yem kodları veritabanı açılamadı");
    return false;
  }
  append_sample_feeds(t);
  if (!name_taken(index) && !t.create_order(index, "FEED_KOD", true)) {
    t.commit();
    t.close();
    *failure = error_notice("Karma yem kodları veritabanını ideksleme başarısız..!");
    return false;
  }
  t.commit();
  t.close();
  return true;
}

} // namespace zeva::maint
