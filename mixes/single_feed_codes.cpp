// The farm's feed-code table as single-mix mode uses it: the combo list, the
// code of a data file, registration, cleaning and the start-up check.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "shared_tables/feed_code_table.h"
#include "common/file_functions.h"
#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "shared_tables/openers.h"
#include "common/turkish_text.h"
#include "mixes/single_mix.h"

namespace zeva::mixes {

namespace {

constexpr std::size_t kCodeWidth = 15;

void close_fk() {
  if (servers().FKSERVER) servers().FKSERVER->close();
  servers().FKSERVER.reset();
}

// Runs an opener and tells the notice of its failure.
bool open_told(bool (*open)(Notice*), const NoticeFn& tell) {
  Notice failure;
  const bool ok = open(&failure);
  pass_on(tell, failure);
  return ok;
}

// Opens the table quietly when it is missing (the callers treat that as empty).
bool open_fk(const NoticeFn& tell) {
  const FeedCodeNames names = feed_code_names();
  std::error_code ec;
  if (names.valid && !std::filesystem::exists(names.table, ec)) return false;
  return open_told(FKDATAFOPEN, tell);
}

// A change of the open farm's feed-code table's folder; a refusal is told (no
// lock is held when it fails).
bool begin_codes_change(FolderChange& change, const NoticeFn& tell) {
  Notice failure;
  if (begin_feed_code_change(change, feed_code_folder(), &failure)) return true;
  pass_on(tell, failure);
  return false;
}

Notice append_failed_notice() {
  return info_notice("Uyarı...", "Karma Yem Kodları veritabanına kayıt ekleme başarısız!\r\n\r\nSonra tekrar deneyiniz...");
}

std::string entry_text(int number, const std::string& code) {
  char num[16];
  std::snprintf(num, sizeof num, "%2d", number);
  return "   " + std::string(num) + ".- " + code;
}

} // namespace

ComboEntries GETFKODLIST(const NoticeFn& tell) {
  ComboEntries list;
  if (!open_fk(tell)) return list;
  list.emplace_back(kComboPlaceholder, kComboPlaceholder);
  DBSERVERR& t = *servers().FKSERVER;
  int k = 0;
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    list.emplace_back(entry_text(++k, trim(t.get_text("FEED_KOD"))), trim(t.get_text("DATA_FNAME")));
  }
  close_fk();
  return list;
}

std::string combo_code(const std::string& shown) {
  const auto p = shown.find(".- ");
  return p == std::string::npos ? std::string() : shown.substr(p + 3);
}

int combo_number(const std::string& shown) {
  const auto p = shown.find('.');
  if (p == std::string::npos) return 0;
  const std::string n = trim(shown.substr(0, p));
  if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(n);
}

std::pair<std::string, std::string> next_combo_entry(const ComboEntries& list, const std::string& code,
                                                      const std::string& file) {
  int number = 1;
  if (!list.empty() && list.back().first != kComboPlaceholder) number = combo_number(list.back().first) + 1;
  return {entry_text(number, trim_right(code)), file};
}

long combo_find(const ComboEntries& list, const std::string& code) {
  const std::string want = TRUPPERXQ(trim(code));
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].first != kComboPlaceholder && TRUPPERXQ(combo_code(list[i].first)) == want) return static_cast<long>(i);
  return -1;
}

std::string KODBUL(const fs::path& path, const NoticeFn& tell) {
  if (!open_fk(tell)) return {};
  const std::string file = TRUPPERXQ(GETFILENAME(path.string()));
  std::string code;
  DBSERVERR& t = *servers().FKSERVER;
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    if (TRUPPERXQ(trim(t.get_text("DATA_FNAME"))) == file) {
      code = trim(t.get_text("FEED_KOD"));
      break;
    }
  }
  close_fk();
  return code;
}

namespace {

// The code as the table holds it: cut to its field, padded.
std::string padded_code(const std::string& code) {
  std::string padded = code.substr(0, std::min(code.size(), kCodeWidth));
  padded.resize(kCodeWidth, ' ');
  return padded;
}

// Looks for `code` in the open table: Free, Registered (for the very file
// `same` takes), or Taken (the box in *said).
enum class CodeFound { Free, Registered, Taken };
CodeFound find_code(DBSERVERR& t, const std::string& code, const SameRegistration& same, Notice* said) {
  const std::string key = TRUPPERXQ(trim(padded_code(code)));
  // A scan, not the index: the index need not be on the upper case.
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted() || TRUPPERXQ(trim(t.get_text("FEED_KOD"))) != key) continue;
    if (same && same(trim(t.get_text("DATA_FNAME")))) return CodeFound::Registered;
    if (said)
      *said = info_notice("Uyarı...", trim(padded_code(code)) + " kodu mevcut...\r\n\r\nLütfen bu kodu değiştiriniz...");
    return CodeFound::Taken;
  }
  return CodeFound::Free;
}

} // namespace

