#pragma once
// The marginal price sweep of the all-ingredient window, without the window:
// one ingredient's price moved in equal steps, every formula of the set solved
// on its own at every step (the single-mix programme; the set-wide limits play
// no part), and at each step the amount of every ingredient over the set, the
// set's cost and its tons.
//
// The sweep never changes the set: each formula's programme is built once from
// a copy of the formula with the swept price in it, then solved at every step
// through the optimizer's price sweep (warm from step to step, formulas on
// parallel threads). Results are kept as numbers and paired with the set-wide
// rows by ingredient code; only publish_sweep turns them into the result
// window's texts.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "optimizer/catalogue.h"
#include "optimizer/price_sweep.h"
#include "optimizer/set_table.h"

namespace zeva::editors {

// A sweep takes at most this many steps (one result column each).
inline constexpr std::size_t kMaxSweepSteps = 1000;

// The step prices from `start` by `step` up to `end`: start, start + step, ...,
// the last not above `end` (start equal to end, or a range shorter than one step,
// gives the start alone). Empty with *why (the text of the "Uyarı..." box) when
// refused: a step of 0 or less, an end below the start, more than
// kMaxSweepSteps steps, a figure that is no finite number.
std::vector<double> sweep_steps(double start, double end, double step, std::string* why);

// What a sweep needs of the open set, read on the GUI thread.
struct SweepPlan {
  int code = 0;                // the swept ingredient
  std::size_t table_row = 0;   // its set-wide row (0-based)
  std::string name;            // its name, trimmed
  std::vector<double> prices;  // the steps
  double factor = 1;           // the set's price-to-cost factor

  struct Ingredient {
    int code = 0;
    double price = 0;  // the formula's own price; the swept row's is the step's
    int column = -1;   // its column of the programme; -1 when it has none
    bool swept = false;
  };
  struct Formula {
    std::string code;
    double amount = 0;  // production amount, tons
    std::vector<Ingredient> rows;
  };
  std::vector<Formula> formulas;
  std::vector<lp::SweepItem> items;  // one programme per formula

  // The set-wide rows as the sweep found them (the result window's rows).
  struct TableRow {
    std::string code, name, price;
    bool shown = true;  // priced and valid: only these rows show amounts
  };
  std::vector<TableRow> table;
};

// Plans the sweep of set-wide row `table_row` over `prices`: every formula of
// the set loaded in turn and its programme built, not solved, with the step
// price in the first row of the swept ingredient. Neither the formulas of the
// set nor the open formula change. False with the refusal of the first formula
// that cannot be solved (or of a set with a missing formula file).
bool plan_sweep(optimizer::SetParts set, std::size_t table_row, std::vector<double> prices, SweepPlan* plan,
                optimizer::SolveOutcome* refusal);

// What each formula's solve leaves for the results: the share (percent of the
// formula, as the solution columns hold it) of each column of its programme.
using StepShares = std::vector<double>;
// shares[f][s]: formula f at step s; a formula stopped early holds fewer steps.
using SweepShares = std::vector<std::vector<StepShares>>;
StepShares shares_of(const lp::Solution& s);

struct SweepStep {
  double price = 0;
  double ingredient_cost = 0;  // the swept ingredient's money: price x tons x the price-to-cost factor
  double set_cost = 0;         // the set's cost, money
  double set_tons = 0;         // the set's tons
};
struct SweepResult {
  std::vector<SweepStep> steps;
  // [set-wide row][step]: tons over the set; nothing (a blank cell) for a row
  // that is not shown, or whose amount is 0.
  std::vector<std::vector<std::optional<double>>> amounts;
};
// The results of the steps every formula completed.
SweepResult sweep_result(const SweepPlan& plan, const SweepShares& shares);

// Leaves a result for the result window (in `results`: AMEKOANAL, AMEKOYMLIST,
// CMEKOYMADI), formatted for display.
void publish_sweep(optimizer::OptimizerState& results, const SweepPlan& plan, const SweepResult& result);

// A sweep running on worker threads, started at once. The GUI thread shows
// solved() and may stop it; a stopped sweep gives no result.
class SweepJob {
public:
  // threads: as lp::sweep_prices (0: one per processor). `pace`: as
  // lp::SweepControl::before_solve. `ended` runs on the worker thread once the
  // sweep has ended (finished or stopped).
  explicit SweepJob(const SweepPlan& plan, unsigned threads = 0,
                    std::function<void(lp::SweepControl&)> pace = {}, std::function<void()> ended = {});
  ~SweepJob();  // stops the sweep and waits for it
  SweepJob(const SweepJob&) = delete;
  SweepJob& operator=(const SweepJob&) = delete;

  // True once the sweep has ended (finished or stopped), waiting at most `d`.
  bool wait_for(std::chrono::milliseconds d);
  std::size_t solved() const { return control_.solved.load(); }
  std::size_t total() const { return total_; }
  void stop() { control_.stop = true; }
  bool stopped() const { return control_.stop.load(); }
  // After the end: what the formulas' solves left.
  const SweepShares& shares() const { return shares_; }

private:
  lp::SweepControl control_;
  SweepShares shares_;
  std::size_t total_ = 0;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread worker_;
};

// The whole sweep on the calling thread's terms: plan, run, results, published.
// False with the refusal when the plan was refused (nothing is published then).
bool run_sweep(optimizer::SetParts set, std::size_t table_row, const std::vector<double>& prices,
               SweepResult* result, optimizer::SolveOutcome* refusal, unsigned threads = 0);

} // namespace zeva::editors
