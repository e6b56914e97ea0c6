#pragma once
// Merging the formulas of a set into the multi-mix arrays, and carrying the
// edits of one formula back into them. The documents (mixes/) and the windows
// hand in the open set (mbset()).
#include "formula/formula_model.h"
#include "formula/set_document.h"

namespace zeva::formula {

// The name a merged row has inside its formula: the merged name without "<code>_".
std::string own_name(const std::string& merged, const std::string& code);

// The merged arrays of the set's formula objects (its members'): rows formula
// by formula, names prefixed by "<code>_", block-diagonal matrix, report
// parameters from the first formula that has each one. Placeholders of formulas
// that could not be read are skipped. A formula whose matrix is short (or empty) gets blank
// cells for what it lacks, so the merged matrix always has one cell per merged
// ingredient.
MultiMixArrays AUGMENTATION(const SetDocument& set);

// Builds merged arrays from any list of formulas (AUGMENTATION takes the set's).
MultiMixArrays merge_formulas(const std::vector<const Formula*>& formulas);

// Brings the merged ingredient rows (set.merged) of formula `f` (its SFKOD; in the windows,
// the open formula) in line with it: limits copied, rows the formula lost
// removed with their matrix columns, rows it gained added after its other rows
// with their matrix column (the set's formula order places them). Rows of other
// formulas are never touched. Prices and stock flags of rows it kept are the
// set's: the set-wide rows hand them to the merged rows (set_document.h,
// take_prices_of after a formula comes back from its windows).
void RESET_MB_ACYMGIR(SetDocument& set, const Formula& f);
// The same for the constraint rows (fixed, minimum, maximum copied; lost rows
// removed with their matrix rows; gained rows added with their unit and matrix row).
void RESET_MB_ACBMGIR(SetDocument& set, const Formula& f);
// The merged matrix cells of formula `f` take its matrix (after the two above
// have brought its rows and columns in line).
void RESET_MB_ACMATRIX(SetDocument& set, const Formula& f);

} // namespace zeva::formula
