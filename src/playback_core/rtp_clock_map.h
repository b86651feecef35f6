#pragma once

#include <cstdint>

namespace dvr {

// Places a channel's frames on the recorder's wall clock, in 90 kHz ticks since 1970 (UTC, as the
// recorder's clock is read everywhere): the last sender report pairs an RTP timestamp with the
// recorder's NTP time, and a frame lies as far from it as its RTP timestamp says (modulo 2^32).
// Until a report has been taken, the first frame is put at the origin and the later ones follow
// their RTP timestamps. A report whose time lies outside the window is an old one (the recorder
// reports while paused, too) and is not taken. Pure: no threads.
class RtpClockMap {
public:
  static constexpr int64_t kTicksPerSecond = 90000;

  // The first frame's time until a report says otherwise, and the times a report may give.
  RtpClockMap(int64_t originTicks, int64_t earliestTicks, int64_t latestTicks)
      : m_origin(originTicks), m_earliest(earliestTicks), m_latest(latestTicks) {}

  // A sender report's NTP seconds (1900 epoch) and fraction, and its RTP timestamp. False when
  // it was left out as old.
  bool senderReport(uint32_t ntpSeconds, uint32_t ntpFraction, uint32_t rtpTimestamp);
  // The recorder time of the frame with this RTP timestamp.
  int64_t frameTime(uint32_t rtpTimestamp);
  // Whether a report has placed the frames (else they follow the origin).
  bool mapped() const { return m_mapped; }

private:
  int64_t m_origin;
  int64_t m_earliest;
  int64_t m_latest;
  bool m_mapped = false;
  int64_t m_mapTicks = 0;
  uint32_t m_mapRtp = 0;
  bool m_anyFrame = false;
  int64_t m_lastTicks = 0;
  uint32_t m_lastRtp = 0;
};

} // namespace dvr
