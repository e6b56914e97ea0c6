// A table with its compound index. The input holds both: two bytes (little
// endian) giving the length of the table, the table, then the index. The index
// is attached read-only and every order walked both ways and sought; then
// attached for writing, a key changed and the index rebuilt and written.
#include "fuzz_support.h"
#include "platform/table/dbf_table.h"

using namespace zeva;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::FreshSession fresh;
  const std::size_t table_size = std::min<std::size_t>(size - 2, data[0] | data[1] << 8);
  const std::string_view in = fuzz::bytes(data + 2, size - 2);
  const auto dbf = fuzz::put_file("T.DBF", in.substr(0, table_size));
  const auto cdx = fuzz::put_file("T.CDX", in.substr(table_size));
  {
    DbfTable t;
    if (!t.open(dbf, {true, true})) return 0;
    if (t.set_index(cdx)) {
      for (int o = 1; o <= t.order_count(); ++o) {
        if (!t.set_order(o)) continue;
        FieldValue first;
        for (t.go_top(); !t.eof();) {
          if (std::holds_alternative<std::monostate>(first)) first = t.order_key_value();
          t.get_text(1);
          if (!t.skip()) break;
        }
        for (t.go_bottom(); !t.bof() && !t.eof();)
          if (!t.skip(-1)) break;
        if (!std::holds_alternative<std::monostate>(first)) t.seek(first, true);
        t.seek("A", true);
        t.seek(FieldValue(1.0), false);
      }
    }
  }
  DbfTable t;
  if (!t.open(dbf) || !t.set_index(cdx)) return 0;
  t.go_top();
  if (!t.eof()) {
    t.put_text(1, "ZZ");
    t.go_bottom();
  }
  t.reindex();
  return 0;
}
