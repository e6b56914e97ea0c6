// Plain reference tables of a farm folder: two nutrients, two ingredients.
// (Kept apart from the tests: shared_tables/reference_tables.h and common/text_numbers.h
// cannot share a translation unit.)
#include "shared_tables/reference_tables.h"
#include "support/write_guard.h"

#include <filesystem>
#include <tuple>

namespace fs = std::filesystem;
using namespace zeva;

#define CHECK(x) \
  do { \
    if (!(x)) return false; \
  } while (0)

bool make_reference_tables(const fs::path& farm) {
  {
    // Laid as another tool lays them.
    const test::OutsideWrites tool;
    CHECK(DbfTable::create(farm / kNutrientTable, nutrient_structure()));
    DbfTable n;
    CHECK(n.open(farm / kNutrientTable));
    for (auto [k, a, u] : {std::tuple{1, "AGIRLIK", "%"}, {3, "HP", "%"}}) {
      CHECK(n.append());
      n.put_number("KOD", k);
      n.put_text("ABRRE", a);
      n.put_text("UNIT", u);
    }
    n.close();
    CHECK(DbfTable::create(farm / kMatrixTable, matrix_structure({"AGIRLIK", "HP"}, RepeatedAbbreviation::Drop)));
    DbfTable m;
    CHECK(m.open(farm / kMatrixTable));
    for (auto [k, name, price, stock, hp] : {std::tuple{12, "Arpa", "      4.100", true, "    11.0000"},
                                             {14, "Mısır", "      5.200", false, "     8.0000"}}) {
      CHECK(m.append());
      m.put_number("KOD", k);
      m.put_text("YM_ADI", name);
      m.put_text("FIATI", price);
      m.put_logical("STOKDA", stock);
      m.put_text("GRUBU", "TAHIL");
      m.put_text("AGIRLIK", "     1.0000");
      m.put_text("HP", hp);
    }
    m.close();
  }
  return true;
}
