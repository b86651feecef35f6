#pragma once

#include <cstdint>

namespace dvr {

// Keeps one source of fault lines (a channel fed bad packets, say) from flooding the system log:
// a line goes out at most once a second, and the next one that does tells how many were held
// back meanwhile.
class LogThrottle {
public:
  static constexpr int64_t kIntervalNs = 1'000'000'000;

  // True when a line may be written at nowNs (steady clock); heldBack then holds the number of
  // lines held back since the last one written.
  bool admit(int64_t nowNs, uint64_t &heldBack) {
    if (m_written && nowNs - m_lastNs < kIntervalNs) {
      ++m_held;
      return false;
    }
    heldBack = m_held;
    m_held = 0;
    m_lastNs = nowNs;
    m_written = true;
    return true;
  }

private:
  bool m_written = false;
  int64_t m_lastNs = 0;
  uint64_t m_held = 0;
};

} // namespace dvr
