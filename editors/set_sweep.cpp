/*
 * Sweeps one set-wide ingredient's price over equal steps and reports the set's amounts, cost and
 * tons at each step. sweep_steps makes the step prices, and plan_sweep reads the open set into a
 * SweepPlan: the set-wide rows, plus one built, unsolved programme per formula. SweepJob solves
 * every programme at every price on a worker thread and gathers each solution's column shares
 * through shares_of. sweep_result then turns those shares into tons and costs per step, and
 * sweep_tables formats them. publish_sweep swaps the tables into the optimizer state, and
 * run_sweep chains all of these on the calling thread.
 */
#include "editors/set_sweep.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>

#include "common/text_numbers.h"
#include "formula/formula_object.h"
#include "formula/text_util.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/roptimizer.h"

namespace zeva::editors {

namespace fm = zeva::formula;
namespace op = zeva::optimizer;

namespace {

constexpr const char* kBadRange = "Uyumsuz fiyat sınırı girişi...";

// The price a step writes into the formulas, as its 11-character text holds it:
// 4 decimals, fewer for a price of a million and more.
std::string step_price_text(double p) { return fm::fit_number(p, 4); }
// The number read back from the written text, so that costs use the price the solver was given
// rather than the unrounded step.
double written_price(double p) { return text_to_number(step_price_text(p)); }

} // namespace

std::vector<double> sweep_steps(double start, double end, double step, std::string* why) {
  auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return std::vector<double>{};
  };
  // Each refusal leaves the vector empty and puts the text into *why when why is given.
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step) || step <= 0 || end < start)
    return refuse(kBadRange);
  // Steps that land on the end within rounding count as reaching it.
  const double spans = std::floor((end - start) / step + 1e-9);
  // spans + 1 is the step count, so exactly kMaxSweepSteps prices are still allowed.
  if (spans + 1 > double(kMaxSweepSteps))
    return refuse("Fiyat adımı sayısı " + std::to_string(kMaxSweepSteps) + "'i aşamaz...");
  std::vector<double> prices;
  // For example, start 10, end 10.5 and step 0.2 give spans floor(2.5) = 2, so the prices are 10,
  // 10.2 and 10.4. Start 0, end 1 and step 0.1 give 11 prices even if the division comes out just
  // under 10.
  for (std::size_t k = 0; k <= std::size_t(spans); ++k) prices.push_back(start + double(k) * step);
  if (why) why->clear();
  return prices;
}

