#pragma once
// The matrix window's working copy: one row per constraint row (code, then the
// name with its unit), one column per ingredient, each cell the row's content
// in that ingredient (ACFMATRIX). The write-back matches rows by name and
// columns by ingredient name as they stood when the copy was taken, so it never
// reshapes the matrix.
//
// Macro-nutrient linking: in one ingredient's column, a new value of one
// nutrient (the macro) rescales chosen other nutrients (the dependents) in
// proportion: a dependent that was a given share of the old macro value stays
// that share of the new one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/sheet.h"

namespace zeva::editors {

class MatrixSheet : public Sheet {
public:
  MatrixSheet(formula::OpenFormula& f, SheetContext context);

  // MATFNAMEKOD (N 3), MATFNAMEUNIT (C 25), MATYMNAME1 ... MATYMNAMEn (C 11).
  static std::vector<FieldDesc> fields(std::size_t ingredients);

  // A new working copy of the matrix; the changed flag is cleared.
  void take();
  const formula::Texts& row_names() const { return rows_; }
  const formula::Texts& column_names() const { return columns_; }
  int decimals(std::uint32_t recno) const;

  // Every ingredient column (field 3 on) can be edited, the reserved rows too.
  bool editable_field(std::uint32_t field) const override { return field >= 3; }
  CellResult may_change(std::uint32_t recno, std::uint32_t field) const override;
  // A typed value as stored: cut to the row's decimals, written with 4
  // decimals, a minus sign kept; 11 blanks for an emptied cell; nothing when too wide.
  std::optional<std::string> typed(std::uint32_t recno, std::string_view text, std::string* error = nullptr) const;

  // Writes the cells the user changed into ACFMATRIX (by row and ingredient
  // name) when changed;
  // sets LFMATDEG and LSETFDEG. False when there was nothing to write.
  bool write_back(WriteBack how);

  // ---- macro-nutrient linking ----
  // The rows offered as macro or dependent: every row but the first "AGIRLIK".
  std::vector<std::string> macro_choices() const;
  // The cell of the first row of that name in a column, as stored.
  std::string cell(std::uint32_t field, const std::string& row_name) const;
  // The ingredient of a column (field 3 on), "" for the code and name columns.
  std::string ingredient(std::uint32_t field) const;

  enum class Link { Linked, NotIngredientColumn, NotANumber, TooWide };
  // Gives the macro row the new value and each dependent row its share of it,
  // in column `field`: dependent × new / old (0 when the old macro value is 0),
  // 4 decimals. Nothing changes unless every new value is a number that fits 11
  // characters.
  Link link_macro(std::uint32_t field, const std::string& macro, std::string_view new_value,
                  const std::vector<std::string>& dependents);

private:
  std::uint32_t first_row(const std::string& name) const;
  formula::Texts rows_, columns_;
  std::vector<int> decimals_;
};

// A value typed for the macro: read as typed_value reads it, a leading minus
// allowed; nothing when it holds no number or is refused.
std::optional<double> macro_number(std::string_view text);

// The two-line caption of an ingredient column: the name cut at blanks and the
// marks ".,;:", the first half of the pieces on the first line; a name of one
// piece stands on the second line.
std::string matrix_caption(const std::string& ingredient);

} // namespace zeva::editors
