#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "common/folder_change.h"
#include "platform/file_io.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"
#include "shared_tables/table_servers.h"
#include "common/turkish_text.h"
#include "platform/folders.h"
#include "shell/setup.h"

namespace zeva::shell {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = line.find(sep, start);
    parts.push_back(trim(line.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The data lines of a CSV file (comments and blank lines dropped), with their line numbers.
bool data_lines(const fs::path& file, std::vector<std::pair<int, std::string>>* lines, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = file.string() + ": dosya okunamadı";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (trim(line).empty() || trim(line).front() == '#') continue;
    lines->emplace_back(number, line);
  }
  return true;
}

bool to_int(const std::string& s, int* v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
  return ec == std::errc() && p == s.data() + s.size();
}

bool to_number(const std::string& s, std::optional<double>* v) {
  if (s.empty()) {
    v->reset();
    return true;
  }
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::fixed);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  *v = d;
  return true;
}

// A text number of the matrix: right-aligned in 11 characters.
std::string text_number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", kTextNumberWidth, decimals, v);
  std::string s = buf;
  return s.size() > std::size_t(kTextNumberWidth) ? std::string(kTextNumberWidth, '*') : s;
}

std::string where(const fs::path& file, int line) { return file.filename().string() + ":" + std::to_string(line) + ": "; }

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool table_error(std::string* error, const DbfTable& t, const std::string& what) {
  std::string reason = what;
  if (t.status()) reason += ": " + t.status()->description;
  return fail(error, reason);
}

// samples.csv: file;kind;name;minimum;maximum;fixed[;members]. Kind A names the
// formula's animal type (its number) and comes first; Y an ingredient, B a
// nutrient row, G a group row whose members follow, separated by commas.
bool read_samples(const fs::path& file, StarterData* data, std::string* error) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  std::vector<std::pair<int, std::string>> lines;
  if (!data_lines(file, &lines, error)) return false;
  auto known_ingredient = [&](const std::string& name) {
    return std::any_of(data->ingredients.begin(), data->ingredients.end(),
                       [&](const StarterIngredient& i) { return i.name == name; });
  };
  for (const auto& [n, line] : lines) {
    auto f = split(line, ';');
    if (f.size() < 6 || f.size() > 7 || f[0].empty() || f[2].empty())
      return fail(error, where(file, n) + "örnek formül satırı hatalı");
    SampleLimits limits;
    if (!to_number(f[3], &limits.min) || !to_number(f[4], &limits.max) || !to_number(f[5], &limits.fix))
      return fail(error, where(file, n) + "sınır değeri hatalı");
    const std::string& kind = f[1];
    if (kind == "A") {
      int type = 0;
      const bool known = to_int(f[2], &type) && std::any_of(data->animal_types.begin(), data->animal_types.end(),
                                                             [&](const auto& t) { return t.first == type; });
      if (!known) return fail(error, where(file, n) + "bilinmeyen hayvan türü: " + f[2]);
      data->samples.push_back(StarterSample{f[0], type, {}, {}, {}});
      continue;
    }
    if (data->samples.empty() || data->samples.back().file != f[0])
      return fail(error, where(file, n) + "örnek formül hayvan türü satırıyla başlamalı");
    StarterSample& sample = data->samples.back();
    if (kind == "Y") {
      if (!known_ingredient(f[2])) return fail(error, where(file, n) + "bilinmeyen yem maddesi: " + f[2]);
      sample.ingredients.emplace_back(f[2], limits);
    } else if (kind == "B") {
      sample.rows.emplace_back(f[2], limits);
    } else if (kind == "G" && f.size() == 7) {
      StarterSample::Group g{f[2], limits, split(f[6], ',')};
      for (const std::string& m : g.members)
        if (!known_ingredient(m)) return fail(error, where(file, n) + "bilinmeyen yem maddesi: " + m);
      sample.groups.push_back(std::move(g));
    } else {
      return fail(error, where(file, n) + "örnek formül satırı hatalı");
    }
  }
  return true;
}

} // namespace

