#include "shared_tables/cipher_server.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "common/file_functions.h"
#include "common/folder_change.h"
#include "common/folder_set.h"
#include "shared_tables/openers.h"
#include "shared_tables/table_rewrite.h"
#include "common/turkish_text.h"
#include "platform/cp1254.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/text_cipher.h"

namespace zeva {

namespace {

bool is_blank_text(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

const char* kMatrixFile = "ZVAREFMAT.DBF";

// Closes an opened matrix whose values were written with another key; the
// notice names the setting.
bool refuse_wrong_key(std::unique_ptr<CRYPTDBSERVER>& server, Notice* failure) {
  if (matrix_key_fits(*server, server->key())) return true;
  server.reset();
  if (failure) *failure = {"Hata...", wrong_cipher_key_text(), MsgIcon::Stop};
  return false;
}

} // namespace

std::string matrix_cipher_key() {
  std::string key = read_setting(kCipherKeySetting, kDefaultCipherKey);
  return key.empty() ? std::string(kDefaultCipherKey) : key;
}

const std::vector<std::string>& matrix_noencrypt_list() {
  static const std::vector<std::string> list = {"KOD", "YM_ADI", "STOKDA", "GRUBU", "AGIRLIK"};
  return list;
}

CRYPTDBSERVER::CRYPTDBSERVER() : key_(matrix_cipher_key()) { NOENCRYPTKEYS(); }

CRYPTDBSERVER::CRYPTDBSERVER(const std::filesystem::path& file, bool shared, bool read_only)
    : DBSERVERR(file, shared, read_only), key_(matrix_cipher_key()) {
  NOENCRYPTKEYS();
}

void CRYPTDBSERVER::NOENCRYPTKEYS() { noencrypt_ = matrix_noencrypt_list(); }

bool CRYPTDBSERVER::is_ciphered_field(std::string_view name) const {
  return std::none_of(noencrypt_.begin(), noencrypt_.end(),
                      [&](const std::string& n) { return same_name(n, name); });
}

FieldValue CRYPTDBSERVER::FIELDGET(int field) const {
  if (field < 1 || field > field_count()) return {};
  FieldValue v = get(field);
  if (auto* s = std::get_if<std::string>(&v); s && !is_blank_text(*s) && is_ciphered_field(field_name(field)))
    return text_cipher(*s, key_);
  return v;
}

FieldValue CRYPTDBSERVER::FIELDGET(std::string_view name) const { return FIELDGET(field_pos(name)); }

bool CRYPTDBSERVER::FIELDPUT(int field, const FieldValue& value) {
  if (field < 1 || field > field_count()) return false;
  if (auto* s = std::get_if<std::string>(&value); s && !is_blank_text(*s) && is_ciphered_field(field_name(field)))
    return put(field, FieldValue(text_cipher(*s, key_)));
  return put(field, value);
}

bool CRYPTDBSERVER::FIELDPUT(std::string_view name, const FieldValue& value) {
  return FIELDPUT(field_pos(name), value);
}

bool RMDATAFOPEN(MatrixProgram program, Notice* failure) {
  auto& server = servers().RMSERVER;
  const std::filesystem::path file = folder_set().FARMFOLDER / kMatrixFile;
  bool ok;
  if (program == MatrixProgram::Formulation) {
    ok = open_into(server, file, failure);
  } else {
    // The maintenance program's opener leaves a write-protected file as it is.
    const std::filesystem::path path = find_existing_path(file);
    if (!name_taken(path)) {
      if (failure) *failure = missing_file_notice(kMatrixFile);
      return false;
    }
    server.reset();
    server = std::make_unique<CRYPTDBSERVER>(path, false, false);
    ok = !server->status() && server->is_open();
    if (!ok && failure)
      *failure = open_failure_notice(kMatrixFile, server->why_not_opened());
  }
  if (!ok) return false;
  server->NOENCRYPT(matrix_noencrypt_list());
  return refuse_wrong_key(server, failure);
}

bool open_matrix_to_read(std::unique_ptr<CRYPTDBSERVER>& server, Notice* failure) {
  if (!open_to_read(server, folder_set().FARMFOLDER / kMatrixFile, failure)) return false;
  server->NOENCRYPT(matrix_noencrypt_list());
  return refuse_wrong_key(server, failure);
}

std::string wrong_cipher_key_text() {
  return std::string(kMatrixFile) + " bu şifre anahtarıyla okunamıyor!\r\n\r\nAyarlardaki " + kCipherKeySetting +
         " anahtarı, referans matrisin yazıldığı anahtar değil. Doğru anahtar girilmeden matris açılamaz ve "
         "kaydedilemez.";
}

bool matrix_key_fits(DbfTable& table, std::string_view key) {
  constexpr int kSample = 24;
  std::vector<int> fields;
  for (int i = 1; i <= table.field_count(); ++i) {
    const FieldSpec& f = table.structure()[static_cast<std::size_t>(i - 1)];
    const bool plain_field = std::any_of(matrix_noencrypt_list().begin(), matrix_noencrypt_list().end(),
                                         [&](const std::string& n) { return same_name(n, f.name); });
    if (f.type == 'C' && !plain_field) fields.push_back(i);
  }
  int sampled = 0, plain = 0, fitting = 0;
  for (table.go_top(); !table.eof() && sampled < kSample; table.skip()) {
    if (table.deleted()) continue;
    for (int i : fields) {
      const std::string v = table.get_text(i);
      if (is_blank_text(v)) continue;
      ++sampled;
      if (reads_as_text_number(v)) ++plain;
      if (reads_as_text_number(text_cipher(v, key))) ++fitting;
      if (sampled == kSample) break;
    }
  }
  table.go_top();
  if (sampled == 0 || 2 * plain > sampled) return true;
  return 2 * fitting >= sampled;
}

bool ISRMCRYPT(std::string_view sample) {
  std::size_t plain = 0;
  for (char c : sample)
    if ((c >= '0' && c <= '9') || c == '.') ++plain;
  return plain != sample.size();
}

MatrixState judge_matrix(DbfTable& table) {
  std::vector<int> fields;
  for (int i = 1; i <= table.field_count(); ++i) {
    const FieldSpec& f = table.structure()[static_cast<std::size_t>(i - 1)];
    bool plain_field = std::any_of(matrix_noencrypt_list().begin(), matrix_noencrypt_list().end(),
                                   [&](const std::string& n) { return same_name(n, f.name); });
    if (f.type == 'C' && !plain_field) fields.push_back(i);
  }
  table.set_deleted_hidden(true);
  for (table.go_top(); !table.eof(); table.skip()) {
    int numbers = 0, others = 0;
    for (int i : fields) {
      std::string v = table.get_text(i);
      if (is_blank_text(v)) continue;
      (reads_as_text_number(v) ? numbers : others) += 1;
      if (numbers + others == 3) break;
    }
    if (numbers + others > 0) return numbers > others ? MatrixState::Plain : MatrixState::Ciphered;
  }
  return MatrixState::Empty;
}

namespace {

// Writes the rows into a new table beside `path` through the ciphering server
// and renames it over `path`. The old table stays whole on any failure.
bool rewrite_ciphered(const std::filesystem::path& path, const TableStructure& structure,
                      const std::vector<std::vector<std::string>>& rows, Notice* failure) {
  std::string error;
  const bool ok = rewrite_table_whole<CRYPTDBSERVER>(
      path, structure,
      [&](CRYPTDBSERVER& out, std::string* why) {
        for (const auto& row : rows) {
          if (!out.APPEND()) {
            *why = out.append_status() ? out.append_status()->text() : "Kayıt eklenemedi.";
            return false;
          }
          for (std::size_t i = 0; i < row.size(); ++i) {
            const int field = static_cast<int>(i + 1);
            const std::string& raw = row[i];
            const bool ok = structure[i].type == 'C' && out.is_ciphered_field(structure[i].name) && !is_blank_text(raw)
                                ? out.FIELDPUT(field, FieldValue(cp1254_to_utf8(raw)))
                                : out.put_raw(field, raw);
            if (!ok) {
              *why = server_error(out);
              return false;
            }
          }
        }
        return true;
      },
      &error);
  if (!ok && !error.empty() && failure) *failure = open_failure_notice(kMatrixFile, error);
  return ok;
}

} // namespace

bool REFMATCRYPT(MatrixProgram program, Notice* failure, const NoticeFn& told) {
  const std::filesystem::path path = find_existing_path(folder_set().FARMFOLDER / kMatrixFile);
  if (!name_taken(path)) {
    if (failure)
      *failure = {"Uyarı...",
                  program == MatrixProgram::Maintenance ? "ZVAREFMAT.DBF dosyası bulunamadı..!" : "ZVAREFMAT.DBF dosyası yok..!",
                  MsgIcon::Information};
    return false;
  }
  if (file_there(path) && is_write_protected(path)) FACLEARRO(path);

  // The plain server stays open, and so keeps the table locked, until the new
  // table has replaced it.
  DBSERVERR plain;
  std::string error;
  const auto opened = [&] {
    if (open_table_server(plain, path, &error)) return true;
    if (failure) *failure = open_failure_notice(kMatrixFile, error);
    return false;
  };
  // A matrix ciphered already is only looked at; ciphering one is a change
  // of the farm's folder (its lock taken before the table's), and it is
  // judged again once that is held: another program may have ciphered it.
  if (!opened()) return false;
  if (judge_matrix(plain) != MatrixState::Plain) return true;
  plain.close();
  FolderChange change(told);
  if (!change.begin(path.parent_path(), &error)) {
    if (failure) *failure = {"Hata...", error, MsgIcon::Stop};
    return false;
  }
  if (!opened()) return false;
  if (judge_matrix(plain) != MatrixState::Plain) {
    plain.close();  // before the change ends and tells what it settled
    return true;
  }

  const TableStructure structure = plain.structure();
  std::vector<std::vector<std::string>> rows;
  rows.reserve(plain.reccount());
  for (plain.go_top(); !plain.eof(); plain.skip()) {
    std::vector<std::string> row;
    row.reserve(structure.size());
    for (int i = 1; i <= plain.field_count(); ++i) row.push_back(plain.get_raw(i));
    rows.push_back(std::move(row));
  }
  const bool ciphered = rewrite_ciphered(path, structure, rows, failure);
  plain.close();
  return ciphered;
}

} // namespace zeva
