// A multi-mix set file (.QEN): read as the program opens a set.
#include "common/folder_set.h"
#include "formula/set_file.h"
#include "fuzz_support.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  folder_set().DATAFOLDER = fuzz::scratch();
  const auto file = fuzz::put_file("S.QEN", fuzz::bytes(data, size));
  DbfTable table;
  if (!table.open(file, {.shared = true, .read_only = true, .exact_count = true})) return 0;
  formula::READSETDATA(formula::mbset(), table, [](const Notice&) {});
  formula::GETCBARRAY(formula::mbset());
  formula::GETSFKODPOS(formula::mbset(), "A");
  return 0;
}
