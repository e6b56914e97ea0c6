// Writes and reads a reference matrix of 2,000 records and 60 fields through
// the field-ciphering server, and times the one-time ciphering of a plain
// matrix of the same size. Plain timed driver; prints its figures.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shared_tables/cipher_server.h"
#include "common/folder_set.h"
#include "shared_tables/openers.h"
#include "shared_tables/reference_tables.h"
#include "platform/message_service.h"
#include "platform/session.h"
#include "synthetic_matrix.h"

using namespace zeva;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 2000;
constexpr int kNutrients = 55;  // 5 fixed fields + 55 = 60

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

} // namespace

int main() {
  zeva::Session session;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zeva_bench_cipher_matrix";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  folder_set().FARMFOLDER = dir;
  set_message_service(std::make_shared<ConsoleMessages>());

  const TableStructure structure =
      matrix_structure(bench::synthetic_abbreviations(kNutrients), RepeatedAbbreviation::Drop);
  const std::filesystem::path path = dir / kMatrixTable;
  if (!DbfTable::create(path, structure)) return 1;

  auto t = Clock::now();
  Notice failure;
  if (!RMDATAFOPEN(MatrixProgram::Formulation, &failure)) {
    std::fprintf(stderr, "%s\n", failure.text.c_str());
    return 1;
  }
  CRYPTDBSERVER& rm = *servers().RMSERVER;
  bench::append_synthetic_rows(rm, kRecords);
  rm.commit();
  const double write_ms = ms_since(t);

  t = Clock::now();
  std::size_t checksum = 0, mismatches = 0;
  int r = 1;
  for (rm.go_top(); !rm.eof(); rm.skip(), ++r) {
    for (int f = 1; f <= rm.field_count(); ++f) {
      FieldValue v = rm.FIELDGET(f);
      if (auto* s = std::get_if<std::string>(&v)) {
        checksum += s->size();
        if (f >= 6 && *s != bench::synthetic_value(r, f)) ++mismatches;
      }
    }
  }
  const double read_ms = ms_since(t);
  servers().RMSERVER.reset();

  // The same matrix plain, then ciphered once.
  {
    DbfTable plain;
    plain.open(path);
    for (plain.go_top(); !plain.eof(); plain.skip())
      for (int f = 3; f <= plain.field_count(); ++f)
        if (f != 4 && f != 5 && f != 6)
          plain.put_text(f, bench::synthetic_value(static_cast<int>(plain.recno()), f));
    plain.commit();
  }
  t = Clock::now();
  const bool ciphered = REFMATCRYPT(MatrixProgram::Formulation, &failure);
  const double crypt_ms = ms_since(t);
  t = Clock::now();
  REFMATCRYPT(MatrixProgram::Formulation, &failure);  // already ciphered: judged and left
  const double judge_ms = ms_since(t);

  const double cells = double(kRecords) * structure.size();
  std::printf("reference matrix: %d records x %zu fields (%.0f cells)\n", kRecords, structure.size(), cells);
  std::printf("write through ciphering server: %8.1f ms  (%.2f us/cell)\n", write_ms, write_ms * 1000 / cells);
  std::printf("read through ciphering server:  %8.1f ms  (%.2f us/cell)  mismatches %zu  checksum %zu\n", read_ms,
              read_ms * 1000 / cells, mismatches, checksum);
  std::printf("one-time ciphering of a plain matrix: %8.1f ms (%s)\n", crypt_ms, ciphered ? "ok" : "failed");
  std::printf("judging an already ciphered matrix:   %8.1f ms\n", judge_ms);
  std::filesystem::remove_all(dir);
  return mismatches == 0 && ciphered ? 0 : 1;
}
