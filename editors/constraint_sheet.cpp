/*
 * The nutrient window's working copy of a formula's constraint rows, plus free helpers that find
 * the ratio rows depending on a row and compute a ratio's matrix row. A working row is paired with
 * a formula row by name and by how many earlier rows share that name. Limit edits stay in the
 * working copy until write_back. Removing rows, adding a ratio or group, and changing a group
 * alter f_ at once, set changed_ and outdate the solution. decimals_ runs parallel to the working
 * rows and is updated at each erase and append.
 */
#include "editors/constraint_sheet.h"

#include <algorithm>

#include "common/text_numbers.h"
#include "editors/editor_state.h"
#include "editors/entries.h"
#include "formula/matrix_ops.h"
#include "formula/merge.h"
#include "formula/text_util.h"

namespace zeva::editors {

namespace fm = zeva::formula;

namespace {

const char* const kPercentUnit = "%";

std::string four_decimals(double v) { return format_number(v, kTextNumberWidth, 4); }

} // namespace

// ---- rules on a formula ----------------------------------------------------------------------

bool is_ratio_row(const fm::Formula& f, std::size_t p) {
  // An out-of-range p is simply not a ratio row, so callers can pass any position.
  return p < f.constraints.size() && f.constraints[p].kind == fm::RowKind::Ratio;
}

std::vector<std::size_t> ratio_rows_on(const fm::Formula& f, std::size_t p) {
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < f.constraints.size(); ++j) {
    // The row itself and rows whose names do not split into two parts are skipped.
    if (j == p || !is_ratio_row(f, j)) continue;
    std::string a, b;
    if (!fm::split_ratio(f.constraints[j].name, &a, &b)) continue;
    // The parts are resolved with find_ratio_part, so a ratio "A/B" depends on p when either A or
    // B resolves to p.
    if (fm::find_ratio_part(f.constraints, a) == long(p) || fm::find_ratio_part(f.constraints, b) == long(p))
      out.push_back(j);
  }
  return out;
}

fm::Row ratio_matrix_row(const fm::Formula& f, std::size_t numerator, std::size_t denominator) {
  const std::size_t n = f.ingredients.size();
  // Every cell starts as zero text and keeps it unless both contents are positive. For example, 3
  // over 1.5 gives MROUND(2, 4) in four decimals, while 2.5 over 0 stays zero.
  fm::Row out(n, four_decimals(0));
  // A row outside the matrix yields the all-zero row rather than failing.
  if (numerator >= f.ACFMATRIX.size() || denominator >= f.ACFMATRIX.size()) return out;
  const fm::Row& a = f.ACFMATRIX[numerator];
  const fm::Row& b = f.ACFMATRIX[denominator];
  // The loop stops at the shortest of the ingredient count and the two matrix rows; any cells
  // beyond that stay zero.
  for (std::size_t i = 0; i < n && i < a.size() && i < b.size(); ++i) {
    const double num = fm::cell_value(a[i]), den = fm::cell_value(b[i]);
    if (num > 0 && den > 0) out[i] = four_decimals(MROUND(num / den, 4));
  }
  return out;
}

// ---- the working copy ------------------------------------------------------------------------

ConstraintSheet::ConstraintSheet(fm::OpenFormula& f, SheetContext context) : Sheet(f, context) { set_rows(fields(), {}); }

std::vector<FieldDesc> ConstraintSheet::fields() {
  // With this layout, field 4 is BMFIX, 5 is BMLLIMIT, 6 is BMULIMIT and 7 is BMACOZUM, which is
  // what the field numbers below rely on.
  std::vector<FieldDesc> out{{"BMKOD", "N", 3, 0}, {"BMNAME", "C", 25, 0}};
  for (const char* n : {"BMUNIT", "BMFIX", "BMLLIMIT", "BMULIMIT", "BMACOZUM", "BMSPRICE", "BMKMYYUZ", "BMOCOZUM",
                        "BMCFARKI", "BMKCOZUM", "BMKCFARKI"})
    out.push_back({n, "C", 11, 0});
  return out;
}

void ConstraintSheet::take() {
  set_rows(fields(), fm::row_cells(f_.constraints));
  decimals_ = row_decimals(context_.editors, f_.constraints);
  // Padding with 4 gives every working row a decimals entry, even rows that row_decimals did not
  // cover.
  decimals_.resize(rows(), 4);
  changed_ = false;
}

int ConstraintSheet::decimals(std::uint32_t recno) const {
  // recno is 1-based; 0 or a row past the end falls back to 4.
  return recno >= 1 && recno <= decimals_.size() ? decimals_[recno - 1] : 4;
}

