// Fiscal date arithmetic.
#include <gtest/gtest.h>

#include <functional>

#include "common/fiscal_date.h"

using namespace zeva;

namespace {

Date D(int y, int m, int d) { return Date::from_ymd(y, m, d); }

// A case label, the FT_DATE call under check, and the period it must return.
struct PeriodCase {
  const char* what;
  std::function<FiscalPeriod(const FT_DATE&)> call;
  FiscalPeriod expected;
};

// Dates are compared as DTOS text so that a failure prints readable values.
void check(const FT_DATE& f, const std::vector<PeriodCase>& cases) {
  for (const auto& c : cases) {
    const FiscalPeriod p = c.call(f);
    EXPECT_EQ(p.label, c.expected.label) << c.what;
    EXPECT_EQ(DTOS(p.first), DTOS(c.expected.first)) << c.what;
    EXPECT_EQ(DTOS(p.last), DTOS(c.expected.last)) << c.what;
  }
}

}  // namespace

// MADD keeps the day but clamps it to the target month's last day (Jan 31 + 1 gives Feb 28, or Feb
// 29 in 2024). The month-end flag only matters when the start is itself a month's last day.
TEST(FiscalDate, MonthAddition) {
  FT_DATE f;
  struct Case {
    Date from;
    double months;
    bool month_end;
    Date expected;
  } cases[] = {
      {D(2023, 1, 31), 1, false, D(2023, 2, 28)},
      {D(2024, 1, 31), 1, false, D(2024, 2, 29)},
      {D(2023, 2, 28), 1, false, D(2023, 3, 28)},
      {D(2023, 2, 28), 1, true, D(2023, 3, 31)},
      {D(2023, 2, 27), 1, true, D(2023, 3, 27)},  // not a month end: the flag does not hold
      {D(2023, 3, 31), -1, false, D(2023, 2, 28)},
      {D(2023, 1, 15), 13, false, D(2024, 2, 15)},
      {D(2023, 1, 15), 0, false, D(2023, 1, 15)},
      {D(2023, 1, 15), -13, false, D(2021, 12, 15)},
      {D(2023, 12, 31), 2.9, false, D(2024, 2, 29)},  // whole months only
  };
  // 2.9 months counts as 2: Dec 31 2023 + 2 clamps to Feb 29 2024.
  for (const auto& c : cases) EXPECT_EQ(DTOS(f.MADD(c.from, c.months, c.month_end)), DTOS(c.expected)) << DTOS(c.from) << " " << c.months;
}

TEST(FiscalDate, WeekStartsAndLimits) {
  FT_DATE f;
  struct Case {
    Date d;
    bool end;
    Date expected;
  } cases[] = {
      {D(2023, 4, 1), false, D(2023, 4, 2)},    // Saturday start -> next Sunday
      {D(2023, 3, 31), true, D(2023, 4, 1)},    // Friday end -> Saturday
      {D(2023, 3, 1), false, D(2023, 2, 26)},   // Wednesday start -> back to Sunday
      {D(2023, 2, 28), true, D(2023, 2, 25)},   // Tuesday end -> Saturday before
  };
  for (const auto& c : cases) EXPECT_EQ(DTOS(f.ACCTADJ(c.d, c.end)), DTOS(c.expected)) << DTOS(c.d);
  // An end adjusted from a day and the start adjusted from the next day always meet.
  for (Date d = D(2023, 1, 1); d < D(2023, 1, 15); d = d + 1) EXPECT_EQ(f.ACCTADJ(d, true) + 1, f.ACCTADJ(d + 1, false));

  FT_DATE monday;
  // nullopt keeps the year start and sets the week start to 2. A Sunday is then 6 days into the
  // week, against 0 with the default 1.
  monday.CNFG(std::nullopt, 2);
  EXPECT_EQ(monday.DAYTOBOW(D(2023, 6, 18)), 6);  // a Sunday
  EXPECT_EQ(f.DAYTOBOW(D(2023, 6, 18)), 0);
}

