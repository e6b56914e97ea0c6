#include "maintenance/matrix_table.h"

#include <cmath>
#include <filesystem>
#include <map>

#include "common/folder_change.h"
#include "common/folder_set.h"
#include "common/table_values.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "maintenance/reference_rows.h"
#include "maintenance/table_set.h"
#include "platform/atomic_file.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/message_service.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_rewrite.h"
#include "shared_tables/table_servers.h"

namespace zeva::maint {

namespace fs = std::filesystem;

namespace {

fs::path matrix_path() { return folder_set().FARMFOLDER / kMatrixTable; }

std::vector<FieldDesc> field_list(const TableStructure& s) {
  std::vector<FieldDesc> out;
  out.reserve(s.size());
  for (const FieldSpec& f : s)
    out.push_back({f.name, std::string(1, f.type), static_cast<std::uint32_t>(f.length),
                   static_cast<std::uint32_t>(f.decimals)});
  return out;
}

// Where each field of the table takes its value from in the rows: the same
// place when the names agree there, else the first field of that name; 0 when
// the rows have none.
std::vector<std::uint32_t> field_sources(const TableStructure& table, const std::vector<FieldDesc>& rows) {
  std::vector<std::uint32_t> src(table.size(), 0);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i < rows.size() && TRUPPERXQ(rows[i].name) == TRUPPERXQ(table[i].name)) {
      src[i] = static_cast<std::uint32_t>(i + 1);
      continue;
    }
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (TRUPPERXQ(rows[j].name) == TRUPPERXQ(table[i].name)) {
        src[i] = static_cast<std::uint32_t>(j + 1);
        break;
      }
    }
  }
  return src;
}

} // namespace

bool read_matrix_nutrients(std::vector<MatrixNutrient>* out, Notice* failure) {
  out->clear();
  if (!BMDATAFOPEN(failure)) return false;
  DBSERVERR& bm = *servers().BMSERVER;
  bm.set_deleted_hidden(true);
  for (bm.go_top(); !bm.eof(); bm.skip()) {
    MatrixNutrient n;
    n.ABRRE = trim(bm.get_text("ABRRE"));
    if (n.ABRRE.empty()) continue;
    // Out of range in a damaged or foreign table: read as none, as the nutrient editor does.
    n.KOD = whole_number_in(bm.get_number("KOD"), -999, 999).value_or(0);
    n.NAME = trim_right(bm.get_text("NAME"));
    n.UNIT = trim(bm.get_text("UNIT"));
    n.DECIM = whole_number_in(bm.get_number("DECIM"), -999, 999).value_or(0);
    out->push_back(std::move(n));
  }
  servers().BMSERVER.reset();
  if (reference_rows_testing::table_read) reference_rows_testing::table_read(kNutrientTable);
  return true;
}

std::uint32_t nutrient_field(const std::vector<MatrixNutrient>& nutrients, int kod) {
  if (kod < 1) return 0;
  for (std::size_t i = 0; i < nutrients.size(); ++i)
    if (nutrients[i].KOD == kod) return static_cast<std::uint32_t>(kMatrixFixedFields + i + 1);
  return 0;
}

std::string repeated_nutrient_codes(const std::vector<MatrixNutrient>& nutrients) {
  std::map<int, std::vector<std::string>> holders;
  for (const MatrixNutrient& n : nutrients)
    if (n.KOD >= 1) holders[n.KOD].push_back(n.ABRRE);
  std::string list;
  for (const auto& [kod, abbreviations] : holders) {
    if (abbreviations.size() < 2) continue;
    std::string names;
    for (const std::string& a : abbreviations) names += (names.empty() ? "" : ", ") + a;
    list += (list.empty() ? "" : "; ") + std::to_string(kod) + " (" + names + ")";
  }
  if (list.empty()) return {};
  return "Besin maddesi tanımlarında (" + std::string(kNutrientTable) +
         ") aynı kod birden fazla besin maddesinde var: " + list +
         ".\r\n\r\nBir besin maddesinin değerleri başka birinin kolonuna yazılabileceğinden Referans Matris "
         "açılmadı. Besin maddesi tanımlarını bir yedekten geri alınız.";
}

