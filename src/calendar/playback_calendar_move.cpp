/*
 * Compares the UTC date of the playback time with the shown month and the selected day, and keeps
 * no state.
 */
#include "calendar/playback_calendar_move.h"

#include "calendar/utc_dates.h"

namespace dvr::calendar {

CalendarMove calendarMoveForPlayedTime(int64_t t, int shownYear, int shownMonth, int selectedDay) {
  if (t == 0)
    return {};
  const CivilDate played = civilFromUnix(t);
  if (played.year != shownYear || played.month != shownMonth) {
    const bool later =
        shownYear < played.year || (shownYear == played.year && shownMonth < played.month);
    // Shown 2024-12 and played 2025-01-01: the earlier year alone makes it later, so day 1 is
    // picked.
    const int day = later ? 1 : getDayCountOfMonth(played.year, played.month);
    return {CalendarMove::Kind::Month, played.year, played.month, day};
  }
  if (played.day != selectedDay)
    return {CalendarMove::Kind::Day, played.year, played.month, played.day};
  return {};
}

} // namespace dvr::calendar
