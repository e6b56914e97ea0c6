#include "common/fiscal_date.h"

#include <cmath>
#include <cstdio>

namespace zeva {

namespace {

Date or_today(std::optional<Date> d) { return d && !d->empty() ? *d : Date::today(); }

std::string digits(int value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

Date first_of_month(Date d) { return Date::from_ymd(d.year(), d.month(), 1); }
Date last_of_month(Date d) { return Date::from_ymd(d.year(), d.month(), Date::days_in_month(d.year(), d.month())); }

int clamp_number(std::optional<int> n, int count) { return *n < 1 || *n > count ? count : *n; }

}  // namespace

std::pair<std::string, int> FT_DATE::CNFG(const std::optional<std::string>& start, std::optional<int> first_day) {
  if (start) {
    const Date d = CTOD(*start);
    if (!d.empty()) {
      start_year_ = d.year();
      start_month_ = d.month();
      start_day_ = d.month() == 2 && d.day() == 29 ? 28 : d.day();
    }
  }
  if (first_day && *first_day >= 1 && *first_day <= 7) first_dow_ = *first_day;
  return {digits(start_year_, 4) + "." + digits(start_month_, 2) + "." + digits(start_day_, 2), first_dow_};
}

int FT_DATE::DAYTOBOW(std::optional<Date> date) const {
  int k = or_today(date).dow() - first_dow_;
  if (k < 0) k += 7;
  return k;
}

Date FT_DATE::MADD(std::optional<Date> date, double months, bool month_end) const {
  const Date d = or_today(date);
  const int offset = d.day() - 1;
  Date w = first_of_month(d);
  const bool to_end = month_end && d == last_of_month(d);
  const long long steps = static_cast<long long>(std::trunc(std::fabs(months)));
  for (long long i = 0; i < steps; ++i) w = first_of_month(months > 0 ? w + 31 : w - 1);
  const Date last = last_of_month(w);
  if (to_end) return last;
  const Date r = w + offset;
  return r < last ? r : last;
}

FiscalPeriod FT_DATE::YEAR(std::optional<Date> date) const {
  const Date d = or_today(date);
  // The year that contains the date: it starts on or before it.
  int y = d.year();
  if (d.month() < start_month_ || (d.month() == start_month_ && d.day() < start_day_)) --y;
  FiscalPeriod p;
  p.first = Date::from_ymd(y, start_month_, start_day_);
  p.last = MADD(p.first, 12) - 1;
  p.label = digits(p.last.year(), 4);
  return p;
}

int FT_DATE::fiscal_month(const FiscalPeriod& year, Date d) const {
  for (int m = 1; m < 12; ++m)
    if (d < MADD(year.first, m)) return m;
  return 12;
}

FiscalPeriod FT_DATE::MONTH(std::optional<Date> date, std::optional<int> month) const {
  Date d = or_today(date);
  const FiscalPeriod y = YEAR(d);
  if (month) d = MADD(y.first, clamp_number(month, 12) - 1);
  const int m = fiscal_month(y, d);
  return {y.label + digits(m, 2), MADD(y.first, m - 1), MADD(y.first, m) - 1};
}

FiscalPeriod FT_DATE::QTR(std::optional<Date> date, std::optional<int> quarter) const {
  Date d = or_today(date);
  const FiscalPeriod y = YEAR(d);
  if (quarter) d = MADD(y.first, 3 * (clamp_number(quarter, 4) - 1));
  const int index = (fiscal_month(y, d) - 1) / 3;
  return {y.label + digits(index + 1, 2), MADD(y.first, 3 * index), MADD(y.first, 3 * index + 3) - 1};
}

FiscalPeriod FT_DATE::WEEK(std::optional<Date> date, std::optional<int> week) const {
  Date d = or_today(date);
  const FiscalPeriod y = YEAR(d);
  const Date grid = y.first - DAYTOBOW(y.first);
  if (week) {
    const int count = (y.last - grid) / 7 + 1;
    d = grid + 7 * (clamp_number(week, count) - 1);
  }
  const Date end = d + (6 - DAYTOBOW(d));
  const Date start = end - 6;
  return {y.label + digits((end - grid) / 7 + 1, 2), start < y.first ? y.first : start, end < y.last ? end : y.last};
}

FiscalDay FT_DATE::DAYOFYR(std::optional<Date> date, std::optional<int> day, bool accounting) const {
  const Date d = or_today(date);
  const FiscalPeriod y = accounting ? ACCTYEAR(d) : YEAR(d);
  FiscalDay r{Usual(), y.first, y.last};
  if (day) {
    const int count = (y.last - y.first) + 1;
    r.element = y.first + (clamp_number(day, count) - 1);
  } else {
    r.element = y.label + digits((d - y.first) + 1, 3);
  }
  return r;
}

Date FT_DATE::ACCTADJ(std::optional<Date> date, bool end) const {
  const Date d = or_today(date);
  const int k = DAYTOBOW(d);
  // A start moves to the nearer week start; an end to the day before one. The
  // thresholds make an end and the start of the next day agree.
  if (!end) return k > 3 ? d + (7 - k) : d - k;
  return (k > 2 ? d + (7 - k) : d - k) - 1;
}

FiscalPeriod FT_DATE::ACCTYEAR(std::optional<Date> date) const {
  const Date d = or_today(date);
  FiscalPeriod y = YEAR(d);
  int number = std::stoi(y.label);
  Date first = ACCTADJ(y.first), last = ACCTADJ(y.last, true);
  if (d < first) {
    y = YEAR(MADD(d, -1));
    --number;
    first = ACCTADJ(y.first);
    last = ACCTADJ(y.last, true);
  } else if (d > last) {
    y = YEAR(MADD(d, 1));
    ++number;
    first = ACCTADJ(y.first);
    last = ACCTADJ(y.last, true);
  }
  return {digits(number, 4), first, last};
}

FiscalPeriod FT_DATE::acct_period(Date d, std::optional<int> number, bool quarters) const {
  const int count = quarters ? 4 : 12;
  const auto period = [&](Date x, std::optional<int> n) { return quarters ? QTR(x, n) : MONTH(x, n); };
  FiscalPeriod p = period(d, std::nullopt);
  int year = std::stoi(p.label.substr(0, 4));
  int pn = std::stoi(p.label.substr(4, 2));
  Date first = ACCTADJ(p.first), last = ACCTADJ(p.last, true);
  if (d < first) {
    d = MADD(d, -1);
    p = period(d, std::nullopt);
    if (--pn < 1) pn = count, --year;
    first = ACCTADJ(p.first);
    last = ACCTADJ(p.last, true);
  } else if (d > last) {
    d = MADD(d, 1);
    p = period(d, std::nullopt);
    if (++pn > count) pn = 1, ++year;
    first = ACCTADJ(p.first);
    last = ACCTADJ(p.last, true);
  }
  if (number) {
    p = period(d, clamp_number(number, count));
    year = std::stoi(p.label.substr(0, 4));
    pn = std::stoi(p.label.substr(4, 2));
    first = ACCTADJ(p.first);
    last = ACCTADJ(p.last, true);
  }
  return {digits(year, 4) + digits(pn, 2), first, last};
}

FiscalPeriod FT_DATE::ACCTMONTH(std::optional<Date> date, std::optional<int> month) const {
  return acct_period(or_today(date), month, false);
}

FiscalPeriod FT_DATE::ACCTQTR(std::optional<Date> date, std::optional<int> quarter) const {
  return acct_period(or_today(date), quarter, true);
}

FiscalPeriod FT_DATE::ACCTWEEK(std::optional<Date> date, std::optional<int> week) const {
  Date d = or_today(date);
  const FiscalPeriod y = ACCTYEAR(d);
  if (week) {
    const int count = (y.last - y.first) / 7 + 1;
    d = y.first + 7 * (clamp_number(week, count) - 1);
  }
  const Date end = d + (6 - DAYTOBOW(d));
  return {y.label + digits((d - y.first) / 7 + 1, 2), end - 6, end};
}

}  // namespace zeva
