#pragma once
// The install step (the zeva_setup tool): lays the program folder (user table,
// PDF font tables), records it as "QENpath", and lays the starter reference
// database of the base farm into the data root when the root has none. The
// starter database is generated with our own table layer from the CSV sources
// in data/starter.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zeva::shell {

struct StarterNutrient {
  std::string abbreviation;  // the matrix field name
  std::string name;
  std::string unit;
  int decimals = 2;
  std::vector<int> animal_types;  // numbers of the animal types it applies to
};

struct StarterIngredient {
  std::string name;
  std::string group;
  std::optional<double> price;
  bool in_stock = true;
  // One value per nutrient of StarterData::nutrients (same order); nullopt = not given.
  std::vector<std::optional<double>> values;
};

struct StarterData {
  std::vector<StarterNutrient> nutrients;
  std::vector<std::pair<int, std::string>> animal_types;  // number, name
  std::vector<StarterIngredient> ingredients;
};

// Reads nutrients.csv, animal_types.csv and ingredients.csv of `folder`. Lines
// beginning with "#" are comments. False with a reason on a missing file or a
// line that does not fit.
bool read_starter(const std::filesystem::path& folder, StarterData* data, std::string* error);

// True when `folder` holds any of the four reference tables.
bool has_reference_database(const std::filesystem::path& folder);

// Writes the four reference tables into `folder` (which must not hold any of
// them): the tables are built in a staging folder beside them and moved into
// place only when all four are complete. The matrix is written through the
// ciphering server, so its prices and nutrient values are stored ciphered.
bool write_starter_database(const StarterData& data, const std::filesystem::path& folder, std::string* error);

struct SetupOptions {
  std::filesystem::path program_folder;  // becomes QENpath
  std::filesystem::path data_source;     // holds starter/ and, optionally, PDF_Data/
};

// The whole install step; progress and failures go to `log`. 0 on success.
int run_setup(const SetupOptions& options, std::ostream& log);

} // namespace zeva::shell
