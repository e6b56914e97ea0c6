// A multi-mix set file (.QEN): read as the program opens a set, then saved and
// read again, which (in the set file's own layout) must give the same set: the
// same rows, the same records refused, the same description.
#include <cstdlib>

#include "common/folder_set.h"
#include "formula/set_file.h"
#include "fuzz_support.h"

using namespace zeva;

namespace {

struct ReadSet {
  std::vector<std::string> rows;
  std::size_t refused = 0;
  std::string description;
  bool operator==(const ReadSet&) const = default;
};

ReadSet read_set(DbfTable& table) {
  formula::SetDocument& set = formula::mbset();
  formula::READSETDATA(set, table, [](const Notice&) {});
  ReadSet r{{}, set.refused.size(), set.CMBSETTANIM};
  for (const formula::SetRow& row : set.members)
    r.rows.push_back(row.KNAME + "|" + row.PAMOUNT + "|" + row.DFPAN + (row.missing ? "|missing" : ""));
  return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  folder_set().DATAFOLDER = fuzz::scratch();
  const auto file = fuzz::put_file("S.QEN", fuzz::bytes(data, size));
  ReadSet first;
  {
    DbfTable table;
    if (!table.open(file, {.shared = true, .read_only = true, .exact_count = true})) return 0;
    first = read_set(table);
    formula::GETCBARRAY(formula::mbset());
    formula::GETSFKODPOS(formula::mbset(), "A");
  }
  DbfTable table;
  if (!table.open(file, {.exact_count = true}) || !formula::DOSAVE(formula::mbset(), table)) return 0;
  // Fields of other types may store the texts written otherwise than read.
  if (table.structure() == formula::MB_DFILESTRUCT() && !(read_set(table) == first)) std::abort();
  return 0;
}
