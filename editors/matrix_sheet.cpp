/*
 * Holds an editable copy of the formula's constraint-by-ingredient matrix, with the row and column
 * names captured when it is taken. take builds the rows and the per-row decimals, and may_change
 * and typed govern entries. write_back maps each captured name, by its occurrence count, back to
 * its current position in the formula and writes only the changed cells. link_macro rescales
 * dependent rows against a macro row in one column, checking every new text before it writes any
 * of them.
 */
#include "editors/matrix_sheet.h"

#include <map>

#include "common/text_numbers.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "formula/text_util.h"

namespace zeva::editors {

namespace fm = zeva::formula;

MatrixSheet::MatrixSheet(fm::OpenFormula& f, SheetContext context) : Sheet(f, context) { set_rows(fields(0), {}); }

std::vector<FieldDesc> MatrixSheet::fields(std::size_t ingredients) {
  std::vector<FieldDesc> out{{"MATFNAMEKOD", "N", 3, 0}, {"MATFNAMEUNIT", "C", 25, 0}};
  for (std::size_t k = 1; k <= ingredients; ++k) out.push_back({"MATYMNAME" + std::to_string(k), "C", 11, 0});
  return out;
}

void MatrixSheet::take() {
  // rows_ is read in step with f_.constraints, so index i of each names the same constraint.
  rows_ = fm::row_names(f_.constraints);
  columns_ = fm::row_names(f_.ingredients);
  fm::Rows data;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    fm::Row r;
    r.push_back(f_.constraints[i].cells[fm::BMKOD]);
    std::string shown = fm::trim(rows_[i]);
    const std::string unit = fm::trim(f_.constraints[i].unit);
    // A row with a unit shows as its name, a comma and the unit; a row without one shows the name
    // alone.
    if (!unit.empty()) shown += ", " + unit;
    r.push_back(shown);
    const fm::Row& cells = i < f_.ACFMATRIX.size() ? f_.ACFMATRIX[i] : fm::Row{};
    // Matrix rows that are missing or short are filled with blank cells, so every row has one cell
    // per ingredient.
    for (std::size_t k = 0; k < columns_.size(); ++k) r.push_back(k < cells.size() ? cells[k] : fm::blank11());
    data.push_back(std::move(r));
  }
  set_rows(fields(columns_.size()), data);
  decimals_ = row_decimals(context_.editors, f_.constraints);
  changed_ = false;
}

int MatrixSheet::decimals(std::uint32_t recno) const {
  // Rows outside the copy use 4 decimals.
  return recno >= 1 && recno <= decimals_.size() ? decimals_[recno - 1] : 4;
}

CellResult MatrixSheet::may_change(std::uint32_t recno, std::uint32_t field) const {
  // Fields beyond the count that FCOUNT reports are read-only, as are rows outside the copy.
  if (!editable_field(field) || field > server().FCOUNT() || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  return CellResult::Changed;
}

std::optional<std::string> MatrixSheet::typed(std::uint32_t recno, std::string_view text, std::string* error) const {
  return typed_number(text, decimals(recno), 4, true, error);
}

bool MatrixSheet::write_back(WriteBack) {
  if (!changed_) return false;
  // Where each working column stands in the formula now.
  std::vector<long> column_at(columns_.size(), -1);
  std::map<std::string, std::size_t> seen;
  // seen counts occurrences of each name, so the n-th column named X maps to the n-th formula
  // ingredient named X, or to -1 when that ingredient is gone. Example: two "X" columns look up
  // occurrences 0 and 1.
  for (std::size_t k = 0; k < columns_.size(); ++k) column_at[k] = fm::find_nth(f_.ingredients, columns_[k], seen[columns_[k]]++);
  seen.clear();
  for (std::size_t i = 0; i < rows_.size() && i < rows(); ++i) {
    const long p = fm::find_nth(f_.constraints, rows_[i], seen[rows_[i]]++);
    // Rows whose name is gone, or whose position lies past ACFMATRIX, are skipped.
    if (p < 0 || std::size_t(p) >= f_.ACFMATRIX.size()) continue;
    fm::Row& target = f_.ACFMATRIX[std::size_t(p)];
    const auto recno = std::uint32_t(i + 1);
    for (std::size_t k = 0; k < columns_.size(); ++k)
      if (column_at[k] >= 0 && std::size_t(column_at[k]) < target.size() && cell_changed(recno, std::uint32_t(k + 3)))
        target[std::size_t(column_at[k])] = text(recno, std::uint32_t(k + 3));
    mark_written(recno);
  }
  f_.changed(fm::OpenFormula::kMatrix);
  changed_ = false;
  return true;
}

std::vector<std::string> MatrixSheet::macro_choices() const {
  std::vector<std::string> out = rows_;
  for (auto it = out.begin(); it != out.end(); ++it)
    if (*it == fm::kWeightRow) {
      out.erase(it);
      break;
    }
  return out;
}

std::uint32_t MatrixSheet::first_row(const std::string& n) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] == n) return std::uint32_t(i + 1);
  return 0;
}