bool ConstraintSheet::editable_field(std::uint32_t field) const { return field >= 4 && field <= 6; }

CellResult ConstraintSheet::may_change(std::uint32_t recno, std::uint32_t field) const {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  if (field == 4 && name(recno) == fm::kWeightRow) return CellResult::ReservedWeight;
  return CellResult::Changed;
}

CellResult ConstraintSheet::clear(std::uint32_t recno, std::uint32_t field) {
  const CellResult may = may_change(recno, field);
  if (may != CellResult::Changed) return may;
  // The combination check runs only after may_change allowed the cell, so read-only answers still
  // take priority.
  if (kind(recno) == fm::RowKind::Combination) return CellResult::Unchanged;
  return Sheet::clear(recno, field);
}

std::optional<std::string> ConstraintSheet::typed(std::uint32_t recno, std::string_view text, std::string* error) const {
  return typed_number(text, decimals(recno), 4, false, error);
}

fm::RowKind ConstraintSheet::kind(std::uint32_t recno) const {
  const long p = formula_row(recno);
  // A working row with no formula row counts as a nutrient.
  return p >= 0 ? f_.constraints[std::size_t(p)].kind : fm::RowKind::Nutrient;
}

long ConstraintSheet::formula_row(std::uint32_t recno) const {
  const std::string n = name(recno);
  std::size_t k = 0;
  // k counts the earlier working rows with the same name. For example, the third row "CA" with one
  // earlier "CA" looks up find_nth with k = 1.
  for (std::uint32_t i = 1; i < recno; ++i)
    if (name(i) == n) ++k;
  return fm::find_nth(f_.constraints, n, k);
}

std::uint32_t ConstraintSheet::working_row(std::size_t p) const {
  if (p >= f_.constraints.size()) return 0;
  const std::string& n = f_.constraints[p].name;
  std::size_t k = 0;
  for (std::size_t j = 0; j < p; ++j)
    if (f_.constraints[j].name == n) ++k;
  for (std::uint32_t i = 1; i <= rows(); ++i)
    if (name(i) == n && k-- == 0) return i;
  return 0;
}

ConstraintSheet::Removal ConstraintSheet::remove(std::uint32_t recno, std::size_t* count) {
  if (count) *count = 0;
  // An out-of-range recno reports Removed and leaves the count at 0.
  if (recno == 0 || recno > rows()) return Removal::Removed;
  const std::string n = name(recno);
  if (n == fm::kWeightRow || n == fm::kDryMatterRow) return Removal::Reserved;
  std::vector<std::size_t> in_formula;
  // The working row itself is erased even when no formula row pairs with it.
  std::vector<std::uint32_t> in_working{recno};
  if (const long p = formula_row(recno); p >= 0) {
    in_formula.push_back(std::size_t(p));
    for (std::size_t q : ratio_rows_on(f_, std::size_t(p))) {
      in_formula.push_back(q);
      // A ratio row with no working row is still erased from the formula.
      if (const std::uint32_t w = working_row(q); w != 0) in_working.push_back(w);
    }
  }
  const std::size_t n_removed = erase(std::move(in_formula), std::move(in_working));
  if (count) *count = n_removed;
  return Removal::Removed;
}

std::size_t ConstraintSheet::erase(std::vector<std::size_t> in_formula, std::vector<std::uint32_t> in_working) {
  // Formula positions are erased from highest to lowest without duplicates, so earlier erasures do
  // not shift later targets. DELLAKTBMSATS receives the 1-based q + 1.
  std::sort(in_formula.rbegin(), in_formula.rend());
  in_formula.erase(std::unique(in_formula.begin(), in_formula.end()), in_formula.end());
  for (std::size_t q : in_formula) f_.DELLAKTBMSATS(q + 1);
  // Working rows get the same descending, deduplicated treatment, and each one drops its decimals
  // entry with it.
  std::sort(in_working.rbegin(), in_working.rend());
  in_working.erase(std::unique(in_working.begin(), in_working.end()), in_working.end());
  for (std::uint32_t w : in_working) {
    erase_row(w);
    if (w <= decimals_.size()) decimals_.erase(decimals_.begin() + long(w - 1));
  }
  changed_ = true;
  outdate_solution(f_, context_.results);
  // The result counts the distinct working rows that were erased.
  return in_working.size();
}

bool ConstraintSheet::has_limits(std::uint32_t recno) const {
  for (std::uint32_t field = 4; field <= 6; ++field)
    if (!fm::is_blank(text(recno, field))) return true;
  return false;
}

