#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace dvr::calendar {

// Keeps the recorded-days query of the shown month from going out on every page: a request only
// records the month, and the calendar's half-second tick sends it once the clock second has
// changed since. A burst of pages within one second thus gives one query, for the month shown
// last. Used on the UI thread only.
class LogDateThrottle {
public:
  // Whole Unix seconds now.
  using Clock = std::function<int64_t()>;
  static int64_t systemSeconds();

  explicit LogDateThrottle(Clock now = systemSeconds);

  // Records the month to ask about (replacing one still waiting) and the second it came in.
  void request(int32_t month);

  enum class Tick {
    Idle,    // nothing waits
    Waiting, // a month waits for the next clock second
    Due,     // send `month` now; it no longer waits
  };
  struct TickResult {
    Tick tick = Tick::Idle;
    int32_t month = 0;
  };
  TickResult tick();

  // Drops the waiting month, if any.
  void clear();
  std::optional<int32_t> waitingMonth() const { return m_reqLogDate; }
  int64_t lastRequestTime() const { return m_lastReqTime; }

private:
  Clock m_now;
  std::optional<int32_t> m_reqLogDate; // January 1970 is month 0, so "none" is not a value
  int64_t m_lastReqTime = 0;
};

} // namespace dvr::calendar
