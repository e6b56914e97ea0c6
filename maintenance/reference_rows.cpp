#include "maintenance/reference_rows.h"

#include <algorithm>

#include "common/folder_change.h"
#include "common/folder_read.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
#include "platform/folders.h"
#include "shared_tables/openers.h"

namespace zeva::maint {

namespace {

bool has_fields(const DbfTable& t, std::initializer_list<const char*> names, std::string* error) {
  for (const char* n : names) {
    if (t.field_pos(n) == 0) {
      *error = t.name() + ".DBF: " + n + " alanı yok";
      return false;
    }
  }
  return true;
}

int whole(const DbfTable& t, const char* field) { return whole_number_in(t.get_number(field), -999, 999).value_or(0); }

std::string text(const DbfTable& t, const char* field) { return trim_right(t.get_text(field)); }

bool failed(const DbfTable& t, std::string* why) {
  *why = t.status() ? t.status()->text() : "kayıt yazılamadı";
  return false;
}

// The flag fields "1".."50" the table has: position of field n at [n - 1], or 0.
std::array<int, kMaxAnimalTypes> flag_positions(const DbfTable& t) {
  std::array<int, kMaxAnimalTypes> pos{};
  for (int n = 1; n <= kMaxAnimalTypes; ++n) pos[std::size_t(n - 1)] = t.field_pos(std::to_string(n));
  return pos;
}

} // namespace

bool reserved_nutrient(const std::string& abbreviation) {
  const std::string a = trim(abbreviation);
  return a == "AGIRLIK" || a == "KM";
}

namespace reference_rows_testing {
std::function<void(const std::string& table)> table_read;
} // namespace reference_rows_testing

bool read_farm_table(const std::filesystem::path& file, const std::function<bool(DbfTable&, std::string*)>& read,
                     Notice* failure) {
  std::unique_ptr<DBSERVERR> server;
  if (!open_into(server, file, failure)) return false;
  std::string error;
  const bool ok = read(*server, &error);
  server.reset();
  if (!ok) return failed(failure, open_failure_notice(file.filename().string(), error));
  if (reference_rows_testing::table_read) reference_rows_testing::table_read(file.filename().string());
  return true;
}

bool make_missing_farm_table(const std::filesystem::path& file, const char* failed_text,
                             const std::function<bool()>& make, Notice* failure, const NoticeFn& told) {
  FolderChange change(told);
  std::string why;
  if (!change.begin(file.parent_path(), &why))
    return failed(failure, {"Hata...", std::string(failed_text) + "\r\n\r\n" + why, MsgIcon::Stop});
  std::error_code ec;
  if (std::filesystem::exists(find_existing_path(file), ec) || make()) return true;
  return failed(failure, {"Hata...", failed_text, MsgIcon::Stop});
}

bool read_nutrient_rows(DbfTable& t, std::vector<NutrientRow>* rows, std::string* error) {
  rows->clear();
  if (!has_fields(t, {"KOD", "NAME", "ABRRE", "UNIT", "DECIM"}, error)) return false;
  t.set_deleted_hidden(true);
  for (t.go_top(); !t.eof(); t.skip())
    rows->push_back({whole(t, "KOD"), text(t, "NAME"), text(t, "ABRRE"), text(t, "UNIT"), whole(t, "DECIM")});
  return true;
}

bool read_flag_rows(DbfTable& t, std::vector<FlagRow>* rows, std::string* error) {
  rows->clear();
  if (!has_fields(t, {"KOD", "BMNAME", "ABRRE"}, error)) return false;
  const auto pos = flag_positions(t);
  t.set_deleted_hidden(true);
  for (t.go_top(); !t.eof(); t.skip()) {
    FlagRow r{whole(t, "KOD"), text(t, "BMNAME"), text(t, "ABRRE"), {}};
    for (std::size_t i = 0; i < pos.size(); ++i) r.flags[i] = pos[i] && t.get_logical(pos[i]);
    rows->push_back(std::move(r));
  }
  return true;
}

bool read_animal_type_rows(DbfTable& t, std::vector<AnimalTypeRow>* rows, std::string* error) {
  rows->clear();
  if (!has_fields(t, {"KOD", "HTNAME"}, error)) return false;
  t.set_deleted_hidden(true);
  for (t.go_top(); !t.eof(); t.skip()) rows->push_back({whole(t, "KOD"), text(t, "HTNAME")});
  return true;
}

bool write_nutrient_rows(DbfTable& t, const std::vector<NutrientRow>& rows, std::string* why) {
  for (const NutrientRow& r : rows) {
    if (!t.append() || !t.put_number("KOD", r.KOD) || !t.put_text("NAME", r.NAME) || !t.put_text("ABRRE", r.ABRRE) ||
        !t.put_text("UNIT", r.UNIT) || !t.put_number("DECIM", r.DECIM))
      return failed(t, why);
  }
  return true;
}

bool write_flag_rows(DbfTable& t, const std::vector<FlagRow>& rows, std::string* why) {
  const auto pos = flag_positions(t);
  for (const FlagRow& r : rows) {
    if (!t.append() || !t.put_number("KOD", r.KOD) || !t.put_text("BMNAME", r.BMNAME) || !t.put_text("ABRRE", r.ABRRE))
      return failed(t, why);
    for (std::size_t i = 0; i < pos.size(); ++i)
      if (pos[i] && !t.put_logical(pos[i], r.flags[i])) return failed(t, why);
  }
  return true;
}

bool write_animal_type_rows(DbfTable& t, const std::vector<AnimalTypeRow>& rows, std::string* why) {
  for (const AnimalTypeRow& r : rows)
    if (!t.append() || !t.put_number("KOD", r.KOD) || !t.put_text("HTNAME", r.HTNAME)) return failed(t, why);
  return true;
}

bool append_matrix_by_name(DbfTable& target, DbfTable& source) {
  struct Pair {
    int to, from;
    FieldSpec to_spec, from_spec;
  };
  std::vector<Pair> pairs;
  for (int f = 1; f <= target.field_count(); ++f) {
    const int g = source.field_pos(target.field_name(f));
    if (g) pairs.push_back({f, g, target.structure()[std::size_t(f - 1)], source.structure()[std::size_t(g - 1)]});
  }
  source.set_deleted_hidden(true);
  for (source.go_top(); !source.eof(); source.skip()) {
    if (!target.append()) return false;
    for (const Pair& p : pairs) {
      const bool numeric_source = p.from_spec.type == 'N' || p.from_spec.type == 'F';
      if (p.to_spec.type == 'C' && p.from_spec.type == 'C') {
        target.put_raw(p.to, source.get_raw(p.from));
      } else if (p.to_spec.type == 'C' && numeric_source) {
        const std::string number = trim(source.get_text(p.from));
        const std::size_t width = std::size_t(p.to_spec.length);
        if (!number.empty())
          target.put_raw(p.to, number.size() < width ? std::string(width - number.size(), ' ') + number : number);
      } else if (!target.put(p.to, source.get(p.from))) {
        target.clear_status();  // a value of the wrong kind stays blank
      }
    }
  }
  return target.commit();
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

} // namespace

bool reference_tables_match(DbfTable& matrix, DbfTable& nutrient_table, DbfTable& flag_table, std::string* mismatch) {
  std::vector<std::string> lines;
  std::string why;
  std::vector<NutrientRow> nutrients;
  std::vector<FlagRow> flag_rows;
  if (!read_nutrient_rows(nutrient_table, &nutrients, &why)) lines.push_back(kNutrientTable + std::string(": ") + why);
  if (!read_flag_rows(flag_table, &flag_rows, &why)) lines.push_back(kFlagTable + std::string(": ") + why);
  if (!lines.empty()) {
    *mismatch = joined(lines);
    return false;
  }

  // The matrix's fields against the nutrient table's abbreviations.
  std::vector<std::string> abbreviations;
  for (const NutrientRow& r : nutrients) abbreviations.push_back(r.ABRRE);
  const TableStructure expected = matrix_structure(abbreviations, RepeatedAbbreviation::Drop);
  std::vector<std::string> have, want;
  for (int f = 1; f <= matrix.field_count(); ++f) have.push_back(TRUPPERXQ(matrix.field_name(f)));
  for (const FieldSpec& f : expected) want.push_back(TRUPPERXQ(f.name));
  const std::size_t fixed = std::size_t(kMatrixFixedFields);
  bool fixed_ok = have.size() >= fixed;
  for (std::size_t i = 0; fixed_ok && i < fixed; ++i) fixed_ok = have[i] == want[i];
  if (!fixed_ok) {
    lines.push_back("Referans matrisin (ZVAREFMAT.DBF) ilk beş alanı KOD, YM_ADI, FIATI, STOKDA, GRUBU değil.");
  } else {
    const std::vector<std::string> columns(have.begin() + long(fixed), have.end());
    const std::vector<std::string> defined(want.begin() + long(fixed), want.end());
    std::vector<std::string> missing, extra;
    for (const std::string& d : defined)
      if (std::find(columns.begin(), columns.end(), d) == columns.end()) missing.push_back(d);
    for (const std::string& c : columns)
      if (std::find(defined.begin(), defined.end(), c) == defined.end()) extra.push_back(c);
    if (!missing.empty())
      lines.push_back("Referans matriste (ZVAREFMAT.DBF) şu besin maddelerinin sütunu yok: " + joined(missing) + ".");
    if (!extra.empty())
      lines.push_back("Referans matrisin şu sütunları besin maddesi tanımlarında (ZVABMDESC.DBF) yok: " + joined(extra) +
                      ".");
    if (missing.empty() && extra.empty() && columns != defined)
      lines.push_back("Referans matrisin sütunları besin maddesi tanımlarının sırasında değil.");
  }

  // The flag rows against the nutrient rows.
  if (flag_rows.size() != nutrients.size()) {
    lines.push_back("Hayvan türü BM özelliklerinde (ZVAHTBMSPEC.DBF) " + std::to_string(flag_rows.size()) +
                    " satır, besin maddesi tanımlarında " + std::to_string(nutrients.size()) + " satır var.");
  } else {
    for (std::size_t i = 0; i < nutrients.size(); ++i) {
      if (TRUPPERXQ(trim(flag_rows[i].ABRRE)) == TRUPPERXQ(trim(nutrients[i].ABRRE))) continue;
      lines.push_back("Hayvan türü BM özelliklerinin " + std::to_string(i + 1) + ". satırı (" + trim(flag_rows[i].ABRRE) +
                      ") besin maddesi tanımlarının " + std::to_string(i + 1) + ". satırına (" + trim(nutrients[i].ABRRE) +
                      ") uymuyor.");
      break;
    }
  }
  if (lines.empty()) return true;
  std::string text;
  for (const std::string& l : lines) text += (text.empty() ? "" : "\r\n") + l;
  *mismatch = text;
  return false;
}

bool reference_tables_match(const std::filesystem::path& matrix_file, const std::filesystem::path& nutrient_file,
                            const std::filesystem::path& flag_file, std::string* mismatch) {
  // Read as one version: no program changes them meanwhile.
  FolderRead reading;
  std::string why;
  if (!reading.begin({{matrix_file.parent_path()}, {nutrient_file.parent_path()}, {flag_file.parent_path()}}, &why)) {
    *mismatch = why;
    return false;
  }
  std::vector<std::string> lines;
  auto open = [&](DbfTable& t, const std::filesystem::path& file) {
    if (t.open(file, OpenOptions{true, true})) return;
    lines.push_back(file.filename().string() + ": " + (t.status() ? t.status()->text() : "açılamadı"));
  };
  DbfTable matrix, nutrient_table, flag_table;
  open(nutrient_table, nutrient_file);
  open(flag_table, flag_file);
  open(matrix, matrix_file);
  if (!lines.empty()) {
    *mismatch = joined(lines);
    return false;
  }
  return reference_tables_match(matrix, nutrient_table, flag_table, mismatch);
}

bool animal_types_fit_flags(DbfTable& type_table, DbfTable& flag_table, std::string* mismatch) {
  std::vector<AnimalTypeRow> rows;
  std::string why;
  if (!read_animal_type_rows(type_table, &rows, &why)) return true;
  const auto pos = flag_positions(flag_table);
  std::size_t fields = 0;
  while (fields < pos.size() && pos[fields]) ++fields;
  if (rows.size() <= fields) return true;
  *mismatch = "Hayvan türü kodlarında (" + std::string(kAnimalTypeTable) + ") " + std::to_string(rows.size()) +
              " tür, hayvan türü BM özelliklerinde (" + kFlagTable + ") " + std::to_string(fields) +
              " türün alanı var.";
  return false;
}

bool animal_types_fit_flags(const std::filesystem::path& types, const std::filesystem::path& flags,
                            std::string* mismatch) {
  FolderRead reading;
  std::string why;
  if (!reading.begin({{types.parent_path()}, {flags.parent_path()}}, &why)) {
    *mismatch = why;
    return false;
  }
  DbfTable type_table, flag_table;
  if (!type_table.open(types, OpenOptions{true, true}) || !flag_table.open(flags, OpenOptions{true, true})) return true;
  return animal_types_fit_flags(type_table, flag_table, mismatch);
}

} // namespace zeva::maint
