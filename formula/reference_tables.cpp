// Default loaders of the reference data: the open farm's reference matrix
// through its ciphering server and the nutrient definitions, opened only to read
// by the shared openers (which report a missing table or a failed open
// themselves) and closed again before the loader returns.
#include "formula/reference_data.h"

#include "common/text_numbers.h"
#include "shared_tables/openers.h"
#include "formula/text_util.h"

#include <cstdio>

namespace zeva::formula {

namespace {

std::string as_text(const FieldValue& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto d = std::get_if<double>(&v)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", *d);
    return buf;
  }
  if (auto b = std::get_if<bool>(&v)) return *b ? "T" : "F";
  return {};
}

double as_number(const FieldValue& v) {
  if (auto d = std::get_if<double>(&v)) return *d;
  if (auto s = std::get_if<std::string>(&v)) return cell_value(*s);
  return 0;
}

bool as_logical(const FieldValue& v) {
  if (auto b = std::get_if<bool>(&v)) return *b;
  if (auto s = std::get_if<std::string>(&v)) return trim(*s) == "T" || trim(*s) == "Y";
  return false;
}

} // namespace

bool default_load_reference_matrix(ReferenceMatrix& out, Notice* failure) {
  std::unique_ptr<CRYPTDBSERVER> server;
  if (!open_matrix_to_read(server, failure)) return false;
  CRYPTDBSERVER& rm = *server;
  const int n = rm.field_count();
  for (int p = 6; p <= n; ++p) out.fields.push_back(rm.field_name(p));
  for (rm.go_top(); !rm.eof(); rm.skip()) {
    if (rm.deleted()) continue;
    ReferenceIngredient r;
    r.KOD = whole_number_in(as_number(rm.FIELDGET("KOD")), 0, 999).value_or(0);  // out of range: no code
    r.YM_ADI = trim(as_text(rm.FIELDGET("YM_ADI")));
    r.FIATI = as_text(rm.FIELDGET("FIATI"));
    r.STOKDA = as_logical(rm.FIELDGET("STOKDA"));
    r.GRUBU = as_text(rm.FIELDGET("GRUBU"));
    for (int p = 6; p <= n; ++p) r.values.push_back(as_text(rm.FIELDGET(p)));
    out.records.push_back(std::move(r));
  }
  return true;
}

bool default_load_nutrient_definitions(NutrientDefinitions& out, Notice* failure) {
  std::unique_ptr<DBSERVERR> server;
  if (!open_nutrients_to_read(server, failure)) return false;
  DBSERVERR& bm = *server;
  for (bm.go_top(); !bm.eof(); bm.skip()) {
    if (bm.deleted()) continue;  // as the matrix fields were built
    NutrientDefinition d;
    d.KOD = whole_number_in(bm.get_number("KOD"), 0, 999).value_or(0);
    d.ABRRE = trim(bm.get_text("ABRRE"));
    d.UNIT = bm.get_text("UNIT");
    if (bm.field_pos("DECIM") > 0) d.DECIM = whole_number_in(bm.get_number("DECIM"), -999, 999).value_or(0);
    out.push_back(std::move(d));
  }
  return true;
}

} // namespace zeva::formula
