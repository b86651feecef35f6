#pragma once

#include "media/media_limits.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace dvr {

// The factor for a channel's lateness limits that evens out skipping: a channel that decodes a
// larger share of its frames than the channels' mean share gives up late frames sooner, one that
// decodes a smaller share holds on to them longer (within half to one and a half times the
// limits). Shares rather than pictures a second, so that a camera sending fewer frames a second is
// not taken for a starved one.
double balancedLateScale(double channelShare, double meanShare);

// Spreads the frames that decoders skip under overload evenly over a session's channels. With
// streams whose every frame is a reference, a decoder that falls behind can only drop the rest of
// a group of pictures; which channel falls behind first is a matter of chance (where each stream
// is in its group, how the threads were scheduled), and without a balance some channels would
// keep most of their pictures while others starve. Each decoder thread notes its own pictures and
// reads the others' rates, all without locks.
class SkipBalance {
public:
  // A new run of `channels` decoders: no rates known.
  void start(int channels);
  // Channel thread: one frame judged at nowNs (steady clock), decoded or skipped. Publishes the
  // channel's share of decoded frames once a second.
  void noteFrame(int ch, bool decoded, int64_t nowNs);
  // Channel thread: the channel decodes at key frames only for a while; its share leaves the mean
  // until it is judged frame by frame again.
  void stepAside(int ch);
  // The factor for channel ch's lateness limits; 1 while shares are not known yet.
  double lateScale(int ch) const;

private:
  struct Channel {
    std::atomic<double> share{-1}; // decoded / judged over the last full second; -1 = none yet
    int64_t windowStartNs = 0;     // owned by the channel's thread
    int windowFrames = 0;          // owned by the channel's thread
    int windowDecoded = 0;         // owned by the channel's thread
  };
  std::array<Channel, media::kChannels> m_channels;
  std::atomic<int> m_count{0};
};

} // namespace dvr