std::vector<std::string> ConstraintSheet::unlimited_nutrients() const {
  std::vector<std::string> out;
  for (std::uint32_t i = 1; i <= rows(); ++i) {
    const std::string n = name(i);
    // Codes above 100 mark derived rows, which are skipped along with the weight and dry-matter
    // rows.
    if (fm::row_code(fm::Row{text(i, 1)}) > 100 || n == fm::kWeightRow || n == fm::kDryMatterRow) continue;
    if (!has_limits(i)) out.push_back(n);
  }
  return out;
}

std::size_t ConstraintSheet::remove_unlimited(const std::vector<std::string>& names) {
  std::size_t removed = 0;
  for (const std::string& n : names) {
    // The position is looked up afresh for each name, because the previous name's erase may have
    // shifted the rows.
    const long p = f_.find_constraint(n);
    if (p < 0) continue;
    std::vector<std::size_t> in_formula;
    std::vector<std::uint32_t> in_working;
    bool used_with_limit = false;
    for (std::size_t q : ratio_rows_on(f_, std::size_t(p))) {
      const std::uint32_t w = working_row(q);
      // A ratio row with a limit is kept and marks the nutrient as still used.
      if (w != 0 && has_limits(w)) {
        used_with_limit = true;
        continue;
      }
      in_formula.push_back(q);
      if (w != 0) in_working.push_back(w);
    }
    // For example, for "P" with ratio rows "CA/P" (limited) and "P/NA" (unlimited), only P/NA
    // goes, and P and CA/P stay.
    if (!used_with_limit) {
      in_formula.push_back(std::size_t(p));
      if (const std::uint32_t w = working_row(std::size_t(p)); w != 0) in_working.push_back(w);
    }
    if (!in_formula.empty()) removed += erase(std::move(in_formula), std::move(in_working));
  }
  return removed;
}

std::vector<std::string> ConstraintSheet::ratio_candidates() const {
  std::vector<std::string> out;
  for (const fm::FormulaConstraint& c : f_.constraints)
    if (c.name != fm::kWeightRow && !fm::is_derived(c.kind)) out.push_back(c.name);
  return out;
}

int ConstraintSheet::next_code() {
  // The highest code among the reader's last code, the formula and every working row is raised by
  // one and stored back in the reader. For example, if the highest is 107, it returns 108 and
  // NSONBMKOD becomes 108.
  int high = std::max(fm::reader().NSONBMKOD, fm::highest_bm_code(f_));
  for (std::uint32_t i = 1; i <= rows(); ++i) high = std::max(high, fm::row_code(fm::Row{text(i, 1)}));
  fm::reader().NSONBMKOD = high + 1;
  return high + 1;
}

void ConstraintSheet::append_derived(fm::Row row, const fm::Row& matrix_row) {
  // The row is inserted at the formula's end and its stored cells are appended as the last working
  // row, which keeps both orders aligned.
  const std::size_t p = f_.insert_constraint(f_.constraint_count(), row, matrix_row);
  append_row(f_.constraints[p].cells);
  // Resizing to rows() - 1 before the push puts the new row's 4 at its own index, even if
  // decimals_ was short.
  decimals_.resize(rows() - 1, 4);
  decimals_.push_back(4);
  changed_ = true;
  outdate_solution(f_, context_.results);
}

ConstraintSheet::Derived ConstraintSheet::add_ratio(const std::string& numerator, const std::string& denominator) {
  const std::string n = fm::GETNTRUNCATED(numerator, denominator);
  // The check is on the built name, so adding the same numerator and denominator twice yields
  // Exists.
  if (f_.find_constraint(n) >= 0) return Derived::Exists;
  const long a = f_.find_constraint(numerator), b = f_.find_constraint(denominator);
  // When either part has no formula row, the ratio gets an all-zero matrix row.
  fm::Row matrix_row = a >= 0 && b >= 0 ? ratio_matrix_row(f_, std::size_t(a), std::size_t(b))
                                        : fm::Row(f_.ingredients.size(), four_decimals(0));
  fm::Row row = fm::blank_constraint_row();
  fm::set_row_code(row, next_code());
  row[fm::BMNAME] = fm::pad_right(n, fm::kBmNameWidth);
  row[fm::BMUNIT] = fm::pad_right(fm::kRatioUnit, kTextNumberWidth);
  append_derived(std::move(row), matrix_row);
  return Derived::Added;
}

