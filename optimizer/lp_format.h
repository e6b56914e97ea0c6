#pragma once
// Writing a linear programme in CPLEX LP format (read by glpsol and most other
// solvers) and reading it back from our own small text format used by the
// developer tools.
#include <iosfwd>
#include <string>

#include "optimizer/simplex.h"

namespace zeva::lp {

// Columns are written as x1..xn and rows as r1..rm (the names of the programme
// may hold characters the format does not allow); a comment line maps them back.
void write_cplex_lp(const Problem& p, std::ostream& out);
bool write_cplex_lp_file(const Problem& p, const std::string& path);

// Our own format, one statement per line ('#' starts a comment):
//   cost <c1> <c2> ... <cn>                 the objective, minimised
//   col <name>                              optional column names, in order
//   row <name> <=|>=|= <rhs> : <a1> ... <an> one row, dense coefficients
// Returns false and sets *error on a malformed line.
bool read_text_lp(std::istream& in, Problem* p, std::string* error);

} // namespace zeva::lp
