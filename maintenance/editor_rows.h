#pragma once
// Row-list helpers of the maintenance editors. Each editor holds a whole table
// as rows of an in-memory server whose field 1, KOD, is the row's place; these
// keep KOD equal to the record number of every row they move.
//
// Every helper works with the server's notifications suspended and leaves the
// server on the row it names; the calling window refreshes its grid once
// afterwards (and marks itself changed). Rows are never marked deleted between
// commands in these editors (a delete is packed at once), which the helpers
// rely on when they move rows by value.
#include <cstdint>
#include <functional>
#include <string_view>

#include "common/array_server.h"

namespace zeva::maint {

inline constexpr std::uint32_t kCodeField = 1;

// KOD := record number, from row `from` to the last.
void renumber_rows(ARRAYSERVER& rows, std::uint32_t from = 1, std::uint32_t code_field = kCodeField);

// Inserts an empty row at place p (1 to count + 1): one row is appended, the
// rows from p on move down by one, row p becomes empty and KOD is renumbered.
// No row is taken out on the way, so a refused append (false) leaves every row
// as it was. The server stands on row p afterwards.
bool insert_empty_row(ARRAYSERVER& rows, std::uint32_t p, std::uint32_t code_field = kCodeField);

// Removes row p and renumbers the rows after it. The server stands on row p,
// or on the last row when p was the last. False when there is no row p.
bool delete_row(ARRAYSERVER& rows, std::uint32_t p, std::uint32_t code_field = kCodeField);

// Moves row `from` to the cursor row `to` as the editors' move does: an empty
// row is inserted at the cursor and takes the moved row's values, and the old
// row goes. Moving down the row thus ends at to - 1, moving up at to. Returns
// the row's new place, or 0 when nothing moved (from == to, or a place that is
// no row). The server stands on the returned row.
std::uint32_t move_row(ARRAYSERVER& rows, std::uint32_t from, std::uint32_t to,
                       std::uint32_t code_field = kCodeField);

// The first row whose name field is blank; when every row has a name, a new
// row is appended (its KOD set) and that is the row. `appended` tells which.
struct NamedRowSlot {
  std::uint32_t recno = 0;  // 0 when the append was refused
  bool appended = false;
};
NamedRowSlot find_or_append_unnamed(ARRAYSERVER& rows, std::uint32_t name_field,
                                    std::uint32_t code_field = kCodeField);

// Removes every row whose name field is blank; returns how many went. KOD of
// the rows left is not renumbered (the matrix keeps the codes it had).
// `removed` hears each row's place as it goes, from the last row upwards.
std::size_t remove_unnamed_rows(ARRAYSERVER& rows, std::uint32_t name_field,
                                const std::function<void(std::uint32_t)>& removed = {});

// The row chosen with "Seç..." for a later move ("Kaydır"). The choice stays
// with its row while rows are inserted or removed in front of it; removing the
// row itself forgets it.
class ChosenRow {
public:
  void choose(std::uint32_t recno) { recno_ = recno; }
  void forget() { recno_ = 0; }
  // 0 when no row is chosen.
  std::uint32_t recno() const { return recno_; }
  explicit operator bool() const { return recno_ != 0; }
  // An empty row now stands at p; the rows from p on moved down one.
  void inserted(std::uint32_t p) {
    if (recno_ && p <= recno_) ++recno_;
  }
  // Row p is gone; the rows after it moved up one.
  void removed(std::uint32_t p) {
    if (recno_ == p) recno_ = 0;
    else if (recno_ > p) --recno_;
  }

private:
  std::uint32_t recno_ = 0;
};

// The first row whose trimmed name begins with the trimmed text, both in
// Turkish upper case; 0 for an empty text or when no row matches.
std::uint32_t find_name_prefix(const ARRAYSERVER& rows, std::uint32_t name_field, std::string_view text);

// True when the field of the row (1-based) holds a text that is blank, or no
// text at all.
bool blank_cell(const Row& row, std::uint32_t field);

} // namespace zeva::maint
