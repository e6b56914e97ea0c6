#include "solve_files.h"

#include <cstdio>
#include <system_error>

#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "formula/formula_object.h"
#include "formula/merge.h"
#include "formula/set_file.h"
#include "optimizer/optimizer_state.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

namespace zeva::tools {

namespace fs = std::filesystem;

namespace {

// The figures of a finished optimizer: status, cost, and each formula's shares
// (amounts divided by the formula's production amount in a set).
void take_results(const optimizer::SolveResult& opt, const std::vector<std::string>& codes,
                  const std::vector<double>& amounts, SolvedFile* out) {
  out->programme = opt.problem();
  if (!opt.outcome().ran) {
    out->error = opt.outcome().refusal_text.empty() ? "refused" : opt.outcome().refusal_text;
    return;
  }
  out->status = opt.status();
  out->cost = opt.cost();
  out->formulas.clear();
  for (std::size_t f = 0; f < codes.size(); ++f) out->formulas.push_back({codes[f], amounts[f], {}});
  const lp::Solution& s = opt.solution();
  for (std::size_t j = 0; j < opt.columns().size(); ++j) {
    const optimizer::LpColumn& c = opt.columns()[j];
    FormulaShares& f = out->formulas[std::size_t(c.formula)];
    std::string name = c.name;
    const std::string prefix = f.code + "_";
    if (!f.code.empty() && name.compare(0, prefix.size(), prefix) == 0) name = name.substr(prefix.size());
    f.shares.emplace_back(name, f.amount != 0.0 ? 100.0 * s.x[j] / f.amount : 0.0);
  }
}

bool all_beside(const fs::path& folder) {
  std::error_code ec;
  for (const formula::SetMember& r : formula::mbset().members)
    if (!is_single_name(r.DFPAN) || !fs::exists(folder / r.DFPAN, ec)) return false;
  return true;
}

} // namespace

SolvedFile solve_formula_file(const fs::path& qxd) {
  SolvedFile out;
  DbfTable table;
  if (!table.open(qxd, OpenOptions{.shared = true, .read_only = true, .exact_count = true})) {
    out.error = "cannot open " + qxd.string();
    return out;
  }
  formula::ReadResult rr;
  if (!formula::read_formula(table, formula::ReadOptions{}, &rr)) {
    out.error = "cannot read " + qxd.string() + (rr.failure.empty() ? "" : ": " + rr.failure.text);
    return out;
  }
  formula::SB_MI_DISABLE(formula::sb());
  formula::GETSFORMULAARRS(formula::sb(), formula::reader(), rr.formula);
  mixes::SB_ROPTIMIZER opt(nullptr);
  take_results(opt, {""}, {1.0}, &out);
  return out;
}

bool open_set_file(const fs::path& qen, const fs::path& data_folder, std::string* error) {
  DbfTable table;
  if (!table.open(qen, OpenOptions{.shared = true, .read_only = true, .exact_count = true})) {
    *error = "cannot open " + qen.string();
    return false;
  }
  formula::READSETDATA(formula::mbset(), table);  // its missing-file notes speak of the folder in force; looked at below
  table.close();
  const fs::path beside = qen.has_parent_path() ? qen.parent_path() : fs::path(".");
  folder_set().DATAFOLDER = all_beside(beside) ? beside : data_folder;
  for (formula::SetMember& r : formula::mbset().members) {
    std::error_code ec;
    const fs::path p = formula::resolve_data_file(r.DFPAN, nullptr);
    r.missing = p.empty() || !fs::exists(p, ec);
  }
  // A formula that cannot be read is left out of the set, with its reason.
  auto skip = [](const Notice& why, const std::string&) {
    std::fprintf(stderr, "%s\n", why.text.c_str());
    return true;
  };
  auto members = formula::READFASOBJARR(formula::mbset().rows(), nullptr, skip);
  if (!members) {
    *error = "a formula of the set could not be read";
    return false;
  }
  formula::mbset().members = std::move(*members);
  formula::mbset().merged = formula::AUGMENTATION(formula::mbset());
  formula::mbset().set_rows.clear();
  return true;
}

SolvedFile solve_open_set() {
  SolvedFile out;
  mixes::MB_ROPTIMIZER opt(nullptr);
  std::vector<double> amounts;
  for (const formula::SetMember& r : formula::mbset().members) amounts.push_back(text_to_number(r.PAMOUNT));
  take_results(opt, opt.formula_codes(), amounts, &out);
  return out;
}

SolvedFile solve_set_file(const fs::path& qen, const fs::path& data_folder) {
  SolvedFile out;
  if (!open_set_file(qen, data_folder, &out.error)) return out;
  return solve_open_set();
}

} // namespace zeva::tools
