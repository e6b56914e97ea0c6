#pragma once
// Layouts of the four reference tables of a farm folder, one definition for
// both programs. None of them has an index file.
#include <string>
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

} // namespace zeva
