#include "calendar/log_date_throttle.h"

#include <chrono>
#include <utility>

namespace dvr::calendar {

int64_t LogDateThrottle::systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

LogDateThrottle::LogDateThrottle(Clock now) : m_now(std::move(now)) {}

void LogDateThrottle::request(int32_t month) {
  m_reqLogDate = month;
  m_lastReqTime = m_now();
}

LogDateThrottle::TickResult LogDateThrottle::tick() {
  if (!m_reqLogDate)
    return {};
  // Any change of the second counts, so that a clock set back cannot hold the query for as long
  // as it was set back.
  if (m_now() == m_lastReqTime)
    return {Tick::Waiting, *m_reqLogDate};
  const int32_t month = *m_reqLogDate;
  clear();
  return {Tick::Due, month};
}

void LogDateThrottle::clear() {
  m_reqLogDate.reset();
  m_lastReqTime = 0;
}

} // namespace dvr::calendar
