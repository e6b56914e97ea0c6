/*
 * Gives access to the session's EditorState and fills its nutrient decimals once. Definitions
 * without an abbreviation are skipped, and a failed load leaves the list empty.
 */
#include "editors/editor_state.h"

#include "formula/reference_data.h"
#include "platform/session.h"

namespace zeva::editors {

EditorState& state() { return session().part<EditorState>(); }

bool GETBMDESC(EditorState& s, Notice* failure) {
  // A non-empty list returns at once; an empty one is loaded again on each call.
  if (!s.NUTRIENTDECIMALS.empty()) return true;
  formula::NutrientDefinitions defs;
  if (!formula::load_nutrient_definitions(defs, failure)) return false;
  for (const auto& d : defs)
    if (!d.ABRRE.empty()) s.NUTRIENTDECIMALS.push_back({d.KOD, d.ABRRE, d.DECIM});
  return true;
}

} // namespace zeva::editors
