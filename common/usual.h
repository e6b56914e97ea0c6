#pragma once
// Dynamic field values of the in-memory data servers: nil, text, number, date or
// logical, as a table field holds them. Texts are UTF-8.
#include <cstdint>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zeva {

// A calendar date (proleptic Gregorian) or the empty date. Stored as a day number
// so that date + n and date - date are plain integer arithmetic.
class Date {
public:
  Date() = default;                                 // the empty date
  static Date from_ymd(int year, int month, int day);  // empty when not a valid date
  static Date from_days(std::int32_t days) { Date d; d.days_ = days; d.valid_ = true; return d; }
  static Date today();

  bool empty() const { return !valid_; }
  int year() const;
  int month() const;
  int day() const;
  int dow() const;  // 1 = Sunday ... 7 = Saturday; 0 for the empty date
  std::int32_t days() const { return days_; }  // days since 1970-01-01

  Date operator+(std::int32_t n) const { return valid_ ? from_days(days_ + n) : Date(); }
  Date operator-(std::int32_t n) const { return valid_ ? from_days(days_ - n) : Date(); }
  std::int32_t operator-(const Date& o) const { return days_ - o.days_; }
  bool operator==(const Date& o) const { return valid_ == o.valid_ && (!valid_ || days_ == o.days_); }
  // The empty date sorts before every date.
  std::strong_ordering operator<=>(const Date& o) const {
    if (valid_ != o.valid_) return valid_ ? std::strong_ordering::greater : std::strong_ordering::less;
    return valid_ ? days_ <=> o.days_ : std::strong_ordering::equal;
  }

  static bool leap_year(int year);
  static int days_in_month(int year, int month);

private:
  std::int32_t days_ = 0;
  bool valid_ = false;
};

// Eight digits year, month, day ("20230415"); eight blanks for the empty date.
std::string DTOS(const Date& d);
// "dd.mm.yyyy", the programs' date format; blanks for the empty date.
std::string DTOC(const Date& d);
// Reads a date text: "dd.mm.yyyy" (also with "/" or "-"), "yyyy.mm.dd" and the
// eight-digit "yyyymmdd". Anything else, blanks included, gives the empty date.
Date CTOD(std::string_view text);

struct Nil {
  bool operator==(const Nil&) const { return true; }
};

using Usual = std::variant<Nil, std::string, double, bool, Date>;

inline bool is_nil(const Usual& u) { return std::holds_alternative<Nil>(u); }
inline bool is_text(const Usual& u) { return std::holds_alternative<std::string>(u); }
inline bool is_number(const Usual& u) { return std::holds_alternative<double>(u); }
inline bool is_logic(const Usual& u) { return std::holds_alternative<bool>(u); }
inline bool is_date(const Usual& u) { return std::holds_alternative<Date>(u); }

// Number to text right-aligned in `width` characters with `decimals` decimals,
// rounded half away from zero; asterisks when the number does not fit.
std::string STR(double value, int width, int decimals);
// Leading number of a text: blanks, sign, digits, one point; 0 when none.
double VAL(std::string_view text);

// Text form of any value: texts as they are, numbers without trailing zeros after
// the point, dates as DTOC, logicals ".T."/".F.", nil as "NIL".
std::string AsString(const Usual& u);

// Comparisons of the data servers: values of one type compare by their natural
// order (texts bytewise, FALSE before TRUE); values of different types order by
// type (nil, text, number, logical, date) so that sorting mixed data is defined.
std::weak_ordering compare_usual(const Usual& a, const Usual& b);

// The runtime's non-exact equality: a text equals another when it begins with it
// (an empty right side matches every text); other values must be equal.
bool usual_equal_nonexact(const Usual& left, const Usual& right);

// One field of a data server's structure: name, type letter ("C", "N", "D", "L"
// or "M"), length and decimals.
struct FieldDesc {
  std::string name;
  std::string type;
  std::uint32_t length = 0;
  std::uint32_t decimals = 0;
};

using Row = std::vector<Usual>;
using Rows = std::vector<Row>;

}  // namespace zeva
