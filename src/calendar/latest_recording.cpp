/*
 * Finds the newest recorded day from one mask per month. The caller asks the recorder about
 * month(), hands the mask to reply(), and repeats until a day comes back or done() is true.
 */
#include "calendar/latest_recording.h"

namespace dvr::calendar {

std::optional<int> newestRecordedDay(uint32_t dayMask, int year, int month) {
  for (int day = getDayCountOfMonth(year, month); day >= 1; --day) {
    if (((dayMask >> (day - 1)) & 1U) != 0)
      return day;
  }
  return std::nullopt;
}

int64_t latestPlayMoment(int64_t dayStart, int64_t now) {
  const bool today = now >= dayStart && now < dayStart + kSecondsPerDay;
  return today ? now - 60 : dayStart;
}

LatestDaySearch::LatestDaySearch(int64_t now) : m_month(extractYearAndMonth(now)) {
  if (!isWireMonth(m_month.year, m_month.month))
    m_left = 0;
}

std::optional<int64_t> LatestDaySearch::reply(uint32_t dayMask) {
  if (done())
    return std::nullopt;
  if (const auto day = newestRecordedDay(dayMask, m_month.year, m_month.month)) {
    m_left = 0;
    return monthStart(m_month.year, m_month.month) + (*day - 1) * kSecondsPerDay;
  }
  --m_left;
  const YearMonth before = previousMonth(m_month);
  // When the earlier month can't be asked, m_month stays as it is, so month() keeps giving one
  // that can.
  if (!isWireMonth(before.year, before.month))
    m_left = 0;
  else
    m_month = before;
  return std::nullopt;
}

} // namespace dvr::calendar
