/*
 * Turns each channel's recent decoding success into a factor for its lateness limits. A channel's
 * thread counts in its own plain window fields and publishes only the finished share as an atomic,
 * which lateScale reads from every channel in the session to form the mean.
 */
#include "media/skip_balance.h"

#include <algorithm>

namespace dvr {

double balancedLateScale(double channelShare, double meanShare) {
  if (meanShare <= 0) {
    return 1.0;
  }
  // With a mean of 0.6, a share of 0.9 gives 0.67, and a share of 0.3 gives 2, cut to 1.5. The
  // floor of 0.01 keeps a share of 0 from dividing by zero.
  return std::clamp(meanShare / std::max(channelShare, 0.01), 0.5, 1.5);
}

// Resets the unlocked window fields too, so no channel thread may be noting frames meanwhile.
void SkipBalance::start(int channels) {
  m_count.store(std::clamp(channels, 0, media::kChannels));
  for (Channel &c : m_channels) {
    c.share.store(-1);
    c.windowStartNs = 0;
    c.windowFrames = 0;
    c.windowDecoded = 0;
  }
}

void SkipBalance::noteFrame(int ch, bool decoded, int64_t nowNs) {
  if (ch < 0 || ch >= media::kChannels) {
    return;
  }
  constexpr int64_t kWindowNs = 1'000'000'000;
  Channel &c = m_channels[static_cast<size_t>(ch)];
  if (c.windowStartNs == 0) {
    c.windowStartNs = nowNs;
  }
  ++c.windowFrames;
  c.windowDecoded += decoded ? 1 : 0;
  if (nowNs - c.windowStartNs >= kWindowNs) {
    c.share.store(static_cast<double>(c.windowDecoded) / static_cast<double>(c.windowFrames));
    c.windowStartNs = nowNs;
    c.windowFrames = 0;
    c.windowDecoded = 0;
  }
}

void SkipBalance::stepAside(int ch) {
  if (ch < 0 || ch >= media::kChannels) {
    return;
  }
  Channel &c = m_channels[static_cast<size_t>(ch)];
  c.share.store(-1);
  c.windowStartNs = 0;
  c.windowFrames = 0;
  c.windowDecoded = 0;
}

double SkipBalance::lateScale(int ch) const {
  const int count = m_count.load();
  if (ch < 0 || ch >= count) {
    return 1.0;
  }
  const double mine = m_channels[static_cast<size_t>(ch)].share.load();
  double sum = 0;
  int known = 0;
  for (int i = 0; i < count; ++i) {
    const double r = m_channels[static_cast<size_t>(i)].share.load();
    if (r >= 0) {
      sum += r;
      ++known;
    }
  }
  if (mine < 0 || known < 2) {
    return 1.0;
  }
  return balancedLateScale(mine, sum / known);
}

} // namespace dvr