bool feed_code_free(const std::string& code, const SameRegistration& same, bool* registered, Notice* said) {
  if (!FKDATAFOPEN(said)) return false;
  const CodeFound found = find_code(*servers().FKSERVER, code, same, said);
  close_fk();
  if (registered) *registered = found == CodeFound::Registered;
  return found != CodeFound::Taken;
}

bool register_feed_code(const std::string& code, const std::string& feed_name, const std::string& file_name,
                        const SameRegistration& same, std::uint32_t* added, Notice* said) {
  if (added) *added = 0;
  if (!FKDATAFOPEN(said)) return false;
  const std::string padded = padded_code(code);
  DBSERVERR& t = *servers().FKSERVER;
  if (const CodeFound found = find_code(t, code, same, said); found != CodeFound::Free) {
    close_fk();
    return found == CodeFound::Registered;
  }
  if (!t.APPEND()) {
    close_fk();
    if (said) *said = append_failed_notice();
    return false;
  }
  const std::uint32_t record = t.recno();
  const bool written = t.put_text("FEED_KOD", padded) && t.put_text("FEED_NAME", feed_name) &&
                       t.put_text("DATA_FNAME", file_name) && t.commit();
  if (t.order_count() > 0) t.reindex();
  close_fk();
  if (!written) {
    // A record half written is no registration.
    Notice ignored;
    unregister_feed_code(record, &ignored);
    if (said) *said = append_failed_notice();
    return false;
  }
  if (added) *added = record;
  return true;
}

bool unregister_feed_code(std::uint32_t record, Notice* said) {
  if (!FKDATAFOPEN(said)) return false;
  DBSERVERR& t = *servers().FKSERVER;
  // Packed away at once: the unique index would keep a deleted record's code
  // in place of a later record's.
  bool ok = t.go_to(record) && !t.eof() && t.delete_record() && t.pack();
  if (ok && t.order_count() > 0) ok = t.reindex();
  ok = t.commit() && ok;
  close_fk();
  if (!ok && said)
    *said = info_notice("Uyarı...", "Karma Yem Kodları veritabanından kayıt silme başarısız!\r\n\r\nSonra tekrar deneyiniz...");
  return ok;
}

bool ADDFEEDKOD(const std::string& code, const std::string& feed_name, const std::string& file_name,
                const NoticeFn& tell) {
  Notice said;
  bool ok = false;
  {
    FolderChange change(tell);
    if (!begin_codes_change(change, tell)) return false;
    ok = register_feed_code(code, feed_name, file_name, {}, nullptr, &said);
  }
  pass_on(tell, said);
  return ok;
}

namespace {

// A record to go: no code, or a data file that is not in the data folder.
bool stale_record(const std::string& code, const std::string& file) {
  std::error_code ec;
  const bool missing = !file.empty() && (!is_single_name(file) ||
                                         !std::filesystem::exists(folder_set().DATAFOLDER / file, ec));
  return code.empty() || missing;
}

} // namespace

void CODEANDDFCONT(const NoticeFn& tell, const AskFn& ask) {
  if (!open_fk(tell)) return;
  DBSERVERR& t = *servers().FKSERVER;
  std::vector<std::pair<std::string, std::string>> stale;  // code, file
  std::string listed;
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    const std::string code = trim(t.get_text("FEED_KOD"));
    const std::string file = trim(t.get_text("DATA_FNAME"));
    if (stale_record(code, file)) {
      stale.emplace_back(code, file);
      listed += "\r\n" + (code.empty() ? std::string("(kodsuz)") : code) + " - " + file;
    }
  }
  close_fk();
  if (stale.empty()) return;
  // Registrations are the user's: they go only when the user agrees.
  if (!asked_yes(ask, {"Uyarı...",
                       "Veri dosyası bulunamayan veya kodu boş kayıtlar var:" + listed +
                           "\r\n\r\nBu kayıtlar Karma Yem Kodları listesinden silinsin mi?",
                       MsgIcon::Question}))
    return;
  Notice said;
  {
    FolderChange change(tell);
    if (!begin_codes_change(change, tell)) return;
    // The records listed go as the table holds them now: another program may
    // have changed it while the question waited (a pack moves records; a file
    // may have come back).
    if (!FKDATAFOPEN(&said)) {
      change.end();
      pass_on(tell, said);
      return;
    }
    DBSERVERR& u = *servers().FKSERVER;
    bool marked = false;
    for (u.go_top(); !u.eof(); u.skip()) {
      if (u.deleted()) continue;
      const std::pair<std::string, std::string> record{trim(u.get_text("FEED_KOD")), trim(u.get_text("DATA_FNAME"))};
      if (std::find(stale.begin(), stale.end(), record) == stale.end() || !stale_record(record.first, record.second))
        continue;
      marked = u.delete_record() || marked;
    }
    if (marked) {
      u.pack();
      if (u.order_count() > 0) u.reindex();
      u.commit();
    }
    close_fk();
  }
}

