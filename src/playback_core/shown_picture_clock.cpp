/*
 * Joins two streams of news per channel: frames noted in a ring as they are queued, and a clock
 * corrected by sender reports. A frame must be queued before its picture is shown, or no entry
 * matches and the previous picture stays. One mutex covers all channels, since the calls come from
 * different threads.
 */
#include "playback_core/shown_picture_clock.h"

#include "playback_core/transport.h"

namespace dvr {
namespace {

bool validChannel(int ch) { return ch >= 0 && ch < ShownPictureClock::kChannels; }

// Floor division: times before 1970 stay on the right side of a millisecond.
int64_t ticksToMs(int64_t ticks) {
  const int64_t perMs = PlaybackRtpClock::kTicksPerSecond / 1000;
  // If perMs is 90, -1 tick gives -(90 / 90) = -1 ms, where plain division would give 0.
  return ticks >= 0 ? ticks / perMs : -((-ticks + perMs - 1) / perMs);
}

} // namespace

void ShownPictureClock::transportChanged(int32_t code) {
  const int rate = transport::playRate(code);
  std::lock_guard guard(m_lock);
  for (Channel &c : m_channels)
    c.clock.transportChanged(rate);
}

void ShownPictureClock::senderReport(int ch, const SenderReport &report) {
  if (!validChannel(ch) || !report.isSenderReport() || !report.hasRtpTimestamp)
    return;
  constexpr int64_t kTicks = PlaybackRtpClock::kTicksPerSecond;
  const int64_t ticks =
      static_cast<int64_t>(report.unixSeconds()) * kTicks +
      static_cast<int64_t>((static_cast<uint64_t>(report.ntpFraction) * kTicks) >> 32);
  std::lock_guard guard(m_lock);
  m_channels[static_cast<size_t>(ch)].clock.senderReport(ticks, report.rtpTimestamp);
}

void ShownPictureClock::frameQueued(int ch, int64_t arrivalNs, uint32_t rtpTimestamp) {
  if (!validChannel(ch))
    return;
  std::lock_guard guard(m_lock);
  Channel &c = m_channels[static_cast<size_t>(ch)];
  // Once the ring is full this overwrites the oldest entry.
  c.pending[static_cast<size_t>(c.next)] = Pending{arrivalNs, rtpTimestamp};
  c.next = (c.next + 1) % kPendingFrames;
}

void ShownPictureClock::pictureShown(int ch, int64_t arrivalNs) {
  if (!validChannel(ch))
    return;
  std::lock_guard guard(m_lock);
  Channel &c = m_channels[static_cast<size_t>(ch)];
  // Newest first: the picture shown is almost always one of the last frames queued.
  for (int k = 1; k <= kPendingFrames; ++k) {
    const Pending &p =
        c.pending[static_cast<size_t>((c.next - k + kPendingFrames) % kPendingFrames)];
    // Unfilled slots hold arrival time 0, so 0 must match nothing.
    if (p.arrivalNs != arrivalNs || arrivalNs == 0)
      continue;
    // The serial rises only when the clock gives a time; otherwise the old picture and its number
    // stay.
    if (const std::optional<int64_t> t = c.clock.frameTime(p.rtp))
      c.shown = ShownPicture{++m_serial, ticksToMs(*t)};
    return;
  }
}

ShownPicture ShownPictureClock::shown(int ch) const {
  if (!validChannel(ch))
    return {};
  std::lock_guard guard(m_lock);
  return m_channels[static_cast<size_t>(ch)].shown;
}

// m_serial runs on, so pictures after a reset get new numbers.
void ShownPictureClock::reset() {
  std::lock_guard guard(m_lock);
  for (Channel &c : m_channels)
    c = Channel{};
}

} // namespace dvr
