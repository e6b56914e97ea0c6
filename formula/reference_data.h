#pragma once
// What the reader's refresh and name checks need of a farm's reference tables
// (the reference matrix ZVAREFMAT.DBF read through its ciphering server, and the
// nutrient definitions ZVABMDESC.DBF), loaded once per read, and the prompt that
// lets the user match a name the reference tables lack.
#include "formula/formula_model.h"
#include "platform/message_service.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeva::formula {

struct ReferenceIngredient {
  int KOD = 0;
  std::string YM_ADI;   // trimmed; blank names are never matched
  std::string FIATI;    // price text as stored (plain)
  bool STOKDA = false;
  std::string GRUBU;    // the ingredient's group, as stored (11 characters)
  Texts values;         // one text per nutrient field, parallel to ReferenceMatrix::fields
};

struct ReferenceMatrix {
  Texts fields;                              // nutrient field names, 6th field on, in order
  std::vector<ReferenceIngredient> records;  // every record, in record order
  // Position (0-based) of a nutrient field by exact name, or -1.
  long field_index(const std::string& name) const;
  // Record index (0-based) of the first record with that KOD, or -1.
  long find_code(int kod) const;
};

// A similar ingredient (made by the all-ingredient window from an ingredient of
// the set) has a code 100 above its source's and a name the reference matrix
// lacks. The ingredient whose reference record stands for ingredient i of a
// formula: i itself when `known` knows its name; for a similar ingredient, the
// formula's ingredient with the code 100 less (followed on through a similar
// ingredient of a similar one). -1 when the formula holds no such source, or
// two ingredients of that code: the similar ingredient cannot be linked and
// keeps its own data. The codes of the
// reference matrix play no part, since the maintenance program renumbers them.
long reference_ingredient(const Formula& f, std::size_t i, const std::function<bool(const std::string&)>& known);

struct NutrientDefinition {
  int KOD = 0;
  std::string ABRRE;  // trimmed abbreviation
  std::string UNIT;   // as stored
  int DECIM = 4;      // decimals a typed value of the nutrient keeps
};
// Record k describes the nutrient in reference-matrix field k + 5 (so fields[i]
// of ReferenceMatrix is described by definitions[i]).
using NutrientDefinitions = std::vector<NutrientDefinition>;

// Loaders of the open farm's tables. Each returns false when its table cannot be
// opened (the opener has shown its message). Replaceable for tests.
using MatrixLoader = std::function<bool(ReferenceMatrix&)>;
using DefinitionsLoader = std::function<bool(NutrientDefinitions&)>;
void set_reference_loaders(MatrixLoader matrix, DefinitionsLoader definitions);
bool load_reference_matrix(ReferenceMatrix& out);
bool load_nutrient_definitions(NutrientDefinitions& out);

// The name-matching prompt (dialog CB_HSEC): shows `name` and the candidates and
// returns 0 cancelled, 1 matched (with *selected the 0-based candidate position)
// or 2 skipped. The GUI installs the dialog; tests install a script.
class NameMatcher {
public:
  virtual ~NameMatcher() = default;
  virtual int match(WindowHandle owner, const std::string& caption, const std::string& name,
                    const Texts& candidates, std::size_t* selected) = 0;
};
// Installs a matcher and returns the previous one. Without one, every prompt is
// answered "cancelled".
std::shared_ptr<NameMatcher> set_name_matcher(std::shared_ptr<NameMatcher> matcher);
NameMatcher* name_matcher();

} // namespace zeva::formula
