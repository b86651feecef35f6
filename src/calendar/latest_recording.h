#pragma once

#include "calendar/utc_dates.h"

#include <cstdint>
#include <optional>

// The "Latest" search of the playback calendar: the newest recorded day, asked month by month
// backwards from the recorder's present month, and the moment to play from on it.
namespace dvr::calendar {

// How many months the search asks at most, the present one included.
inline constexpr int kLatestSearchMonths = 36;

// The newest day of a month's recorded-days mask (bit 0 = the 1st) that the month has, or nullopt
// when none is marked. Bits past the month's last day are left out.
std::optional<int> newestRecordedDay(uint32_t dayMask, int year, int month);

// Where to play from on the newest recorded day `dayStart` (00:00:00 UTC): when that day is the
// recorder's today (`now` lies in it), one minute before `now`, so that the picture is one
// already recorded; else the day's start.
int64_t latestPlayMoment(int64_t dayStart, int64_t now);

// Month by month backwards from the month of `now`, at most kLatestSearchMonths months.
class LatestDaySearch {
public:
  explicit LatestDaySearch(int64_t now);

  // The month to ask about now.
  YearMonth month() const { return m_month; }
  // The present month's reply: the day found (00:00:00 UTC), or nullopt with the search moved to
  // the month before (done() once it has asked them all, or the month before cannot be asked).
  std::optional<int64_t> reply(uint32_t dayMask);
  bool done() const { return m_left <= 0; }

private:
  YearMonth m_month;
  int m_left = kLatestSearchMonths;
};

} // namespace dvr::calendar
