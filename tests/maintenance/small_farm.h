#pragma once
// A small farm for the nutrient and animal-type editors: seven nutrients
// (AGIRLIK, KM, HP, CA, P, ME, LYS), three animal types, a flag table with a
// pattern of flags, and a matrix of three ingredients whose values are stored
// ciphered, as the programs store them. Its tables are read back with dbfread.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "maint_fixture.h"
#include "platform/folder_lock.h"
#include "platform/text_cipher.h"
#include "platform/table/dbf_table.h"
#include "shared_tables/reference_tables.h"
#include "support/write_guard.h"

namespace zeva::maint_test {

struct DbfContent {
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;  // values as dbfread gives them, T/F for logicals
  // The values of one column, by field name.
  std::vector<std::string> column(const std::string& field) const {
    std::vector<std::string> c;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i] == field)
        for (const auto& r : rows) c.push_back(r[i]);
    return c;
  }
};

class SmallFarm : public MaintTest {
protected:
  struct Nutrient {
    const char* name;
    const char* abbreviation;
    const char* unit;
    int decimals;
  };
  static const std::vector<Nutrient>& nutrients() {
    static const std::vector<Nutrient> n = {
        {"Ağırlık", "AGIRLIK", "Kg/Kg", 4}, {"Kuru Madde", "KM", "%", 2},          {"Ham Protein", "HP", "%", 2},
        {"Kalsiyum", "CA", "%", 2},          {"Fosfor", "P", "%", 2},              {"Metabolik Enerji", "ME", "Kcal/Kg", 0},
        {"Lizin", "LYS", "%", 3},
    };
    return n;
  }
  static std::vector<std::string> ingredients() { return {"Mısır", "Soya Küspesi", "Mermer Tozu"}; }
  // Flag of nutrient i (0-based) for animal type t (1-based).
  static bool flag(std::size_t i, int t) { return (i + std::size_t(t)) % 2 == 0 || t == 1; }
  // The plain value of nutrient field `abbreviation` in ingredient j (0-based).
  static std::string plain_value(const std::string& abbreviation, std::size_t j) {
    if (abbreviation == "AGIRLIK") return "     1.0000";
    int sum = 0;
    for (char c : abbreviation) sum += c;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%11.4f", double(sum % 97) + double(j) * 1.25);
    return buf;
  }
  // As the file holds it: AGIRLIK plain, every other value ciphered.
  static std::string stored_value(const std::string& abbreviation, std::size_t j) {
    const std::string v = plain_value(abbreviation, j);
    return abbreviation == "AGIRLIK" ? v : text_cipher(v, "WUNF");
  }

  void SetUp() override {
    MaintTest::SetUp();
    FolderSet& f = folder_set();
    f.DATAROOT = home / "Documents" / "ZEVA_Tuvo12 Veriler";
    f.FARMFOLDER = f.DATAROOT;
    f.DATAFOLDER = f.DATAROOT / "Data";
    f.FARMCODE = "Temel";
    std::filesystem::create_directories(f.DATAFOLDER);
    write_tables();
  }

  std::filesystem::path farm(const char* table) const { return folder_set().FARMFOLDER / table; }

  // The farm's tables as a user copies them in, outside the programs.
  void write_tables() {
    const test::OutsideWrites outside;
    auto fill = [](const std::filesystem::path& p, const TableStructure& s, const std::function<bool(DbfTable&)>& f) {
      ASSERT_TRUE(replace_table_file(p, TableStart::Empty, s, f)) << p;
    };
    fill(farm(kNutrientTable), nutrient_structure(15), [](DbfTable& t) {
      int k = 0;
      for (const Nutrient& n : nutrients())
        if (!t.append() || !t.put_number("KOD", ++k) || !t.put_text("NAME", n.name) ||
            !t.put_text("ABRRE", n.abbreviation) || !t.put_text("UNIT", n.unit) || !t.put_number("DECIM", n.decimals))
          return false;
      return true;
    });
    fill(farm(kFlagTable), flag_structure(12), [](DbfTable& t) {
      for (std::size_t i = 0; i < nutrients().size(); ++i) {
        if (!t.append() || !t.put_number("KOD", int(i + 1)) || !t.put_text("BMNAME", nutrients()[i].name) ||
            !t.put_text("ABRRE", nutrients()[i].abbreviation))
          return false;
        for (int n = 1; n <= 3; ++n)
          if (!t.put_logical(std::to_string(n), flag(i, n))) return false;
      }
      return true;
    });
    fill(farm(kAnimalTypeTable), animal_type_structure(), [](DbfTable& t) {
      int k = 0;
      for (const char* name : {"Broyler", "Yumurta Tavuğu", "Süt İneği"})
        if (!t.append() || !t.put_number("KOD", ++k) || !t.put_text("HTNAME", name)) return false;
      return true;
    });
    std::vector<std::string> abbreviations;
    for (const Nutrient& n : nutrients()) abbreviations.push_back(n.abbreviation);
    fill(farm(kMatrixTable), matrix_structure(abbreviations, RepeatedAbbreviation::Keep), [&](DbfTable& t) {
      for (std::size_t j = 0; j < ingredients().size(); ++j) {
        if (!t.append() || !t.put_number("KOD", int(j + 1)) || !t.put_text("YM_ADI", ingredients()[j]) ||
            !t.put_raw("FIATI", text_cipher("     12.500", "WUNF")) || !t.put_logical("STOKDA", j != 1) ||
            !t.put_text("GRUBU", j == 2 ? "Mineral" : "Yem"))
          return false;
        for (const std::string& a : abbreviations)
          if (!t.put_raw(a, stored_value(a, j))) return false;
      }
      return true;
    });
  }

  // Every file of the farm folder with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder_set().FARMFOLDER))
      if (e.is_regular_file()) files[e.path().filename().string()] = zeva::test::read_file(e.path());
    return files;
  }

  // A table as dbfread reads it.
  DbfContent dbf(const std::filesystem::path& table) {
    int rc = 0;
    const std::string out = python(
        "import dbfread, sys\n"
        "t = dbfread.DBF(r'" + table.string() + "', encoding='cp1254', char_decode_errors='strict')\n"
        "print('\\t'.join(t.field_names))\n"
        "def s(v):\n"
        "    if v is None: return ''\n"
        "    if v is True: return 'T'\n"
        "    if v is False: return 'F'\n"
        "    return str(v)\n"
        "for r in t:\n"
        "    print('\\t'.join(s(r[f]) for f in t.field_names))\n",
        &rc);
    EXPECT_EQ(rc, 0) << out;
    DbfContent c;
    std::size_t pos = 0;
    bool first = true;
    while (pos < out.size()) {
      std::size_t end = out.find('\n', pos);
      if (end == std::string::npos) end = out.size();
      std::vector<std::string> cells;
      const std::string line = out.substr(pos, end - pos);
      std::size_t a = 0;
      for (;;) {
        const std::size_t b = line.find('\t', a);
        cells.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
      }
      if (first) c.fields = cells;
      else c.rows.push_back(cells);
      first = false;
      pos = end + 1;
    }
    return c;
  }

  // What dbfread gives for a stored text: trailing blanks dropped.
  static std::string as_read(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

} // namespace zeva::maint_test
