#include "maintenance/farms.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/turkish_text.h"
#include "maintenance/conversion.h"
#include "maintenance/startup.h"
#include "maintenance/state.h"
#include "maintenance/table_copy.h"
#include "platform/checked_folder.h"
#include "platform/cp1254.h"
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

std::vector<std::string> farm_list(bool* opened, Notice* failure, const NoticeFn& told) {
  if (opened) *opened = false;
  if (!IDSERVEROPEN(failure)) return {};
  servers().FARMSERVER->set_deleted_hidden(true);
  servers().FARMSERVER->go_top();
  if (servers().FARMSERVER->eof()) {
    // The record is written in place: a change of the data root, begun before
    // the table is opened again, and only while the table is still empty.
    servers().FARMSERVER.reset();
    bool ok = true;
    {
      FolderChange change(told);
      std::string why;
      if (!change.begin(folder_set().DATAROOT, &why)) {
        *failure = error_notice(std::string(maintenance_farm_table_texts().append_failed) + "\r\n\r\n" + why);
        return {};
      }
      if (!IDSERVEROPEN(failure)) return {};
      DBSERVERR& farms = *servers().FARMSERVER;
      farms.set_deleted_hidden(true);
      farms.go_top();
      if (farms.eof()) {
        ok = farms.APPEND();
        for (const auto& [field, value] : base_farm_record()) ok = ok && farms.put_text(field, value);
        ok = ok && farms.commit();
      }
      servers().FARMSERVER.reset();
    }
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
  const NoticeFn also_settled = [settled](const Notice& n) {
    if (!settled) return;
    if (settled->empty()) *settled = n;
    else settled->text += "\r\n\r\n" + n.text;
  };
  if (!REFMATCRYPT(MatrixProgram::Maintenance, failure, also_settled)) {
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

namespace {

// Whether the open farm table holds a farm of the code, letter case aside.
// Folder names are looked up without regard to case (farm_folder_for,
// find_existing_path), so two codes that fold alike would share a folder.
bool code_in_table(DBSERVERR& farms, const std::string& code) {
  const std::string folded = fold_file_name(code);
  farms.set_deleted_hidden(true);
  for (farms.go_top(); !farms.eof(); farms.skip())
    if (fold_file_name(trim(farms.get_text("OPERCODE"))) == folded) return true;
  return false;
}

} // namespace

FarmCodeFault check_new_farm_code(std::string_view raw, Notice* failure) {
  const std::string code = trim(raw);
  if (code.empty()) return FarmCodeFault::Empty;
  if (!well_formed_farm_code(code)) return FarmCodeFault::Malformed;
  if (fold_file_name(code) == fold_file_name(kBaseFarm)) return FarmCodeFault::Taken;
  if (IDSERVEROPEN(failure)) {
    const bool taken = code_in_table(*servers().FARMSERVER, code);
    servers().FARMSERVER.reset();
    if (taken) return FarmCodeFault::Taken;
  }
  return FarmCodeFault::None;
}

namespace {

// A new farm in the making, as one change (common/folder_change.h) that holds
// the data root, OPERATIONS and the backup root from its first look to its
// last removal: the code is checked to be free (no farm of it in the farm
// table) inside the change, then its folder OPERATIONS/<code> with its Data
// folder and its backup folder <backup root>/<code> are made, each held as
// soon as it is made (a link in a folder's place, or another user's folder,
// is refused), then its feed-code table, the copies of the base farm's
// reference tables, and last its record in the farm table. A folder that was
// there already (left by an attempt killed before its record) is held from the
// start, settled and taken over. A failure at any step, the making of the
// folders included, removes what the attempt wrote and every folder it made,
// before the change lets go: no other program's attempt sees them half-made,
// and none removes what another fills.
class NewFarm {
public:
  NewFarm(const FarmDetails& details, std::string code, std::function<void(const std::string&)> status)
      : details_(details), code_(std::move(code)), status_(std::move(status)) {}

  // Makes the farm; false with box() saying why.
  bool make() {
    const FolderSet& f = folder_set();
    const fs::path ops = f.DATAROOT / "OPERATIONS", farm = ops / code_, kroot = kdata_dir(), backup = kroot / code_;
    // The base farm's tables are copied in one version, and nothing is told
    // while the folders are held (settled() is told after them).
    FolderChange change(settled_told());
    std::string why;
    if (!change.begin({{f.DATAROOT}, {ops}, {farm}, {kroot}, {backup}}, &why)) {
      // Another program holds the data root and this farm's folders: it is
      // making this very farm.
      if (change.busy() && written_elsewhere(f.DATAROOT) && (written_elsewhere(farm) || written_elsewhere(backup)))
        return refused("\"" + code_ + "\" işletmesini şu anda başka bir program oluşturuyor; biraz sonra tekrar "
                       "deneyiniz.");
      return refused(why);
    }
    Notice failure;
    if (!IDSERVEROPEN(&failure)) return refused(failure.text);
    const bool taken = code_in_table(*servers().FARMSERVER, code_);
    table_ = servers().FARMSERVER->path();
    servers().FARMSERVER.reset();
    if (taken) {
      box_ = {"Uyarı...", "Girilen işletme kodu mevcut!", MsgIcon::Information};
      return false;
    }
    const bool made = make_folders(&why) ? fill() : refused(why);
    if (!made) remove_what_was_made();
    // The holds of the folders made go before the change does.
    farm_held_.reset();
    roots_held_.reset();
    return made;
  }

  const std::vector<Notice>& settled() const { return settled_; }
  const Notice& box() const { return box_; }
  std::filesystem::path folder() const { return farm_.dir.path(); }

private:
  struct Folder {
    CheckedFolder dir;
    std::string name;
    bool made = false;
    std::vector<std::string> before;  // its names once the folders were made
  };

  NoticeFn settled_told() {
    return [this](const Notice& n) { settled_.push_back(n); };
  }

  // Each folder made within the change of its parent, and held (a change of
  // its own, within this one) before anything is made in it.
  bool make_folders(std::string* why) {
    if (!root_.dir.open(folder_set().DATAROOT, why) || !open(ops_, root_, "OPERATIONS", why) ||
        !open_root(kroot_, kdata_dir(), why) || !hold(roots_held_, {&ops_, &kroot_}, why) ||
        !open(farm_, ops_, code_, why) || !open(backup_, kroot_, code_, why) ||
        !hold(farm_held_, {&farm_, &backup_}, why) || !open(data_, farm_, "Data", why))
      return false;
    farm_.before = farm_.dir.names();
    backup_.before = backup_.dir.names();
    return true;
  }
  // Making a folder is a write into the folder that holds it: the file
  // layer's seams hear it so (a full disk, a test's fault).
  static bool made_now(const fs::path& folder, std::string* why) {
    if (const int e = io_step(io_testing::Step::Write, folder)) {
      if (why) *why = folder.string() + ": " + os_error_text(e);
      return false;
    }
    return true;
  }
  static bool open(Folder& m, const Folder& parent, const std::string& name, std::string* why) {
    m.name = name;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(parent.dir.path() / name, ec))) {
      if (!made_now(parent.dir.path() / name, why)) return false;
      m.made = true;
    }
    return m.dir.open_inside(parent.dir, name, why, true);
  }
  static bool open_root(Folder& m, const fs::path& folder, std::string* why) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
      if (!made_now(folder, why)) return false;
      m.made = true;
    }
    return m.dir.open(folder, why, true);
  }
  // Holds, in `held`, those of `folders` that this attempt made.
  bool hold(std::unique_ptr<FolderChange>& held, std::initializer_list<const Folder*> folders, std::string* why) {
    std::vector<FolderChange::Folder> made;
    for (const Folder* m : folders)
      if (m->made) made.push_back({m->dir.path()});
    if (made.empty()) return true;
    held = std::make_unique<FolderChange>(settled_told());
    return held->begin(std::move(made), why);
  }
  // What a failed attempt made goes, innermost first, before the change lets
  // go: the files it wrote into the farm's folders, then each folder it made
  // (once the hold whose lock file is in it is let go); a folder that holds
  // anything else stays.
  void remove_what_was_made() {
    for (const Folder* m : {&farm_, &backup_})
      if (m->dir.is_open())
        for (const std::string& name : m->dir.names())
          if (std::find(m->before.begin(), m->before.end(), name) == m->before.end()) m->dir.remove_file(name);
    const auto remove = [](const Folder& parent, const Folder& m) {
      if (m.made && parent.dir.is_open()) remove_folder_at(parent.dir.fd(), m.name, parent.dir.path() / m.name);
    };
    remove(farm_, data_);
    farm_held_.reset();
    remove(ops_, farm_);
    remove(kroot_, backup_);
    roots_held_.reset();
    remove(root_, ops_);
    if (kroot_.made) remove_folder(kroot_.dir.path());
  }

  // Within the change, the folders made: the files and the record.
  bool fill() {
    const FolderSet& f = folder_set();
    Notice failure;
    const NoticeFn settled = settled_told();
    if (!CREAISLFKODDBF(farm_.dir.path() / (code_ + ".DBF"), &failure, settled)) return refused(failure.text);

    // The farm's own copies, then those of its backup folder, each put in
    // place as one set; a table the base farm lacks the farm lacks too (an
    // editor makes it when it is opened).
    std::vector<TableCopy> own, kept;
    for (const char* name : kReferenceTables) {
      const fs::path source = f.DATAROOT / name;
      if (!file_there(source)) {
        missing_.push_back(name);
        continue;
      }
      own.push_back({source, farm_.dir.path() / name});
      kept.push_back({source, backup_.dir.path() / name});
    }
    std::size_t failed = 0;
    std::string why;
    if (!copy_tables_whole(own, &failed, &why, settled, "new_farm")) {
      if (failed >= own.size()) return refused(why);
      line(own[failed].source.string() + " DBF kopyalanamadı...");
      return refused(own[failed].target.filename().string() + " dosyası kopyalanamadı...\r\n\r\n" + why);
    }
    for (const char* name : kReferenceTables)
      line(lacks(name) ? std::string(name) + " DBF dosyası bulunamadı..."
                       : (f.DATAROOT / name).string() + " DBF'ye ait dosya başarıyla kopyalandı...");
    if (!copy_tables_whole(kept, &failed, &why, settled)) {
      if (failed >= kept.size()) return refused(why);
      return refused(kept[failed].target.filename().string() + " dosyası " + backup_.dir.path().string() +
                     " yedek klasörüne kopyalanamadı...\r\n\r\n" + why);
    }

    // The record, last: a farm is listed only whole. The farm table with it is
    // made beside the live one and put in its place only when complete, so a
    // full or broken disk leaves the table as it was, never a blank or
    // half-written record.
    TableStatus st;
    const bool recorded = replace_table_file(table_, TableStart::Copy, ISLTMLRDBFSTRUCT(), [&](DbfTable& farms) {
      if (!farms.append()) return false;
      for (std::size_t i = 0; i < details_.size(); ++i)
        if (!farms.put_text(farm_fields()[i], i == 0 ? code_ : trim_right(details_[i]))) return false;
      return farms.commit();
    }, &st);
    if (!recorded) {
      why = st.os_error ? os_error_text(st.os_error) : st.text();
      box_ = error_notice("İşletme kaydı yapılamadı! Sonra tekrar deneyin..." +
                          (why.empty() ? std::string() : "\r\n\r\n" + why));
      return false;
    }
    std::string text = "\"" + code_ + "\" işletmesi oluşturuldu.\r\n";
    for (const char* name : kReferenceTables)
      text += "\r\n" + std::string(name) + (lacks(name) ? " dosyası bulunamadı..." : " dosyası başarıyla kopyalandı...");
    box_ = missing_.empty() ? Notice{"Bilgi...", text, MsgIcon::Information}
                            : Notice{"Uyarı...", text, MsgIcon::Exclamation};
    return true;
  }

  bool refused(const std::string& why) {
    box_ = error_notice(why + "\r\n\r\n\"" + code_ + "\" işletmesi oluşturulmadı.");
    return false;
  }
  void line(const std::string& text) const {
    if (status_) status_(text);
  }
  bool lacks(const char* name) const { return std::find(missing_.begin(), missing_.end(), name) != missing_.end(); }

  const FarmDetails& details_;
  std::string code_;
  std::function<void(const std::string&)> status_;
  Folder root_, ops_, farm_, data_, kroot_, backup_;
  // The holds of the folders this attempt made: OPERATIONS and the backup
  // root, then the farm's folder and its backup folder.
  std::unique_ptr<FolderChange> roots_held_, farm_held_;
  fs::path table_;  // the farm table
  std::vector<std::string> missing_;
  std::vector<Notice> settled_;
  Notice box_;
};

} // namespace

