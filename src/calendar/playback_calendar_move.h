#pragma once

#include <cstdint>

namespace dvr::calendar {

// How the calendar follows the played video: the month to show and the day to select for the
// playback time `t`, given what the calendar shows now.
struct CalendarMove {
  enum class Kind {
    None,  // already on the played day (or no playback time)
    Day,   // same month: select `day`
    Month, // show (`year`, `month`) and select `day`
  };
  Kind kind = Kind::None;
  int year = 0;
  int month = 0;
  int day = 0;
  bool operator==(const CalendarMove &) const = default;
};

// `t` is Unix seconds of the played video (UTC wall clock), 0 when unknown. Across midnight the
// selection moves to the played day. Into a later month the new month is shown with day 1
// selected, into an earlier one with its last day: playing forward arrives on the 1st, playing
// backward on the last day.
CalendarMove calendarMoveForPlayedTime(int64_t t, int shownYear, int shownMonth, int selectedDay);

} // namespace dvr::calendar
