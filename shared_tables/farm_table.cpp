#include "shared_tables/farm_table.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "shared_tables/openers.h"
#include "shared_tables/table_servers.h"
#include "common/turkish_text.h"
#include "platform/atomic_file.h"
#include "platform/cp1254.h"
#include "platform/folders.h"
#include "platform/session.h"

namespace zeva {

namespace {

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Pads with blanks or cuts to `width` characters (not bytes).
std::string fit(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < width) {
    std::size_t start = i;
    next_utf8(text, i);
    out.append(text.substr(start, i - start));
    ++count;
  }
  out.append(width - count, ' ');
  return out;
}

} // namespace

FarmTableTexts formulation_farm_table_texts() {
  return {"İşletmeler veritabanı oluşturulamadı...\r\n\r\nSonra tekrar deneyiniz...",
          "İşletmeler veritabanına kayıt ekleme başarısız..."};
}

const std::vector<std::pair<const char*, const char*>>& base_farm_record() {
  // Neutral contact texts; the maintenance program's farm dialog edits them.
  static const std::vector<std::pair<const char*, const char*>> record = {
      {"OPERCODE", "Temel"}, {"PRODUCER", "Temel işletme"}, {"ADRESS1", "-"},
      {"ADRESS2", "-"},      {"ADRESS3", "-"},              {"POSTCODE", "-"},
      {"TELNUMBR", "-"},     {"FAXNUMBR", "-"},             {"EMAIL", "-"}};
  return record;
}

TableStructure ISLTMLRDBFSTRUCT() {
  return {{"OPERCODE", 'C', 15, 0}, {"PRODUCER", 'C', 35, 0}, {"ADRESS1", 'C', 35, 0},
          {"ADRESS2", 'C', 35, 0},  {"ADRESS3", 'C', 35, 0},  {"POSTCODE", 'C', 15, 0},
          {"TELNUMBR", 'C', 15, 0}, {"FAXNUMBR", 'C', 15, 0}, {"EMAIL", 'C', 35, 0}};
}

bool CREAISLETMELERDBF(const FarmTableTexts& texts, Notice* failure) {
  const auto fail = [failure](std::string text) {
    if (failure) *failure = {"Hata...", std::move(text), MsgIcon::Stop};
    return false;
  };
  const std::filesystem::path target = folder_set().DATAROOT / kFarmTable;
  AtomicFileWriter file;
  std::string head;
  if (!DbfTable::new_table_bytes(ISLTMLRDBFSTRUCT(), &head) || !file.open(target) || !file.write(head))
    return fail(texts.create_failed);
  DBSERVERR server;
  std::string error;
  if (!open_table_server(server, file.temp_path(), &error)) return fail(open_failure_text(kFarmTable, error));
  server.set_label("QEN12OPRSVTD");
  if (!server.APPEND()) {
    server.close();
    return fail(texts.append_failed);
  }
  bool ok = true;
  for (const auto& [field, value] : base_farm_record()) ok = ok && server.put_text(field, value);
  ok = ok && server.commit();
  server.close();
  if (!ok || !file.commit()) return fail(texts.create_failed);
  return true;
}

namespace {

// The open farm table's records with a code, and whether it holds one without.
std::pair<int, bool> farms_and_blanks(DBSERVERR& farms) {
  std::pair<int, bool> found{0, false};
  for (farms.go_top(); !farms.eof(); farms.skip()) {
    if (is_blank(farms.get_text("OPERCODE"))) found.second = true;
    else ++found.first;
  }
  return found;
}

} // namespace

bool ISISLETMEEXIST(const FarmTableTexts& texts, Notice* failure, const NoticeFn& told) {
  FolderSet& f = folder_set();
  const std::filesystem::path table = f.DATAROOT / kFarmTable;
  // What is written here (a table made, records without a code packed away)
  // is a change of the farm table's folder, begun before the table is opened
  // (and what a dead program left there settled first); a folder another
  // program's change holds past the wait is only read now.
  FolderChange writing(told);
  std::string why;
  // Made only where nothing is; anything else under the name is refused by the opener.
  if (!name_taken(table) && writing.begin(f.DATAROOT, &why) && !name_taken(table) &&
      !CREAISLETMELERDBF(texts, failure))
    return false;
  // A table that could not be read tells nothing of the farms: MOREFARMS stays.
  if (!IDSERVEROPEN(failure)) return true;
  if (const auto [coded, blanks] = farms_and_blanks(*servers().FARMSERVER); !writing.begun() && blanks) {
    servers().FARMSERVER.reset();
    if (!writing.begin(f.DATAROOT, &why) || !IDSERVEROPEN(failure)) {
      servers().FARMSERVER.reset();
      f.MOREFARMS = coded > 1;  // as read, left as it is
      return true;
    }
  }
  DBSERVERR& farms = *servers().FARMSERVER;
  farms.set_deleted_hidden(false);
  int marked = 0;
  for (farms.go_top(); writing.begun() && !farms.eof(); farms.skip()) {
    if (is_blank(farms.get_text("OPERCODE"))) {
      farms.delete_record();
      if (farms.deleted()) ++marked;
    }
  }
  if (marked > 0) farms.pack();
  f.MOREFARMS = farms.lastrec() > 1;
  servers().FARMSERVER.reset();
  return true;
}

