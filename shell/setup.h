#pragma once
// The install step (the zeva_setup tool): lays the program folder (user table,
// PDF font tables, the user guides), records it as "QENpath", and lays the starter reference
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

// A sample formula of the starter database, laid into the base farm's data
// folder as `file` (the starter feed-code table registers the samples by these
// names). Limits are percent of the mix for ingredients and group rows, the
// nutrient's unit for nutrient rows.
struct SampleLimits {
  std::optional<double> min, max, fix;
};
struct StarterSample {
  std::string file;     // "ORNEK1.QXD"
  int animal_type = 0;  // its nutrient rows are the animal type's
  std::vector<std::pair<std::string, SampleLimits>> ingredients;  // reference-matrix names
  std::vector<std::pair<std::string, SampleLimits>> rows;         // limits of the animal type's rows
  struct Group {
    std::string name;  // the row is named name + "_Grp"
    SampleLimits limits;
    std::vector<std::string> members;
  };
  std::vector<Group> groups;
};

struct StarterData {
  std::vector<StarterNutrient> nutrients;
  std::vector<std::pair<int, std::string>> animal_types;  // number, name
  std::vector<StarterIngredient> ingredients;
  std::vector<StarterSample> samples;  // from samples.csv, when the folder has one
};

// Reads nutrients.csv, animal_types.csv, ingredients.csv and, when there is one,
// samples.csv of `folder`. Lines beginning with "#" are comments. False with a
// reason on a missing file or a line that does not fit.
bool read_starter(const std::filesystem::path& folder, StarterData* data, std::string* error);

// True when `folder` holds any of the four reference tables.
bool has_reference_database(const std::filesystem::path& folder);

// Writes the four reference tables into `folder` (which must not hold any of
// them): the tables are built in a staging folder beside them and moved into
// place only when all four are complete. The matrix is written through the
// ciphering server, so its prices and nutrient values are stored ciphered.
bool write_starter_database(const StarterData& data, const std::filesystem::path& folder, std::string* error);

// Writes a sample formula with the formula writer from the open farm's
// reference tables: the animal type's rows as the new-file command builds them,
// the named ingredients with the matrix's prices and contents, the limits and
// group rows, solved, with its optimum saved as its saved solution. False, with
// the reason, when the tables lack a name the sample uses, the sample has no
// optimum or the file cannot be written.
bool make_sample_formula(const std::filesystem::path& file, const StarterSample& sample, std::string* error);

// Lays every sample whose file `data_folder` lacks (any letter case); an existing
// file is never touched. Each sample that cannot be made is reported in `log`
// and left out. Returns the number laid.
int lay_sample_formulas(const std::vector<StarterSample>& samples, const std::filesystem::path& data_folder,
                        std::ostream& log);

// The user guides of both programs (help/ZEVA_Tuvo12.html, help/ZEVA_Zov12.html
// of the data folder) and their pictures (help/yardim), copied into the program
// folder, where the help commands look for them, as a change of that folder.
// True when there is none to copy.
bool install_help_files(const std::filesystem::path& data_source, const std::filesystem::path& program_folder,
                        std::ostream& log);

struct SetupOptions {
  std::filesystem::path program_folder;  // becomes QENpath
  std::filesystem::path data_source;     // holds starter/ and, optionally, PDF_Data/ and help/
};

// The whole install step; progress and failures go to `log`. 0 on success.
// After the reference database it lays the missing sample formulas into the
// base farm's data folder and makes the feed-code table, which registers the
// samples that are there.
int run_setup(const SetupOptions& options, std::ostream& log);

} // namespace zeva::shell