bool read_starter(const fs::path& folder, StarterData* data, std::string* error) {
  *data = StarterData{};
  std::vector<std::pair<int, std::string>> lines;

  const fs::path types_file = folder / "animal_types.csv";
  if (!data_lines(types_file, &lines, error)) return false;
  for (const auto& [n, line] : lines) {
    auto f = split(line, ';');
    int number = 0;
    if (f.size() != 2 || !to_int(f[0], &number) || number < 1 || number > kMaxAnimalTypes || f[1].empty())
      return fail(error, where(types_file, n) + "hayvan türü satırı hatalı");
    data->animal_types.emplace_back(number, f[1]);
  }

  const fs::path nutrients_file = folder / "nutrients.csv";
  lines.clear();
  if (!data_lines(nutrients_file, &lines, error)) return false;
  for (const auto& [n, line] : lines) {
    auto f = split(line, ';');
    StarterNutrient nut;
    if (f.size() != 5 || f[0].empty() || f[0].size() > 10 || !to_int(f[3], &nut.decimals) || nut.decimals < 0 ||
        nut.decimals > 6)
      return fail(error, where(nutrients_file, n) + "besin maddesi satırı hatalı");
    nut.abbreviation = f[0];
    nut.name = f[1];
    nut.unit = f[2];
    if (!f[4].empty()) {
      for (const std::string& t : split(f[4], ',')) {
        int type = 0;
        if (!to_int(t, &type) || type < 1 || type > kMaxAnimalTypes)
          return fail(error, where(nutrients_file, n) + "hayvan türü numarası hatalı: " + t);
        nut.animal_types.push_back(type);
      }
    }
    data->nutrients.push_back(std::move(nut));
  }

  const fs::path ingredients_file = folder / "ingredients.csv";
  lines.clear();
  if (!data_lines(ingredients_file, &lines, error)) return false;
  if (lines.empty()) return fail(error, ingredients_file.string() + ": başlık satırı yok");
  const auto header = split(lines.front().second, ';');
  if (header.size() < 4 || header[0] != "name" || header[1] != "group" || header[2] != "price" || header[3] != "stock")
    return fail(error, where(ingredients_file, lines.front().first) + "başlık satırı hatalı");
  // Column of each nutrient; AGIRLIK is always 1 and needs no column.
  std::map<std::string, std::size_t> column;
  for (std::size_t c = 4; c < header.size(); ++c) column[header[c]] = c;
  for (const auto& [abbr, c] : column) {
    bool known = std::any_of(data->nutrients.begin(), data->nutrients.end(),
                             [&](const StarterNutrient& x) { return x.abbreviation == abbr; });
    if (!known) return fail(error, ingredients_file.filename().string() + ": bilinmeyen besin maddesi " + abbr);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto& [n, line] = lines[i];
    auto f = split(line, ';');
    StarterIngredient ing;
    if (f.size() != header.size() || f[0].empty() || (f[3] != "T" && f[3] != "F") || !to_number(f[2], &ing.price))
      return fail(error, where(ingredients_file, n) + "yem maddesi satırı hatalı");
    ing.name = f[0];
    ing.group = f[1];
    ing.in_stock = f[3] == "T";
    for (const StarterNutrient& nut : data->nutrients) {
      std::optional<double> v;
      if (nut.abbreviation == "AGIRLIK") v = 1.0;
      else if (auto it = column.find(nut.abbreviation); it != column.end() && !to_number(f[it->second], &v))
        return fail(error, where(ingredients_file, n) + nut.abbreviation + " değeri hatalı");
      ing.values.push_back(v);
    }
    data->ingredients.push_back(std::move(ing));
  }
  return read_samples(folder / "samples.csv", data, error);
}

bool has_reference_database(const fs::path& folder) {
  std::error_code ec;
  for (const char* name : {kMatrixTable, kNutrientTable, kAnimalTypeTable, kFlagTable})
    if (fs::exists(find_existing_path(folder / name), ec)) return true;
  return false;
}

