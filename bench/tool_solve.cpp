// Developer tool: solves a formula data file (.QXD) as the program would, or a
// linear programme in our small text format (see optimizer/lp_format.h), prints
// the outcome, the cost and every ingredient's share, and can write the
// programme in CPLEX LP format for glpsol.
//
//   tool_solve file.QXD [--lp out.lp]
//   tool_solve file.txt [--lp out.lp]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "optimizer/lp_format.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/roptimizer.h"
#include "platform/table/dbf_table.h"
#include "platform/session.h"

using namespace zeva;

namespace {

bool ends_with_ci(const std::string& s, const char* ext) {
  std::size_t n = std::strlen(ext);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: tool_solve <file.QXD | programme.txt> [--lp out.lp]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  zeva::Session session;
  if (argc < 2) return usage();
  std::string in = argv[1], lp_out;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lp") == 0 && i + 1 < argc) lp_out = argv[++i];
    else return usage();
  }

  if (ends_with_ci(in, ".qxd")) {
    DbfTable table;
    if (!table.open(in, OpenOptions{true, true})) {
      std::fprintf(stderr, "cannot open %s\n", in.c_str());
      return 1;
    }
    formula::ReadResult rr;
    if (!formula::read_formula(table, formula::ReadOptions{}, &rr)) {
      std::fprintf(stderr, "cannot read %s\n", in.c_str());
      return 1;
    }
    formula::SB_MI_DISABLE();
    formula::GETSFORMULAARRS(rr.formula);
    optimizer::SB_ROPTIMIZER opt(nullptr);
    if (opt.RESULT() != 1) {
      std::printf("refused\n");
      return 1;
    }
    std::printf("status: %s\ncost: %.6f\n", lp::status_name(opt.status()), opt.solution().objective);
    const auto& res = optimizer::state().SBYMRESULTS;
    for (std::size_t j = 0; j < opt.columns().size() && j < res.size(); ++j)
      std::printf("%-25s %s %s\n", opt.columns()[j].name.c_str(), res[j].value.c_str(), res[j].price.c_str());
    const auto& bm = optimizer::state().SBBMRESULTS;
    for (std::size_t i = 0; i < bm.size() && i < opt.catalogue().size(); ++i)
      std::printf("  %-23s %s %s\n", opt.catalogue()[i].name.c_str(), bm[i].value.c_str(), bm[i].price.c_str());
    if (!lp_out.empty() && !lp::write_cplex_lp_file(opt.problem(), lp_out)) return 1;
    return 0;
  }

  std::ifstream f(in);
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", in.c_str());
    return 1;
  }
  lp::Problem p;
  std::string err;
  if (!lp::read_text_lp(f, &p, &err)) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), err.c_str());
    return 1;
  }
  lp::Solution s = lp::solve(p);
  std::printf("status: %s\ncost: %.9g\npivots: %ld\n", lp::status_name(s.status), s.objective, s.iterations);
  for (int j = 0; j < p.columns(); ++j) {
    std::string name = j < int(p.col_names.size()) ? p.col_names[std::size_t(j)] : "x" + std::to_string(j + 1);
    std::printf("%-25s %12.6f %%\n", name.c_str(), 100.0 * s.x[std::size_t(j)]);
  }
  if (!lp_out.empty() && !lp::write_cplex_lp_file(p, lp_out)) return 1;
  return 0;
}
