/*
 * Keeps the all-ingredient grid's working copy in an ARRAYSERVER built from the set-wide rows, and
 * carries each cell edit at once onto the set-wide row of the same code. take() replaces the
 * server with fresh rows. enter() and written() handle typed values, a price going on through
 * propagate_price into the formulas. put() backs cut, paste and clear and changes the set-wide row
 * alone. write_back() copies the working rows onto the rows of their codes, matched by trimmed
 * code text, not position, and the free functions build the captions, footers, cost boxes and
 * total widths from the set's solve figures.
 */
#include "editors/set_sheet.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/text_numbers.h"
#include "editors/entries.h"
#include "editors/set_edits.h"
#include "formula/text_util.h"

namespace zeva::editors {

namespace fm = zeva::formula;

namespace {

// A total under a column: the prefix, then the value without its leading blanks,
// the whole right-aligned in at least 11 characters.
std::string total(const char* prefix, double v, int decimals) {
  // Trimming before the prefix puts the prefix right against the number instead of before
  // format_whole's padding: "# " with 12.5 and 3 decimals gives "# 12.500", then padded on the
  // left.
  return fm::pad_left(prefix + fm::trim(format_whole(v, 11, decimals)));
}

} // namespace

// The server starts with the grid's fields and no rows, so rows() is 0 until take().
SetSheet::SetSheet(fm::SetDocument& set) : set_(set), server_(std::make_shared<ARRAYSERVER>(fields(), Rows{})) {}

std::vector<FieldDesc> SetSheet::fields() {
  // Code and name come first so that field numbers match SetField; the thirteen names follow from
  // SF_PRICE to SF_DIFF3 in the enum's order.
  std::vector<FieldDesc> out{{"YMKOD", "N", 3, 0}, {"YMNAME", "C", 25, 0}};
  for (const char* n : {"YMPRICE", "YMFIX", "YMLLIMIT", "YMULIMIT", "YMACOZUM", "YMGFIAT", "YMOCOZUM", "YMCFARKI",
                        "YMKCOZUM", "YMKCFARKI", "YMTONMAL", "YMKTONMAL", "YMCKCMFARKI"})
    out.push_back({n, "C", 11, 0});
  return out;
}

void SetSheet::take() {
  fm::SetDocument& G = set_;
  if (G.set_rows.empty()) fm::build_set_table(set_, fm::set_cost_units(set_.merged));
  Rows data;
  data.reserve(G.set_rows.size());
  for (const fm::SetWideRow& r : G.set_rows) {
    fm::Row cells = r.cells;
    // Short rows are padded with 11-blank cells, so every working row has ULT_CELLS cells.
    cells.resize(fm::ULT_CELLS, fm::blank11());
    data.push_back(server_row(cells));
  }
  // The old server is replaced, not refilled; a holder of shared_server() keeps the old one.
  server_ = std::make_shared<ARRAYSERVER>(fields(), std::move(data));
  changed_ = false;
}

std::string SetSheet::text(std::uint32_t recno, std::uint32_t field) const {
  const Rows& rows = server_->DATA();
  // Both numbers are 1-based; 0 or anything past the row or its cells gives "".
  if (recno == 0 || recno > rows.size() || field == 0 || field > rows[recno - 1].size()) return {};
  const Usual& u = rows[recno - 1][field - 1];
  if (const auto* s = std::get_if<std::string>(&u)) return *s;
  // A numeric cell shows as its rounded whole number: 12.6 gives "13".
  if (const auto* d = std::get_if<double>(&u)) return std::to_string(std::llround(*d));
  return {};
}

int SetSheet::code(std::uint32_t recno) const { return int(text_to_number(text(recno, SF_CODE))); }

std::string SetSheet::name(std::uint32_t recno) const { return fm::trim(text(recno, SF_NAME)); }

bool SetSheet::valid(std::uint32_t recno) const {
  const auto& table = set_.set_rows;
  // A record the table lacks counts as valid, so may_type and enter do not refuse it.
  return recno >= 1 && recno <= table.size() ? table[recno - 1].valid : true;
}

bool SetSheet::follows_table() const {
  const auto& table = set_.set_rows;
  // Compared by position: the same count and the same trimmed codes in each place.
  if (table.size() != rows()) return false;
  for (std::uint32_t r = 1; r <= rows(); ++r)
    if (table[r - 1].cells.empty() || fm::trim(table[r - 1].cells[0]) != fm::trim(text(r, SF_CODE))) return false;
  return true;
}

CellResult SetSheet::may_type(std::uint32_t recno, std::uint32_t field) const {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  if (!valid(recno)) return CellResult::OutOfStock;
  return CellResult::Changed;
}

std::optional<std::string> SetSheet::typed(std::string_view t, std::string* error) {
  return typed_number(t, 3, 3, false, error);
}

CellResult SetSheet::enter(std::uint32_t recno, std::uint32_t field, const std::string& value) {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  std::string stored = value;
  if (field == SF_PRICE) {
    if (!valid(recno)) return CellResult::OutOfStock;
    const std::optional<std::string> t = typed(value);
    if (!t) return CellResult::Unchanged;
    stored = *t;
  }
  // Compared with the stored form, so re-entering the same price is Unchanged and nothing is
  // propagated.
  if (text(recno, field) == stored) return CellResult::Unchanged;
  // The buffer becomes the stored row first, so that a later move does not undo the write.
  server_->COMMIT();
  server_->DATA()[recno - 1][field - 1] = stored;
  return written(recno, field);
}

void SetSheet::store_in_table(std::uint32_t recno, std::uint32_t field) {
  // The flag is set before the search, so it is set even when no set-wide row holds the code.
  changed_ = true;
  for (fm::SetWideRow& r : set_.set_rows) {
    fm::UltRow& row = r.cells;
    // Only the first set-wide row with that trimmed code takes the value.
    if (!row.empty() && fm::trim(row[0]) == fm::trim(text(recno, SF_CODE))) {
      row.resize(fm::ULT_CELLS, fm::blank11());
      row[field - 1] = text(recno, field);
      break;
    }
  }
}

CellResult SetSheet::written(std::uint32_t recno, std::uint32_t field) {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  store_in_table(recno, field);
  // The price passed on is the cell's text just stored, the same text the set-wide row took.
  if (field == SF_PRICE) propagate_price(set_, code(recno), text(recno, field));
  return CellResult::Changed;
}

CellResult SetSheet::put(std::uint32_t recno, std::uint32_t field, const std::string& value) {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  if (text(recno, field) == value) return CellResult::Unchanged;
  // As in enter, the buffer is committed before the cell is written.
  server_->COMMIT();
  server_->DATA()[recno - 1][field - 1] = value;
  store_in_table(recno, field);
  return CellResult::Changed;
}

CellResult SetSheet::copy(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip) const {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  clip = text(recno, field);
  return CellResult::Unchanged;
}

CellResult SetSheet::cut(std::uint32_t recno, std::uint32_t field, std::optional<std::string>& clip) {
  const std::string was = text(recno, field);
  const CellResult r = put(recno, field, fm::blank11());
  // The old text goes to the clipboard only when put succeeded or the cell already held blanks; a
  // read-only cell leaves the clipboard as it was.
  if (r == CellResult::Changed || r == CellResult::Unchanged) clip = was;
  return r;
}

CellResult SetSheet::paste(std::uint32_t recno, std::uint32_t field, const std::optional<std::string>& clip) {
  if (!editable_field(field) || recno == 0 || recno > rows()) return CellResult::ReadOnly;
  // A missing or empty clipboard changes nothing, so paste never blanks a cell; a clipboard of
  // blanks is pasted as it is.
  if (!clip || clip->empty()) return CellResult::Unchanged;
  return put(recno, field, *clip);
}

CellResult SetSheet::clear(std::uint32_t recno, std::uint32_t field) { return put(recno, field, fm::blank11()); }

void SetSheet::write_back() {
  server_->COMMIT();
  auto& table = set_.set_rows;
  // Each working row goes onto the set-wide row of its code, wherever that stands
  // now; a code the table no longer holds is passed over.
  std::map<std::string, std::size_t> at;
  // emplace keeps the first index, so with a duplicate code only its first row receives the
  // working row.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (!table[i].cells.empty()) at.emplace(fm::trim(table[i].cells[0]), i);
  for (std::uint32_t recno = 1; recno <= rows(); ++recno) {
    auto it = at.find(fm::trim(text(recno, SF_CODE)));
    if (it == at.end()) continue;
    fm::UltRow r;
    r.reserve(fm::ULT_CELLS);
    for (std::uint32_t f = 1; f <= fm::ULT_CELLS; ++f) {
      const std::string t = text(recno, f);
      // The code cell keeps the table's own text; every empty cell of the working row, including
      // those past the grid's fields, becomes 11 blanks.
      r.push_back(f == SF_CODE ? table[it->second].cells[0] : (t.empty() ? fm::blank11() : t));
    }
    table[it->second].cells = std::move(r);
  }
  changed_ = false;
}

SetCaptions set_captions(const fm::MultiMixArrays& merged) {
  const fm::Texts& p = merged.MB_ADEFPARMS;
  const std::string currency = p.size() > 2 ? fm::trim(p[2]) : std::string();
  const std::string weight = p.size() > 3 ? fm::trim(p[3]) : std::string();
  const fm::CostUnits u = fm::set_cost_units(merged);
  SetCaptions c;
  // A currency of "TL" with a weight unit of "Kg" gives "TL/Kg"; if either is empty the default is
  // used.
  c.price_unit = !currency.empty() && !weight.empty() ? currency + "/" + weight : "Krş/Kg";
  c.cost_unit = u.cost_unit;
  return c;
}

std::vector<std::string> set_footers(const fm::SetDocument& G) {
  std::vector<std::string> f(fm::ULT_CELLS);
  // A solve without optimum shows its amounts only: no cost or difference is a result.
  const bool optimum = G.CMBOPTI() != "H";
  const bool solved = G.NMBCOZSAY() >= 1, previous = G.set_solve().has_previous();
  // These columns always show "#", whatever the solve state.
  for (std::uint32_t c : {SF_CODE, SF_PRICE, SF_FIX, SF_LOWER, SF_UPPER, SF_SHADOW}) f[c - 1] = "#";
  f[SF_SAVED - 1] = total("# ", G.NMBKCOZTON, 3);
  f[SF_SAVED_COST - 1] = total("# ", G.NMBKMALIYETI, 2);
  f[SF_DIFF3 - 1] = "#";
  if (solved) f[SF_SOLUTION - 1] = total("# ", G.NMBCOZTON, 3);
  if (solved && optimum) {
    f[SF_DIFF2 - 1] = total("# ", G.NMBKCFARKI, 3);
    f[SF_COST - 1] = total("# ", G.NMBMALIYETI, 2);
    f[SF_DIFF3 - 1] = total("# ", fm::set_cost_difference(G), 2);
  }
  // The previous solution is the last optimum; before one there is none.
  if (previous) f[SF_PREVIOUS - 1] = total("# ", G.NMBOCOZTON, 3);
  if (previous && optimum) f[SF_DIFF1 - 1] = total("# ", G.NMBCOFARKI, 3);
  return f;
}

std::vector<std::string> set_cost_boxes(const fm::SetDocument& G) {
  std::vector<std::string> out(5);
  auto money = [](double v) { return format_whole(v, 11, 2); };
  // A cost of exactly 0 counts as no cost, so its box stays empty.
  const bool current = G.NMBCOZSAY() >= 1 && G.NMBMALIYETI != 0;
  const bool previous = G.set_solve().has_previous() && G.NMBOMALIYETI != 0;
  const bool saved = G.NMBKMALIYETI != 0;
  if (current) out[0] = money(G.NMBMALIYETI);
  if (previous) out[1] = money(G.NMBOMALIYETI);
  if (current && previous) out[2] = money(G.NMBMALIYETI - G.NMBOMALIYETI);
  if (saved) out[3] = money(G.NMBKMALIYETI);
  // The Fark III footer's figure.
  if (current && saved) out[4] = money(fm::set_cost_difference(G));
  return out;
}

int set_total_digits(const fm::SetDocument& set) {
  double tons = 0;
  for (const fm::SetMember& m : set.members) tons += std::fabs(text_to_number(m.PAMOUNT));
  // The wider of the tons and their cost at the largest price, scaled by the set's cost-unit
  // factor.
  const double widest = std::max(tons, tons * kLargestPrice * fm::set_cost_units(set.merged).factor);
  int digits = 1;
  // Counts the digits before the point: 12345.6 gives 5. The count stops at 20, and the result is
  // raised to kSetTotalDigits.
  for (double v = widest; v >= 10 && digits < 20; v /= 10) ++digits;
  return std::max(digits, kSetTotalDigits);
}

// For 3 digits this is "# -888.888".
std::string widest_total_text(int digits) { return "# -" + std::string(std::size_t(digits), '8') + ".888"; }

} // namespace zeva::editors