TEST(FiscalDate, CalendarYearPeriods) {
  FT_DATE f;
  check(f, {
               {"ACCTYEAR mid-year", [](auto& f) { return f.ACCTYEAR(D(2023, 6, 15)); }, {"2023", D(2023, 1, 1), D(2023, 12, 30)}},
               {"ACCTYEAR last day", [](auto& f) { return f.ACCTYEAR(D(2023, 12, 31)); }, {"2024", D(2023, 12, 31), D(2024, 12, 28)}},
               {"ACCTMONTH 31 Mar", [](auto& f) { return f.ACCTMONTH(D(2023, 3, 31)); }, {"202303", D(2023, 2, 26), D(2023, 4, 1)}},
               {"ACCTMONTH 1 Apr", [](auto& f) { return f.ACCTMONTH(D(2023, 4, 1)); }, {"202303", D(2023, 2, 26), D(2023, 4, 1)}},
               {"ACCTMONTH number 2", [](auto& f) { return f.ACCTMONTH(D(2023, 1, 1), 2); }, {"202302", D(2023, 1, 29), D(2023, 2, 25)}},
               {"ACCTQTR", [](auto& f) { return f.ACCTQTR(D(2023, 6, 15)); }, {"202302", D(2023, 4, 2), D(2023, 7, 1)}},
               {"ACCTWEEK", [](auto& f) { return f.ACCTWEEK(D(2023, 6, 15)); }, {"202324", D(2023, 6, 11), D(2023, 6, 17)}},
               {"ACCTWEEK 53 -> 52", [](auto& f) { return f.ACCTWEEK(D(2023, 6, 15), 53); }, {"202352", D(2023, 12, 24), D(2023, 12, 30)}},
               {"WEEK 1 Jan", [](auto& f) { return f.WEEK(D(2023, 1, 1)); }, {"202301", D(2023, 1, 1), D(2023, 1, 7)}},
               {"WEEK 31 Dec", [](auto& f) { return f.WEEK(D(2023, 12, 31)); }, {"202353", D(2023, 12, 31), D(2023, 12, 31)}},
               {"WEEK 99", [](auto& f) { return f.WEEK(D(2023, 6, 1), 99); }, {"202353", D(2023, 12, 31), D(2023, 12, 31)}},
               {"MONTH 0 -> 12", [](auto& f) { return f.MONTH(D(2023, 6, 1), 0); }, {"202312", D(2023, 12, 1), D(2023, 12, 31)}},
               {"QTR -1 -> 4", [](auto& f) { return f.QTR(D(2023, 6, 1), -1); }, {"202304", D(2023, 10, 1), D(2023, 12, 31)}},
           });
}

TEST(FiscalDate, YearFromFirstApril) {
  FT_DATE f;
  // CNFG accepts DD.MM.YYYY and answers YYYY.MM.DD along with the week start.
  EXPECT_EQ(f.CNFG(std::string("01.04.2023")), (std::pair<std::string, int>{"2023.04.01", 1}));
  check(f, {
               {"YEAR Jun", [](auto& f) { return f.YEAR(D(2023, 6, 15)); }, {"2024", D(2023, 4, 1), D(2024, 3, 31)}},
               {"YEAR Feb", [](auto& f) { return f.YEAR(D(2023, 2, 10)); }, {"2023", D(2022, 4, 1), D(2023, 3, 31)}},
               {"MONTH", [](auto& f) { return f.MONTH(D(2023, 6, 15)); }, {"202403", D(2023, 6, 1), D(2023, 6, 30)}},
               {"MONTH 10", [](auto& f) { return f.MONTH(D(2023, 6, 15), 10); }, {"202410", D(2024, 1, 1), D(2024, 1, 31)}},
               {"MONTH 13", [](auto& f) { return f.MONTH(D(2023, 6, 15), 13); }, {"202412", D(2024, 3, 1), D(2024, 3, 31)}},
               {"MONTH of January", [](auto& f) { return f.MONTH(D(2024, 1, 20)); }, {"202410", D(2024, 1, 1), D(2024, 1, 31)}},
               {"QTR", [](auto& f) { return f.QTR(D(2024, 2, 10)); }, {"202404", D(2024, 1, 1), D(2024, 3, 31)}},
               {"QTR 3", [](auto& f) { return f.QTR(D(2023, 6, 15), 3); }, {"202403", D(2023, 10, 1), D(2023, 12, 31)}},
               {"WEEK first day", [](auto& f) { return f.WEEK(D(2023, 4, 1)); }, {"202401", D(2023, 4, 1), D(2023, 4, 1)}},
               {"WEEK second", [](auto& f) { return f.WEEK(D(2023, 4, 2)); }, {"202402", D(2023, 4, 2), D(2023, 4, 8)}},
               {"WEEK highest", [](auto& f) { return f.WEEK(D(2023, 4, 2), 60); }, {"202454", D(2024, 3, 31), D(2024, 3, 31)}},
           });
  const FiscalDay day = f.DAYOFYR(D(2023, 6, 15));
  // The element is the label year plus the day number: 30 + 31 + 15 = 76 for June 15.
  EXPECT_EQ(std::get<std::string>(day.element), "2024076");
  const FiscalDay numbered = f.DAYOFYR(D(2023, 6, 15), 400);
  // Day 400 gives the year's last day, Mar 31 2024.
  EXPECT_EQ(DTOS(std::get<Date>(numbered.element)), "20240331");
  EXPECT_EQ(DTOS(numbered.first), "20230401");
  const FiscalDay acct = f.DAYOFYR(D(2023, 6, 15), std::nullopt, true);
  EXPECT_EQ(DTOS(acct.first), "20230402");  // the accounting year starts on the Sunday
  // The accounting year starts a day later, so June 15 is day 75.
  EXPECT_EQ(std::get<std::string>(acct.element), "2024075");
}