bool plan_sweep(const fm::SetDocument& set, std::size_t table_row, std::vector<double> prices, SweepPlan* plan,
                op::SolveOutcome* refusal) {
  const fm::SetDocument& G = set;
  const fm::SetDocument& S = set;
  *plan = SweepPlan{};
  *refusal = op::SolveOutcome{};
  // A row outside the table or an empty price list is refused with the plan and refusal both left
  // at their defaults, so callers see false without refusal text.
  if (table_row >= G.set_rows.size() || prices.empty()) return false;
  if (S.has_missing()) {
    refusal->refusal = op::Refusal::SetFormulaMissing;
    refusal->refusal_text =
        "Setin bazı formüllerinin veri dosyası bulunamıyor...\n\nBu formüller setten çıkarılmadan çözüm yapılamaz.";
    return false;
  }
  const fm::UltRow& swept_row = G.set_rows[table_row].cells;
  // The swept code is the first cell of the set-wide row read as a number. It is the key for
  // finding that ingredient in every formula.
  plan->code = int(text_to_number(swept_row.empty() ? "" : swept_row[0]));
  plan->table_row = table_row;
  plan->name = fm::trim(swept_row.size() > fm::YMNAME ? swept_row[fm::YMNAME] : std::string());
  plan->prices = std::move(prices);
  plan->factor = fm::set_cost_units(set.merged).factor;
  for (const fm::SetWideRow& row : G.set_rows) {
    const fm::UltRow& r = row.cells;
    SweepPlan::TableRow t;
    t.code = r.empty() ? std::string() : r[0];
    t.name = r.size() > fm::YMNAME ? r[fm::YMNAME] : std::string();
    t.price = r.size() > fm::YMPRICE ? r[fm::YMPRICE] : fm::blank11();
    // Rows with a blank price or an invalid row get no amounts in the results, because
    // sweep_result gives them no slot.
    t.shown = !fm::is_blank(t.price) && row.valid;
    plan->table.push_back(std::move(t));
  }

  // Each formula's programme is built from a copy of it.
  const std::string first_price = step_price_text(plan->prices.front());
  bool ok = true;
  for (std::size_t i = 0; i < S.members.size() && ok; ++i) {
    const fm::SFD_MANUPLATION* obj = S.formula(i);
    // A member with no loaded formula is skipped, and it gets no entry in formulas or items.
    if (!obj) continue;
    fm::Formula f = *obj;
    long swept = -1;
    // Only the first row with the swept code takes the step price. A formula without the
    // ingredient keeps swept at -1 and is still solved at every step.
    for (std::size_t j = 0; j < f.ingredients.size(); ++j)
      if (fm::row_code(f.ingredients[j].cells) == plan->code) {
        f.ingredients[j].cells[fm::YMPRICE] = first_price;
        swept = long(j);
        break;
      }
    // BuildOnly builds the programme without solving it. The same programme is solved later at
    // every step price.
    const op::SolveResult opt = op::solve(f, op::SolveMode::BuildOnly);
    if (opt.outcome().refusal != op::Refusal::None) {
      *refusal = opt.outcome();
      ok = false;
      break;
    }
    SweepPlan::Formula entry;
    entry.code = obj->SFKOD;
    entry.amount = text_to_number(S.members[i].PAMOUNT);
    for (std::size_t j = 0; j < f.ingredients.size(); ++j) {
      SweepPlan::Ingredient g;
      g.code = fm::row_code(f.ingredients[j].cells);
      g.price = fm::cell_value(f.ingredients[j].cells[fm::YMPRICE]);
      g.swept = long(j) == swept;
      entry.rows.push_back(g);
    }
    const auto& cols = opt.columns();
    // Each programme column names the ingredient row it came from. Rows with no column keep column
    // -1, which later gives them 0 tons.
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (cols[k].source_row >= 0 && std::size_t(cols[k].source_row) < entry.rows.size())
        entry.rows[std::size_t(cols[k].source_row)].column = int(k);
    // The item carries the programme column whose price the sweep varies, or -1 when this formula
    // lacks the swept ingredient.
    lp::SweepItem item{opt.problem(), swept >= 0 ? entry.rows[std::size_t(swept)].column : -1};
    plan->formulas.push_back(std::move(entry));
    plan->items.push_back(std::move(item));
  }
  // After any refusal the plan is reset, so a caller never gets a plan for only some of the
  // formulas.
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

SweepResult sweep_result(const SweepPlan& plan, const SweepShares& shares, const std::atomic<bool>* stop) {
  SweepResult out;
  std::size_t steps = plan.prices.size();
  // Only steps that every formula completed are used. With no formulas at all, every price counts
  // as a step.
  for (std::size_t f = 0; f < plan.formulas.size(); ++f) steps = std::min(steps, f < shares.size() ? shares[f].size() : 0);
  // Every ingredient code gets a slot; the formulas' rows and the set-wide rows
  // find theirs once, not at every step.
  std::map<int, std::size_t> slot_of;
  std::vector<std::vector<std::size_t>> row_slots(plan.formulas.size());
  for (std::size_t f = 0; f < plan.formulas.size(); ++f)
    for (const SweepPlan::Ingredient& g : plan.formulas[f].rows)
      row_slots[f].push_back(slot_of.emplace(g.code, slot_of.size()).first->second);
  constexpr std::size_t kNoSlot = std::size_t(-1);
  std::vector<std::size_t> table_slots;
  for (const SweepPlan::TableRow& t : plan.table) {
    const auto it = slot_of.find(int(text_to_number(t.code)));
    // A hidden row, or a code that no formula uses, gets kNoSlot and so a blank cell at every
    // step.
    table_slots.push_back(t.shown && it != slot_of.end() ? it->second : kNoSlot);
  }
  out.amounts.assign(plan.table.size(), {});
  for (auto& a : out.amounts) a.reserve(steps);
  out.steps.reserve(steps);
  std::vector<double> tons_of(slot_of.size());
  for (std::size_t s = 0; s < steps; ++s) {
    // A stop ends the loop between steps, so out holds only whole steps.
    if (stop && stop->load(std::memory_order_relaxed)) break;
    const double p = plan.prices[s];
    const double in_formula = written_price(p);
    // Tons per ingredient code and the cost over the set.
    std::fill(tons_of.begin(), tons_of.end(), 0.0);
    double tons_total = 0, cost_total = 0;
    for (std::size_t f = 0; f < plan.formulas.size(); ++f) {
      const SweepPlan::Formula& F = plan.formulas[f];
      const StepShares& share = shares[f][s];
      for (std::size_t k = 0; k < F.rows.size(); ++k) {
        const SweepPlan::Ingredient& g = F.rows[k];
        double tons = 0;
        if (g.column >= 0 && std::size_t(g.column) < share.size())
          tons = MROUND(share[std::size_t(g.column)] / 100.0 * F.amount, 6);
        // The swept row is costed at the price as written into the formula. Every other row is
        // costed at the formula's own price.
        const double cost = MROUND((g.swept ? in_formula : g.price) * tons * plan.factor, 5);
        tons_of[row_slots[f][k]] += tons;
        tons_total += tons;
        cost_total += cost;
      }
    }
    for (std::size_t i = 0; i < plan.table.size(); ++i) {
      std::optional<double> a;
      // A zero total counts as no amount, so the cell stays blank rather than showing 0.
      if (table_slots[i] != kNoSlot && tons_of[table_slots[i]] != 0) a = MROUND(tons_of[table_slots[i]], 3);
      out.amounts[i].push_back(a);
    }
    SweepStep step;
    step.price = p;
    // This reads the swept row's amount for this step. The swept ingredient's cost below uses the
    // unrounded step price, not the written one.
    const std::optional<double>& a = out.amounts[plan.table_row].back();
    step.ingredient_cost = MROUND(p * a.value_or(0.0) * plan.factor, 2);
    step.set_cost = MROUND(cost_total, 2);
    step.set_tons = MROUND(tons_total, 3);
    out.steps.push_back(step);
  }
  return out;
}

SweepTables sweep_tables(const SweepPlan& plan, const SweepResult& result) {
  SweepTables t;
  // The figures of the steps are written whole, all as wide as the widest of them.
  int width = kTextNumberWidth;
  for (const SweepStep& s : result.steps)
    for (double x : {s.price, s.ingredient_cost, s.set_cost, s.set_tons})
      width = std::max(width, int(format_whole(x, kTextNumberWidth, 2).size()));
  t.AMEKOANAL.reserve(result.steps.size());
  for (const SweepStep& s : result.steps)
    t.AMEKOANAL.push_back({format_whole(s.price, width, 2), format_whole(s.ingredient_cost, width, 2),
                           format_whole(s.set_cost, width, 2), format_whole(s.set_tons, width, 2)});
  for (std::size_t i = 0; i < plan.table.size(); ++i) {
    const SweepPlan::TableRow& r = plan.table[i];
    std::vector<std::string> row{r.code, r.name, r.price};
    row.reserve(3 + result.amounts[i].size());
    // Each row is the code, name and price as the sweep found them, then one amount per step to 3
    // decimals, with blank11 where the result holds no amount.
    for (const std::optional<double>& a : result.amounts[i]) row.push_back(a ? fm::fit_number(*a, 3) : fm::blank11());
    t.AMEKOYMLIST.push_back(std::move(row));
  }
  t.CMEKOYMADI = plan.name;
  return t;
}

SweepTables publish_sweep(op::OptimizerState& G, SweepTables tables) {
  // Swapping rather than copying returns the previous tables in `tables`, so publishing the
  // returned value puts them back.
  std::swap(G.AMEKOANAL, tables.AMEKOANAL);
  std::swap(G.AMEKOYMLIST, tables.AMEKOYMLIST);
  std::swap(G.CMEKOYMADI, tables.CMEKOYMADI);
  return tables;
}

SweepJob::SweepJob(SweepPlan plan, unsigned threads, Hooks hooks) : plan_(std::move(plan)) {
  // One solve per programme per price. This is the figure that solved() is measured against.
  total_ = plan_.items.size() * plan_.prices.size();
  control_.before_solve = std::move(hooks.pace);
  shares_.assign(plan_.items.size(), {});
  // Each programme is solved by one thread, so its list is written by that thread alone.
  control_.on_solution = [this](std::size_t item, std::size_t step, const lp::Solution& s) {
    // A solution is kept only when it is the next step of its programme, so each list holds
    // consecutive steps from the first onward.
    if (item < shares_.size() && shares_[item].size() == step) shares_[item].push_back(shares_of(s));
  };
  worker_ = std::thread([this, threads, hooks = std::move(hooks)] {
    std::vector<double> prices;
    // The solver gets the prices as written to 4 decimals, the same values the formulas were built
    // with.
    for (double p : plan_.prices) prices.push_back(written_price(p));
    lp::sweep_prices(plan_.items, prices, threads, {}, &control_);
    if (!control_.stop) {
      if (hooks.phase) hooks.phase(SweepPhase::Collecting, control_);
      // Collecting also checks the stop flag, so a stop during collection leaves a partial result.
      result_ = sweep_result(plan_, shares_, &control_.stop);
    }
    if (!control_.stop) {
      // The shares are freed here on the worker thread once they have become results.
      SweepShares().swap(shares_);  // a window thread need not free them
      tables_ = sweep_tables(plan_, result_);
      if (hooks.formatted) hooks.formatted(tables_);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // done_ is set under the mutex before notifying, so wait_for cannot miss the end. The ended
      // hook runs only after this point.
      done_ = true;
      ended_.notify_all();
    }
    if (hooks.ended) hooks.ended();
  });
}

SweepJob::~SweepJob() {
  // The stop flag is set before joining, so destruction does not wait for the remaining solves.
  stop();
  if (worker_.joinable()) worker_.join();
}

bool SweepJob::wait_for(std::chrono::milliseconds d) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ended_.wait_for(lock, d, [this] { return done_; })) return false;
  lock.unlock();
  // Joining after done_ means the worker has finished writing result_ and tables_ before the
  // caller reads them.
  if (worker_.joinable()) worker_.join();
  return true;
}

bool run_sweep(const fm::SetDocument& set, op::OptimizerState& results, std::size_t table_row,
               const std::vector<double>& prices, SweepResult* result, op::SolveOutcome* refusal, unsigned threads) {
  SweepPlan plan;
  if (!plan_sweep(set, table_row, prices, &plan, refusal)) return false;
  SweepJob job(std::move(plan), threads);
  // This blocks until the job ends. Nothing here stops the job, so it always runs to completion.
  while (!job.wait_for(std::chrono::seconds(1))) {
  }
  *result = job.result();
  publish_sweep(results, std::move(job.tables()));
  return true;
}

} // namespace zeva::editors
