#pragma once
// What the single-formula editors share beyond the formula itself: the one-cell
// clipboard of every editor grid and the nutrients' decimals. The editors' part
// of the session (platform/session.h), reached through editors::state().
#include <optional>
#include <string>
#include <vector>

namespace zeva::editors {

// One nutrient definition with a non-empty abbreviation: the decimals that a
// value typed into that nutrient's row keeps.
struct NutrientDecimals {
  int KOD = 0;
  std::string ABRRE;
  int DECIM = 4;
};

struct EditorState {
  // The last grid cell cut or copied in any editor (both modes); empty when
  // nothing was copied, and emptied whenever a single-formula editor closes.
  std::optional<std::string> UCELLCLIP;
  // The nutrient definitions' decimals (NUTRIENTDECIMALS); filled on first use.
  std::vector<NutrientDecimals> NUTRIENTDECIMALS;
};

EditorState& state();

// Fills NUTRIENTDECIMALS from the open farm's nutrient definitions when it is
// empty. False when the table cannot be read (its opener has said why); the list
// then stays empty and every row keeps 4 decimals.
bool GETBMDESC();

// The decimals of each name: the DECIM of the nutrient whose abbreviation the
// name equals exactly, else 4 (ratio, group and combination rows among them).
std::vector<int> row_decimals(const std::vector<std::string>& names);

} // namespace zeva::editors
