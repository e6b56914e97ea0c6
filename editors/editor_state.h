#pragma once
// What the single-formula editors share beyond the formula itself: the one-cell
// clipboard of every editor grid and the nutrients' decimals. The editors' part
// of the session (platform/session.h), reached through editors::state().
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_service.h"

namespace zeva::lp {
struct SweepControl;
}

namespace zeva::editors {

enum class SweepPhase;  // set_sweep.h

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

  // Multi-mix mode, installed by the shell: the entry of the editors' formula
  // combobox that is chosen (1 "Tüm Formüller", n + 1 formula n of the set), and
  // the switch to another entry, which closes the formula windows (writing them
  // back), takes the chosen formula and opens its ingredient window.
  std::function<int()> formula_entry;
  std::function<void(int entry)> choose_formula_entry;

  // Handed to the marginal price sweeps the all-ingredient window starts
  // (lp::SweepControl::before_solve): empty in the programs; a test holds a
  // sweep's workers with it until it has stopped the sweep.
  std::function<void(lp::SweepControl&)> sweep_pace;
  // Runs as such a sweep enters a phase after its solves (SweepPhase; on the
  // thread that runs the phase): empty in the programs; a test stops a sweep
  // in a known phase with it.
  std::function<void(SweepPhase, lp::SweepControl&)> sweep_phase;
};

EditorState& state();

// Fills NUTRIENTDECIMALS from the open farm's nutrient definitions when it is
// empty. False when the table cannot be read, with its opener's box in
// *failure; the list then stays empty and every row keeps 4 decimals.
bool GETBMDESC(EditorState& s, Notice* failure);

// The decimals of each row (records with `name`): the DECIM of the nutrient
// whose abbreviation the row's name equals exactly, else 4 (ratio, group and
// combination rows among them).
template <class Record>
std::vector<int> row_decimals(const EditorState& s, const std::vector<Record>& rows) {
  std::vector<int> out(rows.size(), 4);
  // Each definition sets the first row of its name.
  for (const NutrientDecimals& d : s.NUTRIENTDECIMALS) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const Record& r) { return r.name == d.ABRRE; });
    if (it != rows.end()) out[std::size_t(it - rows.begin())] = d.DECIM;
  }
  return out;
}

} // namespace zeva::editors
