#pragma once
// The nutrient window's working copy: the formula's constraint rows:
// nutrients, ratio, group and combination rows with their fixed value, minimum
// and maximum and the solution columns. Rows keep the formula's order.
//
// Derived rows. A ratio row "A/B" (unit "Oran") divides the row named A by the
// row named B; its matrix cells are A's content over B's, computed when it is
// added. A group row ("<name>_Grp", unit "%") holds 1 for each member
// ingredient; a combination row ("<name>_Kmb", unit "%") holds the two
// multiples of its ingredients. Each takes a code above 100 that no row of the
// formula carries. A ratio row depends on the rows its two parts name, by the
// rule by which every reader of the formula finds them (formula::find_ratio_part):
// deleting such a row deletes the ratio rows on it; renaming it renames their part.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/sheet.h"
#include "formula/merge.h"

namespace zeva::editors {

class ConstraintSheet : public Sheet {
public:
  ConstraintSheet(formula::OpenFormula& f, SheetContext context);

  // BMKOD (N 3), BMNAME (C 25), BMUNIT ... BMKCFARKI (C 11).
  static std::vector<FieldDesc> fields();

  // A new working copy of the constraint rows; the row decimals are those of
  // the nutrient definitions (NUTRIENTDECIMALS of the sheet's EditorState, 4 for rows
  // they do not name). The changed flag is cleared.
  void take();

  int decimals(std::uint32_t recno) const;

  // Fixed value, minimum and maximum (fields 4 to 6) can be edited, except the
  // fixed value of the weight row "AGIRLIK".
  bool editable_field(std::uint32_t field) const override;
  CellResult may_change(std::uint32_t recno, std::uint32_t field) const override;
  // The Delete key changes nothing on a combination row.
  CellResult clear(std::uint32_t recno, std::uint32_t field) override;
  // A typed limit as stored: cut to the row's decimals, written with 4
  // decimals, no sign; 11 blanks for an emptied cell; nothing when it does not fit.
  std::optional<std::string> typed(std::uint32_t recno, std::string_view text, std::string* error = nullptr) const;

  // Deleting a row: the weight and dry-matter rows are reserved.
  enum class Removal { Removed, Reserved };
  // Deletes the row and every ratio row that depends on it from the working
  // copy and the formula (rows, names, units, matrix rows). *count (when given)
  // receives the number of working rows removed.
  Removal remove(std::uint32_t recno, std::size_t* count = nullptr);

  // The nutrient rows (codes up to 100, not the weight or dry-matter row) that
  // have no fixed value, minimum or maximum, in row order.
  std::vector<std::string> unlimited_nutrients() const;
  // Deletes each named nutrient row with the ratio rows on it, except that a
  // ratio row with a limit stays, and so does the nutrient it uses; the ratio
  // rows on it without limits go all the same. Returns the rows removed.
  std::size_t remove_unlimited(const std::vector<std::string>& names);

  // The names a ratio may be built of: the formula's rows but the weight row,
  // ratio, group and combination rows, in row order.
  std::vector<std::string> ratio_candidates() const;

  enum class Derived { Added, Changed, Exists, NotGroup };
  // Adds the ratio row of two rows (names as offered): Exists when the formula
  // has a row of that name (so each direction of a ratio exists once).
  Derived add_ratio(const std::string& numerator, const std::string& denominator);
  // Adds a group or combination row: `name` with its suffix, one factor text per
  // ingredient in the formula's order. Exists when a row of that name exists.
  Derived add_group(const std::string& name, const formula::Texts& factors);
  // Renames a group or combination row and replaces its factors; it keeps its
  // code, limits and solution. NotGroup for any other row; Exists when another
  // row has the new name.
  Derived change_group(std::uint32_t recno, const std::string& name, const formula::Texts& factors);
  // The kind of the working row's formula row (a nutrient row when it has none).
  formula::RowKind kind(std::uint32_t recno) const;
  // The row is a group or combination row.
  bool is_group_row(std::uint32_t recno) const;

  // Writes the cells the user changed into the rows of the same name when the
  // window was changed; sets LFBMDEG and LSETFDEG; with `set` (the working copy is of the
  // set formula shown in the windows) also carries the limits into the set's merged rows. False when there was nothing to write.
  bool write_back(WriteBack how, const formula::MergedSet* set = nullptr);

  LimitPicture picture(std::uint32_t recno) const;

  // Whether the contributions of the ingredients to a row can be shown: after a
  // solve, for a nutrient (no ratio, group or combination row).
  enum class Contribution { Ok, NotSolved, Derived };
  Contribution contribution(std::uint32_t recno) const;

private:
  // Position in the formula of the working row (matched by name and order), or -1.
  long formula_row(std::uint32_t recno) const;
  // The working row of the formula row p (matched the same way), or 0.
  std::uint32_t working_row(std::size_t p) const;
  // Removes formula rows and working rows (any order), with the decimals;
  // returns the working rows removed.
  std::size_t erase(std::vector<std::size_t> in_formula, std::vector<std::uint32_t> in_working);
  // The working row has a fixed value, a minimum or a maximum.
  bool has_limits(std::uint32_t recno) const;
  // A code above 100 that no row carries.
  int next_code();
  void append_derived(formula::Row row, const formula::Row& matrix_row);
  std::vector<int> decimals_;
};

// The derived-row rules on a formula, for every constraint editor.
// The rows (0-based) of ratio rows whose numerator or denominator is row p.
std::vector<std::size_t> ratio_rows_on(const formula::Formula& f, std::size_t p);
// Row p is a ratio row.
bool is_ratio_row(const formula::Formula& f, std::size_t p);
// The matrix row of the ratio numerator / denominator (rows of the formula).
formula::Row ratio_matrix_row(const formula::Formula& f, std::size_t numerator, std::size_t denominator);

} // namespace zeva::editors
