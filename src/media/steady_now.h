#pragma once

#include <chrono>
#include <cstdint>

namespace dvr {

// Nanoseconds on the steady clock: the time base of frame arrivals, latencies and backlogs, which
// the receive, decoder and UI threads compare with each other.
inline int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace dvr
