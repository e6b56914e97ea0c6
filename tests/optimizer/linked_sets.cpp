#include "linked_sets.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "support/formula_builder.h"

namespace zeva::test {

lp::Problem linked_block_programme(const RealisticFeeds& feeds, std::mt19937& rng, int formulas,
                                   const std::function<bool(const lp::Problem&)>& feasible) {
  ScopedScriptedMessages msgs;
  RealisticSet s = feeds.set(rng, formulas);
  std::uniform_int_distribution<int> amount(1, 300);
  for (std::string& a : s.amounts) a = std::to_string(amount(rng));
  s.set_rows.clear();
  open_realistic_set(s);
  mixes::MB_ROPTIMIZER opt(nullptr);
  lp::Problem p = opt.problem();
  // The formulas are independent here: their unlinked use of every ingredient.
  const lp::Solution unlinked = lp::solve(p);
  // The main ingredients (the ten of largest unlinked use, used in three formulas at
  // least), which the formulas can replace in part: a stock maximum on a mineral that
  // a formula's own minimum needs would only make the set infeasible.
  std::map<std::string, std::pair<double, int>> by_code;  // total use, formulas using it
  const auto& columns = opt.columns();
  auto fixed = [&](std::size_t j) { return columns[j].limits.fix || columns[j].limits.min; };
  for (std::size_t j = 0; j < columns.size(); ++j)
    if (unlinked.optimal() && unlinked.x[j] > 0 && !fixed(j)) {
      by_code[columns[j].code].first += unlinked.x[j];
      ++by_code[columns[j].code].second;
    }
  std::vector<std::pair<double, std::string>> ranked;
  for (const auto& [code, use] : by_code)
    if (use.second >= 3) ranked.push_back({use.first, code});
  std::sort(ranked.rbegin(), ranked.rend());
  std::vector<std::string> used;
  for (std::size_t k = 0; k < ranked.size() && k < 10; ++k) used.push_back(ranked[k].second);
  std::uniform_real_distribution<double> share(0.70, 0.95), pick(0.0, 1.0);
  const int links = std::max(1, formulas / 3);
  for (int r = 0; r < links && !used.empty(); ++r) {
    const std::string& code = used[rng() % used.size()];
    // Every column of that code (used or not) of about 60 % of the formulas.
    std::vector<int> cols;
    double use = 0;
    for (std::size_t j = 0; j < columns.size(); ++j)
      if (columns[j].code == code && !fixed(j) && pick(rng) < 0.6) {
        cols.push_back(int(j));
        use += unlinked.x[j];
      }
    if (cols.empty() || use <= 0) continue;
    lp::Row row;
    row.name = "LINK" + std::to_string(r + 1);
    row.sense = lp::RowSense::Less;
    row.rhs = std::round(use * share(rng) * 1000.0) / 1000.0;
    for (int j : cols) row.coef.push_back({j, 1.0});
    p.rows.push_back(std::move(row));
  }
  // Maxima on several main ingredients of one formula together may leave it no mix:
  // the last rows go until the set is feasible.
  const std::size_t block_rows = std::size_t(opt.problem().row_count());
  while (feasible && p.rows.size() > block_rows && !feasible(p)) p.rows.pop_back();
  return p;
}

bool write_lpz(const lp::Problem& p, const std::string& path) {
  std::ostringstream out;
  char buf[40];
  auto num = [&](double v) {
    std::snprintf(buf, sizeof buf, " %.17g", v);
    out << buf;
  };
  out << "lpz " << p.columns() << ' ' << p.row_count() << '\n';
  for (double c : p.cost) num(c);
  out << '\n';
  for (const lp::Row& r : p.rows) {
    out << (r.sense == lp::RowSense::Equal ? 'E' : r.sense == lp::RowSense::Greater ? 'G' : 'L');
    num(r.rhs);
    out << ' ' << r.coef.size();
    for (const auto& [j, a] : r.coef) {
      out << ' ' << j;
      num(a);
    }
    out << '\n';
  }
  gzFile z = gzopen(path.c_str(), "wb9");
  if (!z) return false;
  const std::string text = out.str();
  const bool ok = gzwrite(z, text.data(), unsigned(text.size())) == int(text.size());
  return gzclose(z) == Z_OK && ok;
}

bool read_lpz(const std::string& path, lp::Problem* p, std::string* error) {
  gzFile z = gzopen(path.c_str(), "rb");
  if (!z) {
    *error = "cannot open " + path;
    return false;
  }
  std::string text;
  char buf[1 << 16];
  for (int n; (n = gzread(z, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  gzclose(z);
  std::istringstream in(text);
  std::string tag;
  int n = 0, m = 0;
  if (!(in >> tag >> n >> m) || tag != "lpz" || n < 0 || m < 0) {
    *error = "not an lpz file: " + path;
    return false;
  }
  *p = lp::Problem{};
  p->cost.resize(std::size_t(n));
  for (double& c : p->cost) in >> c;
  p->rows.resize(std::size_t(m));
  for (lp::Row& r : p->rows) {
    char sense = 0;
    std::size_t count = 0;
    in >> sense >> r.rhs >> count;
    r.sense = sense == 'E' ? lp::RowSense::Equal : sense == 'G' ? lp::RowSense::Greater : lp::RowSense::Less;
    r.coef.resize(count);
    for (auto& [j, a] : r.coef) in >> j >> a;
  }
  if (!in) {
    *error = "truncated lpz file: " + path;
    return false;
  }
  return true;
}

} // namespace zeva::test
