#pragma once
// Moving data from the farm's reference tables into a formula: reference
// ingredients become new ingredient rows and matrix columns, nutrient
// definitions become new constraint rows and matrix rows. Names that the
// formula and the reference matrix disagree on are put to the user through the
// name-matching prompt (formula/reference_data.h), whose answer may rename or
// drop a row or an ingredient.
//
// Both adds are all or nothing: they work on a copy and replace the formula only
// when they complete. A cancelled name match leaves the formula exactly as it
// was, changed flags included. The changed flags are set only when something was
// added. The functions work on the formula and tables they are given, so an
// editor can call them on its own copy, and the multi-mix window on each formula
// of its set.
#include <cstddef>
#include <string>
#include <vector>

#include "formula/formula_model.h"
#include "formula/reference_data.h"
#include "platform/message_service.h"

namespace zeva::dialogs {

// The nutrient field names of the reference matrix (its fields from the sixth on)
// are the candidates of a constraint-row match; the non-empty reference names are
// those of an ingredient match.
inline constexpr const char* kRowMatchCaption = "Eşleştirme Diyaloğu";
inline constexpr const char* kIngredientMatchCaption = "Yem Maddesi Eşleştir";

enum class AddResult {
  Added,       // the formula holds new rows (and the changed flags are set)
  NothingNew,  // everything chosen was already there; the formula is untouched
  Cancelled,   // the user cancelled a name match; the formula is untouched
};

struct AddOutcome {
  AddResult result = AddResult::NothingNew;
  std::size_t added = 0;  // ingredients or constraint rows added
  bool added_any() const { return result == AddResult::Added; }
};

// Who answers the name matches of one add.
struct MatchPrompt {
  formula::NameMatcher& matcher;
  WindowHandle owner = nullptr;
};

// Adds the reference ingredients with these codes (KOD), in the order given,
// each as a new ingredient row and matrix column. A code without a reference
// record, and an ingredient whose name the formula already holds (exact
// comparison of the trimmed names), are passed over. A new ingredient takes the
// reference record's stock flag (STOKDA). A formula without constraint rows
// first gets the weight row "AGIRLIK" and the dry-matter row "KM".
//
// Each constraint row's cell is the value of the reference field of the row's
// name; ratio rows get the ratio of their two rows' new cells, group and
// combination rows 0. A row whose name is no field of the matrix is put to the
// user once per add: a match renames the row (and the ratio rows that name it)
// and takes its nutrient code, a skip drops the row and the ratio rows that name
// it.
AddOutcome add_reference_ingredients(formula::Formula& f, const std::vector<int>& codes,
                                     const formula::ReferenceMatrix& matrix,
                                     const formula::NutrientDefinitions& definitions, MatchPrompt prompt);

// One nutrient of the add-nutrient list: a definition with a non-empty
// abbreviation, abbreviation and unit trimmed.
struct NutrientEntry {
  int KOD = 0;
  std::string ABRRE;
  std::string UNIT;
};
std::vector<NutrientEntry> nutrient_list(const formula::NutrientDefinitions& definitions);

// Adds the nutrients at these positions (0-based, into `list`), in the order
// given, each as a constraint row whose matrix row holds every ingredient's value
// of the reference field of the nutrient's abbreviation. A nutrient the formula
// already has a row of is passed over. A formula without constraint rows is first
// given the weight row "AGIRLIK" and, when it has ingredients, the dry-matter row
// "KM"; without ingredients "KM" comes from the list as if it had been chosen
// first.
//
// An ingredient is found in the reference matrix by its name; one that is not
// there is looked up by its code less 100 when the code is above 100, and
// otherwise put to the user once per add: a match gives it the reference name
// and code, a skip drops it from the formula.
AddOutcome add_nutrients(formula::Formula& f, const std::vector<std::size_t>& chosen,
                         const std::vector<NutrientEntry>& list, const formula::ReferenceMatrix& matrix,
                         MatchPrompt prompt);

// The parts of the ratio rows that name `old_name` (by the ratio-part rule of
// the optimizer and the reports) take `new_name`, cut to the width of a ratio
// part; every ratio row's name is rewritten and LFBMDEG set.
void ABMOGIRCHK(formula::Formula& f, const std::string& old_name, const std::string& new_name);
// Removes every ratio row that names `removed` on either side (same rule).
void DELBMOGIRCHK(formula::Formula& f, const std::string& removed);
// The code of the nutrient definition with this abbreviation (exact), 0 when none.
int SEEKBMKOD(const formula::NutrientDefinitions& definitions, const std::string& abbreviation);

// The fixed value and matrix cell of the weight row: "1.0000" centred in 11.
std::string centred_one();

} // namespace zeva::dialogs