bool ISFKODEXIST(const std::string& code, const NoticeFn& tell) {
  if (!open_told(FKDATAFOPEN, tell)) return false;
  const std::string key = TRUPPERXQ(trim(code.substr(0, std::min(code.size(), kCodeWidth))));
  bool found = false;
  DBSERVERR& t = *servers().FKSERVER;
  for (t.go_top(); !t.eof() && !found; t.skip())
    found = !t.deleted() && TRUPPERXQ(trim(t.get_text("FEED_KOD"))) == key;
  close_fk();
  if (found) pass_on(tell, info_notice("Uyarı...", "Girilen kod mevcut!\r\n\r\nLütfen bu kodu değiştiriniz..."));
  return found;
}

bool ISDADIMEVCUT(const std::string& file_name, const NoticeFn& tell) {
  if (!open_told(FKDATAFOPEN, tell)) return false;
  const std::string key = TRUPPERXQ(trim(file_name));
  bool found = false;
  DBSERVERR& t = *servers().FKSERVER;
  for (t.go_top(); !t.eof() && !found; t.skip())
    found = !t.deleted() && TRUPPERXQ(trim(t.get_text("DATA_FNAME"))) == key;
  close_fk();
  if (found)
    pass_on(tell, info_notice("Uyarı...", "Girilen dosya adı mevcut...\r\n\r\nLütfen dosya adını değiştiriniz..."));
  return found;
}

std::string feed_code_as_typed(const std::string& text) {
  std::string s = trim(text);
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

std::string file_name_to_test(const std::string& text) {
  const std::string s = CHRCONT(trim(text));
  return s.empty() ? s : s + ".QXD";
}

std::vector<std::pair<std::string, int>> animal_type_list(const NoticeFn& tell) {
  std::vector<std::pair<std::string, int>> list;
  if (!open_told(HTKDATAFOPEN, tell)) return list;
  list.emplace_back("< Hayvan türü seçiniz >", 0);
  DBSERVERR& t = *servers().HTKSERVER;
  for (t.go_top(); !t.eof(); t.skip())
    if (!t.deleted()) list.emplace_back(trim(t.get_text("HTNAME")), whole_number_in(t.get_number("KOD"), 0, 999).value_or(0));
  t.close();
  servers().HTKSERVER.reset();
  return list;
}

bool unregistered_code_rows(std::vector<CodeRow>* rows, const NoticeFn& tell) {
  rows->clear();
  if (!open_told(FKDATAFOPEN, tell)) return false;
  std::vector<std::string> registered;
  DBSERVERR& t = *servers().FKSERVER;
  for (t.go_top(); !t.eof(); t.skip()) {
    if (t.deleted()) continue;
    const std::string code = trim(t.get_text("FEED_KOD"));
    const std::string name = trim(t.get_text("FEED_NAME"));
    const std::string file = trim(t.get_text("DATA_FNAME"));
    if (file.empty()) continue;
    registered.push_back(TRUPPERXQ(file));
    if (!code.empty() && !name.empty()) continue;
    rows->push_back({code, name, file, t.recno()});
  }
  close_fk();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder_set().DATAFOLDER, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file(ec) && is_data_file_path(name)) files.push_back(name);
  }
  std::sort(files.begin(), files.end());
  for (const std::string& f : files)
    if (std::find(registered.begin(), registered.end(), TRUPPERXQ(f)) == registered.end()) rows->push_back({"", "", f, 0});
  return true;
}

