/*
 * Converts between Gregorian dates and Unix seconds by integer arithmetic alone, with no state.
 * daysFromCivil and civilFromUnix undo each other; both let the year begin in March, so that the
 * leap day is its last day. The month limits and the extract functions rest on these two.
 */
#include "calendar/utc_dates.h"

#include <cstdint>
#include <limits>

namespace dvr::calendar {
namespace {

// Floor division, so that times before 1970 fall on the day they belong to.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  // C++ division rounds toward zero: -1 / 86400 is 0 with a remainder, so one is taken off and the
  // second before 1970 falls on day -1.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

int getDaybyDate(int year, int month, int day) {
  if (month == 1 || month == 2) {
    month += 12;
    year -= 1;
  }
  const int j = year / 100;
  const int k = year - 100 * j;
  // The terms 5k/4 and 21j/4 keep the sum positive for ordinary years, and the -1 makes Sunday 0.
  // For 2024-03-01: 1 + 10 + 30 + 105 - 1 = 145, and 145 % 7 = 5, a Friday.
  const int h = (day + (26 * (month + 1)) / 10 + (5 * k) / 4 + (21 * j) / 4 - 1) % 7;
  return h < 0 ? h + 7 : h;
}

int getDayCountOfMonth(int year, int month) {
  switch (month) {
  case 4:
  case 6:
  case 9:
  case 11:
    return 30;
  case 2:
    if (year % 400 == 0)
      return 29;
    if (year % 100 == 0)
      return 28;
    return year % 4 == 0 ? 29 : 28;
  default:
    return 31;
  }
}

// The era-based day count (400-year cycles of 146097 days), exact for every Gregorian date.
int64_t daysFromCivil(int year, int month, int day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12; // March = 0
  // Days since 1 March: for April mp is 1, and (153 + 2) / 5 = 31 days lie before it.
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromUnix(int64_t unixSeconds) {
  const int64_t z = floorDiv(unixSeconds, kSecondsPerDay) + 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. The cycle's last day, 146096, gives 145999 /
  // 365 = 399; without this it would give year 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year), month, day};
}

int64_t monthStart(int year, int month) { return daysFromCivil(year, month, 1) * kSecondsPerDay; }

bool isWireMonth(int year, int month) {
  if (month < 1 || month > 12)
    return false;
  const int64_t start = monthStart(year, month);
  // The lowest 32-bit time lies within December 1901, so that month's first second is already out
  // of range.
  return start >= std::numeric_limits<int32_t>::min() &&
         start <= std::numeric_limits<int32_t>::max();
}

YearMonth previousMonth(YearMonth ym) {
  return ym.month == 1 ? YearMonth{ym.year - 1, 12} : YearMonth{ym.year, ym.month - 1};
}

YearMonth nextMonth(YearMonth ym) {
  return ym.month == 12 ? YearMonth{ym.year + 1, 1} : YearMonth{ym.year, ym.month + 1};
}

YearMonth extractYearAndMonth(int64_t date) {
  const CivilDate c = civilFromUnix(date);
  return {c.year, c.month};
}

int extractYear(int64_t date) { return civilFromUnix(date).year; }
int extractMonth(int64_t date) { return civilFromUnix(date).month; }
int extractDay(int64_t date) { return civilFromUnix(date).day; }

int extractComp(int64_t date, std::string_view pattern) {
  // Floor division keeps this in 0..86399 before 1970 too: -1 gives 86399, read as 23:59:59.
  const int64_t secondOfDay = date - floorDiv(date, kSecondsPerDay) * kSecondsPerDay;
  if (pattern == "y" || pattern == "yyyy")
    return extractYear(date);
  if (pattern == "M" || pattern == "MM")
    return extractMonth(date);
  if (pattern == "d" || pattern == "dd")
    return extractDay(date);
  if (pattern == "H" || pattern == "HH")
    return static_cast<int>(secondOfDay / 3600);
  if (pattern == "m" || pattern == "mm")
    return static_cast<int>(secondOfDay / 60 % 60);
  if (pattern == "s" || pattern == "ss")
    return static_cast<int>(secondOfDay % 60);
  return 0;
}

} // namespace dvr::calendar
