#pragma once
// FT_DATE: periods of a business year that may start on any day, with weeks
// that may start on any weekday: fiscal year, quarter, month, week and day of
// the year, the accounting forms of these whose limits are moved to whole
// weeks, and adding whole months to a date. Each object has its own settings.
//
// A date argument left out (or empty) means today. Period numbers outside their
// range, zero and negative ones included, become the highest number of the range.
// A fiscal year always contains the date it is asked for, also when it starts
// on a day other than the first of its month; months and quarters likewise.
#include <optional>
#include <string>
#include <utility>

#include "common/usual.h"

namespace zeva {

// A period: its label, first day and last day.
struct FiscalPeriod {
  std::string label;
  Date first;
  Date last;
  bool operator==(const FiscalPeriod&) const = default;
};

// DAYOFYR's answer: the label, or the date of the asked day number, and the year.
struct FiscalDay {
  Usual element;  // text label, or the Date of a given day number
  Date first;
  Date last;
};

class FT_DATE {
public:
  FT_DATE() = default;

  // Fiscal-year start as a date text (its month and day count; 29 February is
  // stored as 28 February), first day of the week 1 (Sunday) to 7 (Saturday).
  // Invalid values leave the setting as it was. Answers {start "yyyy.mm.dd", day}.
  std::pair<std::string, int> CNFG(const std::optional<std::string>& start = std::nullopt,
                                   std::optional<int> first_day_of_week = std::nullopt);

  int DAYTOBOW(std::optional<Date> date = std::nullopt) const;  // 0..6
  Date MADD(std::optional<Date> date = std::nullopt, double months = 0, bool month_end = false) const;

  FiscalPeriod YEAR(std::optional<Date> date = std::nullopt) const;
  FiscalPeriod MONTH(std::optional<Date> date = std::nullopt, std::optional<int> month = std::nullopt) const;
  FiscalPeriod QTR(std::optional<Date> date = std::nullopt, std::optional<int> quarter = std::nullopt) const;
  FiscalPeriod WEEK(std::optional<Date> date = std::nullopt, std::optional<int> week = std::nullopt) const;
  FiscalDay DAYOFYR(std::optional<Date> date = std::nullopt, std::optional<int> day = std::nullopt,
                    bool accounting = false) const;

  Date ACCTADJ(std::optional<Date> date = std::nullopt, bool end = false) const;
  FiscalPeriod ACCTYEAR(std::optional<Date> date = std::nullopt) const;
  FiscalPeriod ACCTMONTH(std::optional<Date> date = std::nullopt, std::optional<int> month = std::nullopt) const;
  FiscalPeriod ACCTQTR(std::optional<Date> date = std::nullopt, std::optional<int> quarter = std::nullopt) const;
  FiscalPeriod ACCTWEEK(std::optional<Date> date = std::nullopt, std::optional<int> week = std::nullopt) const;

private:
  FiscalPeriod acct_period(Date d, std::optional<int> number, bool quarters) const;
  int fiscal_month(const FiscalPeriod& year, Date d) const;

  int start_month_ = 1;
  int start_day_ = 1;
  int start_year_ = 1980;  // only for the text CNFG answers
  int first_dow_ = 1;
};

}  // namespace zeva
