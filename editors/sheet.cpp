/*
 * Keeps an editor's working copy of formula rows in an array server, beside taken_, the texts of
 * each row as last taken or written back. Cell reads go through text, which prefers the record the
 * grid is positioned on so that uncommitted edits are seen. Writes go through put, which commits
 * the grid's buffer first. write_changed_row and cell_changed compare the working rows against
 * taken_, so only differing cells reach the formula. The row operations keep taken_ aligned with
 * the server's records, and every edit marks the sheet changed and outdates the solution.
 */
#include "editors/sheet.h"

#include <cmath>

#include "editors/entries.h"
#include "formula/text_util.h"

namespace zeva::editors {

namespace fm = zeva::formula;

Row server_row(const fm::Row& cells) {
  Row r;
  r.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == 0) {
      fm::Row one{cells[0]};
      // The code cell is stored as the number row_code reads from it. text later shows it as a
      // whole number.
      r.emplace_back(double(fm::row_code(one)));
    } else {
      r.emplace_back(cells[i]);
    }
  }
  return r;
}

std::string Sheet::text(std::uint32_t recno, std::uint32_t field) const {
  const Rows& rows = server_->DATA();
  if (recno == 0 || recno > rows.size() || field == 0 || field > rows[recno - 1].size()) return {};
  // The current record may hold a grid edit not yet committed.
  const Usual u = !server_->Eof() && server_->RECNO() == recno ? server_->FIELDGET(field) : rows[recno - 1][field - 1];
  if (const auto* s = std::get_if<std::string>(&u)) return *s;
  // Numbers are shown rounded to whole, so a code of 1203.0 reads as "1203".
  if (const auto* d = std::get_if<double>(&u)) return std::to_string(long(std::llround(*d)));
  return {};
}

std::string Sheet::name(std::uint32_t recno) const { return fm::trim(text(recno, 2)); }

void Sheet::put(std::uint32_t recno, std::uint32_t field, const std::string& value) {
  Rows& rows = server_->DATA();
  if (recno == 0 || recno > rows.size() || field == 0 || field > rows[recno - 1].size()) return;
  // The server's buffer becomes the stored row, so the write is not lost at the next move.
  server_->COMMIT();
  if (field == 1) {
    rows[recno - 1][0] = double(fm::row_code(fm::Row{value}));
  } else {
    rows[recno - 1][field - 1] = value;
  }
}

fm::Row Sheet::row_texts(std::uint32_t recno) const {
  fm::Row out;
  const Rows& rows = server_->DATA();
  if (recno == 0 || recno > rows.size()) return out;
  for (std::uint32_t f = 1; f <= rows[recno - 1].size(); ++f) out.push_back(text(recno, f));
  return out;
}

void Sheet::write_changed_row(std::uint32_t i, fm::Row& to) {
  const fm::Row now = row_texts(i);
  const fm::Row& was = taken_[i - 1];
  for (std::size_t c = 0; c < now.size(); ++c) {
    if (c < was.size() && now[c] == was[c]) continue;
    // A target shorter than the working row is padded with blank cells before the write.
    if (c >= to.size()) to.resize(c + 1, fm::blank11());
    to[c] = now[c];
  }
  taken_[i - 1] = now;
}

bool Sheet::cell_changed(std::uint32_t recno, std::uint32_t field) const {
  if (recno == 0 || recno > taken_.size()) return false;
  const fm::Row& was = taken_[recno - 1];
  // A field outside the taken row counts as changed, so it is never skipped.
  return field == 0 || field > was.size() || text(recno, field) != was[field - 1];
}

void Sheet::mark_written(std::uint32_t recno) {
  if (recno >= 1 && recno <= taken_.size()) taken_[recno - 1] = row_texts(recno);
}

void Sheet::set_rows(std::vector<FieldDesc> fields, const fm::Rows& rows) {
  Rows data;
  data.reserve(rows.size());
  for (const fm::Row& r : rows) {
    fm::Row cells = r;
    // Every row is padded with blank cells to the field count, so taken_ rows are as wide as the
    // server.
    cells.resize(fields.size(), fm::blank11());
    data.push_back(server_row(cells));
  }
  server_ = std::make_shared<ARRAYSERVER>(std::move(fields), std::move(data));
  taken_.clear();
  // Taking every row right after loading means nothing counts as changed until it is edited.
  for (std::uint32_t i = 1; i <= server_->RECCOUNT(); ++i) taken_.push_back(row_texts(i));
}

void Sheet::erase_row(std::uint32_t recno) {
  ARRAYSERVER& s = *server_;
  if (recno == 0 || recno > s.RECCOUNT()) return;
  s.SUSPENDNOTIFICATION();
  s.GOTO(recno);
  // Notifications are suspended so the grid does not react partway through the move and delete.
  // The matching taken_ entry is removed so records and taken rows stay paired.
  s.PACK();
  s.RESETNOTIFICATION();
  if (recno <= taken_.size()) taken_.erase(taken_.begin() + long(recno - 1));
}

void Sheet::append_row(const fm::Row& cells) {
  ARRAYSERVER& s = *server_;
  s.SUSPENDNOTIFICATION();
  s.APPEND();
  fm::Row full = cells;
  full.resize(s.FCOUNT(), fm::blank11());
  s.DATA().back() = server_row(full);
  s.RESETNOTIFICATION();
  taken_.push_back(row_texts(s.RECCOUNT()));
}

void Sheet::written(std::uint32_t, std::uint32_t) {
  changed_ = true;
  outdate_solution(f_, context_.set);
}

CellResult Sheet::copy(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip) const {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  clip = text(recno, field);
  // Copying changes nothing, so it reports Unchanged even though the clipboard was filled.
  return CellResult::Unchanged;
}

CellResult Sheet::cut(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip) {
  const CellResult may = may_change(recno, field);
  if (may != CellResult::Changed) return may;
  clip = text(recno, field);
  // Cut and clear leave a blank cell of standard width instead of an empty string.
  put(recno, field, fm::blank11());
  changed_ = true;
  outdate_solution(f_, context_.set);
  return CellResult::Changed;
}

CellResult Sheet::paste(std::uint32_t recno, std::uint32_t field, const std::optional<std::string>& clip) {
  const CellResult may = may_change(recno, field);
  if (may != CellResult::Changed) return may;
  // An empty clipboard is allowed but writes nothing and leaves the changed flag alone.
  if (!clip) return CellResult::Unchanged;
  put(recno, field, *clip);
  changed_ = true;
  outdate_solution(f_, context_.set);
  return CellResult::Changed;
}

CellResult Sheet::clear(std::uint32_t recno, std::uint32_t field) {
  const CellResult may = may_change(recno, field);
  if (may != CellResult::Changed) return may;
  put(recno, field, fm::blank11());
  changed_ = true;
  outdate_solution(f_, context_.set);
  return CellResult::Changed;
}

} // namespace zeva::editors
