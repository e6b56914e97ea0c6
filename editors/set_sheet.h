#pragma once
// The all-ingredient window's working copy: the set-wide ingredient rows of a
// set (OptimizerState::set_rows), one per distinct ingredient code,
// with the price the set shares, the set-wide fixed, lower and upper amounts in
// tons, and the solutions and costs summed over every formula.
//
// Only the price and the three set-wide amounts can be edited. A value entered
// into one of them reaches the set-wide row at once, so nothing waits in the
// grid for a write-back that another command could overtake. A typed price goes
// on into every formula of the set that holds the ingredient (and into the
// merged rows the multi-mix solve reads); cut, paste and the Delete key change
// the set-wide row's cell alone, as it is, also in a row declared invalid.
//
// Record numbers and fields are 1-based, as the grid counts them; the working
// rows stand in the order of the set-wide rows. No Qt here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/array_server.h"
#include "common/text_numbers.h"
#include "editors/sheet.h"
#include "optimizer/optimizer_state.h"
#include "optimizer/set_table.h"

namespace zeva::editors {

// The fields of the all-ingredient grid, numbered as the grid counts them.
enum SetField : std::uint32_t {
  SF_CODE = 1,    // YMKOD
  SF_NAME,        // YMNAME
  SF_PRICE,       // YMPRICE: the shared price
  SF_FIX,         // YMFIX: set-wide fixed amount, tons; blank = no limit
  SF_LOWER,       // YMLLIMIT: set-wide lower limit, tons
  SF_UPPER,       // YMULIMIT: set-wide upper limit, tons
  SF_SOLUTION,    // YMACOZUM: current solution, tons
  SF_SHADOW,      // YMGFIAT: shadow price of the set-wide row
  SF_PREVIOUS,    // YMOCOZUM: solution before the last solve
  SF_DIFF1,       // YMCFARKI: current - previous
  SF_SAVED,       // YMKCOZUM: saved solution, tons
  SF_DIFF2,       // YMKCFARKI: current - saved
  SF_COST,        // YMTONMAL: cost of the current solution
  SF_SAVED_COST,  // YMKTONMAL: cost of the saved solution
  SF_DIFF3,       // YMCKCMFARKI: current cost - saved cost
};

class SetSheet {
public:
  // A copy of the set-wide rows of `set`, which the sheet's edits reach.
  explicit SetSheet(optimizer::SetParts set);
  SetSheet(const SetSheet&) = delete;
  SetSheet& operator=(const SetSheet&) = delete;

  // YMKOD (N 3), YMNAME (C 25), then thirteen fields of 11 characters.
  static std::vector<FieldDesc> fields();

  // A new working copy of the set-wide rows (the table is built first when it
  // is empty, as after a set was opened). The changed flag is cleared.
  void take();

  ARRAYSERVER& server() const { return *server_; }
  std::shared_ptr<ARRAYSERVER> shared_server() const { return server_; }
  std::uint32_t rows() const { return server_->RECCOUNT(); }
  // A cell as text (the code as its whole number); "" outside the rows.
  std::string text(std::uint32_t recno, std::uint32_t field) const;
  int code(std::uint32_t recno) const;
  // The trimmed name of a row.
  std::string name(std::uint32_t recno) const;
  // The row's ingredient is valid for the set (its set-wide row's flag).
  bool valid(std::uint32_t recno) const;
  // The working rows stand for the set-wide rows (the same codes in the same order).
  bool follows_table() const;

  // The window's changed flag (GIRDEG): the working copy holds what the
  // set-wide rows do not.
  bool changed() const { return changed_; }
  void set_changed(bool on) { changed_ = on; }

  static bool editable_field(std::uint32_t field) { return field >= SF_PRICE && field <= SF_UPPER; }
  // Whether typing may start in a cell: ReadOnly outside the four editable
  // columns, OutOfStock in a row declared invalid, else Changed.
  CellResult may_type(std::uint32_t recno, std::uint32_t field) const;
  // A typed price or amount as stored: 3 decimals, no sign, 11 characters;
  // 11 blanks for a text without digits; nothing when it does not fit.
  static std::optional<std::string> typed(std::string_view text, std::string* error = nullptr);

  // A value typed into a cell: the set-wide row takes it and, in the price
  // column, every formula of the set that holds the ingredient gets exactly this
  // price. A price is refused in an invalid row (OutOfStock) and is stored as
  // typed() makes it; the three amounts take `text` as it is. Unchanged when the
  // cell already holds the value.
  CellResult enter(std::uint32_t recno, std::uint32_t field, const std::string& text);
  // After the grid itself stored a typed value (already made by typed()): the
  // set-wide row takes it, and a price goes into every formula as above.
  CellResult written(std::uint32_t recno, std::uint32_t field);

  // The one-cell clipboard of the editors. Copy takes any editable cell; cut
  // and the Delete key put a blank, paste puts the clipboard's text as it is,
  // into the cell and the set-wide row only (put()).
  CellResult copy(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip) const;
  CellResult cut(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip);
  CellResult paste(std::uint32_t recno, std::uint32_t field, const std::optional<std::string>& clip);
  CellResult clear(std::uint32_t recno, std::uint32_t field);

  // Writes the working rows into the set-wide rows of the same codes (SONKONT,
  // SONKONT2) and clears the changed flag. The valid flags and names are not touched.
  void write_back();

private:
  // The cell takes `text` as it is, and so does the set-wide row's.
  CellResult put(std::uint32_t recno, std::uint32_t field, const std::string& text);
  void store_in_table(std::uint32_t recno, std::uint32_t field);
  optimizer::SetParts set_;
  std::shared_ptr<ARRAYSERVER> server_;
  bool changed_ = false;
};

// The texts the window shows around its grid.
struct SetCaptions {
  std::string price_unit;  // "TL/Kg"; "Krş/Kg" when the set's currency or weight unit is empty
  std::string cost_unit;   // "TL" for Krş and TL, "$" for Cent and $
};
SetCaptions set_captions(const formula::MultiMixArrays& merged);

// The footer under each of the fifteen columns (index 0 = YMKOD): "#", a total
// ("# " and the total, right-aligned in at least 11 characters: a wider total
// is shown whole), or "" for none. After a solve without optimum only the tons
// are totalled.
std::vector<std::string> set_footers(const optimizer::OptimizerState& table);

// The five cost boxes: current, previous, current - previous, saved, current -
// saved, at least 11 characters with 2 decimals; "" for a box with nothing to
// show (a cost of 0 counts as none, and a difference needs both of its costs).
std::vector<std::string> set_cost_boxes(const optimizer::OptimizerState& table);

// The largest value a price cell takes: 11 characters with 3 decimals.
inline constexpr double kLargestPrice = [] {
  double whole = 1;
  for (int i = 0; i < kTextNumberWidth - 4; ++i) whole *= 10;
  return whole - 0.001;
}();
// The fewest digits before the decimal point that the window's totals make room for.
inline constexpr int kSetTotalDigits = 9;
// The digits before the decimal point of the widest total the set can reach:
// its production amounts in tons and, at the largest price, their cost; never
// fewer than kSetTotalDigits.
int set_total_digits(const formula::SetState& set, const formula::MultiMixArrays& merged);
// A total of that many digits as the footers and boxes write the widest (a
// minus sign and 3 decimals), for measuring their room.
std::string widest_total_text(int digits);

} // namespace zeva::editors
