#include "maintenance/editor_rows.h"

#include <algorithm>

#include "common/turkish_text.h"

namespace zeva::maint {

namespace {

// Suspends the server's notifications for a scope.
class Quiet {
public:
  explicit Quiet(ARRAYSERVER& s) : s_(s) { s_.SUSPENDNOTIFICATION(); }
  ~Quiet() { s_.RESETNOTIFICATION(); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

private:
  ARRAYSERVER& s_;
};

void set_code(Row& row, std::uint32_t code_field, std::uint32_t recno) {
  if (row.size() < code_field) row.resize(code_field);
  row[code_field - 1] = static_cast<double>(recno);
}

} // namespace

bool blank_cell(const Row& row, std::uint32_t field) {
  if (field < 1 || field > row.size()) return true;
  const auto* s = std::get_if<std::string>(&row[field - 1]);
  return !s || s->find_first_not_of(' ') == std::string::npos;
}

void renumber_rows(ARRAYSERVER& rows, std::uint32_t from, std::uint32_t code_field) {
  Quiet quiet(rows);
  rows.COMMIT();
  Rows& data = rows.DATA();
  for (std::uint32_t r = std::max<std::uint32_t>(from, 1); r <= data.size(); ++r) set_code(data[r - 1], code_field, r);
}

bool insert_empty_row(ARRAYSERVER& rows, std::uint32_t p, std::uint32_t code_field) {
  const std::uint32_t count = rows.RECCOUNT();
  if (p < 1 || p > count + 1) return false;
  Quiet quiet(rows);
  if (!rows.APPEND()) return false;
  // The appended (empty) row moves up to p; the rows from p on move down by one.
  Rows& data = rows.DATA();
  std::rotate(data.begin() + (p - 1), data.end() - 1, data.end());
  for (std::uint32_t r = p; r <= data.size(); ++r) set_code(data[r - 1], code_field, r);
  rows.GOTO(p);
  return true;
}

bool delete_row(ARRAYSERVER& rows, std::uint32_t p, std::uint32_t code_field) {
  if (p < 1 || p > rows.RECCOUNT()) return false;
  Quiet quiet(rows);
  rows.GOTO(p);
  rows.DELETE();
  rows.PACK();
  Rows& data = rows.DATA();
  for (std::uint32_t r = p; r <= data.size(); ++r) set_code(data[r - 1], code_field, r);
  if (!data.empty()) rows.GOTO(std::min<std::uint32_t>(p, static_cast<std::uint32_t>(data.size())));
  return true;
}

std::uint32_t move_row(ARRAYSERVER& rows, std::uint32_t from, std::uint32_t to, std::uint32_t code_field) {
  const std::uint32_t count = rows.RECCOUNT();
  if (from < 1 || from > count || to < 1 || to > count || from == to) return 0;
  Quiet quiet(rows);
  rows.COMMIT();
  Rows& data = rows.DATA();
  std::uint32_t place;
  if (from < to) {
    // Down: the rows between move up by one; the row lands just above the cursor row.
    place = to - 1;
    std::rotate(data.begin() + (from - 1), data.begin() + from, data.begin() + place);
  } else {
    // Up: the rows from the cursor on move down by one.
    place = to;
    std::rotate(data.begin() + (to - 1), data.begin() + (from - 1), data.begin() + from);
  }
  for (std::uint32_t r = std::min(from, to); r <= std::max(from, to); ++r) set_code(data[r - 1], code_field, r);
  rows.GOTO(place);
  return place;
}

NamedRowSlot find_or_append_unnamed(ARRAYSERVER& rows, std::uint32_t name_field, std::uint32_t code_field) {
  Quiet quiet(rows);
  rows.COMMIT();
  const Rows& data = rows.DATA();
  for (std::uint32_t r = 1; r <= data.size(); ++r) {
    if (blank_cell(data[r - 1], name_field)) {
      rows.GOTO(r);
      return {r, false};
    }
  }
  if (!rows.APPEND()) return {};
  const std::uint32_t r = rows.RECNO();
  set_code(rows.DATA()[r - 1], code_field, r);
  return {r, true};
}

std::size_t remove_unnamed_rows(ARRAYSERVER& rows, std::uint32_t name_field,
                                const std::function<void(std::uint32_t)>& removed) {
  Quiet quiet(rows);
  rows.COMMIT();
  std::size_t count = 0;
  for (std::uint32_t r = rows.RECCOUNT(); r >= 1; --r) {
    if (!blank_cell(rows.DATA()[r - 1], name_field)) continue;
    rows.GOTO(r);
    rows.DELETE();
    rows.PACK();
    ++count;
    if (removed) removed(r);
  }
  if (rows.RECCOUNT() > 0) rows.GOTO(1);
  return count;
}

std::uint32_t find_name_prefix(const ARRAYSERVER& rows, std::uint32_t name_field, std::string_view text) {
  const std::string key = TRUPPERXQ(trim(text));
  if (key.empty()) return 0;
  const Rows& data = rows.DATA();
  for (std::uint32_t r = 1; r <= data.size(); ++r) {
    const Row& row = data[r - 1];
    if (name_field > row.size()) continue;
    const auto* s = std::get_if<std::string>(&row[name_field - 1]);
    if (!s) continue;
    const std::string name = TRUPPERXQ(trim(*s));
    if (name.size() >= key.size() && name.compare(0, key.size(), key) == 0) return r;
  }
  return 0;
}

} // namespace zeva::maint
