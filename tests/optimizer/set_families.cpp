#include "set_families.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "formula/text_util.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"
#include "platform/message_service.h"
#include "support/formula_builder.h"

namespace zeva::test {

namespace {

std::string fixed_text(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A set-wide row holding only a maximum (amount in tons) on one ingredient.
optimizer::UltRow maximum_row(const std::string& code, const std::string& name, double tons) {
  optimizer::UltRow row(15, std::string(11, ' '));
  row[formula::YMKOD] = code;
  row[formula::YMNAME] = name;
  row[formula::YMULIMIT] = num(fixed_text(tons, 3));
  return row;
}

} // namespace

lp::Problem set_programme(const RealisticSet& s) {
  ScopedScriptedMessages msgs;
  open_realistic_set(s);
  mixes::MB_ROPTIMIZER opt(nullptr);
  return opt.problem();
}

RealisticSet scarce_set(const RealisticFeeds& feeds, std::mt19937& rng, int formulas, int scarce,
                        const std::function<bool(const lp::Problem&)>& feasible) {
  ScopedScriptedMessages msgs;
  RealisticSet s = feeds.set(rng, formulas);
  s.set_rows.clear();
  // Each formula's own programme, solved at its production amount: the set's
  // unlinked use of every ingredient, and whether a formula's own limit holds it.
  struct Use {
    std::string name;
    double tons = 0;
    int formulas = 0;
    bool limited = false;
  };
  struct Own {
    lp::Problem p;
    std::vector<std::string> codes;  // per column
    double tons = 0;
  };
  std::map<std::string, Use> use;
  std::vector<Own> own;
  for (std::size_t f = 0; f < s.formulas.size(); ++f) {
    open_formula(s.formulas[f]);
    mixes::SB_ROPTIMIZER opt(nullptr, optimizer::SolveMode::BuildOnly);
    const lp::Solution sol = lp::solve(opt.problem());
    if (!sol.optimal()) continue;
    Own o{opt.problem(), {}, std::stod(s.amounts[f])};
    const auto& columns = opt.columns();
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const optimizer::LpColumn& c = columns[j];
      o.codes.push_back(formula::trim(c.code));
      Use& u = use[o.codes.back()];
      u.name = formula::trim(c.name);
      if (c.limits.fix || c.limits.min) u.limited = true;
      if (sol.x[j] <= 0) continue;
      u.tons += o.tons * sol.x[j];
      ++u.formulas;
    }
    own.push_back(std::move(o));
  }
  // The least the formulas can do with of an ingredient: each one's programme with
  // that ingredient's share as its only cost.
  auto need = [&](const std::string& code) {
    double tons = 0;
    for (const Own& o : own) {
      lp::Problem q = o.p;
      std::fill(q.cost.begin(), q.cost.end(), 0.0);
      bool has = false;
      for (std::size_t j = 0; j < o.codes.size(); ++j)
        if (o.codes[j] == code) q.cost[j] = 1.0, has = true;
      if (!has) continue;
      const lp::Solution least = lp::solve(q);
      if (least.optimal()) tons += o.tons * std::max(0.0, least.objective);
    }
    return tons;
  };
  std::vector<std::pair<double, std::string>> ranked;
  for (const auto& [code, u] : use)
    if (!u.limited && u.formulas >= 3) ranked.push_back({u.tons, code});
  std::sort(ranked.rbegin(), ranked.rend());
  ranked.resize(std::min<std::size_t>(ranked.size(), 10));
  std::shuffle(ranked.begin(), ranked.end(), rng);
  std::uniform_real_distribution<double> share(0.50, 0.85);
  for (std::size_t k = 0; k < ranked.size() && int(s.set_rows.size()) < scarce; ++k) {
    const std::string& code = ranked[k].second;
    const Use& u = use[code];
    const double least = need(code);
    if (u.tons - least < 0.05 * u.tons) continue;  // the formulas cannot do with less
    s.set_rows.push_back(maximum_row(code, u.name, least + share(rng) * (u.tons - least)));
  }
  if (!feasible || s.set_rows.empty()) return s;
  // Each maximum leaves every formula its least, but not all of them together: the
  // set-wide rows are the programme's last rows, one per maximum, and the last ones
  // go until the set is feasible.
  lp::Problem p = set_programme(s);
  while (!s.set_rows.empty() && !feasible(p)) {
    s.set_rows.pop_back();
    p.rows.pop_back();
  }
  return s;
}

RealisticSet spread_amount_set(const RealisticFeeds& feeds, std::mt19937& rng, int formulas) {
  RealisticSet s = feeds.set(rng, formulas);
  std::uniform_real_distribution<double> exponent(-2.0, std::log10(2000.0));
  double before = 0, after = 0;
  for (std::string& a : s.amounts) {
    before += std::stod(a);
    const double tons = std::max(0.01, std::round(std::pow(10.0, exponent(rng)) * 100.0) / 100.0);
    after += tons;
    a = fixed_text(tons, 2);
  }
  // The stock of the whole run keeps its share of the production.
  for (optimizer::UltRow& row : s.set_rows)
    row[formula::YMULIMIT] = num(fixed_text(std::round(text_to_number(row[formula::YMULIMIT]) * after / before), 0));
  return s;
}

void scale_rows(lp::Problem& p, std::mt19937& rng, double low_exp, double high_exp) {
  std::uniform_real_distribution<double> exponent(low_exp, high_exp);
  for (lp::Row& r : p.rows) {
    const double f = std::pow(10.0, exponent(rng));
    r.rhs *= f;
    for (auto& [j, a] : r.coef) a *= f;
  }
}

} // namespace zeva::test
