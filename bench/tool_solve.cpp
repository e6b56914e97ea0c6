// Developer tool: solves a formula data file (.QXD) or a set file (.QEN) through
// the windows' own open and solve (solve_files.h), or a linear programme in our
// small text format (see optimizer/lp_format.h); prints the outcome, the cost
// and every ingredient's share, and can write the programme (merged, for a set)
// in CPLEX LP format for glpsol. The boxes the open shows (a set's formulas
// taking its one price and stock flag, say) go to standard error.
//
//   tool_solve file.QXD [--lp out.lp]
//   tool_solve set.QEN [--data folder] [--lp out.lp]   data files beside the set
//                                                      file, else in the folder
//   tool_solve file.txt [--threads n] [--lp out.lp]
//   tool_solve --help
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "optimizer/lp_format.h"
#include "common/folder_set.h"
#include "platform/message_service.h"
#include "platform/session.h"
#include "startup/startup.h"
#include "solve_files.h"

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

constexpr const char* kUsage =
    "usage: tool_solve <file.QXD | set.QEN | programme.txt> [--data folder] [--threads n] [--lp out.lp]\n"
    "  Solves a formula data file or a set file as the program does, or a programme in the\n"
    "  text LP format; prints the status, the cost and every ingredient's share.\n"
    "  --data folder   the formulas' data files of a set, when they are not beside it\n"
    "  --threads n     threads of the solve of a text programme (0: chosen by its size and\n"
    "                  the processors the process may run on)\n"
    "  --lp out.lp     also write the programme (merged, for a set) in CPLEX LP format\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int print(const tools::SolvedFile& s, const std::string& lp_out) {
  if (!s.error.empty()) {
    std::printf("not solved: %s\n", s.error.c_str());
    return 1;
  }
  std::printf("status: %s\ncost: %.6f\n", lp::status_name(s.status), s.cost);
  for (const tools::FormulaShares& f : s.formulas) {
    if (!f.code.empty()) std::printf("formula %s (amount %g):\n", f.code.c_str(), f.amount);
    for (const auto& [name, share] : f.shares) std::printf("  %-25s %12.6f %%\n", name.c_str(), share);
  }
  if (!lp_out.empty() && !lp::write_cplex_lp_file(s.programme, lp_out)) return 1;
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  Session session;
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string in = argv[1], lp_out, data;
  lp::Options opt;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lp") == 0 && i + 1 < argc) lp_out = argv[++i];
    else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) data = argv[++i];
    else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 0 || n > 256) return usage();
      opt.threads = int(n);
    } else {
      return usage();
    }
  }

  tools::use_console_hooks();
  if (ends_with_ci(in, ".qxd")) return print(tools::solve_formula_file(in), lp_out);
  if (ends_with_ci(in, ".qen")) {
    // Without --data, the program's own data folder (when it is installed).
    if (data.empty()) {
      if (startup::read_folders(nullptr)) data = folder_set().DATAFOLDER.string();
    }
    return print(tools::solve_set_file(in, data), lp_out);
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
  lp::Solution s = lp::solve(p, nullptr, opt);
  std::printf("status: %s\ncost: %.9g\npivots: %ld\nthreads: %d\n", lp::status_name(s.status), s.objective,
              s.iterations, s.threads);
  if (s.safeguarded) std::printf("safeguarded: %s\n", s.rejected.c_str());
  for (int j = 0; j < p.columns(); ++j) {
    std::string name = j < int(p.col_names.size()) ? p.col_names[std::size_t(j)] : "x" + std::to_string(j + 1);
    std::printf("%-25s %12.6f %%\n", name.c_str(), 100.0 * s.x[std::size_t(j)]);
  }
  if (!lp_out.empty() && !lp::write_cplex_lp_file(p, lp_out)) return 1;
  return 0;
}