bool YENIISLETME(const FarmDetails& details, const NoticeFn& tell,
                 const std::function<void(const std::string&)>& status) {
  const std::string code = trim(details[0]);
  if (!well_formed_farm_code(code)) return false;
  // Every wait of the command for another program shares one allowance.
  const SaveWaits waits;
  NewFarm farm(details, code, status);
  const bool made = farm.make();
  for (const Notice& n : farm.settled()) pass_on(tell, n);
  pass_on(tell, farm.box());
  if (!made) return false;

  // The new farm is the open farm, also when its matrix could not be ciphered
  // (the notice says why): the matrix editor creates a missing matrix.
  FolderSet& f = folder_set();
  f.MOREFARMS = true;
  f.FARMFOLDER = farm.folder();
  f.FARMCODE = code;
  f.DATAFOLDER = farm.folder() / "Data";
  SETISLPATH();
  Notice failure;
  if (!REFMATCRYPT(MatrixProgram::Maintenance, &failure, tell)) pass_on(tell, failure);
  state().FARMOPEN = true;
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

bool write_base_farm(const FarmDetails& details, Notice* failure, const NoticeFn& told) {
  // Written in place: a change of the data root, begun before the table is opened.
  FolderChange change(told);
  std::string held;
  if (!change.begin(folder_set().DATAROOT, &held)) {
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

bool CREAISLFKODDBF(const fs::path& table, Notice* failure, const NoticeFn& told) {
  FolderChange change(told);
  std::string why;
  if (!change.begin(table.parent_path(), &why))
    return failed(failure, error_notice("Karma yem kodu veritabanı oluşturma başarısız...\r\n\r\n" + why));
  if (!feed_code_table_made(table, failure)) return false;
  fs::path index = table;
  index.replace_filename(table.stem().string() + "X.CDX");
  if (name_taken(index)) return true;
  return index_feed_codes(table, index, "İşletme karma yem kodu (" + table.filename().string() + ") dosyası açılamadı!",
                          "İndeks dosyası oluşturma başarısız!", failure);
}

bool CREATEMISLFKODDBF(Notice* failure, const NoticeFn& told) {
  const FolderSet& f = folder_set();
  const fs::path table = f.DATAROOT / "ZVAFEEDKOD.DBF";
  const fs::path index = f.DATAROOT / "FEEDKODX.CDX";
  FolderChange change(told);
  std::string why;
  if (!change.begin(f.DATAROOT, &why))
    return failed(failure, error_notice("Karma yem kodları veritabanı oluşturulamadı...\r\n\r\n" + why));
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
