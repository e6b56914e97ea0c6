// Timed driver for the table layer: CDX seeks and wide-record appends.
//   bench_table [folder]      (default: a new folder under /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/table/dbf_table.h"
#include "platform/session.h"

namespace fs = std::filesystem;
using zeva::DbfTable;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

[[noreturn]] void die(const DbfTable& t, const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, t.status() ? t.status()->text().c_str() : "?");
  std::exit(1);
}

void bench_seek(const fs::path& dir) {
  const int n = 10000;
  fs::path dbf = dir / "SEEK.DBF", cdx = dir / "SEEK.CDX";
  zeva::DbfTable::create(dbf, {{"NAME", 'C', 20, 0}, {"NUM", 'N', 10, 2}});
  DbfTable t;
  if (!t.open(dbf)) die(t, "open");
  std::vector<std::string> keys;
  std::mt19937 rng(1);
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    keys.push_back("KEY" + std::to_string(rng() % 1000000) + "-" + std::to_string(i));
    if (!t.append() || !t.put_text("NAME", keys.back()) || !t.put_number("NUM", i * 0.5)) die(t, "append");
  }
  t.commit();
  double append_ms = ms_since(t0);
  t0 = Clock::now();
  if (!t.create_order(cdx, "NAME")) die(t, "index");
  double index_ms = ms_since(t0);
  t.close();

  if (!t.open(dbf, {true, true}) || !t.set_index(cdx)) die(t, "reopen");
  std::shuffle(keys.begin(), keys.end(), rng);
  t0 = Clock::now();
  int found = 0;
  for (const auto& k : keys) found += t.seek(k);
  double seek_ms = ms_since(t0);
  t0 = Clock::now();
  int walked = 0;
  for (t.go_top(); !t.eof(); t.skip()) ++walked;
  double walk_ms = ms_since(t0);
  std::printf("seek: %d records appended in %.1f ms, index built in %.1f ms\n", n, append_ms, index_ms);
  std::printf("seek: %d of %d keys found in %.1f ms (%.2f us per seek)\n", found, n, seek_ms, seek_ms * 1000 / n);
  std::printf("seek: walked %d records in key order in %.1f ms\n", walked, walk_ms);
}

void bench_wide(const fs::path& dir) {
  const int n = 2000, fields = 60;
  fs::path dbf = dir / "WIDE.DBF";
  zeva::TableStructure s = {{"KOD", 'N', 3, 0}, {"YM_ADI", 'C', 30, 0}, {"FIATI", 'C', 11, 0},
                            {"STOKDA", 'L', 1, 0}, {"GRUBU", 'C', 11, 0}};
  while (int(s.size()) < fields) s.push_back({"BM" + std::to_string(s.size()), 'C', 11, 0});
  zeva::DbfTable::create(dbf, s);
  DbfTable t;
  if (!t.open(dbf)) die(t, "open");
  auto t0 = Clock::now();
  char cell[32];
  for (int r = 0; r < n; ++r) {
    if (!t.append()) die(t, "append");
    t.put_number(1, r % 1000);
    t.put_text(2, "Yem maddesi " + std::to_string(r));
    t.put_logical(4, r % 3 != 0);
    t.put_text(5, "Tahıl");
    for (int f = 3; f <= fields; ++f) {
      if (f == 4 || f == 5) continue;
      std::snprintf(cell, sizeof cell, "%11.4f", r * 0.01 + f);
      t.put_text(f, cell);
    }
  }
  if (!t.commit()) die(t, "commit");
  double write_ms = ms_since(t0);
  t.close();
  if (!t.open(dbf, {true, true})) die(t, "reopen");
  t0 = Clock::now();
  size_t bytes = 0;
  int records = 0;
  for (t.go_top(); !t.eof(); t.skip()) {
    for (int f = 1; f <= fields; ++f) bytes += t.get_text(f).size();
    ++records;
  }
  double read_ms = ms_since(t0);
  std::printf("wide: %d records of %d fields appended and committed in %.1f ms\n", n, fields, write_ms);
  std::printf("wide: %d records read back (%zu bytes of text) in %.1f ms\n", records, bytes, read_ms);
}

} // namespace

int main(int argc, char** argv) {
  zeva::Session session;
  fs::path dir;
  if (argc > 1) {
    dir = argv[1];
    fs::create_directories(dir);
  } else {
    char tmpl[] = "/tmp/bench_table.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  bench_seek(dir);
  bench_wide(dir);
  if (argc <= 1) fs::remove_all(dir);
  return 0;
}
