// A formula data file (.QXD): read as the program opens it and, when that
// succeeds, solved as the single-mix solve command does.
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "fuzz_support.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  const auto file = fuzz::put_file("F.QXD", fuzz::bytes(data, size));
  DbfTable table;
  if (!table.open(file, {.shared = true, .read_only = true, .exact_count = true})) return 0;
  formula::ReadResult read;
  if (!formula::read_formula(table, formula::ReadOptions{}, &read)) return 0;
  formula::SB_MI_DISABLE(formula::sb());
  formula::GETSFORMULAARRS(formula::sb(), formula::reader(), read.formula);
  mixes::SB_ROPTIMIZER solve(nullptr);
  return 0;
}
