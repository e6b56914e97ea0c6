#include "common/array_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <numeric>
#include <stdexcept>

#include "common/filter_expr.h"
#include "common/string_utils.h"

namespace zeva {

namespace {

std::atomic<bool> g_set_deleted{false};

// Restores the suspension count when an operation is left early (a filter or
// seek block that throws), so the clients are not silenced for good.
class SuspendGuard {
public:
  explicit SuspendGuard(ARRAYSERVER& s) : s_(s) { s_.SUSPENDNOTIFICATION(); }
  ~SuspendGuard() {
    if (active_) s_.RESETNOTIFICATION();
  }
  void release() {
    if (active_) {
      active_ = false;
      s_.RESETNOTIFICATION();
    }
  }

private:
  ARRAYSERVER& s_;
  bool active_ = true;
};

}  // namespace

bool SetDeleted() { return g_set_deleted.load(); }
bool SetDeleted(bool hide) { return g_set_deleted.exchange(hide); }

ARRAYSERVER::ARRAYSERVER(std::vector<FieldDesc> structure, Rows rows)
    : structure_(std::move(structure)), rows_(std::move(rows)) {
  defaults_.reserve(structure_.size());
  for (std::uint32_t i = 1; i <= structure_.size(); ++i) defaults_.push_back(DEFAULTVALUE(i));
  position_ = 1;
  if (!rows_.empty()) {
    buffer_ = rows_.front();
    buffer_is_row_ = false;
    eof_ = bof_ = false;
  } else {
    eof_ = bof_ = true;
  }
  marks_.assign(rows_.size(), false);
  hide_deleted_ = SetDeleted();
}

void ARRAYSERVER::RegisterClient(DataServerClient* client) {
  if (client && std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void ARRAYSERVER::UnRegisterClient(DataServerClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

std::optional<bool> ARRAYSERVER::NOTIFY(Notify kind, const std::string& description) {
  std::optional<bool> answer;
  if (suspension_ == 0) {
    const auto clients = clients_;  // a client may unregister while it is told
    for (DataServerClient* c : clients) {
      if (std::find(clients_.begin(), clients_.end(), c) == clients_.end()) continue;
      const auto a = c->NOTIFY(*this, kind, description);
      if (kind == Notify::IntentToMove && a.has_value()) {
        if (!*a) answer = false;
        else if (!answer.has_value()) answer = true;
      } else if (!answer.has_value()) {
        answer = a;
      }
    }
  }
  if (kind == Notify::IntentToMove && !answer.has_value()) answer = true;
  return answer;
}

ARRAYSERVER& ARRAYSERVER::SUSPENDNOTIFICATION() {
  if (suspension_ == INT16_MAX) throw std::overflow_error("notification suspension count overflow");
  ++suspension_;
  return *this;
}

ARRAYSERVER& ARRAYSERVER::RESETNOTIFICATION() {
  if (suspension_ == INT16_MIN) throw std::overflow_error("notification suspension count overflow");
  --suspension_;
  return *this;
}

bool ARRAYSERVER::consent() { return NOTIFY(Notify::IntentToMove).value_or(true); }

void ARRAYSERVER::commit_if_on_row() {
  if (eof_ || position_ < 1 || position_ > rows_.size()) return;
  if (!buffer_is_row_) {
    rows_[position_ - 1] = buffer_;
    buffer_is_row_ = true;  // the stored row now stands for the buffer
  }
}

void ARRAYSERVER::load_copy() {
  if (eof_ || position_ < 1 || position_ > rows_.size()) return;
  buffer_ = rows_[position_ - 1];
  buffer_is_row_ = false;
}

bool ARRAYSERVER::COMMIT() {
  commit_if_on_row();
  return true;
}

bool ARRAYSERVER::REFRESH() {
  if (!eof_ && position_ >= 1 && position_ <= rows_.size()) {
    buffer_is_row_ = true;
    NOTIFY(Notify::RecordChange);
  }
  return true;
}

bool ARRAYSERVER::CLOSE() {
  COMMIT();
  NOTIFY(Notify::Close);
  return true;
}

// ---- fields ---------------------------------------------------------------

std::uint32_t ARRAYSERVER::FIELDPOS(const FieldRef& field) const {
  const auto& v = field.value();
  if (const auto* n = std::get_if<long long>(&v))
    return *n >= 1 && static_cast<unsigned long long>(*n) <= structure_.size() ? static_cast<std::uint32_t>(*n) : 0;
  if (const auto* s = std::get_if<std::string>(&v)) {
    for (std::size_t i = 0; i < structure_.size(); ++i)
      if (structure_[i].name == *s) return static_cast<std::uint32_t>(i + 1);
    return 0;
  }
  const std::string sym = upper_ascii(std::get<Symbol>(v).name);
  for (std::size_t i = 0; i < structure_.size(); ++i)
    if (upper_ascii(structure_[i].name) == sym) return static_cast<std::uint32_t>(i + 1);
  return 0;
}

Usual ARRAYSERVER::DEFAULTVALUE(const FieldRef& field) const {
  const std::uint32_t pos = FIELDPOS(field);
  if (pos == 0) return Nil{};
  const std::string& t = structure_[pos - 1].type;
  if (t == "C" || t == "M") return std::string();
  if (t == "N") return 0.0;
  if (t == "D") return Date();
  if (t == "L") return false;
  return Nil{};
}

Row ARRAYSERVER::EMPTYROW() const {
  Row row;
  row.reserve(structure_.size());
  for (const auto& f : structure_) {
    if (f.type == "C") row.emplace_back(std::string(f.length, ' '));
    else if (f.type == "M") row.emplace_back(std::string());
    else if (f.type == "N") row.emplace_back(0.0);
    else if (f.type == "D") row.emplace_back(Date());
    else if (f.type == "L") row.emplace_back(false);
    else row.emplace_back(Nil{});
  }
  return row;
}

Usual ARRAYSERVER::FIELDGET(const FieldRef& field) const {
  const std::uint32_t pos = FIELDPOS(field);
  if (pos == 0 || eof_) return DEFAULTVALUE(field);
  const Row& r = buffer_is_row_ ? rows_[position_ - 1] : buffer_;
  return pos <= r.size() ? r[pos - 1] : Usual(Nil{});
}

bool ARRAYSERVER::FIELDVALIDATE(std::uint32_t pos, const Usual& value) const {
  if (pos == 0 || pos > structure_.size()) return false;
  if (is_nil(value)) return true;
  const std::string& t = structure_[pos - 1].type;
  if (t == "C" || t == "M") return is_text(value);
  if (t == "N") return is_number(value);
  if (t == "D") return is_date(value);
  if (t == "L") return is_logic(value);
  return true;
}

Usual ARRAYSERVER::FIELDPUT(const FieldRef& field, Usual value) {
  const std::uint32_t pos = FIELDPOS(field);
  if (pos == 0 || eof_ || !FIELDVALIDATE(pos, value)) return DEFAULTVALUE(field);
  Row& r = buffer_is_row_ ? rows_[position_ - 1] : buffer_;
  if (r.size() < pos) r.resize(pos);
  r[pos - 1] = value;
  NOTIFY(Notify::FieldChange, structure_[pos - 1].name);
  return value;
}

Usual ARRAYSERVER::FIELDGETFORMATTED(const FieldRef& field) const {
  const std::uint32_t pos = FIELDPOS(field);
  if (pos == 0 || eof_) return DEFAULTVALUE(field);
  const Usual v = FIELDGET(pos);
  const FieldDesc& f = structure_[pos - 1];
  if (const auto* d = std::get_if<double>(&v)) return STR(*d, static_cast<int>(f.length), static_cast<int>(f.decimals));
  if (const auto* b = std::get_if<bool>(&v)) return std::string(*b ? "T" : "F");
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (is_nil(v)) return std::string();
  return AsString(v);
}

std::uint32_t ARRAYSERVER::FIELDLEN(const FieldRef& field) const {
  const std::uint32_t pos = FIELDPOS(field);
  return pos ? structure_[pos - 1].length : 0;
}

std::string ARRAYSERVER::FIELDNAME(const FieldRef& field) const {
  const std::uint32_t pos = FIELDPOS(field);
  return pos ? structure_[pos - 1].name : std::string();
}

// ---- row edits ------------------------------------------------------------

bool ARRAYSERVER::APPEND() {
  if (!consent() || rows_.size() >= 65535) return false;
  commit_if_on_row();
  rows_.push_back(defaults_);
  marks_.push_back(false);
  position_ = static_cast<std::uint32_t>(rows_.size());
  eof_ = bof_ = false;
  buffer_is_row_ = true;
  NOTIFY(Notify::Append);
  return true;
}

bool ARRAYSERVER::DELETE() {
  if (!eof_ && position_ >= 1 && position_ <= rows_.size()) {
    marks_[position_ - 1] = true;
    NOTIFY(Notify::Delete);
  }
  return true;
}

bool ARRAYSERVER::RECALL() {
  if (!eof_ && position_ >= 1 && position_ <= rows_.size()) marks_[position_ - 1] = false;
  return true;
}

bool ARRAYSERVER::RECALLALL() {
  std::fill(marks_.begin(), marks_.end(), false);
  return true;
}

bool ARRAYSERVER::PACK() {
  if (eof_ || position_ < 1 || position_ > rows_.size()) return true;
  rows_.erase(rows_.begin() + (position_ - 1));
  marks_.erase(marks_.begin() + (position_ - 1));
  buffer_is_row_ = false;
  if (position_ > rows_.size()) {
    position_ = static_cast<std::uint32_t>(rows_.size());
    eof_ = bof_ = rows_.empty();
  } else {
    eof_ = bof_ = false;
  }
  REFRESH();
  NOTIFY(Notify::FileChange);
  return true;
}

bool ARRAYSERVER::DELETED() const {
  return !eof_ && position_ >= 1 && position_ <= marks_.size() && marks_[position_ - 1];
}

bool ARRAYSERVER::IsDeleted(std::uint32_t recno) const {
  return recno >= 1 && recno <= marks_.size() && marks_[recno - 1];
}

std::uint32_t ARRAYSERVER::RECNO(std::uint32_t recno) {
  GOTO(recno);
  return position_;
}

// ---- moves ----------------------------------------------------------------

bool ARRAYSERVER::hidden(std::uint32_t recno) {
  if (recno < 1 || recno > rows_.size()) return false;
  if (hide_deleted_ && marks_[recno - 1]) return true;
  if (filter_active_ && filter_) {
    // The block reads the tested row at RECNO().
    const std::uint32_t saved = position_;
    position_ = recno;
    const bool accepted = filter_(*this, rows_);
    position_ = saved;
    return !accepted;
  }
  return false;
}

void ARRAYSERVER::forward_one_suspended() {
  SuspendGuard guard(*this);
  GOFORWARD(1);
}

ARRAYSERVER& ARRAYSERVER::GOFORWARD(long long n) {
  const long long count = static_cast<long long>(rows_.size());
  long long pos = position_;
  if (!hide_deleted_ && !filter_active_) {
    pos += n;
    if (pos > count) {
      pos = count + 1;
      eof_ = true;
    }
    position_ = static_cast<std::uint32_t>(pos);
    return *this;
  }
  for (long long step = 0; step < n; ++step) {
    ++pos;
    while (pos <= count && hidden(static_cast<std::uint32_t>(pos))) ++pos;
    if (pos > count) {
      pos = count + 1;
      eof_ = true;
      break;
    }
  }
  position_ = static_cast<std::uint32_t>(pos);
  return *this;
}

ARRAYSERVER& ARRAYSERVER::GOBACKWARD(long long n) {
  const long long count = static_cast<long long>(rows_.size());
  long long pos = position_;
  if (!hide_deleted_ && !filter_active_) {
    pos += n;
    if (pos < 1) {
      pos = 1;
      bof_ = true;
    }
    position_ = static_cast<std::uint32_t>(pos);
    return *this;
  }
  const long long start = pos;
  const long long steps = n < 0 ? -n : n;
  for (long long step = 0; step < steps; ++step) {
    --pos;
    while (pos > 0 && hidden(static_cast<std::uint32_t>(pos))) --pos;
    if (pos <= 0) {
      // Ran out of visible rows: back to where the move started.
      position_ = static_cast<std::uint32_t>(start);
      if (start > count) {
        eof_ = true;
      } else if (hidden(static_cast<std::uint32_t>(start))) {
        if (start < count) {
          GOFORWARD(1);
        } else {
          position_ = static_cast<std::uint32_t>(count + 1);
          eof_ = true;
        }
      }
      bof_ = true;
      return *this;
    }
  }
  position_ = static_cast<std::uint32_t>(pos);
  return *this;
}

void ARRAYSERVER::skip_hidden_from_top() {
  position_ = 1;
  eof_ = bof_ = false;
  if (hidden(1)) forward_one_suspended();
}

bool ARRAYSERVER::GOTOP() {
  if (rows_.empty() || !consent()) return true;
  commit_if_on_row();
  skip_hidden_from_top();
  load_copy();
  NOTIFY(Notify::GoTop);
  return true;
}

bool ARRAYSERVER::GOBOTTOM() {
  if (rows_.empty() || !consent()) return true;
  commit_if_on_row();
  position_ = static_cast<std::uint32_t>(rows_.size());
  eof_ = bof_ = false;
  if (hidden(position_)) {
    SuspendGuard guard(*this);
    GOBACKWARD(-1);
  }
  load_copy();
  NOTIFY(Notify::GoBottom);
  return true;
}

bool ARRAYSERVER::GOTO(std::uint32_t recno) {
  if (rows_.empty() || !consent()) return true;
  commit_if_on_row();
  if (recno == 0) {
    position_ = 1;
    bof_ = true;
    buffer_ = rows_.front();
    buffer_is_row_ = false;
  } else if (recno > rows_.size()) {
    position_ = static_cast<std::uint32_t>(rows_.size() + 1);
    eof_ = true;
  } else {
    position_ = recno;
    eof_ = bof_ = false;
    load_copy();
  }
  NOTIFY(Notify::RecordChange);
  return true;
}

bool ARRAYSERVER::SKIP(long long n) {
  if (!rows_.empty() && consent()) {
    commit_if_on_row();
    eof_ = bof_ = false;
    if (n == 0) REFRESH();
    else if (n > 0) GOFORWARD(n);
    else GOBACKWARD(n);
  }
  load_copy();
  NOTIFY(Notify::RecordChange);
  return true;
}

bool ARRAYSERVER::SETDELETED(bool hide) {
  hide_deleted_ = hide;
  GOTOP();
  NOTIFY(Notify::FileChange);
  return hide_deleted_;
}

bool ARRAYSERVER::SETFILTER(FilterBlock block, std::string text) {
  if (rows_.empty() || !consent()) return filter_active_;
  {
    SuspendGuard guard(*this);
    commit_if_on_row();
    filter_ = std::move(block);
    filter_text_ = std::move(text);
    filter_active_ = true;
    skip_hidden_from_top();
    load_copy();
  }
  NOTIFY(Notify::GoTop);
  return filter_active_;
}

bool ARRAYSERVER::CLEARFILTER() {
  if (rows_.empty() || !consent()) return !filter_active_;
  {
    SuspendGuard guard(*this);
    commit_if_on_row();
    filter_ = nullptr;
    filter_text_.clear();
    filter_active_ = false;
    skip_hidden_from_top();
    load_copy();
  }
  NOTIFY(Notify::GoTop);
  return !filter_active_;
}

std::string ARRAYSERVER::FILTER(const std::string& text) {
  const FilterExpr expr = FilterExpr::compile(text, structure_);  // throws before anything changes
  SETFILTER([expr](ARRAYSERVER& s, const Rows& rows) {
    const std::uint32_t r = s.RECNO();
    if (r < 1 || r > rows.size()) return false;
    return expr.test(rows[r - 1]);
  }, text);
  return filter_text_;
}

std::string ARRAYSERVER::FILTER(FilterBlock block) {
  SETFILTER(std::move(block), std::string());
  return filter_text_;
}

bool ARRAYSERVER::SEEK(const Usual& value) {
  return SEEK(SeekBlock([&value](const Row& row) {
    return !row.empty() && usual_equal_nonexact(row.front(), value);
  }));
}

bool ARRAYSERVER::SEEK(const SeekBlock& test) {
  if (rows_.empty() || !consent()) return !eof_;
  commit_if_on_row();
  const std::size_t count = rows_.size();
  std::size_t found = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (test(rows_[i])) {
      found = i + 1;
      break;
    }
  }
  if (found) {
    std::size_t pos = found;
    while (pos <= count && hidden(static_cast<std::uint32_t>(pos))) ++pos;
    if (pos > count) {
      position_ = static_cast<std::uint32_t>(count + 1);
      eof_ = true;
    } else {
      position_ = static_cast<std::uint32_t>(pos);
      eof_ = bof_ = false;
      load_copy();
    }
  } else {
    position_ = static_cast<std::uint32_t>(count + 1);
    eof_ = true;
  }
  NOTIFY(Notify::RecordChange);
  return !eof_;
}

bool ARRAYSERVER::SORT(const FieldRef& field) {
  if (rows_.empty() || !consent()) return true;
  const std::uint32_t pos = FIELDPOS(field);
  if (pos == 0) return true;
  {
    SuspendGuard guard(*this);
    commit_if_on_row();
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto key = [&](std::size_t i) -> const Usual& {
      static const Usual nil{Nil{}};
      return pos <= rows_[i].size() ? rows_[i][pos - 1] : nil;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare_usual(key(a), key(b)) < 0; });
    Rows sorted;
    sorted.reserve(rows_.size());
    std::vector<bool> marks;
    marks.reserve(rows_.size());
    for (std::size_t i : order) {
      sorted.push_back(std::move(rows_[i]));
      marks.push_back(marks_[i]);
    }
    rows_ = std::move(sorted);
    marks_ = std::move(marks);
    buffer_is_row_ = false;
    skip_hidden_from_top();
    load_copy();
  }
  NOTIFY(Notify::GoTop);
  return true;
}

// ---- transfers --------------------------------------------------------------

void ARRAYSERVER::BeginTransfer() {
  NOTIFY(Notify::IntentToMove);
  SUSPENDNOTIFICATION();
}

void ARRAYSERVER::EndTransfer(bool imported) {
  RESETNOTIFICATION();
  if (imported) {
    if (!rows_.empty()) {
      position_ = static_cast<std::uint32_t>(rows_.size());
      eof_ = bof_ = false;
      buffer_is_row_ = true;
    } else {
      eof_ = bof_ = true;
    }
  }
  NOTIFY(Notify::FileChange);
}

void ARRAYSERVER::AppendImported(Row row) {
  rows_.push_back(std::move(row));
  marks_.push_back(false);
}

}  // namespace zeva
