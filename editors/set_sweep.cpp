#include "editors/set_sweep.h"

#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>

#include "common/text_numbers.h"
#include "formula/formula_object.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/roptimizer.h"
#include "optimizer/set_table.h"

namespace zeva::editors {

namespace fm = zeva::formula;
namespace op = zeva::optimizer;

namespace {

constexpr const char* kBadRange = "Uyumsuz fiyat sınırı girişi...";

// The price a step writes into the formulas: 4 decimals, as its text holds it.
double written_price(double p) { return text_to_number(format_number(p, 11, 4)); }

} // namespace

std::vector<double> sweep_steps(double start, double end, double step, std::string* why) {
  auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return std::vector<double>{};
  };
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step <= 0 || end < start)
    return refuse(kBadRange);
  // Steps that land on the end within rounding count as reaching it.
  const double spans = std::floor((end - start) / step + 1e-9);
  if (spans + 1 > double(kMaxSweepSteps))
    return refuse("Fiyat adımı sayısı " + std::to_string(kMaxSweepSteps) + "'i aşamaz...");
  std::vector<double> prices;
  for (std::size_t k = 0; k <= std::size_t(spans); ++k) prices.push_back(start + double(k) * step);
  if (why) why->clear();
  return prices;
}

bool plan_sweep(op::SetParts set, std::size_t table_row, std::vector<double> prices, SweepPlan* plan,
                op::SolveOutcome* refusal) {
  const op::OptimizerState& G = set.table;
  const fm::SetState& S = set.set;
  *plan = SweepPlan{};
  *refusal = op::SolveOutcome{};
  if (table_row >= G.set_rows.size() || prices.empty()) return false;
  if (S.has_missing()) {
    refusal->refusal = op::Refusal::SetFormulaMissing;
    refusal->refusal_text =
        "Setin bazı formüllerinin veri dosyası bulunamıyor...\n\nBu formüller setten çıkarılmadan çözüm yapılamaz.";
    return false;
  }
  const op::UltRow& swept_row = G.set_rows[table_row].cells;
  plan->code = int(text_to_number(swept_row.empty() ? "" : swept_row[0]));
  plan->table_row = table_row;
  plan->name = fm::trim(swept_row.size() > fm::YMNAME ? swept_row[fm::YMNAME] : std::string());
  plan->prices = std::move(prices);
  plan->factor = op::set_cost_units(set.merged).factor;
  for (const op::SetWideRow& row : G.set_rows) {
    const op::UltRow& r = row.cells;
    SweepPlan::TableRow t;
    t.code = r.empty() ? std::string() : r[0];
    t.name = r.size() > fm::YMNAME ? r[fm::YMNAME] : std::string();
    t.price = r.size() > fm::YMPRICE ? r[fm::YMPRICE] : fm::blank11();
    t.shown = !fm::is_blank(t.price) && row.valid;
    plan->table.push_back(std::move(t));
  }

  // Each formula's programme is built from a copy of it.
  const std::string first_price = format_number(plan->prices.front(), 11, 4);
  bool ok = true;
  for (std::size_t i = 0; i < S.AFASOBJARR.size() && ok; ++i) {
    const auto& obj = S.AFASOBJARR[i];
    if (!obj || obj->missing()) continue;
    fm::Formula f = *obj;
    long swept = -1;
    for (std::size_t j = 0; j < f.ingredients.size(); ++j)
      if (fm::row_code(f.ingredients[j].cells) == plan->code) {
        f.ingredients[j].cells[fm::YMPRICE] = first_price;
        swept = long(j);
        break;
      }
    const op::SolveResult opt = op::solve(f, op::SolveMode::BuildOnly);
    if (opt.outcome().refusal != op::Refusal::None) {
      *refusal = opt.outcome();
      ok = false;
      break;
    }
    SweepPlan::Formula entry;
    entry.code = obj->SFKOD;
    entry.amount = i < S.AMBSETDATA.size() ? text_to_number(S.AMBSETDATA[i].PAMOUNT) : 0;
    for (std::size_t j = 0; j < f.ingredients.size(); ++j) {
      SweepPlan::Ingredient g;
      g.code = fm::row_code(f.ingredients[j].cells);
      g.price = fm::cell_value(f.ingredients[j].cells[fm::YMPRICE]);
      g.swept = long(j) == swept;
      entry.rows.push_back(g);
    }
    const auto& cols = opt.columns();
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (cols[k].source_row >= 0 && std::size_t(cols[k].source_row) < entry.rows.size())
        entry.rows[std::size_t(cols[k].source_row)].column = int(k);
    lp::SweepItem item{opt.problem(), swept >= 0 ? entry.rows[std::size_t(swept)].column : -1};
    plan->formulas.push_back(std::move(entry));
    plan->items.push_back(std::move(item));
  }
  if (!ok) *plan = SweepPlan{};
  return ok;
}