bool create_matrix_table(Notice* failure, const NoticeFn& told) {
  const auto refused = [&](const std::string& text) { return failed(failure, {"Hata...", text, MsgIcon::Stop}); };
  // Made in place: a change of the farm's folder.
  FolderChange change(told);
  std::string why;
  if (!change.begin(folder_set().FARMFOLDER, &why))
    return refused("RM veritabanı dosyası oluşturma başarısız...\r\n\r\n" + why);
  std::error_code ec;
  if (fs::exists(find_existing_path(matrix_path()), ec)) return true;  // another program made it meanwhile
  bool opened = false;
  const std::vector<std::string> abbreviations = nutrient_abbreviations(&opened, failure);
  if (!opened) return false;
  const TableStructure structure = matrix_structure(abbreviations, RepeatedAbbreviation::Keep);
  const fs::path path = matrix_path();
  if (!DbfTable::create(path, structure)) return refused("RM veritabanı dosyası oluşturma başarısız...");
  CRYPTDBSERVER rm(path, false, false);
  if (rm.status() || !rm.is_open()) return refused("RM veritabanı dosyasını açma başarısız...");
  if (!rm.APPEND() || !rm.FIELDPUT("KOD", FieldValue(double(rm.recno()))) || !rm.commit()) {
    rm.close();
    return refused("RM veritabanına kayıt ekleme başarısız...");
  }
  rm.close();
  return true;
}

bool load_matrix(MatrixData* out, Notice* failure, const std::function<void()>& opened) {
  out->fields.clear();
  out->rows.clear();
  if (!RMDATAFOPEN(MatrixProgram::Maintenance, failure)) return false;
  if (opened) opened();
  CRYPTDBSERVER& rm = *servers().RMSERVER;
  rm.set_deleted_hidden(true);
  out->fields = field_list(rm.structure());
  const int n = rm.field_count();
  out->rows.reserve(rm.reccount());
  for (rm.go_top(); !rm.eof(); rm.skip()) {
    Row row;
    row.reserve(static_cast<std::size_t>(n));
    for (int f = 1; f <= n; ++f) row.push_back(usual_from_field(rm.FIELDGET(f)));
    out->rows.push_back(std::move(row));
  }
  servers().RMSERVER.reset();
  if (reference_rows_testing::table_read) reference_rows_testing::table_read(kMatrixTable);
  return true;
}

bool load_matrix_editor(std::vector<MatrixNutrient>* nutrients, MatrixData* data, TablesRead* read, Notice* failure,
                        const std::function<void()>& opened) {
  return read->read(folder_set().FARMFOLDER, [&](Notice* f) {
    return read_matrix_nutrients(nutrients, f) && load_matrix(data, f, opened);
  }, failure);
}

bool save_matrix(const std::vector<FieldDesc>& fields, const Rows& rows, std::string* error, Notice* failure,
                 TablesRead* read, const OverwriteTables& overwrite, const NoticeFn& told) {
  error->clear();
  const fs::path path = matrix_path();
  const SaveOver over = save_over_read(read, folder_set().FARMFOLDER, overwrite, told, [&](GroupSave& save) {
    // Held alone, the matrix stays as it is now, and no other opener (the
    // formulation program) has it, until the new one replaces it.
    std::error_code ec;
    if (!fs::exists(find_existing_path(path), ec)) return zeva::failed(failure, missing_file_notice(kMatrixTable));
    std::string why;
    DbfTable* held = save.hold(kMatrixTable, &why);
    if (!held) return zeva::failed(failure, error_notice(why));
    if (!matrix_key_fits(*held, matrix_cipher_key()))
      return zeva::failed(failure, error_notice(wrong_cipher_key_text()));
    if (!save.check()) return false;
    // Written in the layout it was read in, which the window's fields are.
    const DbfTable* as_read = save.as_read(kMatrixTable, error);
    if (!as_read) return false;
    const TableStructure structure = as_read->structure();
    const std::vector<std::uint32_t> source = field_sources(structure, fields);

    const int kod = as_read->field_pos("KOD");
    if (kod > 0) {
      const FieldSpec& f = structure[static_cast<std::size_t>(kod - 1)];
      const double most = std::pow(10.0, f.length) - 1;
      if (f.type == 'N' && double(rows.size()) > most) {
        *error = "Referans matris en çok " + std::to_string(static_cast<long long>(most)) +
                 " yem maddesi alabilir. Fazla satırları silip yeniden kaydediniz.";
        return false;
      }
    }

    const bool built = save.set().build_ciphered(
        path, structure,
        [&](CRYPTDBSERVER& out, std::string* why) {
          for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!out.APPEND()) {
              *why = out.append_status() ? out.append_status()->text() : std::string();
              if (why->empty()) *why = "Kayıt eklenemedi.";
              return false;
            }
            const Row& row = rows[r];
            for (std::size_t i = 0; i < structure.size(); ++i) {
              const std::uint32_t s = source[i];
              if (s == 0 || s > row.size()) continue;
              const Usual& v = row[s - 1];
              if (is_nil(v)) continue;
              if (!out.FIELDPUT(static_cast<int>(i + 1), field_from_usual(v))) {
                *why = std::to_string(r + 1) + ". satır, " + structure[i].name + ": " + server_error(out);
                return false;
              }
            }
          }
          return true;
        },
        error);
    return built && save.commit(error);
  }, error);
  if (over == SaveOver::Cancelled) error->clear();
  return over == SaveOver::Saved;
}

} // namespace zeva::maint
