#pragma once
// Formulas set up as a nutritionist would from the starter reference database
// (data/starter): for each of its animal types a pool of usual ingredients,
// nutrient minima and maxima, ingredient limits, a ratio row, group rows and,
// now and then, a combination row; and multi-mix sets of them with shared prices,
// production amounts and set-wide stock limits. Deterministic for a generator state.
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "formula/formula_model.h"
#include "formula/set_document.h"
#include "optimizer/optimizer_state.h"
#include "shell/setup.h"

namespace zeva::test {

struct RealisticSet {
  std::vector<formula::Formula> formulas;
  std::vector<std::string> amounts;            // production amounts in tons, as texts
  std::vector<formula::UltRow> set_rows;     // set-wide ingredient rows
};

class RealisticFeeds {
public:
  // Reads the starter database of `starter_folder`; ok() tells whether it could.
  explicit RealisticFeeds(const std::filesystem::path& starter_folder);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // Animal types 1..kinds(), as the starter database numbers them.
  int kinds() const { return int(data_.animal_types.size()); }
  const std::string& kind_name(int kind) const;

  // A formula for animal type `kind`. `prices` (one per starter ingredient) replace
  // the starter prices when given.
  formula::Formula formula(std::mt19937& rng, int kind, const std::string& code,
                           const std::vector<double>* prices = nullptr) const;
  // A set of `count` formulas of mixed animal types sharing one price list.
  RealisticSet set(std::mt19937& rng, int count) const;
  // Starter prices varied by up to 10 %, as a supplier's list would.
  std::vector<double> price_list(std::mt19937& rng) const;

  const shell::StarterData& data() const { return data_; }

private:
  shell::StarterData data_;
  std::string error_;
};

// Opens a set in the program's globals as the set windows leave it: set rows,
// formula objects, merged arrays and the set-wide ingredient rows.
void open_realistic_set(const RealisticSet& s);
// Only the set-wide ingredient rows, as the all-ingredient window leaves them.
void open_realistic_set_rows(const RealisticSet& s);

// Writes a formula as the program saves it after a solve (its solution saved, so
// that a set accepts it). False when the write failed.
bool write_formula_file(const formula::Formula& f, const std::filesystem::path& file);
// Writes the set's formulas as <code>.QXD and the set file <name>.QEN into `folder`
// (the set-wide amounts are kept in no file).
bool write_set_files(const RealisticSet& s, const std::filesystem::path& folder, const std::string& name);

} // namespace zeva::test
