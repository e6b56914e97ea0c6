// A dBASE table: opened read-only and every record read field by field, in both
// directions; then opened for writing, a record appended and the table packed.
#include "fuzz_support.h"
#include "platform/table/dbf_table.h"

using namespace zeva;

namespace {
void read_record(DbfTable& t) {
  for (int f = 1; f <= t.field_count(); ++f) {
    t.get(f);
    t.get_text(f);
    t.get_raw(f);
    t.get_number(f);
    t.get_logical(f);
    t.get_date(f);
  }
  t.deleted();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FreshSession fresh;
  const auto file = fuzz::put_file("T.DBF", fuzz::bytes(data, size));
  {
    DbfTable t;
    if (!t.open(file, {true, true})) return 0;
    for (t.go_top(); !t.eof();) {
      read_record(t);
      if (!t.skip()) break;
    }
    for (t.go_bottom(); !t.bof() && !t.eof();) {
      read_record(t);
      if (!t.skip(-1)) break;
    }
    t.go_to(t.reccount() / 2 + 1);
    read_record(t);
  }
  {
    // As a document: records past the header's count refuse it.
    DbfTable d;
    if (d.open(file, {.shared = true, .read_only = true, .exact_count = true})) d.go_bottom();
  }
  DbfTable t;
  if (!t.open(file)) return 0;
  t.go_top();
  const std::string first = t.eof() ? std::string() : t.get_text(1);
  if (t.append()) {
    for (int f = 1; f <= t.field_count(); ++f) t.put_text(f, first);
    t.go_top();
    t.delete_record();
  }
  t.pack();
  return 0;
}
