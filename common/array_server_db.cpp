// ARRAYSERVER: import from and export to dBASE tables.
#include "common/array_server.h"
#include "common/table_values.h"
#include "platform/table/dbf_table.h"
#include "platform/table/table_wait.h"

namespace zeva {

Usual usual_from_field(const FieldValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* t = std::get_if<TableDate>(&v)) return t->empty() ? Date() : Date::from_ymd(t->year, t->month, t->day);
  return Nil{};
}

FieldValue field_from_usual(const Usual& u) {
  if (const auto* s = std::get_if<std::string>(&u)) return *s;
  if (const auto* d = std::get_if<double>(&u)) return *d;
  if (const auto* b = std::get_if<bool>(&u)) return *b;
  if (const auto* t = std::get_if<Date>(&u)) return t->empty() ? TableDate{} : TableDate{t->year(), t->month(), t->day()};
  return std::monostate{};
}

namespace {
// The table's own reason, or what the caller knows.
std::string table_reason(const DbfTable& table, const std::string& fallback) {
  return table.status() ? table.status()->text() : fallback;
}
}  // namespace

// The open check comes before the transfer frame, so a closed table fails with no IntentToMove,
// suspension or FileChange reaching the clients.
bool ARRAYSERVER::APPENDDB(DbfTable& table) {
  transfer_error_.clear();
  if (!table.is_open()) return transfer_failed("Tablo açık değil");
  try {
    TransferScope transfer(*this, true);
    std::vector<int> source(structure_.size(), 0);
    // Each server field is matched to a table field by name once, before any record is read; a
    // position that is not positive means the table lacks the field.
    for (std::size_t i = 0; i < structure_.size(); ++i) source[i] = table.field_pos(structure_[i].name);
    // Which records come is the table's own business: its deleted setting and order.
    for (table.go_top(); !table.eof(); table.skip(1)) {
      // A row starts all nil, not from EMPTYROW, so fields the table lacks stay nil rather than
      // taking their DEFAULTVALUE.
      Row row(structure_.size(), Usual(Nil{}));
      for (std::size_t i = 0; i < structure_.size(); ++i)
        if (source[i] > 0) row[i] = usual_from_field(table.get(source[i]));
      AppendImported(std::move(row));
    }
    // A status left after the loop abandons the transfer with the table's text, but rows already
    // appended stay, and the scope still ends the transfer with FileChange as it unwinds.
    if (table.status()) return transfer_failed(table.status()->text());
    return true;
  } catch (const std::exception& e) {
    return transfer_failed(e.what());
  }
}

bool ARRAYSERVER::APPENDDB(const std::string& file) {
  DbfTable table;
  HeldElsewhere held = HeldElsewhere::No;
  // The table is opened shared and read-only; held is filled while waiting and handed to
  // why_table_not_opened to build the message.
  if (!open_table_waiting(table, file, OpenOptions{true, true}, &held))
    return transfer_failed(why_table_not_opened(table, file, held));
  const bool ok = APPENDDB(table);
  // The table is closed whether or not the import succeeded; any reason is already in
  // transfer_error_.
  table.close();
  return ok;
}

bool ARRAYSERVER::COPYDB(DbfTable& table) {
  transfer_error_.clear();
  if (!table.is_open()) return transfer_failed("Tablo açık değil");
  // A failure reports the table's own status text when it has one, else the fixed message.
  const auto failed = [&] { return transfer_failed(table_reason(table, "Kayıt yazılamadı")); };
  try {
    TransferScope transfer(*this, false);
    std::vector<int> target(structure_.size(), 0);
    for (std::size_t i = 0; i < structure_.size(); ++i) target[i] = table.field_pos(structure_[i].name);
    for (const Row& row : rows_) {
      // Each row is appended, filled and committed in turn; a failure at any step stops there,
      // leaving the records already written in the table.
      if (!table.append()) return failed();
      for (std::size_t i = 0; i < structure_.size() && i < row.size(); ++i) {
        // Fields the table lacks and nil values are skipped, so the new record keeps whatever
        // append gave it for them; short rows stop at their own size.
        if (target[i] == 0 || is_nil(row[i])) continue;
        if (!table.put(target[i], field_from_usual(row[i]))) return failed();
      }
      if (!table.commit()) return failed();
    }
    return true;
  } catch (const std::exception& e) {
    return transfer_failed(e.what());
  }
}

bool ARRAYSERVER::COPYDB(const std::string& file) {
  std::error_code ec;
  // Only a missing file is created; an existing table keeps its own structure and fields are
  // matched by name. An error from exists counts as missing.
  if (!std::filesystem::exists(file, ec)) {
    TableStructure fields;
    for (const FieldDesc& f : structure_) {
      FieldSpec field;
      field.name = f.name;
      // A "M" field of length 0 becomes a 254-wide character field; a "M" of length 10 stays 10
      // wide; an empty type becomes 'C'; other types keep their first letter.
      field.type = f.type == "M" ? 'C' : (f.type.empty() ? 'C' : f.type[0]);
      field.length = static_cast<int>(f.type == "M" && f.length == 0 ? 254 : f.length);
      field.decimals = static_cast<int>(f.decimals);
      fields.push_back(field);
    }
    TableStatus status;
    if (!DbfTable::create(file, fields, &status)) return transfer_failed(status.text());
  }
  DbfTable table;
  HeldElsewhere held = HeldElsewhere::No;
  // Writing opens the table exclusively and writable, the second pair of options.
  if (!open_table_waiting(table, file, OpenOptions{false, false}, &held))
    return transfer_failed(why_table_not_opened(table, file, held));
  const bool ok = COPYDB(table);
  table.close();
  return ok;
}

}  // namespace zeva
