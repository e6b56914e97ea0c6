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
#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"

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
bool plan_sweep(const formula::SetDocument& set, std::size_t table_row, std::vector<double> prices, SweepPlan* plan,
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
// The results of the steps every formula completed. A `stop` set meanwhile ends
// it early, with the steps formed so far.
SweepResult sweep_result(const SweepPlan& plan, const SweepShares& shares, const std::atomic<bool>* stop = nullptr);

// What the result window shows, formatted for display: AMEKOANAL, AMEKOYMLIST
// and CMEKOYMADI. The figures of the steps (AMEKOANAL) are written whole, each
// as wide as the widest of them and never narrower than 11 characters.
struct SweepTables {
  std::vector<std::vector<std::string>> AMEKOANAL;
  std::vector<std::vector<std::string>> AMEKOYMLIST;
  std::string CMEKOYMADI;
};
SweepTables sweep_tables(const SweepPlan& plan, const SweepResult& result);

// Leaves a result for the result window in `results`, and returns what was there
// before (publishing that again puts it back).
SweepTables publish_sweep(optimizer::OptimizerState& results, SweepTables tables);
inline void publish_sweep(optimizer::OptimizerState& results, const SweepPlan& plan, const SweepResult& result) {
  publish_sweep(results, sweep_tables(plan, result));
}

// The phases of a sweep after its solves, for the hook that lets a test act in
// one of them: the results are collected (on the sweep's worker thread), the
// result window is built (on the window's thread).
enum class SweepPhase { Collecting, Showing };

// A sweep running on a worker thread, started at once: the formulas are solved
// (on parallel threads), then the results collected and formatted for the
// result window, so that the GUI thread only shows solved() and may stop it;
// a stopped sweep gives no result.
class SweepJob {
public:
  // Each runs on the worker thread (`pace` on the solving threads).
  struct Hooks {
    std::function<void(lp::SweepControl&)> pace;                // as lp::SweepControl::before_solve
    std::function<void(SweepPhase, lp::SweepControl&)> phase;  // before the results are collected
    std::function<void(const SweepTables&)> formatted;          // once they are formatted
    std::function<void()> ended;                                // once the sweep has ended, finished or stopped
  };
  // threads: as lp::sweep_prices (0: one per processor).
  explicit SweepJob(SweepPlan plan, unsigned threads = 0, Hooks hooks = {});
  ~SweepJob();  // stops the sweep and waits for it
  SweepJob(const SweepJob&) = delete;
  SweepJob& operator=(const SweepJob&) = delete;

  // True once the sweep has ended (finished or stopped), waiting at most `d`.
  bool wait_for(std::chrono::milliseconds d);
  std::size_t solved() const { return control_.solved.load(); }
  std::size_t total() const { return total_; }
  void stop() { control_.stop = true; }
  bool stopped() const { return control_.stop.load(); }
  lp::SweepControl& control() { return control_; }
  // After the end: unless stopped, the results and their texts for the result
  // window; after a stop, what the formulas' solves left (a finished sweep has
  // turned them into its results).
  const SweepShares& shares() const { return shares_; }
  const SweepResult& result() const { return result_; }
  SweepTables& tables() { return tables_; }

private:
  SweepPlan plan_;
  lp::SweepControl control_;
  SweepShares shares_;
  SweepResult result_;
  SweepTables tables_;
  std::size_t total_ = 0;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread worker_;
};

// The whole sweep on the calling thread's terms: plan, run, results, published
// into `results`. False with the refusal when the plan was refused (nothing is
// published then).
bool run_sweep(const formula::SetDocument& set, optimizer::OptimizerState& results, std::size_t table_row,
               const std::vector<double>& prices,
               SweepResult* result, optimizer::SolveOutcome* refusal, unsigned threads = 0);

} // namespace zeva::editors
