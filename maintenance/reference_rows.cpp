#include "maintenance/reference_rows.h"

#include "common/messages.h"
#include "common/text_numbers.h"
#include "common/turkish_text.h"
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

bool read_farm_table(const std::filesystem::path& file, const std::function<bool(DbfTable&, std::string*)>& read) {
  std::unique_ptr<DBSERVERR> server;
  if (!open_into(server, file)) return false;
  std::string error;
  const bool ok = read(*server, &error);
  server.reset();
  if (!ok) MESS2(open_failure_text(file.filename().string(), error));
  return ok;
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

} // namespace zeva::maint
