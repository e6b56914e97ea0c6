#include "editors/editor_state.h"

#include <algorithm>

#include "formula/reference_data.h"
#include "platform/session.h"

namespace zeva::editors {

EditorState& state() { return session().part<EditorState>(); }

bool GETBMDESC(EditorState& s, Notice* failure) {
  if (!s.NUTRIENTDECIMALS.empty()) return true;
  formula::NutrientDefinitions defs;
  if (!formula::load_nutrient_definitions(defs, failure)) return false;
  for (const auto& d : defs)
    if (!d.ABRRE.empty()) s.NUTRIENTDECIMALS.push_back({d.KOD, d.ABRRE, d.DECIM});
  return true;
}

std::vector<int> row_decimals(const EditorState& s, const std::vector<std::string>& names) {
  std::vector<int> out(names.size(), 4);
  // Each definition sets the first row of its name.
  for (const NutrientDecimals& d : s.NUTRIENTDECIMALS) {
    auto it = std::find(names.begin(), names.end(), d.ABRRE);
    if (it != names.end()) out[std::size_t(it - names.begin())] = d.DECIM;
  }
  return out;
}

} // namespace zeva::editors
