#include "media/audio/audio_clock.h"

namespace dvr::audio {

void AudioClock::note(const SenderReport &report) {
  if (!report.isSenderReport() || !report.hasRtpTimestamp)
    return;
  m_reportMs = int64_t{report.unixSeconds()} * 1000 +
               static_cast<int64_t>((uint64_t{report.ntpFraction} * 1000) >> 32);
  m_reportRtp = report.rtpTimestamp;
  m_known = true;
}

std::optional<int64_t> AudioClock::recorderMs(uint32_t timestamp) const {
  if (!m_known || m_rate <= 0)
    return std::nullopt;
  // Signed distance: the packet may lie before or after the report, across the 32-bit wrap.
  const auto ticks = static_cast<int64_t>(static_cast<int32_t>(timestamp - m_reportRtp));
  return m_reportMs + ticks * 1000 / m_rate;
}

} // namespace dvr::audio
