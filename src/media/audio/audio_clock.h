#pragma once

// Places a sound's RTP timestamps on the recorder's clock through the audio track's own sender
// reports (each pairs an NTP time with an RTP time), the way the picture path places frames with
// the video track's: so a player can line the two up whatever each track's RTP clock started at.

#include "protocol/sender_report.h"

#include <cstdint>
#include <optional>

namespace dvr::audio {

class AudioClock {
public:
  // `rate`: the track's RTP clock (samples per second).
  void setRate(int rate) { m_rate = rate; }
  // A sender report of the track; packets that stop before the RTP timestamp are not used.
  void note(const SenderReport &report);
  void clear() { m_known = false; }
  bool known() const { return m_known; }
  // Milliseconds since 1970 (the recorder's clock read as UTC) of RTP time `timestamp`; nothing
  // before the first report.
  std::optional<int64_t> recorderMs(uint32_t timestamp) const;

private:
  int m_rate = 8000;
  bool m_known = false;
  int64_t m_reportMs = 0;
  uint32_t m_reportRtp = 0;
};

} // namespace dvr::audio