TEST(FiscalDate, YearStartingMidMonthContainsTheDate) {
  FT_DATE f;
  // The year starts mid-month: fiscal months run from the 15th to the 14th, and each period must
  // contain the asked date.
  f.CNFG(std::string("2023.04.15"));
  check(f, {
               {"YEAR before the start day", [](auto& f) { return f.YEAR(D(2023, 4, 10)); }, {"2023", D(2022, 4, 15), D(2023, 4, 14)}},
               {"YEAR on the start day", [](auto& f) { return f.YEAR(D(2023, 4, 15)); }, {"2024", D(2023, 4, 15), D(2024, 4, 14)}},
               {"MONTH before the start day", [](auto& f) { return f.MONTH(D(2023, 4, 10)); }, {"202312", D(2023, 3, 15), D(2023, 4, 14)}},
               {"MONTH after it", [](auto& f) { return f.MONTH(D(2023, 5, 20)); }, {"202402", D(2023, 5, 15), D(2023, 6, 14)}},
               {"QTR", [](auto& f) { return f.QTR(D(2023, 7, 14)); }, {"202401", D(2023, 4, 15), D(2023, 7, 14)}},
           });
  // Every day of a year lies in exactly the month and week the methods answer.
  FT_DATE end_of_month;
  // Starting on January 31 forces months that cannot all start on the 31st. The loop checks that
  // every day of one year falls inside the year, month and week returned for it.
  end_of_month.CNFG(std::string("31.01.2023"));
  for (Date d = D(2023, 1, 31); d < D(2024, 1, 31); d = d + 1) {
    const FiscalPeriod y = end_of_month.YEAR(d), m = end_of_month.MONTH(d), w = end_of_month.WEEK(d);
    ASSERT_TRUE(y.first <= d && d <= y.last) << DTOS(d);
    ASSERT_TRUE(m.first <= d && d <= m.last) << DTOS(d);
    ASSERT_TRUE(w.first <= d && d <= w.last) << DTOS(d);
  }
}

TEST(FiscalDate, Settings) {
  FT_DATE f;
  // With no arguments, CNFG only reports the settings: the default start 1980.01.01 and week start
  // 1.
  EXPECT_EQ(f.CNFG(), (std::pair<std::string, int>{"1980.01.01", 1}));
  // CNFG returns the settings in force after the call. Here 8 leaves the week start at 1, while 7
  // is taken next.
  EXPECT_EQ(f.CNFG(std::string("29.02.2024"), 8), (std::pair<std::string, int>{"2024.02.28", 1}));
  EXPECT_EQ(f.CNFG(std::string("31.02.2024"), 7), (std::pair<std::string, int>{"2024.02.28", 7}));
  // An unreadable date and a week start of 0 change neither setting.
  EXPECT_EQ(f.CNFG(std::string("nonsense"), 0), (std::pair<std::string, int>{"2024.02.28", 7}));
  // Left out, a date means today.
  EXPECT_EQ(DTOS(f.MADD()), DTOS(Date::today()));
}
