// The sample formulas of the starter database and the example formula of the
// tests, written with the formula writer from the open farm's reference tables.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/folder_change.h"
#include "platform/folders.h"
#include "formula/data_file.h"
#include "formula/formula_model.h"
#include "formula/reference_data.h"
#include "formula/set_file.h"
#include "optimizer/roptimizer.h"
#include "shell/setup.h"
#include "mixes/single_mix.h"

namespace zeva::shell {

namespace fs = std::filesystem;

namespace {

std::string num(double v, int decimals) {
  char b[32];
  std::snprintf(b, sizeof b, "%11.*f", decimals, v);
  return b;
}

void put_limits(formula::Row& row, std::size_t fix, std::size_t min, std::size_t max, const SampleLimits& l) {
  if (l.fix) row[fix] = num(*l.fix, 3);
  if (l.min) row[min] = num(*l.min, 3);
  if (l.max) row[max] = num(*l.max, 3);
}

} // namespace

bool make_sample_formula(const fs::path& file, const StarterSample& sample, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = file.filename().string() + ": " + why;
    return false;
  };
  // The constraint rows of the animal type, built as the new-file command builds them.
  // The sample names its type by number, shown in no list: the type of that
  // number as the table holds it.
  Notice failure;
  const auto types = mixes::animal_type_list([&](const Notice& n) { failure = n; });
  const auto named = std::find_if(types.begin(), types.end(), [&](const auto& t) { return t.second == sample.animal_type; });
  if (named == types.end() || named->second < 1)
    return fail(failure.empty() ? "hayvan türü " + std::to_string(sample.animal_type) + " yok"
                                : "hayvan türleri okunamadı: " + failure.text);
  bool changed = false;
  const std::optional<AnimalTypeFlags> type =
      resolve_animal_type({named->second, named->first}, {}, &failure, &changed);
  mixes::SingleMix builder;
  formula::Formula rows;
  if (!type || !builder.GETBMFROMHTBS(rows, *type, &failure))
    return fail("besin maddeleri okunamadı: " + failure.text);
  formula::Formula f;
  f.constraints = rows.constraints;
  f.ACFMATRIX = rows.ACFMATRIX;
  if (f.constraints.size() < 3) return fail("hayvan türü için besin maddesi bulunamadı");

