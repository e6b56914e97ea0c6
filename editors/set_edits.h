#pragma once
// The set-wide commands of the all-ingredient window, without the window: a
// price or a valid flag carried into every formula of the open set, the
// distribution of an ingredient's solution over the formulas, reference
// ingredients added to every formula, and similar ingredients.
//
// They work on the set document they are handed (formula/set_document.h: its
// formula objects, merged arrays and set-wide rows); the
// single-formula workspace is neither read nor left changed. A changed formula object is marked to be
// written at the next confirmed save of the set (LFDEG, and the set's LSETDEG);
// nothing here writes a file. The window first commits and closes the
// single-formula windows, so that none of them can write an older copy of a
// formula back over the change.
#include <cstddef>
#include <string>
#include <vector>

#include "dialogs/add_to_formula.h"
#include "formula/formula_model.h"
#include "formula/reference_data.h"
#include "formula/set_document.h"

namespace zeva::editors {

// The price of ingredient `code` in every formula of the set becomes `price`
// (an 11-character text; blanks make it unpriced): the first row of that code
// in each formula, and every merged row of that code. Every formula of the set
// is marked to be written.
void propagate_price(formula::SetDocument& set, int code, const std::string& price);

// Set-wide row `row` (0-based) becomes valid or invalid for the set, and every
// row of its ingredient in every formula (and in the merged rows) takes the same
// in-stock flag, whatever each held before. Every formula is marked to be written.
void set_validity(formula::SetDocument& set, std::size_t row, bool valid);

// One line of an ingredient's distribution over the formulas of the set.
struct DistributionLine {
  std::string formula;  // formula code
  double tons = 0;      // the ingredient's amount in that formula after the last multi-mix solve
};
// Every merged row of the ingredient, in set order, with its amount in tons
// rounded to 3 decimals (a blank amount is 0).
std::vector<DistributionLine> distribution(const formula::MultiMixArrays& merged, int code);

// What an addition to the set did.
struct SetAddition {
  dialogs::AddResult result = dialogs::AddResult::NothingNew;
  std::size_t formulas = 0;  // formulas that received an ingredient
  std::size_t new_rows = 0;  // rows added at the end of the set-wide table
  int code = 0;              // a similar ingredient: the code it was given
};

// Adds the reference ingredients with these codes to every formula of the set,
// as the add dialog adds them to one formula (dialogs/add_to_formula.h); a
// formula that holds an ingredient of that name already keeps its own. All or
// nothing: when the user cancels a name match in any formula, no formula
// changes. Every ingredient code new to the set-wide table becomes a row at its
// end (valid, with a blank maximum), and the merged arrays are rebuilt with the
// last multi-mix solution kept on the rows that were there before.
SetAddition add_to_every_formula(formula::SetDocument& set, const std::vector<int>& codes,
                                 const formula::ReferenceMatrix& matrix,
                                 const formula::NutrientDefinitions& definitions, dialogs::MatchPrompt prompt);

// A copy of an ingredient of the set under a new name and price.
struct SimilarIngredient {
  int source = 0;      // code of the ingredient copied
  std::string name;    // the new name
  std::string price;   // the new price, as typed
};

// The code a similar ingredient of `source` gets: source + 100, the one code by
// which it finds its source again (formula::reference_ingredient). 0, with *why
// (the text of the "Uyarı..." box), when that code is above 999 or an ingredient
// of the set or of the reference matrix uses it: the similar ingredient could
// not be linked to its source then, and is refused.
int similar_code(formula::SetDocument& set, int source, const formula::ReferenceMatrix& matrix,
                 std::string* why = nullptr);

// Adds a similar ingredient to every formula of the set that holds the source
// ingredient (found by its code): the new name and price, the source's maximum
// in that formula, in stock, its nutrient values those of the source's
// reference record (found by the source's name; the formula's own values when
// the reference matrix has no ingredient of that name) raised by 0.0001 (the
// weight row "AGIRLIK" keeps the source's value), 1.0000
// in every group row where the source has a value other than zero. Other rows
// are filled as for an added reference ingredient. All or nothing, like
// add_to_every_formula. No code for it (similar_code): NothingNew, with *why.
SetAddition add_similar_ingredient(formula::SetDocument& set, const SimilarIngredient& similar,
                                   const formula::ReferenceMatrix& matrix,
                                   const formula::NutrientDefinitions& definitions, dialogs::MatchPrompt prompt,
                                   std::string* why = nullptr);

// "value + 0.0001" with 4 decimals in 11 characters (INCREMENT).
std::string INCREMENT(const std::string& value);

} // namespace zeva::editors