int save_code_rows(const std::vector<CodeRow>& rows, const NoticeFn& tell) {
  std::vector<Notice> said;
  int written = 0;
  {
    FolderChange change(tell);
    if (!begin_codes_change(change, tell)) return -1;
    Notice failure;
    if (!FKDATAFOPEN(&failure)) {
      change.end();
      pass_on(tell, failure);
      return -1;
    }
    DBSERVERR& t = *servers().FKSERVER;
    std::vector<std::pair<std::string, std::uint32_t>> taken;  // code, record
    for (t.go_top(); !t.eof(); t.skip())
      if (!t.deleted()) taken.emplace_back(TRUPPERXQ(trim(t.get_text("FEED_KOD"))), t.recno());
    // The record of a row's file as the table holds it now: the one listed,
    // unless another program's change has moved it since.
    const auto holds_file = [&](const CodeRow& r) {
      return !t.eof() && !t.deleted() && TRUPPERXQ(trim(t.get_text("DATA_FNAME"))) == TRUPPERXQ(r.DATA_FNAME);
    };
    const auto record_of = [&](const CodeRow& r) -> std::uint32_t {
      if (r.record > 0 && t.go_to(r.record) && holds_file(r)) return r.record;
      for (t.go_top(); !t.eof(); t.skip())
        if (holds_file(r)) return t.recno();
      return 0;
    };
    for (const CodeRow& r : rows) {
      const std::string code = feed_code_as_typed(r.FEED_KOD);
      if (code.empty()) continue;
      const std::string key = TRUPPERXQ(code);
      const std::uint32_t record = record_of(r);
      // Taken by another record (a record keeps its own code).
      const bool clash = std::any_of(taken.begin(), taken.end(), [&](const auto& e) {
        return e.first == key && (record == 0 || e.second != record);
      });
      if (clash) {
        said.push_back(info_notice("Uyarı...", "Bu karma yem kodu mevcut!\r\n\r\n" + code + " - " + r.DATA_FNAME));
        continue;
      }
      // An incomplete record is completed, so the table never holds the file twice.
      const bool placed = record > 0 ? t.go_to(record) && !t.eof() : t.APPEND();
      if (!placed) continue;
      if (t.put_text("FEED_KOD", code) && t.put_text("FEED_NAME", trim(r.FEED_NAME)) &&
          t.put_text("DATA_FNAME", r.DATA_FNAME)) {
        taken.emplace_back(key, t.recno());
        ++written;
      }
    }
    if (t.order_count() > 0) t.reindex();
    t.commit();
    close_fk();
  }
  for (const Notice& n : said) pass_on(tell, n);
  return written;
}

std::vector<DetailRow> farm_feed_detail_rows(const std::string& data_file_name, const NoticeFn& tell) {
  std::vector<std::string> farm, feed;
  if (open_told(IDSERVEROPEN, tell)) {
    DBSERVERR& t = *servers().FARMSERVER;
    for (t.go_top(); !t.eof(); t.skip())
      if (!t.deleted() && trim(t.get_text("OPERCODE")) == folder_set().FARMCODE) break;
    // At the end of file the fields read empty.
    auto field = [&](const char* name) { return t.eof() ? std::string() : t.get_text(name); };
    farm = {"İşletme kodu: " + field("OPERCODE"), "İşletmeci: " + field("PRODUCER"), "Adres-1: " + field("ADRESS1"),
            "Adres-2: " + field("ADRESS2"),       "Adres-3: " + field("ADRESS3"),    "Posta kodu: " + field("POSTCODE"),
            "Tel: " + field("TELNUMBR"),          "Fax: " + field("FAXNUMBR"),       "e-mail: " + field("EMAIL")};
    t.close();
    servers().FARMSERVER.reset();
  }
  if (open_fk(tell)) {
    DBSERVERR& t = *servers().FKSERVER;
    for (t.go_top(); !t.eof(); t.skip()) {
      if (t.deleted() || trim(t.get_text("DATA_FNAME")) != data_file_name) continue;
      feed.push_back("Karma yem kodu: " + trim(t.get_text("FEED_KOD")));
      feed.push_back("Karma yem adı: " + trim(t.get_text("FEED_NAME")));
      feed.push_back("Dosya adı: " + trim(t.get_text("DATA_FNAME")));
    }
    close_fk();
  }
  if (feed.empty()) feed.push_back("Bu karma yemin kaydı Yok...");
  std::vector<DetailRow> rows;
  for (std::size_t i = 0; i < std::max(farm.size(), feed.size()); ++i) {
    std::string num = std::to_string(i + 1);
    if (num.size() < 2) num.insert(0, 1, ' ');
    rows.push_back({num, i < farm.size() ? farm[i] : std::string(35, ' '), i < feed.size() ? feed[i] : std::string(35, ' ')});
  }
  return rows;
}

bool BASEFKCONTROL(const NoticeFn& tell) {
  Notice failure;
  const bool made = KONTFKODDF(&failure, tell);
  pass_on(tell, failure);
  if (!made) return false;
  if (!open_told(FKDATAFOPEN, tell)) return false;
  const int fields = servers().FKSERVER->field_count();
  const std::string name = servers().FKSERVER->path().filename().string();
  close_fk();
  if (fields == 3) return true;
  // Another layout is the user's data all the same: reported, never recreated.
  pass_on(tell, error_notice(name + " dosyasının yapısı Karma Yem Kodları tablosuna uymuyor (" +
                             std::to_string(fields) +
                             " alan).\r\n\r\nDosyayı kontrol ediniz; formül kodları kullanılamayacak."));
  return false;
}

} // namespace zeva::mixes
