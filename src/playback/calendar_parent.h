#pragma once

#include <cstdint>
#include <optional>

namespace dvr {

// What the playback calendars (CalendaCtrl, HLDatePicker) ask of the playback dialog that holds
// them. Every call arrives on the UI thread, whatever thread called into the calendar.
class CalendarParent {
public:
  virtual ~CalendarParent() = default;

  // Ask the recorder which days of `month` hold recordings. `month` is the Unix time of 00:00:00
  // UTC on the month's first day; it always fits the query's signed 32-bit field. The reply's day
  // mask goes back to the calendar's onLogDate.
  virtual void logDate(int32_t month) = 0;

  // Pause playback and reset the go-to controls (time fields to 0, go-to enabled as given).
  // true: the user picked a day; the playback time becomes the calendar's selected date.
  // false: a new month's query was queued; the playback time becomes 0.
  virtual void resetSearchControls(bool dayPicked) = 0;

  // Enable or disable the hour, minute and second fields and the go-to button together.
  virtual void setGoBackEnabled(bool enabled) = 0;

  // Enter was pressed on a picked day: do what the go-to button does, if it is enabled.
  virtual void goToSelectedDay() = 0;

  // The "Latest" search picked the newest recorded day, `dayStart` (00:00:00 UTC), or found none
  // in the months it asks (nullopt).
  virtual void latestDayFound(std::optional<int64_t> dayStart) { (void)dayStart; }
};

} // namespace dvr