void SETISLPATH() {
  FolderSet& f = folder_set();
  f.SEARCHPATH = f.STARTPATH + ";" + f.FARMFOLDER.string() + ";" + f.DATAFOLDER.string() + ";";
}

ProducerGlobals& producer_globals() { return session().part<ProducerGlobals>(); }

namespace {

struct FeedRecord {
  std::string code, name;
};

// The feed-code record of a data file in the open feed-code table. A table of an
// older layout without a name field names every feed "Belirsiz...".
std::optional<FeedRecord> find_feed_record(DBSERVERR& feeds, const std::string& data_file_name) {
  if (data_file_name.empty()) return std::nullopt;
  for (feeds.go_top(); !feeds.eof(); feeds.skip()) {
    if (trim(feeds.get_text("DATA_FNAME")) != data_file_name) continue;
    FeedRecord r;
    r.code = trim(feeds.get_text("FEED_KOD"));
    r.name = feeds.field_pos("FEED_NAME") > 0 ? trim(feeds.get_text("FEED_NAME")) : "Belirsiz...";
    return r;
  }
  return std::nullopt;
}

} // namespace

void refresh_feed_name(const std::string& data_file_name, Notice* failure) {
  std::string& name = producer_globals().CFEEDNAME;
  name.clear();
  std::error_code ec;
  if (data_file_name.empty() || !std::filesystem::exists(feed_code_names().table, ec)) return;
  if (!FKDATAFOPEN(failure)) return;
  if (const std::optional<FeedRecord> r = find_feed_record(*servers().FKSERVER, data_file_name)) name = r->name;
  servers().FKSERVER.reset();
}

std::vector<std::string> URETICIDETAYI(bool multi_mix_mode, const std::string& data_file_name, Notice* failure) {
  std::vector<std::string> farm_lines, feed_lines, result;
  if (!IDSERVEROPEN(failure)) return result;
  {
    DBSERVERR& farms = *servers().FARMSERVER;
    for (farms.go_top(); !farms.eof(); farms.skip()) {
      if (trim(farms.get_text("OPERCODE")) != folder_set().FARMCODE) continue;
      const std::pair<const char*, const char*> lines[] = {
          {"İşletme kodu: ", "OPERCODE"}, {"İşletmeci: ", "PRODUCER"}, {"Adres-1: ", "ADRESS1"},
          {"Adres-2: ", "ADRESS2"},       {"Adres-3: ", "ADRESS3"},    {"Posta kodu: ", "POSTCODE"},
          {"Tel: ", "TELNUMBR"},          {"Fax: ", "FAXNUMBR"},       {"e-mail: ", "EMAIL"}};
      for (const auto& [label, field] : lines) farm_lines.push_back(label + farms.get_text(field));
      producer_globals().CPRODUCER = trim(farms.get_text("PRODUCER"));
      break;
    }
    servers().FARMSERVER.reset();
  }
  if (!multi_mix_mode) {
    if (!FKDATAFOPEN(failure)) return result;
    const std::optional<FeedRecord> r = find_feed_record(*servers().FKSERVER, data_file_name);
    producer_globals().CFEEDNAME = r ? r->name : std::string();
    if (r) {
      feed_lines.push_back("Karma yem kodu: " + r->code);
      feed_lines.push_back("Karma yem adı: " + r->name);
      feed_lines.push_back("Dosya adı: " + data_file_name);
    }
    servers().FKSERVER.reset();
    if (feed_lines.empty()) feed_lines.push_back("Bu karma yem'in kaydı Yok...");
  }
  const std::size_t n = std::max(farm_lines.size(), feed_lines.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::string left = i < farm_lines.size() ? farm_lines[i] : std::string();
    std::string right = i < feed_lines.size() ? feed_lines[i] : std::string();
    result.push_back(fit(left, 35) + " " + fit(right, 35));
  }
  return result;
}

} // namespace zeva