namespace {

bool write_nutrients(const StarterData& data, const fs::path& file, std::string* error) {
  if (!DbfTable::create(file, nutrient_structure(15))) return fail(error, file.string() + " oluşturulamadı");
  DBSERVERR t(file, false, false);
  if (!t.is_open()) return table_error(error, t, kNutrientTable);
  int kod = 0;
  for (const StarterNutrient& n : data.nutrients) {
    bool ok = t.APPEND() && t.put_number("KOD", ++kod) && t.put_text("NAME", n.name) &&
              t.put_text("ABRRE", n.abbreviation) && t.put_text("UNIT", n.unit) && t.put_number("DECIM", n.decimals);
    if (!ok) return table_error(error, t, kNutrientTable);
  }
  return t.commit() || table_error(error, t, kNutrientTable);
}

bool write_animal_types(const StarterData& data, const fs::path& file, std::string* error) {
  if (!DbfTable::create(file, animal_type_structure())) return fail(error, file.string() + " oluşturulamadı");
  DBSERVERR t(file, false, false);
  if (!t.is_open()) return table_error(error, t, kAnimalTypeTable);
  // KOD is the record number and the number of the type's flag field.
  auto types = data.animal_types;
  std::sort(types.begin(), types.end());
  int expected = 0;
  for (const auto& [number, name] : types) {
    if (number != ++expected) return fail(error, "hayvan türleri 1'den başlayıp aralıksız numaralanmalı");
    if (!(t.APPEND() && t.put_number("KOD", number) && t.put_text("HTNAME", name)))
      return table_error(error, t, kAnimalTypeTable);
  }
  return t.commit() || table_error(error, t, kAnimalTypeTable);
}

bool write_flags(const StarterData& data, const fs::path& file, std::string* error) {
  if (!DbfTable::create(file, flag_structure(15))) return fail(error, file.string() + " oluşturulamadı");
  DBSERVERR t(file, false, false);
  if (!t.is_open()) return table_error(error, t, kFlagTable);
  int kod = 0;
  for (const StarterNutrient& n : data.nutrients) {
    bool ok = t.APPEND() && t.put_number("KOD", ++kod) && t.put_text("BMNAME", n.name) &&
              t.put_text("ABRRE", n.abbreviation);
    for (int type = 1; ok && type <= kMaxAnimalTypes; ++type) {
      bool on = std::find(n.animal_types.begin(), n.animal_types.end(), type) != n.animal_types.end();
      ok = t.put_logical(std::to_string(type), on);
    }
    if (!ok) return table_error(error, t, kFlagTable);
  }
  return t.commit() || table_error(error, t, kFlagTable);
}

bool write_matrix(const StarterData& data, const fs::path& file, std::string* error) {
  std::vector<std::string> abbreviations;
  for (const StarterNutrient& n : data.nutrients) abbreviations.push_back(n.abbreviation);
  if (!DbfTable::create(file, matrix_structure(abbreviations, RepeatedAbbreviation::Drop)))
    return fail(error, file.string() + " oluşturulamadı");
  CRYPTDBSERVER t(file, false, false);
  if (!t.is_open()) return table_error(error, t, kMatrixTable);
  t.NOENCRYPTKEYS();
  const std::string blank(kTextNumberWidth, ' ');
  int kod = 0;
  for (const StarterIngredient& ing : data.ingredients) {
    bool ok = t.APPEND() && t.FIELDPUT("KOD", FieldValue(double(++kod))) &&
              t.FIELDPUT("YM_ADI", FieldValue(ing.name)) &&
              t.FIELDPUT("FIATI", FieldValue(ing.price ? text_number(*ing.price, 2) : blank)) &&
              t.FIELDPUT("STOKDA", FieldValue(ing.in_stock)) && t.FIELDPUT("GRUBU", FieldValue(ing.group));
    for (std::size_t i = 0; ok && i < data.nutrients.size(); ++i) {
      const auto& v = ing.values[i];
      const int decimals = data.nutrients[i].abbreviation == "AGIRLIK" ? 4 : data.nutrients[i].decimals;
      ok = t.FIELDPUT(data.nutrients[i].abbreviation,
                      FieldValue(v ? text_number(*v, decimals) : blank));
    }
    if (!ok) return table_error(error, t, kMatrixTable);
  }
  return t.commit() || table_error(error, t, kMatrixTable);
}

} // namespace

bool write_starter_database(const StarterData& data, const fs::path& folder, std::string* error) {
  // Laid in a change of the farm's folder, looked at once it is held.
  FolderChange change;
  if (std::string why; !change.begin(folder, &why)) return fail(error, why);
  if (has_reference_database(folder)) return fail(error, folder.string() + " zaten bir referans veri tabanı içeriyor");
  const fs::path staging = folder / (".~starter." + std::to_string(::getpid()));
  remove_tree(staging);
  if (!make_folder(staging)) return fail(error, staging.string() + " oluşturulamadı: " + os_error_text(errno));
  bool ok = write_nutrients(data, staging / kNutrientTable, error) &&
            write_animal_types(data, staging / kAnimalTypeTable, error) &&
            write_flags(data, staging / kFlagTable, error) && write_matrix(data, staging / kMatrixTable, error);
  if (ok) {
    // The matrix goes last: a folder with a matrix is a complete database.
    for (const char* name : {kNutrientTable, kAnimalTypeTable, kFlagTable, kMatrixTable}) {
      if (!rename_file(staging / name, folder / name)) {
        ok = fail(error, std::string(name) + " yerine taşınamadı: " + os_error_text(errno));
        for (const char* done : {kNutrientTable, kAnimalTypeTable, kFlagTable, kMatrixTable}) {
          if (done == name) break;
          unlink_file(folder / done);
        }
        break;
      }
    }
  }
  remove_tree(staging);
  return ok;
}

} // namespace zeva::shell
