#pragma once

#include <chrono>

namespace dvr {

// The timing of a group tour: when the next page of the layout is due. Pure, so that tests
// drive it with a clock of their own; the live dialog asks it on a timer.
class GroupTour {
public:
  using Clock = std::chrono::steady_clock;

  // Starts (or restarts) the tour: the first page is due one interval after `now`.
  void start(std::chrono::seconds interval, Clock::time_point now);
  void stop() { m_running = false; }
  bool running() const { return m_running; }
  std::chrono::seconds interval() const { return m_interval; }

  // Whether a page is due at `now`. A page that is due moves the next one an interval on, from
  // when it was due; a tour that fell behind by more than an interval (a suspended machine, a
  // busy UI thread) pages once and starts over from `now` instead of catching up in a burst.
  bool takeDuePage(Clock::time_point now);
  // Time until the next page (zero when one is due); the timer's next wait.
  std::chrono::milliseconds untilNextPage(Clock::time_point now) const;

private:
  bool m_running = false;
  std::chrono::seconds m_interval{0};
  Clock::time_point m_nextPage{};
};

} // namespace dvr
