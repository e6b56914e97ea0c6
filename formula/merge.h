#pragma once
// Merging the formulas of a set into the multi-mix arrays, and carrying the
// edits of one formula back into them. The documents (mixes/) and the windows
// hand in the open set and its merged rows (mbset(), mb()).
#include "formula/formula_model.h"

namespace zeva::formula {

// The name a merged row has inside its formula: the merged name without "<code>_".
std::string own_name(const std::string& merged, const std::string& code);

// The merged arrays of the set's formula objects (`set.AFASOBJARR`): rows formula
// by formula, names prefixed by "<code>_", block-diagonal matrix, report
// parameters from the first formula that has each one. Placeholders of missing
// formulas are skipped. A formula whose matrix is short (or empty) gets blank
// cells for what it lacks, so the merged matrix always has one cell per merged
// ingredient.
MultiMixArrays AUGMENTATION(const SetState& set);

// Builds merged arrays from any list of formulas (AUGMENTATION takes the set's).
MultiMixArrays merge_formulas(const std::vector<const Formula*>& formulas);

// A set's merged rows and the set they were built from (whose formula order
// places the rows a formula gains).
struct MergedSet {
  MultiMixArrays& merged;
  const SetState& set;
};

// Brings the merged ingredient rows of formula `f` (its SFKOD; in the windows,
// the open formula) in line with it: limits copied, rows the formula lost
// removed with their matrix columns, rows it gained added after its other rows
// with their matrix column. Rows of other formulas are never touched. Prices and
// stock flags of rows it kept are the set's: the set-wide rows hand them to the
// merged rows (optimizer/set_table.h, take_prices_of after a formula comes back
// from its windows).
void RESET_MB_ACYMGIR(MergedSet s, const Formula& f);
// The same for the constraint rows (fixed, minimum, maximum copied; lost rows
// removed with their matrix rows; gained rows added with their unit and matrix row).
void RESET_MB_ACBMGIR(MergedSet s, const Formula& f);
// The merged matrix cells of formula `f` take its matrix (after the two above
// have brought its rows and columns in line).
void RESET_MB_ACMATRIX(MultiMixArrays& m, const Formula& f);

} // namespace zeva::formula
