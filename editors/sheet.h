#pragma once
// The working copy that an editor grid shows: rows of one of the open formula's
// arrays in an array server (common/array_server.h). The grid edits the server;
// the editor writes the server back into the formula when it closes, before it
// solves and when the shell saves. Row operations (add, delete, derived rows)
// change the formula and the working copy together, so the formula's arrays are
// always in step (Formula::invariants_hold()).
//
// Record numbers and field numbers are 1-based, as the grid counts them. A
// write-back matches rows by name (never by position), so a working copy that
// another window has overtaken can never put a row on the wrong ingredient or
// nutrient, nor change the length of an array. It writes only the cells that
// differ from what the sheet took, so two windows open on one formula never
// write each other's edits (or an old solution) back over them.
//
// No Qt here: the windows (editors/ui) and their tests use the same objects.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/array_server.h"
#include "editors/editor_state.h"
#include "formula/formula_model.h"
#include "formula/set_document.h"

namespace zeva::editors {

// The outcome of a cell command (typing, cut, paste, the Delete key).
enum class CellResult {
  Changed,         // the cell took its new value
  Unchanged,       // nothing to do (paste with an empty clipboard, Delete on a combination row)
  ReadOnly,        // the column cannot be edited
  OutOfStock,      // the ingredient is out of stock
  ReservedWeight,  // the fixed value of the weight row "AGIRLIK"
};

// How a write-back is done: the window stays open (SONKONT2), or it closes (SONKONT).
enum class WriteBack { Commit, Close };

// The down or up arrow beside a limit that the solution meets.
enum class LimitPicture { None, AtMinimum, AtMaximum };

// What a sheet reaches beside its formula: the open set, whose solution an edit
// outdates (the formula may be a set's), and the editors' state with the
// nutrient decimals the rows are shown with. The windows hand in the
// session's (formula::mbset(), editors::state()).
struct SheetContext {
  formula::SetDocument& set;
  const EditorState& editors;
};

class Sheet {
public:
  virtual ~Sheet() = default;
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  formula::OpenFormula& formula() const { return f_; }
  ARRAYSERVER& server() const { return *server_; }
  // The grid shares the server; a new working copy is a new server.
  std::shared_ptr<ARRAYSERVER> shared_server() const { return server_; }

  // The window's changed flag: the working copy differs from the formula.
  bool changed() const { return changed_; }
  void set_changed(bool on) { changed_ = on; }

  std::uint32_t rows() const { return server_->RECCOUNT(); }
  // A cell as text (the code as its whole number); "" outside the rows.
  std::string text(std::uint32_t recno, std::uint32_t field) const;
  // The trimmed name cell of a row.
  std::string name(std::uint32_t recno) const;
  // Writes a cell of the stored rows.
  void put(std::uint32_t recno, std::uint32_t field, const std::string& text);

  // Whether a cell may be typed into, cut, pasted or cleared: Changed when it
  // may, else the refusal.
  virtual CellResult may_change(std::uint32_t recno, std::uint32_t field) const = 0;
  // Whether a field is an editable column at all.
  virtual bool editable_field(std::uint32_t field) const = 0;

  // After the grid stored a typed value: the window is changed and the
  // solution out of date.
  void written(std::uint32_t recno, std::uint32_t field);

  // The one-cell clipboard. Copy takes any cell of an editable column; cut,
  // paste and clear obey may_change(). A pasted value is stored as copied.
  CellResult copy(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip) const;
  CellResult cut(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip);
  CellResult paste(std::uint32_t recno, std::uint32_t field, const std::optional<std::string>& clip);
  virtual CellResult clear(std::uint32_t recno, std::uint32_t field);

protected:
  Sheet(formula::OpenFormula& f, SheetContext context) : f_(f), context_(context) {}
  // A new server over these rows (cells as texts, the first field a number).
  void set_rows(std::vector<FieldDesc> fields, const formula::Rows& rows);
  formula::Row row_texts(std::uint32_t recno) const;
  // Calls fn(recno, p) for every working row whose name is the name of one of
  // `records`: the k-th working row of a name goes with the k-th record of that name.
  template <class Record>
  void for_each_named_row(const std::vector<Record>& records,
                          const std::function<void(std::uint32_t recno, std::size_t p)>& fn) const {
    std::map<std::string, std::size_t> seen;
    for (std::uint32_t i = 1; i <= rows(); ++i) {
      const std::string n = name(i);
      const long p = formula::find_nth(records, n, seen[n]++);
      if (p >= 0) fn(i, std::size_t(p));
    }
  }
  // Writes the cells of each working row that differ from the row as taken into
  // the cells of the record of `target` with the same name; the written rows
  // then count as taken.
  template <class Record>
  void write_changed_cells(std::vector<Record>& target) {
    for_each_named_row(target, [&](std::uint32_t i, std::size_t p) { write_changed_row(i, target[p].cells); });
  }
  // Writes the cells of working row `recno` that differ from the row as taken
  // into `to`; the row then counts as taken.
  void write_changed_row(std::uint32_t recno, formula::Row& to);
  // Whether a cell differs from the cell as taken (or last written back).
  bool cell_changed(std::uint32_t recno, std::uint32_t field) const;
  // The working row now counts as written back.
  void mark_written(std::uint32_t recno);
  // Removes one stored row.
  void erase_row(std::uint32_t recno);
  // Appends one stored row.
  void append_row(const formula::Row& cells);

  formula::OpenFormula& f_;
  SheetContext context_;
  std::shared_ptr<ARRAYSERVER> server_;
  // The rows as taken or last written back, in working order.
  formula::Rows taken_;
  bool changed_ = false;
};

// A grid row of texts as the server stores it: the code as a number, the rest as texts.
Row server_row(const formula::Row& cells);

} // namespace zeva::editors
