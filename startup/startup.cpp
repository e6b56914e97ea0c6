#include "startup/startup.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <system_error>

#include "shared_tables/cipher_server.h"
#include "shared_tables/farm_table.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/settled_sets.h"
#include "shared_tables/openers.h"
#include "common/system_functions.h"
#include "common/turkish_text.h"
#include "common/work_folder.h"
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "formula/set_file.h"
#include "shared_tables/user_table.h"
#include "platform/checked_folder.h"
#include "platform/file_guard.h"
#include "platform/folder_lock.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/message_service.h"
#include "platform/replace_set.h"
#include "platform/session.h"
#include "platform/settings.h"

namespace zeva::startup {

namespace fs = std::filesystem;

ShellState& state() { return session().part<ShellState>(); }

bool check_single_instance(Notice* failure) {
  if (!ALREADYRUNNING(kInstanceName)) return true;
  return failed(failure, {"Uyarı...",
                          "ZEVA_Tuvo 1.2 programı sisteminizde halen çalışıyor.\r\nGörev çubuğunda olabilir.",
                          MsgIcon::Exclamation});
}

bool check_settings_file(Notice* failure) {
  std::string why;
  if (settings_readable(&why)) return true;
  return failed(failure, {"Hata...", "Program ayarları okunamıyor!\r\n\r\n" + why, MsgIcon::Stop});
}

bool program_folder_setting(fs::path* folder, Notice* failure) {
  if (!check_settings_file(failure)) return false;
  const std::string prog = trim(read_setting("QENpath"));
  if (prog.empty())
    return failed(failure, {"Hata...",
                            "Program tam kurulu değil!\r\n\r\nÖnce CD/Flash Disk'ten ZVA_Tuvo12-setup.EXE ile "
                            "programı kurunuz.",
                            MsgIcon::Stop});
  if (!fs::path(prog).is_absolute())
    return failed(failure, {"Hata...",
                            "Program ayarlarındaki program klasörü (QENpath) göreli bir yol: \"" + prog +
                                "\"!\r\n\r\n" + settings_file().string() +
                                " dosyasında program klasörü tam yoluyla (\"/\" ile başlayarak) yazılmalıdır.",
                            MsgIcon::Stop});
  *folder = prog;
  return true;
}

bool read_folders(Notice* failure) {
  FolderSet& f = folder_set();
  fs::path prog;
  if (!program_folder_setting(&prog, failure)) return false;
  f.PROGFOLDER = prog;
  f.DATAROOT = documents_dir() / kDataRootName;
  f.DATAFOLDER = f.DATAROOT / "Data";
  f.FARMCODE.clear();
  f.FARMFOLDER.clear();
  formula::load_matsource_setting();
  return true;
}

std::string startup_search_path() {
  const FolderSet& f = folder_set();
  return f.STARTPATH + ";" + f.PROGFOLDER.string() + ";" + f.DATAROOT.string() + ";" +
         f.DATAFOLDER.string() + ";" + (f.PROGFOLDER / "PDF_Data").string();
}

void CREADEFYEDDIRS() {
  // The backup root lies in the home; the base farm's backup folder is made in
  // a change of the root.
  make_folder(kdata_dir());
  CheckedFolder backups;
  std::string ignored;
  open_work_folder(backups, kdata_dir() / kBackupSubfolder, &ignored);
}

bool APP_INITIALIZE(const NoticeFn& tell) {
  FolderSet& f = folder_set();
  const char* path = std::getenv("PATH");
  f.STARTPATH = path ? path : "";
  f.SEARCHPATH = startup_search_path();
  Notice failure;
  if (!KONTPWDBF(&failure)) {
    pass_on(tell, failure);
    return false;
  }
  // The farm table lies in the data root; on a first start the root does not
  // exist yet and the table could not be made. (It lies in the documents
  // folder.) Its Data is made in a change of the root.
  make_folders(f.DATAROOT);
  CheckedFolder data;
  std::string ignored;
  open_work_folder(data, f.DATAFOLDER, &ignored, tell);
  ISISLETMEEXIST(formulation_farm_table_texts(), &failure, tell);
  pass_on(tell, failure);
  CREADEFYEDDIRS();
  return true;
}

Notice cannot_start_notice() {
  return {"Uyarı...", "ZEVA_Tuvo 1.2 programı başlatılamadı!\r\nSonra tekrar deneyin...", MsgIcon::Exclamation};
}

StartOutcome start_program(const NoticeFn& tell) {
  // The tables the start opens wait for other programs within one allowance.
  const SaveWaits waits;
  Notice failure;
  if (!check_single_instance(&failure)) {
    pass_on(tell, failure);
    return StartOutcome::AlreadyRunning;
  }
  if (!read_folders(&failure)) {
    pass_on(tell, failure);
    return StartOutcome::NotInstalled;
  }
  if (!APP_INITIALIZE(tell)) {
    pass_on(tell, cannot_start_notice());
    return StartOutcome::CannotStart;
  }
  return StartOutcome::Ready;
}

std::vector<std::string> farm_codes(bool* opened, Notice* failure) {
  std::vector<std::string> codes;
  const bool ok = IDSERVEROPEN(failure);
  if (opened) *opened = ok;
  if (!ok) return codes;
  DBSERVERR& farms = *servers().FARMSERVER;
  for (farms.go_top(); !farms.eof(); farms.skip()) codes.push_back(trim(farms.get_text("OPERCODE")));
  servers().FARMSERVER.reset();
  // The farms as read now, also when the start could not read the table.
  folder_set().MOREFARMS = std::count_if(codes.begin(), codes.end(), [](const std::string& c) { return !c.empty(); }) > 1;
  return codes;
}

fs::path farm_backup_folder(const std::string& farm_code) {
  return kdata_dir() / (farm_code == kBaseFarm ? std::string(kBackupSubfolder) : farm_code);
}

std::string unsettled_farm_text(const std::string& why) {
  return "İşletme veritabanı dosyaları kullanılamıyor!\r\n\r\n" + why;
}

namespace {

// The folders a settling at the log-on could not lock: those another
// program's change held past the allowance, and those whose lock cannot be
// had at all (its lock file, a file system without locks; the data folder
// refused as a link or another user's), with their words.
struct Unlocked {
  std::vector<std::string> busy, cannot;
};

// What a settling at the log-on that did not go through comes to. A folder
// whose lock another program's change holds past the allowance is not settled
// now: its words go into unlocked->busy, and the next settling tries again; one
// whose lock cannot be had goes into unlocked->cannot. False, with `why` in
// *error, when the folder was refused (a link, another user's) or its settling
// failed.
bool unless_locked(bool settled, FolderChange::Failure failure, const std::string& why, Unlocked* unlocked,
                   std::string* error) {
  if (settled) return true;
  if (failure == FolderChange::Failure::Busy) unlocked->busy.push_back(why);
  else if (failure == FolderChange::Failure::CannotLock) unlocked->cannot.push_back(why);
  else return *error = why, false;
  return true;
}

// Settles a folder of tables (a change of its own, FolderChange); what it
// finished is added to *settled, when given. A folder that is not there has
// nothing to settle. See unless_locked.
bool settle_tables(const fs::path& folder, Unlocked* unlocked, std::string* error,
                   std::vector<SettledSet>* settled = nullptr) {
  Settling how = tables_settling();
  how.retried = true;
  FolderChange change;
  std::string why;
  const bool ok = change.begin({{folder, FolderChange::Use::Write, how}}, &why);
  const std::vector<SettledSet> done = change.take_settled();
  if (settled) settled->insert(settled->end(), done.begin(), done.end());
  return unless_locked(ok, change.failure(), why, unlocked, error);
}

} // namespace

bool settle_farm_folders(const std::string& farm_code, const fs::path& farm_folder, std::string* error,
                         std::string* settled, std::vector<WaitingSave>* waiting, std::vector<SettledSet>* sets,
                         std::string* busy, std::string* unlockable) {
  // The settlings wait for other programs' changes of their folders and saves
  // of the files they put within one allowance, as the waits of one save do.
  const SaveWaits waits;
  // The farm's folders and the work folder hold tables, and may hold a user's
  // files too: a temporary of what is no table is the user's and stays. (The
  // list reports in the work folder are written again whole, and their
  // writer removes what a killed write of them left.)
  Unlocked held;
  std::string ignored;
  settle_tables(folder_set().DATAROOT / "Temp_Data", &held, &ignored);
  std::vector<SettledSet> backups, tables, saves;
  const fs::path backup_folder = farm_backup_folder(farm_code);
  settle_tables(backup_folder, &held, &ignored, &backups);
  // A set's save that died half-way (opening the set settles it too). One
  // that cannot be finished blocks nothing else: it is said, and tried again.
  // Another program changing the folder now is no save left half-way: it is
  // told as busy, and the next settling here ends what a dead one left.
  const fs::path data_folder = farm_folder / "Data";
  std::string unsettled;
  {
    std::string why;
    FolderChange::Failure failure = FolderChange::Failure::None;
    const bool settled_data = formula::settle_data_folder(data_folder, &why, &saves, waiting, {}, {}, true, &failure);
    // A data folder refused as such (a link, another user's) holds nothing
    // half-done that is known: it is told as what it is, for the user to mend.
    if (!settled_data && failure == FolderChange::Failure::Refused)
      held.cannot.push_back(why + " Bu klasördeki formüller ve setler açılıp okunabilir, ama kaydedilemez; yerine bu "
                                  "kullanıcının gerçek bir klasörünü koyunuz.");
    else if (!unless_locked(settled_data, failure, why, &held, &unsettled))
      unsettled = "Veri klasöründe yarıda kalmış bir set kaydı şimdilik sonuçlandırılamadı; programın ya da bir "
                  "setin bir sonraki açılışında yeniden denenecek.\r\n" + unsettled;
  }
  const bool ok = settle_tables(farm_folder, &held, error, &tables);
  if (settled) {
    *settled = settled_sets_text(farm_folder, tables);
    for (const std::string& more :
         {settled_sets_text(backup_folder, backups), settled_sets_text(data_folder, saves), unsettled})
      if (!more.empty()) *settled += (settled->empty() ? "" : "\r\n\r\n") + more;
  }
  if (sets)
    for (std::vector<SettledSet>* told : {&tables, &backups, &saves}) sets->insert(sets->end(), told->begin(), told->end());
  if (busy) {
    busy->clear();
    for (const std::string& words : held.busy)
      *busy += (busy->empty() ? "" : "\r\n\r\n") + words +
               " Klasörde yarıda kalmış bir işlem varsa daha sonra sonuçlandırılacak.";
  }
  if (unlockable) {
    unlockable->clear();
    for (const std::string& words : held.cannot) *unlockable += (unlockable->empty() ? "" : "\r\n\r\n") + words;
  }
  return ok;
}

Notice settled_farm_notice(const std::string& settled, const std::vector<SettledSet>& sets, const std::string& busy,
                           const std::string& unlockable) {
  if (settled.empty() && busy.empty() && unlockable.empty()) return {};
  std::string more = busy;
  if (!unlockable.empty()) more += (more.empty() ? "" : "\r\n\r\n") + unlockable;
  // Only folders another program held: nothing of theirs is known, and no
  // program is said to have stopped. A folder that cannot be locked at all
  // is the user's to mend.
  if (settled.empty())
    return unlockable.empty() ? Notice{"Bilgi...", more, MsgIcon::Information} : Notice{"Uyarı...", more, MsgIcon::Exclamation};
  Notice notice = settled_sets_notice(settled, sets);
  if (!more.empty()) notice.text += "\r\n\r\n" + more;
  return notice;
}

bool choose_farm(std::string_view farm_code, Notice* failure, Notice* settled, std::vector<WaitingSave>* waiting) {
  FolderSet& f = folder_set();
  const std::string code = trim(farm_code);
  const fs::path folder = farm_folder_for(f.DATAROOT, code);
  if (folder.empty()) return failed(failure, path_name_refusal(code));
  std::string why, done, busy, unlockable;
  std::vector<SettledSet> told;
  const bool ok = settle_farm_folders(code, folder, &why, &done, waiting, &told, &busy, &unlockable);
  if (settled) *settled = settled_farm_notice(done, told, busy, unlockable);
  if (!ok) return failed(failure, {"Hata...", unsettled_farm_text(why), MsgIcon::Stop});
  f.FARMCODE = code;
  f.FARMFOLDER = folder;
  if (code != kBaseFarm) {
    f.DATAFOLDER = folder / "Data";
    SETISLPATH();
  }
  return true;
}

CommandLineFile command_line_file(const std::vector<std::string>& argv) {
  CommandLineFile result;
  std::string text = trim(GETCOMANDLINE(argv));
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  else if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (text.empty()) return result;
  result.path = fs::path(text);
  const std::string tail = text.size() >= 4 ? TRUPPERXQ(text.substr(text.size() - 4)) : std::string();
  if (tail == ".QXD") result.kind = CommandLineKind::SingleMix;
  else if (tail == ".QEN") result.kind = CommandLineKind::MultiMix;
  return result;
}

bool save_setting_reported(std::string_view name, std::string_view value, Notice* failure) {
  std::string error;
  if (write_setting(name, value, &error)) return true;
  return failed(failure, {"Hata...",
                          "Ayar kaydedilemedi (" + std::string(name) + ")!\r\n\r\n" + (error.empty() ? "?" : error),
                          MsgIcon::Stop});
}

bool ACTMATKAYCONT(bool reference_matrix, Notice* failure) {
  if (!save_setting_reported("QENrmdo", reference_matrix ? "1" : "0", failure)) return false;
  formula::reader().MATSOURCEFLAG = reference_matrix;
  return true;
}

std::string format_screen_rect(ScreenRect r) {
  if (r.x < 0) r.x = 0;
  if (r.y < 0) r.y = 0;
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

bool parse_screen_rect(std::string_view text, ScreenRect* r) {
  int v[4] = {0, 0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    std::size_t end = text.find(',', start);
    if ((i < 3) != (end != std::string_view::npos)) return false;
    if (end == std::string_view::npos) end = text.size();
    const std::string piece = trim(text.substr(start, end - start));
    if (piece.empty()) return false;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v[i]);
    if (ec != std::errc() || p != piece.data() + piece.size()) return false;
    start = end + 1;
  }
  if (v[2] <= 0 || v[3] <= 0) return false;
  *r = ScreenRect{v[0], v[1], v[2], v[3]};
  return true;
}

} // namespace zeva::startup
