#include "solve_files.h"

#include <cstdio>
#include <system_error>

#include "common/folder_set.h"
#include "common/text_numbers.h"
#include "formula/set_file.h"
#include "mixes/multi_mix.h"
#include "mixes/open_formula_solves.h"
#include "mixes/quiet_hooks.h"
#include "mixes/single_mix.h"
#include "optimizer/optimizer_state.h"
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

// For the length of a scope, the boxes a document shows through `tell` are also
// kept: what a failed open gives as its reason.
class KeptNotices {
public:
  explicit KeptNotices(NoticeFn& tell) : tell_(tell), before_(tell) {
    tell_ = [this](const Notice& n) {
      if (!n.text.empty()) texts_ += (texts_.empty() ? "" : "\n") + n.text;
      pass_on(before_, n);
    };
  }
  ~KeptNotices() { tell_ = before_; }
  KeptNotices(const KeptNotices&) = delete;
  KeptNotices& operator=(const KeptNotices&) = delete;
  const std::string& texts() const { return texts_; }

private:
  NoticeFn& tell_;
  NoticeFn before_;
  std::string texts_;
};

// The set file's rows, as the set file holds them (no formula read).
std::vector<formula::SetRow> rows_of(const fs::path& qen) {
  DbfTable table;
  if (!table.open(qen, OpenOptions{.shared = true, .read_only = true, .exact_count = true})) return {};
  formula::SetDocument rows;
  formula::READSETDATA(rows, table);
  return rows.rows();
}

bool all_beside(const std::vector<formula::SetRow>& rows, const fs::path& folder) {
  std::error_code ec;
  for (const formula::SetRow& r : rows)
    if (!is_single_name(r.DFPAN) || !fs::exists(folder / r.DFPAN, ec)) return false;
  return true;
}

} // namespace

void use_console_hooks() {
  const NoticeFn to_stderr = [](const Notice& n) {
    std::fprintf(stderr, "[%s] %s\n", n.title.c_str(), n.text.c_str());
    if (!n.details.empty()) std::fprintf(stderr, "%s\n", n.details.c_str());
  };
  const AskFn no = [](const Notice& q, MsgButtons) {
    std::fprintf(stderr, "[%s] %s -> Hayır\n", q.title.c_str(), q.text.c_str());
    return MsgAnswer::No;
  };
  mixes::single_mix().hooks.tell = mixes::multi_mix().hooks.tell = to_stderr;
  mixes::single_mix().hooks.ask = mixes::multi_mix().hooks.ask = no;
  mixes::set_quiet_hooks();
}

SolvedFile solve_formula_file(const fs::path& qxd) {
  SolvedFile out;
  mixes::SingleMix& sm = mixes::single_mix();
  KeptNotices told(sm.hooks.tell);
  if (!sm.DOOPENFILE_SB(qxd.string())) {
    out.error = told.texts().empty() ? "cannot open " + qxd.string() : told.texts();
    return out;
  }
  // The ingredient window's solve.
  mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::CopyResults, optimizer::state().editor_solver.get());
  take_results(opt, {""}, {1.0}, &out);
  sm.CLOSEDATA();
  return out;
}

bool open_set_file(const fs::path& qen, const fs::path& data_folder, std::string* error) {
  // The formulas' data files: beside the set file when all of them are there.
  const fs::path beside = qen.has_parent_path() ? qen.parent_path() : fs::path(".");
  folder_set().DATAFOLDER = all_beside(rows_of(qen), beside) ? beside : data_folder;
  mixes::MultiMix& mm = mixes::multi_mix();
  KeptNotices told(mm.hooks.tell);
  if (mm.DOOPENFILE_MB(qen.string())) return true;
  *error = told.texts().empty() ? "cannot open " + qen.string() : told.texts();
  return false;
}

SolvedFile solve_open_set() {
  SolvedFile out;
  optimizer::SolveResult opt;
  mixes::multi_mix().solve_set(&opt);
  std::vector<double> amounts;
  for (const formula::SetMember& r : formula::mbset().members) amounts.push_back(text_to_number(r.PAMOUNT));
  take_results(opt, opt.formula_codes(), amounts, &out);
  return out;
}

SolvedFile solve_set_file(const fs::path& qen, const fs::path& data_folder) {
  SolvedFile out;
  if (!open_set_file(qen, data_folder, &out.error)) return out;
  out = solve_open_set();
  // Closed as it is: the solve's shares are never written into the formulas.
  mixes::multi_mix().MB_MI_DISABLE();
  return out;
}

} // namespace zeva::tools
