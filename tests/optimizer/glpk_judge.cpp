#include "glpk_judge.h"

#include <fstream>
#include <sstream>

#include "optimizer/lp_format.h"
#include "support/test_env.h"

namespace zeva::test {

GlpkVerdict glpsol_solve(const lp::Problem& p, bool exact) {
  GlpkVerdict v;
  auto dir = fresh_dir("glpk");
  std::string lpfile = (dir / "p.lp").string(), outfile = (dir / "p.out").string(), plain = (dir / "p.sol").string();
  if (!lp::write_cplex_lp_file(p, lpfile)) return v;
  std::string console;
  std::vector<std::string> args = {"glpsol", "--nopresol", "--lp", lpfile, "-o", outfile, "-w", plain};
  if (exact) args.push_back("--exact");
  int rc = run_capture(args, &console);
  v.output = console;
  if (rc != 0) return v;
  std::ifstream in(outfile);
  std::string line;
  v.marginal.assign(size_t(p.row_count()), 0.0);
  v.x.assign(size_t(p.columns()), 0.0);
  bool rows = false, cols = false;
  while (std::getline(in, line)) {
    if (line.rfind("Status:", 0) == 0) {
      std::istringstream s(line.substr(7));
      s >> v.status;
    } else if (line.rfind("Objective:", 0) == 0) {
      auto eq = line.find('=');
      v.objective = std::stod(line.substr(eq + 1));
    } else if (line.find("Row name") != std::string::npos) {
      rows = true;
    } else if (line.find("Column name") != std::string::npos) {
      rows = false;
      cols = true;
    } else if (cols) {
      // "     1 x1           B            0.35             0"
      std::istringstream s(line);
      int no;
      std::string name, st;
      double activity;
      if (s >> no >> name >> st >> activity && name.size() > 1 && name[0] == 'x') {
        const int j = std::stoi(name.substr(1));
        if (j >= 1 && j <= p.columns()) v.x[size_t(j - 1)] = activity;
      }
    } else if (rows) {
      // "     1 r1           NL             1             1                           3"
      std::istringstream s(line);
      int no;
      std::string name;
      if (!(s >> no >> name) || name.empty() || name[0] != 'r') continue;
      // The marginal is the last field when present (blank for basic rows).
      if (line.size() > 65) {
        std::string tail = line.substr(65);
        std::istringstream t(tail);
        double m;
        if (t >> m && no >= 1 && no <= p.row_count()) v.marginal[size_t(no - 1)] = m;
      }
    }
  }
  // The plain solution file holds the objective to full precision: "s bas ROWS COLS PRIM DUAL OBJ".
  std::ifstream sol(plain);
  while (std::getline(sol, line))
    if (line.rfind("s bas ", 0) == 0) {
      std::istringstream s(line);
      std::string word, last;
      while (s >> word) last = word;
      v.objective = std::stod(last);
    }
  v.ran = !v.status.empty();
  return v;
}

std::string glpk_word(lp::Status s) {
  switch (s) {
  case lp::Status::Optimal: return "OPTIMAL";
  case lp::Status::Infeasible: return "INFEASIBLE";
  case lp::Status::Unbounded: return "UNBOUNDED";
  default: return lp::status_name(s);
  }
}

} // namespace zeva::test
