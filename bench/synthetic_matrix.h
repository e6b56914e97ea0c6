#pragma once
// A synthetic reference matrix for the benchmarks: nutrients AGIRLIK, KM, BM3,
// BM4, ... and records whose values follow from their place.
#include <cstdio>
#include <string>
#include <vector>

#include "shared_tables/cipher_server.h"

namespace zeva::bench {

// The value of field f of record r, an 11-character text number.
inline std::string synthetic_value(int r, int f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%11.4f", (r * 61 + f * 7) % 10000 / 37.0);
  return buf;
}

inline std::vector<std::string> synthetic_abbreviations(int nutrients) {
  std::vector<std::string> a{"AGIRLIK", "KM"};
  for (int i = 3; i <= nutrients; ++i) a.push_back("BM" + std::to_string(i));
  return a;
}

// Appends `records` records through the ciphering server.
inline void append_synthetic_rows(CRYPTDBSERVER& rm, int records) {
  for (int r = 1; r <= records; ++r) {
    rm.APPEND();
    rm.FIELDPUT(1, FieldValue(double(r)));
    rm.FIELDPUT(2, FieldValue("Hammadde " + std::to_string(r)));
    rm.FIELDPUT(3, FieldValue(synthetic_value(r, 3)));
    rm.FIELDPUT(4, FieldValue(r % 3 != 0));
    rm.FIELDPUT(5, FieldValue(std::string("TAHIL")));
    for (int f = 6; f <= rm.field_count(); ++f) rm.FIELDPUT(f, FieldValue(synthetic_value(r, f)));
  }
}

} // namespace zeva::bench
