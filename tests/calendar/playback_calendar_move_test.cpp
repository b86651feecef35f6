/*
 * Tabulates which calendar move a played moment calls for. Each row gives a Unix time, the shown
 * month and the selected day, and the function's answer is compared as a whole. A differing month
 * or year gives a Month move, a differing day within the shown month a Day move, and otherwise the
 * default, empty move.
 */
#include "calendar/playback_calendar_move.h"

#include <gtest/gtest.h>

namespace dvr::calendar {
namespace {

using Kind = CalendarMove::Kind;

TEST(PlaybackCalendarMove, FollowsThePlayedDayAndMonth) {
  struct Case {
    const char *what;
    int64_t t;
    int shownYear, shownMonth, selectedDay;
    CalendarMove move;
  };
  // Boundaries are UTC midnights: 1710460800 is the first second of 15 March 2024 and 1710374399
  // the last of 13 March. Time 0 gives no move instead of paging to January 1970.
  const Case cases[] = {
      {"on the selected day", 1710410400, 2024, 3, 14, {}},
      {"forward across midnight", 1710460800, 2024, 3, 14, {Kind::Day, 2024, 3, 15}},
      {"backward across midnight", 1710374399, 2024, 3, 14, {Kind::Day, 2024, 3, 13}},
      {"played day with nothing selected", 1710410400, 2024, 3, 0, {Kind::Day, 2024, 3, 14}},
      {"forward into April", 1711929600, 2024, 3, 31, {Kind::Month, 2024, 4, 1}},
      {"backward into February", 1709251199, 2024, 3, 1, {Kind::Month, 2024, 2, 29}},
      {"forward into the next year", 1704067205, 2023, 12, 31, {Kind::Month, 2024, 1, 1}},
      {"backward into the year before", 1704067199, 2024, 1, 1, {Kind::Month, 2023, 12, 31}},
      {"a jump two months on", 1716192000, 2024, 3, 14, {Kind::Month, 2024, 5, 1}},
      {"the last second of a year", 1735689599, 2024, 12, 31, {}},
      {"31 December at noon", 1735646400, 2024, 12, 30, {Kind::Day, 2024, 12, 31}},
      {"no playback time", 0, 2024, 3, 14, {}},
  };
  for (const Case &c : cases) {
    const CalendarMove move =
        calendarMoveForPlayedTime(c.t, c.shownYear, c.shownMonth, c.selectedDay);
    EXPECT_EQ(move, c.move) << c.what << ": got kind " << static_cast<int>(move.kind) << " "
                            << move.year << "-" << move.month << "-" << move.day;
  }
}

} // namespace
} // namespace dvr::calendar
