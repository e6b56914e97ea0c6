#pragma once
// Layouts of the four reference tables of a farm folder, one definition for
// both programs, and the one way from an animal type a list showed to its
// flags. None of the tables has an index file.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/text_numbers.h"
#include "platform/message_service.h"
#include "platform/table/dbf_table.h"

namespace zeva {

inline constexpr const char* kMatrixTable = "ZVAREFMAT.DBF";       // reference matrix
inline constexpr const char* kNutrientTable = "ZVABMDESC.DBF";     // nutrient definitions
inline constexpr const char* kAnimalTypeTable = "ZVAHATUKOD.DBF";  // animal types
inline constexpr const char* kFlagTable = "ZVAHTBMSPEC.DBF";       // nutrient-by-animal-type flags

inline constexpr int kMatrixFixedFields = 5;  // KOD, YM_ADI, FIATI, STOKDA, GRUBU
inline constexpr int kMaxAnimalTypes = 50;    // flag fields "1".."50"
inline constexpr int kFlagFixedFields = 3;    // KOD, BMNAME, ABRRE

// The five fixed fields of the matrix: KOD N 3, YM_ADI C 30, FIATI C 11,
// STOKDA L 1, GRUBU C 11.
TableStructure matrix_fixed_fields();

// How a matrix field list treats an abbreviation that already names a field:
// the matrix editor's creation keeps the repeat, a rebuild or a conversion
// drops it.
enum class RepeatedAbbreviation { Keep, Drop };

// The matrix: the fixed fields, then one C 11 field per nutrient abbreviation
// (trimmed; empty ones have no field), in the given (record) order.
TableStructure matrix_structure(const std::vector<std::string>& abbreviations, RepeatedAbbreviation repeats);

// The ABRRE values of the farm's nutrient table (opened with BMDATAFOPEN, which
// reports a failure), in record order, deleted records skipped; empty when the
// table cannot be opened (*opened, when given, tells the two empty cases
// apart). The input of matrix_structure.
std::vector<std::string> nutrient_abbreviations(bool* opened, Notice* failure);

// Nutrient table: KOD N 3, NAME C 30, ABRRE C abrre_width (15 from the nutrient
// editor, 12 from a conversion), UNIT C 11, DECIM N 3.
TableStructure nutrient_structure(int abrre_width = 15);

// Animal-type table: KOD N 3, HTNAME C 40.
TableStructure animal_type_structure();

// Flag table: KOD N 3, BMNAME C 30, ABRRE C abrre_width (12 from the flag
// editor, 15 from the nutrient editor), then logical fields "1".."50".
TableStructure flag_structure(int abrre_width = 12);

// ---- an animal type picked from a list ----------------------------------------------

// An animal type as a list showed it: its number (KOD, which is also its place
// in the type table and its field of the flag table) and its name (HTNAME,
// trimmed). Number 0: none picked. Made from both: a number alone is no type.
struct ShownAnimalType {
  ShownAnimalType() = default;
  ShownAnimalType(int number, std::string name) : number(number), name(std::move(name)) {}
  int number = 0;
  std::string name;
  bool operator==(const ShownAnimalType&) const = default;
};

// A type found, as shown, in the farm's type table as it stands: the only way
// to its field of the flag table (flagged_nutrients). An insertion or removal
// of a type renumbers the types after it and moves their flags along, so a
// number read before a box waited is no field until it is looked up again.
class AnimalTypeFlags {
public:
  const ShownAnimalType& type() const { return type_; }

private:
  explicit AnimalTypeFlags(ShownAnimalType type) : type_(std::move(type)) {}
  ShownAnimalType type_;
  friend std::optional<AnimalTypeFlags> resolve_animal_type(const ShownAnimalType& shown, const std::string& not_done,
                                                            Notice* failure, bool* changed);
};

// Looks `shown` up in the type table of the farm's folder (FARMFOLDER) now, by
// its number and its name: the caller holds its read or change of that
// folder, so that the flags it reads next are of the same version. Nothing
// when no type of that number bears that name (*changed then true), with the
// box in *failure: the types were changed by another program while the list
// was open, so `not_done` (a sentence) was not done, and the type is to be
// chosen again from the list read anew; or when the table cannot be read
// (its opener's box, *changed false).
std::optional<AnimalTypeFlags> resolve_animal_type(const ShownAnimalType& shown, const std::string& not_done,
                                                   Notice* failure, bool* changed);

// A record of the flag table whose field of a type is set.
struct FlaggedNutrient {
  int KOD = 0;
  std::string BMNAME;  // trimmed
  std::string ABRRE;   // trimmed
};
// The records of the flag table of the farm's folder whose field of `type` is
// set, in record order, deleted records skipped; read in the same read or
// change as the type was found. False with the opener's box in *failure.
bool flagged_nutrients(const AnimalTypeFlags& type, std::vector<FlaggedNutrient>* rows, Notice* failure);

} // namespace zeva