std::string MatrixSheet::cell(std::uint32_t field, const std::string& row_name) const {
  const std::uint32_t r = first_row(row_name);
  return r == 0 ? std::string() : text(r, field);
}

std::string MatrixSheet::ingredient(std::uint32_t field) const {
  // Field 3 is the first ingredient column, and the check field >= 3 keeps the unsigned
  // subtraction from wrapping.
  return field >= 3 && field - 3 < columns_.size() ? columns_[field - 3] : std::string();
}

std::optional<double> macro_number(std::string_view text) { return typed_value(text, true); }

MatrixSheet::Link MatrixSheet::link_macro(std::uint32_t field, const std::string& macro, std::string_view new_value,
                                          const std::vector<std::string>& dependents) {
  if (field < 3 || field > server().FCOUNT()) return Link::NotIngredientColumn;
  const std::uint32_t macro_row = first_row(macro);
  if (macro_row == 0) return Link::NotIngredientColumn;
  const std::optional<double> n = macro_number(new_value);
  if (!n) return Link::NotANumber;
  const std::optional<double> o = macro_number(text(macro_row, field));
  // An old macro text that holds no number counts as 0, which sets every dependent to 0.
  const double old_value = o ? *o : 0.0;
  // Every new text first, so that nothing changes when one does not fit.
  std::vector<std::pair<std::uint32_t, std::string>> writes;
  for (const std::string& d : dependents) {
    const std::uint32_t r = first_row(d);
    // Dependents that are not in the copy are skipped.
    if (r == 0) continue;
    const std::optional<double> dv = macro_number(text(r, field));
    // Example: an old macro of 20, a new value of 25 and a dependent of 4 give 4 / 20 × 25 = 5,
    // stored as 5.0000.
    const double v = old_value == 0 ? 0.0 : MROUND((dv ? *dv : 0.0) / old_value * *n, 4);
    const std::string t = format_number(v, kTextNumberWidth, 4);
    if (t.find('*') != std::string::npos) return Link::TooWide;
    writes.emplace_back(r, t);
  }
  const std::string macro_text = format_number(MROUND(*n, 4), kTextNumberWidth, 4);
  if (macro_text.find('*') != std::string::npos) return Link::TooWide;
  // The macro's text is queued last, so if the macro is also listed as a dependent, its new value
  // wins.
  writes.emplace_back(macro_row, macro_text);
  for (const auto& [r, t] : writes) put(r, field, t);
  changed_ = true;
  outdate_solution(f_, context_.set);
  return Link::Linked;
}

std::string matrix_caption(const std::string& ingredient) {
  const std::string t = fm::trim(ingredient);
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : t) {
    piece += c;
    // A piece ends after each blank or mark and keeps that character.
    if (c == ' ' || c == '.' || c == ',' || c == ';' || c == ':') {
      if (!fm::trim(piece).empty()) pieces.push_back(piece);
      else if (!pieces.empty()) pieces.back() += piece;  // a blank after a mark stays with it
      piece.clear();
    }
  }
  if (!fm::trim(piece).empty()) pieces.push_back(piece);
  // A single piece gives an empty first line.
  if (pieces.size() < 2) return "\r\n" + t;
  // With an odd count the second line gets the extra piece: three pieces put one on top and two
  // below.
  const std::size_t half = pieces.size() / 2;
  std::string a, b;
  for (std::size_t i = 0; i < pieces.size(); ++i) (i < half ? a : b) += pieces[i];
  return fm::trim(a) + "\r\n" + fm::trim(b);
}

} // namespace zeva::editors
