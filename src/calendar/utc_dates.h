#pragma once

#include <cstdint>
#include <string_view>

// Calendar arithmetic of the playback calendar. The recorder's wall clock is read as UTC
// everywhere: a month is the Unix time of 00:00:00 UTC on its first day and a day is that value
// plus whole days. The computer's time zone plays no part.
namespace dvr::calendar {

inline constexpr int64_t kSecondsPerDay = 86400;

struct YearMonth {
  int year = 0;
  int month = 0; // 1 to 12
  bool operator==(const YearMonth &) const = default;
};

struct CivilDate {
  int year = 0;
  int month = 0; // 1 to 12
  int day = 0;   // 1 to 31
  bool operator==(const CivilDate &) const = default;
};

// Weekday of a date by Zeller's congruence, 0 = Sunday to 6 = Saturday.
int getDaybyDate(int year, int month, int day);

// Number of days of the month (Gregorian leap years); 31 for a month number outside 1..12.
int getDayCountOfMonth(int year, int month);

// Days since 1970-01-01 of a Gregorian date (negative before it).
int64_t daysFromCivil(int year, int month, int day);

// The UTC date of Unix seconds.
CivilDate civilFromUnix(int64_t unixSeconds);

// Unix seconds of 00:00:00 UTC on the first day of the month.
int64_t monthStart(int year, int month);

// The months the calendar can show: those whose first second fits the recorder's signed 32-bit
// month field (1902-01 to 2038-01).
bool isWireMonth(int year, int month);

YearMonth previousMonth(YearMonth ym);
YearMonth nextMonth(YearMonth ym);

// Date components of Unix seconds in UTC.
YearMonth extractYearAndMonth(int64_t date);
int extractYear(int64_t date);
int extractMonth(int64_t date);
int extractDay(int64_t date);
// One component by its date pattern: "y"/"yyyy" year, "M"/"MM" month, "d"/"dd" day, "H"/"HH"
// hour, "m"/"mm" minute, "s"/"ss" second. Any other pattern reads as 0.
int extractComp(int64_t date, std::string_view pattern);

} // namespace dvr::calendar
