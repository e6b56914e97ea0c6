/*
 * Keeps an editable working copy of the formula's ingredient rows plus two parallel stock-flag
 * vectors: the current flags and the flags as taken or last written. take fills the copy in
 * solution order, and may_change and typed decide which entries are accepted. toggle_stock, remove
 * and take_added mark the formula and outdate the solution. write_back copies changed cells and
 * flipped flags back by ingredient name. The rows, stock_ and stock_taken_ keep the same length
 * and are indexed by recno - 1.
 */
#include "editors/ingredient_sheet.h"

#include <algorithm>
#include <numeric>

#include "editors/entries.h"
#include "formula/merge.h"
#include "formula/text_util.h"

namespace zeva::editors {

namespace fm = zeva::formula;

// Starts from an empty working copy so the grid has its fields before the first take.
IngredientSheet::IngredientSheet(fm::OpenFormula& f, SheetContext context) : Sheet(f, context) { set_working({}, {}); }

std::vector<FieldDesc> IngredientSheet::fields() {
  std::vector<FieldDesc> out{{"YMKOD", "N", 3, 0}, {"YMNAME", "C", 25, 0}};
  for (const char* n : {"YMPRICE", "YMFIX", "YMLLIMIT", "YMULIMIT", "YMACOZUM", "YMAZFIAT", "YMOCOZUM", "YMCFARKI",
                        "YMKCOZUM", "YMKCFARKI"})
    out.push_back({n, "C", 11, 0});
  return out;
}

void IngredientSheet::set_working(const fm::Rows& rows, fm::Flags flags) {
  set_rows(fields(), rows);
  stock_ = std::move(flags);
  // Rows without a flag are padded as in stock, and surplus flags are cut.
  stock_.resize(rows.size(), true);
  // This snapshot lets write_back write only the flags that differ from it.
  stock_taken_ = stock_;
}

void IngredientSheet::take() {
  const std::vector<fm::FormulaIngredient>& src = f_.ingredients;
  std::vector<std::size_t> order(src.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::size_t key = 0;
  // The sort key is the current solution after a solve, else the saved solution when LFKCOZUM1 is
  // set, else there is no sort.
  if (f_.NCOZUMSAY() > 0) key = fm::YMACOZUM;
  else if (f_.LFKCOZUM1) key = fm::YMKCOZUM;
  if (key != 0) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // A row too short to hold the key sorts as 0. stable_sort keeps equal values in formula
      // order.
      const double va = key < src[a].cells.size() ? cell_number(src[a].cells[key]) : 0;
      const double vb = key < src[b].cells.size() ? cell_number(src[b].cells[key]) : 0;
      return va > vb;
    });
  }
  fm::Rows rows;
  fm::Flags flags;
  for (std::size_t p : order) {
    rows.push_back(src[p].cells);
    // The flag of the row's ingredient: the first of its name.
    const long q = f_.find_ingredient(fm::trim(src[p].cells[fm::YMNAME]));
    const std::size_t at = q >= 0 ? std::size_t(q) : p;
    flags.push_back(src[at].in_stock);
  }
  set_working(rows, std::move(flags));
  changed_ = false;
}

bool IngredientSheet::in_stock(std::uint32_t recno) const {
  // recno is 1-based; a number outside the rows counts as in stock.
  return recno >= 1 && recno <= stock_.size() ? bool(stock_[recno - 1]) : true;
}

bool IngredientSheet::editable_field(std::uint32_t field) const { return field >= 3 && field <= 6; }

CellResult IngredientSheet::may_change(std::uint32_t recno, std::uint32_t field) const {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  if (!in_stock(recno)) return CellResult::OutOfStock;
  return CellResult::Changed;
}

std::optional<std::string> IngredientSheet::typed(std::string_view text, std::string* error) {
  return typed_number(text, 3, 3, false, error);
}

bool IngredientSheet::toggle_stock(std::uint32_t recno) {
  if (recno == 0 || recno > stock_.size()) return false;
  stock_[recno - 1] = !stock_[recno - 1];
  f_.mark_changed(fm::Formula::kStock);
  changed_ = true;
  outdate_solution(f_, context_.set);
  return true;
}

bool IngredientSheet::remove(std::uint32_t recno) {
  if (recno == 0 || recno > rows()) return false;
  const std::string n = name(recno);
  // k counts the earlier working rows with the same name, so the k-th ingredient of that name in
  // the formula is the one deleted: the second "X" row removes the formula's second "X".
  std::size_t k = 0;
  for (std::uint32_t i = 1; i < recno; ++i)
    if (name(i) == n) ++k;
  const long p = fm::find_nth(f_.ingredients, n, k);
  erase_row(recno);
  // All three parallel vectors lose the same index, so they stay aligned.
  stock_.erase(stock_.begin() + long(recno - 1));
  stock_taken_.erase(stock_taken_.begin() + long(recno - 1));
  // DELAKTYMSATS is given a 1-based position.
  if (p >= 0) f_.DELAKTYMSATS(std::size_t(p) + 1);
  changed_ = true;
  outdate_solution(f_, context_.set);
  return true;
}

bool IngredientSheet::write_back(WriteBack, fm::SetDocument* set) {
  if (!changed_) return false;
  for_each_named_row(f_.ingredients, [&](std::uint32_t i, std::size_t p) {
    // Only flags flipped since the last snapshot are written; an unflipped flag leaves the
    // formula's own flag as it is.
    if (stock_taken_[i - 1] != stock_[i - 1]) f_.ingredients[p].in_stock = in_stock(i);
  });
  stock_taken_ = stock_;
  write_changed_cells(f_.ingredients);
  f_.changed(fm::OpenFormula::kIngredients);
  changed_ = false;
  // The set's rows are reset from the formula only after the formula's cells and flags have been
  // written.
  if (set) fm::RESET_MB_ACYMGIR(*set, f_);
  return true;
}

std::size_t IngredientSheet::take_added() {
  std::vector<bool> shown(f_.ingredients.size(), false);
  fm::Rows out_rows;
  fm::Flags out_flags;
  // Formula rows that match working rows keep the working order, and the rest are appended after
  // them in formula order.
  for_each_named_row(f_.ingredients, [&](std::uint32_t, std::size_t p) {
    shown[p] = true;
    out_rows.push_back(f_.ingredients[p].cells);
    out_flags.push_back(f_.ingredients[p].in_stock);
  });
  std::size_t added = 0;
  for (std::size_t p = 0; p < shown.size(); ++p) {
    if (shown[p]) continue;
    out_rows.push_back(f_.ingredients[p].cells);
    out_flags.push_back(f_.ingredients[p].in_stock);
    ++added;
  }
  set_working(out_rows, std::move(out_flags));
  if (added > 0) {
    f_.mark_changed(fm::Formula::kStock);
    outdate_solution(f_, context_.set);
  }
  // changed_ is true only when rows were appended, so a later write_back then has something to
  // write.
  changed_ = added > 0;
  return added;
}

LimitPicture IngredientSheet::picture(std::uint32_t recno) const {
  // Fields 4 to 8 are fix, min, max, current solution and entering price.
  LimitCells c{text(recno, 4), text(recno, 5), text(recno, 6), text(recno, 7), text(recno, 8)};
  return limit_picture(c, solve_status(f_));
}

} // namespace zeva::editors
