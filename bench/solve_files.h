#pragma once
// The developer tool's solves (bench/tool_solve.cpp), each through the
// program's own code: a formula data file (.QXD) opened and solved as the
// formula windows do (SingleMix::DOOPENFILE_SB, then the solve of the ingredient
// window), a set file (.QEN) opened and solved as the multi-mix windows do
// (MultiMix::DOOPENFILE_MB, then MultiMix::solve_set), so that every figure the
// tool gives is the one the user sees. Shared with the tests.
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

// The documents' hooks of a program without windows: every box is written to
// standard error, every question is answered No (the tool changes no file: no
// conversion, no save, and a formula that cannot be read stops the open), no
// window opens.
void use_console_hooks();

// Opens a data file as the single-formula windows do and solves it as their
// solve does; the file is closed again (unsaved).
SolvedFile solve_formula_file(const std::filesystem::path& qxd);

// Opens a set file as the multi-mix windows do (MultiMix::DOOPENFILE_MB): its
// rows, then every formula's data file, looked up beside the set file when they
// are all there, else in `data_folder`; each formula takes the set's one price
// and stock flag of every ingredient (told through the hooks); no set-wide
// amounts (the program keeps them in no file). False with the reason (the boxes
// the open showed) when it cannot.
bool open_set_file(const std::filesystem::path& qen, const std::filesystem::path& data_folder, std::string* error);

// Solves the open set as the all-ingredient window does (MultiMix::solve_set).
SolvedFile solve_open_set();

// open_set_file, then solve_open_set; the set is closed again (unsaved).
SolvedFile solve_set_file(const std::filesystem::path& qen, const std::filesystem::path& data_folder);

} // namespace zeva::tools
