#include "formula/reference_data.h"

#include "common/messages.h"

namespace zeva::formula {

long ReferenceMatrix::field_index(const std::string& name) const {
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == name) return long(i);
  return -1;
}

long ReferenceMatrix::find_code(int kod) const {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].KOD == kod) return long(i);
  return -1;
}

namespace {
MatrixLoader& matrix_loader() {
  static MatrixLoader l;
  return l;
}
DefinitionsLoader& definitions_loader() {
  static DefinitionsLoader l;
  return l;
}
std::shared_ptr<NameMatcher>& matcher_slot() {
  static std::shared_ptr<NameMatcher> m;
  return m;
}
} // namespace

bool default_load_reference_matrix(ReferenceMatrix& out);
bool default_load_nutrient_definitions(NutrientDefinitions& out);

void set_reference_loaders(MatrixLoader matrix, DefinitionsLoader definitions) {
  matrix_loader() = std::move(matrix);
  definitions_loader() = std::move(definitions);
}

bool load_reference_matrix(ReferenceMatrix& out) {
  out = ReferenceMatrix{};
  return matrix_loader() ? matrix_loader()(out) : default_load_reference_matrix(out);
}

bool load_nutrient_definitions(NutrientDefinitions& out) {
  out.clear();
  return definitions_loader() ? definitions_loader()(out) : default_load_nutrient_definitions(out);
}

std::shared_ptr<NameMatcher> set_name_matcher(std::shared_ptr<NameMatcher> matcher) {
  auto prev = matcher_slot();
  matcher_slot() = std::move(matcher);
  return prev;
}

NameMatcher* name_matcher() { return matcher_slot().get(); }

} // namespace zeva::formula
