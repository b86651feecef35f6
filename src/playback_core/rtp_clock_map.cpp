/*
 * Turns RTP timestamps into wall-clock ticks, measuring each frame from the last accepted report
 * or, before there is one, from the previous frame.
 */
#include "playback_core/rtp_clock_map.h"

#include "protocol/sender_report.h"

namespace dvr {

bool RtpClockMap::senderReport(uint32_t ntpSeconds, uint32_t ntpFraction, uint32_t rtpTimestamp) {
  const int64_t ticks =
      static_cast<int64_t>(unixFromNtpSeconds(ntpSeconds)) * kTicksPerSecond +
      static_cast<int64_t>((static_cast<uint64_t>(ntpFraction) * kTicksPerSecond) >> 32);
  if (ticks < m_earliest || ticks > m_latest)
    return false;
  m_mapped = true;
  m_mapTicks = ticks;
  m_mapRtp = rtpTimestamp;
  return true;
}

int64_t RtpClockMap::frameTime(uint32_t rtpTimestamp) {
  int64_t t = m_origin;
  if (m_mapped) {
    // The unsigned difference read as signed survives the wrap: from 0xFFFFFFF0 to 0x10 is +32
    // ticks.
    t = m_mapTicks + static_cast<int32_t>(rtpTimestamp - m_mapRtp);
  } else if (m_anyFrame) {
    t = m_lastTicks + static_cast<int32_t>(rtpTimestamp - m_lastRtp);
  }
  m_anyFrame = true;
  m_lastTicks = t;
  m_lastRtp = rtpTimestamp;
  return t;
}

} // namespace dvr
