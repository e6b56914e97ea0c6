#include "shared_tables/reference_tables.h"

#include <algorithm>

#include "common/folder_set.h"
#include "shared_tables/openers.h"
#include "common/turkish_text.h"

namespace zeva {

TableStructure matrix_fixed_fields() {
  return {{"KOD", 'N', 3, 0}, {"YM_ADI", 'C', 30, 0}, {"FIATI", 'C', kTextNumberWidth, 0},
          {"STOKDA", 'L', 1, 0}, {"GRUBU", 'C', kTextNumberWidth, 0}};
}

TableStructure matrix_structure(const std::vector<std::string>& abbreviations, RepeatedAbbreviation repeats) {
  TableStructure s = matrix_fixed_fields();
  for (const std::string& a : abbreviations) {
    std::string name = trim(a);
    if (name.empty()) continue;
    // Field names are stored in upper case, so "Ca" already names a field "CA".
    auto same = [&](const FieldSpec& f) {
      return f.name.size() == name.size() &&
             std::equal(f.name.begin(), f.name.end(), name.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? a - 32 : a) == (b >= 'a' && b <= 'z' ? b - 32 : b);
             });
    };
    if (repeats == RepeatedAbbreviation::Drop && std::any_of(s.begin(), s.end(), same)) continue;
    s.push_back({name, 'C', kTextNumberWidth, 0});
  }
  return s;
}

std::vector<std::string> nutrient_abbreviations(bool* opened, Notice* failure) {
  std::vector<std::string> list;
  if (opened) *opened = false;
  if (!BMDATAFOPEN(failure)) return list;
  if (opened) *opened = true;
  DBSERVERR& bm = *servers().BMSERVER;
  bm.set_deleted_hidden(true);
  for (bm.go_top(); !bm.eof(); bm.skip()) list.push_back(bm.get_text("ABRRE"));
  servers().BMSERVER.reset();
  return list;
}

TableStructure nutrient_structure(int abrre_width) {
  return {{"KOD", 'N', 3, 0}, {"NAME", 'C', 30, 0}, {"ABRRE", 'C', abrre_width, 0},
          {"UNIT", 'C', 11, 0}, {"DECIM", 'N', 3, 0}};
}

TableStructure animal_type_structure() { return {{"KOD", 'N', 3, 0}, {"HTNAME", 'C', 40, 0}}; }

TableStructure flag_structure(int abrre_width) {
  TableStructure s = {{"KOD", 'N', 3, 0}, {"BMNAME", 'C', 30, 0}, {"ABRRE", 'C', abrre_width, 0}};
  for (int n = 1; n <= kMaxAnimalTypes; ++n) s.push_back({std::to_string(n), 'L', 1, 0});
  return s;
}

std::optional<AnimalTypeFlags> resolve_animal_type(const ShownAnimalType& shown, const std::string& not_done,
                                                   Notice* failure, bool* changed) {
  *changed = false;
  std::unique_ptr<DBSERVERR> t;
  if (!open_to_read(t, folder_set().FARMFOLDER / kAnimalTypeTable, failure)) return std::nullopt;
  t->set_deleted_hidden(true);
  for (t->go_top(); !t->eof(); t->skip())
    if (shown.number >= 1 && whole_number_in(t->get_number("KOD"), 0, 999) == shown.number &&
        trim(t->get_text("HTNAME")) == shown.name)
      return AnimalTypeFlags(shown);
  *changed = true;
  if (failure)
    *failure = info_notice("Uyarı...", "Hayvan türleri, seçim penceresi açıkken başka bir program tarafından "
                                       "değiştirildi; seçilen \"" + shown.name +
                                           "\" türü listede artık gösterildiği gibi değil.\r\n\r\n" + not_done +
                                           "\r\n\r\nLütfen hayvan türünü yenilenen listeden yeniden seçiniz...");
  return std::nullopt;
}

bool flagged_nutrients(const AnimalTypeFlags& type, std::vector<FlaggedNutrient>* rows, Notice* failure) {
  rows->clear();
  std::unique_ptr<DBSERVERR> t;
  if (!open_to_read(t, folder_set().FARMFOLDER / kFlagTable, failure)) return false;
  t->set_deleted_hidden(true);
  const int field = kFlagFixedFields + type.type().number;
  if (field > t->field_count()) return true;
  for (t->go_top(); !t->eof(); t->skip())
    if (t->get_logical(field))
      rows->push_back({whole_number_in(t->get_number("KOD"), -999, 999).value_or(0), trim(t->get_text("BMNAME")),
                       trim(t->get_text("ABRRE"))});
  return true;
}

} // namespace zeva
