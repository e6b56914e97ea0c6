#include "realistic_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/folder_change.h"
#include "common/text_numbers.h"
#include "formula/data_file.h"
#include "formula/set_file.h"
#include "support/formula_builder.h"
#include "mixes/open_formula_solves.h"
#include "optimizer/roptimizer.h"

namespace zeva::test {

namespace {

constexpr double kNone = -1.0;

struct NutrientLimit {
  const char* abbreviation;
  double min, max;
};
struct IngredientLimit {
  const char* name;
  double min, max;  // percent of the mix
};
struct GroupRow {
  const char* name;   // row name without the suffix
  const char* group;  // starter ingredient group of the members
  double min, max;    // percent
};
struct Profile {
  std::vector<NutrientLimit> nutrients;
  const char* ratio_num;
  const char* ratio_den;
  double ratio_min, ratio_max;
  std::vector<const char*> core, extras;
  int extra_count;
  std::vector<GroupRow> groups;
};

const std::vector<IngredientLimit>& ingredient_limits() {
  static const std::vector<IngredientLimit> limits = {
      {"Buğday", kNone, 30},           {"Arpa", kNone, 15},
      {"Sorgum", kNone, 20},           {"Yulaf", kNone, 10},
      {"Çavdar", kNone, 8},            {"Buğday Kepeği", kNone, 12},
      {"Razmol", kNone, 12},           {"Mısır Gluteni %60", kNone, 5},
      {"Mısır DDGS", kNone, 8},        {"Tam Yağlı Soya", kNone, 15},
      {"Ayç. Küs. %28", kNone, 15}, {"Ayç. Küs. %36", kNone, 10},
      {"Kanola Küspesi", kNone, 8},    {"Pamuk Tohumu Küspesi", kNone, 10},
      {"Fındık Küspesi", kNone, 8},    {"Balık Unu %65", kNone, 4},
      {"Et-Kemik Unu", kNone, 5},      {"Kanatlı Yan Ürün Unu", kNone, 6},
      {"Hayvansal Yağ", kNone, 3},
      {"Sodyum Bikarbonat", kNone, 0.3},
      {"L-Treonin", kNone, 0.3},       {"Buğday Samanı", kNone, 8},     {"Melas", kNone, 5},
      {"Kuru Pancar Posası", kNone, 15}, {"Mısır Gluten Yemi", kNone, 20},
  };
  return limits;
}

// Nutrient limits in the starter units: %, kcal/kg, Mcal/kg.
const Profile& profile(int kind) {
  static const std::vector<const char*> poultry_core = {
      "Mısır", "Soya Küs. %48", "Soya Yağı", "Kireç Taşı", "Dikalsiyum Fosfat", "Tuz",
      "DL-Metiyonin", "L-Lizin HCl", "Kanatlı Vit-Min Premiks"};
  static const std::vector<const char*> poultry_extras = {
      "Buğday", "Arpa", "Sorgum", "Soya Küs. %44", "Tam Yağlı Soya", "Ayç. Küs. %36",
      "Kanola Küspesi", "Mısır Gluteni %60", "Mısır DDGS", "Balık Unu %65", "Et-Kemik Unu",
      "Kanatlı Yan Ürün Unu", "Hayvansal Yağ", "L-Treonin", "Sodyum Bikarbonat",
      "Monokalsiyum Fosfat", "Tüy Unu"};
  static const std::vector<const char*> layer_extras = {
      "Buğday", "Arpa", "Buğday Kepeği", "Razmol", "Soya Küs. %44", "Ayç. Küs. %36",
      "Ayç. Küs. %28", "Mısır DDGS", "Et-Kemik Unu", "Hayvansal Yağ", "Sodyum Bikarbonat",
      "Monokalsiyum Fosfat", "Mısır Gluteni %60"};
  static const std::vector<const char*> ruminant_core = {
      "Mısır", "Arpa", "Buğday Kepeği", "Soya Küs. %44", "Ayç. Küs. %28", "Kireç Taşı",
      "Tuz", "Ruminant Vit-Min Premiks", "Yonca Kuru Otu"};
  static const std::vector<const char*> ruminant_extras = {
      "Buğday", "Yulaf", "Razmol", "Mısır Gluten Yemi", "Mısır DDGS", "Pamuk Tohumu Küspesi",
      "Kanola Küspesi", "Fındık Küspesi", "Kuru Pancar Posası", "Melas", "Dikalsiyum Fosfat",
      "Sodyum Bikarbonat", "Buğday Samanı", "Çavdar"};
  static const std::vector<GroupRow> poultry_groups = {{"TAHIL", "Tahıl", kNone, 70},
                                                       {"HAYVANSAL", "Hayvansal", kNone, 8}};
  static const std::vector<GroupRow> ruminant_groups = {{"KUSPE", "Küspe", kNone, 35},
                                                        {"KABA", "Kaba Yem", 5, 30}};
  static const std::vector<Profile> profiles = {
      // 1 broiler starter
      {{{"MEK", 2950, kNone}, {"HP", 22, kNone}, {"CA", 0.95, 1.05}, {"YP", 0.47, kNone}, {"SODYUM", 0.16, kNone},
        {"LIZ", 1.32, kNone}, {"METSIS", 0.98, kNone}},
       "CA", "YP", 1.9, kNone, poultry_core, poultry_extras, 5, poultry_groups},
      // 2 broiler grower
      {{{"MEK", 3050, kNone}, {"HP", 20, kNone}, {"CA", 0.85, 0.95}, {"YP", 0.43, kNone}, {"SODYUM", 0.16, kNone},
        {"LIZ", 1.16, kNone}, {"METSIS", 0.9, kNone}},
       "CA", "YP", 1.9, kNone, poultry_core, poultry_extras, 5, poultry_groups},
      // 3 broiler finisher
      {{{"MEK", 3100, kNone}, {"HP", 18.5, kNone}, {"CA", 0.76, 0.9}, {"YP", 0.38, kNone}, {"SODYUM", 0.15, kNone},
        {"LIZ", 1.05, kNone}, {"METSIS", 0.82, kNone}},
       "CA", "YP", 1.9, kNone, poultry_core, poultry_extras, 5, poultry_groups},
      // 4 layer
      {{{"MEK", 2750, kNone}, {"HP", 16.5, kNone}, {"CA", 3.8, 4.2}, {"YP", 0.38, kNone}, {"SODYUM", 0.16, kNone},
        {"LIZ", 0.8, kNone}, {"METSIS", 0.68, kNone}, {"LINOL", 1.2, kNone}},
       "CA", "YP", 8.5, kNone, poultry_core, layer_extras, 5, poultry_groups},
      // 5 pullet grower
      {{{"MEK", 2750, kNone}, {"HP", 15, 16.5}, {"HS", kNone, 6}, {"CA", 0.9, kNone}, {"YP", 0.4, kNone},
        {"SODYUM", 0.16, kNone}, {"LIZ", 0.72, kNone}, {"METSIS", 0.6, kNone}},
       "CA", "YP", 2, kNone, poultry_core, layer_extras, 5, poultry_groups},
      // 6 turkey
      {{{"MEK", 2850, kNone}, {"HP", 24, kNone}, {"CA", 1.2, 1.4}, {"YP", 0.6, kNone}, {"SODYUM", 0.15, kNone},
        {"LIZ", 1.5, kNone}, {"METSIS", 0.95, kNone}, {"TREO", 0.9, kNone}},
       "CA", "YP", 1.9, kNone, poultry_core, poultry_extras, 5, poultry_groups},
      // 7 dairy concentrate
      {{{"HP", 18, kNone}, {"NEL", 1.62, kNone}, {"NDF", 16, kNone}, {"NISASTA", kNone, 30}, {"CA", 0.8, 1.2},
        {"P", 0.45, kNone}, {"SODYUM", 0.2, kNone}},
       "CA", "P", 1.4, kNone, ruminant_core, ruminant_extras, 5, ruminant_groups},
      // 8 beef
      {{{"HP", 13, kNone}, {"MERUM", 2600, kNone}, {"NDF", 18, kNone}, {"CA", 0.6, 0.9}, {"P", 0.35, kNone},
        {"SODYUM", 0.2, kNone}},
       "CA", "P", 1.5, kNone, ruminant_core, ruminant_extras, 5, ruminant_groups},
      // 9 calf
      {{{"HP", 19, kNone}, {"MERUM", 2750, kNone}, {"NDF", kNone, 22}, {"LIZ", 0.9, kNone}, {"CA", 0.8, 1},
        {"P", 0.45, kNone}, {"SODYUM", 0.2, kNone}},
       "CA", "P", 1.4, kNone, ruminant_core, ruminant_extras, 5, ruminant_groups},
      // 10 sheep and lamb
      {{{"HP", 14, kNone}, {"MERUM", 2500, kNone}, {"NDF", 25, kNone}, {"CA", 0.6, 0.9}, {"P", 0.3, kNone},
        {"SODYUM", 0.2, kNone}},
       "CA", "P", 1.5, kNone, ruminant_core, ruminant_extras, 5, ruminant_groups},
  };
  return profiles[std::size_t(std::clamp(kind, 1, int(profiles.size())) - 1)];
}

std::string text(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A limit as entered: the profile value moved by up to 2 % and rounded as a user types it.
std::string vary(std::mt19937& rng, double v, int decimals) {
  if (v == kNone) return "";
  std::uniform_real_distribution<double> u(-0.02, 0.02);
  return text(v * (1 + u(rng)), decimals);
}

} // namespace

RealisticFeeds::RealisticFeeds(const std::filesystem::path& starter_folder) {
  if (!shell::read_starter(starter_folder, &data_, &error_) && error_.empty()) error_ = "cannot read";
}

const std::string& RealisticFeeds::kind_name(int kind) const {
  return data_.animal_types[std::size_t(std::clamp(kind, 1, kinds()) - 1)].second;
}

std::vector<double> RealisticFeeds::price_list(std::mt19937& rng) const {
  std::uniform_real_distribution<double> u(0.9, 1.1);
  std::vector<double> prices;
  for (const auto& ing : data_.ingredients) prices.push_back(std::round(ing.price.value_or(0) * u(rng) * 100) / 100);
  return prices;
}

formula::Formula RealisticFeeds::formula(std::mt19937& rng, int kind, const std::string& code,
                                         const std::vector<double>* prices) const {
  const Profile& pr = profile(kind);
  auto find_ing = [&](const char* name) {
    for (std::size_t i = 0; i < data_.ingredients.size(); ++i)
      if (data_.ingredients[i].name == name) return int(i);
    return -1;
  };
  auto find_nut = [&](const std::string& abbr) {
    for (std::size_t i = 0; i < data_.nutrients.size(); ++i)
      if (data_.nutrients[i].abbreviation == abbr) return int(i);
    return -1;
  };
  // The pool: the usual ingredients of the animal type and a few of its extras.
  std::vector<int> pool;
  for (const char* n : pr.core)
    if (int i = find_ing(n); i >= 0) pool.push_back(i);
  std::vector<const char*> extras = pr.extras;
  std::shuffle(extras.begin(), extras.end(), rng);
  for (int e = 0; e < pr.extra_count && e < int(extras.size()); ++e)
    if (int i = find_ing(extras[std::size_t(e)]); i >= 0) pool.push_back(i);
  std::sort(pool.begin(), pool.end());

  std::vector<Ing> ings;
  for (int i : pool) {
    const shell::StarterIngredient& s = data_.ingredients[std::size_t(i)];
    Ing g;
    g.name = s.name;
    double price = prices ? (*prices)[std::size_t(i)] : s.price.value_or(0);
    g.price = price > 0 ? text(price, 2) : "";
    g.stock = s.in_stock;
    for (const IngredientLimit& l : ingredient_limits())
      if (s.name == l.name) {
        g.min = l.min == kNone ? "" : text(l.min, 2);
        g.max = l.max == kNone ? "" : text(l.max, 2);
      }
    if (s.group == "Premiks") g.fix = kind <= 6 ? "0.25" : "0.50";
    ings.push_back(g);
  }
  auto values_of = [&](const std::string& abbr) {
    std::vector<double> v;
    int k = find_nut(abbr);
    for (int i : pool) {
      const auto& vals = data_.ingredients[std::size_t(i)].values;
      v.push_back(k >= 0 && std::size_t(k) < vals.size() ? vals[std::size_t(k)].value_or(0) : 0.0);
    }
    return v;
  };

  std::vector<Nut> nuts;
  nuts.push_back({"AGIRLIK", "1", "", "", std::vector<double>(pool.size(), 1.0)});
  for (const NutrientLimit& l : pr.nutrients) {
    int k = find_nut(l.abbreviation);
    int decimals = k >= 0 ? data_.nutrients[std::size_t(k)].decimals : 2;
    Nut n;
    n.name = l.abbreviation;
    n.min = vary(rng, l.min, decimals);
    n.max = vary(rng, l.max, decimals);
    if (!n.min.empty() && !n.max.empty() && text_to_number(n.min) > text_to_number(n.max)) std::swap(n.min, n.max);
    n.values = values_of(l.abbreviation);
    n.unit = k >= 0 ? data_.nutrients[std::size_t(k)].unit : "";
    nuts.push_back(n);
  }
  // Rows the report shows without a limit.
  for (const char* abbr : {"KM", "HK"}) nuts.push_back({abbr, "", "", "", values_of(abbr)});
  // Now and then the mineral ratio; its parts are rows of the formula.
  if (std::uniform_real_distribution<double>(0, 1)(rng) < 0.5) {
    Nut r;
    r.name = std::string(pr.ratio_num) + "/" + pr.ratio_den;
    r.min = vary(rng, pr.ratio_min, 2);
    r.max = vary(rng, pr.ratio_max, 2);
    r.values.assign(pool.size(), 0.0);
    r.unit = "Oran";
    r.code = 101;
    nuts.push_back(r);
  }
  int next_code = 102;
  for (const GroupRow& g : pr.groups) {
    bool any = false;
    for (int i : pool) any = any || data_.ingredients[std::size_t(i)].group == g.group;
    if (!any) continue;
    Nut r;
    r.name = std::string(g.name) + formula::kGroupSuffix;
    r.min = g.min == kNone ? "" : text(g.min, 2);
    r.max = g.max == kNone ? "" : text(g.max, 2);
    for (int i : pool) r.values.push_back(data_.ingredients[std::size_t(i)].group == g.group ? 1.0 : 0.0);
    r.code = next_code++;
    nuts.push_back(r);
  }
  // Now and then the first two cereals in a fixed proportion, within a maximum.
  std::vector<std::size_t> cereals;
  for (std::size_t j = 0; j < pool.size(); ++j)
    if (data_.ingredients[std::size_t(pool[j])].group == "Tahıl") cereals.push_back(j);
  if (cereals.size() >= 2 && std::uniform_real_distribution<double>(0, 1)(rng) < 0.3) {
    Nut r;
    r.name = std::string("TAHIL2") + formula::kCombinationSuffix;
    r.values.assign(pool.size(), 0.0);
    r.values[cereals[0]] = -1;  // 3 : 1
    r.values[cereals[1]] = 3;
    r.max = "65.00";
    r.code = next_code++;
    nuts.push_back(r);
  }
  formula::Formula f = make_formula(ings, nuts, code);
  // Ingredient codes as the reference matrix numbers them, the same in every formula.
  for (std::size_t j = 0; j < pool.size(); ++j) f.ingredients[j].cells[formula::YMKOD] = std::to_string(pool[j] + 1);
  return f;
}

RealisticSet RealisticFeeds::set(std::mt19937& rng, int count) const {
  RealisticSet s;
  std::vector<double> prices = price_list(rng);
  std::uniform_int_distribution<int> amount(5, 60);
  double total = 0;
  for (int f = 0; f < count; ++f) {
    int kind = 1 + int(rng() % unsigned(kinds()));
    char code[16];
    std::snprintf(code, sizeof code, "F%02d", f + 1);
    s.formulas.push_back(formula(rng, kind, code, &prices));
    int a = amount(rng);
    total += a;
    s.amounts.push_back(std::to_string(a));
  }
  // Stock of the main ingredients for the whole production run.
  const std::vector<std::pair<const char*, double>> stock = {
      {"Mısır", 0.4}, {"Soya Küs. %48", 0.18}, {"Buğday", 0.08}, {"Balık Unu %65", 0.01}, {"Arpa", 0.06}};
  for (const auto& [name, share] : stock)
    for (std::size_t i = 0; i < data_.ingredients.size(); ++i)
      if (data_.ingredients[i].name == name) {
        formula::UltRow row(15, std::string(11, ' '));
        row[0] = std::to_string(i + 1);
        row[1] = name;
        row[5] = num(text(std::round(total * share), 0));
        s.set_rows.push_back(row);
      }
  return s;
}

void open_realistic_set(const RealisticSet& s) {
  open_set_of(s.formulas, s.amounts);
  open_realistic_set_rows(s);
}

void open_realistic_set_rows(const RealisticSet& s) {
  formula::mbset().set_rows.clear();
  for (const formula::UltRow& r : s.set_rows) formula::mbset().set_rows.push_back({r});
}

bool write_formula_file(const formula::Formula& f, const std::filesystem::path& file) {
  open_formula(f);
  mixes::SB_ROPTIMIZER solve(nullptr, optimizer::SolveMode::CopyResults);
  formula::Formula& solved = formula::sb();
  solved.mark_changed(formula::Formula::kAllParts);
  // Saved as the program saves it: in a change of its folder.
  FolderChange change;
  std::string why;
  return change.begin(file.parent_path(), &why) && formula::save_formula_file(file, solved, true);
}

bool write_set_files(const RealisticSet& s, const std::filesystem::path& folder, const std::string& name) {
  formula::mbset() = formula::SetDocument{};
  for (std::size_t f = 0; f < s.formulas.size(); ++f) {
    const std::string file = s.formulas[f].SFKOD + ".QXD";
    if (!write_formula_file(s.formulas[f], folder / file)) return false;
    formula::mbset().members.push_back({{s.formulas[f].SFKOD, s.amounts[f], file, false}, nullptr});
  }
  const std::filesystem::path set_file = folder / (name + ".QEN");
  if (!formula::CREATE_MB_DATAFILE(set_file)) return false;
  DbfTable t;
  if (!t.open(set_file, OpenOptions{false, false})) return false;
  return formula::DOSAVE(formula::mbset(), t);
}

} // namespace zeva::test
