#include "formula/reference_data.h"

#include "platform/session.h"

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

long reference_ingredient(const Formula& f, std::size_t i, const std::function<bool(const std::string&)>& known) {
  // A chain of similar ingredients is at most 9 long: codes stay below 1000.
  for (int step = 0; step < 10 && i < f.ingredients.size(); ++step) {
    if (known(f.ingredients[i].name)) return long(i);
    const int code = row_code(f.ingredients[i].cells);
    if (code <= 100) return -1;
    // Two ingredients of that code (one taken before the reference matrix was
    // renumbered, one after) leave the link unknown: none is taken.
    long source = -1;
    for (std::size_t k = 0; k < f.ingredients.size(); ++k)
      if (k != i && row_code(f.ingredients[k].cells) == code - 100) {
        if (source >= 0) return -1;
        source = long(k);
      }
    if (source < 0) return -1;
    i = std::size_t(source);
  }
  return -1;
}

namespace {
// What the GUI or a test installed, kept in the session.
struct ReferenceHooks {
  MatrixLoader matrix;
  DefinitionsLoader definitions;
  std::shared_ptr<NameMatcher> matcher;
};
ReferenceHooks& hooks() { return session().part<ReferenceHooks>(); }
MatrixLoader& matrix_loader() { return hooks().matrix; }
DefinitionsLoader& definitions_loader() { return hooks().definitions; }
std::shared_ptr<NameMatcher>& matcher_slot() { return hooks().matcher; }
} // namespace

bool default_load_reference_matrix(ReferenceMatrix& out, Notice* failure);
bool default_load_nutrient_definitions(NutrientDefinitions& out, Notice* failure);

void set_reference_loaders(MatrixLoader matrix, DefinitionsLoader definitions) {
  matrix_loader() = std::move(matrix);
  definitions_loader() = std::move(definitions);
}

bool load_reference_matrix(ReferenceMatrix& out, Notice* failure) {
  out = ReferenceMatrix{};
  return matrix_loader() ? matrix_loader()(out) : default_load_reference_matrix(out, failure);
}

bool load_nutrient_definitions(NutrientDefinitions& out, Notice* failure) {
  out.clear();
  return definitions_loader() ? definitions_loader()(out) : default_load_nutrient_definitions(out, failure);
}

std::shared_ptr<NameMatcher> set_name_matcher(std::shared_ptr<NameMatcher> matcher) {
  auto prev = matcher_slot();
  matcher_slot() = std::move(matcher);
  return prev;
}

NameMatcher* name_matcher() { return matcher_slot().get(); }

} // namespace zeva::formula
