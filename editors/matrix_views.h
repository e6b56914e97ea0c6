#pragma once
// The two read-only looks into the open formula's matrix: the nutrient content
// of one ingredient, as fed and on dry matter, and the share that each
// ingredient of the current solution brings to one nutrient. The windows show
// these lines in a list; nothing here changes the formula.
#include <string>
#include <vector>

#include "formula/formula_model.h"

namespace zeva::editors {

// One nutrient of the ingredient: the row's place among all constraint rows
// (2 characters), name, unit, the matrix cell as fed (11 characters) and the
// value on dry matter (11 characters, 4 decimals).
struct ContentLine {
  std::string NUM, BMNAME, BMUNIT, BMISVAL, BMDMVAL;
};

// Every constraint row but ratio, group and combination rows, in row order. On
// dry matter: the dry-matter row shows the ingredient's dry matter, the weight
// row 1, every other row its value x 100 / dry matter (0 without a dry matter
// above 0). No line for an ingredient the formula does not hold.
std::vector<ContentLine> nutrient_content(const formula::Formula& f, const std::string& ingredient);

// One ingredient of the solution: its row number (2 characters), name and
// current-solution cells as stored, and its share of the nutrient in percent
// (6 characters, 2 decimals).
struct ShareLine {
  std::string NUM, YMNAME, YMCOZM, KRATIO;
};

struct Contributions {
  enum class State {
    Listed,      // the lines hold the shares
    NotSolved,   // the formula has not been solved since it was opened
    NoOptimum,   // the last solve found no optimum: its figures are no solution
    NoValue,     // the nutrient (or every ingredient) has no value in the solution
  };
  State state = State::NotSolved;
  std::vector<ShareLine> lines;
};

// The share of each ingredient with a current solution in the nutrient's
// amount `solution` (the row's current-solution text; a "*" mark is read
// without it): content x inclusion / 100 / amount x 100. An amount of 0 gives
// shares of 0. Ingredients without a solution are not listed.
Contributions contributions(const formula::OpenFormula& f, const std::string& nutrient, const std::string& solution);

// What a contribution view says in place of the lines (empty for Listed).
std::string contributions_notice(Contributions::State state);

} // namespace zeva::editors