ConstraintSheet::Derived ConstraintSheet::add_group(const std::string& n, const fm::Texts& factors) {
  if (f_.find_constraint(n) >= 0) return Derived::Exists;
  fm::Row row = fm::blank_constraint_row();
  fm::set_row_code(row, next_code());
  row[fm::BMNAME] = fm::pad_right(n, fm::kBmNameWidth);
  row[fm::BMUNIT] = fm::pad_right(kPercentUnit, kTextNumberWidth);
  append_derived(std::move(row), factors);
  return Derived::Added;
}

bool ConstraintSheet::is_group_row(std::uint32_t recno) const {
  return name(recno).size() >= 5 && fm::is_percent(kind(recno));
}

ConstraintSheet::Derived ConstraintSheet::change_group(std::uint32_t recno, const std::string& n,
                                                       const fm::Texts& factors) {
  if (recno == 0 || recno > rows() || !is_group_row(recno)) return Derived::NotGroup;
  const long p = formula_row(recno);
  for (std::size_t j = 0; j < f_.constraints.size(); ++j)
    if (long(j) != p && f_.constraints[j].name == n) return Derived::Exists;
  for (std::uint32_t i = 1; i <= rows(); ++i)
    if (i != recno && name(i) == n) return Derived::Exists;
  if (p >= 0) {
    const std::size_t at = std::size_t(p);
    // Ratio rows on this row take its new name in place of the part that named it.
    struct Rename {
      std::size_t row;
      std::uint32_t working;
      std::string name;
    };
    std::vector<Rename> renames;
    // All new names are computed before any rename, while the parts still resolve to p by their
    // old names.
    for (std::size_t q : ratio_rows_on(f_, at)) {
      std::string a, b;
      fm::split_ratio(f_.constraints[q].name, &a, &b);
      if (fm::find_ratio_part(f_.constraints, a) == p) a = n;
      if (fm::find_ratio_part(f_.constraints, b) == p) b = n;
      renames.push_back({q, working_row(q), fm::GETNTRUNCATED(a, b)});
    }
    for (const Rename& r : renames) {
      f_.constraints[r.row].rename(r.name);
      // Working field 2 is BMNAME, so the grid shows the renamed ratio straight away.
      if (r.working != 0) put(r.working, 2, fm::pad_right(r.name, fm::kBmNameWidth));
    }
    fm::FormulaConstraint& row = f_.constraints[at];
    row.unit = kPercentUnit;
    row.cells[fm::BMUNIT] = fm::pad_right(kPercentUnit, kTextNumberWidth);
    row.rename(n);  // a group changed into a combination becomes one, and the reverse
    fm::Row cells = factors;
    // Factors are cut or padded to the ingredient count, and empty texts become blank11, so the
    // matrix row is full width.
    cells.resize(f_.ingredients.size(), fm::blank11());
    for (std::string& c : cells)
      if (c.empty()) c = fm::blank11();
    f_.ACFMATRIX[at] = std::move(cells);
    f_.mark_changed(fm::Formula::kConstraints | fm::Formula::kMatrix);
  }
  // The working row takes the new name and unit even when it has no formula row.
  put(recno, 2, fm::pad_right(n, fm::kBmNameWidth));
  put(recno, 3, fm::pad_right(kPercentUnit, kTextNumberWidth));
  changed_ = true;
  outdate_solution(f_, context_.results);
  return Derived::Changed;
}

bool ConstraintSheet::write_back(WriteBack, const fm::MergedSet* set) {
  // An unchanged copy writes nothing and returns false.
  if (!changed_) return false;
  write_changed_cells(f_.constraints);
  f_.changed(fm::OpenFormula::kConstraints);
  changed_ = false;
  // The set's rows are reset only after the constraints have been written and flagged.
  if (set) fm::RESET_MB_ACBMGIR(*set, f_);
  return true;
}

LimitPicture ConstraintSheet::picture(std::uint32_t recno) const {
  // Passes fixed, minimum, maximum and BMACOZUM (fields 4 to 7); the fifth value is left empty.
  LimitCells c{text(recno, 4), text(recno, 5), text(recno, 6), text(recno, 7), std::nullopt};
  return limit_picture(c, solve_status(f_));
}

ConstraintSheet::Contribution ConstraintSheet::contribution(std::uint32_t recno) const {
  // An unsolved formula reports NotSolved before the row's kind is looked at.
  if (f_.NCOZUMSAY() == 0) return Contribution::NotSolved;
  if (fm::is_derived(kind(recno))) return Contribution::Derived;
  return Contribution::Ok;
}

} // namespace zeva::editors
