#pragma once
// The developer tool's solves (bench/tool_solve.cpp): a formula data file (.QXD)
// with the single-mix optimizer, a set file (.QEN) with the multi-mix optimizer,
// each opened as the program opens it. Shared with the tests.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "optimizer/simplex.h"

namespace zeva::tools {

struct FormulaShares {
  std::string code;      // the formula's code in the set ("" for a lone formula)
  double amount = 1.0;   // its production amount (1 for a lone formula)
  // Ingredient name and share of the formula's mix in percent, in column order.
  std::vector<std::pair<std::string, double>> shares;
};

struct SolvedFile {
  std::string error;  // why the file could not be opened or solved; "" when it was
  lp::Status status = lp::Status::Stopped;
  double cost = 0;    // cost of the solution as the optimizer sums it
  std::vector<FormulaShares> formulas;
  lp::Problem programme;  // the programme the optimizer built (merged for a set)
};

// Reads a formula data file and solves it as the program's silent solve does.
SolvedFile solve_formula_file(const std::filesystem::path& qxd);

// Opens a set file as the program does: its rows, then every formula's data file,
// looked up beside the set file when they are all there, else in `data_folder`;
// the merged arrays; no set-wide ingredient amounts (the program keeps them in no
// file). False with the reason when it cannot.
bool open_set_file(const std::filesystem::path& qen, const std::filesystem::path& data_folder, std::string* error);

// Solves the open set with the multi-mix optimizer.
SolvedFile solve_open_set();

// open_set_file, then solve_open_set.
SolvedFile solve_set_file(const std::filesystem::path& qen, const std::filesystem::path& data_folder);

} // namespace zeva::tools
