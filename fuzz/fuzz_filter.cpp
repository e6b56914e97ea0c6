// Filter texts: read over a structure of every field type and evaluated on a
// row of the expected types and on one of other types.
#include "common/filter_expr.h"
#include "fuzz_support.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<FieldDesc> fields = {{"KOD", "N", 3, 0},   {"AD", "C", 10, 0}, {"FIYAT", "N", 11, 2},
                                                {"STK", "L", 1, 0},   {"TARIH", "D", 8, 0}, {"NOT", "M", 10, 0}};
  static const Row row = {7.0, std::string("  SOYA    "), 12.5, true, Date::from_ymd(2023, 6, 15), std::string("küspe")};
  static const Row odd = {std::string("7"), 1.0, Nil{}, Date(), false, 1e308};
  try {
    const FilterExpr e = FilterExpr::compile(fuzz::bytes(data, size), fields);
    for (const Row* r : {&row, &odd}) {
      try {
        e.test(*r);
      } catch (const FilterEvalError&) {
      }
    }
  } catch (const FilterSyntaxError&) {
  }
  return 0;
}
