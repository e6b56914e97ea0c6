#pragma once
// Solves a programme with Debian's glpsol (the outside judge of the optimizer
// tests) and reads back its status, objective and row marginals.
#include <string>
#include <vector>

#include "optimizer/simplex.h"

namespace zeva::test {

struct GlpkVerdict {
  bool ran = false;
  std::string status;  // "OPTIMAL", "INFEASIBLE", "UNBOUNDED", ...
  double objective = 0;  // to full precision
  std::vector<double> marginal;  // per row, glpsol's sign convention
  std::vector<double> x;         // per column, its value
  std::string output;
};

// `exact`: glpsol's simplex in rational arithmetic (--exact), for programmes whose
// numbers span too many orders of magnitude for its floating-point simplex.
GlpkVerdict glpsol_solve(const lp::Problem& p, bool exact = false);

// Our status in glpsol's words.
std::string glpk_word(lp::Status s);

} // namespace zeva::test
