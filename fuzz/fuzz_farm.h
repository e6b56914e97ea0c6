#pragma once
// A small farm of our own for the targets that bring some of a farm's tables in
// from outside: three nutrients (AGIRLIK, KM, HP), their flags for two animal
// types, the two types, and a matrix of one ingredient with ciphered values.
// The tables are written once; put_farm() copies the bytes of those the input
// does not replace into the farm folder.
#include <map>

#include "fuzz_support.h"
#include "platform/table/dbf_table.h"
#include "platform/text_cipher.h"
#include "shared_tables/cipher_server.h"
#include "shared_tables/reference_tables.h"

namespace zeva::fuzz {

inline std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of the farm's four tables, by file name.
inline const std::map<std::string, std::string>& farm_tables() {
  static const std::map<std::string, std::string> tables = [] {
    const std::filesystem::path dir = scratch() / "farm-template";
    std::filesystem::create_directories(dir);
    const char* const names[] = {"Ağırlık", "Kuru Madde", "Ham Protein"};
    const std::vector<std::string> abbreviations = {"AGIRLIK", "KM", "HP"};
    replace_table_file(dir / kNutrientTable, TableStart::Empty, nutrient_structure(), [&](DbfTable& t) {
      for (int i = 0; i < 3; ++i)
        if (!t.append() || !t.put_number("KOD", i + 1) || !t.put_text("NAME", names[i]) ||
            !t.put_text("ABRRE", abbreviations[std::size_t(i)]) || !t.put_text("UNIT", i ? "%" : "Kg/Kg") ||
            !t.put_number("DECIM", i ? 2 : 4))
          return false;
      return true;
    });
    replace_table_file(dir / kFlagTable, TableStart::Empty, flag_structure(), [&](DbfTable& t) {
      for (int i = 0; i < 3; ++i)
        if (!t.append() || !t.put_number("KOD", i + 1) || !t.put_text("BMNAME", names[i]) ||
            !t.put_text("ABRRE", abbreviations[std::size_t(i)]) || !t.put_logical("1", true) ||
            !t.put_logical("2", i != 1))
          return false;
      return true;
    });
    replace_table_file(dir / kAnimalTypeTable, TableStart::Empty, animal_type_structure(), [](DbfTable& t) {
      return t.append() && t.put_number("KOD", 1) && t.put_text("HTNAME", "Broyler") && t.append() &&
             t.put_number("KOD", 2) && t.put_text("HTNAME", "Hindi");
    });
    const std::string key = kDefaultCipherKey;
    replace_table_file(dir / kMatrixTable, TableStart::Empty,
                       matrix_structure(abbreviations, RepeatedAbbreviation::Keep), [&](DbfTable& t) {
                         return t.append() && t.put_number("KOD", 1) && t.put_text("YM_ADI", "Mısır") &&
                                t.put_raw("FIATI", text_cipher("     12.500", key)) && t.put_logical("STOKDA", true) &&
                                t.put_raw("AGIRLIK", "     1.0000") && t.put_raw("KM", text_cipher("    88.0000", key)) &&
                                t.put_raw("HP", text_cipher("     8.5000", key));
                       });
    std::map<std::string, std::string> bytes;
    for (const char* name : {kNutrientTable, kFlagTable, kAnimalTypeTable, kMatrixTable})
      bytes[name] = read_bytes(dir / name);
    return bytes;
  }();
  return tables;
}

// Our tables into `folder`, except those named in `skip`.
inline void put_farm(const std::filesystem::path& folder, std::initializer_list<std::string_view> skip = {}) {
  for (const auto& [name, bytes] : farm_tables())
    if (std::find(skip.begin(), skip.end(), name) == skip.end())
      put_file(std::filesystem::relative(folder / name, scratch()).string(), bytes);
}

} // namespace zeva::fuzz
