#include "playback_core/playback_time.h"

#include "playback_core/transport.h"

#include <algorithm>
#include <limits>

namespace dvr::transport {

std::optional<int32_t> goToTime(int64_t day, int64_t hour, int64_t minute, int64_t second) {
  // Typed fields are bounded far below the point where this could overflow 64 bits; a caller
  // passing arbitrary values still gets a refusal rather than a wrap.
  constexpr int64_t kField = int64_t{1} << 40;
  auto inRange = [](int64_t v) { return v > -kField && v < kField; };
  if (!inRange(day) || !inRange(hour) || !inRange(minute) || !inRange(second)) {
    return std::nullopt;
  }
  const int64_t t = day + hour * 3600 + minute * 60 + second;
  if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(t);
}

int32_t playbackClockTime(std::span<const int32_t> channelTimes, int32_t code) {
  const ClockDirection direction = clockDirection(code);
  int32_t t = 0;
  for (const int32_t v : channelTimes) {
    if (t == 0) {
      t = v;
    } else if (v != 0) {
      if (direction == ClockDirection::Forward)
        t = std::max(t, v);
      if (direction == ClockDirection::Reverse)
        t = std::min(t, v);
    }
  }
  return t;
}

} // namespace dvr::transport
