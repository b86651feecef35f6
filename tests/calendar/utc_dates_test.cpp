#include "calendar/utc_dates.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dvr::calendar {
namespace {

// Zeller's weekday must agree with the day count for every day the calendar can show (1970-01-01
// was a Thursday), and the day count must turn back into the same date.
TEST(UtcDates, ZellerAndDayCountAgreeOnEveryShowableDay) {
  for (int year = 1902; year <= 2038; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= getDayCountOfMonth(year, month); ++day) {
        const int64_t days = daysFromCivil(year, month, day);
        const int weekday = static_cast<int>(((days + 4) % 7 + 7) % 7);
        ASSERT_EQ(getDaybyDate(year, month, day), weekday) << year << "-" << month << "-" << day;
        ASSERT_EQ(civilFromUnix(days * kSecondsPerDay + 86399), (CivilDate{year, month, day}));
      }
    }
  }
}

TEST(UtcDates, DaysOfMonth) {
  struct Case {
    int year, month, days;
  };
  const Case cases[] = {
      {2000, 2, 29}, {2004, 2, 29}, {1900, 2, 28}, {2003, 2, 28},  {2100, 2, 28}, {2024, 2, 29},
      {2024, 4, 30}, {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30}, {2024, 1, 31}, {2024, 12, 31},
  };
  for (const Case &c : cases)
    EXPECT_EQ(getDayCountOfMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// The components are those of the UTC calendar date, including the last seconds of a year that
// a week-based year would already count as the next one.
TEST(UtcDates, ExtractComponentsInUtc) {
  struct Case {
    int64_t t;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {-1, 1969, 12, 31, 23, 59, 59},
      {1704067199, 2023, 12, 31, 23, 59, 59},
      {1735560000, 2024, 12, 30, 12, 0, 0},
      {1394027130, 2014, 3, 5, 13, 45, 30},
      {2147483647, 2038, 1, 19, 3, 14, 7},
      {-2145916800, 1902, 1, 1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(extractYear(c.t), c.year);
    EXPECT_EQ(extractMonth(c.t), c.month);
    EXPECT_EQ(extractDay(c.t), c.day);
    EXPECT_EQ(extractYearAndMonth(c.t), (YearMonth{c.year, c.month}));
    EXPECT_EQ(extractComp(c.t, "yyyy"), c.year);
    EXPECT_EQ(extractComp(c.t, "MM"), c.month);
    EXPECT_EQ(extractComp(c.t, "dd"), c.day);
    EXPECT_EQ(extractComp(c.t, "HH"), c.hour);
    EXPECT_EQ(extractComp(c.t, "mm"), c.minute);
    EXPECT_EQ(extractComp(c.t, "ss"), c.second);
  }
  EXPECT_EQ(extractComp(1394027130, "EEEE"), 0);
}

// A month is asked about by the Unix time of its first second in a signed 32-bit field.
TEST(UtcDates, MonthStartAndTheMonthsThatFitTheQuery) {
  EXPECT_EQ(monthStart(2014, 3), 1393632000);
  EXPECT_EQ(monthStart(1970, 1), 0);
  EXPECT_EQ(monthStart(2038, 1), 2145916800);
  EXPECT_EQ(monthStart(1902, 1), -2145916800);
  EXPECT_TRUE(isWireMonth(2038, 1));
  EXPECT_FALSE(isWireMonth(2038, 2)) << "its first second is past 2^31 - 1";
  EXPECT_TRUE(isWireMonth(1902, 1));
  EXPECT_FALSE(isWireMonth(1901, 12));
  EXPECT_FALSE(isWireMonth(2024, 0));
  EXPECT_FALSE(isWireMonth(2024, 13));
}

TEST(UtcDates, PagingWrapsTheYear) {
  EXPECT_EQ(previousMonth({2024, 1}), (YearMonth{2023, 12}));
  EXPECT_EQ(nextMonth({2023, 12}), (YearMonth{2024, 1}));
  EXPECT_EQ(previousMonth({2024, 7}), (YearMonth{2024, 6}));
  EXPECT_EQ(nextMonth({2024, 7}), (YearMonth{2024, 8}));
}

} // namespace
} // namespace dvr::calendar