StepShares shares_of(const lp::Solution& s) {
  StepShares out(s.x.size(), 0.0);
  // As the solution columns show them: a basic column's share to 3 decimals, others none.
  for (std::size_t k = 0; k < s.x.size(); ++k)
    if (k < s.basic.size() && s.basic[k]) out[k] = MROUND(100.0 * s.x[k], 3);
  return out;
}

SweepResult sweep_result(const SweepPlan& plan, const SweepShares& shares) {
  SweepResult out;
  std::size_t steps = plan.prices.size();
  for (std::size_t f = 0; f < plan.formulas.size(); ++f) steps = std::min(steps, f < shares.size() ? shares[f].size() : 0);
  out.amounts.assign(plan.table.size(), {});
  for (std::size_t s = 0; s < steps; ++s) {
    const double p = plan.prices[s];
    const double in_formula = written_price(p);
    // Tons and cost per ingredient code over the set.
    std::map<int, std::pair<double, double>> by_code;
    double tons_total = 0, cost_total = 0;
    for (std::size_t f = 0; f < plan.formulas.size(); ++f) {
      const SweepPlan::Formula& F = plan.formulas[f];
      const StepShares& share = shares[f][s];
      for (const SweepPlan::Ingredient& g : F.rows) {
        double tons = 0;
        if (g.column >= 0 && std::size_t(g.column) < share.size())
          tons = MROUND(share[std::size_t(g.column)] / 100.0 * F.amount, 6);
        const double cost = MROUND((g.swept ? in_formula : g.price) * tons * plan.factor, 5);
        auto& [t, c] = by_code[g.code];
        t += tons;
        c += cost;
        tons_total += tons;
        cost_total += cost;
      }
    }
    for (std::size_t i = 0; i < plan.table.size(); ++i) {
      std::optional<double> a;
      auto it = by_code.find(int(text_to_number(plan.table[i].code)));
      if (plan.table[i].shown && it != by_code.end() && it->second.first != 0) a = MROUND(it->second.first, 3);
      out.amounts[i].push_back(a);
    }
    SweepStep step;
    step.price = p;
    const std::optional<double>& a = out.amounts[plan.table_row].back();
    step.ingredient_cost = MROUND(p * a.value_or(0.0) * plan.factor, 2);
    step.set_cost = MROUND(cost_total, 2);
    step.set_tons = MROUND(tons_total, 3);
    out.steps.push_back(step);
  }
  return out;
}

void publish_sweep(op::OptimizerState& G, const SweepPlan& plan, const SweepResult& result) {
  G.AMEKOANAL.clear();
  for (const SweepStep& s : result.steps)
    G.AMEKOANAL.push_back({format_number(s.price, 11, 2), format_number(s.ingredient_cost, 11, 2),
                           format_number(s.set_cost, 11, 2), format_number(s.set_tons, 11, 2)});
  G.AMEKOYMLIST.clear();
  for (std::size_t i = 0; i < plan.table.size(); ++i) {
    const SweepPlan::TableRow& t = plan.table[i];
    std::vector<std::string> row{t.code, t.name, t.price};
    for (const std::optional<double>& a : result.amounts[i])
      row.push_back(a ? fm::fit_number(*a, 3) : fm::blank11());
    G.AMEKOYMLIST.push_back(std::move(row));
  }
  G.CMEKOYMADI = plan.name;
}

SweepJob::SweepJob(const SweepPlan& plan, unsigned threads, std::function<void(lp::SweepControl&)> pace,
                   std::function<void()> ended) {
  total_ = plan.items.size() * plan.prices.size();
  control_.before_solve = std::move(pace);
  shares_.assign(plan.items.size(), {});
  // Each programme is solved by one thread, so its list is written by that thread alone.
  control_.on_solution = [this](std::size_t item, std::size_t step, const lp::Solution& s) {
    if (item < shares_.size() && shares_[item].size() == step) shares_[item].push_back(shares_of(s));
  };
  std::vector<double> prices;
  for (double p : plan.prices) prices.push_back(written_price(p));
  worker_ = std::thread([this, items = plan.items, prices = std::move(prices), threads, ended = std::move(ended)] {
    lp::sweep_prices(items, prices, threads, {}, &control_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      ended_.notify_all();
    }
    if (ended) ended();
  });
}

SweepJob::~SweepJob() {
  stop();
  if (worker_.joinable()) worker_.join();
}

bool SweepJob::wait_for(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ended_.wait_for(lock, d, [this] { return done_; })) return false;
  lock.unlock();
  if (worker_.joinable()) worker_.join();
  return true;
}

bool run_sweep(op::SetParts set, std::size_t table_row, const std::vector<double>& prices, SweepResult* result,
               op::SolveOutcome* refusal, unsigned threads) {
  SweepPlan plan;
  if (!plan_sweep(set, table_row, prices, &plan, refusal)) return false;
  SweepJob job(plan, threads);
  while (!job.wait_for(std::chrono::seconds(1))) {
  }
  *result = sweep_result(plan, job.shares());
  publish_sweep(set.table, plan, *result);
  return true;
}

} // namespace zeva::editors