  formula::ReferenceMatrix rm;
  if (!formula::load_reference_matrix(rm, &failure)) return fail("referans matris açılamadı: " + failure.text);
  for (const auto& [name, limits] : sample.ingredients) {
    const formula::ReferenceIngredient* ri = nullptr;
    for (const auto& r : rm.records)
      if (r.YM_ADI == name) ri = &r;
    if (!ri) return fail("referans matriste " + name + " yok");
    formula::Row row = formula::blank_ingredient_row();
    formula::set_row_code(row, ri->KOD);
    row[formula::YMNAME] = ri->YM_ADI;
    row[formula::YMPRICE] = num(formula::cell_value(ri->FIATI), 3);
    put_limits(row, formula::YMFIX, formula::YMLLIMIT, formula::YMULIMIT, limits);
    const std::size_t col = f.add_ingredient(row, ri->STOKDA);
    for (std::size_t r = 0; r < f.constraints.size(); ++r) {
      const long field = rm.field_index(f.constraints[r].name);
      const std::string v = field >= 0 && static_cast<std::size_t>(field) < ri->values.size() ? ri->values[field] : "";
      f.ACFMATRIX[r][col] = num(formula::cell_value(v), 4);
    }
  }
  for (const auto& [name, limits] : sample.rows) {
    const long r = f.find_constraint(name);
    if (r < 0) return fail(name + " hayvan türünün besin maddeleri arasında yok");
    put_limits(f.constraints[r].cells, formula::BMFIX, formula::BMLLIMIT, formula::BMULIMIT, limits);
  }
  int next_code = 101;
  for (const StarterSample::Group& g : sample.groups) {
    formula::Row row = formula::blank_constraint_row();
    formula::set_row_code(row, next_code++);
    std::string name = g.name + formula::kGroupSuffix;
    name.resize(std::max(name.size(), formula::kBmNameWidth), ' ');
    row[formula::BMNAME] = name;
    row[formula::BMUNIT] = "%          ";
    put_limits(row, formula::BMFIX, formula::BMLLIMIT, formula::BMULIMIT, g.limits);
    const std::size_t r = f.add_constraint(row);
    for (std::size_t c = 0; c < f.ingredient_count(); ++c) {
      const bool member = std::find(g.members.begin(), g.members.end(), f.ingredients[c].name) != g.members.end();
      f.ACFMATRIX[r][c] = num(member ? 1.0 : 0.0, 4);
    }
  }
  f.AFDEFPARMS = formula::default_parameters();
  f.mark_changed(formula::Formula::kAllParts);
  // Solved and saved with its optimum: a set takes only formulas with a saved
  // solution, so the samples can make a first set as they are laid.
  formula::OpenFormula open;
  static_cast<formula::Formula&>(open) = f;
  optimizer::OptimizerState results;
  optimizer::SolveResult solved = optimizer::solve(open, optimizer::SolveMode::CopyResults);
  optimizer::take_solve(solved, open, results);
  const bool optimum = solved.RESULT() == 1 && solved.LOPTI_;
  failure = {};
  // Written in a change of the data folder.
  FolderChange change;
  if (std::string why;
      optimum && !change.begin({{file.parent_path(), FolderChange::Use::Write, formula::data_folder_settling()}}, &why))
    return fail(why);
  const bool saved = optimum && formula::save_formula_file(file, open, true, &failure);
  if (!optimum) return fail("optimum çözüm bulunamadı");
  if (!saved) return fail("veri dosyası yazılamadı: " + failure.text);
  return true;
}

int lay_sample_formulas(const std::vector<StarterSample>& samples, const fs::path& data_folder, std::ostream& log) {
  int laid = 0;
  // One change of the data folder, from the first look to the last sample.
  FolderChange change;
  if (std::string why;
      !change.begin({{data_folder, FolderChange::Use::Write, formula::data_folder_settling()}}, &why)) {
    log << "Örnek formüller yazılamadı: " << why << "\n";
    return 0;
  }
  for (const StarterSample& s : samples) {
    std::error_code ec;
    if (fs::exists(find_existing_path(data_folder / s.file), ec)) continue;
    std::string error;
    if (make_sample_formula(data_folder / s.file, s, &error)) {
      ++laid;
      log << "Örnek formül yazıldı: " << (data_folder / s.file).string() << "\n";
    } else {
      log << "Örnek formül yazılamadı: " << error << "\n";
    }
  }
  return laid;
}

} // namespace zeva::shell

namespace zeva::mixes {

bool make_example_formula(const fs::path& file, int animal_type, std::string* error) {
  // A grower ration: cereal, protein meal, oil, minerals, amino acids, premix.
  shell::StarterSample s;
  s.file = file.filename().string();
  s.animal_type = animal_type;
  for (const char* name : {"Mısır", "Buğday", "Soya Küs. %44", "Soya Yağı", "Kireç Taşı", "Dikalsiyum Fosfat", "Tuz",
                           "DL-Metiyonin", "L-Lizin HCl"})
    s.ingredients.push_back({name, {}});
  s.ingredients.push_back({"Kanatlı Vit-Min Premiks", {std::nullopt, std::nullopt, 0.25}});
  s.rows = {{"HP", {19.0, {}, {}}},  {"MEK", {2950, {}, {}}},   {"HS", {{}, 5.0, {}}},   {"CA", {0.85, 1.1, {}}},
            {"YP", {0.40, {}, {}}},  {"SODYUM", {0.15, 0.25, {}}},  {"LIZ", {1.0, {}, {}}},  {"MET", {0.40, {}, {}}}};
  return shell::make_sample_formula(file, s, error);
}

} // namespace zeva::mixes
