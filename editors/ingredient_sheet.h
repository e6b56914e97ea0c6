#pragma once
// The ingredient window's working copy: the formula's ingredient rows
// with price, fixed value, minimum and maximum in percent and the
// solution columns, and the in-stock flag of each working row (ALYMGIRSTK).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editors/sheet.h"
#include "formula/merge.h"

namespace zeva::editors {

class IngredientSheet : public Sheet {
public:
  IngredientSheet(formula::OpenFormula& f, SheetContext context);

  // The grid's fields, one per cell of an ingredient row: YMKOD (N 3), YMNAME
  // (C 25), YMPRICE ... YMKCFARKI (C 11).
  static std::vector<FieldDesc> fields();

  // A new working copy (YMGIRYED) in the window's order (SORTYMGIR): after a
  // solve by the current solution, else by the saved solution when the formula
  // has one, largest first (ties keep the formula's order); else the formula's
  // order. The stock flags follow their rows. The changed flag is cleared.
  void take();

  // ALYMGIRSTK: the in-stock flag of each working row, in working order.
  const formula::Flags& stock() const { return stock_; }
  bool in_stock(std::uint32_t recno) const;

  // Price, fixed value, minimum and maximum (fields 3 to 6) can be edited, and
  // only on rows in stock.
  bool editable_field(std::uint32_t field) const override;
  CellResult may_change(std::uint32_t recno, std::uint32_t field) const override;
  // A typed price or limit as stored: 3 decimals, no sign; nothing when refused.
  static std::optional<std::string> typed(std::string_view text, std::string* error = nullptr);

  // Flips the row's in-stock flag; the formula's stock flags are changed (at
  // the next write-back) and the solution is out of date.
  bool toggle_stock(std::uint32_t recno);

  // Deletes a working row's ingredient from the working copy and from the
  // formula (row, name, stock flag, matrix column), found by its exact name. A
  // row whose name the formula does not hold leaves the formula as it was.
  bool remove(std::uint32_t recno);

  // Writes the cells and stock flags the user changed into the ingredient rows of
  // the same name when the window was changed; rows whose name the
  // formula lacks are passed over. Sets LFYMDEG and LSETFDEG; with `set` (the working copy is of the
  // set formula shown in the windows) also carries prices and limits into the
  // set's merged rows. False when there was nothing to write.
  bool write_back(WriteBack how, formula::SetDocument* set = nullptr);

  // After a dialog changed the formula's ingredients (the working copy was
  // written back before it opened): rows the formula no longer holds leave the
  // working copy, the formula's rows the working copy lacks are appended, the
  // others keep their places. Returns the number appended.
  std::size_t take_added();

  // The arrow beside the row's limits (GETPIX).
  LimitPicture picture(std::uint32_t recno) const;

private:
  void set_working(const formula::Rows& rows, formula::Flags flags);
  formula::Flags stock_;
  // The flags as taken or last written back.
  formula::Flags stock_taken_;
};

} // namespace zeva::editors
