/*
 * Holds a single due time that start sets, takeDuePage moves on and untilNextPage measures
 * against.
 */
#include "live/group_tour.h"

#include <algorithm>

namespace dvr {

void GroupTour::start(std::chrono::seconds interval, Clock::time_point now) {
  m_interval = std::max(interval, std::chrono::seconds(1));
  m_nextPage = now + m_interval;
  m_running = true;
}

bool GroupTour::takeDuePage(Clock::time_point now) {
  if (!m_running || now < m_nextPage)
    return false;
  m_nextPage += m_interval;
  // Every 10 s, due at 20: asked at 25, the next is 30; asked at 30, it is 40.
  if (m_nextPage <= now)
    m_nextPage = now + m_interval;
  return true;
}

std::chrono::milliseconds GroupTour::untilNextPage(Clock::time_point now) const {
  if (!m_running || now >= m_nextPage)
    return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(m_nextPage - now);
}

} // namespace dvr
