/*
 * Extrapolates recorder time linearly from stored sender reports. Each report enters a ring of
 * eight stretches with its own rate, and a frame is computed from one of them. A transport change
 * alters no stored stretch.
 */
#include "playback_core/playback_rtp_clock.h"

#include <cmath>

namespace dvr {

void PlaybackRtpClock::transportChanged(int rate) {
  m_askedRate = rate;
  m_newState = true;
}

void PlaybackRtpClock::senderReport(int64_t recorderTicks, uint32_t rtp) {
  double rate = m_askedRate;
  if (m_count > 0) {
    const Stretch &last = m_stretches[static_cast<size_t>(m_newest)];
    if (!m_newState)
      rate = last.rate;
    // The signed difference survives the 32-bit timestamp's wrap: from 0xFFFFFF00 to 0x100 it
    // gives 512.
    const int32_t span = static_cast<int32_t>(rtp - last.rtp);
    if (!m_newState && span >= kMinMeasuredSpan) {
      const double measured = static_cast<double>(recorderTicks - last.ticks) / span;
      const bool sameDirection =
          (measured > 0 && m_askedRate > 0) || (measured < 0 && m_askedRate < 0);
      // A measurement that fails these tests leaves the previous stretch's rate in force.
      if (sameDirection && std::abs(measured) <= kMaxRate)
        rate = measured;
    }
  }
  m_newState = false;
  m_newest = m_count == 0 ? 0 : (m_newest + 1) % kStretches;
  if (m_count < kStretches)
    ++m_count;
  m_stretches[static_cast<size_t>(m_newest)] = Stretch{recorderTicks, rtp, rate};
}

std::optional<int64_t> PlaybackRtpClock::frameTime(uint32_t rtp) const {
  if (m_count == 0)
    return std::nullopt;
  // The newest stretch that begins at or before the frame; a frame older than all of them is
  // placed from the oldest.
  const Stretch *from = nullptr;
  for (int k = 0; k < m_count; ++k) {
    from = &m_stretches[static_cast<size_t>((m_newest - k + kStretches) % kStretches)];
    if (static_cast<int32_t>(rtp - from->rtp) >= 0)
      break;
  }
  const int32_t offset = static_cast<int32_t>(rtp - from->rtp);
  // At rate 16, an offset of 45000 adds 720000 ticks, eight seconds of recorder time.
  return from->ticks + std::llround(offset * from->rate);
}

void PlaybackRtpClock::reset() {
  m_count = 0;
  m_newest = 0;
  m_askedRate = 1;
  m_newState = true;
}

} // namespace dvr
